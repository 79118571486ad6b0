/*
 * Evaluates a clip's streamed, dense and constant curves at a time, and makes and frees the
 * records this needs. SampleClip writes the three groups one after another into one float array,
 * and SampleClipCurve subtracts the same group sizes from an index to find its curve. Only the
 * streamed group keeps state between samples: a seek copies keys from the word stream into
 * per-curve cursors, and evaluation then reads the cursors alone. Streamed and constant counts
 * come from the cache and the dense count from the clip, so a cache belongs with the clip it was
 * made for.
 */
#include "Runtime/Animation/Blobs/ClipSampler.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Clip.h"

namespace
{
// A frame is its time and key count, then its keys, each a curve index and four coefficients;
// three keys make 2 + 3 · 5 = 17 words.
constexpr uint32_t kFrameHeaderWords = 2;
constexpr uint32_t kKeyWords = 5;
// Lies below every finite time, so the first seek to one walks forward from the start.
constexpr float kFreshTime = -std::numeric_limits<float>::infinity();

float WordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

float CursorValue(const StreamedKeyEntry& key, float time)
{
    // The polynomial runs on the time since the key: with key time 1, a and b 0, c 2 and d 3, time
    // 1.5 gives 0.5 · 2 + 3 = 4. A zeroed cursor gives 0 at any finite time.
    const float u = time - key.time;
    return ((key.a * u + key.b) * u + key.c) * u + key.d;
}

bool AllocateCursors(uint32_t count, StreamedClipCache& cache, BlobAllocator& allocator)
{
    // This overwrites the cursor pointer without freeing it, so a cache that still owns cursors
    // has to be destroyed first.
    cache = StreamedClipCache{nullptr, 0, kFreshTime, 0};
    if (count == 0)
        return true;
    void* memory = allocator.Allocate(sizeof(StreamedKeyEntry) * size_t(count), 4);
    if (memory == nullptr)
        return false;
    std::memset(memory, 0, sizeof(StreamedKeyEntry) * size_t(count));
    cache.m_Cursors = static_cast<StreamedKeyEntry*>(memory);
    cache.m_CursorCount = count;
    return true;
}

uint32_t ConstantsOf(const Clip& clip, const ClipSampleCache& cache)
{
    // Bounds the copy by what the clip stores: a cache count of 5 against 3 stored constants gives
    // 3, and a negative count gives 0.
    const uint32_t stored = clip.m_ConstantClip.data.size();
    return cache.m_ConstantCount < 0 ? 0 : (uint32_t(cache.m_ConstantCount) < stored ? uint32_t(cache.m_ConstantCount) : stored);
}

ClipSampleCache* NewCache(uint32_t cursors, int32_t constants, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipSampleCache), 8);
    if (memory == nullptr)
        return nullptr;
    ClipSampleCache* cache = new (memory) ClipSampleCache{};
    if (!AllocateCursors(cursors, cache->m_Streamed, allocator))
    {
        // The record is handed back when its cursors cannot be had, so callers get a complete
        // cache or null.
        allocator.Deallocate(memory);
        return nullptr;
    }
    cache->m_ConstantCount = constants;
    return cache;
}
} // namespace

bool CreateStreamedClipCursors(const StreamedClip& streamed, StreamedClipCache& cache, BlobAllocator& allocator)
{
    return AllocateCursors(streamed.curveCount, cache, allocator);
}

bool CloneStreamedClipCursors(const StreamedClipCache& cache, StreamedClipCache& clone, BlobAllocator& allocator)
{
    return AllocateCursors(cache.m_CursorCount, clone, allocator);
}

void DestroyStreamedClipCursors(StreamedClipCache& cache, BlobAllocator& allocator)
{
    allocator.Deallocate(cache.m_Cursors);
    cache.m_Cursors = nullptr;
    cache.m_CursorCount = 0;
}

