#pragma once
// The fixture of the GUI texture and splash tests: a null device that keeps its draws and its
// immediate-mode quads, installed as the main and executing device over the shader fixture file,
// with the built-in resources loaded (the GUI texture shader, the clear shader, the error shader).
// At the end its objects, the GUI texture material and the built-in resources go. Main thread.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

/// One immediate-mode quad as drawn: its colour, corners (x, y) and texture coordinates, and the
/// texture the GUI texture material bound.
struct RecordedImmediateQuad
{
    ColorRGBAf color;
    float corners[4][2] = {};
    float uvs[4][2] = {};
    Texture* texture = nullptr;
    /// The channels the batch was begun with.
    int32_t channels = 0;
};

class GUITextureRecordingDevice : public NullGfxDevice
{
public:
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange* ranges, int32_t rangeCount,
        VertexDeclaration*, uint32_t) override
    {
        for (int32_t i = 0; i < rangeCount; ++i)
            draws.push_back(ranges[i]);
    }
    void ImmediateBegin(int32_t, int32_t channels) override
    {
        m_Current = RecordedImmediateQuad();
        m_Current.channels = channels;
        m_Vertex = 0;
    }
    void ImmediateColor(float r, float g, float b, float a) override { m_Current.color = ColorRGBAf(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float) override
    {
        m_U = x;
        m_V = y;
    }
    void ImmediateVertex(float x, float y, float) override
    {
        if (m_Vertex < 4)
        {
            m_Current.corners[m_Vertex][0] = x;
            m_Current.corners[m_Vertex][1] = y;
            m_Current.uvs[m_Vertex][0] = m_U;
            m_Current.uvs[m_Vertex][1] = m_V;
        }
        ++m_Vertex;
    }
    void ImmediateEnd() override
    {
        if (Material* material = GetGUITextureMaterial())
            m_Current.texture = material->GetTexture(PropertyNameToId("_MainTex"));
        quads.push_back(m_Current);
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float, uint32_t) override { clears.push_back(color); (void)flags; }
    void PresentFrame() override { ++presents; }

    std::vector<DrawBuffersRange> draws;
    std::vector<RecordedImmediateQuad> quads;
    std::vector<ColorRGBAf> clears;
    int presents = 0;

private:
    RecordedImmediateQuad m_Current;
    int m_Vertex = 0;
    float m_U = 0.0f, m_V = 0.0f;
};

class GUITextureTestFixture : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        KeepObjectManagerAndDevices();
        m_Device = std::make_unique<GUITextureRecordingDevice>();
        InstallDevice(m_Device.get());
        ResolveStaticVertexLayouts();
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
        GetEngineGraphicsServices().LoadErrorShader();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        if (Material* material = GetGUITextureMaterial())
            DestroyObjectInstance(material);
        ForgetGUITextureMaterial();
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        m_Shaders.clear();
        GetEngineGraphicsServices().ReleaseErrorShader();
        DestroyBuiltinResources();
        // The table goes back unfilled, so that later tests see no built-in rows and no shader
        // reported missing.
        GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        ShaderFixtureFileReading::TearDown();
        m_Device.reset();
    }

    Shader& LoadShader(int64_t pathID)
    {
        Shader& shader = ReadShader(pathID);
        shader.AfterStateRead();
        shader.ApplyLoadedState(0);
        return shader;
    }
    Material& MakeMaterial(Shader& shader)
    {
        Material* material = Material::CreateMaterial(&shader, 0);
        m_Objects.push_back(material);
        return *material;
    }
    Texture2D& MakeTexture(int32_t width = 16, int32_t height = 8)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Objects.insert(m_Objects.begin(), texture);
        EXPECT_TRUE(texture->CreatePixelStorage(width, height, 4, 0, 1, 1, 0));
        texture->Apply(false, false);
        return *texture;
    }
    Shader* BuiltinShader(const char* path)
    {
        return static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(path)));
    }
    static Vector4f SheetVector(Material& material, const char* name)
    {
        const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
        const int32_t index = sheet.Find(kShaderParamVector, PropertyNameToId(name));
        EXPECT_GE(index, 0) << name;
        return index < 0 ? Vector4f(-1, -1, -1, -1) : Vector4f(reinterpret_cast<const float*>(sheet.GetValueData(index)));
    }

    std::unique_ptr<GUITextureRecordingDevice> m_Device;
    std::vector<Object*> m_Objects;
};

