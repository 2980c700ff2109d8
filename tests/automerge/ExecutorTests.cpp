// The runtime's transactional dispatch (kaso/actions/Executor) over the document core.

#include "automerge/Document.h"
#include "automerge/Transaction.h"
#include "kaso/actions/Executor.h"
#include "tests/automerge/LibraryTestSupport.h"
#include "tests/automerge/Support.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace library_test;

namespace {

// Exercises executor::dispatch_by, which runs an action's writes inside a transaction on a
// Document. On success it commits them and reports the heads before and after along with the new
// change hash. On an error or a thrown exception it rolls every write back. Each test starts from
// sample(), a document with one committed put, so its heads are non-empty and a rollback can be
// told apart from an empty document. Further tests check that a write of an unchanged value makes
// no change, that a passed actor id is adopted, and that an ActionHost dispatches only once a
// dispatcher bound to the document is set.
Document sample()
{
    Document document(ActorId(std::vector<uint8_t>(16, 1)));
    EXPECT_TRUE(document.put(ROOT, "title", ScalarValue::str("library")));
    return document;
}

TEST(Executor, CommitsTheActionAndRecordsHeadsBeforeAndAfter)
{
    auto document = sample();
    auto before = document.heads();
    TestAction action([](Transaction& transaction) { return put_like(transaction, "v1", true); });
    auto outcome = executor::dispatch_by(document, action, encoded());
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    // heads_before is read before the transaction opens, so it must match the heads taken before
    // dispatch.
    EXPECT_EQ(outcome->heads_before, before);
    ASSERT_TRUE(outcome->change.has_value());
    // The one committed change succeeds the previous head, so heads_after holds exactly that
    // change's hash.
    EXPECT_EQ(outcome->heads_after, std::vector<ChangeHash> { *outcome->change });
    EXPECT_EQ(document.heads(), outcome->heads_after);
    // The transaction is closed on success, not only on failure.
    EXPECT_FALSE(document.in_transaction());
    // A save and load round trip must reproduce the committed values exactly.
    auto reloaded = Document::load(document.save()).value();
    EXPECT_EQ(test::dump(reloaded), test::dump(document));
}

TEST(Executor, FailedEncodeAfterAPutLeavesBytesHeadsAndValuesUnchanged)
{
    auto document = sample();
    auto saved = document.save();
    auto heads = document.heads();
    auto values = test::dump(document);
    // Two writes happen before the failure, so the rollback must undo more than the last put.
    TestAction action([](Transaction& transaction) -> kaso::ErrorOr<void> {
        if (auto put = put_like(transaction, "v1", true); !put)
            return put;
        if (!transaction.put(ROOT, "title", ScalarValue::str("changed")))
            return kaso::make_error("put failed");
        return kaso::make_error("this Vexa action is not accepted by the shared document");
    });
    auto outcome = executor::dispatch_by(document, action, encoded());
    ASSERT_FALSE(outcome.has_value());
    EXPECT_NE(outcome.error().display().find("this Vexa action is not accepted by the shared document"), std::string::npos);
    // Comparing saved bytes, not only values, shows no partial change was recorded.
    EXPECT_EQ(document.save(), saved);
    EXPECT_EQ(document.heads(), heads);
    EXPECT_EQ(test::dump(document), values);
    EXPECT_FALSE(document.in_transaction());
    // The document takes the next dispatch normally.
    TestAction good([](Transaction& transaction) { return put_like(transaction, "v2", false); });
    // A failed dispatch must not leave the document unable to take another transaction.
    EXPECT_TRUE(executor::dispatch_by(document, good, encoded()).has_value());
}

TEST(Executor, AnActionThatThrowsIsRolledBack)
{
    auto document = sample();
    auto saved = document.save();
    TestAction action([](Transaction& transaction) -> kaso::ErrorOr<void> {
        (void)transaction.put(ROOT, "title", ScalarValue::str("changed"));
        // The throw comes after a write; dispatch_by must catch it, undo the put and carry the
        // exception text in the error message.
        throw std::runtime_error("json type error");
    });
    auto outcome = executor::dispatch_by(document, action, encoded());
    ASSERT_FALSE(outcome.has_value());
    EXPECT_NE(outcome.error().message.find("json type error"), std::string::npos);
    EXPECT_EQ(document.save(), saved);
}

TEST(Executor, AnActionThatChangesNothingMakesNoChange)
{
    auto document = sample();
    auto heads = document.heads();
    TestAction action([](Transaction& transaction) -> kaso::ErrorOr<void> {
        (void)transaction.put(ROOT, "title", ScalarValue::str("library"));
        return {};
    });
    auto outcome = executor::dispatch_by(document, action, encoded());
    ASSERT_TRUE(outcome.has_value());
    // An empty transaction commits nothing, so there is no change hash and the heads stay as they
    // were.
    EXPECT_FALSE(outcome->change.has_value());
    EXPECT_EQ(outcome->heads_after, heads);
}

TEST(Executor, WritesUnderTheLocalActorAndTheActionKind)
{
    auto document = sample();
    std::vector<uint8_t> actor(16, 0x77);
    TestAction action([](Transaction& transaction) { return put_like(transaction, "v1", true); });
    // The fourth argument is the local actor; the document takes it as its own actor id.
    ASSERT_TRUE(executor::dispatch_by(document, action, encoded(), actor));
    EXPECT_EQ(document.actor_id(), ActorId(actor));
    auto last = document.changes().back();
    // The last change's raw bytes are searched as text for the action kind string.
    std::string text(last.begin(), last.end());
    EXPECT_NE(text.find("vexa.action"), std::string::npos);
}

TEST(Executor, DispatchesThroughTheActionHost)
{
    auto document = sample();
    ActionHost host;
    TestAction action([](Transaction& transaction) { return put_like(transaction, "v1", true); });
    // With no dispatcher set, dispatch_with_context yields no value.
    EXPECT_FALSE(host.dispatch_with_context(action, encoded(), {}).has_value());
    host.set_dispatcher(executor::dispatcher_for(document));
    ASSERT_TRUE(host.dispatch_with_context(action, encoded(), { "like", "vexa", "Vexa" }).has_value());
    // Two changes: sample's put and the one made by the dispatched action.
    EXPECT_EQ(document.change_count(), 2u);
}

}
