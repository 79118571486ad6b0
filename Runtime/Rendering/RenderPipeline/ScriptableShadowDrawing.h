#pragma once
// Drawing the shadow casters of a pipeline's DrawShadows commands. Consecutive commands for the
// same light of the same culling results form a group (at most 32, one per split): the group
// gathers the light's casters once, culls them against all of its splits at once
// (ShadowCasterSplitCulling.h), and each command then draws the casters of its own split, sorted
// so that equal states follow each other. Main thread, but for the collection job.
#include <cstddef>
#include <cstdint>

#include "Runtime/Rendering/RenderPipeline/RenderPassCommands.h"
#include "Runtime/Rendering/RenderPipeline/ShadowSplitData.h"

class JobBatchDispatcher;
class Matrix4x4f;
class RenderNodeQueue;
struct Plane;
struct CullResults;
struct ShadowDrawGroup;

/// A script's shadow draw settings as it lays them out.
struct DrawShadowsSettings
{
    CullResults* cullResults;
    /// Into the results' visible lights, on and off screen together.
    int32_t lightIndex;
    ShadowSplitData splitData;
};
static_assert(sizeof(DrawShadowsSettings) == kDrawShadowsSettingsSize);
static_assert(offsetof(DrawShadowsSettings, splitData) == 12);

/// How many of `records`, from the first, one group draws: those naming the first one's results
/// and light, at most kMaxShadowCasterSplits; 0 for no record.
int32_t CountShadowDrawGroupRecords(const DrawShadowsSettings* records, int32_t count);
/// The group of `records[0 .. count)` with one reference for the caller and its caster queue
/// being built, or null after logging why: results that are not alive, a light index that names
/// no shadow-casting visible light, or a light without visible casters.
ShadowDrawGroup* PrepareShadowDrawGroup(const DrawShadowsSettings* records, int32_t count);
/// A group with one reference for the caller over `splitCount` splits (at most
/// kMaxShadowCasterSplits kept) of a light at `lightMatrix` seen by a camera with the six
/// `cameraPlanes`, its caster queue empty: PrepareShadowDrawGroup fills it from the light's culling.
ShadowDrawGroup* CreateShadowDrawGroup(const Matrix4x4f& lightMatrix, const Plane* cameraPlanes, const ShadowSplitData* splits,
    int32_t splitCount);
/// The render nodes the group's casters are gathered from.
RenderNodeQueue& GetShadowDrawGroupQueue(ShadowDrawGroup& group);
/// Finishes building the group's caster queue; nothing for null.
void CompleteShadowDrawGroupQueue(ShadowDrawGroup* group);
/// Schedules the gathering and split culling of the group's casters; nothing for null.
void ScheduleShadowCasterCollection(ShadowDrawGroup* group, JobBatchDispatcher& dispatcher);
/// Draws the casters visible in split `splitIndex` of the group (position 32 and on: its bit
/// modulo 32) with the calling thread's device and the global shader state; nothing for null.
void DrawShadowSplit(ShadowDrawGroup* group, int32_t splitIndex);
/// Drops one reference; the last frees the group.
void ReleaseShadowDrawGroup(ShadowDrawGroup* group);
/// How many casters the group collected and how many of them split `splitIndex` takes (after the
/// collection is done).
size_t GetShadowDrawGroupCasterCount(ShadowDrawGroup* group);
size_t GetShadowDrawGroupSplitCasterCount(ShadowDrawGroup* group, int32_t splitIndex);
