#pragma once
// The sprite mask's shader, "Sprites/Mask" at path ID 64 in the shader fixture file: the GUI
// texture's vertex stage (position, colour and uv0 through the object-to-world and view-projection
// matrices) and a fragment stage that discards where the alpha of "_MainTex" (default white) at uv0
// lies below "_Cutoff"; one pass writing no colour (colour mask 0) and no depth, without depth
// test, both faces. The stencil operations come from the mask's nodes. GLSL (platform 15) and
// SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureSpriteMask = 64;
constexpr const char* kSpriteMaskShaderName = "Sprites/Mask";

/// Adds "Sprites/Mask" at kShaderFixtureSpriteMask. False with `error` set when a program could not
/// be encoded.
bool AddSpriteMaskFixtureShader(SerializedFileFixture& fixture, std::string& error);
