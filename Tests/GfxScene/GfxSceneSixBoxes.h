#pragma once
// The cube-face scenes' six boxes around the origin, one on each axis in cube face order (+X red,
// -X cyan, +Y green, -Y magenta, +Z blue, -Z yellow), each filling the 90-degree view along its
// axis, and the read-back and picture steps of the faces they render into.
#include <cstdint>
#include <span>
#include <vector>

class GameObject;
class Material;
class Mesh;
class Object;
class RenderTexture;
class SceneRendererObjectModel;
class SceneShaderData;
class Shader;
struct ComparedImage;
struct GfxSceneContext;

inline constexpr int32_t kGfxSceneSixBoxFaces = 6;
extern const float kGfxSceneSixBoxColors[kGfxSceneSixBoxFaces][4];

/// Makes the cube mesh into `mesh`, then one material of `shader` and one box a face, named by its
/// axis ("+X" .. "-Z"). False (logged under `tag` when a component did not attach) at the first failure;
/// what was made stays in the arguments for the scene's teardown.
bool MakeGfxSceneSixBoxes(GfxSceneContext& context, const char* tag, Shader& shader, Mesh*& mesh,
    std::span<Material*, kGfxSceneSixBoxFaces> materials, std::span<GameObject*, kGfxSceneSixBoxFaces> boxes);

/// A cube render texture of `side` made and created, kept in `targets`; null when it failed.
RenderTexture* MakeGfxSceneCubeTarget(int32_t side, bool mips, int32_t depthFormat, std::vector<RenderTexture*>& targets);

/// Mip `mip` of face `face`, read back through a texture of that size (kept in `objects`) into
/// `out`, rows bottom first.
bool ReadGfxSceneCubeFace(RenderTexture& texture, int32_t mip, int32_t face, std::vector<Object*>& objects,
    std::vector<uint8_t>& out);

/// Rows of six faces of `side` side by side, rows top first, opaque: `faces` holds six texel
/// blocks (rows bottom first) a row of the picture. A block of another size stays black.
void ShowGfxSceneCubeFaces(ComparedImage& image, int32_t side, std::span<const std::vector<uint8_t>> faces);

/// The expected picture of `rows` rows of the six faces of `side`: each face in its box's colour.
void DrawGfxSceneSixBoxFaces(ComparedImage& image, int32_t side, int32_t rows);

/// The cube-face scenes' teardown after their own boxes: the cube filters' materials, the copy
/// blit's material, `objects` newest first, then StopGfxSceneRenderer.
void StopGfxSceneCubeFaceScene(std::span<Object* const> objects, std::span<RenderTexture* const> targets,
    SceneRendererObjectModel& objectModel, SceneShaderData& data);
