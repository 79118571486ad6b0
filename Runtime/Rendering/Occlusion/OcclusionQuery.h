#pragma once
// The back end's queries: the camera query that walks the cells through open portals, narrowing
// the screen rectangle at each portal; the sphere and shadow-caster tests built on its result; the
// shadow culling buffer. Each query has its own workspace, so jobs run them concurrently.
#include <cstdint>

struct AABB;
struct CullingParameters;
struct JobRange;
struct ShadowCasterCullingContext;
struct SphereCullingContext;
struct Vector3f;
struct Vector4f;

/// The query statuses the back end reports.
enum OcclusionQueryStatus : int32_t
{
    kOcclusionQueryOK = 0,
    kOcclusionQueryInvalidInput = 1,
    /// The camera stands in no cell, or the walk did not settle: the view culls without occlusion.
    kOcclusionQueryNotCompleted = 5,
};

constexpr int32_t kOcclusionQueryWorkspaceBytes = 102400;
constexpr int32_t kOcclusionShadowBufferBytes = 53248;

/// Job `jobIndex` of `jobCount`: every reached cell and cluster, and the job's share of the
/// objects in ascending order. `flags`, `tuning` and `reserved` are accepted for the interface's
/// sake; this back end's query does not depend on them.
OcclusionQueryStatus RunOcclusionCameraQuery(void* visibility, const CullingParameters& parameters, int32_t flags,
    int32_t jobIndex, int32_t jobCount, float tuning, float reserved);
void RunOcclusionSphereRangeTest(const SphereCullingContext& context, JobRange& range);
int32_t RunOcclusionShadowCasterRange(const ShadowCasterCullingContext& context, const JobRange& range, int32_t jobIndex);
void* CreateOcclusionShadowBuffer();
void FreeOcclusionShadowBuffer(void* buffer);
OcclusionQueryStatus PrepareOcclusionShadowBuffer(void* shadowBuffer, const void* visibility,
    const CullingParameters& parameters, const float lightVector[3], const Vector3f* receiverBoxes, int32_t boxCount);
void TestOcclusionBounds(const AABB* bounds, const void* occlusionBuffer, int32_t* indices, int32_t& count);
void TestOcclusionSphereFlags(const Vector4f* spheres, const void* occlusionBuffer, int32_t first, int32_t end,
    uint8_t* flags, uint8_t mask, bool clearHidden);
