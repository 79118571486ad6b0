/*
 * Stores clips, loads them through the engine's file reader and compares them with results
 * computed separately. ThroughFile carries a clip into a file of a chosen version, byte order and
 * layout and back into a new clip. Reference evaluates a curve with its own Hermite formula, one
 * float component at a time, and serves both tests. For compressed rotations, DecodePackedRotation
 * also unpacks the raw stored bytes, and the loaded keys must match that decoding. Curve values
 * may differ by up to 1e-6.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Clips written into whole files by the serialized-file writer and loaded by the engine's file
// reader; the expected curve values are computed here in double precision from the stored keys.
class AnimationClipFileTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        SetUpObjectModelForTest().Build();
    }
    // Undoes SetUp in reverse: the clips go first, while the object model they were created under
    // still stands, and the base fixture last.
    void TearDown() override
    {
        DestroyObjectsMadeForTest(m_Objects);
        TearDownObjectModelForTest();
        OpenedFileTest::TearDown();
    }
    AnimationClip* MakeClip()
    {
        auto* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        m_Objects.push_back(clip);
        return clip;
    }
    /// `source` through a file of `version`, byte order and trees, its stored class version set to
    /// `classVersion`; read into a fresh clip.
    AnimationClip* ThroughFile(AnimationClip& source, uint32_t version, bool bigEndian, bool trees, int16_t classVersion)
    {
        SerializedFileFixture fixture;
        fixture.version = version;
        fixture.bigEndian = bigEndian;
        fixture.typeTrees = trees;
        fixture.AddObject(source, 1);
        // The class version is set on the root node of the type tree. Without trees there is no
        // node to change, and classVersion goes unused.
        if (trees)
            fixture.types[0].tree.GetNode(fixture.types[0].tree.Root()).m_Version = classVersion;
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        AnimationClip* loaded = MakeClip();
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        return loaded;
    }

    std::vector<Object*> m_Objects;
};

// The cubic Hermite segment between two keys, from their values and slopes.
double Hermite(double t0, double p0, double m0, double t1, double p1, double m1, double t)
{
    // Slopes are per unit of time, so they are scaled by dt to fit s, which runs from 0 to 1. For
    // keys (0, 0) and (0.2, 0.8) with slopes 1.5 and -0.5, t = 0.1 gives s = 0.5 and 0.0375 + 0.4
    // + 0.0125 = 0.45. Two keys at the same time give s = 0 and so the first value.
    const double dt = t1 - t0;
    const double s = dt > 0.0 ? (t - t0) / dt : 0.0;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * dt * m0 + (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * dt * m1;
}

// A curve of the stored keys evaluated here: Repeat wraps time into the key range, Clamp holds the
// end keys.
double Reference(const dynamic_array<Keyframe<float>>& keys, int32_t pre, int32_t post, double t)
{
    const double first = keys[0].time;
    const double last = keys[keys.size() - 1].time;
    const double range = last - first;
    if ((t < first && pre == int32_t(CurveWrapMode::Repeat)) || (t > last && post == int32_t(CurveWrapMode::Repeat)))
    {
        // fmod keeps the sign of its first argument, so times before the first key need the range
        // added. With keys from 0 to 1, t = -1.5 gives -0.5, then 0.5.
        double x = std::fmod(t - first, range);
        if (x < 0.0)
            x += range;
        t = first + x;
    }
    if (t <= first)
        return keys[0].value;
    if (t >= last)
        return keys[keys.size() - 1].value;
    // The checks above leave t strictly between the first and last key, so a segment is found
    // before i + 1 runs off the end.
    size_t i = 0;
    while (!(t >= keys[i].time && t <= keys[i + 1].time))
        ++i;
    return Hermite(keys[i].time, keys[i].value, keys[i].outSlope, keys[i + 1].time, keys[i + 1].value, keys[i + 1].inSlope, t);
}

// Splits one axis out of a vector curve so that the scalar Reference can check it; slopes and wrap
// modes come along, since they shape the result.
AnimationCurveFloat ComponentCurve(const AnimationCurveVector3& curve, int c)
{
    AnimationCurveFloat out;
    for (const Keyframe<Vector3f>& key : curve.m_Curve)
        out.m_Curve.push_back(Keyframe<float>(key.time, key.value[c], key.inSlope[c], key.outSlope[c]));
    out.m_PreInfinity = curve.m_PreInfinity;
    out.m_PostInfinity = curve.m_PostInfinity;
    return out;
}

void FillEvaluatedClip(AnimationClip& clip)
{
    FloatCurve weight;
    weight.path = "Root";
    weight.attribute = "m_Weight";
    // Columns are time, value, in slope and out slope. The two slopes of a key differ, so taking
    // the wrong one for a segment changes the result.
    const float keys[6][4] = {{0.0f, 0.0f, 0.0f, 1.5f}, {0.2f, 0.8f, -0.5f, 2.0f}, {0.45f, 0.3f, 0.25f, -1.0f},
        {0.6f, 0.9f, 3.0f, 0.5f}, {0.8f, -0.2f, -2.0f, 1.0f}, {1.0f, 0.4f, 0.75f, 0.0f}};
    for (const auto& k : keys)
        weight.curve.m_Curve.push_back(Keyframe<float>(k[0], k[1], k[2], k[3]));
    weight.curve.m_PreInfinity = int32_t(CurveWrapMode::Repeat);
    weight.curve.m_PostInfinity = int32_t(CurveWrapMode::Repeat);
    clip.GetFloatCurves().push_back(weight);
    Vector3Curve position;
    position.path = "Root/Hips";
    for (int i = 0; i < 5; ++i)
    {
        const float t = float(i) * 0.25f;
        position.curve.m_Curve.push_back(Keyframe<Vector3f>(t, Vector3f(t, 1.0f - t, float(i % 2)),
            Vector3f(1.0f, -0.5f, 0.25f), Vector3f(0.5f, -1.0f, -0.25f)));
    }
    clip.GetPositionCurves().push_back(position);
}
} // namespace

TEST_F(AnimationClipFileTest, FilesOfEveryByteOrderAndLayoutLoadTheClip)
{
    struct Case
    {
        const char* name;
        uint32_t fileVersion;
        bool bigEndian;
        bool trees;
        int16_t classVersion;
        bool legacy;
    };
    // Stored version 5 and older without an animation type are legacy clips. (The file reader reads
    // big-endian objects type-checked only, so those files carry trees.)
    const Case cases[] = {
        {"version 6, little-endian, trees", 17, false, true, 6, false},
        {"version 6, big-endian, trees", 17, true, true, 6, false},
        {"version 6, little-endian, no trees", 17, false, false, 6, false},
        {"version 5, big-endian", 15, true, true, 5, true},
        {"version 4, little-endian", 9, false, true, 4, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& source = *MakeClip();
        source.SetName("Walk");
        FillEvaluatedClip(source);
        LogCapture log;
        AnimationClip& loaded = *ThroughFile(source, c.fileVersion, c.bigEndian, c.trees, c.classVersion);
        EXPECT_STREQ(loaded.GetName(), "Walk");
        EXPECT_EQ(loaded.IsLegacy(), c.legacy);
        ASSERT_EQ(loaded.GetFloatCurves().size(), 1u);
        ASSERT_EQ(loaded.GetPositionCurves().size(), 1u);
        EXPECT_EQ(loaded.GetPositionCurves()[0].path, "Root/Hips");
        // Curves evaluated at 50 times inside and outside their keys agree with the reference.
        const FloatCurve& weight = loaded.GetFloatCurves()[0];
        const Vector3Curve& position = loaded.GetPositionCurves()[0];
        for (int i = 0; i < 50; ++i)
        {
            // 50 samples from -1.5 to 2.2, past the keys at 0 to 1 on both sides.
            const double t = -1.5 + 3.7 * double(i) / 49.0;
            SCOPED_TRACE(t);
            EXPECT_NEAR(weight.curve.Evaluate(float(t)),
                Reference(weight.curve.m_Curve, weight.curve.m_PreInfinity, weight.curve.m_PostInfinity, t), 1e-6);
            const Vector3f value = position.curve.Evaluate(float(t));
            for (int component = 0; component < 3; ++component)
            {
                const AnimationCurveFloat keys = ComponentCurve(position.curve, component);
                EXPECT_NEAR(value[component], Reference(keys.m_Curve, keys.m_PreInfinity, keys.m_PostInfinity, t), 1e-6);
            }
        }
    }
}

namespace
{
// A reading of the packed rotation format of its own: the fields in stored order, bit items least
// significant bit first.
class PackedRecordReader
{
public:
    PackedRecordReader(const std::vector<uint8_t>& bytes, size_t position) : m_Bytes(bytes), m_Position(position) {}

    uint32_t Word()
    {
        uint32_t value = 0;
        std::memcpy(&value, m_Bytes.data() + m_Position, 4);
        m_Position += 4;
        return value;
    }
    float Float()
    {
        const uint32_t word = Word();
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }
    uint8_t Byte() { return m_Bytes[m_Position++]; }
    // Rounds up to a multiple of 4, counted from the start of the buffer: 13 becomes 16, 16 stays.
    void Pad() { m_Position = (m_Position + 3) & ~size_t(3); }
    std::vector<uint8_t> Data()
    {
        const uint32_t count = Word();
        std::vector<uint8_t> data(m_Bytes.begin() + long(m_Position), m_Bytes.begin() + long(m_Position + count));
        m_Position += count;
        Pad();
        return data;
    }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_Position;
};

uint32_t Bits(const std::vector<uint8_t>& data, uint64_t first, uint32_t count)
{
    // Each bit is fetched on its own, so an item may straddle bytes. From the byte 0xB4, 3 bits
    // starting at bit 2 are 1, 0, 1, which makes 5. A count of 0 gives 0 without touching the
    // data.
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t bit = first + i;
        value |= uint32_t((data[size_t(bit / 8)] >> (bit % 8)) & 1u) << i;
    }
    return value;
}

struct DecodedKey
{
    double time;
    double value[4];
    double inSlope[4];
    double outSlope[4];
};

// The keys of the clip's one packed record, decoded from its stored bytes: after the name "Walk",
// the three flags and the empty unpacked field comes the record count and the record.
std::vector<DecodedKey> DecodePackedRotation(const std::vector<uint8_t>& bytes)
{
    // The 16 bytes skipped are the name (a count and 4 letters), the flags padded to 4 and the
    // zero count of the unpacked field. A name of another length could shift the start.
    PackedRecordReader reader(bytes, 8 + 4 + 4);
    EXPECT_EQ(reader.Word(), 1u);
    reader.Data();
    const uint32_t timeCount = reader.Word();
    const std::vector<uint8_t> times = reader.Data();
    const uint32_t timeBits = reader.Byte();
    reader.Pad();
    const uint32_t valueCount = reader.Word();
    const std::vector<uint8_t> values = reader.Data();
    const uint32_t slopeCount = reader.Word();
    const float range = reader.Float();
    const float start = reader.Float();
    const std::vector<uint8_t> slopes = reader.Data();
    const uint32_t slopeBits = reader.Byte();
    EXPECT_EQ(valueCount, timeCount);
    std::vector<DecodedKey> keys(timeCount);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < timeCount; ++i)
    {
        // Times are stored as steps in hundredths: steps of 0, 30, 30 and 30 add up to 0, 0.3, 0.6
        // and 0.9.
        sum += Bits(times, uint64_t(i) * timeBits, timeBits);
        keys[i].time = float(double(sum) * 0.01);
        // Each rotation takes 32 bits: 2 for the index of the omitted component, 1 for its sign
        // and 9 + 10 + 10 for the others.
        const uint64_t item = uint64_t(i) * 32;
        const uint32_t largest = Bits(values, item, 2);
        const bool negative = Bits(values, item + 2, 1) != 0;
        uint64_t bit = item + 3;
        float squares = 0.0f;
        for (uint32_t c = 0; c < 4; ++c)
        {
            if (c == largest)
                continue;
            // The component after the omitted one, wrapping at 4, gets 9 bits: index 0 when 3 is
            // omitted. A 9-bit 0 decodes to -1, and 511 to 511 / 255.5 - 1 = 1.
            const uint32_t width = c == (largest + 1) % 4 ? 9 : 10;
            const float component = float(double(Bits(values, bit, width)) / ((double((1u << width) - 1)) * 0.5) - 1.0);
            bit += width;
            keys[i].value[c] = component;
            squares += component * component;
        }
        // The squares of a unit quaternion sum to 1, which gives the size of the omitted
        // component; its sign comes from the stored bit.
        const float root = std::sqrt(1.0f - squares);
        keys[i].value[largest] = negative ? -root : root;
        for (uint32_t c = 0; c < 4; ++c)
        {
            auto slope = [&](uint32_t index) {
                const uint32_t q = Bits(slopes, uint64_t(index) * slopeBits, slopeBits);
                // With 0 bits each slope equals the start value, and the division by (1 << 0) - 1
                // = 0 is never reached.
                return slopeBits == 0 ? double(start) : double(float(double(start) + q * (double(range) / double((1u << slopeBits) - 1))));
            };
            keys[i].inSlope[c] = slope(4 * i + c);
            // In slopes for all keys come first, then out slopes. With 4 keys, component 1 of key
            // 1 has its in slope at 5 and its out slope at 21. Without that second half, the in
            // slope serves as both.
            keys[i].outSlope[c] = slopeCount == 8 * timeCount ? slope(4 * timeCount + 4 * i + c) : keys[i].inSlope[c];
        }
    }
    return keys;
}
} // namespace

TEST_F(AnimationClipFileTest, PackedRotationsDecodeAsTheFormatSays)
{
    AnimationClip& source = *MakeClip();
    source.SetName("Walk");
    source.SetCompressed(true);
    QuaternionCurve turn;
    turn.path = "Root/Spine";
    const float angles[4] = {0.0f, 0.4f, 0.9f, 1.3f};
    for (int i = 0; i < 4; ++i)
    {
        // Half angles about the y axis keep the keys at unit length, and w stays the greatest
        // component: at 1.3, cos 0.65 is about 0.80 and sin 0.65 about 0.61.
        const float half = angles[i] * 0.5f;
        turn.curve.m_Curve.push_back(Keyframe<Quaternionf>(0.3f * float(i), Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)),
            Quaternionf(0.1f, 0.4f, 0.0f, -0.2f), Quaternionf(0.0f, 0.3f * float(i), 0.05f, -0.1f)));
    }
    source.GetRotationCurves().push_back(turn);
    // These bytes bypass the file and its reader, so the keys decoded from them are an independent
    // measure of what the load below must produce.
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    const std::vector<DecodedKey> keys = DecodePackedRotation(stored);
    ASSERT_EQ(keys.size(), 4u);

    AnimationClip& loaded = *ThroughFile(source, 17, false, true, 6);
    ASSERT_EQ(loaded.GetRotationCurves().size(), 1u);
    const AnimationCurveQuaternion& curve = loaded.GetRotationCurves()[0].curve;
    ASSERT_EQ(curve.m_Curve.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(curve.m_Curve[i].time, keys[i].time, 1e-6);
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(curve.m_Curve[i].value[c], keys[i].value[c], 1e-6);
            EXPECT_NEAR(curve.m_Curve[i].inSlope[c], keys[i].inSlope[c], 1e-6);
            EXPECT_NEAR(curve.m_Curve[i].outSlope[c], keys[i].outSlope[c], 1e-6);
        }
    }
    // Evaluated inside and outside the keys (held at both ends), component by component.
    for (int s = 0; s < 50; ++s)
    {
        // Runs from -0.5 to 1.4, around keys at 0 to 0.9.
        const double t = -0.5 + 1.9 * double(s) / 49.0;
        SCOPED_TRACE(t);
        const Quaternionf value = curve.Evaluate(float(t));
        for (int c = 0; c < 4; ++c)
        {
            dynamic_array<Keyframe<float>> component(kMemTempAlloc);
            for (const DecodedKey& key : keys)
                component.push_back(Keyframe<float>(float(key.time), float(key.value[c]), float(key.inSlope[c]), float(key.outSlope[c])));
            // The expected value is the plain Hermite result of each component, without
            // renormalising the quaternion.
            EXPECT_NEAR(value[c], Reference(component, int32_t(CurveWrapMode::Clamp), int32_t(CurveWrapMode::Clamp), t), 1e-6);
        }
    }
}
