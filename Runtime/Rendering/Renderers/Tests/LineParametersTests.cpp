// The shared line settings: the defaults, validation, copy on write while another holder (a
// pending job) keeps the old record, the vertex counts a line reserves, and the stored form: the
// binary bytes, round trips through every reading kind, refused key counts, and the conversion of
// version 1 data with its two widths and two packed colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/Tests/StoredLineLayouts.h"
#include "Runtime/Serialization/MathTypes/Tests/MathTypeTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
/// An owner storing one record as "m_Parameters", as line and trail renderers do.
struct LineParametersOwner
{
    // Create returns the record with one reference, which belongs to this owner and is given back
    // in the destructor.
    LineParameters* m_Parameters = LineParameters::Create(kMemRenderer);

    LineParametersOwner() = default;
    // A copied owner would hold the same pointer without having counted a reference, and the two
    // destructors would release it twice.
    LineParametersOwner(const LineParametersOwner&) = delete;
    LineParametersOwner& operator=(const LineParametersOwner&) = delete;
    ~LineParametersOwner() { m_Parameters->Release(); }

    static const char* GetTypeString() { return "TestLineOwner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Reading overwrites the fields in place, so the record must first belong to this owner
        // alone; another holder would otherwise see its values change. Writing leaves the record
        // as it is and needs no copy.
        if constexpr (TransferFunction::kIsReading)
            MakeLineParametersUnique(m_Parameters);
        transfer.Transfer(*m_Parameters, "m_Parameters");
    }
};

/// Settings away from every default: three width keys, a three-key fixed gradient, lit, plane-facing.
void SetNonDefaults(LineParameters& p)
{
    p.widthMultiplier = 2.5f;
    p.widthCurve = AnimationCurve<float>();
    // The in and out slopes differ within this key and the last one, so swapping the two in
    // storage or in a copy would show.
    p.widthCurve.AddKey(Keyframe<float>(0.0f, 0.25f, 1.0f, -1.0f));
    p.widthCurve.AddKey(Keyframe<float>(0.5f, 1.0f));
    p.widthCurve.AddKey(Keyframe<float>(1.0f, 0.5f, 2.0f, 3.0f));
    // Chosen to differ from a new curve's 2, 2 and 4 and from one another, so a field that is
    // skipped or exchanged with its neighbour fails the comparison.
    p.widthCurve.m_PreInfinity = 1;
    p.widthCurve.m_PostInfinity = 8;
    p.widthCurve.m_RotationOrder = 2;
    const GradientColorKey colors[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.3f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    // The middle alpha key sits at 0.6 and the middle colour key at 0.3, which tells the two time
    // arrays apart.
    const GradientAlphaKey alphas[3] = {{1.0f, 0.0f}, {0.25f, 0.6f}, {0.5f, 1.0f}};
    p.colorGradient.SetKeys(colors, 3, alphas, 3);
    p.colorGradient.m_Mode = kGradientModeFixed;
    p.numCornerVertices = 5;
    p.numCapVertices = 3;
    p.alignment = 1;
    p.textureMode = 3;
    p.generateLightingData = true;
}

// Compares the settings exactly, without tolerance, because storing and copying must not change a
// bit of precision. The reference count and memory label are left out: they belong to the record,
// not to the settings.
void ExpectSameParameters(const LineParameters& actual, const LineParameters& expected)
{
    EXPECT_EQ(actual.widthMultiplier, expected.widthMultiplier);
    // Fatal, so that the loop below never asks the shorter curve for a key it does not have. It
    // leaves this helper only; the calling test goes on.
    ASSERT_EQ(actual.widthCurve.GetKeyCount(), expected.widthCurve.GetKeyCount());
    for (int i = 0; i < actual.widthCurve.GetKeyCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual.widthCurve.GetKey(i).time, expected.widthCurve.GetKey(i).time);
        EXPECT_EQ(actual.widthCurve.GetKey(i).value, expected.widthCurve.GetKey(i).value);
        EXPECT_EQ(actual.widthCurve.GetKey(i).inSlope, expected.widthCurve.GetKey(i).inSlope);
        EXPECT_EQ(actual.widthCurve.GetKey(i).outSlope, expected.widthCurve.GetKey(i).outSlope);
    }
    EXPECT_EQ(actual.widthCurve.m_PreInfinity, expected.widthCurve.m_PreInfinity);
    EXPECT_EQ(actual.widthCurve.m_PostInfinity, expected.widthCurve.m_PostInfinity);
    EXPECT_EQ(actual.widthCurve.m_RotationOrder, expected.widthCurve.m_RotationOrder);
    // Runs over every slot, not just the used ones, because the stored form carries the unused
    // slots as well.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        EXPECT_EQ(actual.colorGradient.m_Keys[i], expected.colorGradient.m_Keys[i]);
        EXPECT_EQ(actual.colorGradient.m_ColorTimes[i], expected.colorGradient.m_ColorTimes[i]);
        EXPECT_EQ(actual.colorGradient.m_AlphaTimes[i], expected.colorGradient.m_AlphaTimes[i]);
    }
    EXPECT_EQ(actual.colorGradient.m_NumColorKeys, expected.colorGradient.m_NumColorKeys);
    EXPECT_EQ(actual.colorGradient.m_NumAlphaKeys, expected.colorGradient.m_NumAlphaKeys);
    EXPECT_EQ(actual.colorGradient.m_Mode, expected.colorGradient.m_Mode);
    EXPECT_EQ(actual.numCornerVertices, expected.numCornerVertices);
    EXPECT_EQ(actual.numCapVertices, expected.numCapVertices);
    EXPECT_EQ(actual.alignment, expected.alignment);
    EXPECT_EQ(actual.textureMode, expected.textureMode);
    EXPECT_EQ(actual.generateLightingData, expected.generateLightingData);
}

