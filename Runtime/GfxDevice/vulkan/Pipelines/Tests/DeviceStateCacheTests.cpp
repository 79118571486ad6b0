/*
 * Checks the state cache from outside, through the pointers it hands out and its size and bucket
 * counts. The first tests run on one thread: equal descriptors must give one pointer, a changed
 * field must give another, padding must not matter, and growth must leave earlier pointers usable.
 * The last test sends eight threads through the same descriptors and compares their pointers after
 * joining them. Two helpers supply the input, one numbering distinct blend descriptors and one
 * building descriptors over chosen padding bytes. Each test makes its own cache, so the exact
 * counts don't depend on test order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/vulkan/Pipelines/DeviceStateCache.h"

namespace
{
// The n-th of a family of distinct blend descriptors: the write mask of the first targets varies.
GfxBlendState NumberedBlendState(int n)
{
    // Twelve bits of n are spread over three 4-bit masks, so descriptors are distinct for n from 0
    // to 4095 and repeat beyond that. For n = 199 the masks are 7, 12 and 0.
    GfxBlendState state;
    state.renderTarget[0].writeMask = static_cast<uint8_t>(n & 15);
    state.renderTarget[1].writeMask = static_cast<uint8_t>((n >> 4) & 15);
    state.renderTarget[2].writeMask = static_cast<uint8_t>((n >> 8) & 15);
    return state;
}

// A descriptor built in storage whose padding holds garbage, as a caller's stack may. Default-
// initialised, not value-initialised: the latter would zero the padding first.
template <typename Descriptor>
Descriptor* DescriptorOverGarbage(unsigned char* storage, unsigned char garbage)
{
    // The storage must be aligned for the descriptor and at least as large. A second call on the
    // same storage overwrites the descriptor built there before.
    std::memset(storage, garbage, sizeof(Descriptor));
    // The optimiser may treat stores before a constructor as dead; the barrier keeps the garbage.
    asm volatile("" : : "r"(storage) : "memory");
    return new (storage) Descriptor;
}
} // namespace

TEST(DeviceStateCache, EqualDescriptorsShareOneObjectAndAnyChangedByteMakesAnother)
{
    DeviceStateCacheSet caches;
    const GfxBlendState blend;
    const DeviceBlendState* first = caches.blend.FindOrCreate(blend);
    EXPECT_EQ(caches.blend.FindOrCreate(blend), first);
    // Comparing the whole struct is sound only because a blend descriptor has no padding: the key
    // is copied field by field over zeroes, so padding bytes could differ here.
    EXPECT_EQ(std::memcmp(&first->sourceState, &blend, sizeof(blend)), 0);

    // Every byte of the blend descriptor in turn: each changed byte is a new state.
    for (size_t byte = 0; byte < sizeof(GfxBlendState); ++byte)
    {
        SCOPED_TRACE(byte);
        GfxBlendState changed = blend;
        // Flipping the lowest bit always changes the byte, and each pass starts from a fresh copy,
        // so the 68 variants differ from the base and from one another.
        reinterpret_cast<unsigned char*>(&changed)[byte] ^= 1;
        const DeviceBlendState* other = caches.blend.FindOrCreate(changed);
        EXPECT_NE(other, first);
        EXPECT_EQ(caches.blend.FindOrCreate(changed), other);
    }
    // 68 variants and the base make 69; the repeated lookups must have added nothing.
    EXPECT_EQ(caches.blend.GetSize(), sizeof(GfxBlendState) + 1);

    GfxDepthState depth;
    const DeviceDepthState* depthState = caches.depth.FindOrCreate(depth);
    // The interned object holds its own copy, so changing the local descriptor leaves the first
    // state alone. The value must differ from the default for the next check to hold.
    depth.depthFunction = 4;
    EXPECT_NE(caches.depth.FindOrCreate(depth), depthState);
    GfxRasterState raster;
    const DeviceRasterState* rasterState = caches.raster.FindOrCreate(raster);
    raster.slopeScaledDepthBias = 1.0f;
    EXPECT_NE(caches.raster.FindOrCreate(raster), rasterState);
    EXPECT_EQ(caches.raster.FindOrCreate(raster)->sourceState.slopeScaledDepthBias, 1.0f);
}

TEST(DeviceStateCache, DescriptorsThatDifferOnlyInPaddingAreOneState)
{
    DeviceStateCacheSet caches;
    alignas(16) unsigned char zeros[64];
    alignas(16) unsigned char ones[64];
    // The fixture holds: the two images really differ, in their padding alone.
    ASSERT_NE(std::memcmp(DescriptorOverGarbage<GfxDepthState>(zeros, 0), DescriptorOverGarbage<GfxDepthState>(ones, 0xAB),
                  sizeof(GfxDepthState)),
        0);
    // The two descriptors need separate buffers, since both must exist while the arguments are
    // evaluated.
    EXPECT_EQ(caches.depth.FindOrCreate(*DescriptorOverGarbage<GfxDepthState>(zeros, 0)),
        caches.depth.FindOrCreate(*DescriptorOverGarbage<GfxDepthState>(ones, 0xAB)));
    EXPECT_EQ(caches.stencil.FindOrCreate(*DescriptorOverGarbage<GfxStencilState>(zeros, 0)),
        caches.stencil.FindOrCreate(*DescriptorOverGarbage<GfxStencilState>(ones, 0xCD)));
    EXPECT_EQ(caches.raster.FindOrCreate(*DescriptorOverGarbage<GfxRasterState>(zeros, 0)),
        caches.raster.FindOrCreate(*DescriptorOverGarbage<GfxRasterState>(ones, 0xEF)));
    EXPECT_EQ(caches.depth.GetSize(), 1u);
    EXPECT_EQ(caches.stencil.GetSize(), 1u);
    EXPECT_EQ(caches.raster.GetSize(), 1u);
}

TEST(DeviceStateCache, TheSeventeenthDescriptorGrowsTheMapAndEarlierHandlesStayValid)
{
    BlendStateCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    std::vector<const DeviceBlendState*> handles;
    // Sixteen entries are exactly half of 32 buckets, and the map grows only when an insertion
    // would exceed half.
    for (int n = 0; n < 16; ++n)
        handles.push_back(cache.FindOrCreate(NumberedBlendState(n)));
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    handles.push_back(cache.FindOrCreate(NumberedBlendState(16)));
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    for (int n = 17; n < 32; ++n)
        handles.push_back(cache.FindOrCreate(NumberedBlendState(n)));
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    // The loop before this filled 64 buckets to their half, 32 entries; this 33rd descriptor
    // forces the second doubling.
    handles.push_back(cache.FindOrCreate(NumberedBlendState(32)));
    EXPECT_EQ(cache.GetBucketCount(), 128u);
    for (int n = 0; n <= 32; ++n)
    {
        SCOPED_TRACE(n);
        // Handles were pushed in order of n, so the index is the descriptor's number. Growth moves
        // only the map's pointers, not the objects.
        EXPECT_EQ(cache.FindOrCreate(NumberedBlendState(n)), handles[n]);
        EXPECT_EQ(handles[n]->sourceState.renderTarget[0].writeMask, n & 15);
    }

    // This frees the objects behind all 33 handles, so none may be dereferenced from here on.
    cache.Clear();
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.GetSize(), 0u);
}

TEST(DeviceStateCacheConcurrency, EightThreadsInternEveryDescriptorOnceAndGrowthKeepsHandles)
{
    DeviceStateCacheSet caches;
    constexpr int kThreads = 8;
    // Must stay within 256, because the stencil descriptors are told apart by an 8-bit read mask
    // alone. It also equals 8 threads times the starting step of 25, which spaces the starting
    // points evenly round the range.
    constexpr int kDescriptors = 200;
    constexpr int kRounds = 20;
    // Every thread's handle per descriptor, to compare across threads once all have run.
    std::vector<std::vector<const DeviceBlendState*>> seen(kThreads, std::vector<const DeviceBlendState*>(kDescriptors));
    // Both tables are sized before any thread starts and each thread writes only its own row, so
    // they need no lock.
    std::vector<std::vector<const DeviceStencilState*>> seenStencil(kThreads,
        std::vector<const DeviceStencilState*>(kDescriptors));
    std::atomic<int> changedHandles{0};
    // Holds the threads back until all have been created, so that their first rounds, where the
    // insertions and growth happen, overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t]() {
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round)
                for (int i = 0; i < kDescriptors; ++i)
                {
                    // Threads walk the descriptors from different starting points, so hits and
                    // misses of the same descriptor meet.
                    const int n = (i + t * 25) % kDescriptors;
                    const DeviceBlendState* handle = caches.blend.FindOrCreate(NumberedBlendState(n));
                    // Round 0 has no earlier handle to compare with; later rounds must find the
                    // pointer stored by the round before.
                    if (round > 0 && handle != seen[t][n])
                        changedHandles.fetch_add(1);
                    seen[t][n] = handle;
                    GfxStencilState stencil;
                    stencil.readMask = static_cast<uint8_t>(n);
                    seenStencil[t][n] = caches.stencil.FindOrCreate(stencil);
                }
        });
    go.store(true);
    // The rows are plain memory, so they may be read only after every writer has been joined.
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(changedHandles.load(), 0);
    EXPECT_EQ(caches.blend.GetSize(), size_t(kDescriptors));
    EXPECT_EQ(caches.stencil.GetSize(), size_t(kDescriptors));
    // 200 entries fit only at 512 buckets (more than half of 256).
    EXPECT_EQ(caches.blend.GetBucketCount(), 512u);
    for (int n = 0; n < kDescriptors; ++n)
    {
        // The size check alone would miss a descriptor interned twice, as the map keeps one entry
        // per key; differing pointers between threads would reveal it.
        for (int t = 1; t < kThreads; ++t)
        {
            EXPECT_EQ(seen[t][n], seen[0][n]);
            EXPECT_EQ(seenStencil[t][n], seenStencil[0][n]);
        }
        EXPECT_EQ(seen[0][n]->sourceState.renderTarget[1].writeMask, (n >> 4) & 15);
        EXPECT_EQ(seenStencil[0][n]->sourceState.readMask, n);
    }
}
