#pragma once
// The culling a script of the render pipeline asks for: the scene culled with the script's copy of
// a camera's culling record (which the script may have changed), into culling results that the
// script's render context keeps, and the questions a script asks of those results afterwards.
// Main thread, inside the pipeline's render callback.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct CullResults;
struct ScriptableCullingParameters;
class ScriptableRenderContextCommandSink;
class ComputeBuffer;

/// New culling results for the camera that the record's key names, culled with the record's own
/// planes, masks and distances; null (nothing culled) when that camera is gone or cannot render,
/// and null after logging "Culling parameters has no valid culling planes" for a plane count
/// outside 1 to 10, or the camera message for a record that names no camera.
/// The caller owns the results: DestroyScriptableCullResults frees them. A `context` hands its
/// culling callback and user data to scene culling as the node filter of every range.
CullResults* CullScriptableView(
    const ScriptableCullingParameters& parameters, const ScriptableRenderContextCommandSink* context = nullptr);
/// Waits for the results' jobs and frees them; null is ignored.
void DestroyScriptableCullResults(CullResults* results);
/// Whether `results` are results CullScriptableView made and nobody has destroyed yet (false for
/// null).
bool IsLiveScriptableCullResults(const CullResults* results);
/// The value that names live results to scripts, 0 for results that are not live. Every cull
/// gets a new one, never used again: scripts keep the value and may use it after its context is
/// gone, when new results may live at the address of the ones it named, so it is no address.
uint64_t GetScriptableCullResultsHandle(const CullResults* results);
/// The live results a script's value names; null for 0, for a value of results that are gone
/// and for one no cull gave.
CullResults* FindScriptableCullResults(uint64_t handle);

/// The visible lights of the results whose off-screen flag equals `offscreen`, in list order;
/// `lightIndices` may be null to count them. Returns the number of such lights.
size_t CollectScriptableVisibleLights(const CullResults& results, bool offscreen, int32_t* lightIndices);

/// The bounds of the shadow casters found for visible light `lightIndex`, once its caster culling is
/// done; false with empty bounds for a light without shadow culling or one whose casters were
/// none, and also after logging "Out of range light index" for an index outside the visible lights.
bool GetScriptableShadowCasterBounds(const CullResults& results, int32_t lightIndex, MinMaxAABB& bounds);
/// How many per-object light indices the results' render nodes have in all (0 without visible
/// lights or nodes); builds the view's shared scene data on the first question.
int32_t GetScriptableLightIndicesCount(CullResults& results);
/// Uploads the per-object light indices, in order, to the buffer's start; logs an error and
/// leaves the buffer untouched when it is null or smaller than the indices.
void FillScriptableLightIndices(CullResults& results, ComputeBuffer* buffer);
/// The map from visible lights to the light indices the per-object lists hold: the last one set,
/// or the identity over the visible lights when none was set.
void GetScriptableLightIndexMap(const CullResults& results, int32_t* entries, size_t count);
/// How many entries GetScriptableLightIndexMap writes: one per visible light.
size_t GetScriptableLightIndexMapSize(const CullResults& results);
/// Keeps one entry per visible light of `entries` as the results' map and rewrites the per-object
/// light lists through it: each light index l becomes entries[l], and those mapped to a negative
/// value are dropped. Logs an error and changes nothing when `count` is below the number of
/// visible lights; false then.
bool SetScriptableLightIndexMap(CullResults& results, const int32_t* entries, int32_t count);

/// One visible reflection probe as scripts read it.
struct ScriptableVisibleReflectionProbe
{
    /// The probe box's world centre and extents.
    AABB bounds;
    Matrix4x4f localToWorld;
    /// The HDR decode values of the probe's texture.
    Vector4f hdr;
    Vector3f boxOffset;
    float blendDistance;
    int32_t importance;
    /// 1 when the probe samples box-projected.
    int32_t boxProjection;
    int32_t probeInstanceID;
    /// 0 when the probe has no texture.
    int32_t textureInstanceID;
};
static_assert(sizeof(ScriptableVisibleReflectionProbe) == 136, "scripts read visible reflection probes as 136-byte records");

/// The scene's enabled cube reflection probes whose boxes the results' culling planes see, in the
/// probe manager's order, sorted by `sortMode` (SortScriptableReflectionProbes); none without a
/// probe manager.
void CollectScriptableVisibleReflectionProbes(const CullResults& results, int32_t sortMode,
    dynamic_array<ScriptableVisibleReflectionProbe>& out);
/// Sorts stably: mode 0 keeps the order; mode 1 puts lower importance first; mode 3 does so and
/// puts the larger box (by its extents' squared length) first among equal importances; mode 2 and
/// any other puts the larger box first.
void SortScriptableReflectionProbes(ScriptableVisibleReflectionProbe* probes, size_t count, int32_t sortMode);