/// The binary form of a record, field by field.
std::vector<uint8_t> SpellParameters(const LineParameters& p, bool swapped, int32_t storedKeyCount)
{
    // Built by hand from the fields, without the record's own Transfer, so that a change of the
    // stored layout shows up as a difference in bytes.
    StoredBytes bytes(swapped);
    // The count is a parameter, separate from the keys written after it, so a test can announce a
    // number of keys that the bytes do not contain. For a well-formed record it must equal the
    // curve's key count.
    bytes.Value(p.widthMultiplier).I32(storedKeyCount);
    // Four floats make 16 bytes a key, so the three keys of the non-default settings take 48
    // bytes.
    for (const Keyframe<float>& key : p.widthCurve.GetKeys())
        bytes.Value(key.time).Value(key.value).Value(key.inSlope).Value(key.outSlope);
    bytes.Pad();
    bytes.I32(p.widthCurve.m_PreInfinity).I32(p.widthCurve.m_PostInfinity).I32(p.widthCurve.m_RotationOrder);
    const Gradient& g = p.colorGradient;
    // Every slot is written whatever the key counts say, so the gradient has the same stored size
    // for two keys as for eight. There is no separate alpha array: alpha travels in the a of each
    // slot, while its times have an array of their own below.
    for (const ColorRGBAf& key : g.m_Keys)
        bytes.Value(key.r).Value(key.g).Value(key.b).Value(key.a);
    for (uint16_t time : g.m_ColorTimes)
        bytes.Value(time);
    for (uint16_t time : g.m_AlphaTimes)
        bytes.Value(time);
    // The two counts are single bytes behind the 32-bit mode, so padding is needed before the next
    // 32-bit field.
    bytes.I32(g.m_Mode).U8(g.m_NumColorKeys).U8(g.m_NumAlphaKeys).Pad();
    bytes.I32(p.numCornerVertices).I32(p.numCapVertices).I32(p.alignment).I32(p.textureMode);
    bytes.U8(p.generateLightingData ? 1 : 0).Pad();
    return bytes.Bytes();
}

struct OldLineOwner
{
    StoredLineParametersVersion1 m_Parameters;

    // The same type string as LineParametersOwner, so the stored data passes for an earlier
    // version of that owner.
    static const char* GetTypeString() { return "TestLineOwner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Parameters, "m_Parameters");
    }
};

