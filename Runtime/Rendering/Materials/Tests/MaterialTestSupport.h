#pragma once
// The fixture of the material tests: the shaders of the shader fixture file loaded on the
// recording device (GL core, llvmpipe capabilities, every program usable), optionally one of them
// standing in as the error shader, and materials made and destroyed by the fixture. At the end
// the materials go first, then the shaders; the "Material" label must hold what it held before.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

inline GpuProgram* MakeMaterialTestGpuProgram(int32_t, const void*, size_t, GpuProgramParameters*, const char*, void*)
{
    return new GpuProgram(false);
}

class MaterialTestBase : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        KeepObjectManagerAndDevices();
        m_Device = MakeDevice();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.supportedGpuProgramTypes[0] = kShaderFixtureGLSLProgramType;
        caps.supportedGpuProgramTypeCount = 1;
        m_Device->SetCaps(caps);
        SetGLGpuProgramCreation(&MakeMaterialTestGpuProgram);
        InstallDevice(m_Device.get());
        ClearPendingShaderLists();
        m_MaterialBytesBefore = GetMemoryLabelLiveBytes(kMemMaterial);
    }
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroyObjectInstance(material);
        m_Materials.clear();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemMaterial), m_MaterialBytesBefore) << "a shared state was left behind";
        ClearPendingShaderLists();
        if (m_InstalledErrorShader)
            ReleaseErrorShader();
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        m_Shaders.clear();
        SetGLGpuProgramCreation(nullptr);
        ShaderFixtureFileReading::TearDown();
    }

    /// The tracing device the fixture installs (a fixture that needs more of it derives one).
    virtual std::unique_ptr<TracingGfxDevice> MakeDevice() { return std::make_unique<TracingGfxDevice>(kGfxRendererOpenGLCore); }

    /// The fixture's shader at `pathID`, read and applied as a load does.
    Shader& LoadShader(int64_t pathID)
    {
        Shader& shader = ReadShader(pathID);
        shader.AfterStateRead();
        shader.ApplyLoadedState(0);
        return shader;
    }
    /// A fixture shader made the error shader (released at the end).
    Shader& InstallFixtureErrorShader(int64_t pathID)
    {
        Shader& shader = LoadShader(pathID);
        InstallErrorShader(&shader);
        m_InstalledErrorShader = true;
        return shader;
    }
    /// A material as the object model makes one: reset, then applied.
    Material& MakeMaterial(Shader* shader = nullptr)
    {
        Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        m_Materials.push_back(material);
        material->SetShaderID(InstanceIDOrZero(shader));
        material->Reset();
        material->ApplyLoadedState(0);
        return *material;
    }
    void DestroyMaterial(Material& material)
    {
        std::erase(m_Materials, &material);
        DestroyObjectInstance(&material);
    }
    int32_t SetPassCalls() { return m_Device->GetFrameStats().GetCounters().m_SetPassCalls; }

    std::unique_ptr<TracingGfxDevice> m_Device;
    std::vector<Material*> m_Materials;
    bool m_InstalledErrorShader = false;

private:
    int64_t m_MaterialBytesBefore = 0;
};
