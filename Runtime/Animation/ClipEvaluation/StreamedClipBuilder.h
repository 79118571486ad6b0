#pragma once
// Builds the streamed form of a clip from curves: one cubic key per curve segment (with a key
// holding the first value from the lowest finite time on, and one holding the last value from the
// last key on), all keys sorted by time and then curve, keys of one time grouped into a frame, and
// the stream closed by the keyless frame at +infinity. Keyframes whose time is NaN cannot be
// ordered and are left out (counted). The player reads finished streams; this serves tools and
// tests that need one from curves. One thread per builder.
#include <cstdint>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class BlobAllocator;
struct StreamedClip;

/// A key of the stream: from `time` on, curve `curve` is ((c0·u + c1)·u + c2)·u + c3, u = t − time.
struct StreamedClipBuilderKey
{
    float time;
    int32_t curve;
    float c0;
    float c1;
    float c2;
    float c3;
    /// The order keys were added in, which decides between keys of one time and curve.
    uint32_t order;
};

struct StreamedClipBuilder
{
    dynamic_array<StreamedClipBuilderKey> m_Keys{kMemTempAlloc};
    uint32_t m_CurveCount = 0;
    /// Keyframes and stepped values left out for a NaN time.
    uint32_t m_DroppedKeys = 0;
};

/// The first key time of every curve that does not start there: the lowest finite float.
constexpr float kStreamedLeadingTime = -3.4028235e38f;

/// A builder under "TempAlloc", with room for `expectedKeys` keys.
StreamedClipBuilder* CreateStreamedClipBuilder(uint32_t curveCount, uint32_t expectedKeys);
/// Null is ignored.
void DestroyStreamedClipBuilder(StreamedClipBuilder* builder);

void AddStreamedFloatCurve(StreamedClipBuilder& builder, int32_t curve, const AnimationCurveFloat& source);
/// Curves first, first + 1 and first + 2 for x, y and z.
void AddStreamedVector3Curve(StreamedClipBuilder& builder, int32_t first, const AnimationCurveVector3& source);
/// Curves first to first + 3 for x, y, z and w.
void AddStreamedQuaternionCurve(StreamedClipBuilder& builder, int32_t first, const AnimationCurveQuaternion& source);
/// Value i from time i on (value 0 from the leading time).
void AddStreamedSteppedCurve(StreamedClipBuilder& builder, int32_t curve, const float* times, const float* values,
    uint32_t count);
/// One key from a float segment's start time and coefficients.
void AddStreamedKeyFromSegment(StreamedClipBuilder& builder, int32_t curve, const AnimationCurveCache<float>& segment);

/// Sorts the keys and writes the stream into `clip` (its words from `allocator`, the curve count
/// the builder's). False, the clip left as it was, when the allocator has no room.
bool WriteStreamedClip(StreamedClipBuilder& builder, StreamedClip& clip, BlobAllocator& allocator);
