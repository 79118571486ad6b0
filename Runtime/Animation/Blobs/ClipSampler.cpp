#include "Runtime/Animation/Blobs/ClipSampler.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Clip.h"

namespace
{
constexpr uint32_t kFrameHeaderWords = 2;
constexpr uint32_t kKeyWords = 5;

float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

void ApplyStreamedFrames(const StreamedClip& streamed, ClipSamplerCache& cache, float time)
{
    const uint32_t* words = streamed.data.data();
    const uint64_t wordCount = streamed.data.size();
    if (time < cache.m_LastTime)
    {
        cache.m_Position = 0;
        cache.m_LastTime = -std::numeric_limits<float>::infinity();
    }
    if (time == cache.m_LastTime)
        return;
    uint64_t word = cache.m_Position / 4;
    while (word + kFrameHeaderWords <= wordCount)
    {
        const float frameTime = WordAsFloat(words[word]);
        if (!(frameTime <= time))
            break;
        const int32_t keyCount = static_cast<int32_t>(words[word + 1]);
        const uint64_t end = word + kFrameHeaderWords + uint64_t(keyCount > 0 ? keyCount : 0) * kKeyWords;
        // A frame without keys or past the data would leave the walk nowhere to go on from.
        if (keyCount < 1 || end > wordCount)
            break;
        for (uint64_t key = word + kFrameHeaderWords; key < end; key += kKeyWords)
        {
            const uint32_t curve = words[key];
            if (curve >= cache.m_CurveCount)
                continue;
            cache.m_Keys[curve] = StreamedKeyEntry{frameTime, WordAsFloat(words[key + 1]), WordAsFloat(words[key + 2]),
                WordAsFloat(words[key + 3]), WordAsFloat(words[key + 4])};
        }
        word = end;
    }
    cache.m_Position = word * 4;
    cache.m_LastTime = time;
}

void SampleDense(const DenseClip& dense, float time, float* values)
{
    const uint32_t curves = dense.m_CurveCount;
    if (curves == 0)
        return;
    if (dense.m_FrameCount < 1 || uint64_t(dense.m_FrameCount) * curves > dense.m_SampleArray.size())
    {
        for (uint32_t c = 0; c < curves; ++c)
            values[c] = 0.0f;
        return;
    }
    const int64_t last = dense.m_FrameCount - 1;
    float p = (time - dense.m_BeginTime) * dense.m_SampleRate;
    if (std::isnan(p))
        p = 0.0f;
    // Rows outside [-1, last + 1] clamp to the same row as those ends; capping keeps the
    // conversion defined.
    const float whole = std::trunc(p);
    const float capped = whole < -1.0f ? -1.0f : (whole > float(last + 1) ? float(last + 1) : whole);
    const int64_t i = static_cast<int64_t>(capped);
    const float q = p - whole;
    const int64_t row0 = i < 0 ? 0 : (i > last ? last : i);
    const int64_t row1 = i + 1 < 0 ? 0 : (i + 1 > last ? last : i + 1);
    const float* r0 = dense.m_SampleArray.data() + row0 * curves;
    const float* r1 = dense.m_SampleArray.data() + row1 * curves;
    for (uint32_t c = 0; c < curves; ++c)
        values[c] = r0[c] + (r1[c] - r0[c]) * q;
}
} // namespace

ClipSamplerCache* CreateClipSamplerCache(const Clip& clip, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipSamplerCache), alignof(ClipSamplerCache));
    if (memory == nullptr)
        return nullptr;
    const uint32_t curves = clip.m_StreamedClip.curveCount;
    StreamedKeyEntry* keys = nullptr;
    if (curves != 0)
    {
        keys = static_cast<StreamedKeyEntry*>(allocator.Allocate(sizeof(StreamedKeyEntry) * size_t(curves), 4));
        if (keys == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        std::memset(keys, 0, sizeof(StreamedKeyEntry) * size_t(curves));
    }
    return new (memory) ClipSamplerCache{keys, curves, 0, -std::numeric_limits<float>::infinity()};
}

void DestroyClipSamplerCache(ClipSamplerCache* cache, BlobAllocator& allocator)
{
    if (cache == nullptr)
        return;
    allocator.Deallocate(cache->m_Keys);
    allocator.Deallocate(cache);
}

void SampleClip(const Clip& clip, ClipSamplerCache& cache, float time, float* values)
{
    ApplyStreamedFrames(clip.m_StreamedClip, cache, time);
    for (uint32_t c = 0; c < cache.m_CurveCount; ++c)
    {
        const StreamedKeyEntry& key = cache.m_Keys[c];
        const float u = time - key.time;
        values[c] = ((key.a * u + key.b) * u + key.c) * u + key.d;
    }
    values += cache.m_CurveCount;
    SampleDense(clip.m_DenseClip, time, values);
    values += clip.m_DenseClip.m_CurveCount;
    const uint32_t constants = clip.m_ConstantClip.data.size();
    for (uint32_t c = 0; c < constants; ++c)
        values[c] = clip.m_ConstantClip.data[c];
}
