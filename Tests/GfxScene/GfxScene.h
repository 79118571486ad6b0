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
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/Tests/ImageCompare/ImageCompare.h"

class GfxDevice;
class GLApiWrapper;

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
};

/// The scene of that name, null when there is none.
const GfxScene* FindGfxScene(const std::string& name);
/// Every scene's name, comma separated (for the usage text).
std::string ListGfxScenes();
