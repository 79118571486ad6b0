// The executor's draw operations until the drawing of visible renderers and of shadow casters
// lands: each checks its request and reports what a script got wrong, then draws nothing. The
// override lists are owned and freed as the real operations will.
#include <atomic>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"
#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"

struct DrawRenderersJob
{
    int32_t unused;
};

// Shared by the draw records of one run. The count starts at 1 for the reference that
// PrepareShadowDrawGroup's caller must give back through ReleaseShadowDrawGroup.
struct ShadowDrawGroup
{
    std::atomic<int32_t> references{1};
};

DrawRenderersJob* DrawRenderersCommand::Prepare(DrawRenderersCommand& command, JobBatchDispatcher& dispatcher)
{
    (void)dispatcher;
    // A null test is enough here because Submit has already nulled results that its context does
    // not own.
    if (command.GetCullResults() == nullptr)
        ReportError("A valid CullResults must be assigned to DrawRenderers");
    return nullptr;
}

void DrawRenderersCommand::Draw(DrawRenderersJob* job)
{
    (void)job;
}

void DrawRenderersCommand::Cleanup(DrawRenderersCommand& command)
{
    // Plain draws carry no override list. Clearing the pointer at the end makes a second call on
    // the same record do nothing.
    if (command.overrides == nullptr)
        return;
    command.overrides->~dynamic_array<TaggedRenderStateOverride>();
    FreeMemory(command.overrides, kMemTempJobAlloc);
    command.overrides = nullptr;
}

ShadowDrawGroup* PrepareShadowDrawGroup(const DrawShadowsCommand* first, int32_t count, JobBatchDispatcher& dispatcher)
{
    (void)count;
    (void)dispatcher;
    // Looking at the first record covers the run, since GroupScriptableShadowRuns joins records
    // with equal results and light index.
    if (first->cullResults == nullptr || !IsLiveScriptableCullResults(first->cullResults))
    {
        ReportError("A valid CullResults must be assigned to DrawShadows");
        return nullptr;
    }
    const auto& lights = first->cullResults->m_VisibleLights.m_Lights;
    // The range tests come first so that the light is not read with a bad index.
    if (first->lightIndex < 0 || size_t(first->lightIndex) >= lights.size() || lights[size_t(first->lightIndex)].m_ShadowCullingIndex < 0)
    {
        ReportError("Light index must be a valid shadow casting light");
        return nullptr;
    }
    void* block = AllocateMemory(sizeof(ShadowDrawGroup), alignof(ShadowDrawGroup), kMemTempJobAlloc);
    return ::new (block) ShadowDrawGroup();
}

void CompleteShadowDrawGroupQueue(ShadowDrawGroup* group)
{
    (void)group;
}

void ScheduleShadowCasterCollection(ShadowDrawGroup* group, JobBatchDispatcher& dispatcher)
{
    (void)group;
    (void)dispatcher;
}

void DrawShadowSplit(ShadowDrawGroup* group, uint32_t splitMask)
{
    (void)group;
    (void)splitMask;
}

void ReleaseShadowDrawGroup(ShadowDrawGroup* group)
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last holder, who frees
    // the group. The acquire and release ordering makes other holders' writes visible before the
    // destruction.
    if (group == nullptr || group->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    group->~ShadowDrawGroup();
    FreeMemory(group, kMemTempJobAlloc);
}
