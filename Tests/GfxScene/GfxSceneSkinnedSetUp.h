#pragma once
// What the scenes of skinned renderers (the skinning and cloth scenes) start and stop alike: the
// shader fixture's data with "Test/Color" loaded, the render surfaces, the temporary render
// texture pool and the screen size, the world playing, the active GameObject lists, the message
// table with the renderer classes and the SkinnedMeshRenderer class, and the render manager. Stop
// undoes what Start did, in reverse, also after a Start that failed part of the way.
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

class Shader;

struct GfxSceneSkinnedSetUp
{
    SceneShaderData data;
    Shader* shader = nullptr;
    bool renderingStarted = false;
    bool objectModelStarted = false;
    bool wasPlaying = false;

    /// False (after logging under `tag`) on a device other than GL core or Vulkan, or without the
    /// shader.
    bool Start(GfxSceneContext& context, const char* tag);
    void Stop();
};
