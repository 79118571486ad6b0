// The device's asynchronous-upload operations drive the installed upload manager; the stand-in
// never blocks a wait.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/AsyncUploadServices.h"
#include "Runtime/GfxDevice/Tests/TracingGfxDevice.h"

namespace
{
// Notes the device and slice of each round, and derives completion from the number of rounds run.
class CountingUploads : public AsyncUploadServices
{
public:
    void ProcessUploads(GfxDevice& device, int32_t slice, int32_t, bool) override
    {
        m_Devices.push_back(&device);
        m_Slices.push_back(slice);
    }
    // Counts the rounds since the object was made, direct ones included. With m_RoundsNeeded at 0
    // an upload is complete at once.
    bool IsUploadComplete(AsyncUploadRequest*, int32_t) override { return int32_t(m_Slices.size()) >= m_RoundsNeeded; }
    void WaitBetweenRounds() override { ++m_Waits; }

    int32_t m_RoundsNeeded = 0;
    int32_t m_Waits = 0;
    std::vector<GfxDevice*> m_Devices;
    std::vector<int32_t> m_Slices;
};
} // namespace

TEST(AsyncUploadTest, WaitingRunsShortRoundsUntilTheUploadIsDone)
{
    TracingGfxDevice device;
    device.WaitForAsyncUpload(10, nullptr, 4, false); // the stand-in: done at once

    CountingUploads uploads;
    SetAsyncUploadServices(&uploads);
    device.ProcessAsyncUploads(7, 4, true);
    EXPECT_EQ(uploads.m_Slices, std::vector<int32_t> {7});
    // One round has already run, so the wait needs three more to reach 4. Each has a slice of 2,
    // not the 7 used before, and is paired with one call of WaitBetweenRounds.
    uploads.m_RoundsNeeded = 4;
    device.WaitForAsyncUpload(10, nullptr, 4, false);
    EXPECT_EQ(uploads.m_Slices, (std::vector<int32_t> {7, 2, 2, 2}));
    EXPECT_EQ(uploads.m_Waits, 3);
    EXPECT_EQ(uploads.m_Devices.back(), &device);
    // The installed pointer refers to a local object, so it must be removed before that object
    // goes out of scope.
    SetAsyncUploadServices(nullptr);
}
