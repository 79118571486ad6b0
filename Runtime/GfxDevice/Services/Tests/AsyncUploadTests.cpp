// The device's asynchronous-upload operations drive the installed upload manager; the stand-in
// never blocks a wait.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Services/AsyncUploadServices.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

namespace
{
// Records the arguments of each round and each question, and judges completion by the rounds run,
// whatever upload is asked about.
class CountingUploads : public AsyncUploadServices
{
public:
    void ProcessUploads(GfxDevice& device, int32_t slice, int32_t bufferSize, TextureID stopTextureID) override
    {
        m_Devices.push_back(&device);
        m_Slices.push_back(slice);
        m_BufferSizes.push_back(bufferSize);
        m_StopIDs.push_back(stopTextureID);
    }
    bool IsUploadComplete(AsyncUploadRequest* upload, uint32_t sequenceNumber) override
    {
        m_Asked.push_back(upload);
        m_AskedSequences.push_back(sequenceNumber);
        // Counts the rounds recorded so far: with 2 needed the answers are no at 0, no at 1 and
        // yes at 2. The default of 0 answers yes at once.
        return int32_t(m_Slices.size()) >= m_RoundsNeeded;
    }
    void WaitBetweenRounds() override { ++m_Waits; }

    int32_t m_RoundsNeeded = 0;
    int32_t m_Waits = 0;
    std::vector<GfxDevice*> m_Devices;
    std::vector<int32_t> m_Slices;
    std::vector<int32_t> m_BufferSizes;
    std::vector<TextureID> m_StopIDs;
    std::vector<AsyncUploadRequest*> m_Asked;
    std::vector<uint32_t> m_AskedSequences;
};
} // namespace

TEST(AsyncUploadTest, WaitingRunsShortRoundsUntilTheUploadIsDone)
{
    TracingGfxDevice device;
    device.WaitForAsyncUpload(1, nullptr, 4, 8); // the stand-in: done at once

    CountingUploads uploads;
    SetAsyncUploadServices(&uploads);
    device.ProcessAsyncUploads(7, 4, true);
    EXPECT_EQ(uploads.m_Slices, std::vector<int32_t> {7});
    EXPECT_EQ(uploads.m_BufferSizes, std::vector<int32_t> {4});
    EXPECT_EQ(uploads.m_StopIDs, std::vector<TextureID> {0}); // the frame's pass stops at no texture
    // The round already run with slice 7 counts towards the 4, so the wait has to add three rounds
    // of slice 2, with one pause for each.
    uploads.m_RoundsNeeded = 4;
    device.WaitForAsyncUpload(1, nullptr, 4, 8);
    EXPECT_EQ(uploads.m_Slices, (std::vector<int32_t> {7, 2, 2, 2}));
    EXPECT_EQ(uploads.m_Waits, 3);
    EXPECT_EQ(uploads.m_Devices.back(), &device);
    // The fake is a local object, so it is taken out before it goes out of scope.
    SetAsyncUploadServices(nullptr);
}

// The wait asks about the handle (upload, third argument) and runs each round with the last
// argument as the ring size and the first as the texture to stop after.
TEST(AsyncUploadTest, WaitingPassesEachArgumentToItsOwnPlace)
{
    TracingGfxDevice device;
    struct Row
    {
        int32_t first;
        int32_t completionSize;
        int32_t last;
    };
    // The three values differ within each row, so an argument passed to the wrong place shows up:
    // the first row expects stop texture 1, sequence 64 and ring size 4096.
    const Row rows[] = {{1, 64, 4096}, {0, 128, 16}, {3, 0, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.completionSize);
        CountingUploads uploads;
        uploads.m_RoundsNeeded = 2;
        SetAsyncUploadServices(&uploads);
        // A made-up address that the fake only stores. It differs per row (0x1040, 0x1080, 0x1000)
        // and is not null even when the size is 0.
        AsyncUploadRequest* upload = reinterpret_cast<AsyncUploadRequest*>(uintptr_t(0x1000) + uintptr_t(row.completionSize));
        device.WaitForAsyncUpload(row.first, upload, row.completionSize, row.last);
        SetAsyncUploadServices(nullptr);
        EXPECT_EQ(uploads.m_Slices, (std::vector<int32_t> {2, 2}));
        EXPECT_EQ(uploads.m_BufferSizes, (std::vector<int32_t> {row.last, row.last}));
        const TextureID stop = TextureID(row.first);
        EXPECT_EQ(uploads.m_StopIDs, (std::vector<TextureID> {stop, stop}));
        // Two rounds take three questions, asked with 0, 1 and 2 rounds done, and the third ends
        // the wait.
        EXPECT_EQ(uploads.m_Asked, (std::vector<AsyncUploadRequest*> {upload, upload, upload}));
        const uint32_t sequence = uint32_t(row.completionSize);
        EXPECT_EQ(uploads.m_AskedSequences, (std::vector<uint32_t> {sequence, sequence, sequence}));
    }
}
