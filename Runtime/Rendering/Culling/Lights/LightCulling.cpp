#include "Runtime/Rendering/Culling/Lights/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "Runtime/Core/Jobs/JobRange.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/LightScreenBounds.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Occlusion/OcclusionCullingContexts.h"

namespace
{
constexpr float kLightCullingInfinity = std::numeric_limits<float>::infinity();
/// Bit 3 of a light's lightmapping mask, gathered per group for the render paths.
constexpr int32_t kLightmappingMaskBit3 = 1 << 3;

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The body of DistanceOutsidePlanes, inlined into the per-light loop.
inline float OutsidePlanes(const Vector3f& point, const Plane* planes, int32_t planeCount)
{
    float outside = 0.0f;
    for (int32_t i = 0; i < planeCount; ++i)
        outside = std::max(outside, -planes[i].GetDistanceToPoint(point));
    return outside;
}

/// The light's world position: the fourth column of its light-to-world matrix.
Vector3f GetLightPosition(const SharedLightData& light)
{
    return Vector3f(light.localToWorld.Get(0, 3), light.localToWorld.Get(1, 3), light.localToWorld.Get(2, 3));
}

void CopyLightFields(const SharedLightData& light, VisibleLight& out)
{
    out.m_ProbeOcclusionLightIndex = light.m_BakingOutput.probeOcclusionLightIndex;
    out.m_OcclusionMaskChannel = light.m_BakingOutput.occlusionMaskChannel;
    out.m_LightmappingMask = light.m_BakingOutput.lightmappingMask;
    out.m_ShadowedLightIndex = -1;
    out.m_BakeType = GetLightBakeKind(light);
    out.m_CullingMask = light.m_CullingMask;
    out.m_RenderMode = light.m_RenderMode;
    out.m_LightType = light.m_Type;
    out.m_HasCookie = light.hasCookie;
    out.m_Luminance = GetLightLuminance(light);
    out.m_ShadowCullingIndex = -1;
}

/// A directional light's entry: seen everywhere, with shadows, over the whole screen.
void FillDirectionalRecord(SharedLightData& light, VisibleLight& out)
{
    out = VisibleLight();
    light.AddReference();
    out.m_LightData = &light;
    CopyLightFields(light, out);
    out.m_ShadowFlags[0] = 1;
    out.m_ShadowFlags[1] = 1;
    out.m_OnScreen = 1;
    out.m_OffScreen = 0;
    out.m_Fade = 1.0f;
    out.m_WorldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f),
        Vector3f(kLightCullingInfinity, kLightCullingInfinity, kLightCullingInfinity));
    for (float* rect : out.m_ScreenRects)
    {
        rect[0] = 0.0f;
        rect[1] = 0.0f;
        rect[2] = 1.0f;
        rect[3] = 1.0f;
    }
}

/// The sections of the local part of the visible light list, in list order: the on-screen spot
/// and point lights, then per type the lights just outside followed by the visible ones that came
/// out with an empty rectangle.
enum LocalLightSection : int32_t
{
    kSectionSpotOnScreen,
    kSectionPointOnScreen,
    kSectionSpotNear,
    kSectionSpotMoved,
    kSectionPointNear,
    kSectionPointMoved,
    kLocalLightSectionCount
};

/// The culling block of the view's spot and point lights, one allocation under "TempJobAlloc"
/// freed by the completion step. The culling jobs count each range's lights per section; the
/// filling jobs, one per range again, place the range's records from those counts, so that every
/// record is written on the worker that culled its light and the block holds no record.
struct LocalLightCullingJob
{
    LightCullingCamera m_Camera;
    Plane m_Planes[kMaxCullingPlanes];
    int32_t m_PlaneCount = 0;
    const CullingParameters* m_Parameters = nullptr;
    CullResults* m_Results = nullptr;
    OcclusionCullingInterface* m_Occlusion = nullptr;
    /// Where the local entries start in the visible light list.
    int32_t m_FirstLocalRecord = 0;
    int32_t m_LightCount = 0;
    SharedLightData** m_Lights = nullptr;
    /// The lights' types, read by the completion's grouping without going back to each light.
    uint8_t* m_Types = nullptr;
    /// The light's index in the light manager's list.
    int32_t* m_ManagerIndices = nullptr;
    Vector4f* m_Spheres = nullptr;
    uint8_t* m_OccluderFlags = nullptr;
    /// Per range, from the range's start: the visible lights' indices, then (separately) the
    /// lights just outside with their fades.
    int32_t* m_Visible = nullptr;
    int32_t* m_Near = nullptr;
    float* m_NearFades = nullptr;
    float (*m_Rects)[2][4] = nullptr;
    uint8_t* m_RectMasks = nullptr;
    JobRange m_Ranges[kMaxJobRanges];
    int32_t m_VisibleCounts[kMaxJobRanges] = {};
    int32_t m_NearCounts[kMaxJobRanges] = {};
    int32_t m_MovedCounts[kMaxJobRanges] = {};
    int32_t m_SectionCounts[kMaxJobRanges][kLocalLightSectionCount] = {};
    /// Per range: whether an on-screen record has bit 3 of its lightmapping mask.
    uint8_t m_RangeBit3[kMaxJobRanges] = {};
    int32_t m_RangeCount = 0;
    /// The culling jobs, which the filling jobs wait for.
    JobFence m_CullFence;
};

