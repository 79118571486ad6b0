/*
 * Cuts an ordered list of camera IDs into runs of neighbours that draw to the same place, and
 * works out what each run needs. BuildCameraStacks resolves the IDs, takes a key and flags from
 * each enabled camera, and compares each key with the one before it to join or open a stack. The
 * flags are ORed as raw wishes; the device, quality and tier limits are applied once the runs are
 * complete. CameraStackRenderState shares the key, flag and limit helpers, so a camera rendered
 * alone follows the same rules.
 */
#include "Runtime/Rendering/Camera/CameraStack.h"

#include <algorithm>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/ActiveGraphicsTier.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"

namespace
{
constexpr int32_t kRenderingPathLegacyDeferred = 2;
constexpr int32_t kRenderingPathDeferredShading = 3;
constexpr int32_t kMaximumStackAntiAliasing = 8;
} // namespace

// targetTextureID, ownColorBufferCount and stereoTargetMask take no part, so cameras with
// different stereo masks can share a stack.
bool CameraStackKeysJoin(const CameraStackKey& previous, const CameraStackKey& next)
{
    // Floats compared as floats: a NaN viewport never joins, so it opens a stack of its own.
    if (previous.targetDisplay != next.targetDisplay || previous.stereo != next.stereo)
        return false;
    if (!(previous.viewportRect.x == next.viewportRect.x && previous.viewportRect.y == next.viewportRect.y
            && previous.viewportRect.width == next.viewportRect.width
            && previous.viewportRect.height == next.viewportRect.height))
        return false;
    if (previous.targetTexture != next.targetTexture || previous.depthBuffer != next.depthBuffer)
        return false;
    return std::equal(std::begin(previous.colorBuffers), std::end(previous.colorBuffers), std::begin(next.colorBuffers));
}

Camera* FindCameraForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindRegisteredObject(instanceID);
    if (object == nullptr)
        object = LoadObjectForInstanceID(instanceID);
    // The ID is a plain number that may name an object of another type, so the type check has to
    // come before the static_cast.
    if (object == nullptr || !object->IsDerivedFrom(*Camera::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Camera*>(object);
}

int32_t GetClampedQualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsForReading();
    const int32_t value = quality != nullptr ? quality->GetCurrent().antiAliasing : 1;
    return std::clamp(value, 1, kMaximumStackAntiAliasing);
}

bool CameraStackAllowsMSAA(bool deferred)
{
    if (deferred || !GetGpuCapabilities().supportsMultisampleRenderTextures)
        return false;
    return GetClampedQualityAntiAliasing() > 1;
}

void GetCameraStackKey(const Camera& camera, CameraStackKey& key)
{
    // The reset matters for a reused key: ownColorBufferCount is only incremented below and would
    // otherwise grow from its old value.
    key = CameraStackKey();
    key.viewportRect = camera.GetNormalizedViewportRect();
    key.targetTexture = camera.GetTargetTexture();
    key.targetTextureID = key.targetTexture != nullptr ? camera.GetTargetTextureID() : 0;
    for (int32_t index = 0; index < kCameraStackColorBufferCount; ++index)
    {
        key.colorBuffers[index] = camera.GetTargetColorBuffer(index);
        // A window surface is the back buffer's; only the others are the camera's own.
        if (key.colorBuffers[index] != nullptr && !key.colorBuffers[index]->m_BackBuffer)
            ++key.ownColorBufferCount;
    }
    key.depthBuffer = camera.GetTargetDepthBuffer();
    key.targetDisplay = static_cast<uint32_t>(camera.GetTargetDisplay());
    key.stereo = camera.GetStereoEnabled();
    key.stereoTargetMask = camera.GetStereoTargetMask();
}

CameraStackFlags GetCameraStackFlags(const Camera& camera)
{
    CameraStackFlags flags;
    flags.needsIntermediateTexture = camera.HasImageFilters() || camera.GetForceIntoRT();
    flags.hdr = camera.GetHDR();
    flags.msaa = camera.GetAllowMSAA();
    flags.hasCommandBuffers = camera.GetCommandBufferCount() != 0;
    const int32_t path = camera.GetActualRenderingPath();
    flags.deferred = path == kRenderingPathLegacyDeferred || path == kRenderingPathDeferredShading;
    return flags;
}

// Only neighbours are compared. With A and B on the screen, C on a texture and D on the screen
// again, the result is {A, B}, {C}, {D}.
void BuildCameraStacks(const CameraIDList& cameraIDs, CameraStackArray& stacks)
{
    stacks.clear();
    std::vector<Camera*, stl_allocator<Camera*, kMemTempAlloc>> cameras;
    for (int32_t id : cameraIDs)
    {
        Camera* camera = FindCameraForInstanceID(id);
        if (camera != nullptr && camera->GetEnabled())
            cameras.push_back(camera);
    }
    if (cameras.empty())
        return;

    CameraStackKey previousKey;
    for (size_t index = 0; index < cameras.size(); ++index)
    {
        CameraStackKey key;
        GetCameraStackKey(*cameras[index], key);
        // The index test comes first because no stack exists yet, and a default previousKey could
        // happen to match the first camera.
        if (index == 0 || !CameraStackKeysJoin(previousKey, key))
            stacks.emplace_back();
        CameraStack& stack = stacks.back();
        stack.cameraIDs.push_back(cameras[index]->GetInstanceID());
        // Overwritten by each camera, so the fields left out of the comparison end up as the last
        // camera's.
        stack.key = key;
        const CameraStackFlags flags = GetCameraStackFlags(*cameras[index]);
        stack.needsIntermediateTexture |= flags.needsIntermediateTexture;
        stack.hdr |= flags.hdr;
        stack.msaa |= flags.msaa;
        stack.hasCommandBuffers |= flags.hasCommandBuffers;
        stack.deferred |= flags.deferred;
        previousKey = key;
    }
    const bool tierAllowsHDR = CurrentGraphicsTierAllowsHDR();
    for (CameraStack& stack : stacks)
    {
        // Has to wait until the flags are complete: one deferred camera anywhere in the stack
        // turns MSAA off for the others as well.
        stack.msaa = stack.msaa && CameraStackAllowsMSAA(stack.deferred);
        stack.hdr = stack.hdr && tierAllowsHDR;
    }
}