/// Reads version 1 data into a default record through the type-checked read.
void ReadOldParameters(OldLineOwner& old, LineParametersOwner& into, bool swapped = false)
{
    // The stored type tree travels with the bytes. The type-checked read needs it to see that the
    // data is version 1 and to run the conversion, which a plain binary read of the bytes could
    // not do.
    const StoredObject stored = StoreObject(old, swapped);
    const StoredReadResult read = ReadTypeChecked(stored.tree, stored.bytes, into, SwapOption(swapped));
    EXPECT_FALSE(read.outOfRange);
}

uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return ColorRGBA32(r, g, b, a).ToPacked();
}
} // namespace

TEST(LineParameters, ANewRecordHoldsTheDefaultsUnderItsCreatorsLabel)
{
    LineParameters* p = LineParameters::Create(kMemRenderer);
    EXPECT_EQ(p->m_MemLabel, kMemRenderer);
    // The single reference is the creator's; the Release at the end of the test gives it back.
    EXPECT_EQ(p->m_RefCount.load(), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(p->widthMultiplier, 1.0f);
    ASSERT_EQ(p->widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(p->widthCurve.GetKey(0).time, 0.0f);
    EXPECT_EQ(p->widthCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(p->widthCurve.GetKey(0).inSlope, 0.0f);
    EXPECT_EQ(p->widthCurve.GetKey(0).outSlope, 0.0f);
    // These three defaults are part of the stored form, so changing one also changes the bytes
    // written for an untouched line.
    EXPECT_EQ(p->widthCurve.m_PreInfinity, 2);
    EXPECT_EQ(p->widthCurve.m_PostInfinity, 2);
    EXPECT_EQ(p->widthCurve.m_RotationOrder, 4);
    // The key array is allocated under its own label, not under the label passed to Create.
    EXPECT_EQ(p->widthCurve.GetKeys().GetMemoryLabel(), kMemDynamicArray);
    EXPECT_EQ(p->colorGradient.m_NumColorKeys, 2);
    EXPECT_EQ(p->colorGradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(p->colorGradient.Evaluate(0.0f), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(p->colorGradient.Evaluate(1.0f), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(p->numCornerVertices, 0);
    EXPECT_EQ(p->numCapVertices, 0);
    EXPECT_EQ(p->alignment, 0);
    EXPECT_EQ(p->textureMode, 0);
    EXPECT_FALSE(p->generateLightingData);
    p->Release();
}

TEST(LineParameters, ValidateClampsTheWidthAndTheRoundingCountsAndLeavesAlignmentAndTextureMode)
{
    struct Case
    {
        float width;
        int32_t corners;
        int32_t caps;
        float validWidth;
        int32_t validCorners;
        int32_t validCaps;
    };
    // NaN becomes 0 and negative zero becomes positive zero, while infinity passes, so the width
    // has a lower bound and no upper one. The corner and cap counts are held to 0 through 90, as
    // the row with the two int32 limits shows.
    const Case cases[] = {
        {-2.0f, 200, 91, 0.0f, 90, 90},
        {std::numeric_limits<float>::quiet_NaN(), -5, -1, 0.0f, 0, 0},
        {-0.0f, 90, 0, 0.0f, 90, 0},
        {0.75f, 3, 90, 0.75f, 3, 90},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
            std::numeric_limits<float>::infinity(), 0, 90},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        LineParameters* p = LineParameters::Create(kMemRenderer);
        p->widthMultiplier = c.width;
        p->numCornerVertices = c.corners;
        p->numCapVertices = c.caps;
        // Neither 7 nor -3 is brought into a range; code that uses these two fields cannot rely on
        // Validate having limited them.
        p->alignment = 7;
        p->textureMode = -3;
        // The counts are bytes that can exceed the eight slots, so they are set directly here to
        // 255 and 9; both must come back as 8.
        p->colorGradient.m_NumColorKeys = 255;
        p->colorGradient.m_NumAlphaKeys = 9;
        // Takes the owner's pointer and may replace it with a copy. Here the count is 1, so the
        // record is changed in place.
        LineParameters::Validate(p);
        EXPECT_EQ(p->widthMultiplier, c.validWidth);
        // Negative zero compares equal to 0.0f, so the equality above would let it through; the
        // sign bit tells them apart.
        EXPECT_FALSE(std::signbit(p->widthMultiplier));
        EXPECT_EQ(p->numCornerVertices, c.validCorners);
        EXPECT_EQ(p->numCapVertices, c.validCaps);
        EXPECT_EQ(p->alignment, 7);
        EXPECT_EQ(p->textureMode, -3);
        EXPECT_EQ(p->colorGradient.m_NumColorKeys, Gradient::kMaxKeys);
        EXPECT_EQ(p->colorGradient.m_NumAlphaKeys, Gradient::kMaxKeys);
        p->Release();
    }
}

TEST(LineParameters, ValidatingARecordAJobStillHoldsGivesTheOwnerACopyAndLeavesTheJobsValues)
{
    LineParameters* owner = LineParameters::Create(kMemRenderer);
    owner->widthMultiplier = -2.0f;
    owner->numCornerVertices = 200;
    LineParameters* job = owner;
    // Stands in for a scheduled job: the extra reference is what makes the record count as shared,
    // and no thread is needed.
    job->m_RefCount.fetch_add(1);

    LineParameters::Validate(owner);
    ASSERT_NE(owner, job);
    EXPECT_EQ(owner->m_MemLabel, kMemRenderer);
    EXPECT_EQ(owner->m_RefCount.load(), 1);
    EXPECT_EQ(owner->widthMultiplier, 0.0f);
    EXPECT_EQ(owner->numCornerVertices, 90);
    // The count went from 2 to 1 because the owner's reference to the old record was dropped when
    // it received its copy. Without that the old record would never be freed.
    EXPECT_EQ(job->m_RefCount.load(), 1);
    EXPECT_EQ(job->widthMultiplier, -2.0f);
    EXPECT_EQ(job->numCornerVertices, 200);
    // There are two records by now with one reference each, so both pointers must be released.
    job->Release();
    owner->Release();
}

TEST(LineParameters, AChangeWhileAJobHoldsTheRecordCopiesEveryFieldUnderTheSameLabels)
{
    LineParameters* owner = LineParameters::Create(kMemRenderer);
    SetNonDefaults(*owner);
    LineParameters* job = owner;
    job->m_RefCount.fetch_add(1);

    // The returned reference is to the new record, so the 9 lands in the copy. A reference or
    // pointer taken before the call would still lead to the record the job holds.
    MakeLineParametersUnique(owner).numCapVertices = 9;
    ASSERT_NE(owner, job);
    EXPECT_EQ(owner->m_MemLabel, kMemRenderer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(owner) % 16, 0u);
    EXPECT_EQ(job->numCapVertices, 3);
    EXPECT_EQ(owner->numCapVertices, 9);
    // The keys live in a separate allocation, and copying the record must duplicate it; with a
    // shared array, a later key change by the owner would reach the job.
    EXPECT_NE(owner->widthCurve.GetKeys().data(), job->widthCurve.GetKeys().data());
    EXPECT_EQ(owner->widthCurve.GetKeys().GetMemoryLabel(), job->widthCurve.GetKeys().GetMemoryLabel());
    // Undoes the one deliberate difference, so that the comparison covers every setting the copy
    // had to carry over.
    owner->numCapVertices = 3;
    ExpectSameParameters(*owner, *job);

    // The sole holder now writes in place.
    LineParameters* before = owner;
    // The job has its own record and the owner's count is back to 1, so no second copy is made and
    // the pointer stays valid.
    MakeLineParametersUnique(owner).alignment = 0;
    EXPECT_EQ(owner, before);
    job->Release();
    owner->Release();
}

TEST(LineParameters, VertexCountsOfOpenAndClosedLines)
{
    struct Case
    {
        int64_t points;
        bool loop;
        int32_t corners;
        int32_t caps;
        int64_t vertices;
    };
    // An open line has 2 vertices a point, 2 for each corner vertex at each inner point and, with
    // caps, 4 * (caps + 2) for both ends: 5 points, 3 corners and 2 caps give 10 + 18 + 16 = 44. A
    // loop counts its first point again and has a corner at every point: 4 points with 2 corners
    // give 10 + 16 = 26, whatever the caps.
    const Case cases[] = {
        {2, false, 0, 0, 4},
        {5, false, 3, 2, 44},
        {4, true, 2, 5, 26},
        {3, true, 2, 0, 20},
        {4, false, 2, 1, 28},
        // A negative corner count counts as none; caps never close a loop.
        {3, false, -4, 0, 6},
        {3, true, -4, 7, 8},
        // Past int32: 12 million points with 90 corners.
        {12000000, false, 90, 0, 24000000 + 180 * int64_t(11999998)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.points);
        LineParameters* p = LineParameters::Create(kMemRenderer);
        p->numCornerVertices = c.corners;
        p->numCapVertices = c.caps;
        // The last case comes to 2183999640, above the int32 maximum of 2147483647, so the
        // arithmetic inside has to be 64-bit, not just the result type.
        EXPECT_EQ(ComputeLineVertexCount(c.points, c.loop, *p), c.vertices);
        p->Release();
    }
}

TEST(LineParameters, BinaryFormIsTheFieldsInOrderWithTheirPaddingInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        LineParametersOwner owner;
        SetNonDefaults(*owner.m_Parameters);
        const std::vector<uint8_t> written = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(owner)
                                                     : WriteStoredBytes<BinaryStreamWriteTransfer>(owner);
        // Compared with bytes spelled out independently: a round trip alone would not notice two
        // fields exchanged in the same way on writing and reading.
        EXPECT_EQ(written, SpellParameters(*owner.m_Parameters, swapped, 3));

        LineParametersOwner back;
        const StoredReadResult read = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(written, back)
                                              : ReadStoredBytes<BinaryStreamReadTransfer>(written, back);
        EXPECT_FALSE(read.outOfRange);
        // Ending exactly at the last byte shows that the trailing padding was consumed too;
        // whatever is stored after the record would otherwise be read from the wrong position.
        EXPECT_EQ(read.endPosition, written.size());
        ExpectSameParameters(*back.m_Parameters, *owner.m_Parameters);

        // Written again, byte for byte the same.
        const std::vector<uint8_t> again = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(back)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(back);
        EXPECT_EQ(again, written);
    }
}

TEST(LineParameters, ACurveWithoutKeysRoundTrips)
{
    LineParametersOwner owner;
    owner.m_Parameters->widthCurve = AnimationCurve<float>();
    // A value stored behind the empty key array; it comes back right only if reading resumes at
    // the correct position after a count of 0.
    owner.m_Parameters->numCapVertices = 4;
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(owner);
    EXPECT_EQ(written, SpellParameters(*owner.m_Parameters, false, 0));
    LineParametersOwner back;
    const StoredReadResult read = ReadStoredBytes<BinaryStreamReadTransfer>(written, back);
    EXPECT_FALSE(read.outOfRange);
    // The target starts with the default single key, so a stored count of 0 must remove it and not
    // be taken as nothing to read.
    EXPECT_EQ(back.m_Parameters->widthCurve.GetKeyCount(), 0);
    ExpectSameParameters(*back.m_Parameters, *owner.m_Parameters);
}

TEST(LineParameters, TypeCheckedReadOfTheCurrentLayoutInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        LineParametersOwner owner;
        SetNonDefaults(*owner.m_Parameters);
        const StoredObject stored = StoreObject(owner, swapped);
        LineParametersOwner back;
        // This path goes by the stored tree instead of assuming the current layout. With an equal
        // version it must give the same result as the plain binary read, without converting
        // anything.
        const StoredReadResult read = ReadTypeChecked(stored.tree, stored.bytes, back, SwapOption(swapped));
        EXPECT_FALSE(read.outOfRange);
        ExpectSameParameters(*back.m_Parameters, *owner.m_Parameters);
    }
}

TEST(LineParameters, TypeTreeListsTheFieldsInOrderAtVersion2)
{
    LineParametersOwner owner;
    const std::vector<MathTypeTreeRow> rows = BuildMathTypeTreeRows(owner);
    std::vector<std::pair<std::string, std::string>> children;
    int16_t version = 0;
    for (const MathTypeTreeRow& row : rows)
    {
        // Level 1 is the record inside its owner. The version stays 0 if no row there has the
        // expected type name, so a renamed type fails the check below as well.
        if (row.level == 1)
            version = row.type == "LineParameters" ? row.version : version;
        // Level 2 holds the record's direct fields; deeper rows, such as those inside the curve
        // and the gradient, are passed over.
        if (row.level == 2)
            children.emplace_back(row.type, row.name);
    }
    EXPECT_EQ(version, 2);
    const std::vector<std::pair<std::string, std::string>> expected = {{"float", "widthMultiplier"},
        {"AnimationCurve", "widthCurve"}, {"Gradient", "colorGradient"}, {"int", "numCornerVertices"},
        {"int", "numCapVertices"}, {"int", "alignment"}, {"int", "textureMode"}, {"bool", "generateLightingData"}};
    EXPECT_EQ(children, expected);
    ASSERT_FALSE(rows.empty());
    // The last row is the bool, a single byte, so the alignment flag has to sit on it for the tree
    // to match the padding in the bytes.
    EXPECT_NE(rows.back().metaFlag & kTransferMetaAlignBytes, 0u) << "the stream is aligned after generateLightingData";
}

TEST(LineParameters, StoredKeyCountsTheBytesCannotHoldAreRefused)
{
    // Each more keys than the bytes left of the record hold, or negative.
    const int32_t counts[] = {-1, std::numeric_limits<int32_t>::min(), 100, 0x7fffffff, 0x40000000};
    // At 16 bytes a key, 100 keys need 1600 bytes, well past the end of this record. For
    // 0x40000000 keys the size is 0x400000000, whose low 32 bits are zero: computed in 32 bits it
    // would look like an empty array and pass, so the check must not overflow.
    for (int32_t count : counts)
    {
        SCOPED_TRACE(count);
        for (bool swapped : {false, true})
        {
            LineParametersOwner source;
            SetNonDefaults(*source.m_Parameters);
            const std::vector<uint8_t> bytes = SpellParameters(*source.m_Parameters, swapped, count);
            // Must exist before the read, which is when the message is logged.
            LogCapture capture;
            LineParametersOwner back;
            const StoredReadResult read = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, back)
                                                  : ReadStoredBytes<BinaryStreamReadTransfer>(bytes, back);
            EXPECT_TRUE(read.outOfRange);
            // A refused count leaves an empty curve: neither the default key the target started
            // with nor a part of the stored keys remains.
            EXPECT_EQ(back.m_Parameters->widthCurve.GetKeyCount(), 0);
            EXPECT_EQ(capture.CountContaining("is corrupted!"), 1u);
        }
    }
}

TEST(LineParameters, StoredGradientKeyCountsAreClampedToTheEightKeys)
{
    LineParametersOwner source;
    // Set directly, since this test needs counts that do not fit the slots.
    source.m_Parameters->colorGradient.m_NumColorKeys = 255;
    source.m_Parameters->colorGradient.m_NumAlphaKeys = 9;
    // The 1 matches the default curve's single key, so the gradient counts are the only unusual
    // values in these bytes.
    const std::vector<uint8_t> bytes = SpellParameters(*source.m_Parameters, false, 1);
    LineParametersOwner back;
    // The read stays in range because the number of stored slots does not depend on the counts.
    // Clamping is still needed, as a count of 255 would lead later code past the eight slots.
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, back).outOfRange);
    EXPECT_EQ(back.m_Parameters->colorGradient.m_NumColorKeys, Gradient::kMaxKeys);
    EXPECT_EQ(back.m_Parameters->colorGradient.m_NumAlphaKeys, Gradient::kMaxKeys);
}

