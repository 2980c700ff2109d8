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

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether a number's raw text (white space may follow) is written as JSON writes numbers:
// an optional minus, 0 or digits not starting with 0, then optionally a dot and digits, then
// optionally e or E, an optional sign and digits.
bool is_json_number(std::string_view token)
{
    auto last = token.find_last_not_of(" \t\r\n");
    if (last == std::string_view::npos)
        return false;
    token = token.substr(0, last + 1);
    size_t at = 0;
    auto digits = [&] {
        size_t from = at;
        while (at < token.size() && is_digit(token[at]))
            ++at;
        return at > from;
    };
    if (token[at] == '-')
        ++at;
    if (at < token.size() && token[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < token.size() && token[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == token.size();
}

// Whether every escape of a text is well formed up to its closing quote; `text` begins just
// after the opening quote.
bool escapes_are_well_formed(std::string_view text)
{
    constexpr std::string_view single_escapes = "\"\\/bfnrt";
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '"')
            return true;
        if (text[at] != '\\')
            continue;
        if (++at >= text.size())
            return false;
        if (text[at] == 'u') {
            if (at + 4 >= text.size())
                return false;
            for (size_t digit = 1; digit <= 4; ++digit) {
                if (!is_hex_digit(text[at + digit]))
                    return false;
            }
            at += 4;
        } else if (single_escapes.find(text[at]) == std::string_view::npos) {
            return false;
        }
    }
    return false;
}

// simdjson refuses a few values that are JSON all the same: a number beyond a double's range,
// and a text whose escapes are well formed but leave a surrogate unpaired. Neither can be
// stored, but neither is a syntax error: such a value reads as null and is counted in
// `unstorable`, and the caller decides what holding one costs. Reading goes on after it, as
// these errors leave the iterator sound: a text has been stepped over before it is unescaped,
// and a number that does not convert is left where it is for the enclosing object to skip.
// Anything else simdjson refuses is not JSON and fails the listing.
error_code unstorable_or(error_code error, bool is_json, json& out, size_t& unstorable)
{
    if (!is_json)
        return error;
    out = nullptr;
    ++unstorable;
    return simdjson::SUCCESS;
}

// A number simdjson would not convert. It also gives up on some that a double holds: an
// exponent of twenty digits or more ("1.0e+0000000000000000000000001" is 10,
// "0e-99999999999999999999" is 0). Those read as the whole document reads them, by nlohmann-json
// itself; only a number beyond a double's range cannot be stored.
error_code read_number_as_whole(error_code error, std::string_view token, json& out, size_t& unstorable)
{
    auto number = json::parse(token, nullptr, /* allow_exceptions */ false);
    if (number.is_number()) {
        out = std::move(number);
        return simdjson::SUCCESS;
    }
    return unstorable_or(error, is_json_number(token), out, unstorable);
}

error_code read_number(od::value& value, json& out, size_t& unstorable)
{
    auto token = value.raw_json_token();
    od::number_type kind;
    if (auto error = value.get_number_type().get(kind))
        return read_number_as_whole(error, token, out, unstorable);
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
        return read_number_as_whole(error, token, out, unstorable);
    out = number;
    return simdjson::SUCCESS;
}

// A text, number, flag or null as nlohmann-json holds it; an object or an array is left unread
// and reads as null. A value that cannot be stored reads as null and counts in `unstorable`.
error_code read_scalar(od::value& value, json& out, size_t& unstorable)
{
    od::json_type type;
    if (auto error = value.type().get(type))
        return error;
    switch (type) {
    case od::json_type::string: {
        auto token = value.raw_json_token();
        std::string_view text;
        if (auto error = value.get_string().get(text))
            return unstorable_or(error, error == simdjson::STRING_ERROR && escapes_are_well_formed(token.substr(1)), out, unstorable);
        out = std::string(text);
        return simdjson::SUCCESS;
    }
    case od::json_type::number: return read_number(value, out, unstorable);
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

// Calls `visit(key, value)` for each member of an object, in order. A member whose name holds
// an unpaired surrogate is skipped unread: no reader looks for such a name.
template<typename Visit>
error_code for_each_member(od::object& object, Visit&& visit)
{
    for (auto member : object) {
        od::field field;
        if (auto error = std::move(member).get(field))
            return error;
        // Taken before unescaping, which gives the name up: its text runs from just after its
        // opening quote to the value.
        auto const* name = field.key().raw();
        std::string_view key;
        if (auto error = field.unescaped_key().get(key)) {
            std::string_view name_text(name, static_cast<size_t>(field.value().raw_json_token().data() - name));
            if (error == simdjson::STRING_ERROR && escapes_are_well_formed(name_text))
                continue;
            return error;
        }
        if (auto error = visit(key, field.value()))
            return error;
    }
    return simdjson::SUCCESS;
}

// The named members of an object, each a scalar; a later member of the same name replaces an
// earlier one, as when the whole document is read. Values that cannot be stored count in
// `unstorable`, and so do images that `nested` leaves out.
template<size_t Count>
error_code read_flat_object(od::value& value, std::array<std::string_view, Count> const& names, json& out, size_t& unstorable,
    error_code (*nested)(od::value&, json&, size_t&) = nullptr)
{
    od::object object;
    if (auto error = value.get_object().get(object))
        return error;
    out = json::object();
    return for_each_member(object, [&](std::string_view key, od::value& member) -> error_code {
        if (nested && key == "thumbnails")
            return nested(member, out[std::string(key)], unstorable);
        if (!is_one_of(names, key))
            return simdjson::SUCCESS;
        return read_scalar(member, out[std::string(key)], unstorable);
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
// not an object stays as a null, as the readers skip it. An image holding a value that cannot
// be stored is left out and counted in `left_out`.
error_code read_thumbnails(od::value& value, json& out, size_t& left_out)
{
    return read_array(value, out, listing_max_thumbnails, [&](od::value& image, od::json_type type, json& kept, bool& keep) {
        if (type != od::json_type::object) {
            keep = true;
            return simdjson::SUCCESS;
        }
        size_t unstorable = 0;
        if (auto error = read_flat_object(image, thumbnail_members, kept, unstorable))
            return error;
        keep = unstorable == 0;
        left_out += keep ? 0 : 1;
        return simdjson::SUCCESS;
    });
}

// The first `max_entries` entries that are objects with a non-empty text id. An entry holding a
// value that cannot be stored, its images included, is read to its end all the same (so that
// what is not JSON in it still fails the listing), then left out and counted in `skipped`.
error_code read_entries(od::value& value, json& out, size_t max_entries, size_t& skipped)
{
    return read_array(value, out, max_entries, [&](od::value& entry, od::json_type type, json& kept, bool& keep) {
        if (type != od::json_type::object)
            return simdjson::SUCCESS;
        size_t unstorable = 0;
        if (auto error = read_flat_object(entry, entry_members, kept, unstorable, read_thumbnails))
            return error;
        if (unstorable > 0) {
            ++skipped;
            return simdjson::SUCCESS;
        }
        auto id = kept.find("id");
        keep = id != kept.end() && id->is_string() && !id->get_ref<std::string const&>().empty();
        return simdjson::SUCCESS;
    });
}

}

kaso::ErrorOr<Listing> read_listing(std::string& text, size_t max_entries)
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
        return Listing { json(nullptr) };
    od::object object;
    if (auto error = document.get_object().get(object))
        return kaso::make_error(simdjson::error_message(error));
    Listing listing { json::object() };
    auto& members = listing.document;
    // Every top-level member is optional: one that cannot be stored reads as missing.
    auto error = for_each_member(object, [&](std::string_view key, od::value& value) -> error_code {
        if (key == "entries")
            return read_entries(value, members["entries"], max_entries, listing.skipped_entries);
        if (key == "thumbnails")
            return read_thumbnails(value, members["thumbnails"], listing.left_out_values);
        if (!is_one_of(listing_members, key))
            return simdjson::SUCCESS;
        return read_scalar(value, members[std::string(key)], listing.left_out_values);
    });
    if (error)
        return kaso::make_error(simdjson::error_message(error));
    // A location left means something follows the listing.
    if (!document.current_location().error())
        return kaso::make_error(simdjson::error_message(simdjson::TRAILING_CONTENT));
    return listing;
}

}
