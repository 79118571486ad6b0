#pragma once
// The halo shader, the one the halo renderer draws with when the graphics settings name it as
// their light-halo shader, written under two names:
//   path ID 45 "Test/Halo"                in the shader fixture file;
//   20003 "Hidden/Internal-Halo"          in the built-in resources file (outside the built-in
//                                         table: the graphics settings name it);
// the vertex colour times the alpha of "_HaloFalloff" (default white) at uv0, added to the target
// (blend one, one), without depth test or write, both faces. Position, colour and uv0 through the
// object-to-world and view-projection matrices (the vertex stage of the GUI texture shader). GLSL
// (platform 15) and SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureHalo = 45;
constexpr const char* kBuiltinHaloShaderName = "Hidden/Internal-Halo";
constexpr int64_t kBuiltinHaloLocalIdentifier = 20003;

/// Adds the shader named `name` at `pathID`. False with `error` set when a program could not be
/// encoded.
bool AddHaloFixtureShader(SerializedFileFixture& fixture, int64_t pathID, const char* name, std::string& error);
