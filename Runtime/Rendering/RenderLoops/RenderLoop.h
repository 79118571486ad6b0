#pragma once
// The render-loop record of a camera, made and deleted with it: its image-effect lists, the
// buffer its forward loop keeps the objects' light sets in (pages reused frame after frame) and, while
// the camera renders a frame, that frame's render loop data. The data is what the loops drawing
// the frame share: the camera, the frame's culling output (the shared scene data, of which it
// holds one reference) with its render node queues, the camera's shadow cache and the culling
// values the frame was drawn with. Jobs that draw after the camera has issued its work hold
// references of their own, so the data lives until the last holder drops it, on whatever thread
// that is. The record and the data's links are main-thread only.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/Lights/ShadowCullingContext.h"
#include "Runtime/Rendering/Lighting/PerObject/ForwardLightSet.h"
#include "Runtime/Rendering/RenderLoops/ImageEffects.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

class Camera;
class RenderLoop;
class RenderNodeQueue;
struct CameraShadowCache;
struct ForwardListBuffers;
struct SharedSceneData;

struct RenderLoopData
{
    RenderLoopData(const RenderLoopData&) = delete;
    RenderLoopData& operator=(const RenderLoopData&) = delete;

    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last drops the data's reference on the culling output (which the
    /// output's last holder tears down: its light jobs waited for, its lights released, both
    /// queues cleaned up) and frees the data under its label. Any thread that holds a reference.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_relaxed); }

    MemLabelIdentifier m_MemoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> m_ReferenceCount{1};
    /// The camera rendering the frame; null for a loop run without one.
    Camera* m_Camera = nullptr;
    /// Copies of the culling values, taken when the scene starts drawing.
    CullingParameters m_CullingParameters;
    ShadowCullingContext m_ShadowCullingParameters;
    /// The camera's shadow maps of this frame, by light; set when the scene starts drawing.
    CameraShadowCache* m_ShadowCache = nullptr;
    /// How the frame's object lists are sorted; set when the scene starts drawing.
    RenderSortParameters m_SortParameters;
    /// The frame's culling output: one counted reference.
    SharedSceneData* m_CullingOutput = nullptr;
    /// The output's render nodes, and those the command buffers draw.
    RenderNodeQueue* m_RenderNodes = nullptr;
    RenderNodeQueue* m_CommandBufferNodes = nullptr;
    /// The record the data was made for. It forgets the data when it releases it, so a holder
    /// that outlives the camera's render must not follow this link.
    RenderLoop* m_Owner = nullptr;

private:
    friend RenderLoopData* CreateRenderLoopData(RenderLoop& loop, Camera* camera, SharedSceneData& cullingOutput);
    RenderLoopData() = default;
    ~RenderLoopData();
};

class RenderLoop
{
public:
    explicit RenderLoop(MemLabelIdentifier label);
    /// Drops the frame's data when a render left it (without touching the grab-pass textures,
    /// which may belong to another camera's render by then).
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    ImageFilters& GetImageFilters() { return m_ImageFilters; }
    const ImageFilters& GetImageFilters() const { return m_ImageFilters; }
    ForwardLightSetBuffer& GetForwardLightSets() { return m_ForwardLightSets; }
    /// The buffers the forward lists of this camera's renders are built in, kept from frame to
    /// frame (made on first use); null while a render in progress holds them (a draw callback that
    /// renders this camera again) or without memory. Give them back with ReturnForwardListBuffers.
    ForwardListBuffers* AcquireForwardListBuffers();
    void ReturnForwardListBuffers() { m_ForwardListsInUse = false; }
    /// The data of the render in progress, null between renders.
    RenderLoopData* GetRenderLoopData() const { return m_Data; }
    bool HasRenderLoopData() const { return m_Data != nullptr; }
    /// The culling output of the render in progress, null between renders.
    SharedSceneData* GetFrameSceneData() const { return m_Data != nullptr ? m_Data->m_CullingOutput : nullptr; }

private:
    friend RenderLoopData* CreateRenderLoopData(RenderLoop& loop, Camera* camera, SharedSceneData& cullingOutput);
    friend void ReleaseRenderLoopData(RenderLoop& loop);
    void DropRenderLoopData();

    ImageFilters m_ImageFilters;
    ForwardLightSetBuffer m_ForwardLightSets;
    RenderLoopData* m_Data = nullptr;
    MemLabelIdentifier m_Label;
    ForwardListBuffers* m_ForwardLists = nullptr;
    bool m_ForwardListsInUse = false;
};

/// New data for the render about to run, with one reference that `loop` holds (replacing data a
/// render left over): under "TempJobAlloc", for `camera`, holding a reference on `cullingOutput`
/// and pointing at its queues. Null, with `loop` left without data, when no memory can be had.
RenderLoopData* CreateRenderLoopData(RenderLoop& loop, Camera* camera, SharedSceneData& cullingOutput);
/// Returns the frame's grab-pass textures to the temporary pool, then drops `loop`'s reference on
/// its data (which the last holder destroys) and forgets it; without data only the textures go.
void ReleaseRenderLoopData(RenderLoop& loop);
