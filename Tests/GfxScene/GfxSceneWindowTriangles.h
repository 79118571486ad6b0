#pragma once
// The references of the scenes that draw deformed meshes (the skinned cylinders, the cloth):
// world positions projected to window pixels by the harness's own double-precision algebra through
// a cube-rig camera view, "edges.png" marking the pixels within a pixel of a triangle's edge (where
// rasterisation may differ), and the triangles drawn in one colour by raw GL and read back.
#include <cstdint>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"

/// Window positions (x right, y up, in pixels) of triangles, two doubles a vertex, with their
/// 16-bit indices.
struct GfxSceneWindowTriangles
{
    std::vector<double> positions;
    std::vector<uint16_t> indices;
};

/// Appends `count` world points (three doubles each) seen through `view` as window positions; the
/// eye looks down +z.
void AppendGfxSceneWindowVertices(const GfxSceneContext& context, const GfxSceneCubeView& view, const double* world, size_t count,
    GfxSceneWindowTriangles& triangles);
/// Writes "edges.png": the pixels whose neighbourhood (one pixel around the centre) is partly
/// covered by the triangles. False (after logging under `tag`) when it cannot be written.
bool WriteGfxSceneWindowTriangleEdges(const GfxSceneContext& context, const GfxSceneWindowTriangles& triangles, const char* tag);
/// Draws the triangles in `color` over `clear` with the fixture's "Test/Unlit" program by raw GL in
/// clip space (no culling) and reads the picture back, rows top first.
bool DrawGfxSceneWindowTriangles(GfxSceneContext& context, const GfxSceneWindowTriangles& triangles, const float color[4],
    const float clear[4], ComparedImage& image, const char* tag);
