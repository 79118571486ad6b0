// The "probe-refresh" scene: a real-time reflection probe inside six coloured walls refreshed by
// the reflection-probe manager's end-of-frame step on GL core and Vulkan (validation layer on),
// direct and threaded: a face-per-step refresh renders one face a frame and finishes on the eighth
// processed frame, an all-at-once refresh with two bounces renders every face twice in one frame,
// each published face shows its wall (against the harness's raw GL clears), and the request from
// inside a capture and the one to a disabled probe are each warned about once.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneProbeRefresh, SlicedAndWholeRefreshesPublishTheWallsOnGLAndVulkan)
{
    const char* const kProbeRefreshLines[] = {
        "probe-refresh: face per step finished on processed frame 8, faces rendered a frame 1, 1, 1, 1, 1, 1, 0, 0\n",
        "probe-refresh: face 0 centre (255, 0, 0) is its wall's colour",
        "probe-refresh: face 1 centre (0, 255, 255) is its wall's colour",
        "probe-refresh: face 2 centre (0, 255, 0) is its wall's colour",
        "probe-refresh: face 3 centre (255, 0, 255) is its wall's colour",
        "probe-refresh: face 4 centre (0, 0, 255) is its wall's colour",
        "probe-refresh: face 5 centre (255, 255, 0) is its wall's colour",
        "probe-refresh: all at once with 2 bounces finished in 1 frame(s), 12 faces rendered\n",
        "probe-refresh: recursion warnings 1, disabled-probe warnings 1\n",
    };
    ExpectGfxSceneOnGLAndVulkan("probe-refresh", "256x256", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        for (const char* line : kProbeRefreshLines)
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    });
}