float SeekStreamedClip(const StreamedClip& streamed, StreamedClipCache& cache, float time)
{
    // A NaN time compares with nothing: stored as the cached time it would keep every later time
    // from restarting the walk, so it moves nothing.
    if (time == cache.m_Time || std::isnan(time))
        return time;
    // A cursor holds one key and the stream is read forward only, so an earlier time has to replay
    // the frames from position 0.
    if (time < cache.m_Time)
    {
        cache.m_Time = kFreshTime;
        cache.m_Position = 0;
    }
    const uint32_t* words = streamed.data.data();
    const uint64_t wordCount = streamed.data.size();
    // The cache counts in bytes, the walk in 32-bit words.
    uint64_t word = cache.m_Position / 4;
    while (word + kFrameHeaderWords <= wordCount)
    {
        const float frameTime = WordAsFloat(words[word]);
        // Written as a negated comparison so that a NaN frame time also ends the walk.
        if (!(frameTime <= time))
            break;
        const int32_t keyCount = static_cast<int32_t>(words[word + 1]);
        // Computed in 64 bits so that a huge key count cannot wrap and slip under the bounds
        // check; a negative count adds nothing here and is stopped below.
        const uint64_t end = word + kFrameHeaderWords + uint64_t(keyCount > 0 ? keyCount : 0) * kKeyWords;
        // The closing frame has no keys; a frame past the data leaves nowhere to go on from.
        if (keyCount < 1 || end > wordCount)
            break;
        for (uint64_t key = word + kFrameHeaderWords; key < end; key += kKeyWords)
        {
            // A key for a curve without a cursor is skipped, while the rest of its frame still
            // applies.
            const uint32_t curve = words[key];
            if (curve >= cache.m_CursorCount)
                continue;
            // Later frames overwrite earlier ones, leaving each cursor with the last key reached.
            // The frame time becomes the key's origin, so the value there is d.
            cache.m_Cursors[curve] = StreamedKeyEntry{frameTime, WordAsFloat(words[key + 1]), WordAsFloat(words[key + 2]),
                WordAsFloat(words[key + 3]), WordAsFloat(words[key + 4])};
        }
        word = end;
    }
    // Points at the first frame not applied, where the next seek to a later time resumes.
    cache.m_Position = uint32_t(word * 4);
    cache.m_Time = time;
    return time;
}

void SampleStreamedClip(const StreamedClip& streamed, StreamedClipCache& cache, float* values, float time)
{
    // The seek has to come first, since the loop reads only the cursors. A NaN time leaves them
    // unmoved, but the values come out NaN.
    SeekStreamedClip(streamed, cache, time);
    for (uint32_t c = 0; c < cache.m_CursorCount; ++c)
        values[c] = CursorValue(cache.m_Cursors[c], time);
}

float SampleStreamedClipCurve(const StreamedClip& streamed, StreamedClipCache& cache, uint32_t curve, float time)
{
    SeekStreamedClip(streamed, cache, time);
    return curve < cache.m_CursorCount ? CursorValue(cache.m_Cursors[curve], time) : 0.0f;
}

DenseClipRows DenseClipFrames(const DenseClip& dense, float time)
{
    const uint32_t curves = dense.m_CurveCount;
    // The product is taken in 64 bits, so it cannot wrap and let through a sample array that is
    // too short.
    if (curves == 0 || dense.m_FrameCount < 1 || uint64_t(dense.m_FrameCount) * curves > dense.m_SampleArray.size())
        return DenseClipRows{nullptr, nullptr, 0.0f};
    // With 10 frames at rate 30 from begin time 0, time 0.05 gives p = 1.5: rows 1 and 2, fraction
    // 0.5. Time 1 gives p = 30, capped to 10, and both rows are row 9.
    const int64_t last = dense.m_FrameCount - 1;
    float p = (time - dense.m_BeginTime) * dense.m_SampleRate;
    if (std::isnan(p))
        p = 0.0f;
    // Rows outside [-1, last + 1] clamp to the same row as those ends; capping keeps the
    // conversion defined.
    const float whole = std::trunc(p);
    const float capped = whole < -1.0f ? -1.0f : (whole > float(last + 1) ? float(last + 1) : whole);
    const int64_t i = static_cast<int64_t>(capped);
    const int64_t row0 = i < 0 ? 0 : (i > last ? last : i);
    const int64_t row1 = i + 1 < 0 ? 0 : (i + 1 > last ? last : i + 1);
    const float* samples = dense.m_SampleArray.data();
    // Past either end both rows are the end row, so an infinite fraction must not meet a zero
    // difference there.
    float fraction = p - whole;
    if (std::isinf(p))
        fraction = 0.0f;
    return DenseClipRows{samples + row0 * curves, samples + row1 * curves, fraction};
}

void SampleDenseClip(const DenseClip& dense, float* values, float time)
{
    const DenseClipRows rows = DenseClipFrames(dense, time);
    const uint32_t curves = dense.m_CurveCount;
    // Unusable frames still write 0 for each curve, so the caller's array is filled either way.
    for (uint32_t c = 0; c < curves; ++c)
        values[c] = rows.row0 != nullptr ? rows.row0[c] + (rows.row1[c] - rows.row0[c]) * rows.fraction : 0.0f;
}

float SampleDenseClipCurve(const DenseClip& dense, uint32_t curve, float time)
{
    const DenseClipRows rows = DenseClipFrames(dense, time);
    if (rows.row0 == nullptr || curve >= dense.m_CurveCount)
        return 0.0f;
    return rows.row0[curve] + (rows.row1[curve] - rows.row0[curve]) * rows.fraction;
}

void DestroyStreamedClipData(StreamedClip& streamed, BlobAllocator& allocator)
{
    if (!streamed.data.m_Data.IsNull())
        allocator.Deallocate(streamed.data.data());
    // Emptying the array makes a second call free nothing.
    streamed.data.m_Data.Set(nullptr);
    streamed.data.m_Count = 0;
}

