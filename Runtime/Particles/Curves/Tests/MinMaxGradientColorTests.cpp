/*
 * Checks the colours a MinMaxGradient yields in its modes, the key tables built from its
 * gradients, and how it is stored and read back. Colour tests set a mode, fill the gradients or
 * colours it uses and evaluate through Evaluate4, which is also the reference for EvaluateBlocks.
 * Storage tests write an object to bytes with a type tree, sometimes patch those bytes, and read
 * them through the plain binary reader, the type-checked reader or both. The mode has to be set
 * before a gradient is fetched, since gradient pointers can be null in modes that use none. The
 * fixture also requires the particle memory label to return to its starting size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Math/Gradient/OptimizedGradient.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/MathTypes/GradientTransfer.h"
#include "Runtime/Serialization/MathTypes/Tests/MathTypeTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
using GradientHolder = MathFieldHolder<MinMaxGradient>;

ColorRGBA32 Bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return ColorRGBA32(r, g, b, a);
}

// The colour of one particle through the four-lane members: its values in every lane, lane 0 read.
ColorRGBA32 EvaluateOne(const MinMaxGradient& gradient, float t, float r)
{
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, randoms, out);
    // Equal inputs must give equal colours, so a result that depended on the lane's position would
    // fail here for every caller.
    for (int lane = 1; lane < 4; ++lane)
        EXPECT_EQ(out[lane], out[0]);
    return out[0];
}

// Colour keys red at 0, green at 0.5, blue at 1; opaque.
void SetRedGreenBlue(Gradient& gradient, int32_t mode)
{
    const GradientColorKey colors[3] = {{ColorRGBAf{1, 0, 0, 1}, 0.0f}, {ColorRGBAf{0, 1, 0, 1}, 0.5f}, {ColorRGBAf{0, 0, 1, 1}, 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    // SetKeys does not take the mode, so it is set separately. Key times are kept in steps of
    // 1/65535, which puts the middle key slightly after 0.5.
    gradient.SetKeys(colors, 3, alphas, 2);
    gradient.m_Mode = mode;
}

class MinMaxGradientColorTest : public testing::Test
{
protected:
    void SetUp() override { m_LiveBefore = GetMemoryLabelLiveBytes(kMemParticles); }
    void TearDown() override { EXPECT_EQ(GetMemoryLabelLiveBytes(kMemParticles), m_LiveBefore); }
    int64_t m_LiveBefore = 0;
};
} // namespace

TEST_F(MinMaxGradientColorTest, ChannelsToBytesClampRoundAndTakeNaNAsZero)
{
    // Scaled by 255 and rounded to nearest: 0.5 gives 127.5 and becomes 128, 0.999 gives 254.7 and
    // becomes 255, 0.001 gives 0.26 and becomes 0. The infinities clamp like any other value
    // outside 0..1.
    const struct
    {
        float value;
        uint8_t byte;
    } rows[] = {{0.999f, 255}, {0.001f, 0}, {-3.0f, 0}, {7.0f, 255}, {0.5f, 128}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {INFINITY, 255}, {-INFINITY, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(ParticleColorChannelToByte(row.value), row.byte) << row.value;
}

TEST_F(MinMaxGradientColorTest, TheEightBitLerpStopsOneStepShortOfTheUpperColour)
{
    struct Case
    {
        const char* name;
        ColorRGBAf lo;
        ColorRGBAf hi;
        float r;
        ColorRGBA32 expected;
    };
    // The expected bytes fit lo + (((hi - lo) * k + 128) >> 8), where k is 127 at 0.5 and 255 at
    // 1. From 0 to 255 with k = 255 that is 65153 >> 8 = 254, so the upper colour is not quite
    // reached; from 255 to 0 it stops at 1. At 0.5 red falls to 128 and blue rises to 127. A NaN
    // random acts as k = 0.
    const Case cases[] = {
        {"red to blue at 0.5", {1, 0, 0, 1}, {0, 0, 1, 1}, 0.5f, Bytes(128, 0, 127, 255)},
        {"black to white at 1", {0, 0, 0, 1}, {1, 1, 1, 1}, 1.0f, Bytes(254, 254, 254, 255)},
        {"black to white at 0", {0, 0, 0, 0}, {1, 1, 1, 1}, 0.0f, Bytes(0, 0, 0, 0)},
        {"white to black at 1", {1, 1, 1, 1}, {0, 0, 0, 0}, 1.0f, Bytes(1, 1, 1, 1)},
        {"random above 1 clamps", {0, 0, 0, 1}, {1, 1, 1, 1}, 3.0f, Bytes(254, 254, 254, 255)},
        {"NaN random is the lower colour", {0.2f, 0.4f, 0.6f, 0.8f}, {1, 1, 1, 1}, std::numeric_limits<float>::quiet_NaN(),
            Bytes(51, 102, 153, 204)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxGradient gradient;
        gradient.SetMode(kMinMaxGradientTwoColors);
        gradient.SetMinColor(c.lo);
        gradient.SetMaxColor(c.hi);
        // The time 0.7 has no influence in a mode made of two plain colours.
        EXPECT_EQ(EvaluateOne(gradient, 0.7f, c.r), c.expected);
    }
}

TEST_F(MinMaxGradientColorTest, BlendAndFixedEvaluationAtAndBetweenKeys)
{
    struct Case
    {
        int32_t mode;
        float t;
        ColorRGBA32 expected;
    };
    // In fixed mode a sample takes the first key at or after its time: 0.3 and 0.5 both give
    // green, 0.6 already gives blue. Times outside the keys take the nearest end key in both
    // modes.
    const Case cases[] = {
        {kGradientModeFixed, 0.0f, Bytes(255, 0, 0, 255)},
        {kGradientModeFixed, 0.3f, Bytes(0, 255, 0, 255)},
        {kGradientModeFixed, 0.45f, Bytes(0, 255, 0, 255)},
        {kGradientModeFixed, 0.5f, Bytes(0, 255, 0, 255)},
        {kGradientModeFixed, 0.6f, Bytes(0, 0, 255, 255)},
        {kGradientModeFixed, -1.0f, Bytes(255, 0, 0, 255)},
        {kGradientModeFixed, 2.0f, Bytes(0, 0, 255, 255)},
        {kGradientModeBlend, -1.0f, Bytes(255, 0, 0, 255)},
        {kGradientModeBlend, 2.0f, Bytes(0, 0, 255, 255)},
        // The key at 0.5 is stored as 32768 / 65535.
        {kGradientModeBlend, 0.25f, Bytes(128, 127, 0, 255)},
        {kGradientModeBlend, 0.5f, Bytes(0, 255, 0, 255)},
        {kGradientModeBlend, 0.75f, Bytes(0, 128, 127, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " t " << c.t);
        MinMaxGradient gradient;
        gradient.SetMode(kMinMaxGradientGradient);
        SetRedGreenBlue(*gradient.GetMaxGradient(), c.mode);
        // The random value 0.9 is arbitrary, as a single gradient is read by time alone.
        EXPECT_EQ(EvaluateOne(gradient, c.t, 0.9f), c.expected);
    }

    // Fewer than two keys of a list give white or opaque in its channels.
    Gradient single;
    single.m_NumColorKeys = 1;
    single.m_NumAlphaKeys = 1;
    // A transparent black key, so that the opaque white expected below cannot have come from it.
    single.m_Keys[0] = ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f};
    const float t[4] = {0.0f, 0.5f, 1.0f, 0.2f};
    ColorRGBA32 out[4];
    EvaluateGradientBlend4(single, t, out);
    EXPECT_EQ(out[1], Bytes(255, 255, 255, 255));
    EvaluateGradientFixed4(single, t, out);
    EXPECT_EQ(out[2], Bytes(255, 255, 255, 255));
    // A count past the slots (left by a script) reads no further than the eight keys.
    single.m_NumColorKeys = 200;
    single.m_NumAlphaKeys = 200;
    EvaluateGradientBlend4(single, t, out);
    EvaluateGradientFixed4(single, t, out);
}

TEST_F(MinMaxGradientColorTest, EachModeTakesItsEvaluator)
{
    MinMaxGradient gradient;
    gradient.SetMode(kMinMaxGradientTwoGradients);
    SetRedGreenBlue(*gradient.GetMaxGradient(), kGradientModeBlend);
    SetRedGreenBlue(*gradient.GetMinGradient(), kGradientModeFixed);
    // Set now but only visible at the end, when the mode changes to a single colour.
    gradient.SetMaxColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    // Max blend at 0.25 is (128, 127, 0); min fixed at 0.25 is green (0, 255, 0); r = 1: k = 255.
    EXPECT_EQ(EvaluateOne(gradient, 0.25f, 1.0f), Bytes(128, 128, 0, 255));
    EXPECT_EQ(EvaluateOne(gradient, 0.25f, 0.0f), Bytes(0, 255, 0, 255));
    // The random colour of one gradient reads the gradient at the random value, whatever t.
    gradient.SetMode(kMinMaxGradientRandomColor);
    EXPECT_EQ(EvaluateOne(gradient, 0.0f, 0.75f), Bytes(0, 128, 127, 255));
    EXPECT_EQ(EvaluateOne(gradient, 0.9f, 0.75f), Bytes(0, 128, 127, 255));
    gradient.SetMode(kMinMaxGradientColor);
    // A single colour comes from the max colour. The gradients are still held but no longer read.
    EXPECT_EQ(EvaluateOne(gradient, 0.9f, 0.75f), Bytes(0, 0, 0, 255));
}

TEST_F(MinMaxGradientColorTest, TheOptimizedTablesOfTheGradientsInUse)
{
    MinMaxGradient gradient;
    gradient.SetMode(kMinMaxGradientTwoGradients);
    SetRedGreenBlue(*gradient.GetMaxGradient(), kGradientModeBlend);
    SetRedGreenBlue(*gradient.GetMinGradient(), kGradientModeFixed);
    OptimizedGradient first;
    OptimizedGradient second;
    // The first output comes from the max gradient and the second from the min gradient.
    gradient.BuildOptimizedGradients(first, second);
    // Blend keys at 0, 0.5, 1 (the alpha times coincide), then the appended 1.
    ASSERT_EQ(first.count, 4);
    EXPECT_EQ(first.times[0], 0.0f);
    EXPECT_EQ(first.times[1], 32768.0f / 65535.0f);
    // The blue key already sits at 1, so the appended entry repeats its time. Code that divides by
    // the distance between neighbouring times has to allow for a distance of 0.
    EXPECT_EQ(first.times[3], 1.0f);
    // Fixed keys are moved one stored step earlier: the sample just before a key holds that key.
    ASSERT_EQ(second.count, 4);
    // The first key moves below 0 by the same step, so a table's times may start slightly outside
    // 0..1.
    EXPECT_FLOAT_EQ(second.times[0], -1.0f / 65535.0f);
    EXPECT_FLOAT_EQ(second.times[1], 32767.0f / 65535.0f);
    EXPECT_FLOAT_EQ(second.times[2], 65534.0f / 65535.0f);
    EXPECT_EQ(second.times[3], 1.0f);
    EXPECT_EQ(ColorRGBA32::FromPacked(second.colors[1]), Bytes(0, 255, 0, 255));

    OptimizedGradient untouchedFirst;
    OptimizedGradient untouchedSecond;
    // A count no table can have, so that any write by the call shows. A mode without gradients
    // leaves both outputs alone, and callers must check the mode before they read them.
    untouchedFirst.count = -7;
    untouchedSecond.count = -7;
    MinMaxGradient colour;
    colour.BuildOptimizedGradients(untouchedFirst, untouchedSecond);
    EXPECT_EQ(untouchedFirst.count, -7);
    EXPECT_EQ(untouchedSecond.count, -7);
}

namespace
{
// The first stored form: colours as single words of four bytes.
struct FirstFormColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A single 32-bit number under one name, where the current form stores four floats per
        // colour.
        transfer.Transfer(rgba, "rgba");
    }
};

// Writes the version 1 layout under the same type name and field names as the current class, so
// that the reader meets real old data. Clearing storeMin drops one field from both the tree and
// the bytes.
struct FirstFormGradient
{
    uint16_t minMaxState = kMinMaxGradientTwoColors;
    FirstFormColor minColor;
    FirstFormColor maxColor;
    Gradient maxGradient;
    Gradient minGradient;
    bool storeMin = true;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the type tree and is what separates this layout from the current
        // one, which writes 2.
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        // The mode takes two bytes; the padding brings the next field to a four-byte boundary.
        transfer.Align();
        if (storeMin)
            transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
    }
};
} // namespace

TEST_F(MinMaxGradientColorTest, TheFirstFormsColoursAreFourBytesAndAnAbsentOneIsWhite)
{
    MathFieldHolder<FirstFormGradient> old;
    old.m_Field.maxColor.rgba = 0xFF0080FFu;  // bytes 0xFF, 0x80, 0x00, 0xFF
    old.m_Field.storeMin = false;
    const StoredObject stored = StoreObject(old);
    GradientHolder read;
    // Starts as transparent black, so the white expected below must have been put there by the
    // read and is not a leftover.
    read.m_Field.SetMinColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 0.0f});
    ReadTypeChecked(stored.tree, stored.bytes, read);
    EXPECT_EQ(read.m_Field.GetMode(), kMinMaxGradientTwoColors);
    const ColorRGBAf& max = read.m_Field.GetMaxColor();
    EXPECT_EQ(max.r, 1.0f);
    // The second byte of the word, 0x80, is green: 128 / 255.
    EXPECT_FLOAT_EQ(max.g, 128.0f / 255.0f);
    EXPECT_EQ(max.b, 0.0f);
    EXPECT_EQ(max.a, 1.0f);
    const ColorRGBAf& min = read.m_Field.GetMinColor();
    EXPECT_EQ(min.r, 1.0f);
    EXPECT_EQ(min.a, 1.0f);
}

TEST_F(MinMaxGradientColorTest, GradientsTheModeDoesNotUseAreWrittenAsTheDefaultAndReadIntoScratch)
{
    GradientHolder written;
    written.m_Field.SetMode(kMinMaxGradientTwoGradients);
    SetRedGreenBlue(*written.m_Field.GetMinGradient(), kGradientModeFixed);
    SetRedGreenBlue(*written.m_Field.GetMaxGradient(), kGradientModeBlend);
    // The min gradient stays in memory with its three keys, but the mode no longer uses it.
    written.m_Field.SetMode(kMinMaxGradientGradient);
    const StoredObject stored = StoreObject(written);
    const TypeTreeIterator field = stored.tree.Root().FirstChild();
    EXPECT_EQ(field.GetNode().m_Version, 2);
    EXPECT_EQ(std::string(field.FirstChild().Type()), "UInt16");

    GradientHolder plain;
    plain.m_Field.SetMode(kMinMaxGradientGradient);
    SetRedGreenBlue(*plain.m_Field.GetMaxGradient(), kGradientModeBlend);
    // This object never had a min gradient, yet its bytes are the same. What a mode leaves unused
    // therefore cannot make equal settings store differently.
    EXPECT_EQ(StoreObject(plain).bytes, stored.bytes);

    // The same bytes go through both readers: kind 0 is the plain binary one, kind 1 the
    // type-checked one.
    for (int kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind);
        GradientHolder read;
        read.m_Field.SetMode(kMinMaxGradientTwoGradients);
        // Gives the target a min gradient that differs from the stored default, so that
        // overwriting it would show.
        SetRedGreenBlue(*read.m_Field.GetMinGradient(), kGradientModeFixed);
        const bool outOfRange = kind == 0 ? ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, read).outOfRange
                                          : ReadTypeChecked(stored.tree, stored.bytes, read).outOfRange;
        EXPECT_FALSE(outOfRange);
        EXPECT_EQ(read.m_Field.GetMode(), kMinMaxGradientGradient);
        // Three keys in fixed mode are still there: the stored default was consumed to keep the
        // stream in step, but it did not replace the gradient the object held.
        EXPECT_EQ(read.m_Field.GetMinGradient()->m_NumColorKeys, 3);
        EXPECT_EQ(read.m_Field.GetMinGradient()->m_Mode, kGradientModeFixed);
        EXPECT_EQ(read.m_Field.GetMaxGradient()->m_NumColorKeys, 3);
        EXPECT_EQ(StoreObject(read).bytes, stored.bytes);
    }
}

TEST_F(MinMaxGradientColorTest, AnUnknownStoredModeReadsAsTheRandomColourOfAGradientWithItsGradient)
{
    GradientHolder written;
    const StoredObject stored = StoreObject(written);
    // The last two values have the top bit set and would be negative as a signed 16-bit number, so
    // a check against an upper limit alone would let them through.
    for (uint16_t mode : {uint16_t(5), uint16_t(0x8000), uint16_t(0xFFFF)})
    {
        SCOPED_TRACE(mode);
        std::vector<uint8_t> bytes = stored.bytes;
        // The mode is the first field in the stream, so its two bytes lie at the very start.
        std::memcpy(bytes.data(), &mode, sizeof(mode));
        GradientHolder binary;
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, binary);
        GradientHolder checked;
        ReadTypeChecked(stored.tree, bytes, checked);
        for (GradientHolder* read : {&binary, &checked})
        {
            EXPECT_EQ(read->m_Field.GetMode(), kMinMaxGradientRandomColor);
            // The stored mode was a plain colour. The fallback mode evaluates a gradient, so one
            // must exist after the read; it is the default one, opaque white.
            ASSERT_NE(read->m_Field.GetMaxGradient(), nullptr);
            EXPECT_EQ(EvaluateOne(read->m_Field, 0.5f, 0.5f), Bytes(255, 255, 255, 255));
        }
    }
}

TEST_F(MinMaxGradientColorTest, StoredKeyCountsPastTheSlotsReadAsEight)
{
    GradientHolder written;
    written.m_Field.SetMode(kMinMaxGradientGradient);
    const StoredObject stored = StoreObject(written);
    // The max gradient's counts follow the mode, its padding, the two colours, the keys, both time
    // lists and the gradient's mode.
    constexpr size_t kColorCountOffset = 4 + 16 + 16 + 8 * 16 + 16 + 16 + 4;
    std::vector<uint8_t> bytes = stored.bytes;
    // A default gradient has two colour keys. The assertion stops the test before it patches the
    // wrong byte if the layout ever changes.
    ASSERT_EQ(bytes[kColorCountOffset], 2u);
    bytes[kColorCountOffset] = 200;
    // The alpha key count is the very next byte. Both counts are single bytes, so 255 is the
    // largest that can be stored.
    bytes[kColorCountOffset + 1] = 255;
    GradientHolder binary;
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, binary);
    GradientHolder checked;
    ReadTypeChecked(stored.tree, bytes, checked);
    for (GradientHolder* read : {&binary, &checked})
    {
        const Gradient& gradient = *read->m_Field.GetMaxGradient();
        EXPECT_EQ(gradient.m_NumColorKeys, Gradient::kMaxKeys);
        EXPECT_EQ(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
        // Run for its reads alone: with the counts limited to eight, evaluation stays within the
        // key slots. No particular colour is expected.
        EvaluateOne(read->m_Field, 0.5f, 0.5f);
    }
}

TEST_F(MinMaxGradientColorTest, BlocksThatShareTheirTimesGiveEvaluate4sBytesInEveryMode)
{
    struct Case
    {
        const char* name;
        int16_t mode;
        int32_t maxGradientMode;
    };
    const Case cases[] = {{"colour", kMinMaxGradientColor, kGradientModeBlend}, {"gradient", kMinMaxGradientGradient, kGradientModeBlend},
        {"two colours", kMinMaxGradientTwoColors, kGradientModeBlend}, {"two gradients", kMinMaxGradientTwoGradients, kGradientModeFixed},
        {"random colour", kMinMaxGradientRandomColor, kGradientModeBlend}};
    // NaN and randoms outside 0..1 belong to the list, because the block form has to clamp them
    // exactly as Evaluate4 does.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float randoms[12] = {0.0f, 1.0f, 0.5f, 0.25f, 0.999f, nan, 0.75f, 0.1f, -0.5f, 1.5f, 0.01f, 0.3f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MinMaxGradient gradient;
        // Reset prepares what the mode needs, and the null checks below skip the gradients it does
        // not use.
        gradient.Reset(c.mode);
        // The two colours differ in all four channels, so swapped ends or swapped channels change
        // the bytes.
        gradient.SetMinColor(ColorRGBAf{1.0f, 0.2f, 0.0f, 1.0f});
        gradient.SetMaxColor(ColorRGBAf{0.0f, 0.6f, 1.0f, 0.5f});
        if (Gradient* high = gradient.GetMaxGradient())
            SetRedGreenBlue(*high, c.maxGradientMode);
        if (Gradient* low = gradient.GetMinGradient())
            SetRedGreenBlue(*low, kGradientModeBlend);
        for (float t : {0.0f, 0.3f, 1.0f})
        {
            const float times[4] = {t, t, t, t};
            ColorRGBA32 blocks[12];
            // Three blocks of four particles share one set of four times, while every particle has
            // its own random value.
            gradient.EvaluateBlocks(times, randoms, blocks, 3);
            for (size_t block = 0; block < 12; block += 4)
            {
                ColorRGBA32 expected[4];
                gradient.Evaluate4(times, randoms + block, expected);
                for (size_t lane = 0; lane < 4; ++lane)
                    EXPECT_EQ(blocks[block + lane], expected[lane]) << "t " << t << ", lane " << block + lane;
            }
        }
    }
}
