#pragma once
// The steps the cube scenes share: the renderer's start-up in front of their own objects, the
// cube shader's load, and the reference loop that writes the expected picture and "edges.png".
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"

class GameObject;
class Material;
class Mesh;
class RenderTexture;
class SceneRendererObjectModel;
class SceneShaderData;
class Shader;
class Transform;
struct ComparedImage;
struct GfxSceneContext;
struct GfxSceneCubePose;
struct GfxSceneCubeView;

/// Starts the fixture data and the error shader and loads Test/ShadowCaster; null (logged under
/// `tag`) when the data did not start or the shader is not supported.
Shader* StartGfxSceneCubeShader(GfxSceneContext& context, const char* tag, SceneShaderData& data);

/// The cube scenes' start: refuses a device other than glcore and vulkan (logged under `tag`),
/// then StartGfxSceneCubeShader and StartGfxSceneRenderer. Null when the scene cannot run.
Shader* StartGfxSceneCubeScene(GfxSceneContext& context, const char* tag, SceneShaderData& data,
    SceneRendererObjectModel& objectModel);

/// The built-in resources' shader at `localIdentifier` (started with the fixture data); null
/// (logged under `tag` as "`name` did not load supported") when it did not load or is not supported.
Shader* LoadGfxSceneBuiltinShader(GfxSceneContext& context, const char* tag, int64_t localIdentifier, const char* name);
/// The built-in screen-space shadow collector, as LoadGfxSceneBuiltinShader loads it.
Shader* LoadGfxSceneScreenSpaceShadowCollector(GfxSceneContext& context, const char* tag);
/// A render texture named `name` among the live ones (a camera stack's built-in textures stay in
/// the temporary pool after the frame), or null.
RenderTexture* FindGfxScenePoolTexture(const char* name);

/// MakeGfxSceneLitGroundAndCubeObjects with "Sample/Lit" of the fixture data; false (logged under
/// `tag`) when it is not supported or an object could not be made. DestroyGfxSceneCubes undoes
/// them (then DestroyBuiltinTextures when they were made).
bool MakeGfxSceneLitGroundAndCube(GfxSceneContext& context, const char* tag, SceneShaderData& data, uint32_t layer,
    const GfxSceneCubePose& groundPose, double groundSide, const GfxSceneCubePose& cubePose, GfxSceneLitGroundAndCube& out);

/// A material of `shader` whose "_Color" is `color`; null when it could not be made.
Material* MakeGfxSceneColorMaterial(Shader& shader, const float color[4]);

/// The renderer's start-up at the context's size: vertex layouts, the render surface registry,
/// the temporary render texture pool, the screen-size override, the object model and the render
/// manager.
void StartGfxSceneRenderer(GfxSceneContext& context, SceneRendererObjectModel& objectModel);

/// One frame of the render manager's cameras: the renderers' lists brought up to date, the device's
/// frame begun on the back buffer, the offscreen cameras then those of display 0, the back buffer
/// current again over the whole window, then EndSceneFrame into `frame` (logged under `tag`).
bool RenderGfxSceneCamerasFrame(GfxSceneContext& context, const char* tag, std::vector<uint8_t>& frame);

/// The scripts' side of static batching for `members` (active GameObjects with a MeshFilter and a
/// MeshRenderer): their meshes' vertices in the space of `root`, one sub-mesh per member in
/// order, combined into one mesh named `name`; each member's filter then shows that mesh and its
/// renderer draws its own range with `root` as its batch root. Null (the members unchanged) when
/// the vertices did not combine; the caller owns the mesh.
Mesh* CombineGfxSceneStaticBatch(Transform& root, std::span<GameObject* const> members, const char* name);

/// Destroys the cube objects, then the materials, then the cube mesh (its device buffers first);
/// nulls the objects and the mesh. Null entries are skipped.
void DestroyGfxSceneCubes(GfxSceneContext& context, std::span<GameObject*> cubes, std::span<Material* const> materials,
    Mesh*& mesh);

/// Destroys the blit materials of `kinds` the scene's blits made, then forgets them all.
void DestroyGfxSceneBlitMaterials(std::initializer_list<int32_t> kinds);

/// Undoes the start-up: the temporary render textures and every render texture's surfaces, then
/// the scene's own `targets`, the screen-size override, the object model and the fixture data.
void StopGfxSceneRenderer(std::span<RenderTexture* const> targets, SceneRendererObjectModel& objectModel,
    SceneShaderData& data);

/// Gives a pixel centre (`x` right, `y` up from the bottom edge) its expected colour; true when
/// the pixel lies near an edge and is left out of the comparison.
using GfxSceneReferencePixel = std::function<bool(double x, double y, uint8_t rgb[3])>;

/// Fills `image` (rows top first, opaque) from `shade` and writes "edges.png" beside the images:
/// opaque white where `shade` marked an edge. False (logged under `tag`) when the file did not
/// write.
bool DrawGfxSceneEdgedReference(GfxSceneContext& context, const char* tag, ComparedImage& image,
    const GfxSceneReferencePixel& shade);

/// DrawGfxSceneEdgedReference of `count` flat-coloured cubes seen from `view`: a pixel shows the
/// colour (`colorOf`, four floats) of the last cube whose projected hull holds it, else the
/// background, and is an edge within `edgeDistance` pixels of any hull's outline.
bool DrawGfxSceneFlatCubesReference(GfxSceneContext& context, const char* tag, ComparedImage& image,
    const GfxSceneCubeView& view, int32_t count, const std::function<GfxSceneCubePose(int32_t)>& poseOf,
    const std::function<const float*(int32_t)>& colorOf, const float background[4], double edgeDistance);
