// The "probes" scene: a reflection probe at the centre of six coloured boxes is captured by the
// hidden capture camera into a cube render texture with mips on GL core and Vulkan (validation
// layer on), direct and threaded: every face shows its box's colour, the probe's negative shadow
// distance is undone after the capture, the filtering blurs the mip chain across faces, and the
// default reflection draws the sky without any box.
#include <gtest/gtest.h>

#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

TEST(GfxSceneProbes, CaptureAndFilterMatchOnGLAndVulkan)
{
    const char* const kProbesSceneLines[] = {
        "probes: capture rendered 6 faces, depth 0 after, shadow distance 35 restored",
        "probes: filtered mip 6 of face 0 blurred",
        "probes: default reflection shows no box (128, 128, 128)",
    };
    ExpectGfxSceneOnGLAndVulkan("probes", "256x256", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        for (const char* line : kProbesSceneLines)
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
        EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
        EXPECT_TRUE(run.log.find("0 validation messages") != std::string::npos || run.log.find("0 GL errors") != std::string::npos)
            << run.Report();
    });
}
