#include "Tests/TestMemoryLabelWatch.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
constexpr MemLabelIdentifier kWatchedLabels[] = {kMemTempJobAlloc, kMemShadow, kMemPhysics2D, kMemTerrain, kMemWind, kMemAI,
    kMemVideo, kMemCloudService, kMemEditorGui, kMemUTF16String, kMemZnet, kMemNetwork, kMemSubstance, kMemClusterInput,
    kMemClusterRenderer, kMemWebRequest, kMemCurl, kMemAnimation, kMemParticles, kMemAudio, kMemFMODExtraDSP, kMemTempAlloc, kMemDirector};
constexpr int kWatchedLabelCount = int(sizeof(kWatchedLabels) / sizeof(kWatchedLabels[0]));

// The framework calls a listener's end events in reverse order of the list, so a listener
// appended after the result printer sees a test end before the printer reports it: a failure
// added here is the test's own.
class TestMemoryLabelWatch : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        for (int i = 0; i < kWatchedLabelCount; ++i)
            m_AtStart[i] = GetMemoryLabelLiveBytes(kWatchedLabels[i]);
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        for (int i = 0; i < kWatchedLabelCount; ++i)
        {
            const int64_t left = GetMemoryLabelLiveBytes(kWatchedLabels[i]) - m_AtStart[i];
            if (left != 0)
                ADD_FAILURE() << "the test left " << left << " bytes live under \"" << GetLabelName(kWatchedLabels[i])
                              << "\" (" << m_AtStart[i] << " when it started)";
        }
    }

private:
    int64_t m_AtStart[kWatchedLabelCount] = {};
};
} // namespace

testing::TestEventListener* CreateTestMemoryLabelWatch()
{
    return new TestMemoryLabelWatch();
}
