#include "Runtime/Rendering/RenderSettings/AmbientProbeFromSkybox.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Camera/RenderStateSnapshot.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kSixSidedSkyboxPassCount = 6;
// Colour, depth and stencil.
constexpr uint32_t kAmbientProbeClearAll = 7;
} // namespace

bool RenderSkyboxToAmbientProbe(Material* skybox, SphericalHarmonicsL2& output)
{
    output.SetZero();
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (skybox == nullptr || device == nullptr || pool == nullptr)
        return false;

    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    if (!device->IsValidState())
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    // Half floats keep a bright sky's range; without them the faces are 8 bits per channel.
    constexpr int32_t size = kAmbientProbeFaceSize;
    RenderTexture* target = nullptr;
    int32_t imageFormat = kTexFormatARGB32;
    if (GetGpuCapabilities().supportsRenderTextureFormat[kRTFormatColorHalf4])
    {
        target = pool->GetTempBufferForEye(size, size, 1, kRTFormatColorHalf4, 0, 0, 1, 0);
        imageFormat = kTexFormatARGBFloat;
    }
    if (target == nullptr)
    {
        target = pool->GetTempBufferForEye(size, size, 1, kRTFormatColor8888, 0, 0, 1, 0);
        imageFormat = kTexFormatARGB32;
    }
    if (target != nullptr && !RenderTexture::EnsureCreated(target))
    {
        pool->ReleaseTempBuffer(target);
        target = nullptr;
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
    Image image(size, size, imageFormat);
    RenderTexture::SetActive(target, 0, -1, 0);
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);

    SetupSkyboxLighting(*device);

    // A half-float target holds linear values whatever its sRGB flag says: float formats have no
    // sRGB storage (the flag only drops for the device's default high-range format).
    const bool storesSRGB = imageFormat == kTexFormatARGB32 && target->UsesSRGB();
    const bool convert = AmbientProbeNeedsLinearConversion(storesSRGB, GetActiveColorSpace());
    const bool sixSided = skybox->GetPassCount() == kSixSidedSkyboxPassCount;
    bool readAll = true;
    for (int32_t face = 0; face < kAmbientProbeFaceCount && readAll; ++face)
    {
        const AmbientProbeFace& axes = GetAmbientProbeFace(face);
        Matrix4x4f view;
        view.SetAxesAsRows(Vector3f(axes.a), Vector3f(axes.b), Vector3f(axes.f));
        device->SetViewMatrix(view);
        device->Clear(kAmbientProbeClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        if (sixSided)
            DrawSkyboxFace(*skybox, axes.sixSidedPass);
        else
            DrawSkySphere(*skybox);
        // Without one face the probe would be lopsided, not merely darker: none is given.
        readAll = device->ReadbackImage(0, 0, size, size, static_cast<uint8_t*>(image.data), imageFormat);
        if (!readAll)
            break;
        AddAmbientProbeFace(face, static_cast<const uint8_t*>(image.data), imageFormat, convert, output);
    }

    RestoreRenderState(saved, shaderState.GetGlobalSheet());
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    if (!readAll)
        output.SetZero();
    return readAll;
}
