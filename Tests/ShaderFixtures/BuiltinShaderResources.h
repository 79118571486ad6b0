#pragma once
// The built-in resources file a player's data folder carries, "<data folder>/Resources/quelt
// default resources", as this project writes it: the shaders the engine looks up by path, at
// the local identifiers of the built-in table.
//   "Internal-ErrorShader.shader"  one sub-shader, one pass: the position through the built-in
//                                  object-to-world and view-projection matrices, every fragment
//                                  (1, 0, 1, 1) (drawn as 255, 0, 255, 255);
//   "Internal-Clear.shader"        one sub-shader of eight passes for the clear flags (bit 0 colour,
//                                  bit 1 depth, bit 2 stencil): pass i writes the colour only when
//                                  bit 0 of i is set, the depth only when bit 1 is, and replaces the
//                                  stencil with the reference only when bit 2 is; depth test
//                                  always, no culling; the vertex colour is the fragment's colour.
//   "Internal-GUITexture.shader"   "Hidden/Internal-GUITexture": one pass, the texture "_MainTex"
//                                  (default white) at uv0 times twice the vertex colour, blended
//                                  with the source alpha over the target; no depth test or write,
//                                  no culling.
//   "Internal-GUIRoundedRect.shader" "Hidden/Internal-GUIRoundedRect": the GUI texture's pass
//                                  inside the rounded rectangle "_Rect" with corners of radius
//                                  "_CornerRadius", as an outline "_BorderWidths" thick (the rest
//                                  discarded); uv0 spans the rectangle.
//   and the blit and depth-normals shaders of BlitFixtureShaders.h, the screen-space shadow
//   collector of ScreenSpaceShadowsFixtureShader.h;
//   "Standard"                     the shader of the built-in default material, outside the
//                                  table at kBuiltinStandardShaderLocalIdentifier (the shader
//                                  name registry a game writes finds it): the lit shader of
//                                  SampleLitFixtureShader.h under this name, "_MainTex" (default
//                                  white) times "_Color" (default white) lit by the forward base
//                                  and additive passes with their shadow variants, its shadow
//                                  caster and deferred passes;
//   "Font.shader"                  "Hidden/Internal-Font": the GUI texture's vertex stage, the vertex
//                                  colour with its alpha times the alpha of "_MainTex" (a font
//                                  texture's coverage), blended with the source alpha over the
//                                  target; no depth test or write, no culling;
//   the built-in font "Arial.ttf" of BuiltinFont.h (its font, texture and material), whose
//   embedded font's licence is written beside the file;
//   the GI debug view's shaders of GIDebugFixtureShaders.h;
//   the UI canvas's "UI/Default", "UI/DefaultETC1" and "Hidden/UI/Overdraw" of UIFixtureShaders.h
//                                  (outside the table, found by name), each without and with the
//                                  keyword "QUELT_UI_CLIP_RECT";
//   the GUI's "Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText" and
//                                  "Hidden/Internal-GUITextureBlit" of GUIClipFixtureShaders.h
//                                  (outside the table, found by name);
//   the GUI's game skin "GameSkin/GameSkin.guiskin", its "GUISkin" script and its textures of
//                                  BuiltinGameSkin.h;
//   the primitive meshes of BuiltinPrimitiveMeshes.h.
// All carry GLSL (platform 15) and SPIR-V (platform 18) programs. Written with the engine's own
// writers at build time by QueltShaderFixtureWriter --builtin-resources. Test programs and tools
// only; main thread.
#include <cstdint>
#include <string>
#include <vector>

struct SerializedFileFixture;

constexpr const char* kBuiltinErrorShaderName = "Internal-ErrorShader.shader";
constexpr const char* kBuiltinClearShaderName = "Internal-Clear.shader";
constexpr const char* kBuiltinGUITextureShaderName = "Internal-GUITexture.shader";
constexpr const char* kBuiltinGUIRoundedRectShaderName = "Internal-GUIRoundedRect.shader";
/// Where the file keeps the "Standard" shader; no built-in table row names it.
constexpr int64_t kBuiltinStandardShaderLocalIdentifier = 46;
constexpr const char* kBuiltinStandardShaderName = "Standard";
/// The clear shader's pass count: one per combination of the three clear flags.
constexpr int32_t kBuiltinClearShaderPassCount = 8;

/// A shader of the file under its shader name, as a game's shader name registry lists it.
struct BuiltinShaderNameEntry
{
    std::string shaderName;
    int64_t localIdentifier;
};
/// Every shader the file holds. False with `error` set when a table name has no identifier.
bool ListBuiltinShaderNames(std::vector<BuiltinShaderNameEntry>& entries, std::string& error);

/// Fills `fixture` with the shaders (classes registered, engine core started). False with
/// `error` set when a program could not be encoded.
bool BuildBuiltinResourcesFixture(SerializedFileFixture& fixture, std::string& error);
/// Writes the file into `dataFolder` (creating its "Resources" folder), and the built-in font's
/// licence beside it.
bool WriteBuiltinResourcesFile(const std::string& dataFolder, std::string& error);
