/*
 * Draws a skybox into the faces of a cube, one after another, and hands each face to a callback as
 * an image in main memory. A single pooled render target and a single image serve all the faces,
 * so each face is read back and passed on before the next is drawn. The device's state is saved
 * before the first change and restored after the last face, so the capture can run in the middle
 * of a frame or open one of its own.
 */
#include "Runtime/Rendering/RenderSettings/SkyboxCubeCapture.h"

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kSixSidedSkyboxPassCount = 6;
// Colour, depth and stencil.
constexpr uint32_t kSkyboxCubeClearAll = 7;

// A created pooled target of `format`; null (nothing held) when the pool or the device refuses.
RenderTexture* CreatedTarget(TempRenderTexturePool& pool, int32_t faceSize, int32_t format)
{
    RenderTexture* target = pool.GetTempBufferForEye(faceSize, faceSize, 1, format, 0, 0, 1, 0);
    if (target != nullptr && !RenderTexture::EnsureCreated(target))
    {
        pool.ReleaseTempBuffer(target);
        return nullptr;
    }
    return target;
}
} // namespace

// False means that no face was captured. True means that the capture ran, even if the reader
// stopped it early or a readback failed; the reader learns of a failed readback from its last
// argument.
bool CaptureSkyboxCubeFaces(Material& skybox, int32_t faceSize, bool flipBackfaces, const SkyboxCubeFaceReader& reader)
{
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (faceSize <= 0 || device == nullptr || pool == nullptr)
        return false;

    // A frame is opened only when the caller has none, and every return from here on has to close
    // it under the same condition.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    // Half floats keep a bright sky's range; without them the faces are 8 bits a channel.
    RenderTexture* target = nullptr;
    int32_t imageFormat = kTexFormatARGB32;
    if (GetGpuCapabilities().supportsRenderTextureFormat[kRTFormatColorHalf4])
    {
        target = CreatedTarget(*pool, faceSize, kRTFormatColorHalf4);
        imageFormat = kTexFormatARGBFloat;
    }
    // Reached both when half floats are unsupported and when creating such a target failed, so the
    // image format is set back to match.
    if (target == nullptr)
    {
        target = CreatedTarget(*pool, faceSize, kRTFormatColor8888);
        imageFormat = kTexFormatARGB32;
    }
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    GlobalShaderState& shaderState = GetGlobalShaderState();
    RenderStateSnapshot saved;
    SaveRenderState(saved, shaderState.GetGlobalSheet());
    const bool savedInvertProjection = device->GetInvertProjectionMatrix();
    // Refilled for each face: the reader has to take what it needs before it returns.
    Image image(faceSize, faceSize, imageFormat);
    RenderTexture::SetActive(target, 0, -1, 0);
    if (flipBackfaces)
        device->SetUserBackfaceMode(true);
    Matrix4x4f projection;
    // 90 degrees at aspect 1 makes each view cover exactly one cube face, so the faces meet
    // without gap or overlap.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);
    SetupSkyboxLighting(*device);

    // A half-float target holds linear values whatever its sRGB flag says: float formats have no
    // sRGB storage (the flag only drops for the device's default high-range format).
    const bool storesSRGB = imageFormat == kTexFormatARGB32 && target->UsesSRGB();
    const bool sixSided = skybox.GetPassCount() == kSixSidedSkyboxPassCount;
    for (int32_t face = 0; face < kAmbientProbeFaceCount; ++face)
    {
        const AmbientProbeFace& axes = GetAmbientProbeFace(face);
        Matrix4x4f view;
        view.SetAxesAsRows(Vector3f(axes.a), Vector3f(axes.b), Vector3f(axes.f));
        device->SetViewMatrix(view);
        device->Clear(kSkyboxCubeClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        if (sixSided)
            DrawSkyboxFace(skybox, axes.sixSidedPass);
        else
            DrawSkySphere(skybox);
        const bool read = device->ReadbackImage(0, 0, faceSize, faceSize, static_cast<uint8_t*>(image.data), imageFormat);
        if (!reader(face, image, imageFormat, storesSRGB, read))
            break;
    }

    if (flipBackfaces)
        device->SetUserBackfaceMode(false);
    // Binding the saved target sets the flip of its own; the flip the caller had comes after.
    RestoreRenderState(saved, shaderState.GetGlobalSheet());
    device->SetInvertProjectionMatrix(savedInvertProjection);
    // Released only after the restore has bound the caller's target again, so the pool never gets
    // back a target that is still active.
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    return true;
}
