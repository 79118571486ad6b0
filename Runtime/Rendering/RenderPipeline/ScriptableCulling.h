#pragma once
// The culling a script of the render pipeline asks for: the scene culled with the script's copy of
// a camera's culling record (which the script may have changed), into culling results that the
// script's render context keeps, and the questions a script asks of those results afterwards.
// Main thread, inside the pipeline's render callback.
#include <cstddef>
#include <cstdint>

struct AABB;
struct CullResults;
struct MinMaxAABB;
struct Rectf;
class Matrix4x4f;
struct ScriptableCullingParameters;
class ComputeBuffer;

/// New culling results for the camera that the record's key names, culled with the record's own
/// planes, masks and distances; null (nothing culled) when that camera is gone or cannot render.
/// The caller owns the results: DestroyScriptableCullResults frees them.
CullResults* CullScriptableView(const ScriptableCullingParameters& parameters);
/// Waits for the results' jobs and frees them; null is ignored.
void DestroyScriptableCullResults(CullResults* results);
/// Whether `results` are results CullScriptableView made and nobody has destroyed yet (false for
/// null): scripts keep the pointer and may use it after its context is gone.
bool IsLiveScriptableCullResults(const CullResults* results);

/// The rectangle of the view (0 to 1 on both axes) that a light's world box covers through the
/// view's culling matrix; the whole view when any corner lies behind the camera.
Rectf ScriptableLightScreenRect(const AABB& worldBounds, const Matrix4x4f& cullingMatrix);

/// The visible lights of the results whose off-screen flag equals `offscreen`, in list order;
/// `out` may be null to count them. Returns the number of such lights.
size_t CollectScriptableVisibleLights(const CullResults& results, bool offscreen, int32_t* lightIndices);

/// The bounds of the shadow casters found for visible light `lightIndex`; false (nothing written)
/// for an index outside the visible lights, a light without shadow culling or one whose casters
/// were none.
bool GetScriptableShadowCasterBounds(const CullResults& results, int32_t lightIndex, MinMaxAABB& bounds);
/// How many per-object light indices the results' render nodes have in all (0 without visible
/// lights or nodes); builds the view's shared scene data on the first question.
int32_t GetScriptableLightIndicesCount(CullResults& results);
/// Writes the per-object light indices, each through the results' light index map when it maps
/// it, into the buffer from its start, as many as the buffer holds; nothing for a null buffer.
void FillScriptableLightIndices(CullResults& results, ComputeBuffer* buffer);
/// Replaces the results' visible-light to light-index map with `count` entries (none for a count
/// of 0 or less).
void SetScriptableLightIndexMap(CullResults& results, const int32_t* entries, int32_t count);
