#pragma once
// What the texture reloads ask of two modules above them: the procedural materials release and
// upload their own textures, and sprites rebuild their render data once every texture is back.
// Empty until those modules install their parts; then the reloads simply skip the calls.
// Installed at start-up on the main thread.

struct TextureReloadHooks
{
    /// False releases every procedural material's output textures, true uploads or regenerates them.
    void (*reloadProceduralTextures)(bool load) = nullptr;
    /// Flags every sprite to rebuild its render data.
    void (*refreshAllSprites)() = nullptr;
};

/// Installs the hooks (kept, not copied); null restores the empty ones.
void SetTextureReloadHooks(const TextureReloadHooks* hooks);
const TextureReloadHooks& GetTextureReloadHooks();
