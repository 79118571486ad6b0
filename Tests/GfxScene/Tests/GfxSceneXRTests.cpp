// The "xr" scene: the XR device chosen as the player chooses it ("-vrmode split" before the
// build's enabled "OpenVR", "stereo", "split"), on GL core and Vulkan (validation layer on),
// direct and threaded: the mock display is created and initialised, its two per-eye textures have
// its size, and the stereo camera draws each of them equal to a mono render with that eye's view
// (the camera's moved by half of 0.064) and the display's frustum, computed by the scene itself.
// Each eye's hidden area, drawn over it, covers exactly the texels the display's triangles cover.
// On stereo path 2 the eyes draw into the two slices of an engine array, each equal to the same
// mono render, and the end of the frame copies them into the display's textures unchanged.
// The window then shows the device view, both eyes side by side: on GL it equals, within 1, the
// harness's raw GL draw of the cubes with each eye's matrices; on Vulkan it equals the GL window.
// In the lens distortion view (--xr-view distortion, the display's view mode 4 with a 40 x 40
// grid the scene gives it) each eye reaches its half of the window through its DistortMesh: on GL
// the window equals, within 1, the harness's raw GL warp of the eyes' mono renders through a mesh
// of the same grid; on Vulkan it equals the GL window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/TestPaths.h"

namespace
{
// Each half of the window is the region of an eye the mock display's view shows, texel for texel.
constexpr const char* kXRWindowSize = "1764x980";

void ExpectXREyesRun(const GfxSceneRun& run, const char* statusLine)
{
    ASSERT_EQ(run.status, 0) << run.Report();
    EXPECT_NE(run.log.find(statusLine), std::string::npos) << run.Report();
    EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
    // The eyes must tell apart, or an eye drawn with the other's matrices would pass.
    EXPECT_EQ(run.log.find("xr: the two eyes' mono renders differ in 0 texels"), std::string::npos) << run.Report();
    for (const char* line : {
             "xr: device list [split, OpenVR, stereo, split]",
             "[VRDevice] Successfully created device split.",
             "xr: device split, active 1, eye textures 1",
             "xr: eye texture RTDeviceEyeTextureLeft0 1512 x 1680",
             "xr: eye texture RTDeviceEyeTextureRight0 1512 x 1680",
             "xr: eye 0 equals the mono render",
             "xr: eye 1 equals the mono render",
             // The hidden area drawn over each eye covers the texels its triangles cover, a band
             // of about 0.068 of the eye along its outer edge.
             "xr: eye 0 hidden area covers 174543 texels, 0 differ from its triangles",
             "xr: eye 1 hidden area covers 174543 texels, 0 differ from its triangles",
             // Stereo path 2: the display takes no array, so the eyes draw into an engine array's
             // slices, copied at the frame's end into the display's per-eye textures.
             "xr: path 2 eye textures 4, requested 4",
             "xr: path 2 renders into RTQueltEyeTextureArray0 1512 x 1680 x 2",
             "xr: slice 0 equals the mono render",
             "xr: slice 1 equals the mono render",
             "xr: RTDeviceEyeTextureLeft0 equals slice 0",
             "xr: RTDeviceEyeTextureRight0 equals slice 1",
         })
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
}

TEST(GfxSceneXR, TheMockDisplayChosenByVrmodeDrawsEachEyeAndShowsBothInTheWindowLikeRawDrawsWithItsOptics)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::string size = kXRWindowSize;
    ComparedImage glFrame;
    RunGfxSceneInEachThreading("xr", "--device glcore --size " + size + " -vrmode split", [&](const GfxSceneRun& run) {
        ExpectXREyesRun(run, "QueltGfxScene: status 0, 0 GL errors");
        ImageCompareOptions withinOne;
        withinOne.tolerance = 1;
        const ImageCompareResult reference = CompareImageFiles(run.FramePath(), run.ReferencePath(), withinOne);
        EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
        if (glFrame.rgba.empty())
        {
            ASSERT_TRUE(run.ReadFrame(glFrame));
        }
    });
    ASSERT_FALSE(glFrame.rgba.empty());
    for (const char* threading : {"direct", "mt"})
    {
        SCOPED_TRACE(threading);
        const GfxSceneRun vulkan = RunGfxScene("xr",
            "--device vulkan --size " + size + " --window " + size + " -vrmode split --threading " + threading);
        ExpectXREyesRun(vulkan, "QueltGfxScene: status 0, 0 validation messages");
        ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
    }
}
TEST(GfxSceneXR, TheLensDistortionViewWarpsEachEyeIntoItsHalfLikeARawWarpOfTheSameGrid)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::string size = kXRWindowSize;
    const char* meshes = "xr: distortion meshes of 1600 and 1600 vertices, 9126 and 9126 indices";
    const GfxSceneRun gl = RunGfxScene("xr", "--device glcore --size " + size + " -vrmode split --xr-view distortion");
    ExpectXREyesRun(gl, "QueltGfxScene: status 0, 0 GL errors");
    EXPECT_NE(gl.log.find(meshes), std::string::npos) << gl.Report();
    ImageCompareOptions withinOne;
    withinOne.tolerance = 1;
    const ImageCompareResult reference = CompareImageFiles(gl.FramePath(), gl.ReferencePath(), withinOne);
    EXPECT_EQ(reference.status, kImagesMatch) << reference.message;
    ComparedImage glFrame;
    ASSERT_TRUE(gl.ReadFrame(glFrame));
    // The warp moved the eyes: the view is not the side-by-side one of the eyes view.
    const GfxSceneRun eyes = RunGfxScene("xr", "--device glcore --size " + size + " -vrmode split");
    ASSERT_EQ(eyes.status, 0) << eyes.Report();
    EXPECT_NE(CompareImageFiles(gl.FramePath(), eyes.FramePath(), withinOne).status, kImagesMatch);

    const GfxSceneRun vulkan = RunGfxScene("xr",
        "--device vulkan --size " + size + " --window " + size + " -vrmode split --xr-view distortion --threading direct");
    ExpectXREyesRun(vulkan, "QueltGfxScene: status 0, 0 validation messages");
    EXPECT_NE(vulkan.log.find(meshes), std::string::npos) << vulkan.Report();
    ASSERT_NO_FATAL_FAILURE(ExpectVulkanRunMatchesGLFrame(vulkan, glFrame));
}
} // namespace

