#pragma once
// Sampling a clip blob: the value of every clip curve (streamed, then dense, then constant) at a
// time. Streamed frames are walked forward from the last sample: a frame is applied while its time
// does not exceed the sample time, a sample earlier than the last one starts again from the first
// frame, and a sample at the last time applies nothing new. The walk stops at a frame without keys
// (the stream's closing frame at +infinity) and at the end of the data, so no time passes the
// close. Dense curves blend the two rows around the time. The records are made once per clip
// through the caller's allocator and sampling allocates nothing. The sampler never reads or writes
// outside the blob and its records whatever the blob holds; ValidateClipCurves says whether the
// blob also means what it says. One thread per cache.
#include <cstdint>

class BlobAllocator;
struct Clip;
struct DenseClip;
struct StreamedClip;

/// The key in effect for one streamed curve: ((a·u + b)·u + c)·u + d with u = t − time.
struct StreamedKeyEntry
{
    float time;
    float a;
    float b;
    float c;
    float d;
};

/// The streamed reader's state: one cursor per streamed curve, the time of the last seek (−∞ when
/// fresh) and the byte position of the next frame.
struct StreamedClipCache
{
    StreamedKeyEntry* m_Cursors;
    uint32_t m_CursorCount;
    float m_Time;
    uint32_t m_Position;
};

struct ClipSampleCache
{
    StreamedClipCache m_Streamed;
    /// The constant values each sample copies (a prefix of the clip's constants).
    int32_t m_ConstantCount;
};

/// One float per clip curve, streamed first, then dense, then constant; null without curves.
struct ClipSampleValues
{
    float* m_Values;
};

static_assert(sizeof(StreamedKeyEntry) == 20 && sizeof(StreamedClipCache) == 24, "a cursor is five floats");
static_assert(sizeof(ClipSampleCache) == 32 && sizeof(ClipSampleValues) == 8, "sample records");

/// Zeroed cursors for the stream's curves (none for 0), time −∞, position 0. False when the
/// allocator has no room (the cache then holds no cursors).
bool CreateStreamedClipCursors(const StreamedClip& streamed, StreamedClipCache& cache, BlobAllocator& allocator);
/// The same, sized by `cache`'s count.
bool CloneStreamedClipCursors(const StreamedClipCache& cache, StreamedClipCache& clone, BlobAllocator& allocator);
void DestroyStreamedClipCursors(StreamedClipCache& cache, BlobAllocator& allocator);
/// Moves the cursors to `time` and returns it.
float SeekStreamedClip(const StreamedClip& streamed, StreamedClipCache& cache, float time);
/// One value per cursor, in curve order.
void SampleStreamedClip(const StreamedClip& streamed, StreamedClipCache& cache, float* values, float time);
/// The value of one streamed curve (0 for a curve past the cursors).
float SampleStreamedClipCurve(const StreamedClip& streamed, StreamedClipCache& cache, uint32_t curve, float time);

/// The two rows a dense time blends and the fraction of the second; null rows for a clip whose
/// frames or samples cannot hold its curves.
struct DenseClipRows
{
    const float* row0;
    const float* row1;
    float fraction;
};
DenseClipRows DenseClipFrames(const DenseClip& dense, float time);
void SampleDenseClip(const DenseClip& dense, float* values, float time);
float SampleDenseClipCurve(const DenseClip& dense, uint32_t curve, float time);

/// Free the stream's words, respectively the dense samples, when present, and empty the array.
void DestroyStreamedClipData(StreamedClip& streamed, BlobAllocator& allocator);
void DestroyDenseClipSamples(DenseClip& dense, BlobAllocator& allocator);

/// A cache copying every constant of `clip`, or `total` − streamed − dense of them. Null when the
/// allocator has no room.
ClipSampleCache* CreateClipSampleCache(const Clip& clip, BlobAllocator& allocator);
ClipSampleCache* CreateClipSampleCacheForCount(const Clip& clip, uint32_t total, BlobAllocator& allocator);
/// A fresh cache of the same counts: its stream starts from the beginning again.
ClipSampleCache* CloneClipSampleCache(const ClipSampleCache& cache, BlobAllocator& allocator);
/// Null is ignored.
void DestroyClipSampleCache(ClipSampleCache* cache, BlobAllocator& allocator);

/// Zeroed values for the clip's curves, or for `count` of them.
ClipSampleValues* CreateClipSampleValues(const Clip& clip, BlobAllocator& allocator);
ClipSampleValues* CreateClipSampleValuesForCount(uint64_t count, BlobAllocator& allocator);
void DestroyClipSampleValues(ClipSampleValues* values, BlobAllocator& allocator);

/// An empty clip record (every count and pointer 0).
Clip* CreateClip(BlobAllocator& allocator);
/// Frees the stream's words, the dense samples and the record; the constants are their owner's.
void DestroyClip(Clip* clip, BlobAllocator& allocator);

/// Writes the value of every curve at `time` into `values` (room for the clip's curve count; the
/// constants the cache copies).
void SampleClip(const Clip& clip, float time, ClipSampleCache& cache, float* values);
/// The value of curve `index` in the sampling order (0 past the clip's curves).
float SampleClipCurve(const Clip& clip, ClipSampleCache& cache, uint32_t index, float time);
