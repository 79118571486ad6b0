#pragma once
// What the harness's runs share: the options, the exit statuses, the player and build settings a
// data folder would give, and writing an image. The GL run is in GfxSceneHarness.cpp, the Vulkan
// run in GfxSceneVulkanRun.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

class Object;
struct GfxScene;

enum HarnessStatus : int
{
    kHarnessOk = 0,
    kHarnessUsage = 1,
    kHarnessFailed = 2,
    /// The images were written, but GL reported an error or the validation layer a message.
    kHarnessGLError = 3,
};

struct HarnessOptions
{
    std::string device;
    int32_t level = 0;
    int32_t threading = kGfxThreadingDirect;
    int32_t width = 64;
    int32_t height = 64;
    std::string scene;
    std::string out;
    std::vector<std::string> engineArguments;
    std::string drawVariant = "same";
    /// --skin: how the skinning scene deforms its meshes ("cpu" or "gpu").
    std::string skinMode = "cpu";
    /// --xr-view: what the XR scene's device view shows ("eyes" or "distortion").
    std::string xrView = "eyes";
    /// --clock: the times the splash scene draws a frame at (seconds since start-up).
    std::vector<double> clockTimes;
    /// --table: the sample-game scene's exported table.
    std::string table;
    /// physics-scene: the bodies' poses (--poses); animated-character: the player's log of them.
    std::string poses;
    /// animated-character: the logged frame to draw (--frame; -1 when not given).
    int32_t posesFrame = -1;
    /// particles: the particle records to draw in place of the scene's own systems (--particles).
    std::string particles;
    int32_t referenceFrames = 0;
    /// --job-workers: the workers of the job queue the "srp" scene makes (0 makes none).
    int32_t jobWorkers = 0;
    /// The player settings' colour space: linear instead of gamma.
    bool linearColorSpace = false;
    // Vulkan only.
    std::string jobs;
    int32_t frames = 1;
    /// The Vulkan window's size; 0 leaves it at the harness's default, whatever --size asks.
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t resizeWidth = 0;
    int32_t resizeHeight = 0;
    int32_t msaa = 1;
    int32_t vsync = 1;
    int32_t outOfDateAt = -1;
    bool commandNoOps = false;
    bool vulkanOptionGiven = false;
};

/// Player and build settings as a data folder gives them, the build listing the one renderer.
class HarnessSettings
{
public:
    HarnessSettings() = default;
    ~HarnessSettings();
    HarnessSettings(const HarnessSettings&) = delete;
    HarnessSettings& operator=(const HarnessSettings&) = delete;
    bool Make(int32_t renderer, bool linearColorSpace = false);

private:
    std::vector<Object*> m_Made;
};

/// Writes the PNG; false, logged, when it cannot.
bool WriteSceneImage(const std::string& path, const ComparedImage& image);

/// The Vulkan device's run of the scene; the exit status.
int RunVulkanScene(const HarnessOptions& options, const GfxScene& scene);
