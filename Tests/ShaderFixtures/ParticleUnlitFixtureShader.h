#pragma once
// "Test/ParticleUnlit", the particle fixture shader a game stores beside its particle material:
// the texture "_MainTex" (default white) at uv0 times the vertex colour, written over the target
// (blend one, zero), without depth test or write, both faces; so a particle's quad shows its own
// colour wherever it is drawn. Position, colour and uv0 through the object-to-world and
// view-projection matrices (the vertex stage of the GUI texture shader). GLSL (platform 15) and
// SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr const char* kParticleUnlitFixtureShaderName = "Test/ParticleUnlit";

/// Adds the shader to `fixture` at `pathID`. False with `error` set when a program could not be
/// encoded.
bool AddParticleUnlitFixtureShader(SerializedFileFixture& fixture, int64_t pathID, std::string& error);
