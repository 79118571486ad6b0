/*
 * Turns animation curves into one block of 32-bit words. The Add functions append cubic keys to
 * the builder, in whatever order the caller supplies the curves; WriteStreamedClip then sorts
 * them, groups equal times into frames and copies them into memory from the blob allocator. The
 * words are a copy, so the builder can be destroyed once the write returns. A curve with n usable
 * keyframes gives n + 1 keys per component, or n when the first keyframe already sits at the
 * leading time.
 */
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// The key count before the append becomes the order number, so it stays unique and rising even if
// an earlier write has sorted the array.
void AddKey(StreamedClipBuilder& builder, float time, int32_t curve, float c0, float c1, float c2, float c3)
{
    builder.m_Keys.push_back(StreamedClipBuilderKey{time, curve, c0, c1, c2, c3, uint32_t(builder.m_Keys.size())});
}

// The traits supply the component count and accessor, so scalars, vectors and quaternions share
// one path. Keyframes at 0 and 1 give each component a key at the leading time, one at 0 for the
// segment and one at 1 for the held last value.
template<typename T>
void AddCurve(StreamedClipBuilder& builder, int32_t first, const AnimationCurve<T>& source)
{
    using Traits = typename AnimationCurve<T>::Traits;
    // The keyframes that can be ordered; the segments join neighbours among them.
    int32_t kept[2] = {-1, -1};  // first and last kept keyframe
    int32_t previous = -1;
    const int count = source.GetKeyCount();
    for (int i = 0; i < count; ++i)
    {
        const Keyframe<T>& key = source.GetKey(i);
        // A NaN time would break the ordering the sort relies on. Skipping leaves `previous`
        // alone, so with times 0, NaN and 2 a single segment joins 0 to 2.
        if (std::isnan(key.time))
        {
            ++builder.m_DroppedKeys;
            continue;
        }
        if (previous < 0)
        {
            kept[0] = i;
            if (key.time != kStreamedLeadingTime)
                for (int c = 0; c < Traits::ComponentCount; ++c)
                    AddKey(builder, kStreamedLeadingTime, first + c, 0.0f, 0.0f, 0.0f, Traits::Component(key.value, c));
        }
        else
        {
            AnimationCurveCache<T> segment;
            source.CalculateCacheSegment(segment, previous, i, 0.0f);
            const float start = source.GetKey(previous).time;
            for (int c = 0; c < Traits::ComponentCount; ++c)
                AddKey(builder, start, first + c, Traits::Component(segment.a, c), Traits::Component(segment.b, c),
                    Traits::Component(segment.c, c), Traits::Component(segment.d, c));
        }
        previous = i;
        kept[1] = i;
    }
    if (kept[1] < 0)
        return;
    // Without this key the cubic of the last segment would run on past its end.
    const Keyframe<T>& last = source.GetKey(kept[1]);
    for (int c = 0; c < Traits::ComponentCount; ++c)
        AddKey(builder, last.time, first + c, 0.0f, 0.0f, 0.0f, Traits::Component(last.value, c));
}

uint32_t FloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}
} // namespace

StreamedClipBuilder* CreateStreamedClipBuilder(uint32_t curveCount, uint32_t expectedKeys)
{
    // Raw memory and placement new: the builder must be released by DestroyStreamedClipBuilder,
    // which runs the destructor and frees under the same label.
    void* memory = AllocateMemory(sizeof(StreamedClipBuilder), alignof(StreamedClipBuilder), kMemTempAlloc,
        kAllocateOptionNone, __FILE__, __LINE__);
    StreamedClipBuilder* builder = new (memory) StreamedClipBuilder();
    builder->m_CurveCount = curveCount;
    if (expectedKeys != 0)
        builder->m_Keys.reserve(expectedKeys);
    return builder;
}

void DestroyStreamedClipBuilder(StreamedClipBuilder* builder)
{
    if (builder == nullptr)
        return;
    builder->~StreamedClipBuilder();
    FreeMemory(builder, kMemTempAlloc);
}

