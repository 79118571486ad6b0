#pragma once
// Test helpers: a recording device (the device layer's tracing device) that also keeps the
// targets it was given and has a 1920 x 1080 back buffer, set as the main device with one of the
// capability presets; render textures made through the object registry and destroyed with the
// test; the surface registry and the temporary pool live as long as the fixture. After each test
// the device's render-texture memory and the registry are back at zero.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/RenderManagerTestScope.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

constexpr int32_t kSlotSetViewport = 49;
constexpr int32_t kSlotSetTextureParams = 58;
constexpr int32_t kSlotCreateRenderColorSurface = 93;
constexpr int32_t kSlotCreateRenderDepthSurface = 94;
constexpr int32_t kSlotResolveColorSurface = 96;
constexpr int32_t kSlotSetRenderTargets = 247;

/// The tracing device with targets that stay bound and a back buffer of its own.
class TargetKeepingGfxDevice : public TracingGfxDevice
{
public:
    TargetKeepingGfxDevice()
    {
        for (RenderSurface* surface : {&m_WindowColor, &m_WindowDepth})
        {
            surface->m_Width = 1920;
            surface->m_Height = 1080;
            surface->m_Samples = 1;
            surface->m_VolumeDepth = 1;
            surface->m_Dimension = 2;
            surface->m_BackBuffer = true;
        }
        m_WindowColor.m_ColorSurface = true;
        m_BackBufferColor = &m_WindowColor;
        m_BackBufferDepth = &m_WindowDepth;
        m_Active.color[0] = &m_WindowColor;
        m_Active.depth = &m_WindowDepth;
        m_Active.colorCount = 1;
    }
    ~TargetKeepingGfxDevice() override
    {
        m_BackBufferColor = nullptr;
        m_BackBufferDepth = nullptr;
    }

    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        TracingGfxDevice::SetRenderTargets(setup);
        m_Active = setup;
        m_Setups.push_back(setup);
    }
    RenderSurface* GetActiveRenderColorSurface(int32_t index) override
    {
        TracingGfxDevice::GetActiveRenderColorSurface(index);
        return index >= 0 && index < m_Active.colorCount ? m_Active.color[index] : nullptr;
    }
    RenderSurface* GetActiveRenderDepthSurface() override
    {
        TracingGfxDevice::GetActiveRenderDepthSurface();
        return m_Active.depth;
    }
    int32_t GetActiveRenderColorSurfaceCount() override
    {
        TracingGfxDevice::GetActiveRenderColorSurfaceCount();
        return m_Active.colorCount;
    }

    RenderSurface* WindowColor() { return &m_WindowColor; }
    RenderSurface* WindowDepth() { return &m_WindowDepth; }
    /// Every target set the device was given, oldest first.
    std::vector<RenderTargetSetup> m_Setups;

private:
    RenderSurface m_WindowColor {};
    RenderSurface m_WindowDepth {};
    RenderTargetSetup m_Active;
};

class RenderTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        m_Device = new TargetKeepingGfxDevice();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(m_Device);
        UsePreset(GpuCapabilitiesPreset::kLlvmpipeLike);
        SetRenderTargetScreenSizeOverride(1920, 1080);
    }

    void TearDown() override
    {
        GetTempRenderTexturePool()->DestroyAll();
        // A test may have destroyed its objects itself (the pool's expiry does).
        for (size_t index = 0; index < m_Objects.size(); ++index)
            if (FindRegisteredObject(m_ObjectIDs[index]) == m_Objects[index])
                DestroyObjectInstance(m_Objects[index]);
        // Everything a test made is gone: no surface bytes, no registered surface.
        EXPECT_EQ(m_Device->GetFrameStats().renderTextureBytes, 0u);
        EXPECT_EQ(GetRenderSurfaceRegistrySize(), 0u);
        ClearRenderTargetScreenSizeOverride();
        DestroyTempRenderTexturePool();
        SetGfxDevice(m_PreviousDevice);
        delete m_Device;
        DestroyRenderSurfaceRegistry();
    }

    void UsePreset(GpuCapabilitiesPreset preset)
    {
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(preset, caps);
        m_Device->SetCaps(caps);
    }

    RenderTexture* MakeRenderTexture()
    {
        RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
        Adopt(texture);
        return texture;
    }
    /// A render texture of `desc`, loaded (linked into the list) but not created.
    RenderTexture* MakeRenderTexture(const RenderTextureDescriptor& desc)
    {
        RenderTexture* texture = MakeRenderTexture();
        texture->SetRenderTextureDesc(desc);
        texture->ApplyLoadedState(0);
        return texture;
    }
    /// A camera of the test (on no GameObject) covering `rect` of the screen, made the current
    /// camera of the render manager that `scope` begins; the test ends the scope.
    Camera* MakeCurrentCamera(RenderManagerTestScope& scope, const Rectf& rect)
    {
        scope.Begin();
        Camera* camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        Adopt(camera);
        camera->Reset();
        camera->SetNormalizedViewportRect(rect);
        GetRenderManager()->SetCurrentCameraOnly(camera);
        return camera;
    }
    void Adopt(Object* object)
    {
        m_Objects.push_back(object);
        m_ObjectIDs.push_back(object->GetInstanceID());
    }

    static RenderTextureDescriptor Desc(int32_t width, int32_t height)
    {
        RenderTextureDescriptor desc;
        desc.width = width;
        desc.height = height;
        return desc;
    }

    TargetKeepingGfxDevice* m_Device = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<int32_t> m_ObjectIDs;
};