TEST(LineParameters, Version1WidthsBecomeAMultiplierAndTwoKeys)
{
    struct Case
    {
        float start;
        float end;
        float multiplier;
        float startKey;
        float endKey;
    };
    // In these rows the multiplier is the larger width, but at least 1, and each key is its width
    // divided by it. Widths 1 and 4 give multiplier 4 with keys 0.25 and 1; widths 0.2 and 0.1
    // keep multiplier 1 and go into the keys unchanged.
    const Case cases[] = {
        {0.2f, 0.1f, 1.0f, 0.2f, 0.1f},
        {1.0f, 4.0f, 4.0f, 0.25f, 1.0f},
        {3.0f, 3.0f, 3.0f, 1.0f, 1.0f},
        {0.5f, 0.5f, 1.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        SCOPED_TRACE(c.end);
        OldLineOwner old;
        old.m_Parameters.startWidth = c.start;
        old.m_Parameters.endWidth = c.end;
        // A field that both versions have: it must arrive by the ordinary read, untouched by the
        // conversion of the widths.
        old.m_Parameters.numCornerVertices = 6;
        LineParametersOwner into;
        // Keys the old data knows nothing of are removed, not merged.
        into.m_Parameters->widthCurve.AddKey(Keyframe<float>(0.5f, 7.0f));
        ReadOldParameters(old, into);
        const LineParameters& p = *into.m_Parameters;
        EXPECT_EQ(p.widthMultiplier, c.multiplier);
        ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
        EXPECT_EQ(p.widthCurve.GetKey(0).time, 0.0f);
        // Compared with a small tolerance because the key is the result of a division; the times
        // and the multiplier are exact.
        EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, c.startKey);
        EXPECT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
        EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).value, c.endKey);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(p.widthCurve.GetKey(i).inSlope, 0.0f);
            EXPECT_EQ(p.widthCurve.GetKey(i).outSlope, 0.0f);
        }
        EXPECT_EQ(p.numCornerVertices, 6);
    }
}

