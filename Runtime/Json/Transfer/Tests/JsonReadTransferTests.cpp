/*
 * Checks the JSON reader against literal texts and against what the JSON writer produces. Most
 * cases go through ReadOne, which parses a small object and transfers its member "v" into a value
 * with a chosen start, so a field that was overwritten can be told from one that was kept.
 * Conversion tables come first, then lookup, versions, parse errors and containers. The last test
 * sends seeded random values through writer and reader, and has a second JSON library read the
 * same text, so that an error shared by writer and reader still shows.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Json/Transfer/Tests/JsonTestTypes.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
// Reads member "v" of `text` into a value that starts as `start`.
template<class T>
T ReadOne(const std::string& text, T start = T(), uint32_t metaFlags = 0, uint32_t options = 0)
{
    // A failed parse is reported but does not stop the helper; the transfer then finds no object
    // to search and `start` comes back unchanged.
    JsonReadTransfer transfer(text.c_str(), options);
    EXPECT_EQ(transfer.GetParseError(), rapidjson::kParseErrorNone) << text;
    T value = start;
    transfer.Transfer(value, "v", metaFlags);
    return value;
}

std::string ValueAsString(const std::string& text)
{
    JsonReadTransfer transfer(text.c_str(), 0);
    EXPECT_EQ(transfer.GetParseError(), rapidjson::kParseErrorNone) << text;
    // FindChild gives null when "v" is absent, which makes the null node itself one of the cases
    // this helper can test.
    transfer.SetCurrentNode(transfer.FindChild("v"));
    // The old content makes an empty result meaningful: it shows that the output was replaced and
    // not merely left alone.
    core::string out("left over");
    JsonReadValueAsString(transfer, out);
    return std::string(out.c_str(), out.size());
}

// How many doubles lie between a and b (same sign).
uint64_t UlpDistance(double a, double b)
{
    // For doubles of one sign the bit patterns, taken as integers, run in order of magnitude, so
    // neighbours differ by 1. With the sign bits equal the subtraction cannot overflow.
    int64_t x = 0;
    int64_t y = 0;
    std::memcpy(&x, &a, sizeof(a));
    std::memcpy(&y, &b, sizeof(b));
    return x > y ? uint64_t(x - y) : uint64_t(y - x);
}

// A structure whose field was stored under another name before.
struct Renamed
{
    // Renames are looked up under the type name that is current when "m_New" is searched. That is
    // still this holder's name, because Transfer switches to the field's own type only after the
    // lookup.
    int32_t value = 0;
    static const char* GetTypeString() { return "JsonTestRenamedHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "m_New"); }
};

template<class T>
core::string WriteText(T& value, const char* name, bool pretty, uint32_t metaFlags = 0)
{
    // The value becomes the only member of the root object, so the integer 5 under the name "v"
    // gives {"v":5} in compact form, ready for ReadOne.
    JsonWriteTransfer transfer(0);
    transfer.Transfer(value, name, metaFlags);
    core::string text;
    transfer.OutputToString(text, pretty);
    return text;
}
} // namespace

TEST(JsonReadTransfer, IntegersConvertNumbersStringsAndOtherNodesAndClampWhatDoesNotFit)
{
    struct Case
    {
        const char* json;
        int32_t expected;
    };
    // Fractions are cut toward zero, so -2.9 gives -2. Nodes with no number in them give 0 and do
    // not keep the field, which the start value of 99 below makes visible. The minimum is spelled
    // -2147483647 - 1 because the literal 2147483648 does not fit an int before the minus applies.
    const Case cases[] = {
        {"2.9", 2}, {"-2.9", -2}, {"\"42\"", 42}, {"true", 0}, {"null", 0}, {"[1]", 0},
        {"1e300", 2147483647}, {"-1e300", -2147483647 - 1}, {"NaN", 0}, {"3000000000", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"Infinity", 2147483647}, {"-Infinity", -2147483647 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOne<int32_t>(std::string("{\"v\":") + c.json + "}", 99), c.expected) << c.json;

    // A negative number stops at 0, but the same value as a string wraps: "-1" becomes 4294967295.
    EXPECT_EQ(ReadOne<uint32_t>("{\"v\":-1}", 9), 0u);
    EXPECT_EQ(ReadOne<uint32_t>("{\"v\":\"-1\"}", 9), 4294967295u);
    EXPECT_EQ(ReadOne<uint32_t>("{\"v\":1e300}", 9), 4294967295u);
    // A whole number too large for a narrow field keeps its low bits: 300 - 256 = 44, and 40000 -
    // 65536 = -25536 for the int16_t below.
    EXPECT_EQ(ReadOne<uint8_t>("{\"v\":300}"), 44);
    EXPECT_EQ(ReadOne<uint8_t>("{\"v\":-1}", 9), 0);
    EXPECT_EQ(ReadOne<uint8_t>("{\"v\":\"258\"}"), 2);
    EXPECT_EQ(ReadOne<int16_t>("{\"v\":40000}"), int16_t(-25536));
    // The exponent makes the parser store a double, and here the result is the int16_t minimum.
    // Keeping the low 16 bits of -1000000000 would have given 13824.
    EXPECT_EQ(ReadOne<int16_t>("{\"v\":-1e9}"), int16_t(-32768));
    EXPECT_EQ(ReadOne<uint16_t>("{\"v\":2.5}"), 2);
    EXPECT_EQ(ReadOne<int8_t>("{\"v\":-3}"), -3);
    EXPECT_EQ(ReadOne<int64_t>("{\"v\":2.5}", 9), 2);
    EXPECT_EQ(ReadOne<int64_t>("{\"v\":1e300}", 9), std::numeric_limits<int64_t>::max());
    // This literal is the uint64_t maximum, so it parses as an integer but lies above the signed
    // range and stops at the int64_t maximum.
    EXPECT_EQ(ReadOne<int64_t>("{\"v\":18446744073709551615}", 9), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ReadOne<int64_t>("{\"v\":\"-123456789012\"}", 9), -123456789012);
    // The exact result shows that the value does not pass through a double, which would round it
    // up to 2^64.
    EXPECT_EQ(ReadOne<uint64_t>("{\"v\":18446744073709551615}", 9), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(ReadOne<uint64_t>("{\"v\":-5}", 9), 0u);
    EXPECT_EQ(ReadOne<uint64_t>("{\"v\":false}", 9), 0u);
}

TEST(JsonReadTransfer, BooleansAndBytesFollowTheirTables)
{
    struct Case
    {
        const char* json;
        bool expected;
    };
    // Strings match "true" in either case and nothing else counts as true, not even "yes". Numbers
    // are true when they differ from zero, which takes in 0.5 and NaN.
    const Case cases[] = {
        {"true", true}, {"false", false}, {"\"true\"", true}, {"\"TRUE\"", true}, {"\"yes\"", false},
        {"0.5", true}, {"0", false}, {"NaN", true}, {"null", false}, {"{}", false},
    };
    // Starting from the opposite of the expected value makes a field that was never written fail
    // the check.
    for (const Case& c : cases)
        EXPECT_EQ(ReadOne<bool>(std::string("{\"v\":") + c.json + "}", !c.expected), c.expected) << c.json;

    // Without the flag a JSON true is no number and gives 0. The flag changes only how booleans
    // are read: the number 5 stays 5 and is not reduced to 1.
    EXPECT_EQ(ReadOne<uint8_t>("{\"v\":true}", 9), 0);
    EXPECT_EQ(ReadOne<uint8_t>("{\"v\":true}", 9, kTransferMetaUInt8IsBool), 1);
    EXPECT_EQ(ReadOne<uint8_t>("{\"v\":false}", 9, kTransferMetaUInt8IsBool), 0);
    EXPECT_EQ(ReadOne<uint8_t>("{\"v\":5}", 9, kTransferMetaUInt8IsBool), 5);
}

TEST(JsonReadTransfer, FloatsReadTheirWrittenTextBackExactly)
{
    EXPECT_EQ(ReadOne<float>("{\"v\":0.10000000149011612}"), 0.1f);
    EXPECT_EQ(ReadOne<float>("{\"v\":\"1.5\"}"), 1.5f);
    EXPECT_EQ(ReadOne<float>("{\"v\":true}", 3.0f), 0.0f);
    EXPECT_EQ(ReadOne<float>("{\"v\":1e300}"), std::numeric_limits<float>::infinity());
    // This text lies slightly above the largest float but rounds down to it. The next one,
    // 3.4028236e38 in magnitude, is past the halfway point to the following step and becomes
    // infinite.
    EXPECT_EQ(ReadOne<float>("{\"v\":3.4028235e38}"), 3.4028235e38f);
    EXPECT_EQ(ReadOne<float>("{\"v\":-3.4028236e38}"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(ReadOne<float>("{\"v\":-Infinity}"), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(ReadOne<float>("{\"v\":NaN}")));
    EXPECT_EQ(ReadOne<double>("{\"v\":\"2.5\"}"), 2.5);
    EXPECT_EQ(ReadOne<double>("{\"v\":1e300}"), 1e300);

    // The list covers both ends of the finite range, the smallest normal value, a denormal and
    // infinity. NaN needs its own check below because it never compares equal to itself.
    for (float value : {0.1f, -3.4028235e38f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, 123456.789f,
             std::numeric_limits<float>::infinity()})
    {
        const core::string text = WriteText(value, "v", false);
        EXPECT_EQ(ReadOne<float>(text.c_str()), value) << text.c_str();
    }
    double nan = std::nan("");
    EXPECT_TRUE(std::isnan(ReadOne<double>(WriteText(nan, "v", false).c_str())));
}

TEST(JsonReadTransfer, HexIntegersNeedExactlySixteenDigitsElseTheFieldIsKept)
{
    // Eight different bytes are used so that a swapped or dropped byte changes the result; a
    // repeated pattern could hide it.
    uint64_t value = 0x0123456789ABCDEF;
    const core::string text = WriteText(value, "v", false, kTransferMetaInt64AsHexString);
    JsonReadTransfer transfer(text.c_str(), 0);
    uint64_t back = 0;
    transfer.Transfer(back, "v", kTransferMetaInt64AsHexString);
    EXPECT_EQ(back, value);
    EXPECT_EQ(ReadOne<int64_t>("{\"v\":\"0100000000000000\"}", 9, kTransferMetaInt64AsHexString), 1);

    // In order: 15 digits, 17 digits, a character that is not hexadecimal, an empty string, a
    // plain number and a boolean. Under the hex flag even the valid number 12 is refused, so the
    // field keeps 77.
    for (const char* bad : {"\"010000000000000\"", "\"01000000000000000\"", "\"0g00000000000000\"", "\"\"",
             "12", "true"})
    {
        EXPECT_EQ(ReadOne<uint64_t>(std::string("{\"v\":") + bad + "}", 77, kTransferMetaInt64AsHexString), 77u)
            << bad;
    }
}

TEST(JsonReadTransfer, AnAbsentMemberKeepsTheFieldAndLeavesTheReadFlagClear)
{
    // The name "a" occurs twice on purpose: lookup stops at the first match, so the value read
    // below is 1 and not 2.
    JsonReadTransfer transfer("{\"a\":1,\"a\":2}", 0);
    int32_t missing = 5;
    transfer.ClearDidRead();
    transfer.Transfer(missing, "b");
    EXPECT_EQ(missing, 5);
    EXPECT_FALSE(transfer.DidReadLastField());
    int32_t first = 0;
    transfer.Transfer(first, "a");
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(transfer.DidReadLastField());
}

TEST(JsonReadTransfer, OldNamesAreTriedOnlyWhenTheCurrentNameIsAbsent)
{
    // The registration has to come before the reads, and its type name must equal the string
    // Renamed returns, or the old name is never tried.
    RegisterFieldRename("JsonTestRenamedHolder", "m_Old", "m_New");
    EXPECT_EQ(ReadOne<Renamed>("{\"v\":{\"m_Old\":4}}").value, 4);
    EXPECT_EQ(ReadOne<Renamed>("{\"v\":{\"m_Old\":4,\"m_New\":6}}").value, 6);
    EXPECT_EQ(ReadOne<Renamed>("{\"v\":{\"m_Other\":4}}").value, 0);
}

TEST(JsonReadTransfer, SkippableFieldsAreNotReadUnderTheSkipOption)
{
    // Skipping takes both the flag on the field and the option on the transfer; the second check
    // has the flag alone and reads 3.
    EXPECT_EQ(ReadOne<int32_t>("{\"v\":3}", 8, kTransferMetaSkippableField, kTransferSkipSkippableFields), 8);
    EXPECT_EQ(ReadOne<int32_t>("{\"v\":3}", 8, kTransferMetaSkippableField), 3);
}

TEST(JsonReadTransfer, TheVersionIsTheStoredMemberOrOneAndIsLookedUpOncePerLevel)
{
    struct Case
    {
        const char* json;
        int32_t expected;
    };
    const Case cases[] = {{"{}", 1}, {"{\"serializedVersion\":\"2\"}", 2}, {"{\"serializedVersion\":3}", 3},
        {"{\"serializedVersion\":4.7}", 4}, {"{\"serializedVersion\":true}", 0}, {"[1,2]", 1}};
    for (const Case& c : cases)
    {
        JsonReadTransfer transfer(c.json, 0);
        EXPECT_EQ(transfer.GetVersion(), c.expected) << c.json;
        // With the node gone, a second lookup could only answer 1. Getting the first answer again,
        // such as 3, proves that it was remembered for the level.
        transfer.SetCurrentNode(nullptr);
        EXPECT_EQ(transfer.GetVersion(), c.expected) << c.json;
    }
}

TEST(JsonReadTransfer, TextsThatAreNotJsonLeaveANullRootAndTheErrorCode)
{
    struct Case
    {
        const char* text;
        rapidjson::ParseErrorCode code;
    };
    // The parser runs without extensions for comments or trailing commas, so each of these is an
    // error with its own code. Text after a complete root, be it a note or a second object, counts
    // as a root that is not singular.
    const Case cases[] = {
        {"", rapidjson::kParseErrorDocumentEmpty},
        {"{\"a\":1,}", rapidjson::kParseErrorObjectMissName},
        {"{\"a\":1} // note", rapidjson::kParseErrorDocumentRootNotSingular},
        {"{} {}", rapidjson::kParseErrorDocumentRootNotSingular},
        {"[1,]", rapidjson::kParseErrorValueInvalid},
        {"{\"a\":\"\\x\"}", rapidjson::kParseErrorStringEscapeInvalid},
    };
    for (const Case& c : cases)
    {
        JsonReadTransfer transfer(c.text, 0);
        EXPECT_EQ(transfer.GetParseError(), c.code) << c.text;
        EXPECT_EQ(transfer.GetRoot(), nullptr) << c.text;
        int32_t untouched = 3;
        // Even after a failed parse a transfer can be called: a named field needs an object as the
        // current node, so the call returns before any lookup.
        transfer.Transfer(untouched, "a");
        EXPECT_EQ(untouched, 3);
    }
    JsonReadTransfer nothing(static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(nothing.GetParseError(), rapidjson::kParseErrorDocumentEmpty);
    // A root need not be an object or array, and white space on either side of it is accepted.
    JsonReadTransfer scalarRoot(" 5\r\n\t", 0);
    ASSERT_NE(scalarRoot.GetRoot(), nullptr);
    EXPECT_TRUE(scalarRoot.GetRoot()->IsInt());
}

TEST(JsonReadTransfer, AnInSituParseUnescapesInsideTheText)
{
    // The array must be writable and is declared before the transfer so that it outlives it. The
    // escape takes two characters here and one once decoded, so the result fits where it stood.
    char text[] = "{\"v\":\"a\\nb\"}";
    JsonReadTransfer transfer(text, 0, true);
    ASSERT_EQ(transfer.GetParseError(), rapidjson::kParseErrorNone);
    core::string value;
    transfer.Transfer(value, "v");
    EXPECT_STREQ(value.c_str(), "a\nb");
    const JsonValue* member = transfer.FindChild("v");
    ASSERT_NE(member, nullptr);
    // A pointer inside the array shows that the string was not copied into the document.
    EXPECT_GE(member->GetString(), text);
    EXPECT_LT(member->GetString(), text + sizeof(text));
}

TEST(JsonReadTransfer, ValuesReadAsTextByTheirKind)
{
    EXPECT_EQ(ValueAsString("{\"v\":\"abc\"}"), "abc");
    // The text ends at the first NUL, so the characters after the escape are dropped.
    EXPECT_EQ(ValueAsString("{\"v\":\"ab\\u0000cd\"}"), "ab");
    EXPECT_EQ(ValueAsString("{\"v\":true}"), "true");
    EXPECT_EQ(ValueAsString("{\"v\":false}"), "false");
    EXPECT_EQ(ValueAsString("{\"v\":-5}"), "-5");
    // This and the next two values need unsigned 32-bit, signed 64-bit and unsigned 64-bit storage
    // in turn, so each integer kind gets printed.
    EXPECT_EQ(ValueAsString("{\"v\":3000000000}"), "3000000000");
    EXPECT_EQ(ValueAsString("{\"v\":-3000000000}"), "-3000000000");
    EXPECT_EQ(ValueAsString("{\"v\":18446744073709551615}"), "18446744073709551615");
    EXPECT_EQ(ValueAsString("{\"v\":1.5}"), "1.500000");
    // In "%f" form 1e300 has 301 digits before the point, then the point and six decimals: 301 + 1
    // + 6 = 308.
    EXPECT_EQ(ValueAsString("{\"v\":1e300}").size(), 308u);
    EXPECT_EQ(ValueAsString("{\"v\":null}"), "");
    EXPECT_EQ(ValueAsString("{\"v\":{\"a\":1}}"), "");
    EXPECT_EQ(ValueAsString("{\"v\":[1]}"), "");
    EXPECT_EQ(ValueAsString("{\"w\":1}"), "");
}

TEST(JsonReadTransfer, ArraysAreResizedToTheirNodeEmptiedByNullAndKeptForOtherKinds)
{
    dynamic_array<int32_t> start;
    start.push_back(9);
    EXPECT_EQ(ReadOne("{\"v\":[1,2.5,\"3\"]}", start).size(), 3u);
    EXPECT_EQ(ReadOne("{\"v\":[1,2.5,\"3\"]}", start)[2], 3);
    EXPECT_TRUE(ReadOne("{\"v\":null}", start).empty());
    // Capturing begins just before the one read that is expected to log, so the count of 1 belongs
    // to it.
    LogCapture capture;
    const dynamic_array<int32_t> kept = ReadOne("{\"v\":7}", start);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], 9);
    EXPECT_EQ(capture.CountContaining("Unexpected node type."), 1);

    // The element 5 is not an object, so its named fields are not found and keep the zeros they
    // had after the resize. The third element lacks only "x", and so only "x" stays 0.
    const JsonTestShape shape = ReadOne<JsonTestShape>(
        "{\"v\":{\"corners\":[{\"x\":1,\"y\":2},5,{\"y\":4}],\"closed\":true}}");
    ASSERT_EQ(shape.corners.size(), 3u);
    EXPECT_EQ(shape.corners[0].y, 2.0f);
    EXPECT_EQ(shape.corners[1].x, 0.0f);
    EXPECT_EQ(shape.corners[2].x, 0.0f);
    EXPECT_EQ(shape.corners[2].y, 4.0f);
    EXPECT_EQ(shape.closed, 1);
}

TEST(JsonReadTransfer, ArrayMembersAreTakenInOrderThroughTheCursor)
{
    JsonReadTransfer transfer("[10,20]", 0);
    JsonValue* root = transfer.GetRoot();
    ASSERT_NE(root, nullptr);
    // On an array the name plays no part and each call moves the transfer's cursor on, so the
    // order of these calls decides what they return. Past the last element the answer is null.
    const JsonValue* first = JsonFindMember(transfer, root, "ignored");
    const JsonValue* second = JsonFindMember(transfer, root, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetInt(), 10);
    EXPECT_EQ(second->GetInt(), 20);
    EXPECT_EQ(JsonFindMember(transfer, root, nullptr), nullptr);
}

// Seeded values of every field written compact and pretty: read back equal by this reader, and
// read by an independent JSON reader to what the test computes from the value itself.
TEST(JsonReadTransfer, SeededValuesRoundTripAndAnIndependentReaderSeesTheirFields)
{
    // The fixed seed makes each run use the same values, so a failure can be repeated.
    std::mt19937_64 random(20270102);
    for (int round = 0; round < 200; ++round)
    {
        JsonTestEveryScalar value;
        value.flag = (random() & 1) != 0;
        value.tiny = static_cast<int8_t>(random());
        value.byte = static_cast<uint8_t>(random());
        value.shortValue = static_cast<int16_t>(random());
        value.unsignedShort = static_cast<uint16_t>(random());
        value.integer = static_cast<int32_t>(random());
        value.unsignedInteger = static_cast<uint32_t>(random());
        value.wide = static_cast<int64_t>(random());
        value.unsignedWide = random();
        uint32_t floatBits = static_cast<uint32_t>(random());
        // All exponent bits set means NaN or infinity. Clearing the lowest of them leaves a finite
        // number: 0x7FC00000 becomes 0x7F400000. The double below is treated the same way.
        if ((floatBits & 0x7F800000u) == 0x7F800000u)
            floatBits &= ~0x00800000u;  // finite: NaN compares unequal
        std::memcpy(&value.single, &floatBits, sizeof(floatBits));
        uint64_t doubleBits = random();
        if ((doubleBits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull)
            doubleBits &= ~0x0010000000000000ull;
        std::memcpy(&value.precise, &doubleBits, sizeof(doubleBits));
        std::string text;
        // Characters run from 1 to 0x7F, which brings in control characters, quotes and
        // backslashes that need escaping. NUL is left out because the writer ends a string there.
        for (uint64_t n = random() % 12; n > 0; --n)
            text += static_cast<char>(1 + random() % 0x7F);
        // A two-byte UTF-8 sequence takes the text beyond ASCII while keeping it valid for both
        // readers.
        text += "\xC3\xA9";
        value.text.assign(text.data(), text.size());
        for (uint64_t n = random() % 5; n > 0; --n)
            value.numbers.push_back(static_cast<int32_t>(random()));

        for (bool pretty : {false, true})
        {
            const core::string written = WriteText(value, "v", pretty);
            const JsonTestEveryScalar back = ReadOne<JsonTestEveryScalar>(written.c_str());
            EXPECT_EQ(back.flag, value.flag);
            EXPECT_EQ(back.tiny, value.tiny);
            EXPECT_EQ(back.byte, value.byte);
            EXPECT_EQ(back.shortValue, value.shortValue);
            EXPECT_EQ(back.unsignedShort, value.unsignedShort);
            EXPECT_EQ(back.integer, value.integer);
            EXPECT_EQ(back.unsignedInteger, value.unsignedInteger);
            EXPECT_EQ(back.wide, value.wide);
            EXPECT_EQ(back.unsignedWide, value.unsignedWide);
            // Comparing bytes also tells -0.0 from 0.0. The float can be exact although doubles
            // may be a few steps off, because a double is so much finer that rounding to float
            // removes the error.
            EXPECT_EQ(std::memcmp(&back.single, &value.single, sizeof(float)), 0) << value.single;
            // The parser reads doubles at the library's normal precision, a few steps from the value.
            EXPECT_LE(UlpDistance(back.precise, value.precise), 3u) << value.precise;
            EXPECT_STREQ(back.text.c_str(), value.text.c_str());
            ASSERT_EQ(back.numbers.size(), value.numbers.size());
            for (size_t i = 0; i < value.numbers.size(); ++i)
                EXPECT_EQ(back.numbers[i], value.numbers[i]);

            // The member is copied out of the temporary parse result, which is gone after this
            // statement.
            const nlohmann::json independent = nlohmann::json::parse(written.c_str())["v"];
            EXPECT_EQ(independent["flag"].get<bool>(), value.flag);
            EXPECT_EQ(independent["tiny"].get<int>(), value.tiny);
            EXPECT_EQ(independent["byte"].get<int>(), value.byte);
            EXPECT_EQ(independent["shortValue"].get<int>(), value.shortValue);
            EXPECT_EQ(independent["unsignedShort"].get<int>(), value.unsignedShort);
            EXPECT_EQ(independent["integer"].get<int32_t>(), value.integer);
            EXPECT_EQ(independent["unsignedInteger"].get<uint32_t>(), value.unsignedInteger);
            EXPECT_EQ(independent["wide"].get<int64_t>(), value.wide);
            EXPECT_EQ(independent["unsignedWide"].get<uint64_t>(), value.unsignedWide);
            EXPECT_EQ(independent["single"].get<double>(), static_cast<double>(value.single));
            // Equality is exact here, unlike the three steps allowed above, so the written digits
            // are enough to identify the double.
            EXPECT_EQ(independent["precise"].get<double>(), value.precise);
            EXPECT_EQ(independent["text"].get<std::string>(), text);
            EXPECT_EQ(independent["numbers"].size(), value.numbers.size());
            // Thirteen is the number of fields checked above; the count catches a member that was
            // written but is not expected.
            EXPECT_EQ(independent.size(), 13u);
        }
        // Parsed forms are compared, not texts, since the two layouts may differ in white space
        // but not in content.
        EXPECT_EQ(nlohmann::json::parse(WriteText(value, "v", false).c_str()),
            nlohmann::json::parse(WriteText(value, "v", true).c_str()));
    }
}
