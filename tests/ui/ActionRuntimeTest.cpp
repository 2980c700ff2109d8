// The runtime's side of the action system: what it refuses, where each kind of invocation goes,
// and that it finds actions by control and by address.

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "automerge/Transaction.h"
#include "kaso/actions/ActionRegistry.h"
#include "kaso/actions/LibraryStore.h"
#include "kaso/platform/Log.h"
#include "kaso/ui/ActionRuntime.h"
#include "kaso/ui/Widget.h"

namespace {

using namespace kaso::actions;
using kaso::ui::ActionRuntime;

// Writes its payload text under the root key "written".
class WriteAction final : public DocumentAction {
public:
    explicit WriteAction(std::string text)
        : m_text(std::move(text))
    {
    }
    std::string debug_text() const override { return "WriteAction"; }
    // A failed put becomes an error prefixed with the action's name. On success the empty ErrorOr
    // reports that the change was encoded.
    kaso::ErrorOr<void> encode(automerge::Transaction& transaction) const override
    {
        auto put = transaction.put(automerge::ROOT, "written", automerge::ScalarValue::str(m_text));
        if (!put)
            return kaso::make_error("WriteAction: " + put.error().message);
        return {};
    }

private:
    std::string m_text;
};

// Builds an ActionSpec whose id is also its label. The invoke closure captures kind and payload by
// value, so every call encodes the same text. The type defaults to 1, as in invocation() below.
ActionSpec spec(std::string id, std::string kind, std::string payload, uint8_t type = 1)
{
    ActionSpec action;
    action.id = id;
    action.label = id;
    action.operation_type = type;
    action.invoke = [kind, payload] { return EncodedAction::from_text(kind, payload); };
    return action;
}

// A root with a small tree, which records the operations it is handed and answers them as told.
class Root final : public kaso::ui::Widget {
public:
    // Every operation execute_operation receives, as its type and payload text, in arrival order.
    // Tests compare the whole vector.
    std::vector<std::pair<uint8_t, std::string>> operations;
    // Queue that take_control_invocation hands out front first. Tests fill it before calling
    // drain.
    std::vector<ControlInvocation> waiting;

    // Only test.operation is claimed by the root. The tests show that test.action payloads go
    // through the registry to the document instead.
    std::vector<std::string> action_namespaces() const override { return { "test.operation" }; }
    // The tree is test.app with three actions of its own and one child, test.item:a#b, holding run
    // (type 2) and write. The action later is marked unavailable outright, while snap and share
    // carry capability contracts. The first test expects only snap to be refused, so camera is the
    // ungranted capability.
    std::vector<Resource> action_resources() const override
    {
        auto unavailable = spec("later", "test.operation", "\"Later\"");
        unavailable.unavailable = Unavailability { "not_now", "Not now" };
        auto needs_camera = spec("snap", "test.operation", "\"Snap\"");
        needs_camera.with_contract({ "camera" });
        auto share = spec("share", "test.operation", "\"Share\"");
        share.with_contract({ "clipboard", "sharing" });
        // The item's address itself contains a hash, which the address test relies on to show that
        // decoding splits at the last one.
        Resource item { "test.item:a#b", "test.item", "Item", {}, { spec("run", "test.operation", "\"Run\"", 2), spec("write", "test.action", "w1") } };
        return { Resource { "test.app", "test.app", "Test", { item }, { unavailable, needs_camera, share } } };
    }
    // The operation is recorded before the decision, so a refused operation still shows in
    // operations. Only the payload text "\"Bad\"" is refused.
    kaso::ui::OperationOutcome execute_operation(uint8_t type, EncodedAction const& action) override
    {
        operations.emplace_back(type, action.payload_text());
        if (action.payload_text() == "\"Bad\"")
            return kaso::make_error("refused");
        return kaso::ErrorOr<void> {};
    }
    // Removes from the front, so invocations come out in the order they were queued. An empty
    // queue answers nullopt.
    std::optional<ControlInvocation> take_control_invocation() override
    {
        if (waiting.empty())
            return std::nullopt;
        auto first = waiting.front();
        waiting.erase(waiting.begin());
        return first;
    }
    // Binds the control id run_btn to the item's run action. Any other control id has no binding.
    std::vector<ControlBinding> control_action_bindings() const override
    {
        return { ControlBinding { "run_btn", ActionAddress { "test.item:a#b", "run" }, "Run" } };
    }
    // What the root was told was not kept: the payload and the store's error.
    std::vector<std::pair<std::string, std::string>> not_kept;
    void library_change_not_kept(EncodedAction const& action, kaso::actions::ActionError const& error, LibraryStore const&) override
    {
        not_kept.emplace_back(action.payload_text(), error.message);
    }
};

// Members are built in declaration order and destroyed in reverse. Root, registry and library
// therefore exist for as long as runtime, which is handed their addresses.
struct Runtime {
    Root root;
    ActionRegistry registry;
    LibraryStore library { LibraryStore::in_memory() };
    ActionRuntime runtime;