TEST(LineParameters, Version1ColoursBecomeTheGradientsKeysInEitherByteOrder)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        OldLineOwner old;
        // Channels are divided by 255, so 51, 102 and 204 become 0.2, 0.4 and 0.8. Start and end
        // differ in every channel, which exposes exchanged channels or ends.
        old.m_Parameters.startColor.rgba = Pack(255, 0, 51, 102);
        old.m_Parameters.endColor.rgba = Pack(0, 255, 204, 255);
        LineParametersOwner into;
        into.m_Parameters->colorGradient.m_Mode = kGradientModeFixed;
        // These colours are set without regard to the byte order: the swap made on writing is
        // undone on reading. The trail's colours further down behave differently.
        ReadOldParameters(old, into, swapped);
        const Gradient& g = into.m_Parameters->colorGradient;
        EXPECT_EQ(g.m_NumColorKeys, 2);
        EXPECT_EQ(g.m_NumAlphaKeys, 2);
        EXPECT_EQ(g.m_Keys[0], ColorRGBAf(1.0f, 0.0f, 0.2f, 0.4f));
        EXPECT_EQ(g.m_Keys[1], ColorRGBAf(0.0f, 1.0f, 0.8f, 1.0f));
        EXPECT_EQ(g.m_ColorTimes[0], 0);
        // Times are stored as 16-bit integers, and kTimeScale stands for time 1, so the two keys
        // sit at the ends of the line.
        EXPECT_EQ(g.m_ColorTimes[1], Gradient::kTimeScale);
        EXPECT_EQ(g.m_AlphaTimes[0], 0);
        EXPECT_EQ(g.m_AlphaTimes[1], Gradient::kTimeScale);
        EXPECT_EQ(g.m_Mode, kGradientModeFixed) << "the mode is not the conversion's";
    }
}

