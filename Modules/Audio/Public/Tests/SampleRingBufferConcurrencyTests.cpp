// The ring between a writer thread and a reader thread: every frame arrives once, in order.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Modules/Audio/Public/SampleRingBuffer.h"

// One thread writes numbered frames while the test's own thread reads them back, each advancing
// only by the count its call reports, so a lost, repeated or reordered frame shows up as a wrong
// value.
TEST(SampleRingBufferConcurrency, AWriterThreadsFramesReachTheReaderInOrder)
{
    SampleRingBuffer* ring = SampleRingBuffer::Create(3, 8000);
    ASSERT_NE(ring, nullptr);
    constexpr size_t kTotal = 200000;
    std::thread writer([ring] {
        std::vector<float> chunk(3 * 777);
        size_t next = 0;
        while (next < kTotal)
        {
            const size_t count = kTotal - next < 777 ? kTotal - next : 777;
            for (size_t frame = 0; frame < count; ++frame)
                for (size_t channel = 0; channel < 3; ++channel)
                    chunk[frame * 3 + channel] = static_cast<float>(next + frame);
            // Write may take fewer frames than offered; the next chunk starts at the first frame
            // not taken.
            next += ring->Write(chunk.data(), count);
            std::this_thread::yield();
        }
    });
    std::vector<float> out(3 * 1000);
    size_t received = 0;
    bool ordered = true;
    while (received < kTotal && ordered)
    {
        const size_t got = ring->Read(out.data(), out.size());
        // Read counts floats, not frames, so index / 3 gives the frame within this batch.
        for (size_t index = 0; index < got && ordered; ++index)
            ordered = out[index] == static_cast<float>(received + index / 3);
        received += got / 3;
        if (got == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, kTotal);
    SampleRingBuffer::Destroy(ring);
}
