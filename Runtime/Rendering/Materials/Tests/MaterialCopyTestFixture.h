#pragma once
// Test fixture of the material copy and built-in material tests: shaders made by hand on the
// recording device that declare a few properties, materials made on them and destroyed at the end
// of each test, the world put back to playing, and the "Material" label's live bytes compared
// with their value before the test.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"

/// A declared property: name, kind (kSerializedProperty...), default x, y, z, w.
struct MaterialCopyTestProperty
{
    const char* name;
    int32_t type;
    float value[4];
};

class MaterialCopyTest : public ShaderObjectTestBase
{
protected:
    void SetUp() override
    {
        ShaderObjectTestBase::SetUp();
        m_MaterialLiveBytes = GetMemoryLabelLiveBytes(kMemMaterial);
    }
    void TearDown() override
    {
        SetWorldPlaying(true);
        ForgetDefaultMaterials();
        for (auto it = m_Materials.rbegin(); it != m_Materials.rend(); ++it)
            DestroyObjectInstance(*it);
        m_Materials.clear();
        ShaderObjectTestBase::TearDown();
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemMaterial), m_MaterialLiveBytes) << "every material state is freed";
    }

    /// A parsed shader of one runnable sub-shader declaring `properties`.
    Shader* MakePropertyShader(const char* name, std::initializer_list<MaterialCopyTestProperty> properties)
    {
        Shader* shader = MakeEmptyShader();
        SerializedShader& form = *shader->GetSerializedForm();
        form.m_Name = name;
        for (const MaterialCopyTestProperty& declared : properties)
        {
            SerializedProperty property;
            property.m_Name = declared.name;
            property.m_Type = declared.type;
            for (int i = 0; i < 4; ++i)
                property.m_DefValue[i] = declared.value[i];
            form.m_PropInfo.m_Props.push_back(property);
        }
        form.m_SubShaders = {RunnableShaderTestSubShader()};
        shader->GetStoredForm().m_ShaderIsBaked = true;
        shader->AfterStateRead();
        shader->ApplyLoadedState(0);
        return shader;
    }
    /// A parsed shader declaring `properties`, installed as the error shader.
    Shader* InstallPropertyErrorShader(std::initializer_list<MaterialCopyTestProperty> properties)
    {
        Shader* shader = MakePropertyShader("Hidden/TestMaterialError", properties);
        InstallErrorShader(shader);
        m_InstalledErrorShader = true;
        return shader;
    }

    /// `material`, destroyed at the end of the test (null is passed through).
    Material* Track(Material* material)
    {
        if (material != nullptr)
            m_Materials.push_back(material);
        return material;
    }
    /// A run-time material on `shader` named `name`.
    Material* MakeMaterial(Shader* shader, const char* name)
    {
        Material* material = Track(Material::CreateMaterial(shader, 0));
        material->SetName(name);
        return material;
    }

    static float SheetFloat(const Material& material, const char* name)
    {
        const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
        const int32_t index = sheet.Find(kShaderParamFloat, PropertyNameToId(name));
        return index < 0 ? -1.0f : sheet.GetFloatAt(index);
    }
    static Vector4f SheetVector(const Material& material, const char* name)
    {
        const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
        const int32_t index = sheet.Find(kShaderParamVector, PropertyNameToId(name));
        return index < 0 ? Vector4f(-1.0f, -1.0f, -1.0f, -1.0f) : sheet.GetVectorAt(index);
    }

    std::vector<Material*> m_Materials;

private:
    int64_t m_MaterialLiveBytes = 0;
};
