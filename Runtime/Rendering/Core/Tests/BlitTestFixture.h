#pragma once
// The base of the fixtures whose tests blit through the built-in materials on a recording device
// of their own: llvmpipe-like capabilities, the render surface registry and the temporary pool,
// `Device` installed as the main and the executing device, a screen size, and the built-in
// resources and the error shader loaded from the test program's built-in resources file as the
// player loads them. Materials of the shader fixture file and render textures a test makes go in
// m_Objects (newest first) and are destroyed with the test, before the blit materials.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"
#include "Tests/TestPaths.h"

template<class Device>
class BlitTestFixture : public ShaderFixtureFileReading
{
protected:
    /// Everything up to the loaded error shader and cleared keywords, on a new `Device`.
    void SetUpBlitTest(int32_t screenWidth, int32_t screenHeight)
    {
        ShaderFixtureFileReading::SetUp();
        KeepObjectManagerAndDevices();
        m_SavedCaps = GetGpuCapabilities();
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, GetGpuCapabilities());
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        m_Device = std::make_unique<Device>();
        InstallDevice(m_Device.get());
        SetRenderTargetScreenSizeOverride(screenWidth, screenHeight);
        ResolveStaticVertexLayouts();
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
        GetEngineGraphicsServices().LoadErrorShader();
        GetGlobalShaderState().GetKeywords().Reset();
    }
    /// Undoes SetUpBlitTest: the test's objects first, then the blit materials of `blitMaterials`
    /// (the kinds the fixture's tests can make), the resources, the device and the capabilities.
    void TearDownBlitTest(std::initializer_list<int32_t> blitMaterials)
    {
        RenderTexture::SetActive(nullptr);
        GetTempRenderTexturePool()->DestroyAll();
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        for (int32_t kind : blitMaterials)
        {
            if (Material* material = GetBlitMaterial(kind))
                DestroyObjectInstance(material);
        }
        ForgetBlitMaterials();
        GetGlobalShaderState().GetKeywords().Reset();
        GetEngineGraphicsServices().ReleaseErrorShader();
        DestroyBuiltinResources();
        GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        ClearRenderTargetScreenSizeOverride();
        DestroyTempRenderTexturePool();
        DestroyRenderSurfaceRegistry();
        ShaderFixtureFileReading::TearDown();
        m_Device.reset();
        GetGpuCapabilities() = m_SavedCaps;
    }

    RenderTexture& MakeRenderTexture(int32_t width, int32_t height, int32_t colorFormat = kRTFormatColor8888, int32_t vrUsage = 0,
        int32_t volumeDepth = 1, int32_t antiAliasing = 1)
    {
        auto* texture = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
        m_Objects.insert(m_Objects.begin(), texture);
        RenderTextureDescriptor desc;
        desc.width = width;
        desc.height = height;
        desc.colorFormat = colorFormat;
        desc.vrUsage = vrUsage;
        desc.volumeDepth = volumeDepth;
        desc.antiAliasing = antiAliasing;
        if (volumeDepth > 1)
            desc.dimension = kRTDimension2DArray;
        texture->SetRenderTextureDesc(desc);
        texture->ApplyLoadedState(0);
        EXPECT_TRUE(texture->Create());
        return *texture;
    }
    /// A material of the shader fixture file's shader `fixtureShader`.
    Material& MakeMaterial(int64_t fixtureShader, const char* name)
    {
        Shader& shader = ReadShader(fixtureShader);
        shader.AfterStateRead();
        shader.ApplyLoadedState(0);
        Material* material = Material::CreateMaterial(&shader, 0);
        material->SetName(name);
        m_Objects.insert(m_Objects.begin(), material);
        return *material;
    }

    std::unique_ptr<Device> m_Device;
    std::vector<Object*> m_Objects;
    GpuCapabilities m_SavedCaps;
};
