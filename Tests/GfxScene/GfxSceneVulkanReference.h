#pragma once
// The harness's own minimal Vulkan path, which the Vulkan device's frames are compared with: its
// own instance and device on lavapipe (validation on, every message counted), offscreen images,
// its own render passes and pipelines made from the scene's SPIR-V, and its own read-back. It
// loads the Vulkan library itself and calls it through a small table of its own, so nothing of
// the device's loader, function table or objects takes part (the device's table may be counted,
// answered or turned into no-ops while a scene runs).
//
//     SceneVulkanReference reference;
//     if (!reference.Start(error)) ...
//     SceneVulkanTriangles draw;  // clear colour, SPIR-V, vertex count, size, samples
//     ComparedImage image;
//     reference.DrawTriangles(draw, image);
//
// Main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

/// One picture: a cleared target with triangles drawn over it, read back.
struct GfxSceneContext;

struct SceneVulkanTriangles
{
    /// The size rendered at.
    int32_t width = 64;
    int32_t height = 64;
    /// Samples of the rendered image (resolved before the read-back).
    int32_t samples = 1;
    float clear[4] = {0, 0, 0, 1};
    /// The stages' SPIR-V; the vertex stage positions its vertices from the vertex index.
    const uint32_t* vertexCode = nullptr;
    size_t vertexBytes = 0;
    const uint32_t* fragmentCode = nullptr;
    size_t fragmentBytes = 0;
    uint32_t vertexCount = 3;
    /// When not 0, the rendered image is scaled onto an image of this size by a linear blit (as a
    /// swap chain with images of another size shows it), and that image is read back.
    int32_t shownWidth = 0;
    int32_t shownHeight = 0;
    /// Linear colour space: the images take the sRGB format, which encodes what is written.
    bool linearColorSpace = false;
};

/// Textured triangles with a depth test: vertices of six floats (clip position, GL's convention,
/// then uv) and, with more floats per vertex, vec3 attributes at locations 2, 3, ...; or of four
/// floats, the clip position alone; each draw a range of them in its own viewport with one texture
/// (RGBA8 rows in memory order, sampled bilinearly with repeat and no mips), a colour the texture
/// is multiplied by and a second vector for the fragment stage (push constants at bytes 0 and 16),
/// and, when given, one uniform buffer for every draw. `additive` adds every draw to the target
/// (blend one, one) without a depth test.
struct SceneVulkanTexturedMeshes
{
    int32_t width = 64;
    int32_t height = 64;
    float clear[4] = {0, 0, 0, 1};
    const uint32_t* vertexCode = nullptr;
    size_t vertexBytes = 0;
    const uint32_t* fragmentCode = nullptr;
    size_t fragmentBytes = 0;
    const float* vertices = nullptr;
    uint32_t vertexCount = 0;
    /// 4, 6, or 6 plus a multiple of 3.
    uint32_t vertexFloats = 6;
    bool additive = false;
    /// The fragment stage's uniform buffer at set 0 binding 1; none when empty.
    std::vector<float> fragmentUniforms;
    struct Texture
    {
        int32_t width = 0;
        int32_t height = 0;
        const uint8_t* rgba = nullptr;
    };
    std::vector<Texture> textures;
    /// The texture every draw also binds at set 0 binding 2 (the fragment stage's second sampler;
    /// with the uniform buffer only); none when -1.
    int32_t secondTexture = -1;
    struct Draw
    {
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        uint32_t texture = 0;
        float color[4] = {1, 1, 1, 1};
        float receiver[4] = {};
        /// x and y from the bottom left, width and height; a width of 0 is the whole target.
        int32_t viewport[4] = {};
    };
    std::vector<Draw> draws;
};

class SceneVulkanReference
{
public:
    SceneVulkanReference();
    ~SceneVulkanReference();
    SceneVulkanReference(const SceneVulkanReference&) = delete;
    SceneVulkanReference& operator=(const SceneVulkanReference&) = delete;

    /// Opens the library, makes the instance (with the debug-utils messenger) and a device of the
    /// first physical device with a graphics queue; false with the reason.
    bool Start(std::string& error);
    /// Draws and reads back (rows top first, RGBA); false with the reason in the log.
    bool DrawTriangles(const SceneVulkanTriangles& draw, ComparedImage& image, std::string& error);
    /// Draws the meshes (the stages take set 0 binding 0 as the texture and a 16-byte fragment
    /// push constant as the colour) into a gamma-space target and reads it back like DrawTriangles.
    bool DrawTexturedMeshes(const SceneVulkanTexturedMeshes& draw, ComparedImage& image, std::string& error);
    /// Warnings and errors the validation layer reported to this path's instance.
    int ValidationMessages() const;
    std::string ValidationTexts() const;

    /// The path's objects (GfxSceneVulkanReference.cpp's own).
    struct State;

private:
    std::unique_ptr<State> m_State;
};

/// A scene's reference triangles at the run's size, samples, colour space and shown size, on the
/// clear colour; the scene sets its stages and vertex count.
SceneVulkanTriangles SceneTrianglesFor(const GfxSceneContext& context, const float (&clear)[4]);
/// Draws them with the run's Vulkan reference into image; false with the reason logged under the
/// scene's name.
bool DrawSceneTriangles(GfxSceneContext& context, const SceneVulkanTriangles& draw, const char* scene, ComparedImage& image);
/// The common case: SceneTrianglesFor's triangles drawn with the scene's two stages.
template <size_t kVertexWords, size_t kFragmentWords>
bool DrawSceneStages(GfxSceneContext& context, const float (&clear)[4], const uint32_t (&vertexCode)[kVertexWords],
    const uint32_t (&fragmentCode)[kFragmentWords], uint32_t vertexCount, const char* scene, ComparedImage& image)
{
    SceneVulkanTriangles draw = SceneTrianglesFor(context, clear);
    draw.vertexCode = vertexCode;
    draw.vertexBytes = sizeof(vertexCode);
    draw.fragmentCode = fragmentCode;
    draw.fragmentBytes = sizeof(fragmentCode);
    draw.vertexCount = vertexCount;
    return DrawSceneTriangles(context, draw, scene, image);
}
