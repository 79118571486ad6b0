/*
 * Checks the JSON forms by writing values as member "v" of a root object, reading them back and
 * comparing bytes, member names, exact text or single fields. Reads go into an object the caller
 * has already filled, so the starting value decides what a check can prove: a member left unread
 * shows up as the old content. WriteValue and ReadValue carry most cases, while arrays and reads
 * from a fresh default drive a transfer directly. Hand-written JSON covers what the writer does
 * not produce, such as missing members, wrong kinds and earlier versions.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Json/BuiltinTypes/JsonBuiltinForms.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
// Writes `value` as member "v" of a root object and returns the compact text.
template<class T>
std::string WriteValue(T value, bool pretty = false)
{
    JsonWriteTransfer transfer(0);
    // JsonTransferValue takes a non-const reference even when writing. Taking the parameter by
    // value gives it a mutable copy, so callers can pass temporaries and const objects.
    JsonTransferValue(transfer, value, "v");
    core::string text;
    transfer.OutputToString(text, pretty);
    return std::string(text.c_str(), text.size());
}

// Reads member "v" of `text` into `value` in place.
template<class T>
void ReadValue(const std::string& text, T& value)
{
    JsonReadTransfer transfer(text.c_str(), 0);
    // A fatal assertion returns from this helper only. After a parse error the calling test goes
    // on with its value unchanged, and its own comparisons run next.
    ASSERT_EQ(transfer.GetParseError(), rapidjson::kParseErrorNone) << text;
    JsonTransferValue(transfer, value, "v");
}

// The member names of the object at "v", in written order.
std::vector<std::string> MemberNames(const std::string& text)
{
    // ordered_json keeps members in text order. The plain json type sorts its keys, which would
    // hide a change in the written order.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
    std::vector<std::string> names;
    for (const auto& member : parsed.at("v").items())
        names.push_back(member.key());
    return names;
}

// Comparing bytes tells -0.0f from 0.0f, which operator== does not. Padding would be compared too,
// so use it only for types made of plain members without gaps; gradients and curves are compared
// part by part instead.
template<class T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A value written and read back into a different starting value is the same, bit for bit.
template<class T>
void ExpectPlainRoundTrip(const T& value, T start)
{
    const std::string text = WriteValue(value);
    // The start value must differ from the written one in every member, or a member that is never
    // read would still compare equal.
    ReadValue(text, start);
    EXPECT_TRUE(SameBytes(start, value)) << text;
    // The compact and the pretty text are one document.
    EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(WriteValue(value, true))) << text;
}

Gradient SampleGradient()
{
    Gradient gradient;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        // The float just above 0.5 differs from it in the last bit only, so it survives only if
        // the text carries enough digits.
        gradient.m_Keys[i] = ColorRGBAf(0.1f * float(i), 1.0f / 3.0f, std::nextafter(0.5f, 1.0f), 1e-7f * float(i));
        // Times differ per index, so swapped or shifted entries are noticed: colour times fall
        // from 65535 to 58535, alpha times rise from 0 to 119.
        gradient.m_ColorTimes[i] = uint16_t(65535 - 1000 * i);
        gradient.m_AlphaTimes[i] = uint16_t(17 * i);
    }
    // Both counts lie between 2 and 8, so reading neither clamps nor expands them and the gradient
    // can come back unchanged.
    gradient.m_NumColorKeys = 5;
    gradient.m_NumAlphaKeys = 3;
    gradient.m_Mode = 1;
    return gradient;
}

// Compares the arrays in full, including keys beyond the two counts, since the form stores all
// eight. Going member by member keeps padding bytes out of the result.
void ExpectSameGradient(const Gradient& a, const Gradient& b)
{
    EXPECT_TRUE(std::memcmp(a.m_Keys, b.m_Keys, sizeof(a.m_Keys)) == 0);
    EXPECT_TRUE(std::memcmp(a.m_ColorTimes, b.m_ColorTimes, sizeof(a.m_ColorTimes)) == 0);
    EXPECT_TRUE(std::memcmp(a.m_AlphaTimes, b.m_AlphaTimes, sizeof(a.m_AlphaTimes)) == 0);
    EXPECT_EQ(a.m_NumColorKeys, b.m_NumColorKeys);
    EXPECT_EQ(a.m_NumAlphaKeys, b.m_NumAlphaKeys);
    EXPECT_EQ(a.m_Mode, b.m_Mode);
}

Matrix4x4f IdentityMatrix()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    return matrix;
}

// Sixteen distinct values, 0.25 to 15.25, in storage order, which runs column by column: index 1
// is e10 and index 4 is e01. A round trip cannot notice rows and columns swapped alike in writing
// and reading; the checks on e03 in later tests pin that down.
Matrix4x4f CountingMatrix()
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i) + 0.25f;
    return matrix;
}
} // namespace

TEST(JsonBuiltinForms, EveryValueTypeReadsBackBitEqual)
{
    ExpectPlainRoundTrip(Vector2f(0.1f, -3e38f), Vector2f(9, 9));
    // 1e-45f becomes the smallest denormal float, and -0.0f checks that the sign of zero survives
    // the text.
    ExpectPlainRoundTrip(Vector3f(1e-45f, -0.0f, 1.0f / 3.0f), Vector3f(9, 9, 9));
    ExpectPlainRoundTrip(Vector4f(1, 2, 3, std::nextafter(4.0f, 5.0f)), Vector4f(9, 9, 9, 9));
    ExpectPlainRoundTrip(Quaternionf(0.5f, -0.5f, 0.25f, 0.7f), Quaternionf(9, 9, 9, 9));
    // 2147483648 does not fit in an int, so the smallest int32 is spelled as a subtraction.
    ExpectPlainRoundTrip(JsonInt2{-2147483647 - 1, 2147483647}, JsonInt2{9, 9});
    ExpectPlainRoundTrip(BoundsInt::Int3{-1, 0, 70000}, BoundsInt::Int3{9, 9, 9});
    ExpectPlainRoundTrip(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), ColorRGBAf(9, 9, 9, 9));
    ExpectPlainRoundTrip(ColorRGBA32(255, 128, 0, 1), ColorRGBA32(9, 9, 9, 9));
    ExpectPlainRoundTrip(Rectf(-1.5f, 2.25f, 1e10f, 0.1f), Rectf(9, 9, 9, 9));
    ExpectPlainRoundTrip(RectInt{-5, 6, 700, 8}, RectInt{9, 9, 9, 9});
    ExpectPlainRoundTrip(AABB(Vector3f(1, 2, 3), Vector3f(0.1f, 0.2f, 0.3f)), AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9)));
    ExpectPlainRoundTrip(BoundsInt{{1, -2, 3}, {4, 5, 6}}, BoundsInt{{9, 9, 9}, {9, 9, 9}});
    ExpectPlainRoundTrip(CountingMatrix(), IdentityMatrix());
    ExpectPlainRoundTrip(BitField{0xFFFFFFFFu}, BitField{7});
    // 0x20 is the mask that the version-1 rule would turn into 0xFFFF0020. Getting 0x20 back shows
    // that the version is written and respected on reading.
    ExpectPlainRoundTrip(BitField{0x20u}, BitField{7});
    ExpectPlainRoundTrip(RectOffset{1, -2, 3, 2147483647}, RectOffset{9, 9, 9, 9});
    ExpectPlainRoundTrip(JsonObjectReference{-1234}, JsonObjectReference{9});
    ExpectPlainRoundTrip(JsonInstanceReference{5678}, JsonInstanceReference{9});

    const Gradient gradient = SampleGradient();
    Gradient gradientRead;
    ReadValue(WriteValue(gradient), gradientRead);
    ExpectSameGradient(gradientRead, gradient);

    // JSON has no number for infinity, yet the infinite inSlope has to come back with the same
    // bits.
    Keyframe<float> keys[] = {{0.0f, 1.0f, 0.5f, -0.5f}, {0.25f, -1e-30f, INFINITY, 3.0f}, {1.0f, 0.1f, 0.0f, 0.0f}};
    AnimationCurveFloat curve(keys, 3);
    // These three differ from the read default of 2, 2 and 4, so they match afterwards only if
    // they were really read.
    curve.m_PreInfinity = 8;
    curve.m_PostInfinity = 1;
    curve.m_RotationOrder = 3;
    AnimationCurveFloat curveRead = JsonReadDefaultAnimationCurve();
    ReadValue(WriteValue(curve), curveRead);
    ASSERT_EQ(curveRead.GetKeyCount(), 3);
    EXPECT_TRUE(std::memcmp(curveRead.m_Curve.data(), curve.m_Curve.data(), 3 * sizeof(Keyframe<float>)) == 0);
    EXPECT_EQ(curveRead.m_PreInfinity, 8);
    EXPECT_EQ(curveRead.m_PostInfinity, 1);
    EXPECT_EQ(curveRead.m_RotationOrder, 3);

    dynamic_array<Vector3f> points(kMemTempAlloc);
    points.push_back(Vector3f(1, 2, 3));
    points.push_back(Vector3f(-4, 5, 0.1f));
    dynamic_array<Vector3f> pointsRead(kMemTempAlloc);
    // The target holds one element and the text two, so the read has to overwrite an existing
    // entry as well as add one.
    pointsRead.push_back(Vector3f(7, 7, 7));
    {
        JsonWriteTransfer writer(0);
        JsonTransferArray(writer, points, "v");
        core::string text;
        writer.OutputToString(text, false);
        JsonReadTransfer reader(text.c_str(), 0);
        JsonTransferArray(reader, pointsRead, "v");
    }
    ASSERT_EQ(pointsRead.size(), 2u);
    EXPECT_TRUE(SameBytes(pointsRead[0], points[0]));
    EXPECT_TRUE(SameBytes(pointsRead[1], points[1]));
}

TEST(JsonBuiltinForms, MembersAreWrittenInTheFormsOrderWithVersionsAsText)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> members;
    };
    const std::vector<std::string> matrixNames = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22",
        "e23", "e30", "e31", "e32", "e33"};
    // Rectf and RectInt share one branch of JsonTransferBody, but only Rectf sets a version there,
    // and does so before its members. That is why it lists five names, starting with
    // "serializedVersion", and RectInt four.
    const Case cases[] = {
        {WriteValue(Vector4f()), {"x", "y", "z", "w"}},
        {WriteValue(Quaternionf()), {"x", "y", "z", "w"}},
        {WriteValue(ColorRGBAf()), {"r", "g", "b", "a"}},
        {WriteValue(Rectf()), {"serializedVersion", "x", "y", "width", "height"}},
        {WriteValue(RectInt{}), {"x", "y", "width", "height"}},
        {WriteValue(AABB()), {"m_Center", "m_Extent"}},
        {WriteValue(BoundsInt{}), {"m_Position", "m_Size"}},
        {WriteValue(BitField{}), {"serializedVersion", "m_Bits"}},
        {WriteValue(RectOffset{}), {"m_Left", "m_Right", "m_Top", "m_Bottom"}},
        {WriteValue(JsonObjectReference{}), {"m_FileID", "m_PathID"}},
        {WriteValue(JsonInstanceReference{}), {"instanceID"}},
        {WriteValue(AnimationCurveFloat()), {"serializedVersion", "m_Curve", "m_PreInfinity", "m_PostInfinity", "m_RotationOrder"}},
        {WriteValue(IdentityMatrix()), matrixNames},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberNames(c.text), c.members) << c.text;

    std::vector<std::string> gradientNames = {"serializedVersion"};
    // The groups follow one another instead of alternating: key0 to key7, then ctime0 to ctime7,
    // then atime0 to atime7. With the version in front and the three trailing members that makes
    // 28 names.
    for (const char* prefix : {"key", "ctime", "atime"})
    {
        for (int i = 0; i < 8; ++i)
            gradientNames.push_back(prefix + std::to_string(i));
    }
    gradientNames.insert(gradientNames.end(), {"m_Mode", "m_NumColorKeys", "m_NumAlphaKeys"});
    EXPECT_EQ(MemberNames(WriteValue(Gradient())), gradientNames);

    // The version is a JSON string while the bits are a plain number.
    EXPECT_EQ(WriteValue(BitField{5}), R"({"v":{"serializedVersion":"2","m_Bits":5}})");
    EXPECT_EQ(WriteValue(ColorRGBA32(255, 128, 0, 255)), R"({"v":{"r":255,"g":128,"b":0,"a":255}})");
    EXPECT_EQ(WriteValue(JsonObjectReference{}), R"({"v":{"m_FileID":0,"m_PathID":0}})");
    EXPECT_EQ(WriteValue(JsonInstanceReference{}), R"({"v":{"instanceID":0}})");
    // Whole floats keep a ".0", unlike the integers of the byte colour above.
    EXPECT_EQ(WriteValue(Rectf(1, 2, 3, 4)), R"({"v":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0}})");

    const nlohmann::json emptyCurve = nlohmann::json::parse(WriteValue(AnimationCurveFloat()));
    // A curve without keys still writes its member, as an empty array rather than null.
    EXPECT_TRUE(emptyCurve["v"]["m_Curve"].is_array() && emptyCurve["v"]["m_Curve"].empty());
    Keyframe<float> keys[] = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    const nlohmann::json curve = nlohmann::json::parse(WriteValue(AnimationCurveFloat(keys, 2)));
    ASSERT_EQ(curve["v"]["m_Curve"].size(), 2u);
    // Every key object carries its own version, because the keyframe body sets it for each
    // element.
    for (const auto& key : curve["v"]["m_Curve"])
        EXPECT_EQ(key["serializedVersion"], "2");
    EXPECT_EQ(curve["v"]["m_Curve"][1]["value"], 2.0);

    // Rows are named first; a translation stands in the last column.
    Matrix4x4f translation = IdentityMatrix();
    translation.Set(0, 3, 1.0f);
    translation.Set(1, 3, 2.0f);
    translation.Set(2, 3, 3.0f);
    const nlohmann::json matrix = nlohmann::json::parse(WriteValue(translation))["v"];
    EXPECT_EQ(matrix["e03"], 1.0);
    EXPECT_EQ(matrix["e13"], 2.0);
    EXPECT_EQ(matrix["e23"], 3.0);
    // With rows and columns swapped, the 1 set at row 0, column 3 would turn up here.
    EXPECT_EQ(matrix["e30"], 0.0);
    EXPECT_EQ(matrix["e33"], 1.0);
}

TEST(JsonBuiltinForms, ValuesReadInPlaceKeepWhatTheTextDoesNotHold)
{
    Vector3f vector(4, 5, 6);
    ReadValue(R"({"v":{"x":1}})", vector);
    EXPECT_TRUE(SameBytes(vector, Vector3f(1, 5, 6)));
    // A number where an object is expected reads nothing, so the result of the previous read
    // stays.
    ReadValue(R"({"v":7})", vector);
    EXPECT_TRUE(SameBytes(vector, Vector3f(1, 5, 6)));
    // A present member of the wrong kind is not treated like an absent one: the string "2.5"
    // converts to 2.5, while true and null overwrite the held 5 and 6 with 0. The unknown "extra"
    // is ignored.
    ReadValue(R"({"v":{"x":"2.5","y":true,"z":null,"extra":3}})", vector);
    EXPECT_TRUE(SameBytes(vector, Vector3f(2.5f, 0, 0)));

    // Members in any order; nested values need objects too.
    AABB box(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    // "m_Center" is no object, so the centre stays (1, 1, 1). The extent takes only z and becomes
    // (2, 2, 5).
    ReadValue(R"({"v":{"m_Extent":{"z":5},"m_Center":3}})", box);
    EXPECT_TRUE(SameBytes(box, AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 5))));

    Matrix4x4f matrix = IdentityMatrix();
    ReadValue(R"({"v":{"e03":5}})", matrix);
    Matrix4x4f expected = IdentityMatrix();
    // e03 is row 0, column 3, and storage runs by column, so its index is 3 * 4 + 0 = 12.
    expected[12] = 5.0f;
    EXPECT_TRUE(SameBytes(matrix, expected));

    // A byte colour takes no boolean, the low byte of an integer, a clamped other number, and is
    // looked up under the float colour's name.
    ColorRGBA32 color(1, 2, 3, 4);
    // true gives 0, 300 gives 300 - 256 = 44, -1.5 is clamped to 0, and the absent alpha keeps 4.
    ReadValue(R"({"v":{"r":true,"g":300,"b":-1.5}})", color);
    EXPECT_TRUE(SameBytes(color, ColorRGBA32(0, 44, 0, 4)));
    // Renames are keyed by type name. Both colour types are looked up as "ColorRGBA", so one entry
    // makes "m_Alpha" stand for "a" in each.
    RegisterFieldRename("ColorRGBA", "m_Alpha", "a");
    ReadValue(R"({"v":{"m_Alpha":9}})", color);
    EXPECT_EQ(color.a, 9);
    ColorRGBAf floatColor(0, 0, 0, 0);
    ReadValue(R"({"v":{"m_Alpha":0.5}})", floatColor);
    EXPECT_EQ(floatColor.a, 0.5f);
    // Vector4f is looked up under its own name, where the rename does not apply, so its w stays 0.
    Vector4f notAColor(0, 0, 0, 0);
    ReadValue(R"({"v":{"m_Alpha":0.5}})", notAColor);
    EXPECT_EQ(notAColor.w, 0.0f);

    Rectf rect(9, 9, 9, 9);
    // The rectangle body sets a version only when writing and does not ask for one when reading,
    // so the numeric version here changes nothing.
    ReadValue(R"({"v":{"serializedVersion":2,"x":1,"y":2,"width":3,"height":4}})", rect);
    EXPECT_TRUE(SameBytes(rect, Rectf(1, 2, 3, 4)));
}

TEST(JsonBuiltinForms, LayerMasksOfTheFirstVersionSelectTheUserLayersWithTheirFifthBit)
{
    struct Case
    {
        const char* json;
        uint32_t expected;
    };
    // A missing version counts as version 1. There, if bit 5 (value 32, counting from 0) is set,
    // bits 16 to 31 are set as well: 32 becomes 0xFFFF0020 and 33 becomes 0xFFFF0021. Masks
    // without bit 5, such as 1 or 32768, stay as they are, and so does any mask marked version 2.
    const Case cases[] = {
        {R"({"v":{"m_Bits":32}})", 0xFFFF0020u},
        {R"({"v":{"serializedVersion":"2","m_Bits":32}})", 32u},
        {R"({"v":{"serializedVersion":2,"m_Bits":32}})", 32u},
        {R"({"v":{"serializedVersion":"1","m_Bits":33}})", 0xFFFF0021u},
        {R"({"v":{"m_Bits":1}})", 1u},
        {R"({"v":{"m_Bits":32768}})", 32768u},
        // No "m_Bits": the held value, under the rule of its version.
        {R"({"v":{}})", 0xFFFF0020u},
        // Not an object: nothing read, no rule applied.
        {R"({"v":32})", 0x20u},
    };
    for (const Case& c : cases)
    {
        // Starting with bit 5 set separates the last two cases: an empty object still applies the
        // version-1 rule to the held value, while a bare number leaves it alone.
        BitField mask{0x20u};
        ReadValue(c.json, mask);
        EXPECT_EQ(mask.m_Bits, c.expected) << c.json;
    }

    // The first element's version holds for the whole array.
    dynamic_array<BitField> masks(kMemTempAlloc);
    // The second element's own "2" has no effect, so its 32 is widened like the first. Array
    // elements go straight to their body at the array's level and do not get a version of their
    // own.
    JsonReadTransfer transfer(R"({"v":[{"m_Bits":32},{"serializedVersion":"2","m_Bits":32}]})", 0);
    JsonTransferArray(transfer, masks, "v");
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].m_Bits, 0xFFFF0020u);
    EXPECT_EQ(masks[1].m_Bits, 0xFFFF0020u);
}

TEST(JsonBuiltinForms, GradientsReadTheOldByteFormAndClampTheirKeyCounts)
{
    Gradient old;
    // Without a version, key components are bytes and are divided by 255, so 255 becomes 1.0.
    ReadValue(R"({"v":{"key0":{"r":255,"g":0,"b":0,"a":255}}})", old);
    EXPECT_TRUE(SameBytes(old.m_Keys[0], ColorRGBAf(1, 0, 0, 1)));
    EXPECT_TRUE(SameBytes(old.m_Keys[1], Gradient().m_Keys[1]));

    Gradient current;
    // From version 2 on the components are floats taken as they stand, so 255 stays 255.
    ReadValue(R"({"v":{"serializedVersion":"2","key0":{"r":255,"g":0,"b":0,"a":255}}})", current);
    EXPECT_TRUE(SameBytes(current.m_Keys[0], ColorRGBAf(255, 0, 0, 255)));

    // A byte key's missing component keeps its value.
    Gradient partial;
    partial.m_Keys[2] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    // Green becomes 51 / 255 = 0.2, while the three components not named keep 0.5.
    ReadValue(R"({"v":{"key2":{"g":51}}})", partial);
    EXPECT_TRUE(SameBytes(partial.m_Keys[2], ColorRGBAf(0.5f, float(51 / 255.0), 0.5f, 0.5f)));

    struct Case
    {
        const char* json;
        int colorKeys;
        int alphaKeys;
    };
    const Case cases[] = {
        {R"({"v":{"serializedVersion":"2","m_NumColorKeys":255,"m_NumAlphaKeys":9}})", 8, 8},
        // Fewer than two keys are expanded to two.
        {R"({"v":{"serializedVersion":"2","m_NumColorKeys":0,"m_NumAlphaKeys":1}})", 2, 2},
        {R"({"v":{"serializedVersion":"2","m_NumColorKeys":8,"m_NumAlphaKeys":3}})", 8, 3},
    };
    for (const Case& c : cases)
    {
        Gradient gradient;
        ReadValue(c.json, gradient);
        EXPECT_EQ(gradient.m_NumColorKeys, c.colorKeys) << c.json;
        EXPECT_EQ(gradient.m_NumAlphaKeys, c.alphaKeys) << c.json;
    }

    // A single key is expanded to both ends.
    Gradient single = SampleGradient();
    // The sample's first two colour times are 65535 and 64535. Reducing the count to 1 makes the
    // read rebuild two keys at 0 and 65535, the ends of the time range, so both entries change.
    ReadValue(R"({"v":{"serializedVersion":"2","m_NumColorKeys":1}})", single);
    EXPECT_EQ(single.m_NumColorKeys, 2);
    EXPECT_EQ(single.m_ColorTimes[0], 0);
    EXPECT_EQ(single.m_ColorTimes[1], 65535);
}

TEST(JsonBuiltinForms, ClassTypedValuesReadFromAFreshDefaultOnlyWhenTheirMemberIsThere)
{
    RectOffset offset{1, 1, 1, 1};
    {
        // One transfer serves three reads in a row. JsonReadFromDefault clears the did-read flag
        // first, so the success of the earlier reads cannot make "absent" look found.
        JsonReadTransfer transfer(R"({"v":{"m_Left":3},"n":5})", 0);
        EXPECT_TRUE(JsonReadFromDefault(transfer, offset, "v"));
        EXPECT_TRUE(SameBytes(offset, RectOffset{3, 0, 0, 0}));
        offset = RectOffset{1, 1, 1, 1};
        // "n" is present but no object. That still counts as found, so the value is replaced by
        // the untouched default, all zeros, instead of keeping its ones.
        EXPECT_TRUE(JsonReadFromDefault(transfer, offset, "n"));
        EXPECT_TRUE(SameBytes(offset, RectOffset{}));
        offset = RectOffset{1, 1, 1, 1};
        EXPECT_FALSE(JsonReadFromDefault(transfer, offset, "absent"));
        EXPECT_TRUE(SameBytes(offset, RectOffset{1, 1, 1, 1}));
    }

    Keyframe<float> keys[] = {{0.0f, 1.0f}};
    AnimationCurveFloat curve(keys, 1);
    {
        // An empty object is enough to replace the curve: its one key goes and the defaults 2, 2
        // and 4 come in.
        JsonReadTransfer transfer(R"({"v":{}})", 0);
        EXPECT_TRUE(JsonReadFromDefault(transfer, curve, "v"));
    }
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.m_PreInfinity, 2);
    EXPECT_EQ(curve.m_PostInfinity, 2);
    EXPECT_EQ(curve.m_RotationOrder, 4);

    Gradient gradient = SampleGradient();
    {
        // Only the mode is given, so the sample's keys, times and counts must give way to those of
        // a default gradient.
        JsonReadTransfer transfer(R"({"v":{"serializedVersion":"2","m_Mode":1}})", 0);
        EXPECT_TRUE(JsonReadFromDefault(transfer, gradient, "v"));
    }
    Gradient expected;
    expected.m_Mode = 1;
    ExpectSameGradient(gradient, expected);
}

TEST(JsonBuiltinForms, ArraysFollowTheResizeRulesAndReportOtherKinds)
{
    struct Case
    {
        const char* json;
        std::vector<int32_t> expected;
        size_t errors;
    };
    // Null empties the array silently, another kind is reported once and keeps 7, 8, 9, and an
    // absent member does neither. In the last case "2" converts to 2, true replaces the held 9
    // with 0, 1e300 is clamped to the largest int32, and the nested array and null end up as 0.
    const Case cases[] = {
        {R"({"v":null})", {}, 0},
        {R"({"v":"abc"})", {7, 8, 9}, 1},
        {R"({"v":{"a":1}})", {7, 8, 9}, 1},
        {R"({})", {7, 8, 9}, 0},
        {R"({"v":[1,2]})", {1, 2}, 0},
        {R"({"v":[1,"2",true,1e300,[5],null]})", {1, 2, 0, 2147483647, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        dynamic_array<int32_t> numbers(kMemTempAlloc);
        for (int32_t n : {7, 8, 9})
            numbers.push_back(n);
        // Created anew for each case and before the read, so the count covers that case's messages
        // alone.
        LogCapture capture;
        JsonReadTransfer transfer(c.json, 0);
        JsonTransferArray(transfer, numbers, "v");
        EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.end()), c.expected) << c.json;
        EXPECT_EQ(capture.CountContaining("Unexpected node type."), c.errors) << c.json;
    }

    // Elements the resize adds start as zero keys; a non-object element reads nothing into them.
    AnimationCurveFloat curve;
    // The curve starts without keys, so all three entries are added by the resize. The bare 5
    // leaves its entry at zero, and it does not stop the third element from being read.
    ReadValue(R"({"v":{"m_Curve":[{"time":1,"value":2},5,{"outSlope":3}]}})", curve);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 1.0f);
    EXPECT_EQ(curve.GetKey(0).value, 2.0f);
    EXPECT_EQ(curve.GetKey(0).inSlope, 0.0f);
    EXPECT_EQ(curve.GetKey(1).time, 0.0f);
    EXPECT_EQ(curve.GetKey(2).outSlope, 3.0f);
}

TEST(JsonBuiltinForms, ReferencesReadAsTheirInstanceIDOrEmpty)
{
    struct Case
    {
        const char* json;
        int32_t expected;
    };
    // Unlike a vector, a present reference that cannot be read is reset to 0 instead of keeping
    // its value; only an absent member leaves the 99. "m_PathID" is not kept, as the struct holds
    // nothing but the instance ID.
    const Case cases[] = {
        {R"({"v":{"m_FileID":-42,"m_PathID":7}})", -42},
        {R"({"v":{"m_PathID":5}})", 0},
        {R"({"v":17})", 0},
        {R"({"v":"abc"})", 0},
        {R"({})", 99},
    };
    for (const Case& c : cases)
    {
        JsonObjectReference reference{99};
        ReadValue(c.json, reference);
        EXPECT_EQ(reference.instanceID, c.expected) << c.json;
    }
    JsonInstanceReference background{99};
    // The style's reference form follows the same rule: an object without "instanceID" resets the
    // held 99 to 0.
    ReadValue(R"({"v":{}})", background);
    EXPECT_EQ(background.instanceID, 0);
    ReadValue(R"({"v":{"instanceID":123456}})", background);
    EXPECT_EQ(background.instanceID, 123456);
}
