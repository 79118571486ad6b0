/*
 * Holds the state that grab passes share: one unnamed texture, a list of named ones and the
 * property id that unnamed passes publish under. ApplyGrabPass asks the current camera for a
 * texture and binds it, while the accessors let other code read and update the state.
 */
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
RenderTexture* s_UnnamedGrabTexture = nullptr;
dynamic_array<NamedGrabPassTexture> s_NamedGrabTextures {kMemDynamicArray};
// Declared ahead of the registration object, whose constructor hands this variable over to be
// filled.
int32_t s_GrabTexturePropertyID = kNonInitializedPropertyId;

// The name is interned with the other static names: queued now, filled when the names start.
struct GrabTextureNameRegistration
{
    GrabTextureNameRegistration() { InternPropertyName(s_GrabTexturePropertyID, "_GrabTexture"); }
} s_GrabTextureNameRegistration;

/// The camera rendering now (the render manager's current one), or null.
Camera* GrabPassRenderingCamera()
{
    const RenderManager* manager = GetRenderManager();
    return manager != nullptr ? static_cast<Camera*>(manager->GetCurrentCamera()) : nullptr;
}
} // namespace

int32_t GetGrabTexturePropertyID()
{
    return s_GrabTexturePropertyID;
}

int32_t ResolveGrabPassPropertyID(int32_t nameID)
{
    return nameID == kNonInitializedPropertyId ? s_GrabTexturePropertyID : nameID;
}

RenderTexture* GetUnnamedGrabPassTexture()
{
    return s_UnnamedGrabTexture;
}

// Only overwrites the pointer; the previous texture is not returned to the pool here.
void SetUnnamedGrabPassTexture(RenderTexture* texture)
{
    s_UnnamedGrabTexture = texture;
}

// The result points into the list, so it must not be kept across an append, which can move the
// entries.
NamedGrabPassTexture* FindNamedGrabPassTexture(int32_t nameID)
{
    for (NamedGrabPassTexture& entry : s_NamedGrabTextures)
    {
        if (entry.propertyNameID == nameID)
            return &entry;
    }
    return nullptr;
}

// Existing ids are not checked for: a second entry with the same id would stay hidden behind the
// first, yet still be released.
void AppendNamedGrabPassTexture(int32_t nameID, RenderTexture* texture)
{
    // The list grows by doubling, from one entry.
    s_NamedGrabTextures.push_back(NamedGrabPassTexture {nameID, texture});
}

size_t GetNamedGrabPassTextureCount()
{
    return s_NamedGrabTextures.size();
}

void ApplyGrabPass(int32_t nameID, ShaderParameterSheet& target)
{
    Camera* camera = GrabPassRenderingCamera();
    if (camera == nullptr)
        return;
    const int32_t propertyID = ResolveGrabPassPropertyID(nameID);
    bool reused = false;
    RenderTexture* texture = camera->GetGrabPassTexture(propertyID, nameID == kNonInitializedPropertyId, true, reused);
    if (texture != nullptr)
        SetTexture(target, TexturePropertyNames(propertyID), texture);
}

void ReleaseGrabPassTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool != nullptr)
    {
        pool->ReleaseTempBuffer(s_UnnamedGrabTexture);
        for (const NamedGrabPassTexture& entry : s_NamedGrabTextures)
            pool->ReleaseTempBuffer(entry.texture);
    }
    // The pointers are dropped even without a pool, so none outlives this call.
    s_UnnamedGrabTexture = nullptr;
    s_NamedGrabTextures.clear();
}

void ResetGrabPassTextures()
{
    s_UnnamedGrabTexture = nullptr;
    s_NamedGrabTextures.clear();
    // Gives up the list's storage too, which ReleaseGrabPassTextures does not ask for.
    s_NamedGrabTextures.shrink_to_fit();
}