void CullLocalLightsJob(void* userData, uint32_t jobIndex)
{
    LocalLightCullingJob& job = *static_cast<LocalLightCullingJob*>(userData);
    const JobRange& range = job.m_Ranges[jobIndex];
    int32_t visibleCount = 0;
    int32_t nearCount = 0;
    const int32_t start = static_cast<int32_t>(range.m_Start);
    const int32_t end = start + static_cast<int32_t>(range.m_Count);
    for (int32_t i = start; i < end; ++i)
    {
        job.m_RectMasks[i] = 0;
        const Vector4f& sphere = job.m_Spheres[i];
        const float g = OutsidePlanes(Vector3f(sphere.x, sphere.y, sphere.z), job.m_Planes, job.m_PlaneCount);
        const float r = sphere.w;
        if (g < r)
        {
            job.m_Visible[start + visibleCount++] = i;
            job.m_RectMasks[i] = static_cast<uint8_t>(CalculateLightScreenRect(job.m_Camera, *job.m_Lights[i], job.m_Rects[i]));
        }
        else if (g < 2.0f * r)
        {
            job.m_Near[start + nearCount] = i;
            job.m_NearFades[start + nearCount] = 1.0f - (g - r) / r;
            ++nearCount;
        }
    }
    if (job.m_Occlusion != nullptr && visibleCount > 0)
    {
        SphereCullingContext context;
        context.parameters = job.m_Parameters;
        context.spheres = job.m_Spheres;
        context.sphereCount = job.m_LightCount;
        context.flags = job.m_OccluderFlags;
        context.indices = job.m_Visible;
        JobRange visible = {range.m_Start, visibleCount, range.m_RangeCount};
        job.m_Occlusion->TestSphereRangeVisibility(context, visible);
        visibleCount = static_cast<int32_t>(std::clamp<int64_t>(visible.m_Count, 0, visibleCount));
    }
    // Visible lights whose rectangle came out empty join the lights just outside, after them.
    int32_t* sections = job.m_SectionCounts[jobIndex];
    int32_t* moved = job.m_Near + job.m_LightCount + start;
    int32_t kept = 0;
    int32_t movedCount = 0;
    for (int32_t k = 0; k < visibleCount; ++k)
    {
        const int32_t i = job.m_Visible[start + k];
        const bool spot = job.m_Types[i] == kLightSpot;
        if (job.m_RectMasks[i] == 0)
        {
            moved[movedCount++] = i;
            ++sections[spot ? kSectionSpotMoved : kSectionPointMoved];
            continue;
        }
        job.m_Visible[start + kept++] = i;
        ++sections[spot ? kSectionSpotOnScreen : kSectionPointOnScreen];
    }
    for (int32_t k = 0; k < nearCount; ++k)
        ++sections[job.m_Types[job.m_Near[start + k]] == kLightSpot ? kSectionSpotNear : kSectionPointNear];
    job.m_VisibleCounts[jobIndex] = kept;
    job.m_NearCounts[jobIndex] = nearCount;
    job.m_MovedCounts[jobIndex] = movedCount;
}

