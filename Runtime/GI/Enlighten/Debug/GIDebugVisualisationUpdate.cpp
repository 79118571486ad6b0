// The debug view's per-frame drawing, apart from its state so that the state's arithmetic needs
// neither the runtime manager nor the device.
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugDraw.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugTextures.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// The overlay shows the real-time lightmap UVs at the screen's size.
constexpr int32_t kGIDebugLayoutUVIndex = 1;
constexpr float kGIDebugOverlayScale = 1.0f;
} // namespace

// Runs once per rendered camera view with its state kept between calls; each early return leaves
// the frame without an overlay.
void GIDebugVisualisation::Update(EnlightenRuntimeManager* manager, const EnlightenSceneMapping& mapping, double now)
{
    if (!IsWorldPlaying() || manager == nullptr)
        return;
    // Stepped before the selection is looked up, so a new entry is drawn in the same frame and
    // cycling can continue from an empty or unloaded selection.
    StepCycle(now, mapping);
    Object* object = FindGIObjectByInstanceID(selectedInstanceID);
    if (selectedInstanceID == 0 || object == nullptr)
        return;

    // The counts are read again each frame; a rise in the one that matters to texType changes the
    // key and forces a rebuild.
    const Hash128 key = ComputeGIDebugTextureKey(selectedSystem, texType, manager->GetAlbedoUpdateCount(),
        manager->GetOutputTextureCount());
    Texture2D* texture = FindCachedTexture(key);
    if (texture == nullptr)
    {
        texture = BuildGIDebugTexture(*manager, mapping, selectedSystem, texType);
        // Ownership passes to the cache even when the result is null, which also releases the
        // previous texture.
        CacheTexture(key, texture);
    }
    if (texture == nullptr)
        return;

    // The view's filter mode applies to this draw alone; the texture's own setting is put back at
    // the end, so no return may be added in between without restoring it.
    const int32_t savedFilterMode = texture->GetSettings().m_FilterMode;
    texture->SetFilterMode(filterMode);
    AABB bounds;
    bool bounded = false;
    if (object->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
    {
        bounds = static_cast<Renderer*>(object)->GetWorldAABB();
        bounded = true;
    }
    else
    {
        // An object that is not a Renderer is treated as a terrain; without bounds the box is left
        // out but the overlay is still drawn.
        bounded = GetTerrainModuleInterface().GetTerrainWorldBounds(*object, bounds);
    }
    if (bounded)
        DrawGIDebugBounds(bounds);
    DrawGIDebugTextureOverlay(texture, kGIDebugLayoutUVIndex, object, texType, kGIDebugOverlayScale);
    texture->SetFilterMode(savedFilterMode);
}

void UpdateGIDebugVisualisation()
{
    GIDebugVisualisation* state = GetGIDebugVisualisation();
    if (state == nullptr)
        return;
    // Used when there are no lightmap settings: Update takes a reference, and an empty mapping
    // simply yields an empty cycle list.
    static const EnlightenSceneMapping s_NoMapping;
    const LightmapSettings* settings = GetLightmapSettings();
    state->Update(GetEnlightenRuntimeManager(), settings != nullptr ? settings->GetEnlightenSceneMapping() : s_NoMapping,
        GetTimeSinceStartup());
}

void EnlightenRuntimeManager::DrawDebugVisualisation()
{
    UpdateGIDebugVisualisation();
}
