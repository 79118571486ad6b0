/*
 * Makes, hands out and tears down the data of one camera render, and lends out forward list
 * buffers that outlast it. CreateRenderLoopData takes a counted reference on the culling output
 * and links the new data into the loop; ReleaseRenderLoopData unlinks it and drops the loop's
 * reference. Whichever holder brings the count to zero runs the destructor, which in turn releases
 * the culling output.
 */
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"

RenderLoopData::~RenderLoopData()
{
    if (m_CullingOutput != nullptr)
        m_CullingOutput->Release();
}

void RenderLoopData::Release()
{
    // fetch_sub returns the count before the drop: of two holders the first reads 2 and leaves,
    // the second reads 1 and destroys. Acquire-release ordering makes the other holders' earlier
    // writes visible to the destroying thread.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out because the member can't be read once the destructor has run.
    const MemLabelIdentifier label = m_MemoryLabel;
    this->~RenderLoopData();
    FreeMemory(this, label);
}

RenderLoop::RenderLoop(MemLabelIdentifier label) : m_ImageFilters(label), m_ForwardLightSets(label), m_Label(label) {}

RenderLoop::~RenderLoop()
{
    DropRenderLoopData();
    if (m_ForwardLists != nullptr)
    {
        m_ForwardLists->~ForwardListBuffers();
        FreeMemory(m_ForwardLists, m_Label);
    }
}

ForwardListBuffers* RenderLoop::AcquireForwardListBuffers()
{
    if (m_ForwardListsInUse)
        return nullptr;
    if (m_ForwardLists == nullptr)
    {
        void* memory = AllocateMemory(sizeof(ForwardListBuffers), alignof(ForwardListBuffers), m_Label);
        // The in-use flag is still false here, so a later call can try again.
        if (memory == nullptr)
            return nullptr;
        m_ForwardLists = new (memory) ForwardListBuffers(m_Label);
    }
    m_ForwardListsInUse = true;
    return m_ForwardLists;
}

void RenderLoop::DropRenderLoopData()
{
    if (RenderLoopData* data = m_Data)
    {
        // Unlinked before the release, so the loop never points at data that may already be freed.
        m_Data = nullptr;
        data->Release();
    }
}

RenderLoopData* CreateRenderLoopData(RenderLoop& loop, Camera* camera, SharedSceneData& cullingOutput)
{
    // The output is referenced first: data left over may hold the very output handed in.
    cullingOutput.AddReference();
    loop.DropRenderLoopData();
    void* memory = AllocateMemory(sizeof(RenderLoopData), alignof(RenderLoopData), kMemTempJobAlloc);
    if (memory == nullptr)
    {
        cullingOutput.Release();
        return nullptr;
    }
    RenderLoopData* data = new (memory) RenderLoopData();
    data->m_Camera = camera;
    data->m_CullingOutput = &cullingOutput;
    data->m_RenderNodes = &cullingOutput.m_RenderNodeQueue;
    data->m_CommandBufferNodes = &cullingOutput.m_PipelineRenderNodeQueue;
    data->m_Owner = &loop;
    // The count starts at 1 and that reference is the loop's. The returned pointer adds none, so a
    // holder that outlives the loop's link needs its own AddReference.
    loop.m_Data = data;
    return data;
}

void ReleaseRenderLoopData(RenderLoop& loop)
{
    ReleaseGrabPassTextures();
    loop.DropRenderLoopData();
}