/// A spot or point light's entry from its culling sphere and (on screen) its rectangles.
inline void FillLocalLightRecord(const LightCullingCamera& camera, SharedLightData& light, const Vector4f& sphere,
    const float (*rects)[4], bool onScreen, float fade, VisibleLight& out)
{
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;

    // Defaulted where it lies: a default made on the stack and copied over was read back before
    // its stores had left, a stall on every visible light.
    static_assert(std::is_trivially_destructible_v<VisibleLight>, "the record is overwritten without being destroyed");
    ::new (static_cast<void*>(&out)) VisibleLight();
    light.AddReference();
    out.m_LightData = &light;
    CopyLightFields(light, out);
    if (onScreen)
        std::memcpy(out.m_ScreenRects, rects, sizeof(out.m_ScreenRects));
    out.m_Stereo = onScreen ? camera.m_Stereo : 0;
    out.m_Fade = fade;
    out.m_BoundingSphere[0] = sphere.x;
    out.m_BoundingSphere[1] = sphere.y;
    out.m_BoundingSphere[2] = sphere.z;
    out.m_BoundingSphere[3] = radius;
    out.m_Position = GetLightPosition(light);
    out.m_Range = light.m_Range;
    out.m_OnScreen = onScreen ? 1 : 0;

    const float depth = camera.m_DepthPlane.GetDistanceToPoint(centre);
    float closest;
    if (light.m_Type == kLightSpot)
    {
        Vector3f points[5];
        CalculateSpotLightPyramid(light.localToWorld, points, light.m_Range, light.spotCotangent);
        float minDepth = camera.m_DepthPlane.GetDistanceToPoint(points[0]);
        float maxDepth = minDepth;
        MinMaxAABB box(points[0], points[0]);
        for (int32_t p = 1; p < 5; ++p)
        {
            const float d = camera.m_DepthPlane.GetDistanceToPoint(points[p]);
            minDepth = std::min(minDepth, d);
            maxDepth = std::max(maxDepth, d);
            box.Encapsulate(points[p]);
        }
        out.m_CrossesNearPlane = minDepth <= 1.001f * camera.m_NearClip ? 1 : 0;
        out.m_CrossesFarPlane = 0.999f * camera.m_FarClip <= maxDepth ? 1 : 0;
        closest = std::max(depth - radius, minDepth);
        if (closest > camera.m_FarClip)
        {
            out.m_OnScreen = 0;
            std::memset(out.m_ScreenRects, 0, sizeof(out.m_ScreenRects));
        }
        out.m_WorldBounds = AABB(box.GetCenter(), box.GetExtent());
    }
    else
    {
        out.m_WorldBounds = AABB(centre, Vector3f(radius, radius, radius));
        out.m_CrossesNearPlane = depth - 1.27f * radius <= 1.001f * camera.m_NearClip ? 1 : 0;
        out.m_CrossesFarPlane = 0.999f * camera.m_FarClip <= depth + 1.27f * radius ? 1 : 0;
        closest = depth - radius;
    }
    out.m_OffScreen = out.m_OnScreen != 0 ? 0 : 1;
    out.m_ShadowFlags[0] = closest < camera.m_ShadowDistance && camera.m_ShadowsPossible != 0 && out.m_OnScreen != 0 ? 1 : 0;
    out.m_ShadowFlags[1] = out.m_OnScreen;
}

/// A spot or point light's entry.
inline void SetupActiveLight(const LocalLightCullingJob& job, int32_t lightIndex, bool onScreen, float fade, VisibleLight& out)
{
    FillLocalLightRecord(job.m_Camera, *job.m_Lights[lightIndex], job.m_Spheres[lightIndex], job.m_Rects[lightIndex],
        onScreen, fade, out);
}

/// Appends one entry to the visible light list (sized for every candidate before the jobs ran).
VisibleLight& AppendRecord(CullResults& results, size_t& count, int32_t managerIndex)
{
    results.m_VisibleLightIndexMap[count] = managerIndex;
    if (managerIndex >= 0 && static_cast<size_t>(managerIndex) < results.m_LightVisibleFlags.size())
        results.m_LightVisibleFlags[managerIndex] = 1;
    return results.m_VisibleLights.m_Lights[count++];
}

void FinishLightList(CullResults& results, size_t count)
{
    results.m_VisibleLights.m_Lights.resize_uninitialized(count);
    results.m_VisibleLightIndexMap.resize_uninitialized(count);
    results.m_ShadowCullingData.resize_uninitialized(0);
    PrepareShadowCullingRecords(results.m_VisibleLights, results.m_ShadowCullingData, 0, count);
}

