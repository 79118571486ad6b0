/*
 * Moves blocks of staged nodes to the node array with streaming stores and decides from the
 * array's size whether that is worthwhile. Commit calls MoveStaged for each full block, and Finish
 * moves the remainder and then issues the fence. Without SSE2 the same path uses plain copies.
 */
#include "Runtime/Rendering/Core/RenderNodeStreamWriter.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/System/LastLevelCache.h"

#if defined(__SSE2__)
#include <emmintrin.h> // SSE2, present on every x86-64 processor
#endif

namespace
{
constexpr uintptr_t kLineBytes = 64;

std::atomic<uint64_t> g_StreamingThreshold{0};

// Copies `bytes` from `source` to `target`, the lines wholly inside the target with streaming
// stores, the partial lines at either end with ordinary ones.
void StreamBytes(unsigned char* target, const unsigned char* source, size_t bytes)
{
#if defined(__SSE2__)
    const uintptr_t begin = reinterpret_cast<uintptr_t>(target);
    // Rounds the start up and the end down to whole lines. For address 100 and 200 bytes,
    // firstLine is 128 and endLine 256: 28 bytes are copied first, two lines are streamed, and the
    // last 44 bytes are copied from offset 156.
    const uintptr_t firstLine = (begin + kLineBytes - 1) & ~(kLineBytes - 1);
    const uintptr_t endLine = (begin + bytes) & ~(kLineBytes - 1);
    if (firstLine < endLine)
    {
        const size_t head = firstLine - begin;
        std::memcpy(target, source, head);
        for (uintptr_t line = firstLine; line < endLine; line += kLineBytes)
        {
            const unsigned char* from = source + (line - begin);
            __m128i* to = reinterpret_cast<__m128i*>(line);
            // Streaming stores need a 16-byte aligned target, which a line start guarantees; the
            // source may have any alignment.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
            _mm_stream_si128(to, a);
            _mm_stream_si128(to + 1, b);
            _mm_stream_si128(to + 2, c);
            _mm_stream_si128(to + 3, d);
        }
        const size_t tail = endLine - begin;
        std::memcpy(target + tail, source + tail, bytes - tail);
        return;
    }
#endif
    std::memcpy(target, source, bytes);
}
} // namespace

bool ShouldStreamRenderNodes(uint64_t nodeCount)
{
    const uint64_t set = g_StreamingThreshold.load(std::memory_order_relaxed);
    const uint64_t threshold = set != 0 ? set : static_cast<uint64_t>(GetLastLevelCacheBytes());
    return nodeCount * sizeof(RenderNode) >= threshold;
}

void SetRenderNodeStreamingThreshold(uint64_t bytes)
{
    g_StreamingThreshold.store(bytes, std::memory_order_relaxed);
}

void RenderNodeStreamWriter::MoveStaged()
{
    StreamBytes(reinterpret_cast<unsigned char*>(m_Target), m_Staged, size_t(m_StagedCount) * sizeof(RenderNode));
    m_Target += m_StagedCount;
    m_StagedCount = 0;
}

void RenderNodeStreamWriter::Finish()
{
    if (!m_Streamed)
        return;
    if (m_StagedCount != 0)
        MoveStaged();
#if defined(__SSE2__)
    // Streaming stores are weakly ordered, so without this fence a later store announcing the
    // job's end could become visible before the nodes.
    _mm_sfence();
#endif
}
