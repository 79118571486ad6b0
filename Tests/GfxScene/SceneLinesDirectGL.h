#pragma once
// The lines scene's raw GL reference: strips of line vertices (24 or 52 bytes each, as the line
// geometry builder lays them out) uploaded straight into a buffer of the harness's own and drawn
// as triangle strips by a program of its own, the vertex colour added onto black as the scene's
// material does with its white texture. Nothing of the device, its transient buffer, the render
// nodes or the engine's shaders takes part.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Math/Matrix4x4.h"

struct GfxSceneContext;

/// One strip's vertices as the builder wrote them.
struct SceneLineStrip
{
    std::vector<uint8_t> bytes;
    int32_t vertexCount = 0;
    int32_t stride = 0;
};

/// Draws the strips with world positions through `viewProjection` into a target of the window's
/// size cleared to black and reads it back (rows top first). False (logged) when the program does
/// not build.
bool DrawSceneLinesDirectGL(GfxSceneContext& context, const std::vector<SceneLineStrip>& strips,
    const Matrix4x4f& viewProjection, ComparedImage& image);
