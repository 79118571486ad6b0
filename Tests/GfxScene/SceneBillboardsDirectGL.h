#pragma once
// The billboards scene's raw GL reference: quads the scene placed itself (four window-pixel
// corners each, with the place of each corner in its quad) drawn in order by a program of the
// harness's own into a target of the window's size cleared to opaque black, each pixel coloured
// (u, v, blue) by its interpolated place. Nothing of the device, the billboard drawing, the render
// nodes or the engine's shaders takes part.
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

struct GfxSceneContext;

/// One quad's corners in window pixels (x right, y up from the bottom edge) and their (u, v) in
/// 0..1, in order around the quad.
struct SceneBillboardQuad
{
    float corners[4][2];
    float places[4][2];
};

/// Draws the quads and reads the target back (rows top first). False (logged) when the program
/// does not build.
bool DrawSceneBillboardsDirectGL(GfxSceneContext& context, const std::vector<SceneBillboardQuad>& quads, float blue,
    ComparedImage& image);
