#pragma once
// The GUI's internal materials and its clip texture. The clip texture "QueltGUIClip" is a 16 x 16
// alpha texture, opaque inside a transparent one-texel frame; the GUI shaders sample it through
// the clip-texture matrix, which maps the current clip rectangle onto the opaque interior, so
// everything outside the clip fades to nothing. Everything is made on first request and kept for
// the life of the process; asking for any material first makes the clip texture, so no shader
// samples an unset "_GUIClipTexture". Main thread.
#include <cstdint>

class Material;
class Texture2D;

constexpr int32_t kGUIClipTextureSize = 16;

/// The clip texture's texel (x, y) of a width x height texture: 0 on the outer ring, else 255.
uint8_t GetGUIClipTexel(int32_t x, int32_t y, int32_t width, int32_t height);

/// Creates the clip texture when it does not exist and binds it as "_GUIClipTexture".
void EnsureGUIClipTexture();
Texture2D* GetGUIClipTexture();

/// "Hidden/Internal-GUITextureClip": backgrounds, images, carets, selections (GUI.blendMaterial).
Material* GetGUITextureClipMaterial();
/// "Hidden/Internal-GUITextureClipText": text.
Material* GetGUITextureClipTextMaterial();
/// "Hidden/Internal-GUITextureBlit": GUI.blitMaterial.
Material* GetGUITextureBlitMaterial();
/// Destroys the materials and the clip texture made so far; the next request makes them again.
/// For a program that takes its device and objects down before the process ends.
void ReleaseGUIMaterials();
