#include "Runtime/Rendering/RenderLoops/RenderLoop.h"

#include "Runtime/Rendering/Culling/SharedSceneData.h"

RenderLoop::RenderLoop(MemLabelIdentifier label) : m_ImageFilters(label) {}

RenderLoop::~RenderLoop()
{
    CleanupRenderLoopAfterRender(*this);
}

void PrepareRenderLoopForRender(RenderLoop& loop, SharedSceneData& sceneData)
{
    // Take the new reference first: the data left over may be the very record handed in.
    sceneData.AddReference();
    CleanupRenderLoopAfterRender(loop);
    loop.m_FrameSceneData = &sceneData;
}

void CleanupRenderLoopAfterRender(RenderLoop& loop)
{
    if (SharedSceneData* data = loop.m_FrameSceneData)
    {
        loop.m_FrameSceneData = nullptr;
        data->Release();
    }
}