TEST(LineParameters, Version1WithoutWidthsOrColoursGivesTheDefaultLine)
{
    OldLineOwner old;
    // Leaves the widths out of the stored data, so the conversion has to fall back on its own
    // values, which the checks show to be 1 and 1.
    old.m_Parameters.writeWidths = false;
    old.m_Parameters.startColor.rgba = Pack(255, 255, 255, 255);
    old.m_Parameters.endColor.rgba = Pack(255, 255, 255, 255);
    LineParametersOwner into;
    // A value the target already had: missing widths must still reset the multiplier to 1 and not
    // leave the 5 in place.
    into.m_Parameters->widthMultiplier = 5.0f;
    ReadOldParameters(old, into);
    EXPECT_EQ(into.m_Parameters->widthMultiplier, 1.0f);
    // The conversion writes a key at each end even for equal widths, so the curve has two keys
    // where a new record has one; the line's width is 1 throughout either way.
    ASSERT_EQ(into.m_Parameters->widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(into.m_Parameters->widthCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(into.m_Parameters->widthCurve.GetKey(1).value, 1.0f);
}

TEST(LineParameters, Version2DataIsNotConverted)
{
    LineParametersOwner owner;
    SetNonDefaults(*owner.m_Parameters);
    const StoredObject stored = StoreObject(owner);
    LineParametersOwner back;
    ReadTypeChecked(stored.tree, stored.bytes, back, 0);
    // A conversion would have replaced the width settings and left two keys, so the stored 2.5 and
    // three keys show that it did not run.
    EXPECT_EQ(back.m_Parameters->widthMultiplier, 2.5f);
    EXPECT_EQ(back.m_Parameters->widthCurve.GetKeyCount(), 3);
}

namespace
{
/// A trail as version 1 stored it: the widths and colours in the trail itself.
struct OldTrail
{
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    StoredTrailColorsVersion1 colors;

    // ConvertingTrail returns the same string, so the data written here is accepted as an older
    // version of that type.
    static const char* GetTypeString() { return "TestTrail"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the stored type as version 1, which is what the reading side tests before it
        // converts.
        transfer.SetVersion(1);
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
    }
};

/// The trail's side of the conversion: its own node open when the parameters convert.
struct ConvertingTrail
{
    LineParametersOwner owner;

    static const char* GetTypeString() { return "TestTrail"; }
    // Not a template, unlike the other Transfer methods here: the conversion takes its old values
    // from a type-checked read, and this type is never written.
    void Transfer(TypeCheckedReadTransfer& transfer)
    {
        // Declares the current version as 2. The data being read is version 1, so the condition
        // below holds and the old fields are converted.
        transfer.SetVersion(2);
        if (transfer.IsVersionAtMost(1))
            owner.m_Parameters->ConvertOldTrailWidthsAndColors(transfer);
    }
};

uint32_t ByteSwapped(uint32_t word)
{
    // Reverses the four bytes: 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000, which
    // combine to 0x44332211. Applying it twice returns the original word.
    return (word >> 24) | ((word >> 8) & 0xff00u) | ((word << 8) & 0xff0000u) | (word << 24);
}
} // namespace

TEST(LineParameters, Version1TrailColoursAreReadInMemoryOrderWhateverTheStreamsByteOrder)
{
    // The colours and their alphas all differ, so a wrong order of entries or of bytes within an
    // entry changes at least one expected key.
    const ColorRGBA32 colors[5] = {
        {255, 0, 0, 255}, {0, 255, 0, 204}, {0, 0, 255, 153}, {51, 102, 153, 102}, {255, 255, 255, 0}};
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        OldTrail old;
        old.startWidth = 1.0f;
        old.endWidth = 4.0f;
        // The bytes on disk are r, g, b, a in either order: a swapping writer gets the word pre-swapped.
        for (int i = 0; i < 5; ++i)
            old.colors.colors[i].rgba = swapped ? ByteSwapped(colors[i].ToPacked()) : colors[i].ToPacked();
        const StoredObject stored = StoreObject(old, swapped);
        ConvertingTrail trail;
        EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, trail, SwapOption(swapped)).outOfRange);
        const LineParameters& p = *trail.owner.m_Parameters;
        // The same rule as for a line's widths: 1 and 4 give multiplier 4 and the keys 0.25 and 1,
        // which are exact in binary and can be compared without tolerance.
        EXPECT_EQ(p.widthMultiplier, 4.0f);
        ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
        EXPECT_EQ(p.widthCurve.GetKey(0).value, 0.25f);
        EXPECT_EQ(p.widthCurve.GetKey(1).value, 1.0f);
        const Gradient& g = p.colorGradient;
        // Fatal because the loop reads five slots: with a smaller count, the later ones would be
        // unused slots with no meaning.
        ASSERT_EQ(g.m_NumColorKeys, 5);
        ASSERT_EQ(g.m_NumAlphaKeys, 5);
        for (int i = 0; i < 5; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(g.m_Keys[i], ColorRGBAf(colors[i].r / 255.0f, colors[i].g / 255.0f, colors[i].b / 255.0f, colors[i].a / 255.0f));
            // The five colours are spread evenly at times 0, 0.25, 0.5, 0.75 and 1. The expected
            // time goes through the gradient's own quantisation, so rounding to 16 bits cannot
            // cause a mismatch.
            EXPECT_EQ(g.m_ColorTimes[i], Gradient::QuantizeTime(i * 0.25f));
            EXPECT_EQ(g.m_AlphaTimes[i], Gradient::QuantizeTime(i * 0.25f));
        }
    }
}
