/*
 * Checks the JSON writer mostly by wrapping one value as member "v" of a root object and comparing
 * the whole output. The helpers build a new writer for each value, transfer into it and then print
 * it, so nothing carries over from one check to the next. Text is compared where order, layout or
 * number form matters, and parsed back where only the values do. The closing tests call the node
 * functions directly, without printing.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Json/Transfer/Tests/JsonTestTypes.h"

namespace
{
// The by-value parameter gives Transfer a named, modifiable object even when the caller passes a
// temporary. T also selects the kind under test: int8_t(-5) and int32_t(-7) take their own paths.
template<class T>
std::string WriteOne(T value, uint32_t metaFlags = 0, bool pretty = false, uint32_t options = 0)
{
    JsonWriteTransfer transfer(options);
    transfer.Transfer(value, "v", metaFlags);
    core::string text;
    transfer.OutputToString(text, pretty);
    // The size goes along so that the copy would not stop early at a NUL inside the text.
    return std::string(text.c_str(), text.size());
}

// Passing the length lets an embedded NUL reach the writer instead of ending the string here.
std::string WriteString(const std::string& characters, bool pretty)
{
    core::string value(characters.data(), characters.size());
    return WriteOne(value, 0, pretty);
}

// The escaped form of one byte inside a written string.
std::string EscapeOf(unsigned char c)
{
    switch (c)
    {
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: break;
    }
    if (c < 0x20)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        return std::string("\\u00") + kDigits[c >> 4] + kDigits[c & 15];
    }
    return std::string(1, static_cast<char>(c));
}
} // namespace

TEST(JsonWriteTransfer, StringsEscapeQuotesBackslashesAndControlsOnlyInBothForms)
{
    std::string every;
    // Starts at 1 because a NUL would end the written string early.
    for (int c = 1; c < 0x20; ++c)
        every += static_cast<char>(c);
    // The slash and the two-byte and three-byte UTF-8 sequences must come through unescaped.
    every += "\"\\/ plain \xC3\xA9\xE2\x82\xAC";
    std::string escaped;
    // With a signed char, UTF-8 bytes would be negative; as unsigned values of 0x80 and above they
    // miss the control range and are kept.
    for (unsigned char c : every)
        escaped += EscapeOf(c);

    EXPECT_EQ(WriteString(every, false), "{\"v\":\"" + escaped + "\"}");
    EXPECT_EQ(WriteString(every, true), "{\n    \"v\": \"" + escaped + "\"\n}");
    // These two checks look at the expected text, which EscapeOf built, and not at the writer's
    // output.
    EXPECT_NE(escaped.find("\\u001F"), std::string::npos);
    EXPECT_NE(escaped.find("/ plain"), std::string::npos);
    // A separate parser must get the original bytes back from either form.
    for (bool pretty : {false, true})
        EXPECT_EQ(nlohmann::json::parse(WriteString(every, pretty))["v"].get<std::string>(), every);
}

TEST(JsonWriteTransfer, AStringIsWrittenUpToItsFirstNul)
{
    // The explicit length 5 keeps "cd" behind the NUL; built from the bare literal, the string
    // would end at "ab" before the writer saw it.
    EXPECT_EQ(WriteString(std::string("ab\0cd", 5), false), "{\"v\":\"ab\"}");
}

TEST(JsonWriteTransfer, ScalarsTakeTheirJsonForms)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(WriteOne(true), "{\"v\":true}");
    EXPECT_EQ(WriteOne(int8_t(-5)), "{\"v\":-5}");
    EXPECT_EQ(WriteOne(uint8_t(200)), "{\"v\":200}");
    // Uses 200 rather than 1, so a writer that took only 1 for true would fail.
    EXPECT_EQ(WriteOne(uint8_t(200), kTransferMetaUInt8IsBool), "{\"v\":true}");
    EXPECT_EQ(WriteOne(uint8_t(0), kTransferMetaUInt8IsBool), "{\"v\":false}");
    EXPECT_EQ(WriteOne(int16_t(-32768)), "{\"v\":-32768}");
    EXPECT_EQ(WriteOne(uint16_t(65535)), "{\"v\":65535}");
    EXPECT_EQ(WriteOne(int32_t(-7)), "{\"v\":-7}");
    EXPECT_EQ(WriteOne(uint32_t(4000000000u)), "{\"v\":4000000000}");
    EXPECT_EQ(WriteOne(int64_t(-9000000000000000000)), "{\"v\":-9000000000000000000}");
    // The largest value fits neither a signed 64-bit integer nor a double exactly, so a detour
    // through either would show.
    EXPECT_EQ(WriteOne(std::numeric_limits<uint64_t>::max()), "{\"v\":18446744073709551615}");
    // A float is printed with the digits of its double value: the float nearest to 0.1 is slightly
    // larger, and the difference becomes visible.
    EXPECT_EQ(WriteOne(0.1f), "{\"v\":0.10000000149011612}");
    // Whole values keep ".0", which tells them apart from integers in the text.
    EXPECT_EQ(WriteOne(1.0), "{\"v\":1.0}");
    EXPECT_EQ(WriteOne(0.0), "{\"v\":0.0}");
    EXPECT_EQ(WriteOne(1e21), "{\"v\":1e21}");
    // NaN and the infinities are written as bare words, which standard JSON does not have, so a
    // parser must be set to accept them.
    EXPECT_EQ(WriteOne(std::nan("")), "{\"v\":NaN}");
    EXPECT_EQ(WriteOne(static_cast<float>(inf)), "{\"v\":Infinity}");
    EXPECT_EQ(WriteOne(-inf), "{\"v\":-Infinity}");
}

TEST(JsonWriteTransfer, SixtyFourBitIntegersUnderTheHexFlagAreTheirBytesInMemoryOrder)
{
    // On a little-endian machine the lowest byte, EF, comes first in memory, so the byte pairs run
    // from ef down to 01.
    EXPECT_EQ(WriteOne(uint64_t(0x0123456789ABCDEF), kTransferMetaInt64AsHexString), "{\"v\":\"efcdab8967452301\"}");
    EXPECT_EQ(WriteOne(int64_t(1), kTransferMetaInt64AsHexString), "{\"v\":\"0100000000000000\"}");
}

TEST(JsonWriteTransfer, StructuresAreObjectsContainersArraysAndTheVersionAStringWrittenFirst)
{
    JsonTestShape shape;
    // These coordinates are exact in binary, so their printed forms stay short.
    shape.origin = {1.5f, -2.0f};
    shape.corners.push_back({0.0f, 1.0f});
    shape.corners.push_back({2.0f, 3.25f});
    shape.closed = 1;

    // Only the shape sets a version, so the points inside it carry no "serializedVersion".
    EXPECT_EQ(WriteOne(shape),
        "{\"v\":{\"serializedVersion\":\"2\",\"origin\":{\"x\":1.5,\"y\":-2.0},"
        "\"corners\":[{\"x\":0.0,\"y\":1.0},{\"x\":2.0,\"y\":3.25}],\"empty\":[],\"closed\":true}}");
    EXPECT_EQ(WriteOne(shape, 0, true),
        "{\n"
        "    \"v\": {\n"
        "        \"serializedVersion\": \"2\",\n"
        "        \"origin\": {\n"
        "            \"x\": 1.5,\n"
        "            \"y\": -2.0\n"
        "        },\n"
        "        \"corners\": [\n"
        "            {\n"
        "                \"x\": 0.0,\n"
        "                \"y\": 1.0\n"
        "            },\n"
        "            {\n"
        "                \"x\": 2.0,\n"
        "                \"y\": 3.25\n"
        "            }\n"
        "        ],\n"
        "        \"empty\": [],\n"
        "        \"closed\": true\n"
        "    }\n"
        "}");
    // A writer that was given no values still prints an object, and the pretty form puts no line
    // break in it.
    JsonWriteTransfer empty(0);
    core::string text;
    empty.OutputToString(text, true);
    EXPECT_STREQ(text.c_str(), "{}");
}

TEST(JsonWriteTransfer, MetaFlagsGivenToAStructureApplyToEverythingInsideIt)
{
    JsonTestEveryScalar value;
    value.byte = 7;
    value.wide = 1;
    const nlohmann::json plain = nlohmann::json::parse(WriteOne(value));
    EXPECT_EQ(plain["v"]["byte"], 7);
    EXPECT_EQ(plain["v"]["wide"], 1);
    const nlohmann::json flagged =
        nlohmann::json::parse(WriteOne(value, kTransferMetaUInt8IsBool | kTransferMetaInt64AsHexString));
    EXPECT_EQ(flagged["v"]["byte"], true);
    EXPECT_EQ(flagged["v"]["wide"], "0100000000000000");
    // tiny is a signed byte, so the boolean flag leaves it the number 0.
    EXPECT_EQ(flagged["v"]["tiny"], 0);
}

TEST(JsonWriteTransfer, ANameWrittenTwiceIsThereTwiceInWritingOrder)
{
    JsonWriteTransfer transfer(0);
    int32_t first = 1;
    int32_t second = 2;
    transfer.Transfer(first, "a");
    transfer.Transfer(second, "a");
    core::string text;
    transfer.OutputToString(text, false);
    // Compared as text because a parsed nlohmann object would keep just one member named "a".
    EXPECT_STREQ(text.c_str(), "{\"a\":1,\"a\":2}");
}

TEST(JsonWriteTransfer, SkippableFieldsAreLeftOutOnlyUnderTheSkipOption)
{
    // Leaving a field out takes both the flag on the field and the option on the writer; the two
    // checks after this one each lack one of them.
    EXPECT_EQ(WriteOne(int32_t(3), kTransferMetaSkippableField, false, kTransferSkipSkippableFields), "{}");
    EXPECT_EQ(WriteOne(int32_t(3), kTransferMetaSkippableField), "{\"v\":3}");
    EXPECT_EQ(WriteOne(int32_t(3), 0, false, kTransferSkipSkippableFields), "{\"v\":3}");
}

TEST(JsonWriteTransfer, AMemberAddedToANodeThatIsNeitherObjectNorArrayIsDroppedWithAnError)
{
    JsonWriteTransfer transfer(0);
    JsonValue number(5);
    JsonValue value(7);
    LogCapture capture;
    JsonAddMember(transfer, number, "x", value);
    EXPECT_TRUE(capture.Contains("Unexpected node type."));
    EXPECT_TRUE(number.IsInt());
    // The refused member did not go into the node, so the test frees it itself.
    JsonValueFree(value);

    // An array takes the element and disregards the name.
    JsonValue array(rapidjson::kArrayType);
    JsonValue element(3);
    JsonAddMember(transfer, array, "ignored", element);
    ASSERT_EQ(array.Size(), 1u);
    EXPECT_EQ(array[0].GetInt(), 3);
    // The element was moved into the array and left null, so freeing the array is enough.
    EXPECT_TRUE(element.IsNull());
    JsonValueFree(array);
}

TEST(JsonWriteTransfer, SetStringReplacesTheCurrentNode)
{
    JsonWriteTransfer transfer(0);
    // Starts as an object so that the change to a string replaces a different type.
    JsonValue node(rapidjson::kObjectType);
    transfer.SetCurrentNode(&node);
    JsonSetString(transfer, "text");
    ASSERT_TRUE(node.IsString());
    EXPECT_STREQ(node.GetString(), "text");
    JsonValueFree(node);
}