    // Registers the decoder for test.action, whose empty payload fails to decode. It then wires in
    // the registry and library and computes availability once from the root's tree, which is the
    // set the first test reads.
    Runtime()
    {
        registry.insert("test.action", [](std::span<uint8_t const> payload) -> kaso::ErrorOr<std::unique_ptr<DocumentAction>> {
            std::string text(payload.begin(), payload.end());
            if (text.empty())
                return kaso::make_error("test.action: empty");
            return std::make_unique<WriteAction>(text);
        });
        runtime.set_registry(&registry);
        runtime.set_library(&library);
        runtime.refresh_availability(root);
    }
    // Reads the root key WriteAction writes in the library's document. A missing key or a
    // non-string value reads as empty.
    std::string written() const
    {
        auto value = library.document().get(automerge::ROOT, "written");
        auto const* text = value && *value ? (*value)->scalar.as_str() : nullptr;
        return text ? *text : "";
    }
};

// Builds what a control would hand the runtime: the address as resource and action, the encoded
// payload, and the operation type, which defaults to 1.
ControlInvocation invocation(std::string resource, std::string action, std::string kind, std::string payload, uint8_t type = 1)
{
    return ControlInvocation { ActionAddress { std::move(resource), std::move(action) }, EncodedAction::from_text(std::move(kind), payload), type };
}

}

TEST(ActionRuntime, RefusesOnlyWhatTheTreeMarksUnavailableOrNeedsAnUngrantedCapability)
{
    Runtime r;
    // Only the two addresses the tree marks appear here. share is absent because its capabilities
    // are granted.
    EXPECT_EQ(r.runtime.availability().unavailable,
        (std::set<ActionAddress> { ActionAddress { "test.app", "later" }, ActionAddress { "test.app", "snap" } }));
    EXPECT_FALSE(r.runtime.run(r.root, invocation("test.app", "later", "test.operation", "\"Later\"")));
    EXPECT_FALSE(r.runtime.run(r.root, invocation("test.app", "snap", "test.operation", "\"Snap\"")));
    EXPECT_TRUE(r.runtime.run(r.root, invocation("test.app", "share", "test.operation", "\"Share\"")));
    // An address the tree does not list (a collection cut short) is not refused.
    EXPECT_TRUE(r.runtime.run(r.root, invocation("test.item:zz", "run", "test.operation", "\"Far\"", 2)));
    // later and snap are missing because a refused run never reaches execute_operation. The type
    // given with each invocation arrives unchanged.
    EXPECT_EQ(r.root.operations, (std::vector<std::pair<uint8_t, std::string>> { { 1, "\"Share\"" }, { 2, "\"Far\"" } }));
}

TEST(ActionRuntime, OperationsGoToTheRootWithTheirTypeAndActionsToTheDocument)
{
    Runtime r;
    EXPECT_TRUE(r.runtime.run(r.root, invocation("test.item:a#b", "run", "test.operation", "\"Run\"", 2)));
    EXPECT_EQ(r.root.operations, (std::vector<std::pair<uint8_t, std::string>> { { 2, "\"Run\"" } }));
    // The root's refusal makes run return false, but the call was still recorded, which is why two
    // operations are counted below.
    EXPECT_FALSE(r.runtime.run(r.root, invocation("test.item:a#b", "run", "test.operation", "\"Bad\"", 2)));

    // test.action is not a root namespace, so the registry decodes the payload into a WriteAction
    // that writes into the library's document.
    EXPECT_TRUE(r.runtime.run(r.root, invocation("test.item:a#b", "write", "test.action", "hello")));
    EXPECT_EQ(r.written(), "hello");
    EXPECT_EQ(r.root.operations.size(), 2u); // the document's change is not echoed to the root
    // A payload the decoder refuses, and a kind nobody takes, change nothing.
    EXPECT_FALSE(r.runtime.run(r.root, invocation("test.item:a#b", "write", "test.action", "")));
    EXPECT_FALSE(r.runtime.run(r.root, invocation("test.item:a#b", "write", "other.kind", "x")));
    EXPECT_EQ(r.written(), "hello");

    // A fresh runtime with its library cleared: a document action has nowhere to be written, so
    // run fails.
    Runtime without_document;
    without_document.runtime.set_library(nullptr);
    EXPECT_FALSE(without_document.runtime.run(without_document.root, invocation("test.item:a#b", "write", "test.action", "x")));
}

