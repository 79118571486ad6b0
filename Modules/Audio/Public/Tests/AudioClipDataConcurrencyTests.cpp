// The data callbacks against the threads that feed them: a download growing while the kit reads
// its stream, and a movie decoder queueing while the mixer thread takes the queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Modules/Audio/Public/AudioClipStreamCallbacks.h"
#include "Modules/Audio/Public/Tests/MemoryMovieDataStream.h"

// A second thread raises the available count while this one copies the stream through the open,
// read and close callbacks. Results are checked only after the join, because destroying a joinable
// std::thread ends the program.
TEST(AudioClipDataConcurrency, ReadsWhileTheReceivedBytesGrowGetEveryByteInOrder)
{
    std::vector<uint8_t> bytes(64 * 1024);
    // Adding index / 256 keeps the 256-byte pages apart: index 0 gives 0 and index 256 gives 1, so
    // a skipped or repeated page shows.
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<uint8_t>(index * 131 + index / 256);
    MemoryMovieDataStream stream(bytes);
    stream.SetAvailable(1);
    std::atomic<bool> done{false};
    std::thread download([&] {
        for (uint32_t received = 1; received <= bytes.size(); received += 97)
            stream.SetAvailable(received);
        // The loop's last step is 65476, so this call releases the remaining 60 bytes.
        stream.SetAvailable(static_cast<uint32_t>(bytes.size()));
        done.store(true);
    });
    // The cast to the base comes first, since reinterpret_cast would not adjust the pointer.
    const char* name = reinterpret_cast<const char*>(static_cast<MovieDataStream*>(&stream));
    uint64_t size = 0;
    void* handle = nullptr;
    void* file = nullptr;
    const bool opened = AudioClipStreamOpen(name, 0, &size, &handle, &file) == FMOD_OK;
    std::vector<uint8_t> copied;
    bool failed = !opened;
    while (opened && copied.size() < bytes.size())
    {
        uint8_t buffer[1000];
        unsigned int read = 0;
        const FMOD_RESULT result = AudioClipStreamRead(handle, buffer, sizeof(buffer), &read, file);
        // End of file may only mean that the download is behind, so the loop tries again.
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        {
            failed = true;
            break;
        }
        copied.insert(copied.end(), buffer, buffer + read);
        if (read == 0)
            std::this_thread::yield();
    }
    download.join();
    if (opened)
        AudioClipStreamClose(handle, file);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(done.load());
    if (!failed)
    {
        EXPECT_EQ(size, bytes.size());
        EXPECT_TRUE(copied == bytes);
    }
}
