#pragma once
// Test fixture of the material copy and built-in material tests, over the material tests' fixture
// shaders: the built-in resources file the build writes can stand in for the error shader, the
// world is put back to playing and the built-in materials are forgotten before the materials made
// here are destroyed.
#include <gtest/gtest.h>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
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
        if (m_LoadedBuiltins)
        {
            ReleaseErrorShader();
            DestroyBuiltinResources();
        }
    }

    /// The project's own error shader, from the built-in resources file, as graphics
    /// initialisation loads it.
    Shader* LoadBuiltinErrorShader()
    {
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
        m_LoadedBuiltins = true;
        return GetErrorShader();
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

private:
    bool m_LoadedBuiltins = false;
};