// "-vrmode OpenVR" over the player's simulated VR runtime, installed where the player looks for it
// (the harness's data folder, Plugins/x86_64): the device loads through the runtime, and what the
// runtime's compositor was handed at the end of the frame is each eye's texture as the cameras drew
// it, texel for texel, both eyes whole with GL rows bottom first; the runtime is shut down at the end.
// On Vulkan the compositor reads each eye image through the record it is handed, on the engine's
// queue, while the image is in the transfer layout the device moved it to (the validation layer
// checks the layouts of the read and of the engine's next use); the record's format follows the
// colour space, 37 in gamma and 43 (sRGB) in linear.
TEST(GfxSceneXR, TheOpenVRDeviceHandsItsRuntimeEachEyeAsTheCamerasDrewIt)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::filesystem::path runtime = TestProgramPath("QueltGfxScene_Data/Plugins/x86_64/libopenvr_api.so");
    std::filesystem::create_directories(runtime.parent_path());
    std::filesystem::copy_file(TestProgramPath("libopenvr_api.so"), runtime, std::filesystem::copy_options::overwrite_existing);
    const std::string size = kXRWindowSize;
    RunGfxSceneInEachThreading("xr", "--device glcore --size " + size + " -vrmode OpenVR", [&](const GfxSceneRun& run) {
        ASSERT_EQ(run.status, 0) << run.Report();
        for (const char* line : {
                 "OpenVR initialized!",
                 "[VRDevice] Successfully created device OpenVR.",
                 "xr: device OpenVR, active 1, eye textures 1",
                 "xr: eye texture RTDeviceEyeTextureLeft0 1512 x 1680",
                 "xr: submitted eye 0 1512 x 1680, u 0.00..1.00, v 0.00..1.00",
                 "xr: submitted eye 0 equals its eye texture",
                 "xr: submitted eye 1 1512 x 1680, u 0.00..1.00, v 0.00..1.00",
                 "xr: submitted eye 1 equals its eye texture",
                 "OpenVR Shutdown",
                 "QueltGfxScene: status 0, 0 GL errors",
             })
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.Report();
    });
    struct VulkanRow
    {
        const char* threading;
        const char* colorSpace;
        const char* format;
    };
    for (const VulkanRow& row : {VulkanRow {"direct", "gamma", "37"}, VulkanRow {"mt", "linear", "43"}})
    {
        SCOPED_TRACE(row.threading);
        const GfxSceneRun vulkan = RunGfxScene("xr", "--device vulkan --size " + size + " --window " + size +
                                                         " -vrmode OpenVR --threading " + row.threading + " --color-space " + row.colorSpace);
        // A failed run still leaves the runtime to be taken out below.
        EXPECT_EQ(vulkan.status, 0) << vulkan.Report();
        EXPECT_EQ(vulkan.log.find("VULKAN DEBUG:"), std::string::npos) << vulkan.Report();
        for (int eye = 0; eye < 2; ++eye)
            for (const std::string& line : {
                     "xr: submitted eye " + std::to_string(eye) + " 1512 x 1680, u 0.00..1.00, v 1.00..0.00",
                     "xr: submitted eye " + std::to_string(eye) + " is a Vulkan image of format " + row.format + " with 1 sample",
                     "xr: submitted eye " + std::to_string(eye) + " equals its eye texture",
                 })
                EXPECT_NE(vulkan.log.find(line), std::string::npos) << line << "\n" << vulkan.Report();
        for (const char* line : {"OpenVR initialized!", "[VRDevice] Successfully created device OpenVR.", "OpenVR Shutdown",
                 "QueltGfxScene: status 0, 0 validation messages"})
            EXPECT_NE(vulkan.log.find(line), std::string::npos) << line << "\n" << vulkan.Report();
    }
    // The harness's other xr runs find no runtime there, as before.
    std::filesystem::remove(runtime);
}
