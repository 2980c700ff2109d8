/*
 * Checks json::Reader against nlohmann::json as a reference: each text goes through both, and the
 * reader must accept exactly what the library accepts, read the same value and fail with the same
 * message. The library is given the reader's two extra rules, a nesting limit and a refusal of
 * repeated keys, through its parse callback. The texts are hand-picked edge cases, a corpus, large
 * and hash-colliding key sets, and random mutations of the corpus. json::KeySet's probe counts and
 * read_record's field handling are tested directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "src/sync/JsonKeySet.h"
#include "src/sync/JsonReader.h"
#include "src/sync/JsonRecord.h"
#include "tests/CollidingKeys.h"

using namespace vexa::sync;
using Library = nlohmann::json;

namespace {

// What the JSON library makes of a text when it parses it whole with the two checks the reader
// adds (nesting, repeated keys) made in its parse callback: the value, or the error text.
struct LibraryParse {
    std::optional<Library> value;
    std::string error;
};

LibraryParse library_parse(std::string_view text)
{
    struct Refused {
        std::string message;
    };
    // One set of seen keys per open object: object_start pushes, object_end pops, and each key is
    // checked only against its own object's set, so the same key in a nested object is not a
    // repeat.
    std::vector<std::set<std::string>> keys;
    auto callback = [&keys](int depth, Library::parse_event_t event, Library& parsed) {
        // Refusals are thrown as Refused carrying a message, which expect_as_library compares word
        // for word with the reader's message.
        if (depth > static_cast<int>(json::max_depth))
            throw Refused { "recursion limit exceeded" };
        if (event == Library::parse_event_t::object_start)
            keys.emplace_back();
        else if (event == Library::parse_event_t::object_end)
            keys.pop_back();
        else if (event == Library::parse_event_t::key && !keys.back().insert(parsed.get<std::string>()).second)
            throw Refused { "duplicate field `" + parsed.get<std::string>() + "`" };
        return true;
    };
    try {
        // Library parse errors arrive through what(), the same text the JsonRecord test expects
        // for syntax errors.
        return { Library::parse(text.begin(), text.end(), callback), {} };
    } catch (Refused const& refused) {
        return { std::nullopt, refused.message };
    } catch (std::exception const& error) {
        return { std::nullopt, error.what() };
    }
}

// The value as the reader gives it, built into the library's form to compare (a float keeps its
// kind, not its value).
kaso::ErrorOr<Library> read_value(json::Reader& reader)
{
    // peek looks at the next value's type without consuming it; each branch then consumes exactly
    // that one value, recursing for array elements and object members.
    switch (TRY(reader.peek())) {
    case json::Type::Null:
        TRY(reader.read_null());
        return Library(nullptr);
    case json::Type::Boolean:
        return Library(TRY(reader.read_boolean()));
    case json::Type::Number: {
        auto const number = TRY(reader.read_number());
        if (number.kind == json::Number::Kind::Unsigned)
            return Library(number.unsigned_value);
        if (number.kind == json::Number::Kind::Signed)
            return Library(number.signed_value);
        // Floats are compared by kind only, so any double serves as the value.
        return Library(0.5);
    }
    case json::Type::String:
        return Library(TRY(reader.read_string()));
    case json::Type::Array: {
        TRY(reader.begin_array());
        auto array = Library::array();
        while (TRY(reader.next_element()))
            array.push_back(TRY(read_value(reader)));
        return array;
    }
    case json::Type::Object: {
        TRY(reader.begin_object());
        auto object = Library::object();
        // next_key yields an empty optional once the object closes, which ends the loop.
        while (auto key = TRY(reader.next_key())) {
            std::string const name(*key);
            object[name] = TRY(read_value(reader));
        }
        return object;
    }
    }
    // Reached only if peek returns a type outside the cases above; yields a null.
    return Library();
}

// Same shape, same kinds, same values (floats: kind only).
bool same_value(Library const& a, Library const& b)
{
    // Types are compared before values, so an integer read as signed where the library made it
    // unsigned is a mismatch even if the numbers agree.
    if (a.type() != b.type())
        return false;
    if (a.is_number_float())
        return true;
    if (a.is_array() || a.is_object()) {
        if (a.size() != b.size())
            return false;
        auto left = a.begin();
        // Both sides walk in step; the default nlohmann::json keeps object keys sorted, so the
        // order the reader met them in does not matter.
        for (auto right = b.begin(); right != b.end(); ++left, ++right) {
            if (a.is_object() && left.key() != right.key())
                return false;
            if (!same_value(*left, *right))
                return false;
        }
        return true;
    }
    return a == b;
}

// The reader's outcome for a text: the value read whole, or the failure text.
LibraryParse reader_parse(std::string_view text, bool skip_only)
{
    json::Reader reader(text);
    std::optional<Library> value;
    // In skip mode nothing is built: only acceptance and the refusal message are compared, and
    // success is reported with a null placeholder.
    if (skip_only)
        (void)reader.skip();
    else if (auto read = read_value(reader))
        value = std::move(*read);
    // finish runs only on a reader that has not failed, so it checks for trailing text while a
    // failure already recorded stays the one reported.
    if (!reader.failed())
        (void)reader.finish();
    if (reader.failed())
        return { std::nullopt, reader.failure().message };
    return { skip_only ? std::optional<Library>(Library()) : value, {} };
}

void expect_as_library(std::string_view text)
{
    auto const expected = library_parse(text);
    // If the library accepts and the reader refuses, the failure is reported once and neither mode
    // is checked further.
    for (bool skip_only : { false, true }) {
        auto const got = reader_parse(text, skip_only);
        if (expected.value) {
            if (!got.value) {
                // The text is printed as a JSON string with invalid UTF-8 replaced, so dumping a
                // malformed case cannot itself throw.
                ADD_FAILURE() << "refused: " << got.error << "\ntext: " << nlohmann::json(std::string(text)).dump(-1, ' ', true, Library::error_handler_t::replace);
                return;
            }
            if (!skip_only) {
                EXPECT_TRUE(same_value(*expected.value, *got.value)) << expected.value->dump() << " read as " << got.value->dump();
            }
        } else {
            EXPECT_EQ(got.error, expected.error) << "text: " << nlohmann::json(std::string(text)).dump(-1, ' ', true, Library::error_handler_t::replace);
        }
    }
}

// nested(3, "[", "1", "]") gives [[[1]]]; with an empty close it leaves every level open.
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

std::vector<std::string> const corpus {
    R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})",
    R"([0,-0,1.5,-2e10,1E+2,3e-5,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
    R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u20ac\ud83d\ude00","\u0000"])",
    "[\"caf\xc3\xa9\",\"\xe2\x82\xac\",\"\xf0\x9f\x98\x80\",\"\x7f\"]",
    R"({"k":{"k":{"k":[{},[],{"x":[1,{"y":null}]}]}}})",
    R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12})",
    " \t\r\n[ 1 , 2 ] \n",
    "\"top\"",
    "12",
    "\xef\xbb\xbf{\"bom\":true}",
    "{}\0trailing after a NUL",
};

}

TEST(JsonReader, ReadsAndRefusesAsTheLibraryDoes)
{
    // Truncations, malformed numbers and literals, out-of-range exponents, bad escapes and
    // surrogates, malformed UTF-8, control characters, NUL, trailing values, repeated keys
    // including escaped forms, and nesting on either side of the limit; each is compared in both
    // modes.
    std::vector<std::string> const cases {
        "", " ", "{", "[", "]", "}", "[1,]", "[,1]", "{,}", R"({"a"})", R"({"a":})", R"({"a":1,})", R"({"a" 1})", "[1 2]", "{1:2}",
        "01", "-", "1.", ".5", "1e", "1e+", "+1", "--1", "1.5e3.2", "1e400", "-1e400", "1e-400", std::string(400, '9'),
        "1.0e+0000000000000000000000001", "[-0e-99999999999999999999]", "1e-99999999999999999999", "-1e+99999999999999999999",
        "tru", "true1", "nul", "nulll", "fals", "[true,fals]", "\"abc", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\ud800\"",
        "\"\\ud800\\u0041\"", "\"\\udc00\"", "\"\\ud800x\"", "\"\x01\"", "\"\xc0\x80\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"",
        "\"\xe0\x80\x80\"", "\"\xc3\"", "\"\xff\"", "\xef\xbb", "\xef\xbb\xbf", " \xef\xbb\xbf[]", std::string("[1,\0]", 5),
        std::string("\0", 1), "[1]x", "[1] [2]", "{\"a\":1}}", "nan", "Infinity", "[1e5,-0.0,0.0e0]",
        R"({"a":1,"a":2})", R"({"a":{"b":1,"b":1}})", R"([{"x":1},{"x":1}])", R"({"a":1,"a")", R"({"a":1,"a":)",
        R"({"\u0061":1,"a":2})", R"({"\u0061":{"\u0062":1},"\u0063":2,"a":3})", R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"a":11})",
        nested(64, "[", "", "]"), nested(65, "[", "", "]"), nested(66, "[", "", "]"), nested(64, "[", "1", "]"), nested(65, "[", "1", "]"),
        nested(64, "{\"k\":", "{}", "}"), nested(64, "{\"k\":", "{\"x\":1}", "}"), nested(65, "[", "{}", "]"), nested(100'000, "[", "", ""),
        nested(70, "[", "tru", "]"), nested(70, "[", "", ""),
    };
    for (auto const& text : cases)
        expect_as_library(text);
    for (auto const& text : corpus)
        expect_as_library(text);
}

// Many keys in one object go through the key set's index; a repeat is still found, at the end
// and among escaped forms.
TEST(JsonReader, RepeatedKeysInLargeObjects)
{
    std::string text = "{";
    // 5,000 members make an object large enough that the key set indexes its keys; each variant
    // below appends one final member.
    for (int i = 0; i < 5000; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    expect_as_library(text + "\"last\":0}");
    expect_as_library(text + "\"k4321\":0}");
    expect_as_library(text + "\"\\u006b17\":0}");
}

// Keys that all share one hash under std::hash<std::string_view>, which a device can compute
// offline: they do not pile up in one probe run, so the lookups cost what ordinary keys cost
// (a shared run would visit about 200 million slots here), and every repeat is still found.
TEST(JsonKeySet, KeysSharingTheStandardHashStayCheapToCheck)
{
    auto const keys = vexa::testing::colliding_keys(20'000);
    std::set<std::string> const distinct(keys.begin(), keys.end());
    ASSERT_EQ(distinct.size(), keys.size());
    auto const shared = std::hash<std::string_view> {}(keys.front());
    for (auto const& key : keys) {
        // Each key is checked to share the first key's hash and to need no JSON escaping, so the
        // texts below can embed it between quotes.
        ASSERT_EQ(std::hash<std::string_view> {}(key), shared) << key;
        ASSERT_TRUE(std::ranges::all_of(key, [](char c) { return c >= 0x20 && c <= 0x7e && c != '"' && c != '\\'; })) << key;
    }

    json::KeySet set;
    // insert returns true for a new key and false for a repeat.
    for (auto const& key : keys)
        ASSERT_TRUE(set.insert(key)) << key;
    // probes() counts slots visited so far: under 80,000 for the 20,000 first inserts.
    EXPECT_LT(set.probes(), 4 * keys.size());
    for (auto const& key : keys)
        ASSERT_FALSE(set.insert(key)) << key;
    // The count is cumulative, so both passes together stay under 240,000.
    EXPECT_LT(set.probes(), 12 * keys.size());
}

// The reader checks crafted keys for repeats as the library does, in the objects it reads and in
// those it skips, escaped forms included.
TEST(JsonReader, RepeatedKeysAmongKeysSharingTheStandardHash)
{
    auto const keys = vexa::testing::colliding_keys(3'000);
    std::string text = "{";
    // Every key is used twice, as an outer member and inside its own nested object, which must not
    // count as a repeat.
    for (auto const& key : keys)
        text += "\"" + key + "\":{\"" + key + "\":0},";
    expect_as_library(text + "\"last\":0}");
    // The 1,235th key repeated at the end must be refused with the same message as the library's.
    expect_as_library(text + "\"" + keys[1'234] + "\":0}");
    // The same key with its first character escaped.
    char const* const hex = "0123456789abcdef";
    auto const first = static_cast<uint8_t>(keys[17][0]);
    std::string const escaped = std::string("\\u00") + hex[first >> 4] + hex[first & 15] + keys[17].substr(1);
    expect_as_library(text + "\"" + escaped + "\":0}");
}

// Texts a byte or a few away from valid ones: the reader agrees with the library on every one,
// on what it accepts, what it reads and the words of its refusal.
TEST(JsonReader, AgreesWithTheLibraryOnMutatedTexts)
{
    // A fixed seed makes the 20,000 rounds the same on every run, so a reported round number can
    // be reproduced.
    std::mt19937 random(39);
    std::string_view const alphabet = "{}[]\":,\\u0123456789-+.eEtrfalsnu \t\n\r";
    std::vector<std::string> const fragments { "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xed\xa0\x80", "\xc0", "\xf5", "\x7f",
        std::string(1, '\0'), "\x1f", "\xef\xbb\xbf", "\\ud83d", "\\ude00", "1e309", "true", "null", "\"k\":1" };
    for (int round = 0; round < 20'000; ++round) {
        std::string text = corpus[random() % corpus.size()];
        // Each round applies one to three edits of four kinds: insert an alphabet character, erase
        // one to three characters, overwrite one, or insert a whole fragment.
        int const edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // Inserts may land at text.size(), the end; erase and overwrite need a position inside
            // the text.
            std::size_t const at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 4) {
            case 0:
                text.insert(at, 1, alphabet[random() % alphabet.size()]);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1 + random() % 3);
                break;
            case 2:
                if (at < text.size())
                    text[at] = alphabet[random() % alphabet.size()];
                break;
            default:
                text.insert(at, fragments[random() % fragments.size()]);
                break;
            }
        }
        expect_as_library(text);
        // Stops at the first disagreeing round and names it rather than reporting every later one.
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

TEST(JsonRecord, FieldsInAnyOrderNullAsAbsentAndFirstErrorInFieldOrder)
{
    // Field indexes follow this array: id is required, count and tags are optional, and this
    // order, not the text's, decides which error is reported first.
    static constexpr json::Field fields[] = { { "id", json::Presence::Required }, { "count" }, { "tags" } };
    struct Result {
        std::string id;
        int64_t count { -1 };
        std::vector<std::string> tags;
    };
    auto read = [](std::string_view text) -> kaso::ErrorOr<Result> {
        return json::read_document<Result>(text, [](json::Reader& reader) -> kaso::ErrorOr<Result> {
            Result result;
            // read_record calls back with the index of each known field, whether matched by object
            // key or by array position; unknown members such as extra are skipped with their
            // contents, and null is treated as absent.
            TRY(json::read_record(reader, fields, [&](std::size_t field) -> kaso::ErrorOr<void> {
                // Field 1 is read as an integer in 0 to 10 inclusive: 11 and -1 are refused as out
                // of range, and 1.0 as not an integer.
                if (field == 0)
                    result.id = TRY(json::read_string(reader, "id"));
                else if (field == 1)
                    result.count = TRY(json::read_integer(reader, "count", 0, 10));
                else
                    result.tags = TRY(json::read_string_array(reader, "tags"));
                return {};
            }));
            return result;
        });
    };
    auto outcome = [&](std::string_view text) {
        auto result = read(text);
        if (!result)
            return result.error().message;
        // Success is summarised as id/count/tag count, e.g. x/3/1.
        return result->id + "/" + std::to_string(result->count) + "/" + std::to_string(result->tags.size());
    };
    struct Case {
        std::string text;
        std::string outcome;
    };
    // An array is read by position against the same three fields, with null again meaning absent;
    // a four-element array is refused by its length.
    std::vector<Case> const cases {
        { R"({"tags":["a"],"extra":{"deep":[1,2]},"count":3,"id":"x"})", "x/3/1" },
        { R"(["x",null,["a","b"]])", "x/-1/2" },
        { R"({"id":"x","count":null})", "x/-1/0" },
        { R"({"count":1})", "missing field `id`" },
        { R"({"id":null})", "missing field `id`" },
        { R"(["x",1,[],4])", "invalid length 4, expected 3 elements" },
        { R"("x")", "invalid type: string, expected a record" },
        // The first error in field order, not in text order.
        { R"({"tags":[1],"count":"many","id":7})", "invalid type: number, expected a string for `id`" },
        { R"({"tags":[1],"count":"many","id":"x"})", "invalid type: string, expected an integer for `count`" },
        { R"({"tags":["a",{}],"id":"x"})", "invalid type: object, expected a string for `tags`" },
        { R"({"id":"x","count":11})", "invalid value: integer `11` out of range for `count`" },
        { R"({"id":"x","count":-1})", "invalid value: integer `-1` out of range for `count`" },
        { R"({"id":"x","count":1.0})", "invalid type: number, expected an integer for `count`" },
        // A text that does not parse fails as such, even after a field that does not fit.
        { R"({"id":7,"tags":[}])", "[json.exception.parse_error.101] parse error at line 1, column 17: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal" },
        { R"({"id":7,"id":8})", "duplicate field `id`" },
        { R"({"id":"x"} 1)", "[json.exception.parse_error.101] parse error at line 1, column 12: syntax error while parsing value - unexpected number literal; expected end of input" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(outcome(c.text), c.outcome) << c.text;
}
