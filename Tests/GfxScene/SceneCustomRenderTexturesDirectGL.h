#pragma once
// The crt scene's raw GL reference: the same updates as the update manager runs, drawn by the
// harness's own program into textures of its own: a pair of 2D textures updated in turn (each
// update reads the other one and adds 1/255), the faces of a cube texture the face mask picks and
// the slices of a 3D texture whose centres lie inside the zone, each of those read from an opaque
// black texture (what a target that is not double buffered samples). Nothing of the device, the
// materials, the update manager or the engine's shaders takes part.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

struct GfxSceneContext;

/// What the reference draws.
struct CrtSceneDirectGLSetup
{
    int32_t counterSide = 0;
    /// Updates of the pair, the first into the second buffer.
    int32_t counterUpdates = 0;
    int32_t smallSide = 0;
    uint32_t cubeFaceMask = 0;
    int32_t volumeDepth = 0;
    /// The volume's one zone along z, as fractions of its depth.
    float zoneCenterZ = 0.5f;
    float zoneDepth = 1.0f;
};

/// What it read back (rows top first): the pair's older and newer texture, then the six faces
/// and the volume's slices, in order.
struct CrtSceneDirectGLImages
{
    ComparedImage counter;
    ComparedImage second;
    std::vector<ComparedImage> faces;
    std::vector<ComparedImage> slices;
};

/// Draws and reads the reference; false (logged) when the program does not build or a target
/// is incomplete.
bool DrawCrtSceneDirectGL(GfxSceneContext& context, const CrtSceneDirectGLSetup& setup, CrtSceneDirectGLImages& images);
