#pragma once
// The small textures the engine makes at start-up, before any scene loads: plain colours
// ("QueltWhite", "QueltBlack", "QueltRed", "QueltGrey"), a flat normal map, a grey ramp, lookup
// tables ("QueltHalo", "QueltAttenuation", "QueltNHxRoughness"), a random-rotation table, the two
// dither masks, a black cubemap, and one default texture per dimension ("QueltDefault2D", ...,
// those of kinds the device lacks not made). They are bound to the device's built-in texture
// properties ("white", "bump", "quelt_SpecCube0", ...), a texture property without a texture
// samples its dimension's default (the hook of GfxDevice/Textures/TextureDefaults.h reads the table made
// here), and other code fetches them through the getters. The render settings' class
// post-initialisation creates them; they live as long as the program.
//
// Main thread.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID

class Texture;
class Texture2D;
struct BuiltinTexParam; // TextureBinding

/// Writes the texel at `texel` (column x, row y) of a width x height texture.
using BuiltinTexelGenerator = void (*)(Texture2D& texture, uint8_t* texel, int32_t x, int32_t y, int32_t width,
    int32_t height);
/// The same for a texture of 16-bit texels.
using BuiltinTexelGenerator16 = void (*)(Texture2D& texture, uint16_t* texel, int32_t x, int32_t y, int32_t width,
    int32_t height);

/// Creates every built-in texture and binds them to the calling thread's device; later calls
/// return at once.
void CreateBuiltinTextures();
/// Tests only (the player keeps them to the end): destroys the built-in textures, clears the device bindings that name
/// them and the default tables, withdraws the default-texture hook and restarts the random-rotation
/// generator, so that a later CreateBuiltinTextures makes the same textures again.
void DestroyBuiltinTextures();

/// A Texture2D of one texture image filled by `generator` and uploaded (its mips rebuilt from level
/// 0 when `mipMaps`), hidden (125), anisotropy 0; null when its storage cannot be made.
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, int32_t format,
    BuiltinTexelGenerator generator, int32_t colorSpace, bool mipMaps);
/// The same in format 9 (16 bits a texel), linear, without mips.
Texture2D* CreateBuiltinTexture2D16(const char* name, int32_t width, int32_t height, BuiltinTexelGenerator16 generator);
/// Runs `generator` over level 0 row by row, after making the pixel data the texture's own.
void FillTexturePixels(Texture2D& texture, BuiltinTexelGenerator generator);
void FillTexturePixels16(Texture2D& texture, BuiltinTexelGenerator16 generator);
/// "QueltDitherMask2D" (4 x 64) and, on a device with 3D textures, "QueltDitherMask3D" (4 x 4 x 16).
void CreateDitherMaskTextures();
/// Binds the built-in textures to the device's built-in texture properties 0-20 (one that does
/// not exist as texture 0 of dimension 0) and marks them changed.
void SetBuiltinTextureProperties();

// The getters: null or 0 before creation, and for a kind the device does not support. The default
// texture of a dimension is the device layer's GetDefaultTextureID, whose hook creation installs.
Texture* GetBuiltinWhiteTexture();
Texture* GetBuiltinBlackTexture();
TextureID GetBuiltinBlackTextureID();
Texture* GetBuiltinBlackCubeTexture();
TextureID GetBuiltinBlackCubeTextureID();
Texture* GetBuiltinAttenuationTexture();
Texture* GetBuiltinHaloTexture();
/// The binding a texture property of `dimension` (0-6; any other reads as 0) falls back on.
const BuiltinTexParam& GetDefaultTextureBinding(int32_t dimension);
