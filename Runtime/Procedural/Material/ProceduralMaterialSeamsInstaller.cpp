// Installs the procedural materials' part of the texture reloads at runtime start-up: their
// outputs are released with every device texture and computed again (or re-uploaded from their
// own pixels) when the textures come back. The other member (the sprites') is kept as found.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Rendering/Textures/TextureReloadHooks.h"

namespace
{
void ReloadProceduralOutputs(bool load)
{
    ProceduralMaterial::ReloadProceduralTextures(!load, load);
}

TextureReloadHooks s_ReloadHooks;

void InstallProceduralMaterialSeams(void*)
{
    s_ReloadHooks = GetTextureReloadHooks();
    s_ReloadHooks.reloadProceduralTextures = &ReloadProceduralOutputs;
    SetTextureReloadHooks(&s_ReloadHooks);
}

void WithdrawProceduralMaterialSeams(void*)
{
    s_ReloadHooks = GetTextureReloadHooks();
    s_ReloadHooks.reloadProceduralTextures = nullptr;
    SetTextureReloadHooks(s_ReloadHooks.refreshAllSprites != nullptr ? &s_ReloadHooks : nullptr);
}

RegisterRuntimeInitializeAndCleanup s_ProceduralMaterialSeamsInit(&InstallProceduralMaterialSeams,
    &WithdrawProceduralMaterialSeams, 0);
} // namespace
