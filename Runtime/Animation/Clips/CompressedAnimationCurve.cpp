/*
 * Turns rotation curves into bit-packed records and back. The two list functions size their output
 * to the input, so index i is the same curve on both sides, and hand each entry to Compress or
 * Decompress. Decompress asks IsConsistent before it unpacks, because its buffers are sized from
 * stored counts. The round trip loses precision, and any shift applied to negative times is not
 * recorded.
 */
#include "Runtime/Animation/Clips/CompressedAnimationCurve.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
constexpr int32_t kRotationSlopeBits = 6;
constexpr float kRotationNegativeTimeTolerance = -0.00001f;

/// The time in whole hundredths above `offset`, truncated; a NaN gives 0 and a time beyond the
/// 32-bit range its end, so that the conversion is always defined.
uint32_t HundredthsAbove(float time, float offset)
{
    // With offset 0, a time of 1.239 s gives 123.9 and is stored as 123, so it comes back as 1.23
    // s.
    const float hundredths = (time - offset) * 100.0f;
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // here.
    if (!(hundredths >= 0.0f))
        return 0;
    // This is 2^32, which a float holds exactly, unlike UINT32_MAX. Converting a value this large
    // to 32 bits would be undefined.
    if (hundredths >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(hundredths);
}
} // namespace

void CompressedAnimationCurve::Compress(const QuaternionCurve& record)
{
    const AnimationCurveQuaternion::KeyArray& keys = record.curve.GetKeys();
    const uint32_t n = static_cast<uint32_t>(keys.size());

    // Starting from 0 means only negative times move the curve. Keys at -0.5, 0 and 1 s become 0,
    // 50 and 150 and are read back as 0, 0.5 and 1.5 s, while a curve that starts at 0.5 s keeps
    // its start.
    float offset = 0.0f;
    for (const auto& key : keys)
        if (key.time < offset)
            offset = key.time;
    dynamic_array<uint32_t> times(kMemTempAlloc);
    times.resize_uninitialized(n);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t q = HundredthsAbove(keys[i].time, offset);
        // Decreasing times wrap in 32 bits and come back through the same wrap.
        times[i] = q - previous;
        previous = q;
    }
    PackInts32(m_Times, times.data(), n);

    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(n) * 4);
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(size_t(n) * 8);
    bool outSlopesDiffer = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Quaternionf& v = keys[i].value;
        const Quaternionf& in = keys[i].inSlope;
        const Quaternionf& out = keys[i].outSlope;
        const float valueParts[4] = {v.x, v.y, v.z, v.w};
        const float inParts[4] = {in.x, in.y, in.z, in.w};
        const float outParts[4] = {out.x, out.y, out.z, out.w};
        for (int c = 0; c < 4; ++c)
        {
            values[size_t(i) * 4 + c] = valueParts[c];
            slopes[size_t(i) * 4 + c] = inParts[c];
            // The out-slopes fill the second half of the buffer: with 3 keys, those of key 1 start
            // at 12 + 4 = 16.
            slopes[size_t(n) * 4 + size_t(i) * 4 + c] = outParts[c];
            // A NaN slope counts as different, even against another NaN, so the out-slopes are
            // then stored as well.
            if (!(outParts[c] == inParts[c]))
                outSlopesDiffer = true;
        }
    }
    PackQuats(m_Values, values.data(), n);
    // When the slopes match throughout, only the first half is packed; the reader tells the two
    // forms apart by the item count.
    const uint32_t slopeCount = outSlopesDiffer ? 8 * n : 4 * n;
    PackFloats(m_Slopes, slopes.data(), 1, 4, slopeCount, kRotationSlopeBits, false);

    m_PreInfinity = record.curve.m_PreInfinity;
    m_PostInfinity = record.curve.m_PostInfinity;
    m_Path = record.path;
}

bool CompressedAnimationCurve::IsConsistent() const
{
    // The number of times is taken as the key count, and the other two vectors are measured
    // against it.
    const uint32_t n = m_Times.m_NumItems;
    if (!PackedDataHolds(m_Times.m_Data.size(), n, m_Times.m_BitSize, 32))
        return false;
    if (m_Values.m_NumItems != n || !PackedDataHolds(m_Values.m_Data.size(), n, 32, 32))
        return false;
    // Compared in 64 bits because 8 * n can wrap: 536870912 keys would give 0 in 32 bits and match
    // an empty slope vector.
    const uint64_t slopes = m_Slopes.m_NumItems;
    if (slopes != 4 * uint64_t(n) && slopes != 8 * uint64_t(n))
        return false;
    return PackedDataHolds(m_Slopes.m_Data.size(), m_Slopes.m_NumItems, m_Slopes.m_BitSize, 24);
}

