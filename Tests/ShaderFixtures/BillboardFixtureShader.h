#pragma once
// "Test/Billboard" (path ID 48 of the shader fixture file): the billboard renderer's vertices
// placed facing the camera, each corner of the asset's shape (uv0) from the billboard's world
// position along "quelt_BillboardTangent" and the world's up, scaled by the billboard's scale (uv1)
// and the asset's "quelt_BillboardSize" (width, height, bottom), through the view-projection
// matrix; coloured by the corner's place in the shape: red = uv0.x + 0.5, green = uv0.y, blue
// 0.25. One pass drawn always, no culling. GLSL (platform 15) and SPIR-V (platform 18). Test
// programs and tools only.
#include <cstdint>
#include <string>

struct SerializedFileFixture;

constexpr int64_t kShaderFixtureBillboard = 48;

/// False with `error` set when a program could not be encoded.
bool AddBillboardFixtureShader(SerializedFileFixture& fixture, std::string& error);
