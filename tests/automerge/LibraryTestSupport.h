#pragma once

// What the library store's tests share: an action made of a function, a like written as the
// library's writer writes one, and a folder of their own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "automerge/Document.h"
#include "automerge/Transaction.h"
#include "kaso/actions/DocumentAction.h"
#include "kaso/actions/EncodedAction.h"
#include "tests/ScratchDirectory.h"

namespace library_test {

using namespace automerge;
using namespace kaso::actions;
namespace fs = std::filesystem;

// An action made of a function, for tests.
class TestAction final : public DocumentAction {
public:
    explicit TestAction(std::function<kaso::ErrorOr<void>(Transaction&)> body)
        : m_body(std::move(body))
    {
    }
    std::string debug_text() const override { return "TestAction"; }
    kaso::ErrorOr<void> encode(Transaction& transaction) const override { return m_body(transaction); }

private:
    std::function<kaso::ErrorOr<void>(Transaction&)> m_body;
};

// The map at `key` of `parent`: the one already there, kept as the library's writer keeps it,
// or a new one when the key holds anything else.
inline kaso::ErrorOr<ObjId> map_in(Transaction& transaction, ObjId parent, std::string const& key)
{
    auto existing = transaction.get(parent, key);
    if (!existing)
        return kaso::make_error(existing.error().message);
    if (*existing && (*existing)->is_map())
        return (*existing)->object;
    auto made = transaction.put_object(parent, key, ObjType::Map);
    if (!made)
        return kaso::make_error(made.error().message);
    return *made;
}

inline kaso::ErrorOr<void> put_like(Transaction& transaction, std::string const& video, bool liked)
{
    auto vexa_id = TRY(map_in(transaction, ROOT, "vexa"));
    auto likes_id = TRY(map_in(transaction, vexa_id, "likes"));
    auto put = transaction.put(likes_id, video, ScalarValue::boolean(liked));
    if (!put)
        return kaso::make_error(put.error().message);
    return {};
}

inline EncodedAction encoded()
{
    return EncodedAction::from_text("vexa.action", R"({"SetVideoLiked":{"video_id":"v1","liked":true}})");
}

inline std::optional<bool> liked_in(Document const& document, std::string const& video)
{
    auto vexa = document.get(ROOT, "vexa").value();
    if (!vexa || !vexa->is_map())
        return std::nullopt;
    auto likes = document.get(vexa->object, "likes").value();
    if (!likes || !likes->is_map())
        return std::nullopt;
    auto value = document.get(likes->object, video).value();
    if (!value)
        return std::nullopt;
    return value->scalar.as_bool();
}

inline TestAction like(std::string video)
{
    return TestAction([video = std::move(video)](Transaction& transaction) { return put_like(transaction, video, true); });
}

// A folder of the test's own.
struct TemporaryDirectory : vexa::testing::ScratchDirectory {
    TemporaryDirectory()
        : ScratchDirectory("automerge-library")
    {
    }
};

inline mode_t mode_of(fs::path const& path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

}
