/*
 * Sorts the tagged lines of a player's log into maps keyed by case name, then judges them in a
 * second pass, so the order in which the cases were logged does not matter. The expected JSON is
 * rebuilt from the field values logged beside each text, so few values are fixed here. Strings
 * travel as base64, whose alphabet has none of the separators '|', ';' and ','. Nothing is kept
 * between calls. Failures go through GoogleTest: a failed ASSERT ends the judging, while a failed
 * EXPECT lets it go on.
 */
#include "Tests/CloudGame/Tests/CloudGameJsonLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

namespace
{
using nlohmann::json;

// Gives at least one part: an empty text yields one empty string, and a trailing separator yields
// a last empty part, so "1,2," becomes "1", "2" and "". Callers that test the part count rely on
// this.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start))
    {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// "name=value;..." as the script wrote it for one case.
std::map<std::string, std::string> FieldValues(const std::string& line)
{
    std::map<std::string, std::string> values;
    for (const std::string& pair : Split(line, ';'))
    {
        // Only the first '=' separates, so base64 padding stays in the value: "label=YWI=" gives
        // "label" and "YWI=". A part without '=' is dropped.
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
            values[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    return values;
}

// A float field reaches the text widened to double; the script logged its shortest round-trip
// decimal, so reading that as a float gives the field's own value.
double Widened(const std::string& text)
{
    // Reading "0.1" straight as a double would give 0.1, but the float nearest to it widens to
    // 0.10000000149011612, and the comparison of parsed numbers is exact.
    return double(std::strtof(text.c_str(), nullptr));
}

// What the text of each case must hold, built from the field values the script logged.
json ExpectedValues(const std::string& name, std::map<std::string, std::string> fields)
{
    // `fields` is the function's own copy, so the lookups with [] may insert into it. A name the
    // log line lacks reads as an empty string, on which std::stoi throws instead of giving 0.
    if (name == "Plain")
        return json {{"a", std::stoi(fields["a"])}, {"b", Widened(fields["b"])}};
    if (name == "Asset")
        return json {{"a", std::stoi(fields["a"])}};
    if (name == "Callbacks")
        return json {{"value", std::stoi(fields["value"])}};
    if (name == "Behaviour")
        return json {{"count", std::stoi(fields["count"])}, {"label", DecodeBase64(fields["label"])}};
    // Any other name is taken to be "Mixed", the one case left in the caller's table.
    json mixed = json::object();
    mixed["flag"] = fields["flag"] == "true";
    mixed["small"] = std::stoi(fields["small"]);
    mixed["shortValue"] = std::stoi(fields["shortValue"]);
    // Needs 64 bits: -9007199254740993 does not fit an int, and a double would round it to
    // -9007199254740992.
    mixed["big"] = std::stoll(fields["big"]);
    mixed["unsignedValue"] = std::stoull(fields["unsignedValue"]);
    mixed["single"] = Widened(fields["single"]);
    mixed["wide"] = std::strtod(fields["wide"].c_str(), nullptr);
    mixed["text"] = DecodeBase64(fields["text"]);
    mixed["kind"] = std::stoi(fields["kind"]);
    mixed["numbers"] = json::array();
    for (const std::string& number : Split(fields["numbers"], ','))
        mixed["numbers"].push_back(std::stoi(number));
    mixed["words"] = json::array();
    for (const std::string& word : Split(fields["words"], ','))
        mixed["words"].push_back(DecodeBase64(word));
    const std::vector<std::string> inner = Split(fields["inner"], ',');
    // "7,YWI=" becomes {"id":7,"name":"ab"}. Any other count of parts gives a JSON null, which no
    // object in the parsed text equals.
    mixed["inner"] = inner.size() == 2 ? json {{"id", std::stoi(inner[0])}, {"name", DecodeBase64(inner[1])}} : json();
    mixed["inners"] = json::array();
    const std::vector<std::string> inners = Split(fields["inners"], ',');
    // The list is flat, id and name by turns, so the step is two. An empty list splits into one
    // empty part, which fails the bound and leaves the array empty.
    for (size_t at = 0; at + 1 < inners.size(); at += 2)
        mixed["inners"].push_back(json {{"id", std::stoi(inners[at])}, {"name", DecodeBase64(inners[at + 1])}});
    const std::vector<std::string> position = Split(fields["position"], ',');
    // With any other count the member stays out of the expected object, and a text that does hold
    // a position then compares unequal.
    if (position.size() == 3)
        mixed["position"] = json {{"x", Widened(position[0])}, {"y", Widened(position[1])}, {"z", Widened(position[2])}};
    return mixed;
}

// The members of an object in their text order.
std::vector<std::string> MemberOrder(const nlohmann::ordered_json& value)
{
    // Takes ordered_json because that type keeps members as they stood in the text; plain json
    // sorts them by key and would hide a wrong order.
    std::vector<std::string> names;
    for (const auto& member : value.items())
        names.push_back(member.key());
    return names;
}

// One exception as logged or as wanted. In the wanted values `parameter` is "-" for an
// ArgumentException and the argument's name for an ArgumentNullException.
struct Raised
{
    std::string type;
    std::string parameter;
    std::string message;
};

// Ends inside an open quotation; each use appends the type's name, a full stop and the closing
// quote.
const std::string kNewInstances = "Cannot deserialize JSON to new instances of type '";
const std::string kParseError = "JSON parse error: ";
const std::string kNotAnObject = "JSON must represent an object type.";
} // namespace

// Gathers six bits a character and emits a byte whenever eight are waiting. For "YWI=", Y (24) and
// W (22) make 0x616 with 12 bits, so shifting by 4 gives 0x61, 'a'; I (8) brings the count to 10,
// and shifting by 2 leaves 0x62, 'b', in the low byte. The two bits left over are dropped. An
// empty result can mean either an empty text or a character outside the alphabet.
std::string DecodeBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text)
    {
        if (c == '=')
            break;
        const size_t value = alphabet.find(c);
        if (value == std::string::npos)
            return {};
        buffer = (buffer << 6) | uint32_t(value);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            // `buffer` is not cleared between bytes: older bits stay above the wanted eight until
            // they shift out of the 32, and the cast to uint8_t cuts them off.
            bytes.push_back(char(uint8_t(buffer >> bits)));
        }
    }
    return bytes;
}