void DestroyDenseClipSamples(DenseClip& dense, BlobAllocator& allocator)
{
    if (!dense.m_SampleArray.m_Data.IsNull())
        allocator.Deallocate(dense.m_SampleArray.data());
    dense.m_SampleArray.m_Data.Set(nullptr);
    dense.m_SampleArray.m_Count = 0;
}

ClipSampleCache* CreateClipSampleCache(const Clip& clip, BlobAllocator& allocator)
{
    return NewCache(clip.m_StreamedClip.curveCount, int32_t(clip.m_ConstantClip.data.size()), allocator);
}

ClipSampleCache* CreateClipSampleCacheForCount(const Clip& clip, uint32_t total, BlobAllocator& allocator)
{
    // Signed 64-bit, because the total may be smaller than the other groups: with 4 dense and 3
    // streamed curves, a total of 10 leaves 3 constants and a total of 5 gives −2, taken as 0.
    const int64_t constants = int64_t(total) - clip.m_DenseClip.m_CurveCount - clip.m_StreamedClip.curveCount;
    return NewCache(clip.m_StreamedClip.curveCount, constants < 0 ? 0 : int32_t(constants), allocator);
}

ClipSampleCache* CloneClipSampleCache(const ClipSampleCache& cache, BlobAllocator& allocator)
{
    return NewCache(cache.m_Streamed.m_CursorCount, cache.m_ConstantCount, allocator);
}

void DestroyClipSampleCache(ClipSampleCache* cache, BlobAllocator& allocator)
{
    if (cache == nullptr)
        return;
    // The cursors go first, because their pointer lives in the record freed next.
    DestroyStreamedClipCursors(cache->m_Streamed, allocator);
    allocator.Deallocate(cache);
}

ClipSampleValues* CreateClipSampleValues(const Clip& clip, BlobAllocator& allocator)
{
    return CreateClipSampleValuesForCount(clip.GetCurveCount(), allocator);
}

ClipSampleValues* CreateClipSampleValuesForCount(uint64_t count, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipSampleValues), 8);
    if (memory == nullptr)
        return nullptr;
    ClipSampleValues* values = new (memory) ClipSampleValues{nullptr};
    if (count == 0)
        return values;
    // A count beyond 32 bits is treated like a failed allocation, so the record is released below
    // and the caller gets null.
    void* floats = count <= UINT32_MAX ? allocator.Allocate(sizeof(float) * size_t(count), 4) : nullptr;
    if (floats == nullptr)
    {
        allocator.Deallocate(memory);
        return nullptr;
    }
    std::memset(floats, 0, sizeof(float) * size_t(count));
    values->m_Values = static_cast<float*>(floats);
    return values;
}

void DestroyClipSampleValues(ClipSampleValues* values, BlobAllocator& allocator)
{
    if (values == nullptr)
        return;
    allocator.Deallocate(values->m_Values);
    allocator.Deallocate(values);
}

Clip* CreateClip(BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Clip), 8);
    return memory != nullptr ? new (memory) Clip() : nullptr;
}

void DestroyClip(Clip* clip, BlobAllocator& allocator)
{
    if (clip == nullptr)
        return;
    // Both arrays are reached through the record, so they are freed before it.
    DestroyStreamedClipData(clip->m_StreamedClip, allocator);
    DestroyDenseClipSamples(clip->m_DenseClip, allocator);
    allocator.Deallocate(clip);
}

void SampleClip(const Clip& clip, float time, ClipSampleCache& cache, float* values)
{
    // Each group moves the output pointer on by its own size: with 3 streamed and 2 dense curves,
    // the constants start at values[5].
    if (cache.m_Streamed.m_CursorCount != 0)
    {
        SampleStreamedClip(clip.m_StreamedClip, cache.m_Streamed, values, time);
        values += cache.m_Streamed.m_CursorCount;
    }
    if (clip.m_DenseClip.m_CurveCount != 0)
    {
        SampleDenseClip(clip.m_DenseClip, values, time);
        values += clip.m_DenseClip.m_CurveCount;
    }
    const uint32_t constants = ConstantsOf(clip, cache);
    if (constants != 0)
        std::memcpy(values, clip.m_ConstantClip.data.data(), sizeof(float) * constants);
}

float SampleClipCurve(const Clip& clip, ClipSampleCache& cache, uint32_t index, float time)
{
    const uint32_t streamed = cache.m_Streamed.m_CursorCount;
    if (index < streamed)
        return SampleStreamedClipCurve(clip.m_StreamedClip, cache.m_Streamed, index, time);
    // Cannot go below 0, as smaller indices returned above. With 3 streamed and 2 dense curves,
    // index 6 becomes 3 here and then constant 1.
    const uint64_t dense = uint64_t(index) - streamed;
    if (dense < clip.m_DenseClip.m_CurveCount)
        return SampleDenseClipCurve(clip.m_DenseClip, uint32_t(dense), time);
    const uint64_t constant = dense - clip.m_DenseClip.m_CurveCount;
    return constant < ConstantsOf(clip, cache) ? clip.m_ConstantClip.data[constant] : 0.0f;
}
