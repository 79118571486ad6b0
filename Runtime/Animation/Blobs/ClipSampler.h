#pragma once
// Sampling a clip blob: the value of every clip curve (streamed, then dense, then constant) at a
// time. Streamed frames are walked forward from the last sample: a frame is applied while its time
// does not exceed the sample time, a sample earlier than the last one starts again from the first
// frame, and a sample at the last time applies nothing new. The cache is made once per clip and
// sampling allocates nothing. A frame that breaks the blob's rules (no keys, a curve index out of
// range, words past the data) stops the walk or is passed by: the sampler never reads or writes
// outside the blob and the cache. One thread per cache.
#include <cstdint>

class BlobAllocator;
struct Clip;

/// The key in effect for one streamed curve: ((a·u + b)·u + c)·u + d with u = t − time.
struct StreamedKeyEntry
{
    float time;
    float a;
    float b;
    float c;
    float d;
};

struct ClipSamplerCache
{
    StreamedKeyEntry* m_Keys;
    uint32_t m_CurveCount;
    /// Byte position of the next frame in the streamed data.
    uint64_t m_Position;
    /// −∞ before the first sample.
    float m_LastTime;
};

/// A cache for `clip` with every entry zero, from `allocator`; null when it has no room.
ClipSamplerCache* CreateClipSamplerCache(const Clip& clip, BlobAllocator& allocator);
/// Null is ignored.
void DestroyClipSamplerCache(ClipSamplerCache* cache, BlobAllocator& allocator);

/// Writes the value of every clip curve at `time` into `values` (room for the clip's curve count).
void SampleClip(const Clip& clip, ClipSamplerCache& cache, float time, float* values);
