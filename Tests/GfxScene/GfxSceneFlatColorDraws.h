#pragma once
// Flat-coloured triangles drawn apart from the engine, the raw references of the scenes whose
// pictures are solid colours (the sky faces, the halo squares, the objects in front of the sky):
// the harness projects every vertex to clip space itself in double precision, and draws them by raw
// GL calls (DrawFlatColorPictureGL) or through its own Vulkan path (DrawFlatColorPictureVulkan),
// both with the stages of Shaders/FlatColorReference.*, each range in its own colour and viewport.
//
//     FlatColorPicture picture;                      // clear colour, additive or depth-tested
//     const GfxSceneCubeMatrix clip = FlatColorMultiply(FlatColorPerspective(60, 1, 0.01, 100), view);
//     AppendFlatColorTriangles(picture, clip, triangles, {0, 0, 1, 1}, {0, 0, 80, 80});
//     DrawFlatColorPictureGL(context, "skybox", picture, image);
//
// Main thread.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "Tests/GfxScene/GfxSceneCubeRig.h"

struct ComparedImage;
struct GfxSceneContext;

struct FlatColorPicture
{
    float clear[4] = {0, 0, 0, 1};
    /// Clip-space positions (GL's convention), four floats a vertex, three vertices a triangle.
    std::vector<float> clip;
    struct Range
    {
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        float color[4] = {1, 1, 1, 1};
        /// x and y from the bottom left, width and height; a width of 0 is the whole target.
        int32_t viewport[4] = {};
    };
    std::vector<Range> ranges;
    /// Each range added to the target (blend one, one) without a depth test; else drawn in order
    /// with a depth test (less) and depth writes, the depth cleared to the far plane.
    bool additive = false;
};

/// The projection of an eye that looks down +z with y up (as GfxSceneCubeViewMatrix's), GL's
/// clip convention (depth -1 at `nearPlane`, 1 at `farPlane`).
GfxSceneCubeMatrix FlatColorPerspective(double fieldOfViewDegrees, double aspect, double nearPlane, double farPlane);
/// a * b.
GfxSceneCubeMatrix FlatColorMultiply(const GfxSceneCubeMatrix& a, const GfxSceneCubeMatrix& b);

/// Appends the triangles (three points each) through `toClip` as one range.
void AppendFlatColorTriangles(FlatColorPicture& picture, const GfxSceneCubeMatrix& toClip,
    std::span<const std::array<double, 3>> points, const std::array<float, 4>& color, const std::array<int32_t, 4>& viewport);

/// The twelve triangles of the unit cube (corners at -0.5 and 0.5, as MakeGfxSceneCubeMesh's) in
/// object space.
std::vector<std::array<double, 3>> FlatColorCubeTriangles();

/// Draws the picture at the context's size and reads it back (rows top first); false with the
/// reason logged under `tag`.
bool DrawFlatColorPictureGL(GfxSceneContext& context, const char* tag, const FlatColorPicture& picture, ComparedImage& image);
bool DrawFlatColorPictureVulkan(GfxSceneContext& context, const char* tag, const FlatColorPicture& picture, ComparedImage& image);