/// One range's records, each in its place in the list: its section's start, plus the records
/// of that section from the ranges before it. Different ranges write different records, index
/// map entries and visible flags.
void FillLocalLightsJob(void* userData, uint32_t jobIndex)
{
    LocalLightCullingJob& job = *static_cast<LocalLightCullingJob*>(userData);
    CullResults& results = *job.m_Results;
    size_t next[kLocalLightSectionCount];
    size_t sectionStart = static_cast<size_t>(job.m_FirstLocalRecord);
    for (int32_t section = 0; section < kLocalLightSectionCount; ++section)
    {
        size_t before = 0;
        size_t total = 0;
        for (int32_t r = 0; r < job.m_RangeCount; ++r)
        {
            const size_t rangeCount = static_cast<size_t>(job.m_SectionCounts[r][section]);
            before += r < static_cast<int32_t>(jobIndex) ? rangeCount : 0;
            total += rangeCount;
        }
        next[section] = sectionStart + before;
        sectionStart += total;
    }

    const int64_t start = job.m_Ranges[jobIndex].m_Start;
    uint8_t bit3 = 0;
    const int32_t* visible = job.m_Visible + start;
    for (int32_t k = 0; k < job.m_VisibleCounts[jobIndex]; ++k)
    {
        const int32_t i = visible[k];
        size_t& slot = next[job.m_Types[i] == kLightSpot ? kSectionSpotOnScreen : kSectionPointOnScreen];
        VisibleLight& record = AppendRecord(results, slot, job.m_ManagerIndices[i]);
        SetupActiveLight(job, i, true, 1.0f, record);
        bit3 |= (record.m_LightmappingMask & kLightmappingMaskBit3) != 0 ? 1 : 0;
    }
    for (int32_t k = 0; k < job.m_NearCounts[jobIndex]; ++k)
    {
        const int32_t i = job.m_Near[start + k];
        size_t& slot = next[job.m_Types[i] == kLightSpot ? kSectionSpotNear : kSectionPointNear];
        SetupActiveLight(job, i, false, job.m_NearFades[start + k], AppendRecord(results, slot, job.m_ManagerIndices[i]));
    }
    const int32_t* moved = job.m_Near + job.m_LightCount + start;
    for (int32_t k = 0; k < job.m_MovedCounts[jobIndex]; ++k)
    {
        const int32_t i = moved[k];
        size_t& slot = next[job.m_Types[i] == kLightSpot ? kSectionSpotMoved : kSectionPointMoved];
        SetupActiveLight(job, i, false, 1.0f, AppendRecord(results, slot, job.m_ManagerIndices[i]));
    }
    job.m_RangeBit3[jobIndex] = bit3;
}

/// The completion: the list's counts and flags from the ranges' sections; frees the job block.
void BuildLocalActiveLights(void* userData)
{
    LocalLightCullingJob& job = *static_cast<LocalLightCullingJob*>(userData);
    CullResults& results = *job.m_Results;
    VisibleLightList& list = results.m_VisibleLights;
    uint64_t totals[kLocalLightSectionCount] = {};
    uint8_t localBit3 = 0;
    for (int32_t r = 0; r < job.m_RangeCount; ++r)
    {
        for (int32_t section = 0; section < kLocalLightSectionCount; ++section)
            totals[section] += static_cast<uint64_t>(job.m_SectionCounts[r][section]);
        localBit3 |= job.m_RangeBit3[r];
    }
    list.m_KindCounts[1] = totals[kSectionSpotOnScreen];
    list.m_KindCounts[2] = totals[kSectionPointOnScreen];
    list.m_KindCounts[3] = totals[kSectionSpotNear] + totals[kSectionSpotMoved];
    list.m_KindCounts[4] = totals[kSectionPointNear] + totals[kSectionPointMoved];
    list.m_TrailingFlags[2] = localBit3;
    uint64_t count = static_cast<uint64_t>(job.m_FirstLocalRecord);
    for (uint64_t total : totals)
        count += total;
    FinishLightList(results, static_cast<size_t>(count));
    job.~LocalLightCullingJob();
    FreeMemory(&job, kMemTempJobAlloc);
}

template <class T>
T* CarveLightArray(uint8_t*& cursor, size_t count)
{
    cursor = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(cursor) + 15) & ~uintptr_t(15));
    T* array = reinterpret_cast<T*>(cursor);
    cursor += sizeof(T) * count;
    return array;
}
} // namespace

void GetLightCullingCameraParams(const ScriptableCullingParameters& camera, float shadowDistance, LightCullingCamera& out)
{
    const Vector3f forward = camera.m_ViewDirection;
    out.m_DepthPlane = Plane(forward, -Dot(forward, camera.m_Culling.m_Position));
    out.m_NearClip = camera.m_NearClip;
    out.m_FarClip = camera.m_FarClip;
    out.m_ShadowDistance = shadowDistance;
    out.m_ShadowsPossible = shadowDistance > camera.m_NearClip ? 1 : 0;
    out.m_CullingMask = camera.m_Culling.m_CullingMask;
    out.m_Stereo = 0;
    out.m_WorldToClip[0] = camera.m_CullingMatrix;
    out.m_WorldToClip[1] = camera.m_CullingMatrix;
}

