// The "stereo" scene: one stereo camera on the fake XR device through the render manager, on GL
// core and Vulkan (validation layer on), direct and threaded: target eye 1 draws only eye 0 and 2
// only eye 1, each drawn eye texture equals the mono render with that eye's matrices texel for
// texel while the other keeps its clear, implicit eye views are culled once, explicit ones once
// within the single-cull tolerance and once per eye outside it, and the camera's view,
// projection, rect and aspect are as before every render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
void ExpectStereoEyesRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    // The eyes must tell apart, or an eye drawn with the other's matrices would pass.
    EXPECT_EQ(run.log.find("stereo: the two eyes' mono renders differ in 0 texels"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("stereo: the two eyes' mono renders differ in "), std::string::npos) << run.Report();
    for (const char* line : {
             "stereo: target eye 1 drew eyes [0], culled 1 times, camera state kept",
             "stereo: target eye 1 eye 0 equals the mono render",
             "stereo: target eye 1 eye 1 untouched",
             "stereo: target eye 2 drew eyes [1], culled 1 times, camera state kept",
             "stereo: target eye 2 eye 0 untouched",
             "stereo: target eye 2 eye 1 equals the mono render",
             "stereo: target eye 3 drew eyes [0 1], culled 1 times, camera state kept",
             "stereo: target eye 3 eye 0 equals the mono render",
             "stereo: target eye 3 eye 1 equals the mono render",
             "stereo: explicit views within the tolerance culled 1 times",
             "stereo: explicit views outside the tolerance culled 2 times",
         })
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
    const ImageCompareResult reference = run.Compare();
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
}

TEST(GfxSceneStereo, EachTargetEyeDrawsItsEyesLikeAMonoRenderAndLeavesTheCameraAsItWas)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    RunGfxSceneInEachThreading("stereo", "--device glcore --size 128x96", [](const GfxSceneRun& run) {
        ExpectStereoEyesRun(run, "QueltGfxScene: status 0, 0 GL errors");
    });
    RunGfxSceneInEachThreading("stereo", "--device vulkan --size 128x96 --window 128x96", [](const GfxSceneRun& run) {
        ExpectStereoEyesRun(run, "QueltGfxScene: status 0, 0 validation messages");
    });
}
} // namespace
