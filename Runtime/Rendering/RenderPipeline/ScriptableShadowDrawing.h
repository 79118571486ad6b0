#pragma once
// Drawing the shadow casters of a pipeline's DrawShadows commands (the operations the render
// context's executor calls are declared with it: PrepareShadowDrawGroup, CompleteShadowDrawGroupQueue,
// ScheduleShadowCasterCollection, DrawShadowSplit, ReleaseShadowDrawGroup). Consecutive commands for the
// same light of the same culling results form a group (at most 32, one per split): the group
// gathers the light's casters once, culls them against all of its splits at once
// (ShadowCasterSplitCulling.h), and each command then draws the casters of its own split, sorted
// so that equal states follow each other. Main thread, but for the collection job.
#include <cstddef>
#include <cstdint>

#include "Runtime/Rendering/RenderPipeline/ScriptableRenderContext.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"

class JobBatchDispatcher;
class Matrix4x4f;
class RenderNodeQueue;
struct Plane;
struct CullResults;
struct ShadowDrawGroup;

/// A group with one reference for the caller over `splitCount` splits (at most
/// kMaxShadowCasterSplits kept) of a light at `lightMatrix` seen by a camera with the six
/// `cameraPlanes`, its caster queue empty: PrepareShadowDrawGroup fills it from the light's culling.
ShadowDrawGroup* CreateShadowDrawGroup(const Matrix4x4f& lightMatrix, const Plane* cameraPlanes, const ShadowSplitData* splits,
    int32_t splitCount);
/// The render nodes the group's casters are gathered from.
RenderNodeQueue& GetShadowDrawGroupQueue(ShadowDrawGroup& group);
/// How many casters the group collected and how many of them the splits of `splitMask` take
/// (after the collection is done).
size_t GetShadowDrawGroupCasterCount(ShadowDrawGroup* group);
size_t GetShadowDrawGroupSplitCasterCount(ShadowDrawGroup* group, uint32_t splitMask);
