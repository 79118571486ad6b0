// The culling entries of a camera: the request (culling flags, replacement shader), the guards
// (no culling from inside the camera's own culling, none for a camera that cannot render or that
// its "OnPreCull" took out of rendering) and the culling sequence.
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
/// Runs the culling guards, then the culling; a camera the guards stop leaves `results` unculled.
void CullWithGuards(Camera& camera, const CameraCullingRequest& request, CullResults& results)
{
    if (camera.IsCulling())
    {
        ReportLogEntry("Recursive culling with the same camera is not possible.", 0, __FILE__, __LINE__, kLogModeError,
            camera.GetInstanceID());
        return;
    }
    if (!camera.IsValidToRender())
        return;
    // The culling spans the camera's "OnPreCull": a script that culls or renders this camera
    // from there meets the recursion guard instead of culling it inside its own culling.
    const int32_t id = camera.GetInstanceID();
    camera.SetIsCulling(true);
    const bool cull = camera.SendPreCull(request.cullingFlags);
    // A script may have destroyed the camera from its "OnPreCull".
    if (!IsStillRegistered(id, camera))
        return;
    if (cull)
    {
        camera.CustomCull(request, results);
        // ... or from the events of its culling groups.
        if (!IsStillRegistered(id, camera))
            return;
    }
    camera.SetIsCulling(false);
}

uint32_t OcclusionFlag(const Camera& camera)
{
    return camera.GetUseOcclusionCulling() ? CameraCullingRequest::kUseOcclusionData : 0u;
}
} // namespace

void Camera::Cull(CullResults& results, uint32_t extraCullingFlags)
{
    CameraCullingRequest request;
    request.camera = this;
    request.cullingFlags = extraCullingFlags | CameraCullingRequest::kCullLights | OcclusionFlag(*this);
    CullWithGuards(*this, request, results);
}

void Camera::CullWithReplacement(Shader* replacement, const core::string& tag, CullResults& results)
{
    CameraCullingRequest request;
    request.camera = this;
    request.replacementShader = replacement;
    request.replacementTagID = replacement != nullptr ? GetShaderTagID(tag.c_str()) : 0;
    request.cullingFlags = CameraCullingRequest::kCullInactive | CameraCullingRequest::kCullLights | OcclusionFlag(*this);
    CullWithGuards(*this, request, results);
}

void Camera::CustomCull(const CameraCullingRequest& request, CullResults& results)
{
    m_IsCulling = true;
    PrepareCullResults(request, GetActualRenderingPath(), results);
    ScriptableCullingParameters parameters;
    GetCullingParameters(parameters);
    // Terrains put their patches into this camera's intermediate renderers, and their trees into
    // its terrain scene nodes (list 4), before the scene culling reads them.
    results.m_TerrainNodes.clear();
    results.m_TerrainBounds.clear();
    if (results.m_Parameters.m_CullingMask != 0)
    {
        TerrainModuleInterface& terrains = GetTerrainModuleInterface();
        terrains.CullAllTerrains(parameters, results.m_Parameters);
        terrains.AddTreeSceneNodes(parameters, results.m_TerrainNodes, results.m_TerrainBounds);
    }
    if (results.m_Output.m_UseOcclusion != 0)
        ScheduleOcclusionQuery(results, results.m_Parameters, results.m_Output);
    const int32_t id = GetInstanceID();
    // The groups' events run scripts, which may open or close portals or unload the occlusion data
    // that the query jobs read: the query finishes first.
    if (!GetCullingGroups().GetGroups().empty())
        SyncFence(results.m_OcclusionFence);
    GetCullingGroups().CullForCamera(results.m_Parameters, id, results.m_Output, results);
    // The groups' events run scripts, which may destroy this camera: its culling ends unfinished.
    if (!IsStillRegistered(id, *this))
        return;
    UpdateCullingSceneAndLights();
    PrepareSceneNodeLists(request, results);

    if (request.replacementShader != nullptr)
    {
        results.m_ReplacementShader = request.replacementShader;
        results.m_ReplacementTagID = request.replacementTagID;
    }
    else if (Shader* own = GetReplacementShader())
    {
        results.m_ReplacementShader = own;
        results.m_ReplacementTagID = GetShaderTagID(m_ReplacementTag.c_str());
    }
    // Light culling without lights needs no shadow culling input: the scene has no light
    // component yet.
    CullScene(parameters, results);
    results.m_Culled = 1;
    results.m_CameraInstanceID = id;
    m_IsCulling = false;
}

void Camera::SetReplacementShader(Shader* shader, const core::string& tag)
{
    m_ReplacementShader = shader != nullptr ? shader->GetInstanceID() : 0;
    m_ReplacementTag = tag;
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = 0;
    m_ReplacementTag.clear();
}

Shader* Camera::GetReplacementShader() const
{
    return m_ReplacementShader != 0 ? dynamic_cast<Shader*>(FindRegisteredObject(m_ReplacementShader)) : nullptr;
}
