/*
 * Hands out shared built-in materials kept in file-level pointers. The fallback material has no
 * shader and is made by a callback run at graphics initialization, while the others are created on
 * first request from a shader name.
 */
#include "Runtime/Rendering/Materials/DefaultMaterials.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineDefaultMaterial.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"

namespace
{
Material* s_FallbackMaterial = nullptr;
Material* s_StandardMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;

// The cache is taken by reference, so the first call fills the caller's pointer. A missing mapper
// or unknown name leads to the error shader, and that result is cached too, so the name isn't
// looked up again until the pointers are forgotten.
Material* GetCachedBuiltinMaterial(Material*& cache, const char* shaderName)
{
    if (cache != nullptr)
        return cache;
    Shader* shader = nullptr;
    if (const ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(core::string(shaderName));
    if (shader == nullptr)
        shader = GetErrorShader();
    // Without the built-in resources not even the error shader exists: the material then has no
    // shader and draws nothing.
    cache = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    return cache;
}
} // namespace

Material* GetFallbackMaterial()
{
    return s_FallbackMaterial;
}

Material* GetStandardMaterial()
{
    return GetCachedBuiltinMaterial(s_StandardMaterial, "Standard");
}

Material* GetBuiltinStandardMaterial()
{
    // A material supplied by the render pipeline takes precedence over the cached one.
    if (Material* material = GetDefaultMaterialFromRenderPipeline(0))
        return material;
    return GetStandardMaterial();
}

Material* GetStencilWriteMaterial()
{
    return GetCachedBuiltinMaterial(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite");
}

void RegisterDefaultMaterialCreation()
{
    GetCallbackRegistry().engineGraphicsInitialized.Register(&CreateDefaultMaterial);
}

void CreateDefaultMaterial()
{
    s_FallbackMaterial = Material::CreateWithoutShader();
    if (s_FallbackMaterial != nullptr)
        s_FallbackMaterial->SetHideFlags(kBuiltinMaterialHideFlags);
}

// Drops the pointers without destroying the materials.
void ForgetDefaultMaterials()
{
    s_FallbackMaterial = nullptr;
    s_StandardMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
}