int32_t GetLightBakeKind(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return 2;
    const uint32_t word = light.GetLightmapBakeType();
    if ((word & 1u) != 0)
        return 0;
    if ((word & 2u) != 0)
        return 2;
    if ((word & 4u) != 0)
        return 1;
    return 0;
}

bool IsLightValidForRendering(const SharedLightData& light)
{
    switch (light.m_Type)
    {
    case kLightSpot:
        return std::isfinite(light.m_Range) && std::isfinite(light.m_SpotAngle) && light.m_Range >= 0.001f &&
            light.m_SpotAngle >= 0.001f;
    case kLightPoint:
        return std::isfinite(light.m_Range) && light.m_Range >= 9.99999994e-9f;
    case kLightDirectional:
    case kLightArea:
        return true;
    default:
        return false;
    }
}

uint64_t GetLightSceneMask(const SharedLightData& light)
{
    // A record no component owns (a test's or a script's stand-in) belongs to no scene of its own
    // and is seen from every view.
    if (light.ownerInstanceID == 0)
        return ~uint64_t(0);
    const Component* component = dynamic_cast<const Component*>(FindRegisteredObject(light.ownerInstanceID));
    const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetCullSceneMask() : ~uint64_t(0);
}

bool IsLightUsefulForLayer(const SharedLightData& light, uint32_t layerMask)
{
    return GetLightBakeKind(light) != 2 && (light.m_CullingMask & layerMask) != 0 && light.m_Intensity >= 0.001f &&
        IsLightValidForRendering(light);
}

float GetLightLuminance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.m_Intensity;
}