TEST(ActionRuntime, DrainsTheRootsInvocationsInOrderAndNeverLogsTheirPayloads)
{
    Runtime r;
    // The sink captures the actions logger into text. It is removed before the assertions so that
    // no later log line reaches the stream after it goes out of scope.
    auto logger = kaso::log::target("kaso::actions");
    std::ostringstream text;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text);
    logger->sinks().push_back(sink);
    // The four invocations are one unavailable, one the root accepts, one it refuses, and one of a
    // kind nobody takes. Two payloads contain "secret" and must not reach the log.
    r.root.waiting = { invocation("test.app", "later", "test.operation", "\"secret-1\""), invocation("test.app", "share", "test.operation", "\"A\""),
        invocation("test.item:a#b", "run", "test.operation", "\"Bad\"", 2), invocation("x", "y", "other.kind", "secret-2") };
    r.runtime.drain(r.root);
    std::erase(logger->sinks(), sink);
    EXPECT_TRUE(r.root.waiting.empty());
    // Only the two invocations that reached the root are recorded, in queue order. The failures
    // around them do not stop the drain.
    EXPECT_EQ(r.root.operations, (std::vector<std::pair<uint8_t, std::string>> { { 1, "\"A\"" }, { 2, "\"Bad\"" } }));
    // The refused invocation is logged by its address, written as resource#action.
    EXPECT_NE(text.str().find("test.app#later"), std::string::npos);
    EXPECT_EQ(text.str().find("secret"), std::string::npos);
}

TEST(ActionRuntime, InvokesByControlAndByAddressSplitAtTheLastHash)
{
    Runtime r;
    // No payload is passed here, so the spec's invoke closure encodes one. That is why "\"Run\""
    // with type 2 is recorded.
    EXPECT_TRUE(r.runtime.invoke_control(r.root, "run_btn"));
    EXPECT_FALSE(r.runtime.invoke_control(r.root, "no_btn"));
    // Split at the last hash, this is resource test.item:a#b and action write, whose spec encodes
    // w1.
    EXPECT_TRUE(r.runtime.invoke_address(r.root, "test.item:a#b#write"));
    EXPECT_EQ(r.written(), "w1");
    // Splitting gives resource test.item:a and action b, which the tree does not list, so the call
    // fails.
    EXPECT_FALSE(r.runtime.invoke_address(r.root, "test.item:a#b"));
    EXPECT_FALSE(r.runtime.invoke_address(r.root, "no hash"));
    EXPECT_EQ(r.root.operations, (std::vector<std::pair<uint8_t, std::string>> { { 2, "\"Run\"" } }));

    EXPECT_EQ(ActionAddress::decode("vexa.comment:v#0123#like"), (ActionAddress { "vexa.comment:v#0123", "like" }));
    // A trailing hash yields an empty action, and no hash at all yields nullopt.
    EXPECT_EQ(ActionAddress::decode("a#"), (ActionAddress { "a", "" }));
    EXPECT_EQ(ActionAddress::decode("none"), std::nullopt);
}

TEST(ActionRuntime, AChangeTheLibraryCouldNotKeepIsToldToTheRoot)
{
    // The process id in the name keeps concurrent test processes apart. The directory is cleared
    // first in case an earlier run left it behind.
    auto directory = std::filesystem::temp_directory_path() / ("kaso-action-runtime-" + std::to_string(::getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    {
        // A file that another instance left unreadable: the write that must merge it first fails.
        Runtime r;
        // Assigning to the member keeps the address the runtime was given, so the runtime now
        // writes through the file-backed store.
        r.library = LibraryStore::open_at(directory / "library.automerge");
        EXPECT_TRUE(r.runtime.run(r.root, invocation("test.item:a#b", "write", "test.action", "kept")));
        // Replaces the saved library with text that cannot be read, so the next write, which
        // merges the file first, cannot be saved.
        std::ofstream(directory / "library.automerge", std::ios::trunc) << "not a library";
        EXPECT_FALSE(r.runtime.run(r.root, invocation("test.item:a#b", "write", "test.action", "lost")));
        ASSERT_EQ(r.root.not_kept.size(), 1u);
        EXPECT_EQ(r.root.not_kept[0].first, "lost");
        // The root gets the lost payload with the store's message, and the document still reads
        // the earlier kept value.
        EXPECT_TRUE(r.root.not_kept[0].second.starts_with("library: the change was not saved: ")) << r.root.not_kept[0].second;
        EXPECT_EQ(r.written(), "kept");
        // What the tree could not run at all is no change of the library.
        EXPECT_FALSE(r.runtime.run(r.root, invocation("test.item:a#b", "write", "test.action", "")));
        // Still one entry: a payload that fails to decode never reaches the store.
        EXPECT_EQ(r.root.not_kept.size(), 1u);
    }
    {
        // A library kept for the session only said so when it opened: no change is told.
        std::ofstream(directory / "folder") << "a file where the folder should be";
        Runtime r;
        // A regular file stands where the parent folder should be, so the store opens without
        // persistence.
        r.library = LibraryStore::open_at(directory / "folder" / "library.automerge");
        ASSERT_TRUE(r.library.persistence_disabled());
        // run reports the write as failed, yet not_kept stays empty.
        EXPECT_FALSE(r.runtime.run(r.root, invocation("test.item:a#b", "write", "test.action", "x")));
        EXPECT_TRUE(r.root.not_kept.empty());
    }
    std::filesystem::remove_all(directory);
}
