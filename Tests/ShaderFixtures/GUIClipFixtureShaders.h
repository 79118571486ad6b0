#pragma once
// The GUI's clip shaders, in the built-in resources file outside the built-in table (the GUI finds
// them by name):
//   20197 "Hidden/Internal-GUITextureClip"      "_MainTex" (default white) times the vertex colour,
//                                               blended with the source alpha over the target
//                                               (its alpha: one, one minus the source alpha);
//   20198 "Hidden/Internal-GUITextureClipText"  the vertex colour, its alpha times the alpha of
//                                               "_MainTex" (a font texture's coverage), blended the
//                                               same way;
//   20199 "Hidden/Internal-GUITextureBlit"      the first one's colour written as it is (no
//                                               blending).
// Each multiplies the alpha by the global "_GUIClipTexture" sampled at the clip uv: the vertex's
// position through the object-to-world and view matrices (the GUI's screen point; a text mesh's
// anchor is its view translation), then through the built-in "quelt_GUIClipTextureMatrix". The GUI
// colours are whole (white is 1), so unlike "Hidden/Internal-GUITexture" nothing is doubled. One
// pass, no depth test or write, both faces. Position, colour and uv0. GLSL (platform 15) and
// SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kGUITextureClipShaderName = "Hidden/Internal-GUITextureClip";
constexpr const char* kGUITextureClipTextShaderName = "Hidden/Internal-GUITextureClipText";
constexpr const char* kGUITextureBlitShaderName = "Hidden/Internal-GUITextureBlit";
constexpr int64_t kBuiltinGUITextureClipLocalIdentifier = 20197;
constexpr int64_t kBuiltinGUITextureClipTextLocalIdentifier = 20198;
constexpr int64_t kBuiltinGUITextureBlitLocalIdentifier = 20199;

/// Adds the three shaders. False with `error` set when a program could not be encoded.
bool AddGUIClipFixtureShaders(SerializedFileFixture& fixture, std::string& error);
