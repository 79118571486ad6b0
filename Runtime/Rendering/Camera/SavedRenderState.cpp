/*
 * Copies the current camera ID and the device's matrices, viewport, targets and back-face mode
 * into a record the caller holds, and later sets them again from it. Render textures are kept by
 * instance ID and looked up at restore, so an ID that no longer finds one gives null. Without a
 * device only the camera ID is taken and put back.
 */
#include "Runtime/Rendering/Camera/SavedRenderState.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

void SaveRenderState(SavedRenderState& record, GlobalShaderState&)
{
    record = SavedRenderState();
    if (const RenderManager* manager = GetRenderManager())
        record.cameraID = manager->GetCurrentCameraID();
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    record.world = device->GetWorldMatrix();
    record.view = device->GetViewMatrix();
    record.projection = device->GetProjectionMatrix();
    record.viewport = device->GetViewport();
    // The first call only asks for the count, clamped to the eight slots of the record; the second
    // fills the surfaces.
    record.colorCount = std::clamp(device->GetActiveRenderTargets(nullptr, nullptr), 0, 8);
    device->GetActiveRenderTargets(record.colorCount > 0 ? record.colors : nullptr, &record.depth);
    for (int32_t index = 0; index < record.colorCount; ++index)
    {
        const RenderTexture* texture = RenderTexture::GetActive(index);
        record.textureIDs[index] = texture != nullptr ? texture->GetInstanceID() : 0;
    }
    record.mipLevel = device->GetActiveMipLevel();
    record.cubemapFace = device->GetActiveCubeFace();
    record.depthSlice = device->GetActiveDepthSlice();
    record.userBackfaceMode = device->GetUserBackfaceMode();
}

void RestoreRenderState(const SavedRenderState& record, GlobalShaderState&)
{
    // The ID is put back as it was: the camera need not be loaded for that.
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCameraID(record.cameraID);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture* textures[8] = {};
    for (int32_t index = 0; index < record.colorCount; ++index)
        textures[index] = record.textureIDs[index] != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(record.textureIDs[index])) : nullptr;
    // At least one colour slot is bound: a saved count of 0 passes one null colour surface. The
    // viewport follows the bind, so the saved one has the last word.
    RenderTexture::BindRenderTargets(std::max(record.colorCount, 1), record.colors, record.depth, textures,
        record.mipLevel, record.cubemapFace, record.depthSlice, 0);
    device->SetViewport(record.viewport);
    device->SetUserBackfaceMode(record.userBackfaceMode);
    // The view resets the world matrix and recomputes the view-projection from the projection
    // set before it.
    device->SetProjectionMatrix(record.projection);
    device->SetViewMatrix(record.view);
    // Last, because setting the view has just reset it.
    device->SetWorldMatrix(record.world);
}
