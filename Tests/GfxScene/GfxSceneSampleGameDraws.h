#pragma once
// What the sample game's two references (scenes "sample-game" and "sample-game-lit") share: the
// exported table read and checked against the run, its triangles as the GPU paths take them, and
// the draw of those triangles by raw GL or by the harness's own Vulkan path with the scene's
// stages. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxSceneSampleGameTable.h"

struct GfxSceneContext;
class GLApiWrapper;

/// The table of --table read and projected for the run's target; false with the reason logged
/// under `scene` (wrong device, no table, a bad table, nothing drawn, a viewport that does not fit).
bool LoadSampleGameForScene(GfxSceneContext& context, const char* scene, SampleGameTable& table, SampleGameClipScene& clip);

/// The clip-space vertices as the GPU paths take them: x, y, z, w, u, v and, `lit`, the world
/// position and normal (12 floats in all).
std::vector<float> SampleGameGPUVertices(const SampleGameClipScene& clip, bool lit);

/// The stages and data of one reference draw of the table's meshes.
struct SampleGameGPUDraw
{
    const SampleGameTable* table = nullptr;
    const SampleGameClipScene* clip = nullptr;
    const std::vector<float>* vertices = nullptr;
    uint32_t vertexFloats = 6;
    /// GL: the stages' text, with "u_Texture" (unit 0), "u_Color" and, when used, "u_Receiver" (the
    /// drawn mesh's index in x, its specular colour in y, z, w) and the uniform block at binding 1
    /// filled from `uniforms`.
    const char* vertexGLSL = nullptr;
    const char* fragmentGLSL = nullptr;
    /// Vulkan: the stages' SPIR-V (see SceneVulkanTexturedMeshes).
    const uint32_t* vertexCode = nullptr;
    size_t vertexBytes = 0;
    const uint32_t* fragmentCode = nullptr;
    size_t fragmentBytes = 0;
    std::vector<float> uniforms;
    /// The texture (into the table's) a second sampler reads: GL "u_Cookie" at unit 2, Vulkan set 0
    /// binding 2; -1 when the stages have none.
    int32_t secondTexture = -1;
};

/// The unlit reference's draw: each mesh's texture (bilinear, repeat, no mips) times its colour,
/// from the 6-float vertices of SampleGameGPUVertices(clip, false); every argument must outlive the
/// draw.
SampleGameGPUDraw SampleGameUnlitReferenceDraw(const SampleGameTable& table, const SampleGameClipScene& clip,
    const std::vector<float>& vertices);

/// The lit reference's draw (GfxSceneSampleGameLighting.h): the stages that evaluate the formula
/// with the ray-tested shadows, the 12-float vertices of SampleGameGPUVertices(clip, true) and the
/// packed lighting vectors; every argument must outlive the draw.
SampleGameGPUDraw SampleGameLitReferenceDraw(const SampleGameTable& table, const SampleGameClipScene& clip,
    const std::vector<float>& vertices, const std::vector<float>& lighting);

/// Draws the meshes on the table's clear colour with a depth test and reads the target back;
/// false with the reason logged under `scene`.
bool DrawSampleGameGL(GfxSceneContext& context, const char* scene, const SampleGameGPUDraw& draw, ComparedImage& image);
bool DrawSampleGameVulkan(GfxSceneContext& context, const char* scene, const SampleGameGPUDraw& draw, ComparedImage& image);

/// checks.txt: "check X Y R G B A NAME" lines (rows top first), repeated in the log.
bool WriteSampleGameChecks(const std::string& path, const std::vector<SampleGameCheckPixel>& checks, const GfxSceneContext& context,
    const char* scene);
