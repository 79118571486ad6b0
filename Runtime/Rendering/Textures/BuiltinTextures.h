#pragma once
// The built-in textures that lighting falls back on: "QueltWhite", "QueltHalo" (64 x 64) and
// "QueltAttenuation" (1024 x 1). The render settings' class post-initialisation creates them.
//
// The texture kinds they need come later: until then CreateBuiltinTextures makes none and every
// getter answers null, which each caller takes as "no texture".
//
// Main thread only.
class Texture;

/// Creates the built-in textures unless they exist.
void CreateBuiltinTextures();
/// "QueltWhite", or null.
Texture* GetBuiltinWhiteTexture();
/// "QueltHalo", or null.
Texture* GetBuiltinHaloTexture();
/// "QueltAttenuation", or null.
Texture* GetBuiltinAttenuationTexture();
