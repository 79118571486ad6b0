#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"

namespace
{
/// The channel mask to draw with, or false after reporting why there is none.
bool ScriptDrawChannelMask(uint32_t& channelMask)
{
    const SetPassState& state = GetSetPassState();
    if (state.materialInstanceID == 0 ||
        ResolveReferenceOfClass(state.materialInstanceID, Material::GetClassTypeRecord()) == nullptr)
    {
        ReportError("DrawMesh requires material.SetPass before!");
        return false;
    }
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
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f savedView = device->GetViewMatrix();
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
    ScriptDrawWithCameraView([&] { ::DrawMeshNow(channelMask, mesh, subMeshIndex, matrix); });
}

void DrawMeshNow(Mesh& mesh, int32_t subMeshIndex, const Vector3f& position, const Quaternionf& rotation)
{
    uint32_t channelMask = 0;
    if (!ScriptDrawChannelMask(channelMask))
        return;
    ScriptDrawWithCameraView([&] { ::DrawMeshNow(channelMask, mesh, subMeshIndex, position, rotation); });
}
} // namespace Graphics
