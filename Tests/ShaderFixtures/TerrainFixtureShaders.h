#pragma once
// "Test/TerrainHeightRamp" (path ID 90 of the shader fixture file): a terrain patch coloured by
// its world height, t = y · "_HeightRamp".x + "_HeightRamp".y giving (t, 1 − t, 0.25); the
// position through the object-to-world and view-projection matrices. One pass, depth-tested
// (less or equal, writing depth), no culling. GLSL (platform 15) and SPIR-V (platform 18). Test
// programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureTerrainHeightRamp = 90;

/// False with `error` set when a program could not be encoded.
bool AddTerrainFixtureShaders(SerializedFileFixture& fixture, std::string& error);
