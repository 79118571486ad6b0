#pragma once
// What the device layer asks of the render textures, which belong to the textures subsystem
// above it: the render-texture lookup table that lives as long as the main device (made after the
// device, freed after it), and making the back buffer the active target. The textures subsystem
// installs its functions at start-up; until then each call does nothing. Main thread.

/// What the textures subsystem installs; a null member does nothing.
struct RenderTextureServices
{
    void (*createLookupTable)();
    void (*destroyLookupTable)();
    /// RenderTexture::SetActive with no texture: the window's back buffer becomes the target.
    void (*setBackBufferActive)();
};

/// Installs the textures subsystem's functions (kept, not copied); null removes them.
void SetRenderTextureServices(const RenderTextureServices* services);

/// Creates the render-texture lookup table (after the main device is made).
void CreateRenderTextureLookupTable();
/// Destroys the render-texture lookup table (after the main device is destroyed).
void DestroyRenderTextureLookupTable();
/// Makes the back buffer the active render target.
void SetBackBufferRenderTargetActive();
