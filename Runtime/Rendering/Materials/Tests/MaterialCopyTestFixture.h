#pragma once
// Test fixture of the material copy and built-in material tests, over the material tests' fixture
// shaders: the error shader of the built-in resources file the build writes can be installed as
// the error shader, the world is put back to playing and the built-in materials are forgotten
// before the materials made here are destroyed.
#include <gtest/gtest.h>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/WorldState.h"
#include <cstring>
#include <string>

#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

class MaterialCopyTest : public MaterialTestBase
{
protected:
    void TearDown() override
    {
        SetWorldPlaying(true);
        ForgetDefaultMaterials();
        MaterialTestBase::TearDown();
    }

    /// The project's own error shader, read from the built-in resources file and installed. The
    /// process's built-in table is left alone: once filled it stays ready, and an error shader
    /// missing from it is not looked for again in the tests that follow.
    Shader* LoadBuiltinErrorShader()
    {
        BuiltinResourceRegistry table;
        table.RegisterAll();
        int64_t localIdentifier = 0;
        for (const BuiltinResourceEntry& entry : table.GetEntries())
        {
            if (std::strcmp(entry.name, "Internal-ErrorShader.shader") == 0)
                localIdentifier = entry.localIdentifier;
        }
        OpenFile(TestProgramPath(std::string("BuiltinResources/") + kBuiltinResourcesFileInDataFolder));
        Shader& shader = LoadShader(localIdentifier);
        OpenFile(TestProgramPath(std::string("ShaderFixtures/") + kShaderFixtureFileName));
        InstallErrorShader(&shader);
        m_InstalledErrorShader = true;
        return &shader;
    }
    /// `material`, destroyed at the end of the test (null passes through).
    Material* Track(Material* material)
    {
        if (material != nullptr)
            m_Materials.push_back(material);
        return material;
    }
    /// A run-time material on `shader` named `name`.
    Material* MakeNamedMaterial(Shader& shader, const char* name)
    {
        Material* material = Track(Material::CreateMaterial(&shader, 0));
        material->SetName(name);
        return material;
    }

    /// The built sheet's float or vector of `name`; -1 (in every component) when it has none.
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
};
