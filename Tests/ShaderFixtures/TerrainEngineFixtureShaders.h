#pragma once
// The terrain engine's shaders as the terrain, its details and the sample game's terrain level
// look them up by name, unlit and in solid colours so that a frame can be computed on the CPU;
// GLSL (platform 15) and SPIR-V (platform 18). Test programs and tools only.
// - "Nature/Terrain/Standard" (path ID 95): a splat pass, the sum of "_Splat0" .. "_Splat3" at
//   uv0 weighted by the channels of "_Control" at uv0; depth test less-equal with writes. Its
//   "AddPassShader" dependency is the one below, its "BaseMapShader" an unlit textured shader
//   of the same file (the base map "_MainTex" at uv0) the caller names.
// - "Hidden/TerrainEngine/Splatmap/Standard-AddPass" (96): the same programs added onto what the
//   earlier passes drew (blend one, one; depth test less-equal, no writes).
// - "Hidden/TerrainEngine/Details/WavingDoublePass" (97), ".../BillboardWavingDoublePass" (98) and
//   ".../Vertexlit" (99): kTerrainFixtureGrassColor where the terrain-local vertex lies within
//   the detail distance of "_CameraPosition" (squared: "_WaveAndDistance".w), nothing beyond; no
//   waving and no camera-facing, so only the grass mode's quads (already upright) draw as a game's
//   would. No culling, depth test less-equal with writes.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureTerrainSplatFirstPass = 95;
constexpr int64_t kShaderFixtureTerrainSplatAddPass = 96;
constexpr int64_t kShaderFixtureDetailGrass = 97;
constexpr int64_t kShaderFixtureDetailBillboardGrass = 98;
constexpr int64_t kShaderFixtureDetailVertexLit = 99;

/// The grass shaders' colour, 8-bit RGB.
constexpr uint8_t kTerrainFixtureGrassColor[3] = {20, 250, 20};

/// The names of the shaders above, in path ID order.
extern const char* const kTerrainEngineFixtureShaderNames[5];

/// False with `error` set when a program could not be encoded.
/// `baseMapShader` at `baseMapPathID` is the unlit textured shader the first pass names.
bool AddTerrainEngineFixtureShaders(SerializedFileFixture& fixture, const char* baseMapShader, int64_t baseMapPathID, std::string& error);
