#pragma once
// The scene harness's view of one scripted scene. A scene drives the graphics device through the
// device layer (Run), then the harness reads the result back with its own GL calls (ReadResult),
// and the scene draws the same picture once more with direct GL calls that share no code with the
// device (DrawReference). The harness writes the two images as "frame.png" and "reference.png".
//
//     // SceneTargets.cpp
//     const GfxScene kSceneTargets = {"targets", "...", &Run, &ReadResult, &DrawReference, &Finish};
//     // GfxSceneTable.def, one line per scene:
//     QUELT_GFX_SCENE(kSceneTargets)
//
// Everything runs on the harness's main thread; with a threaded device the harness takes the GL
// context back from the worker before ReadResult.
//
// On the Vulkan device the frame is what the X server shows in the window after the last present
// (ReadResult is not called), or, for a scene with ReadVulkanResult, what that reads back from the
// device's images through the harness's own Vulkan path (DeviceImageReader); the reference is the
// scene's DrawVulkanReference; a scene without one (the GL scenes) writes the frame alone, and its
// tests compare it with the GL device's frame.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

class GfxDevice;
class GLApiWrapper;
class SceneVulkanReference;

/// What a scene is given.
struct GfxSceneContext
{
    /// The device as the player has it (a recording client in front of the GL device unless the
    /// threading is direct).
    GfxDevice* device = nullptr;
    /// The harness's own entry points, loaded from the context apart from the device's wrapper:
    /// only its raw GL members are called, never its cached operations.
    GLApiWrapper* gl = nullptr;
    /// The window's size.
    int32_t width = 0;
    int32_t height = 0;
    /// "glcore", "gles3" or "gles2".
    std::string deviceName;
    /// The GL context level the device runs at.
    int32_t level = 0;
    /// Vulkan: the harness's own path for the reference, the back buffer's sample count, the
    /// window's size when the swap chain shows the frame at another size (0 when it does not),
    /// and the frame being drawn (0 first).
    SceneVulkanReference* vulkanReference = nullptr;
    int32_t samples = 1;
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    int32_t frame = 0;
    /// The player settings' colour space is linear (on Vulkan the swap chain takes an sRGB format).
    bool linearColorSpace = false;
    /// The folder the images and the log go to (--out); scenes that need a data folder make it there.
    std::string outFolder;
    /// The draw-cost scene's options: what changes between draws ("same", "texture" or "program"), and
    /// (Vulkan) whether its timed draws go to vkCmd* entries that do nothing.
    std::string drawVariant = "same";
    bool commandNoOps = false;
    /// The skinning scene's deformation path: "cpu", or "gpu" for device skinning where the device has it.
    std::string skinMode = "cpu";
    /// The XR scene's device view: "eyes" (both side by side), "distortion" (the device's view
    /// mode 4, each eye through its lens distortion mesh) or "splash" (the XR splash, both eyes side
    /// by side, at the times of clockTimes).
    std::string xrView = "eyes";
    /// The splash scenes' clock: the times they draw one frame at, in seconds (--clock).
    std::vector<double> clockTimes;
    /// The sample-game and physics-scene scenes' exported table (--table).
    std::string tablePath;
    /// The physics-scene scene's poses of the bodies, the animated-character scene's player log
    /// (--poses).
    std::string posesPath;
    /// The animated-character scene's logged frame (--frame; -1 when not given).
    int32_t posesFrame = -1;
    /// The particles scene's read-back particle records (--particles): drawn by the harness alone.
    std::string particlesPath;
    /// The sample-game scenes on GL: how often the frame is drawn again, timed, after the one read
    /// back (--reference-frames; 0 draws it once).
    int32_t referenceFrames = 0;
    /// The "srp" scene: the workers of the job queue it renders with (--job-workers; 0 makes none);
    /// the GI rooms: their GI worker threads (0 runs one).
    int32_t jobWorkers = 0;

    /// A line for the harness's log ("scene.log" beside the images).
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

struct GfxScene
{
    const char* name;
    const char* description;
    /// Drives the device; false (after logging why) when the scene cannot run.
    bool (*run)(GfxSceneContext& context);
    /// The result, read back by direct GL calls, rows top first.
    bool (*readResult)(GfxSceneContext& context, ComparedImage& image);
    /// The same picture drawn and read back by direct GL calls alone, rows top first.
    bool (*drawReference)(GfxSceneContext& context, ComparedImage& image);
    /// Releases what the scene made through the device (before the device goes); may be null.
    void (*finish)(GfxSceneContext& context);
    /// Vulkan: the picture drawn by the harness's own Vulkan path (or, beside ReadVulkanResult, the
    /// CPU data the read-back must equal), rows top first; null when the scene's reference on
    /// Vulkan is the GL device's frame.
    bool (*drawVulkanReference)(GfxSceneContext& context, ComparedImage& image) = nullptr;
    /// Run draws one whole frame and may be called once per frame (--frames); else only once.
    bool repeatable = false;
    /// The scene needs the Vulkan device (its programs are SPIR-V).
    bool vulkanOnly = false;
    /// Vulkan: the result read back from the device's images by the harness's own Vulkan path
    /// after the last frame, rows top first; null when the frame is the window.
    bool (*readVulkanResult)(GfxSceneContext& context, ComparedImage& image) = nullptr;
};

/// The scene of that name, null when there is none.
const GfxScene* FindGfxScene(const std::string& name);
/// Every scene's name, comma separated (for the usage text).
std::string ListGfxScenes();
