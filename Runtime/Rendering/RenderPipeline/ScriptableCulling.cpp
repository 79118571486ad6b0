#include "Runtime/Rendering/RenderPipeline/ScriptableCulling.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Culling/SharedSceneData.h"
#include "Runtime/Rendering/Lighting/PerObjectLights.h"

namespace
{
/// The results made and not yet destroyed; a few per frame at most.
dynamic_array<const CullResults*>& LiveScriptableCullResults()
{
    static dynamic_array<const CullResults*> s_Live(kMemRenderer);
    return s_Live;
}
} // namespace

CullResults* CullScriptableView(const ScriptableCullingParameters& parameters)
{
    Camera* camera = dynamic_cast<Camera*>(FindRegisteredObject(parameters.m_CameraKey.m_CameraInstanceID));
    if (camera == nullptr || !camera->IsValidToRender())
        return nullptr;
    void* block = AllocateMemory(sizeof(CullResults), alignof(CullResults), kMemRenderer, kAllocateOptionNone, __FILE__, __LINE__);
    CullResults* results = new (block) CullResults();

    CameraCullingRequest request;
    request.camera = camera;
    request.cullingFlags = parameters.m_CullingFlags;
    Camera::PrepareCullResults(request, camera->GetActualRenderingPath(), *results);
    // The script's head replaces the camera's: its planes, masks and distances are what it culls.
    static_cast<CullingParametersBase&>(results->m_Parameters) = parameters.m_Culling;
    UpdateCullingSceneAndLights();
    Camera::PrepareSceneNodeLists(request, *results);
    CullScene(parameters, *results);
    results->m_Culled = 1;
    LiveScriptableCullResults().push_back(results);
    return results;
}

bool IsLiveScriptableCullResults(const CullResults* results)
{
    if (results == nullptr)
        return false;
    for (const CullResults* live : LiveScriptableCullResults())
        if (live == results)
            return true;
    return false;
}

void DestroyScriptableCullResults(CullResults* results)
{
    if (results == nullptr)
        return;
    dynamic_array<const CullResults*>& live = LiveScriptableCullResults();
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == results)
        {
            live[i] = live.back();
            live.pop_back();
            break;
        }
    results->~CullResults();
    FreeMemory(results, kMemRenderer);
}

size_t CollectScriptableVisibleLights(const CullResults& results, bool offscreen, int32_t* lightIndices)
{
    // Light culling marks no light as an off-screen vertex light: every visible light is on screen.
    if (offscreen)
        return 0;
    const size_t count = results.m_VisibleLights.m_Lights.size();
    if (lightIndices != nullptr)
        for (size_t i = 0; i < count; ++i)
            lightIndices[i] = static_cast<int32_t>(i);
    return count;
}

Rectf ScriptableLightScreenRect(const AABB& worldBounds, const Matrix4x4f& cullingMatrix)
{
    float minX = 1.0f, minY = 1.0f, maxX = 0.0f, maxY = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f point(worldBounds.m_Center.x + ((corner & 1) ? worldBounds.m_Extent.x : -worldBounds.m_Extent.x),
            worldBounds.m_Center.y + ((corner & 2) ? worldBounds.m_Extent.y : -worldBounds.m_Extent.y),
            worldBounds.m_Center.z + ((corner & 4) ? worldBounds.m_Extent.z : -worldBounds.m_Extent.z));
        const float w = cullingMatrix.Get(3, 0) * point.x + cullingMatrix.Get(3, 1) * point.y + cullingMatrix.Get(3, 2) * point.z +
            cullingMatrix.Get(3, 3);
        if (!(w > 0.0f))
            return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        const float x = (cullingMatrix.Get(0, 0) * point.x + cullingMatrix.Get(0, 1) * point.y + cullingMatrix.Get(0, 2) * point.z +
                            cullingMatrix.Get(0, 3)) / w * 0.5f + 0.5f;
        const float y = (cullingMatrix.Get(1, 0) * point.x + cullingMatrix.Get(1, 1) * point.y + cullingMatrix.Get(1, 2) * point.z +
                            cullingMatrix.Get(1, 3)) / w * 0.5f + 0.5f;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    minX = std::clamp(minX, 0.0f, 1.0f);
    minY = std::clamp(minY, 0.0f, 1.0f);
    maxX = std::clamp(maxX, 0.0f, 1.0f);
    maxY = std::clamp(maxY, 0.0f, 1.0f);
    return Rectf(minX, minY, std::max(maxX - minX, 0.0f), std::max(maxY - minY, 0.0f));
}

bool GetScriptableShadowCasterBounds(const CullResults& results, int32_t lightIndex, MinMaxAABB& bounds)
{
    const dynamic_array<VisibleLight>& lights = results.m_VisibleLights.m_Lights;
    if (lightIndex < 0 || static_cast<size_t>(lightIndex) >= lights.size())
        return false;
    const int32_t shadow = lights[static_cast<size_t>(lightIndex)].m_ShadowCullingIndex;
    if (shadow < 0 || static_cast<size_t>(shadow) >= results.m_ShadowCullingData.size())
        return false;
    const MinMaxAABB& casters = results.m_ShadowCullingData[static_cast<size_t>(shadow)].m_CasterBounds;
    if (!casters.IsValid())
        return false;
    bounds = casters;
    return true;
}

namespace
{
const PerObjectLightsOutput* PerObjectLightsOf(CullResults& results)
{
    SharedSceneData& shared = results.GetOrCreateSharedSceneData();
    SyncFence(shared.m_PerObjectLightsFence);
    return shared.m_PerObjectLights;
}
} // namespace

int32_t GetScriptableLightIndicesCount(CullResults& results)
{
    const PerObjectLightsOutput* lights = PerObjectLightsOf(results);
    if (lights == nullptr || lights->offsets.empty())
        return 0;
    return static_cast<int32_t>(lights->offsets.back() & kPerObjectLightsOffsetMask);
}

void FillScriptableLightIndices(CullResults& results, ComputeBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    const PerObjectLightsOutput* lights = PerObjectLightsOf(results);
    const size_t total = lights != nullptr && !lights->offsets.empty() ? (lights->offsets.back() & kPerObjectLightsOffsetMask) : 0;
    if (total == 0)
        return;
    const dynamic_array<int32_t>& map = results.m_VisibleLightIndexMap;
    dynamic_array<int32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(total);
    for (size_t i = 0; i < total && i < lights->entries.size(); ++i)
    {
        const int32_t light = lights->entries[i].lightIndex;
        indices[i] = light >= 0 && static_cast<size_t>(light) < map.size() ? map[static_cast<size_t>(light)] : light;
    }
    // SetData clips to the buffer and to whole elements.
    buffer->SetData(indices.data(), total * sizeof(int32_t), 0);
}

void SetScriptableLightIndexMap(CullResults& results, const int32_t* entries, int32_t count)
{
    dynamic_array<int32_t>& map = results.m_VisibleLightIndexMap;
    const size_t size = count > 0 && entries != nullptr ? static_cast<size_t>(count) : 0;
    map.resize_uninitialized(size);
    for (size_t i = 0; i < size; ++i)
        map[i] = entries[i];
}
