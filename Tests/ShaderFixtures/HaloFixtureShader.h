#pragma once
// The fixture file's halo shader, the one the halo renderer draws with when the graphics settings
// name it as their light-halo shader:
//   path ID 45 "Test/Halo"  the vertex colour times the alpha of "_HaloFalloff" (default white) at
//                           uv0, added to the target (blend one, one), without depth test or
//                           write, both faces.
// Position, colour and uv0 through the object-to-world and view-projection matrices (the vertex
// stage of the GUI texture shader). GLSL (platform 15) and SPIR-V (platform 18). Test programs and
// tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureHalo = 45;

/// Adds the shader. False with `error` set when a program could not be encoded.
bool AddHaloFixtureShader(SerializedFileFixture& fixture, std::string& error);
