/*
 * Carries out mesh and texture draws requested by scripts, in two ways. The DrawMeshNow overloads
 * draw at once: they take the channel mask left by the last SetPass and run inside a helper that
 * swaps in the current camera's view. The DrawMeshMatrix and DrawMeshInstanced kinds only create
 * an intermediate renderer, passing materials and cameras on as instance IDs with 0 for none.
 * DrawTexture unpacks its record into the global function of that name.
 */
#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderNodes/MeshIntermediateRenderers.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"

namespace
{
/// The channel mask to draw with, or false after reporting why there is none.
bool ScriptDrawChannelMask(uint32_t& channelMask)
{
    // The ID is resolved again on each draw, so a material destroyed since its SetPass is refused
    // just like one that was never set.
    const SetPassState& state = GetSetPassState();
    if (state.materialInstanceID == 0 ||
        ResolveReferenceOfClass(state.materialInstanceID, Material::GetClassTypeRecord()) == nullptr)
    {
        ReportError("DrawMesh requires material.SetPass before!");
        return false;
    }
    // -1 marks a failed SetPass. It has to be caught before the cast below, which would turn it
    // into 0xFFFFFFFF, a mask with every channel set.
    if (state.channelMask == -1)
    {
        ReportError("DrawMesh requires a successful material.SetPass before!");
        return false;
    }
    channelMask = uint32_t(state.channelMask);
    return true;
}

/// Runs `draw` with the current camera's view, then gives the device its view back.
template<class Draw>
void ScriptDrawWithCameraView(Draw draw)
{
    // Without a device `draw` is never called, so the request is dropped silently.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f savedView = device->GetViewMatrix();
    // With no manager or no current camera the device keeps the view it has, and the draw uses
    // that.
    if (RenderManager* manager = GetRenderManager())
    {
        if (Camera* camera = static_cast<Camera*>(manager->GetCurrentCamera()))
            device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    }
    draw();
    device->SetViewMatrix(savedView);
}
} // namespace

namespace Graphics
{
void DrawMeshNow(Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix)
{
    uint32_t channelMask = 0;
    if (!ScriptDrawChannelMask(channelMask))
        return;
    // The leading :: is required: inside this namespace the plain name finds only the Graphics
    // overloads, which take no channel mask. The lambda captures by reference, which is sound
    // because it runs before this call returns.
    ScriptDrawWithCameraView([&] { ::DrawMeshNow(channelMask, mesh, subMeshIndex, matrix); });
}

void DrawMeshNow(Mesh& mesh, int32_t subMeshIndex, const Vector3f& position, const Quaternionf& rotation)
{
    uint32_t channelMask = 0;
    if (!ScriptDrawChannelMask(channelMask))
        return;
    ScriptDrawWithCameraView([&] { ::DrawMeshNow(channelMask, mesh, subMeshIndex, position, rotation); });
}
void DrawMeshMatrix(const DrawMeshMatrixArguments& arguments, ShaderParameterSheet* properties, Material* material,
    Mesh* mesh, Camera* camera)
{
    // No scene carries a culling mask of its own here: every camera sees the default mask.
    const int32_t cameraID = camera != nullptr ? camera->GetInstanceID() : 0;
    // The camera ID goes by address; a value of 0 selects the list shared by every camera, as in
    // IntermediateRenderer::AddToScene.
    MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(arguments.matrix, mesh,
        material != nullptr ? material->GetInstanceID() : 0, arguments.layer, uint32_t(arguments.shadowCastingMode),
        arguments.receiveShadows != 0, arguments.subMeshIndex, IntermediateRenderer::kNoCameraSceneCullingMask, &cameraID);
    if (renderer == nullptr)
        return;
    RendererData& data = renderer->GetRendererData();
    if (arguments.probeAnchor != 0)
    {
        // Clears the usage field before setting it, so old bits cannot mix with the new value and
        // the other flags, such as receive shadows, survive. Without an anchor the field stays as
        // creation left it.
        data.m_FlagsA = uint8_t((data.m_FlagsA & ~kRendererReflectionProbeUsageMask) | (3u << kRendererReflectionProbeUsageShift));
        data.m_ProbeAnchor = arguments.probeAnchor;
    }
    if (arguments.useLightProbes)
        data.m_FlagsB = uint8_t((data.m_FlagsB & ~kRendererLightProbeUsageMask) | kLightProbeUsageBlendProbes);
    if (properties != nullptr)
    {
        // SetPropertyBlock compares hashes to decide whether to copy, so a stale hash could make
        // it keep old values. This is why the sheet is taken as non-const.
        properties->ComputeHash();
        renderer->SetPropertyBlock(*properties);
    }
}
// The instanced kinds join every camera's scene: none carries a scene of its own here.
constexpr int32_t kScriptDrawNoSceneHandle = -1;

bool DrawMeshInstanced(Mesh* mesh, int32_t subMeshIndex, Material* material, const Matrix4x4f* matrices, int32_t count,
    const ShaderParameterSheet* properties, int32_t shadowCastingMode, bool receiveShadows, int32_t layer,
    Camera* camera)
{
    // Create takes the mesh by reference, so null has to stop here. A null material is allowed and
    // travels as ID 0.
    if (mesh == nullptr)
        return false;
    return InstancedMeshIntermediateRenderer::Create(*mesh, subMeshIndex,
        material != nullptr ? material->GetInstanceID() : 0, shadowCastingMode, receiveShadows, layer,
        kScriptDrawNoSceneHandle, camera != nullptr ? camera->GetInstanceID() : 0, matrices, count, properties);
}

// Differs from DrawMeshInstanced in that the caller supplies the bounds, and the draw arguments
// come from a buffer instead of a matrix array and a count. The offset must not be negative: the
// unsigned cast would turn -4 into 4294967292.
bool DrawMeshInstancedIndirect(Mesh* mesh, int32_t subMeshIndex, Material* material, const AABB& bounds,
    ComputeBufferID argumentBuffer, int32_t argumentOffset, ShaderParameterSheet* properties,
    int32_t shadowCastingMode, bool receiveShadows, int32_t layer, Camera* camera)
{
    if (mesh == nullptr)
        return false;
    return IndirectMeshIntermediateRenderer::Create(*mesh, subMeshIndex,
        material != nullptr ? material->GetInstanceID() : 0, bounds, properties, shadowCastingMode, receiveShadows,
        layer, kScriptDrawNoSceneHandle, camera != nullptr ? camera->GetInstanceID() : 0, argumentBuffer,
        uint32_t(argumentOffset));
}

// Watch the argument order: the border scale 1.0f sits between the top and bottom borders, and the
// record's fields are not in the order of the call.
void DrawTexture(const DrawTextureArguments& arguments)
{
    ::DrawTexture(arguments.screenRect, arguments.texture, arguments.sourceRect, arguments.leftBorder,
        arguments.rightBorder, arguments.topBorder, 1.0f, arguments.bottomBorder, arguments.color, arguments.material,
        arguments.pass);
}
} // namespace Graphics
