#pragma once
// "Test/CRTCounter" (path ID 52 of the shader fixture file): a custom render texture material that
// adds 1/255 to every channel of "_SelfTexture2D" (default black) over each update zone. Six
// vertices per zone from the vertex index, without vertex buffers: the zone's corners from
// "CustomRenderTextureCenters" and "CustomRenderTextureSizesAndRotations" (fractions of the target,
// or pixels when "CustomRenderTextureParameters".x is 1, divided by "_CustomRenderTextureInfo".xy);
// the rotation is not used. One pass, drawn always, without depth test or write. GLSL (platform 15)
// and SPIR-V (platform 18). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureCRTCounter = 52;

/// Adds the shader to `fixture`, by default at its path ID; a game's data carries it at a path ID
/// of its own. False with `error` set when a program could not be encoded.
bool AddCRTCounterFixtureShader(SerializedFileFixture& fixture, std::string& error, int64_t pathID = kShaderFixtureCRTCounter);
