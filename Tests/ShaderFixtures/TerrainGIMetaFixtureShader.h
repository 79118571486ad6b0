#pragma once
// "Test/TerrainGIMeta" (path ID 57 of the shader fixture file, after "Test/GILit"): a terrain shader whose one pass
// "META" (LIGHTMODE Meta, no depth test or write, no culling) draws the terrain's GI quad into
// lightmap space: uv0 through "quelt_LightmapST" when "quelt_MetaVertexControl".x is not 0, else
// through "quelt_DynamicLightmapST", through the view-projection matrix; it writes the base map
// "_MainTex" at uv0 through "_MainTex_ST" (the rectangle of the terrain a chunk system covers) when
// "quelt_MetaFragmentControl".x asks for albedo, else black; alpha 1. GLSL (platform 15) and
// SPIR-V (platform 18, Shaders/TerrainGIMeta.vert and .frag). Test programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureTerrainGIMeta = 57;

/// False with `error` set when a program could not be encoded.
bool AddTerrainGIMetaFixtureShader(SerializedFileFixture& fixture, std::string& error);
