/*
 * Saves the render state that a nested render would disturb and puts it back afterwards.
 * SaveRenderState fills a snapshot from the render manager, the active render texture, the device
 * and two texture entries of the global sheet; RestoreRenderState writes them back in the order
 * camera, target, device, sheet. The camera and the render texture are kept as instance IDs and
 * looked up again on restore, so either may be destroyed in between. Both calls should be given
 * the same sheet, because a saved entry holds links into it.
 */
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// Both IDs start at -1, so save and restore each call ResolveSnapshotTextureNames before they use
// them.
int32_t s_SnapshotDepthTextureName = -1;
int32_t s_SnapshotDepthNormalsTextureName = -1;

void ResolveSnapshotTextureNames()
{
    ResolvePropertyName(s_SnapshotDepthTextureName, "_CameraDepthTexture");
    ResolvePropertyName(s_SnapshotDepthNormalsTextureName, "_CameraDepthNormalsTexture");
}

// When the sheet has no such entry, `out` keeps its old contents, so `had` must be checked before
// the entry is read.
void SaveTextureEntry(const ShaderParameterSheet& sheet, int32_t nameID, SheetTextureEntry& out, bool& had)
{
    const uint32_t offset = sheet.FindTextureEntry(nameID);
    had = offset != kNoSheetTextureEntry;
    if (had)
        out = sheet.GetTextureEntryAt(offset);
}

// The saved entry goes back whole (its links are this sheet's); a property that appeared since
// the save loses the texture the side render gave it.
void RestoreTextureEntry(ShaderParameterSheet& sheet, int32_t nameID, const SheetTextureEntry& entry, bool had)
{
    // When the property was absent at the save and is still absent, neither branch runs, so
    // restoring never adds it. If it appeared in between, its entry stays with texture 0 and its
    // present dimension.
    if (had)
        sheet.SetTextureEntry(nameID, entry);
    else if (sheet.FindTextureEntry(nameID) != kNoSheetTextureEntry)
        sheet.SetTextureProperty(nameID, 0, sheet.GetTextureEntryAt(sheet.FindTextureEntry(nameID)).dimension);
}
} // namespace

void SaveRenderState(RenderStateSnapshot& snapshot, ShaderParameterSheet& globalSheet)
{
    if (const RenderManager* manager = GetRenderManager())
    {
        snapshot.cameraID = manager->GetCurrentCameraID();
        // A plain pointer, unlike the IDs: RenderStacks keeps the state as a local of its stack
        // loop, so a snapshot taken during a stack has to be restored before that stack ends.
        snapshot.stackState = manager->GetCurrentStackState();
    }
    const RenderTexture* active = RenderTexture::GetActive(0);
    // ID 0 records that no render texture was active, and the restore then calls
    // SetActive(nullptr).
    snapshot.renderTextureID = active != nullptr ? active->GetInstanceID() : 0;
    if (GfxDevice* device = GetGfxDevice())
    {
        snapshot.viewport = device->GetViewport();
        snapshot.scissorRect = device->GetScissorRect();
        snapshot.sRGBWrite = device->GetSRGBWrite() ? 1 : 0;
        snapshot.scissorEnabled = device->IsScissorEnabled() ? 1 : 0;
        snapshot.world = device->GetWorldMatrix();
        snapshot.view = device->GetViewMatrix();
        snapshot.projection = device->GetProjectionMatrix();
        // Mip, face and slice belong to the bound target: they return through
        // RenderTexture::SetActive, not with the device state.
        snapshot.mipLevel = device->GetActiveMipLevel();
        snapshot.cubemapFace = device->GetActiveCubeFace();
        snapshot.depthSlice = device->GetActiveDepthSlice();
        snapshot.userBackfaceMode = device->GetUserBackfaceMode();
    }
    ResolveSnapshotTextureNames();
    SaveTextureEntry(globalSheet, s_SnapshotDepthTextureName, snapshot.depthTexture, snapshot.hasDepthTexture);
    SaveTextureEntry(
        globalSheet, s_SnapshotDepthNormalsTextureName, snapshot.depthNormalsTexture, snapshot.hasDepthNormalsTexture);
}

void RestoreRenderState(const RenderStateSnapshot& snapshot, ShaderParameterSheet& globalSheet)
{
    // A camera destroyed since the save leaves no camera current rather than a dangling ID.
    Camera* camera = snapshot.cameraID != 0 ? FindCameraForInstanceID(snapshot.cameraID) : nullptr;
    if (RenderManager* manager = GetRenderManager())
    {
        // The culling context is left as it stands, since the save does not record it.
        manager->SetCurrentCameraOnly(camera);
        manager->SetCurrentStackState(snapshot.stackState);
    }
    if (camera != nullptr)
        camera->SetupViewProjectionForRendering(GetGlobalShaderState(), 0);

    // An ID that no longer resolves, or resolves to another type, gives null here and so selects
    // the back buffer.
    RenderTexture* texture = snapshot.renderTextureID != 0
        ? dynamic_cast<RenderTexture*>(FindRegisteredObject(snapshot.renderTextureID))
        : nullptr;
    // The sky probe renders into mips and faces, so the saved ones come back with the texture;
    // the back buffer has none.
    if (texture != nullptr)
        RenderTexture::SetActive(texture, snapshot.mipLevel, snapshot.cubemapFace, snapshot.depthSlice);
    else
        RenderTexture::SetActive(nullptr);

    // Device state follows the camera setup and the target change, so the saved values win over
    // whatever those two calls set.
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
    {
        device->SetSRGBWrite(snapshot.sRGBWrite != 0);
        device->SetViewport(snapshot.viewport);
        // The saved rectangle is used only if scissoring was on at the save; otherwise scissoring
        // is just switched off.
        if (snapshot.scissorEnabled != 0)
            device->SetScissorRect(snapshot.scissorRect);
        else
            device->DisableScissor();
        device->SetUserBackfaceMode(snapshot.userBackfaceMode);
        // The view resets the world matrix and recomputes the view-projection from the projection
        // set before it.
        device->SetProjectionMatrix(snapshot.projection);
        device->SetViewMatrix(snapshot.view);
        device->SetWorldMatrix(snapshot.world);
        // Receives only the device, so it runs once the saved matrices are back.
        UpdateDeviceCameraClipPlanes(*device);
    }
    ResolveSnapshotTextureNames();
    RestoreTextureEntry(globalSheet, s_SnapshotDepthTextureName, snapshot.depthTexture, snapshot.hasDepthTexture);
    RestoreTextureEntry(
        globalSheet, s_SnapshotDepthNormalsTextureName, snapshot.depthNormalsTexture, snapshot.hasDepthNormalsTexture);
}
