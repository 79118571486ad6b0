#pragma once
// The sprites' alpha-blended shader, "Sprites/Default" at path ID 91 in the shader fixture file:
// the GUI texture's vertex stage (position, colour and uv0 through the object-to-world and
// view-projection matrices) and a fragment stage of "_MainTex" (default white) at uv0 times the
// vertex colour; one pass blending by the source alpha (source alpha, one minus source alpha), no
// depth write, in the transparent queue, so that overlapping sprites show the order they draw in.
// GLSL (platform 15) and SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureSpriteDefault = 91;
constexpr const char* kSpriteDefaultShaderName = "Sprites/Default";

/// Adds "Sprites/Default" at kShaderFixtureSpriteDefault. False with `error` set when a program
/// could not be encoded.
bool AddSpriteDefaultFixtureShader(SerializedFileFixture& fixture, std::string& error);
