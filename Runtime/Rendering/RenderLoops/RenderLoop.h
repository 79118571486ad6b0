#pragma once
// The render-loop record of a camera: its image-effect lists and, while the camera renders, a
// reference to the frame's shared scene data the loop draws from (dropped when the render is
// cleaned up). Made and deleted with its camera; main thread.
#include "Runtime/Rendering/RenderLoops/ImageEffects.h"

struct SharedSceneData;

class RenderLoop
{
public:
    explicit RenderLoop(MemLabelIdentifier label);
    /// Drops the frame's data when a render left it.
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    const ImageFilters& GetImageFilters() const { return m_ImageFilters; }
    /// The scene data of the render in progress, null between renders.
    SharedSceneData* GetFrameSceneData() const { return m_FrameSceneData; }

private:
    friend void PrepareRenderLoopForRender(RenderLoop& loop, SharedSceneData& sceneData);
    friend void CleanupRenderLoopAfterRender(RenderLoop& loop);

    ImageFilters m_ImageFilters;
    SharedSceneData* m_FrameSceneData = nullptr;
};

/// Holds a reference to `sceneData` for the render about to run (replacing one left over).
void PrepareRenderLoopForRender(RenderLoop& loop, SharedSceneData& sceneData);
/// Drops the frame's data; nothing when none is held.
void CleanupRenderLoopAfterRender(RenderLoop& loop);
