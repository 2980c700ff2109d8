/*
 * Encodes and parses the JSON messages that carry the session state, subscription packages and
 * watch history during device sync. Outgoing documents are built with ordered JSON, so their keys
 * come out in the order they are written. Incoming payloads are read as a stream through record
 * readers, where each field is checked against its expected type and only the channel or video
 * URLs are kept. The parse functions return the list of URLs or none.
 */
#include "src/sync/SyncMessages.h"

#include <nlohmann/json.hpp>

#include "src/sync/JsonRecord.h"

namespace vexa::sync {

namespace {

using Ordered = nlohmann::ordered_json;
using json::Field;
using json::Presence;
using json::Reader;

std::string_view text_of(std::span<uint8_t const> payload)
{
    // The view borrows the payload's bytes, so it is valid only while the payload is.
    return { reinterpret_cast<char const*>(payload.data()), payload.size() };
}

kaso::ErrorOr<void> check_platform_id(Reader& reader)
{
    static constexpr Field fields[] = { { "platform", Presence::Required }, { "value" }, { "pluginId" }, { "claimType" },
        { "claimFieldType" } };
    return json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
        // Fields 0 to 2 (platform, value, pluginId) are read as strings. claimType and
        // claimFieldType are read as integers in the int32 range, which matches the 0 and -1 that
        // encode_subscriptions_package writes.
        if (field <= 2)
            TRY(json::read_string(reader, fields[field].name));
        else
            TRY(json::read_integer(reader, fields[field].name, INT32_MIN, INT32_MAX));
        return {};
    });
}

// The channel's `url`, once the whole channel has been checked.
kaso::ErrorOr<void> read_channel(Reader& reader, std::string& url)
{
    enum : std::size_t { Id, Name, Thumbnail, Banner, Subscribers, Description, Url, Links, UrlAlternatives };
    static constexpr Field fields[] = { { "id", Presence::Required }, { "name", Presence::Required }, { "thumbnail" }, { "banner" },
        { "subscribers" }, { "description" }, { "url", Presence::Required }, { "links" }, { "urlAlternatives" } };
    // Every field is read or checked even though only url is kept, so a channel with a field of
    // the wrong type fails the whole package.
    return json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
        switch (field) {
        case Id:
            return check_platform_id(reader);
        case Subscribers:
            TRY(json::read_integer(reader, "subscribers", INT64_MIN, INT64_MAX));
            return {};
        case Url:
            // url is written only when the record holds it. The caller starts with an empty
            // string, so a channel without url would leave it empty.
            url = TRY(json::read_string(reader, "url"));
            return {};
        case Links:
            return json::check_map(reader, "links", json::MapValues::Strings);
        case UrlAlternatives:
            TRY(json::read_string_array(reader, "urlAlternatives"));
            return {};
        default:
            TRY(json::read_string(reader, fields[field].name));
            return {};
        }
    });
}

kaso::ErrorOr<std::string> read_subscription(Reader& reader)
{
    static constexpr Field fields[] = { { "channel", Presence::Required }, { "creationTime" } };
    std::string url;
    // read_channel fills url through the reference that this callback captures. The returned
    // string is whatever the last channel record wrote.
    TRY(json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
        if (field == 0)
            return read_channel(reader, url);
        TRY(json::read_integer(reader, "creationTime", INT64_MIN, INT64_MAX));
        return {};
    }));
    return url;
}

}

kaso::ErrorOr<std::string> encode_session_state(std::string const& public_key)
{
    Ordered state;
    state["publicKey"] = public_key;
    // Both counters start at -1 in the written state.
    state["lastHistory"] = -1;
    state["lastSubscription"] = -1;
    try {
        // dump can throw; for example, nlohmann's dump throws on a string that is not valid UTF-8.
        // The exception is turned into an error instead of escaping.
        return state.dump();
    } catch (std::exception const& error) {
        return kaso::make_error(error.what());
    }
}

kaso::ErrorOr<std::string> encode_subscriptions_package(std::span<std::string const> channel_urls, int64_t creation_time)
{
    Ordered package;
    package["subscriptions"] = Ordered::array();
    for (auto const& url : channel_urls) {
        Ordered id;
        // The URL fills id.value, name and url alike. The other channel fields get fixed
        // placeholder values that still pass read_channel.
        id["platform"] = "YouTube";
        id["value"] = url;
        id["pluginId"] = nullptr;
        id["claimType"] = 0;
        id["claimFieldType"] = -1;
        Ordered channel;
        channel["id"] = std::move(id);
        channel["name"] = url;
        channel["thumbnail"] = nullptr;
        channel["banner"] = nullptr;
        channel["subscribers"] = 0;
        channel["description"] = nullptr;
        channel["url"] = url;
        channel["links"] = Ordered::object();
        channel["urlAlternatives"] = Ordered::array();
        Ordered subscription;
        subscription["channel"] = std::move(channel);
        // Every subscription in one package carries the same creation_time.
        subscription["creationTime"] = creation_time;
        package["subscriptions"].push_back(std::move(subscription));
    }
    package["subscriptionRemovals"] = Ordered::object();
    try {
        return package.dump();
    } catch (std::exception const& error) {
        return kaso::make_error(error.what());
    }
}

std::optional<std::vector<std::string>> parse_subscriptions_package(std::span<uint8_t const> payload)
{
    // Read as it arrives: each subscription is checked and its address kept, nothing more.
    return json::read_document_or_none<std::vector<std::string>>(text_of(payload), [](Reader& reader) -> kaso::ErrorOr<std::vector<std::string>> {
        static constexpr Field fields[] = { { "subscriptions", Presence::Required }, { "subscriptionRemovals" } };
        std::vector<std::string> urls;
        TRY(json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
            // Index 1 is subscriptionRemovals, which must be a map whose values are integers, and
            // its contents are discarded.
            if (field == 1)
                return json::check_map(reader, "subscriptionRemovals", json::MapValues::Integers);
            if (TRY(reader.peek()) != json::Type::Array) {
                // The value is skipped before the error is returned, so the reader has consumed
                // the field when it reports that the subscriptions are missing.
                TRY(reader.skip());
                return kaso::make_error("missing field `subscriptions`");
            }
            return json::read_elements(reader, [&]() -> kaso::ErrorOr<void> {
                // One bad subscription fails the whole package, not just that entry.
                urls.push_back(TRY(read_subscription(reader)));
                return {};
            });
        }));
        return urls;
    });
}

std::optional<std::vector<std::string>> parse_history(std::span<uint8_t const> payload)
{
    return json::read_document_or_none<std::vector<std::string>>(text_of(payload), [](Reader& reader) -> kaso::ErrorOr<std::vector<std::string>> {
        if (TRY(reader.peek()) != json::Type::Array) {
            TRY(reader.skip());
            return kaso::make_error("history is not an array");
        }
        static constexpr Field item_fields[] = { { "video" } };
        static constexpr Field video_fields[] = { { "url" } };
        std::vector<std::string> urls;
        TRY(json::read_elements(reader, [&]() -> kaso::ErrorOr<void> {
            // Each item may hold only video, and each video only url. Every url found is appended
            // in array order, which is the order plan_pulled_import later turns into descending
            // times.
            return json::read_record(reader, item_fields, [&](std::size_t) -> kaso::ErrorOr<void> {
                return json::read_record(reader, video_fields, [&](std::size_t) -> kaso::ErrorOr<void> {
                    urls.push_back(TRY(json::read_string(reader, "url")));
                    return {};
                });
            });
        }));
        return urls;
    });
}

}
