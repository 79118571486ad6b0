#pragma once
// What culling knows about one view. The first block (CullingParametersBase) is filled from the
// camera and copied byte for byte into the camera's script-visible record, so its layout is fixed
// to the offset. CullingParameters adds what the culling jobs of one view read besides: the
// scene node lists, the output, the occlusion and LOD inputs. Plain data: any thread reads it
// once it is filled on the main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Culling/CullingPrimitives.h" // plane room, layer cull modes
#include "Runtime/Rendering/Culling/SceneNodeList.h"

struct AABB;
struct CullingNode;
struct CullingOutput;
struct IndexList;
struct LODDataArray;

/// Per-layer cull distances, one per layer bit.
constexpr int32_t kCullingLayerCount = 32;
/// The scene mask of a view that belongs to no particular scene: the top bit alone.
constexpr uint64_t kDefaultCullingSceneMask = 0x8000000000000000ull;

/// What level-of-detail selection needs to know of the view.
struct LODParameters
{
    int32_t m_IsOrthographic;
    Vector3f m_CameraPosition;
    /// Degrees.
    float m_FieldOfView;
    float m_OrthographicSize;
    int32_t m_CameraPixelHeight;
};
static_assert(sizeof(LODParameters) == 28, "the LOD block fills offsets 4 to 31");

/// The 416-byte head that a camera fills and the culling jobs read.
struct CullingParametersBase
{
    uint32_t m_Unused0;
    LODParameters m_LODParameters;
    Plane m_CullingPlanes[kMaxCullingPlanes];
    /// Planes in use. Scripts can write the record, so readers take it through
    /// GetClampedCullingPlaneCount.
    int32_t m_CullingPlaneCount;
    uint32_t m_CullingMask;
    uint64_t m_SceneMask;
    /// Planar mode: the distance term of the far plane moved to the layer's distance. Spherical
    /// mode: the distance itself (0: no limit).
    float m_LayerCullDistances[kCullingLayerCount];
    int32_t m_LayerCullMode;
    Matrix4x4f m_CullingMatrix;
    Vector3f m_Position;
};

static_assert(offsetof(CullingParametersBase, m_LODParameters) == 4);
static_assert(offsetof(CullingParametersBase, m_CullingPlanes) == 32);
static_assert(offsetof(CullingParametersBase, m_CullingPlaneCount) == 192);
static_assert(offsetof(CullingParametersBase, m_CullingMask) == 196);
static_assert(offsetof(CullingParametersBase, m_SceneMask) == 200);
static_assert(offsetof(CullingParametersBase, m_LayerCullDistances) == 208);
static_assert(offsetof(CullingParametersBase, m_LayerCullMode) == 336);
static_assert(offsetof(CullingParametersBase, m_CullingMatrix) == 340);
static_assert(offsetof(CullingParametersBase, m_Position) == 404);
static_assert(sizeof(CullingParametersBase) == 416, "the head of the camera's culling record is 416 bytes");

/// The plane count clamped to 0..kMaxCullingPlanes.
int32_t GetClampedCullingPlaneCount(const CullingParametersBase& parameters);

/// A view's own last word on the survivors of one range (ascending positions in `range`, which it
/// may shorten): (nodes, bounds, the range's index list, user data).
using SceneNodeFilterCallback = void (*)(const CullingNode* nodes, const AABB* bounds, IndexList& range,
    void* userData);

/// The copy of one view's parameters that every culling job reads.
struct CullingParameters : CullingParametersBase
{
    SceneNodeList m_SceneNodeLists[kSceneNodeListCount];
    CullingOutput* m_Output;
    /// The registry's baked occlusion data and portal state at culling time, or null.
    const void* m_OcclusionData;
    void* m_PortalState;
    /// Handed unchanged to the occlusion back end's queries; null when none.
    void* m_OcclusionQuery;
    int32_t m_OcclusionQueryFlags;
    /// Handed unchanged to the occlusion back end's camera query; 0 as the results are made.
    float m_OcclusionTuning;
    int32_t m_RenderPath;
    /// One entry per LOD data set; null (and count 0) without LOD groups.
    const LODDataArray* m_LODDataArrays;
    uint32_t m_LODDataArrayCount;
    uint8_t m_CullLights;
    /// Doubles the light jobs' per-light plane storage.
    uint8_t m_CullLightsExtraPlanes;
    uint8_t m_ShadowMask;
    /// The view renders both eyes: lights get a screen rectangle for each.
    uint8_t m_Stereo;
    SceneNodeFilterCallback m_NodeFilter;
    void* m_NodeFilterUserData;
    /// Taken from the camera's record as its scene is culled, for the visible-renderer callbacks
    /// that size or stretch geometry by the view: the width of the view at the far plane (world
    /// units), the far plane's distance and the camera's own world-space velocity.
    float m_ProjectionPlaneDistance;
    float m_FarPlaneDistance;
    Vector3f m_CameraVelocity;
};