bool CompressedAnimationCurve::Decompress(QuaternionCurve& record) const
{
    record.path = m_Path;
    AnimationCurveQuaternion::KeyArray& keys = record.curve.GetKeys();
    const bool consistent = IsConsistent();
    // An inconsistent record is treated as having no keys, so nothing is unpacked, yet the path
    // and infinity modes are still restored.
    const uint32_t n = consistent ? m_Times.m_NumItems : 0;
    keys.resize_uninitialized(n);
    if (n != 0)
    {
        dynamic_array<uint32_t> times(kMemTempAlloc);
        times.resize_uninitialized(n);
        UnpackInts32(m_Times, times.data());
        dynamic_array<float> values(kMemTempAlloc);
        values.resize_uninitialized(size_t(n) * 4);
        UnpackQuats(m_Values, values.data());
        dynamic_array<float> slopes(kMemTempAlloc);
        slopes.resize_uninitialized(m_Slopes.m_NumItems);
        UnpackFloats(m_Slopes, slopes.data(), 1, 4, 0, -1);
        // With only 4 * n slopes stored the base is 0, so each out-slope is read from the key's
        // in-slope.
        const size_t outBase = m_Slopes.m_NumItems == 8 * uint64_t(n) ? size_t(n) * 4 : 0;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            // Unsigned wrapping undoes the differences exactly: 50 followed by 30 is stored as 50
            // and 4294967276, and the sum wraps back to 30.
            sum += times[i];
            auto& key = keys[i];
            // Scaled in double because a float cannot hold every count above 2^24; the result is
            // rounded to float only once.
            key.time = static_cast<float>(double(sum) * 0.01);
            const float* v = &values[size_t(i) * 4];
            const float* in = &slopes[size_t(i) * 4];
            const float* out = &slopes[outBase + size_t(i) * 4];
            key.value = Quaternionf(v[0], v[1], v[2], v[3]);
            key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
            key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        }
    }
    record.curve.m_PreInfinity = m_PreInfinity;
    record.curve.InvalidateCache();
    record.curve.m_PostInfinity = m_PostInfinity;
    record.curve.InvalidateCache();
    return consistent;
}

void CompressRotationCurves(const char* clipName, int32_t clipInstanceID, const dynamic_array<QuaternionCurve>& curves,
    dynamic_array<CompressedAnimationCurve>& out)
{
    out.resize_initialized(curves.size());
    bool toldNegative = false;
    for (size_t i = 0; i < curves.size(); ++i)
    {
        const AnimationCurveQuaternion& curve = curves[i].curve;
        // Looks at the first key only, which is the earliest when the keys are in time order. The
        // flag limits the log to one message per call, however many curves qualify.
        if (!toldNegative && curve.GetKeyCount() > 0 && curve.GetKey(0).time < kRotationNegativeTimeTolerance)
        {
            toldNegative = true;
            const core::string message = FormatString("Animation Clip %s contains negative time keys. This may cause "
                                                      "your animation to look wrong, as negative time keys are not "
                                                      "supported in compressed animation clips!",
                clipName);
            ReportLogEntry(message.c_str(), 0, "", 0, kLogModeLog, clipInstanceID);
        }
        out[i].Compress(curves[i]);
    }
}

void DecompressRotationCurves(const char* clipName, int32_t clipInstanceID,
    const dynamic_array<CompressedAnimationCurve>& records, dynamic_array<QuaternionCurve>& curves)
{
    // Each record owns the slot of its index. A corrupt one is logged and the loop goes on, so the
    // curves after it keep their places.
    curves.resize_initialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        if (!records[i].Decompress(curves[i]))
        {
            const core::string message = FormatString("AnimationClip '%s' has a corrupt compressed rotation curve for '%s'",
                clipName, records[i].m_Path.c_str());
            ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, clipInstanceID);
        }
}