void ExpectCloudGameJsonLines(const std::string& log)
{
    std::map<std::string, std::string> fields;
    std::map<std::string, std::map<std::string, std::string>> texts;
    std::map<std::string, Raised> raised;
    std::vector<std::string> checks;
    bool done = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find("CloudGame|json|");
        if (at == std::string::npos)
            continue;
        // Splitting from the tag skips whatever the log puts before it, so the kind is at index 2
        // and the case name at index 3, as in "CloudGame|json|text|Plain|compact|" followed by the
        // base64.
        const std::vector<std::string> parts = Split(line.substr(at), '|');
        if (parts.size() < 4)
            continue;
        const std::string& kind = parts[2];
        const std::string& name = parts[3];
        // The exact part counts keep the indexing in range. A line of a known kind with another
        // count is passed over here, and its case then shows up below as missing. A repeated case
        // replaces the earlier one.
        if (kind == "fields" && parts.size() == 5)
            fields[name] = parts[4];
        else if (kind == "text" && parts.size() == 6)
            texts[name][parts[4]] = DecodeBase64(parts[5]);
        else if (kind == "raise" && parts.size() == 7)
            raised[name] = Raised {parts[4], parts[5], DecodeBase64(parts[6])};
        else if (kind == "CHECK")
        {
            // Recorded whatever the outcome, so a check that failed is not also reported as absent
            // at the end. A line without an outcome compares as empty and fails.
            checks.push_back(name);
            EXPECT_EQ(parts.size() > 4 ? parts[4] : "", "PASS") << line;
        }
        else if (kind == "done")
            done = true;
    }
    // Stops here because an unfinished run would otherwise add a failure for each case it never
    // reached.
    ASSERT_TRUE(done) << "the JsonUtility cases did not finish\n" << log;

    // Every text parses by itself, holds the values the script gave its object, and keeps the
    // fields' declaration order; the field the script marked not serialized is absent.
    const std::map<std::string, std::vector<std::string>> order = {
        {"Plain", {"a", "b"}},
        {"Mixed", {"flag", "small", "shortValue", "big", "unsignedValue", "single", "wide", "text", "kind", "numbers", "words", "inner",
                      "inners", "position"}},
        {"Behaviour", {"count", "label"}},
        {"Asset", {"a"}},
        {"Callbacks", {"value"}},
    };
    for (const auto& [name, members] : order)
    {
        ASSERT_TRUE(fields.count(name)) << name;
        const json expected = ExpectedValues(name, FieldValues(fields[name]));
        ASSERT_TRUE(texts[name].count("compact")) << name;
        for (const auto& [layout, text] : texts[name])
        {
            SCOPED_TRACE(name + " " + layout + ": " + text);
            // With exceptions turned off, a text that does not parse gives a discarded value,
            // which the next line turns into a test failure.
            const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
            ASSERT_FALSE(parsed.is_discarded());
            // Converting to plain json drops the member order, so this compares values alone and
            // leaves order to the next check. An extra or absent member makes the objects unequal.
            EXPECT_EQ(json(parsed), expected) << expected.dump();
            EXPECT_EQ(MemberOrder(parsed), members);
        }
        // "Callbacks" needs only its compact text; the other cases must have been written in both
        // layouts.
        if (name != "Callbacks")
        {
            EXPECT_TRUE(texts[name].count("pretty")) << name;
        }
    }
    // The pretty layout: one member a line, indented by four spaces.
    EXPECT_EQ(texts["Plain"]["pretty"], "{\n    \"a\": 1,\n    \"b\": 0.5\n}");
    // 0.5 is exact in binary, so widening the float adds no digits to the text.
    EXPECT_EQ(texts["Plain"]["compact"], "{\"a\":1,\"b\":0.5}");
    // The 64-bit value past 2^53 went out as an integer, not through a double.
    EXPECT_NE(texts["Mixed"]["compact"].find("\"big\":-9007199254740993,"), std::string::npos) << texts["Mixed"]["compact"];

    // What each refused call raised.
    const std::vector<std::pair<std::string, Raised>> refusals = {
        {"ToJson of a transform", {"ArgumentException", "-", "JsonUtility.ToJson does not support engine types."}},
        {"ToJson of a game object", {"ArgumentException", "-", "JsonUtility.ToJson does not support engine types."}},
        {"FromJson without a type", {"ArgumentNullException", "type", ""}},
        {"FromJson of an abstract class", {"ArgumentException", "-", kNewInstances + "CloudJsonAbstract.'"}},
        {"FromJson of a script asset class", {"ArgumentException", "-", kNewInstances + "CloudJsonAsset.'"}},
        {"FromJson of a script component class", {"ArgumentException", "-", kNewInstances + "CloudJson.'"}},
        {"FromJsonOverwrite without an object", {"ArgumentNullException", "objectToOverwrite", ""}},
        {"FromJsonOverwrite of a transform", {"ArgumentException", "-", "Engine types cannot be overwritten from JSON outside of the Editor."}},
    };
    // Texts that are no object, and one that gives each parse error a text can give.
    const std::vector<std::pair<std::string, std::string>> badTexts = {
        {"[1]", kNotAnObject},
        {"3", kNotAnObject},
        {"\"text\"", kNotAnObject},
        {"null", kNotAnObject},
        {"   ", kParseError + "The document is empty."},
        {"{} x", kParseError + "The document root must not follow by other values."},
        {"nul", kParseError + "Invalid value."},
        {"{", kParseError + "Missing a name for object member."},
        {"{\"a\"}", kParseError + "Missing a colon after a name of object member."},
        {"{\"a\":1 \"b\":2}", kParseError + "Missing a comma or '}' after an object member."},
        {"{\"a\":[1 2]}", kParseError + "Missing a comma or ']' after an array element."},
        {"{\"a\":\"\\u00G0\"}", kParseError + "Incorrect hex digit after \\u escape in string."},
        {"{\"a\":\"\\uD800x\"}", kParseError + "The surrogate pair in string is invalid."},
        {"{\"a\":\"\\q\"}", kParseError + "Invalid escape character in string."},
        {"{\"a\":\"abc", kParseError + "Missing a closing quotation mark in string."},
        {"{\"a\":1e400}", kParseError + "Number too big to be stored in double."},
        {"{\"a\":1.}", kParseError + "Miss fraction part in number."},
        {"{\"a\":1e}", kParseError + "Miss exponent in number."},
    };
    // The refused calls and the bad texts end up in one list, so a single loop judges both.
    std::vector<std::pair<std::string, Raised>> expected = refusals;
    for (const auto& [text, message] : badTexts)
    {
        // The script names these cases by the text's base64.
        std::string name;
        // The prefix is 12 characters long and the rest is decoded. Names such as "FromJson of an
        // abstract class" share the prefix, but their spaces decode to an empty string, which
        // equals none of the bad texts.
        for (const auto& [caseName, outcome] : raised)
            if (caseName.rfind("FromJson of ", 0) == 0 && DecodeBase64(caseName.substr(12)) == text)
                name = caseName;
        // A text without an outcome is reported here and still added under an empty name, which
        // the loop below skips, so it counts as one failure and the other texts are judged too.
        EXPECT_FALSE(name.empty()) << "no outcome for the text " << text;
        expected.push_back({name, {"ArgumentException", "-", message}});
    }
    for (const auto& [name, want] : expected)
    {
        if (name.empty())
            continue;
        // Only the fixed refusals can be absent at this point, since the names of the bad texts
        // were taken from `raised` itself.
        ASSERT_TRUE(raised.count(name)) << name;
        const Raised& got = raised[name];
        EXPECT_EQ(got.type, want.type) << name;
        EXPECT_EQ(got.parameter, want.parameter) << name;
        EXPECT_EQ(got.message, want.message) << name;
    }

    // The round trips the script judged, each present (each passed above).
    for (const char* check : {"OnBeforeSerialize once, before the fields", "OnAfterDeserialize once, after the fields",
             "OnAfterDeserialize once, after an overwrite", "FromJson of the compact text gives every field back",
             "FromJson of the pretty text gives every field back", "FromJsonOverwrite changes only the members named",
             "FromJsonOverwrite of a whole text gives every field back", "FromJson of an empty object keeps the constructor's values",
             "FromJsonOverwrite of an empty or null text changes nothing", "a text that does not parse leaves the object as it was",
             "a script asset is overwritten", "a script component is overwritten member by member",
             "a constructor that throws still gives the object, filled"})
        EXPECT_NE(std::find(checks.begin(), checks.end(), check), checks.end()) << check;
    // The constructor's exception was logged, and the object used all the same.
    EXPECT_NE(log.find("CloudJson constructor"), std::string::npos);
}
