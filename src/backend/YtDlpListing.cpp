#include "src/backend/YtDlpListing.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <simdjson.h>

namespace vexa::ytdlp {

namespace {

namespace od = simdjson::ondemand;
using nlohmann::json;
using simdjson::error_code;

// The members each reader of a listing looks at.
constexpr std::array<std::string_view, 11> listing_members {
    "id", "title", "playlist_title", "channel_id", "uploader_id", "channel", "uploader", "playlist_count",
    "channel_follower_count", "channel_is_verified", "description",
};
constexpr std::array<std::string_view, 13> entry_members {
    "id", "title", "fulltitle", "channel_id", "uploader_id", "channel", "uploader", "view_count", "upload_date",
    "duration", "description", "like_count", "is_live",
};
constexpr std::array<std::string_view, 5> thumbnail_members { "url", "width", "height", "preference", "id" };

template<size_t Count>
bool is_one_of(std::array<std::string_view, Count> const& names, std::string_view key)
{
    return std::ranges::find(names, key) != names.end();
}

error_code read_number(od::value& value, json& out)
{
    od::number_type kind;
    if (auto error = value.get_number_type().get(kind))
        return error;
    if (kind == od::number_type::signed_integer) {
        int64_t number;
        if (!value.get_int64().get(number)) {
            out = number;
            return simdjson::SUCCESS;
        }
    } else if (kind == od::number_type::unsigned_integer) {
        uint64_t number;
        if (!value.get_uint64().get(number)) {
            out = number;
            return simdjson::SUCCESS;
        }
    }
    // A float, or an integer too large for 64 bits, which reads as a float.
    double number;
    if (auto error = value.get_double().get(number))
        return error;
    out = number;
    return simdjson::SUCCESS;
}

// A text, number, flag or null as nlohmann-json holds it; an object or an array is left unread
// and reads as null.
error_code read_scalar(od::value& value, json& out)
{
    od::json_type type;
    if (auto error = value.type().get(type))
        return error;
    switch (type) {
    case od::json_type::string: {
        std::string_view text;
        if (auto error = value.get_string().get(text))
            return error;
        out = std::string(text);
        return simdjson::SUCCESS;
    }
    case od::json_type::number: return read_number(value, out);
    case od::json_type::boolean: {
        bool flag;
        if (auto error = value.get_bool().get(flag))
            return error;
        out = flag;
        return simdjson::SUCCESS;
    }
    case od::json_type::null: {
        bool is_null;
        if (auto error = value.is_null().get(is_null))
            return error;
        out = nullptr;
        return is_null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
    case od::json_type::object:
    case od::json_type::array: out = nullptr; return simdjson::SUCCESS;
    }
    return simdjson::INCORRECT_TYPE;
}

// Calls `visit(key, value)` for each member of an object, in order.
template<typename Visit>
error_code for_each_member(od::object& object, Visit&& visit)
{
    for (auto member : object) {
        od::field field;
        if (auto error = std::move(member).get(field))
            return error;
        std::string_view key;
        if (auto error = field.unescaped_key().get(key))
            return error;
        if (auto error = visit(key, field.value()))
            return error;
    }
    return simdjson::SUCCESS;
}

// The named members of an object, each a scalar; a later member of the same name replaces an
// earlier one, as when the whole document is read.
template<size_t Count>
error_code read_flat_object(od::value& value, std::array<std::string_view, Count> const& names, json& out,
    error_code (*nested)(std::string_view, od::value&, json&) = nullptr)
{
    od::object object;
    if (auto error = value.get_object().get(object))
        return error;
    out = json::object();
    return for_each_member(object, [&](std::string_view key, od::value& member) -> error_code {
        if (nested && key == "thumbnails")
            return nested(key, member, out[std::string(key)]);
        if (!is_one_of(names, key))
            return simdjson::SUCCESS;
        return read_scalar(member, out[std::string(key)]);
    });
}

// An array read element by element into `out` until `limit` elements were kept: `read(element,
// type, kept)` fills `kept` and answers whether to keep it. Anything but an array reads as null.
template<typename Read>
error_code read_array(od::value& value, json& out, size_t limit, Read&& read)
{
    od::json_type type;
    if (auto error = value.type().get(type))
        return error;
    if (type != od::json_type::array) {
        out = nullptr;
        return simdjson::SUCCESS;
    }
    od::array array;
    if (auto error = value.get_array().get(array))
        return error;
    out = json::array();
    for (auto element : array) {
        if (out.size() >= limit)
            break;
        od::value item;
        if (auto error = std::move(element).get(item))
            return error;
        od::json_type item_type;
        if (auto error = item.type().get(item_type))
            return error;
        json kept = nullptr;
        bool keep = false;
        if (auto error = read(item, item_type, kept, keep))
            return error;
        if (keep)
            out.push_back(std::move(kept));
    }
    return simdjson::SUCCESS;
}

// The first images of a list, each with the members the image readers use; an image that is
// not an object stays as a null, as the readers skip it.
error_code read_thumbnails(std::string_view, od::value& value, json& out)
{
    return read_array(value, out, listing_max_thumbnails, [](od::value& image, od::json_type type, json& kept, bool& keep) {
        keep = true;
        return type == od::json_type::object ? read_flat_object(image, thumbnail_members, kept) : simdjson::SUCCESS;
    });
}

// The first `max_entries` entries that are objects with a non-empty text id.
error_code read_entries(od::value& value, json& out, size_t max_entries)
{
    return read_array(value, out, max_entries, [](od::value& entry, od::json_type type, json& kept, bool& keep) {
        if (type != od::json_type::object)
            return simdjson::SUCCESS;
        if (auto error = read_flat_object(entry, entry_members, kept, read_thumbnails))
            return error;
        auto id = kept.find("id");
        keep = id != kept.end() && id->is_string() && !id->get_ref<std::string const&>().empty();
        return simdjson::SUCCESS;
    });
}

}

kaso::ErrorOr<nlohmann::json> read_listing(std::string& text, size_t max_entries)
{
    // The parser reads up to a padding's length past the text: room there, and read in place.
    text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    od::parser parser;
    od::document document;
    if (auto error = parser.iterate(simdjson::padded_string_view(text.data(), text.size(), text.capacity())).get(document))
        return kaso::make_error(simdjson::error_message(error));
    od::json_type type;
    if (auto error = document.type().get(type))
        return kaso::make_error(simdjson::error_message(error));
    // Nothing is read from a listing that is not an object.
    if (type != od::json_type::object)
        return json(nullptr);
    od::object object;
    if (auto error = document.get_object().get(object))
        return kaso::make_error(simdjson::error_message(error));
    json listing = json::object();
    auto error = for_each_member(object, [&](std::string_view key, od::value& value) -> error_code {
        if (key == "entries")
            return read_entries(value, listing["entries"], max_entries);
        if (key == "thumbnails")
            return read_thumbnails(key, value, listing["thumbnails"]);
        if (!is_one_of(listing_members, key))
            return simdjson::SUCCESS;
        return read_scalar(value, listing[std::string(key)]);
    });
    if (error)
        return kaso::make_error(simdjson::error_message(error));
    // A location left means something follows the listing.
    if (!document.current_location().error())
        return kaso::make_error(simdjson::error_message(simdjson::TRAILING_CONTENT));
    return listing;
}

}
