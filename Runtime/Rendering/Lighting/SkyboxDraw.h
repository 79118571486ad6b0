#pragma once
// The skybox's geometry and its draws: a cube of half size 1 around the origin, seen from inside,
// as 24 vertices (four per face) and 36 indices. Its faces come in the order of a six-sided
// skybox's passes: +Z (pass 0), -Z, +X, -X, +Y, -Y (pass 5), the six indices of pass p starting
// at p x 6. The draws use the device's current matrices (the caller sets the view and the
// projection; the world matrix becomes the identity). Main thread.
#include <cstdint>

class Material;

/// Draws the whole cube once with each pass of `material` that can be used.
void DrawSkybox(Material& material);
/// Draws the face of the six-sided skybox that `pass` draws (6 indices from pass x 6) with that
/// pass; nothing for a pass outside 0..5 or one that cannot be used.
void DrawSkyboxFace(Material& material, int32_t pass);

/// The cube's corner positions, (x, y, z) per vertex, and its indices (tests read them).
constexpr int32_t kSkyboxVertexCount = 24;
constexpr int32_t kSkyboxIndexCount = 36;
const float* GetSkyboxVertices();
const uint16_t* GetSkyboxIndices();
