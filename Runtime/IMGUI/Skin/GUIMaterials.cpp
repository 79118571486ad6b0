/*
 * Makes the GUI's three materials and their shared clip texture on demand and keeps them in file
 * statics. Each material getter goes through one helper, which returns the cached material or
 * finds the shader by name, creates the material and then ensures that the clip texture exists.
 * ReleaseGUIMaterials destroys them all and sets the statics to null, which allows a later request
 * to start again.
 */
#include "Runtime/IMGUI/Skin/GUIMaterials.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr uint32_t kGUIClipTextureHideFlags = 125;
constexpr uint32_t kGUIMaterialHideFlags = 61;
constexpr int32_t kGUIClipTextureFormatAlpha8 = 1;
constexpr int32_t kGUIFilterPoint = 0;
constexpr int32_t kGUIWrapClamp = 1;

Texture2D* s_GUIClipTexture = nullptr;
Material* s_GUITextureClipMaterial = nullptr;
Material* s_GUITextureClipTextMaterial = nullptr;
Material* s_GUITextureBlitMaterial = nullptr;

Texture2D* CreateGUIClipTexture()
{
    Object* object = CreateObjectOfType(Texture2D::GetClassTypeRecord());
    if (object == nullptr)
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(object);
    texture->Reset();
    texture->ApplyLoadedState(4);
    texture->SetHideFlags(kGUIClipTextureHideFlags);
    // The conditions run from left to right, so the pixel data is touched only once its storage
    // exists. The size check guards the fill below, which writes one byte per texel: 16 * 16 = 256
    // bytes.
    if (!texture->CreatePixelStorage(kGUIClipTextureSize, kGUIClipTextureSize, kGUIClipTextureFormatAlpha8, 0, 1, -1, 0) ||
        !texture->MakePixelDataUnique() || texture->GetPixelData() == nullptr || texture->GetPixelData()->GetBytes() == nullptr ||
        texture->GetPixelData()->GetByteSize() < kGUIClipTextureSize * kGUIClipTextureSize)
    {
        // Destroys the half-made texture. The caller then stores null, and the next
        // EnsureGUIClipTexture tries again.
        DestroyObjectInstance(texture);
        return nullptr;
    }
    texture->SetName("QueltGUIClip");
    uint8_t* texels = texture->GetPixelData()->GetBytes();
    for (int32_t y = 0; y < kGUIClipTextureSize; ++y)
        for (int32_t x = 0; x < kGUIClipTextureSize; ++x)
            texels[y * kGUIClipTextureSize + x] = GetGUIClipTexel(x, y, kGUIClipTextureSize, kGUIClipTextureSize);
    // The texels must be complete before this point, since this call uploads them.
    texture->UploadWithoutMipRebuild();
    texture->SetFilterMode(kGUIFilterPoint);
    texture->SetWrapMode(kGUIWrapClamp);
    Shader::SetGlobalTexture(PropertyNameToId("_GUIClipTexture"), texture);
    return texture;
}

// Takes the cache by reference so that it can fill the caller's static. A missing mapper or shader
// leaves the cache null, and the search is repeated on the next request.
Material* GetGUIInternalMaterial(Material*& cache, const char* shaderName)
{
    if (cache != nullptr)
        return cache;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(shaderName)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    cache = Material::CreateMaterial(shader, kGUIMaterialHideFlags);
    EnsureGUIClipTexture();
    return cache;
}
} // namespace

uint8_t GetGUIClipTexel(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // In a 16 x 16 texture, coordinates 0 and 15 give 0, while 1 to 14 on both axes give 255.
    return x != 0 && y != 0 && x != width - 1 && y != height - 1 ? 255 : 0;
}

void EnsureGUIClipTexture()
{
    if (s_GUIClipTexture == nullptr)
        s_GUIClipTexture = CreateGUIClipTexture();
}

Texture2D* GetGUIClipTexture()
{
    return s_GUIClipTexture;
}

Material* GetGUITextureClipMaterial()
{
    return GetGUIInternalMaterial(s_GUITextureClipMaterial, "Hidden/Internal-GUITextureClip");
}

Material* GetGUITextureClipTextMaterial()
{
    return GetGUIInternalMaterial(s_GUITextureClipTextMaterial, "Hidden/Internal-GUITextureClipText");
}

Material* GetGUITextureBlitMaterial()
{
    return GetGUIInternalMaterial(s_GUITextureBlitMaterial, "Hidden/Internal-GUITextureBlit");
}

void ReleaseGUIMaterials()
{
    // Loops over the addresses of the statics, so that each pointer can be set to null after its
    // material is destroyed.
    for (Material** material : {&s_GUITextureClipMaterial, &s_GUITextureClipTextMaterial, &s_GUITextureBlitMaterial})
    {
        if (*material != nullptr)
            DestroyObjectInstance(*material);
        *material = nullptr;
    }
    if (s_GUIClipTexture != nullptr)
    {
        // Unbinds the texture before destroying it, so that the global property does not refer to
        // a destroyed object.
        Shader::SetGlobalTexture(PropertyNameToId("_GUIClipTexture"), nullptr);
        DestroyObjectInstance(s_GUIClipTexture);
    }
    s_GUIClipTexture = nullptr;
}