void AddStreamedFloatCurve(StreamedClipBuilder& builder, int32_t curve, const AnimationCurveFloat& source)
{
    AddCurve(builder, curve, source);
}

void AddStreamedVector3Curve(StreamedClipBuilder& builder, int32_t first, const AnimationCurveVector3& source)
{
    AddCurve(builder, first, source);
}

void AddStreamedQuaternionCurve(StreamedClipBuilder& builder, int32_t first, const AnimationCurveQuaternion& source)
{
    AddCurve(builder, first, source);
}

void AddStreamedSteppedCurve(StreamedClipBuilder& builder, int32_t curve, const float* times, const float* values,
    uint32_t count)
{
    bool first = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (std::isnan(times[i]))
        {
            ++builder.m_DroppedKeys;
            continue;
        }
        // The first usable value ignores its own time: times 0.5 and 1 with values 3 and 4 give 3
        // from the leading time on and 4 from 1 on.
        AddKey(builder, first ? kStreamedLeadingTime : times[i], curve, 0.0f, 0.0f, 0.0f, values[i]);
        first = false;
    }
}

// Adds no leading or closing key; a caller that wants values held outside the segment has to add
// those keys too.
void AddStreamedKeyFromSegment(StreamedClipBuilder& builder, int32_t curve, const AnimationCurveCache<float>& segment)
{
    if (std::isnan(segment.startTime))
    {
        ++builder.m_DroppedKeys;
        return;
    }
    AddKey(builder, segment.startTime, curve, segment.a, segment.b, segment.c, segment.d);
}

bool WriteStreamedClip(StreamedClipBuilder& builder, StreamedClip& clip, BlobAllocator& allocator)
{
    dynamic_array<StreamedClipBuilderKey>& keys = builder.m_Keys;
    // std::sort is not stable, so the order number decides between keys that share time and curve.
    std::sort(keys.begin(), keys.end(), [](const StreamedClipBuilderKey& a, const StreamedClipBuilderKey& b) {
        if (a.time != b.time)
            return a.time < b.time;
        if (a.curve != b.curve)
            return a.curve < b.curve;
        return a.order < b.order;
    });
    // Counted first so the block can be allocated once at its exact size: 8 keys at 3 distinct
    // times take 2 · 4 + 5 · 8 = 48 words.
    uint64_t frames = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (i == 0 || keys[i].time != keys[i - 1].time)
            ++frames;
    // Two header words per frame and the closing frame, five per key.
    const uint64_t wordCount = 2 * (frames + 1) + 5 * uint64_t(keys.size());
    // Keeps the byte size within 32 bits; the count is 64-bit, so it is compared before any
    // narrowing.
    if (wordCount > UINT32_MAX / 4)
        return false;
    void* memory = allocator.Allocate(size_t(wordCount) * 4, 4);
    if (memory == nullptr)
        return false;
    uint32_t* words = static_cast<uint32_t*>(memory);
    std::memset(words, 0, size_t(wordCount) * 4);
    uint64_t at = 0;
    for (size_t i = 0; i < keys.size();)
    {
        size_t end = i + 1;
        while (end < keys.size() && keys[end].time == keys[i].time)
            ++end;
        words[at++] = FloatWord(keys[i].time);
        words[at++] = uint32_t(end - i);
        for (; i < end; ++i)
        {
            const StreamedClipBuilderKey& key = keys[i];
            words[at++] = uint32_t(key.curve);
            words[at++] = FloatWord(key.c0);
            words[at++] = FloatWord(key.c1);
            words[at++] = FloatWord(key.c2);
            words[at++] = FloatWord(key.c3);
        }
    }
    words[at++] = FloatWord(std::numeric_limits<float>::infinity());
    words[at++] = 0;
    // The clip is changed only here, after both failure returns.
    clip.data.m_Data.Set(words);
    clip.data.m_Count = uint32_t(wordCount);
    clip.curveCount = builder.m_CurveCount;
    return true;
}