int32_t FindMainDirectionalLightIndex(const SharedLightData* const* lights, int32_t count)
{
    // The first candidate holds the place whatever its score: a colour below zero, or one that is
    // not a number, still makes the only directional light the main one. A score that is not a
    // number ranks below every number, so it never keeps a real score out.
    int32_t best = -1;
    float bestScore = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const SharedLightData& light = *lights[i];
        if (light.m_RenderMode == 2)
            continue;
        const float score = GetLightLuminance(light) * (light.m_Shadows.m_Type != 0 ? 16.0f : 1.0f);
        if (best < 0 || score > bestScore || (std::isnan(bestScore) && !std::isnan(score)))
        {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int32_t planeCount)
{
    return OutsidePlanes(point, planes, planeCount);
}

uint32_t CalculateLightScreenRect(const LightCullingCamera& camera, const SharedLightData& light, float outRects[2][4])
{
    // The volume's distinct corners: most lights lie wholly past the near plane, and their bounds
    // come from these alone; the faces to clip are laid out only for a volume the plane cuts.
    Vector3f corners[8];
    int32_t cornerCount = 0;
    const bool spot = light.m_Type == kLightSpot;
    if (spot)
    {
        CalculateSpotLightPyramid(light.localToWorld, corners, light.m_Range, light.spotCotangent);
        cornerCount = 5;
    }
    else
    {
        const Vector3f c = GetLightPosition(light);
        const float r = light.m_Range;
        const Vector3f corner[8] = {c + Vector3f(-r, -r, -r), c + Vector3f(r, -r, -r), c + Vector3f(r, r, -r),
            c + Vector3f(-r, r, -r), c + Vector3f(-r, -r, r), c + Vector3f(r, -r, r), c + Vector3f(r, r, r),
            c + Vector3f(-r, r, r)};
        std::copy(corner, corner + 8, corners);
        cornerCount = 8;
    }
    Vector3f vertices[24];
    uint8_t faceCounts[6];
    int32_t faceCount = 0;
    const auto layOutFaces = [&] {
        if (faceCount != 0)
            return;
        if (spot)
        {
            const Vector3f* p = corners;
            const Vector3f faces[16] = {p[1], p[2], p[3], p[4], p[0], p[1], p[2], p[0], p[2], p[3], p[0], p[3], p[4], p[0], p[4], p[1]};
            std::copy(faces, faces + 16, vertices);
            const uint8_t counts[5] = {4, 3, 3, 3, 3};
            std::copy(counts, counts + 5, faceCounts);
            faceCount = 5;
            return;
        }
        const int32_t quads[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
        for (int32_t f = 0; f < 6; ++f)
        {
            for (int32_t v = 0; v < 4; ++v)
                vertices[f * 4 + v] = corners[quads[f][v]];
            faceCounts[f] = 4;
        }
        faceCount = 6;
    };
    // What lies in front of the near plane is what the camera can see of the volume.
    const Plane nearPlane(camera.m_DepthPlane.m_Normal, camera.m_DepthPlane.m_Distance - camera.m_NearClip);
    uint32_t mask = 0;
    const int32_t eyes = camera.m_Stereo != 0 ? 2 : 1;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        float* rect = outRects[eye];
        rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
        if (eye >= eyes)
            continue;
        MinMaxAABB box(Vector3f(kLightCullingInfinity, kLightCullingInfinity, kLightCullingInfinity),
            Vector3f(-kLightCullingInfinity, -kLightCullingInfinity, -kLightCullingInfinity));
        if (!CalculateProjectedBoundsOfPointsInFront(corners, cornerCount, nearPlane, camera.m_WorldToClip[eye], box))
        {
            layOutFaces();
            CalculateProjectedBoundsOfClippedFaces(vertices, faceCounts, faceCount, nearPlane, camera.m_WorldToClip[eye], box);
        }
        const float minX = box.m_Min.x, minY = box.m_Min.y, maxX = box.m_Max.x, maxY = box.m_Max.y;
        // Written as "not less" so that a NaN corner gives an empty rectangle.
        if (!(minX < maxX) || !(minY < maxY))
            continue;
        rect[0] = (1.0f + minX) * 0.5f;
        rect[1] = (1.0f + minY) * 0.5f;
        rect[2] = (maxX - minX) * 0.5f;
        rect[3] = (maxY - minY) * 0.5f;
        mask |= 1u << eye;
    }
    return mask;
}

void CullLights(const LightCullingCamera& camera, const CullingParameters& parameters,
    const dynamic_array<SharedLightData*>& lights, CullResults& results)
{
    VisibleLightList& list = results.m_VisibleLights;
    SharedLightDataArray::Release(list.m_Lights);
    // A view culled again drops the shadow records of its earlier culling with what they hold.
    SyncFence(results.m_LightCullingFence);
    results.ReleaseShadowCullingData();
    std::memset(list.m_KindCounts, 0, sizeof(list.m_KindCounts));
    std::memset(list.m_TrailingFlags, 0, sizeof(list.m_TrailingFlags));
    list.m_Flag = 0;

    const int32_t managerCount = static_cast<int32_t>(lights.size());
    results.m_LightVisibleFlags.resize_uninitialized(static_cast<size_t>(managerCount));
    if (managerCount > 0)
        std::memset(results.m_LightVisibleFlags.data(), 0, static_cast<size_t>(managerCount));

    // Gather: the directional lights by index, the local ones with their spheres straight into
    // the job block, while each light's lines are at hand. Per-frame arrays, sized once for every
    // light, so that culling a view adds no heap traffic.
    dynamic_array<int32_t> directional(kMemTempJobAlloc);
    directional.reserve(static_cast<size_t>(managerCount));
    LocalLightCullingJob* job = nullptr;
    if (managerCount > 0)
    {
        const size_t slots = static_cast<size_t>(managerCount);
        size_t bytes = sizeof(LocalLightCullingJob) + 16 * 11;
        bytes += slots * (sizeof(SharedLightData*) + sizeof(int32_t) + sizeof(Vector4f) + sizeof(uint8_t) +
            3 * sizeof(int32_t) + sizeof(float) + sizeof(float[2][4]) + 2 * sizeof(uint8_t));
        uint8_t* block = static_cast<uint8_t*>(AllocateMemory(bytes, 16, kMemTempJobAlloc));
        job = new (block) LocalLightCullingJob();
        uint8_t* cursor = block + sizeof(LocalLightCullingJob);
        job->m_Lights = CarveLightArray<SharedLightData*>(cursor, slots);
        job->m_Types = CarveLightArray<uint8_t>(cursor, slots);
        job->m_ManagerIndices = CarveLightArray<int32_t>(cursor, slots);
        job->m_Spheres = CarveLightArray<Vector4f>(cursor, slots);
        job->m_OccluderFlags = CarveLightArray<uint8_t>(cursor, slots);
        job->m_Visible = CarveLightArray<int32_t>(cursor, slots);
        // The near list has room for the visible lights that turn out to have no rectangle.
        job->m_Near = CarveLightArray<int32_t>(cursor, 2 * slots);
        job->m_NearFades = CarveLightArray<float>(cursor, slots);
        job->m_Rects = CarveLightArray<float[2][4]>(cursor, slots);
        job->m_RectMasks = CarveLightArray<uint8_t>(cursor, slots);
    }
    size_t n = 0;
    for (int32_t i = 0; i < managerCount; ++i)
    {
        SharedLightData* light = lights[i];
        if (light == nullptr)
            continue;
        if (light->m_Type < kLightSpot || light->m_Type > kLightArea)
        {
            ReportLogEntry("Unsupported light type", 0, "", 0, kLogModeError, light->ownerInstanceID);
            continue;
        }
        if ((GetLightSceneMask(*light) & parameters.m_SceneMask) == 0)
            continue;
        if (!IsLightUsefulForLayer(*light, camera.m_CullingMask))
            continue;
        if (light->m_Type == kLightDirectional)
            directional.push_back(i);
        else if (light->m_Type == kLightSpot || light->m_Type == kLightPoint)
        {
            // A light whose transform is not finite has no place to be culled at.
            const Vector3f position = GetLightPosition(*light);
            if (!IsFiniteVector(position))
                continue;
            job->m_Lights[n] = light;
            job->m_Types[n] = static_cast<uint8_t>(light->m_Type);
            job->m_ManagerIndices[n] = i;
            const float radius = light->m_Type == kLightSpot ? light->m_Range * light->spotInverseCosine : light->m_Range;
            job->m_Spheres[n] = Vector4f(position.x, position.y, position.z, radius);
            job->m_OccluderFlags[n] = light->m_Shadows.m_Type != 0 && light->m_Shadows.m_Strength >= 1.0f ? 1 : 0;
            ++n;
        }
    }

    const size_t capacity = directional.size() + n;
    list.m_Lights.resize_uninitialized(capacity);
    results.m_VisibleLightIndexMap.resize_uninitialized(capacity);
    results.m_ShadowCullingData.resize_uninitialized(0);
    results.m_ShadowCullingData.reserve(capacity);

    // The directional lights, the main one first.
    size_t count = 0;
    {
        dynamic_array<const SharedLightData*> records(kMemTempJobAlloc);
        records.reserve(directional.size());
        for (int32_t index : directional)
            records.push_back(lights[index]);
        const int32_t main = FindMainDirectionalLightIndex(records.data(), static_cast<int32_t>(records.size()));
        uint8_t shadows = 0;
        uint8_t bit3 = 0;
        for (int32_t pass = 0; pass < 2; ++pass)
        {
            for (int32_t k = 0; k < static_cast<int32_t>(directional.size()); ++k)
            {
                if ((pass == 0) != (k == main))
                    continue;
                SharedLightData& light = *lights[directional[k]];
                FillDirectionalRecord(light, AppendRecord(results, count, directional[k]));
                shadows |= light.m_Shadows.m_Type != 0 ? 1 : 0;
                bit3 |= (light.m_BakingOutput.lightmappingMask & kLightmappingMaskBit3) != 0 ? 1 : 0;
            }
        }
        list.m_Flag = main >= 0 ? 1 : 0;
        list.m_KindCounts[0] = directional.size();
        list.m_TrailingFlags[0] = shadows;
        list.m_TrailingFlags[1] = bit3;
    }

    if (n == 0)
    {
        if (job != nullptr)
        {
            job->~LocalLightCullingJob();
            FreeMemory(job, kMemTempJobAlloc);
        }
        FinishLightList(results, count);
        return;
    }

    job->m_Camera = camera;
    job->m_PlaneCount = GetClampedCullingPlaneCount(parameters);
    std::copy(parameters.m_CullingPlanes, parameters.m_CullingPlanes + job->m_PlaneCount, job->m_Planes);
    job->m_Parameters = &parameters;
    job->m_Results = &results;
    OcclusionCullingInterface& occlusion = GetOcclusionCullingInterface();
    job->m_Occlusion = occlusion.IsModulePresent() && results.m_Output.m_UseOcclusion != 0 ? &occlusion : nullptr;
    job->m_FirstLocalRecord = static_cast<int32_t>(count);
    job->m_LightCount = static_cast<int32_t>(n);
    job->m_RangeCount = CalculateJobRanges(job->m_Ranges, static_cast<int64_t>(n), kMinLightsPerCullingJob);
    const uint32_t ranges = static_cast<uint32_t>(job->m_RangeCount);
    ScheduleJobForEach(job->m_CullFence, &CullLocalLightsJob, job, ranges);
    ScheduleJobForEachDepends(results.m_LightCullingFence, &FillLocalLightsJob, job, ranges, job->m_CullFence,
        &BuildLocalActiveLights);
}

bool IsLightActiveForCamera(const SharedLightData& light, uint32_t cameraCullingMask)
{
    // The bake kind counts an area light as baked, so one never reaches a view here.
    return IsLightUsefulForLayer(light, cameraCullingMask);
}

bool CullLightForCamera(const LightCullingCamera& camera, const CullingParameters& parameters,
    const SharedLightData& light, CulledLight& out)
{
    out = CulledLight();
    if (light.m_Type == kLightDirectional)
    {
        out.m_OnScreen = 1;
        for (float* rect : out.m_ScreenRects)
        {
            rect[2] = 1.0f;
            rect[3] = 1.0f;
        }
        return true;
    }
    if (light.m_Type != kLightSpot && light.m_Type != kLightPoint)
        return false;
    const Vector3f position = GetLightPosition(light);
    if (!IsFiniteVector(position))
        return false;
    const float radius = light.m_Type == kLightSpot ? light.m_Range * light.spotInverseCosine : light.m_Range;
    out.m_Sphere = Vector4f(position.x, position.y, position.z, radius);
    const float g = OutsidePlanes(position, parameters.m_CullingPlanes, GetClampedCullingPlaneCount(parameters));
    if (g < radius)
    {
        // A visible light whose rectangle came out empty is kept as one just outside, unfaded.
        out.m_OnScreen = CalculateLightScreenRect(camera, light, out.m_ScreenRects) != 0 ? 1 : 0;
        return true;
    }
    if (g < 2.0f * radius)
    {
        std::memset(out.m_ScreenRects, 0, sizeof(out.m_ScreenRects));
        out.m_Fade = 1.0f - (g - radius) / radius;
        return true;
    }
    return false;
}

void AppendVisibleLight(const LightCullingCamera& camera, SharedLightData& light, const CulledLight& culled,
    CullResults& results)
{
    VisibleLightList& list = results.m_VisibleLights;
    int32_t kind = kVisibleLightKindCount - 1;
    if (light.m_Type == kLightDirectional)
        kind = 0;
    else if (light.m_Type == kLightSpot)
        kind = culled.m_OnScreen != 0 ? 1 : 3;
    else
        kind = culled.m_OnScreen != 0 ? 2 : 4;
    const size_t count = list.m_Lights.size();
    uint64_t end = 0;
    for (int32_t k = 0; k <= kind; ++k)
        end += list.m_KindCounts[k];
    const size_t at = static_cast<size_t>(std::min<uint64_t>(end, count));
    if (!list.m_Lights.push_back(VisibleLight()))
        return;
    // The index map runs beside the list wherever light culling filled it.
    const bool mapped = results.m_VisibleLightIndexMap.size() == count;
    if (mapped)
        results.m_VisibleLightIndexMap.push_back(-1);
    // The groups after this one move up by one entry, and the shadow records follow their lights.
    for (size_t i = count; i > at; --i)
    {
        list.m_Lights[i] = list.m_Lights[i - 1];
        if (mapped)
            results.m_VisibleLightIndexMap[i] = results.m_VisibleLightIndexMap[i - 1];
    }
    if (at != count)
    {
        for (ShadowCullingData& shadow : results.m_ShadowCullingData)
            shadow.m_LightIndex += shadow.m_LightIndex >= static_cast<int32_t>(at) ? 1 : 0;
    }
    if (mapped)
        results.m_VisibleLightIndexMap[at] = -1;
    VisibleLight& out = list.m_Lights[at];
    if (kind == 0)
    {
        FillDirectionalRecord(light, out);
        list.m_TrailingFlags[1] |= (out.m_LightmappingMask & kLightmappingMaskBit3) != 0 ? 1 : 0;
    }
    else
    {
        FillLocalLightRecord(camera, light, culled.m_Sphere, culled.m_ScreenRects, culled.m_OnScreen != 0, culled.m_Fade, out);
        if (culled.m_OnScreen != 0)
            list.m_TrailingFlags[2] |= (out.m_LightmappingMask & kLightmappingMaskBit3) != 0 ? 1 : 0;
    }
    // Placed lights cast no shadows of their own in a view.
    out.m_ShadowFlags[0] = 0;
    out.m_ShadowCullingIndex = -1;
    list.m_KindCounts[kind] += 1;
}

namespace
{
constinit SeamSlot<AddedLightCullingHook> g_AddedLightCullingHook;
}

void SetAddedLightCullingHook(AddedLightCullingHook hook)
{
    g_AddedLightCullingHook.Set(hook);
}

AddedLightCullingHook GetAddedLightCullingHook()
{
    return g_AddedLightCullingHook.Get();
}
