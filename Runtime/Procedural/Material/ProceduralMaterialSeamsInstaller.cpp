// Installs at runtime start-up what the rendering layer asks of procedural materials: their part of
// the texture reloads (the outputs are released with every device texture and computed again, or
// re-uploaded from their own pixels, when the textures come back; the sprites' member is kept as
// found) and their own clone for material instances.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Rendering/Materials/ProceduralMaterialCloneHook.h"
#include "Runtime/Rendering/Textures/TextureReloadHooks.h"

namespace
{
void ReloadProceduralOutputs(bool load)
{
    ProceduralMaterial::ReloadProceduralTextures(!load, load);
}

Material* CloneProceduralMaterial(Material& source)
{
    return static_cast<ProceduralMaterial&>(source).Clone();
}

TextureReloadHooks s_ReloadHooks;

void InstallProceduralMaterialSeams(void*)
{
    s_ReloadHooks = GetTextureReloadHooks();
    s_ReloadHooks.reloadProceduralTextures = &ReloadProceduralOutputs;
    SetTextureReloadHooks(&s_ReloadHooks);
    SetProceduralMaterialCloneHook(&CloneProceduralMaterial);
}

void WithdrawProceduralMaterialSeams(void*)
{
    s_ReloadHooks = GetTextureReloadHooks();
    s_ReloadHooks.reloadProceduralTextures = nullptr;
    SetTextureReloadHooks(s_ReloadHooks.refreshAllSprites != nullptr ? &s_ReloadHooks : nullptr);
    SetProceduralMaterialCloneHook(nullptr);
}

RegisterRuntimeInitializeAndCleanup s_ProceduralMaterialSeamsInit(&InstallProceduralMaterialSeams,
    &WithdrawProceduralMaterialSeams, 0);
} // namespace
