#pragma once
// The objects a camera draws, one record per (render node, material slot), split at queue 2500
// into the opaque and the transparent list, with what the forward sorts read: the queue, the
// sort distance (larger is nearer, in the camera's sort mode), the camera depth, the material
// and static-batch keys and the sorting key and group. The sort parameters are taken from the
// camera once per render (its own transparency sort settings, or the graphics settings' while
// the camera uses those). Main thread, on the camera's render.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Culling/SortingGroupRecords.h" // RenderSortingGroup
#include "Runtime/Rendering/Lighting/PerObject/PassSelection.h" // ShaderReplacement

class Camera;
class Material;
struct RenderNode;
class RenderNodeQueue;
class Shader;

/// Sort modes: distance to the camera position, camera-space depth, projection on an axis.
enum RenderSortMode : int32_t
{
    kRenderSortModeDefault = 0,
    kRenderSortModePerspective = 1,
    kRenderSortModeOrthographic = 2,
    kRenderSortModeCustomAxis = 3,
};

/// Sorting-group ids from this one up name no group.
constexpr uint32_t kRenderObjectNoSortingGroup = 0xFFFFF000u;

struct RenderSortParameters
{
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    /// The camera's current target rectangle in pixels, for the drawing that follows.
    Rectf targetRect;
    /// Never 0 once set up: 2 for an orthographic camera, else 1.
    int32_t mode = kRenderSortModePerspective;
    Vector3f axis = Vector3f(0.0f, 0.0f, 1.0f);
    bool callerFlag = false;
    bool replacing = false;
};

struct RenderObjectData
{
    /// The replacement shader when the camera renders with one, else the material's.
    Shader* shader = nullptr;
    /// The material's instance ID << 20 | the low 20 bits of the node's property-block hash
    /// (none when the material is instanced).
    uint32_t materialKey = 0;
    uint32_t nodeIndex = 0;
    int16_t renderQueue = 0;
    uint16_t subMeshIndex = 0;
    /// -1 until the loop chooses one; the replacement's matching sub-shader when replacing.
    int16_t subShaderIndex = -1;
    uint16_t materialSlot = 0;
    /// Larger is nearer to the camera.
    float sortDistance = 0.0f;
    /// In front of the camera along its view direction.
    float cameraDepth = 0.0f;
    /// Sub-mesh in the low 16 bits, the node's mesh id in the high 16.
    uint32_t staticBatchKey = 0;
    uint32_t sortingKey = 0;
    uint32_t sortingGroupID = kRenderObjectNoSortingGroup;
};

/// The material slot `slot` of `node` draws with: the renderer's, else the owner of the state the
/// node holds; null when it is gone.
Material* RenderObjectMaterial(const RenderNode& node, int32_t slot);

/// The last renderer material a pass over nodes resolved, with its shader and render queue: the
/// slots naming it again (nodes mostly share a few materials) skip the registry's lookups. For
/// one pass during which no script runs, so that no material or shader changes or goes.
struct RenderObjectMaterialCache
{
    int32_t materialID = 0;
    Material* material = nullptr;
    /// Its GetShader() and GetActualRenderQueue().
    Shader* shader = nullptr;
    int32_t renderQueue = 0;
};
/// RenderObjectMaterial through `cache`; with a material, `cache` holds it, its shader and queue
/// after the call.
Material* RenderObjectMaterial(const RenderNode& node, int32_t slot, RenderObjectMaterialCache& cache);

/// The camera's sort parameters: its matrices, position and target rectangle, and the mode and
/// axis of its own settings or of the graphics settings' (mode 0 replaced by 2 or 1).
void SetupSortParameters(RenderSortParameters& parameters, Camera& camera, bool callerFlag, bool replacing);
/// The sort distance and camera-space depth of a bounds centre in the parameters' mode, the
/// sorting fudge moving it nearer or farther; any other mode writes neither.
void ComputeSortDistance(const RenderSortParameters& parameters, const Vector3f& center, float fudge,
    float& sortDistance, float& cameraSpaceDepth);

/// The records of every drawable (node, slot) of `queue`, in node order, split at queue 2500:
/// shadows-only nodes left out, the sorting group's bounds and key used for a node of a group in
/// `groups`, and with a replacement shader only the slots it has a sub-shader for.
void BuildRenderObjectLists(const RenderNodeQueue& queue, const RenderSortParameters& parameters,
    const ShaderReplacement& replacement, const RenderSortingGroup* groups, uint32_t groupCount,
    dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& transparent);
