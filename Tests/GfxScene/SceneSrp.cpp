// Scene "srp" (GL core and Vulkan): the frame of one camera rendered by a managed render pipeline,
// the test pipeline of TestPipeline.dll on the scripting layer's runtime, named by the graphics
// settings as their pipeline asset. The render manager hands the camera to the pipeline, which
// culls, sets the camera up and begins an explicit render pass that clears the back buffer's
// colour to cyan and a transient depth of its own; inside it the pipeline draws the culled
// renderers with pass "Always" of "Test/ShadowCaster": the opaque range sorted by queue, the
// skybox, the transparent range by queue and then farther first, without depth or blue writes;
// then a command buffer draws a green cube. Two opaque cubes (queues 2000 and 2500, one behind the
// other) and two overlapping transparent ones (both 2501, the near one made first) stand in the
// view. The GL devices cannot mix the back buffer with a texture in one pass: there the colour is
// drawn into a substitute texture and copied to the screen when the pass ends; the Vulkan device
// draws into the back buffer itself. Scene "srp-kept-depth" is the same frame with the pass's depth
// the back buffer's own, stored, beside a second, transient colour target, and a red cube drawn by
// a command buffer after the pass, partly behind the near opaque cube: on GL both the back buffer's
// colour and depth are drawn into textures and copied back ("Hidden/BlitCopyWithDepth"), and only
// the copied depth hides the red cube where it lies behind the opaque one. Log line (tag "srp" or
// "srp-kept-depth"):
//   "srp: the pipeline rendered 1 camera in 1 frame"
//
// The references, from the harness's own numbers apart from the engine (the cubes' poses and the
// camera's projection in double precision), each cube in the colour the frame must show (a
// transparent one keeps the background's blue):
// - reference.png: the clear colour and the cubes' triangles, depth-tested, drawn by raw GL
//   (glcore) or by the harness's own Vulkan path (vulkan) with the stages of
//   Shaders/FlatColorReference.*;
// - expected.png: the same picture computed on the CPU, the nearest cube on each pixel's ray;
//   edges.png: the pixels within one pixel of any cube's outline.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneFlatColorDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneTestPipeline.h"

namespace
{
constexpr float kSceneSrpFieldOfView = 60.0f;
constexpr float kSceneSrpNear = 0.3f;
constexpr float kSceneSrpFar = 20.0f;
/// The camera clears with its background colour by its own flags; the pipeline clears instead.
constexpr uint32_t kSceneSrpClearSolidColor = 2;
constexpr uint32_t kSceneSrpLayer = 0;
constexpr double kSceneSrpEdgeDistance = 1.0;
// Channels of 0 and 1 read the same in either colour space.
constexpr float kSceneSrpClear[4] = {0.0f, 1.0f, 1.0f, 1.0f};
constexpr float kSceneSrpCubeColor[4] = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr float kSceneSrpCameraBackground[4] = {1.0f, 0.0f, 0.0f, 1.0f};
// Off the view centre and turned, so that a wrong view, projection or viewport shows.
constexpr GfxSceneCubePose kSceneSrpCube = {{-0.3, 0.45, 3.0}, {0.3, 1.0, 0.2}, 35.0, 1.0};
// Drawn after a pass that keeps the back buffer's depth, partly behind the near opaque cube: only
// that depth, copied back from the GL devices' substitute, hides what lies behind it.
constexpr GfxSceneCubePose kSceneSrpLateCube = {{0.6, 0.2, 4.6}, {0.0, 1.0, 0.0}, 10.0, 0.8};
constexpr float kSceneSrpLateColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
/// The shader pass the pipeline draws the renderers with: the cube shader's first pass.
constexpr const char* kSceneSrpPassName = "Always";

/// A cube renderer the pipeline's DrawRenderers draws, and the colour the frame shows of it.
struct SceneSrpRenderer
{
    const char* name;
    GfxSceneCubePose pose;
    int32_t queue;
    float color[4];
    /// The pipeline draws transparent renderers without blue, so the background's blue stays.
    float shown[4];
};
// The opaque range's top and the transparent range's bottom, so that a range off by one loses a
// renderer and one drawn by the opaque call as well shows its own blue. The two transparent
// renderers overlap and are made nearer first, so that drawing them in any order but farther
// first shows the far one through the near one.
constexpr SceneSrpRenderer kSceneSrpRenderers[] = {
    {"Opaque near", {{1.2, -0.5, 4.0}, {1.0, 1.0, 0.0}, 30.0, 1.0}, 2000, {1, 0, 1, 1}, {1, 0, 1, 1}},
    {"Opaque far", {{1.8, -0.1, 5.0}, {0.0, 1.0, 1.0}, 20.0, 1.2}, 2500, {1, 1, 0, 1}, {1, 1, 0, 1}},
    {"Transparent near", {{-1.1, -0.8, 2.6}, {0.0, 1.0, 0.0}, 15.0, 0.6}, 2501, {0, 0, 0, 1}, {0, 0, 1, 1}},
    {"Transparent far", {{-1.0, -1.0, 3.6}, {1.0, 0.0, 0.0}, 10.0, 0.8}, 2501, {1, 1, 0, 1}, {1, 1, 1, 1}},
};
constexpr size_t kSceneSrpRendererCount = std::size(kSceneSrpRenderers);
constexpr GfxSceneCubeView kSceneSrpView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneSrpFieldOfView};
// The raw reference's depth range.
constexpr double kSceneSrpReferenceNear = 0.01;
constexpr double kSceneSrpReferenceFar = 100.0;

struct SceneSrpState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    const char* tag = "srp";
    /// The pass keeps the back buffer's depth and a red cube is drawn after it ("srp-kept-depth").
    bool keptDepth = false;
    GfxSceneTestPipeline pipeline{"srp"};
    Material* material = nullptr;
    Material* lateMaterial = nullptr;
    std::array<Material*, kSceneSrpRendererCount> rendererMaterials = {};
    std::array<GameObject*, kSceneSrpRendererCount> renderers = {};
    Mesh* mesh = nullptr;
    Camera* camera = nullptr;
    std::vector<uint8_t> frame;
} s_SceneSrp;

bool MakeSceneSrpObjects(GfxSceneContext& context, Shader& cubeShader)
{
    SceneSrpState& scene = s_SceneSrp;
    scene.material = MakeGfxSceneColorMaterial(cubeShader, kSceneSrpCubeColor);
    scene.mesh = MakeGfxSceneCubeMesh();
    if (scene.material == nullptr || scene.mesh == nullptr)
    {
        context.Log("%s: the cube's material or mesh could not be made\n", s_SceneSrp.tag);
        return false;
    }
    for (size_t i = 0; i < kSceneSrpRendererCount; ++i)
    {
        const SceneSrpRenderer& renderer = kSceneSrpRenderers[i];
        scene.rendererMaterials[i] = MakeGfxSceneColorMaterial(cubeShader, renderer.color);
        if (scene.rendererMaterials[i] == nullptr)
        {
            context.Log("%s: the material of %s could not be made\n", s_SceneSrp.tag, renderer.name);
            return false;
        }
        scene.rendererMaterials[i]->SetCustomRenderQueue(renderer.queue);
        core::string error;
        scene.renderers[i] =
            MakeGfxSceneCubeObject(renderer.name, kSceneSrpLayer, renderer.pose, *scene.mesh, *scene.rendererMaterials[i], error);
        if (scene.renderers[i] == nullptr)
        {
            context.Log("%s: %s: %s\n", s_SceneSrp.tag, renderer.name, error.c_str());
            return false;
        }
    }
    scene.camera = &MakeGfxSceneCubeCamera("Pipeline camera", 0.0f, kSceneSrpClearSolidColor, kSceneSrpLayer, kSceneSrpCameraBackground,
        kSceneSrpView, kSceneSrpNear, kSceneSrpFar);
    scene.camera->GetGameObjectPtr()->Activate();

    bool throwInRender = false;
    int32_t width = context.width;
    int32_t height = context.height;
    void* configure[] = {&throwInRender, &width, &height};
    ColorRGBAf clear(kSceneSrpClear[0], kSceneSrpClear[1], kSceneSrpClear[2], kSceneSrpClear[3]);
    Matrix4x4f model = GfxSceneCubeEngineMatrix(GfxSceneCubeModelMatrix(kSceneSrpCube));
    void* frame[] = {&clear, GetOrCreateManagedWrapper(scene.mesh), GetOrCreateManagedWrapper(scene.material), &model,
        FormatScriptingString("%s", kSceneSrpPassName)};
    if (!scene.pipeline.Call(context, "TestPipeline", "Configure", configure)
        || !scene.pipeline.Call(context, "TestPipeline", "ConfigureFrame", frame))
        return false;
    if (scene.keptDepth)
    {
        scene.lateMaterial = MakeGfxSceneColorMaterial(cubeShader, kSceneSrpLateColor);
        if (scene.lateMaterial == nullptr)
        {
            context.Log("%s: the late cube's material could not be made\n", scene.tag);
            return false;
        }
        Matrix4x4f lateModel = GfxSceneCubeEngineMatrix(GfxSceneCubeModelMatrix(kSceneSrpLateCube));
        void* late[] = {GetOrCreateManagedWrapper(scene.mesh), GetOrCreateManagedWrapper(scene.lateMaterial), &lateModel};
        if (!scene.pipeline.Call(context, "TestPipeline", "ConfigureKeptDepth", late))
            return false;
    }
    return scene.pipeline.InstallAsset(context, GetOrCreateManagedWrapper(scene.material));
}

bool RunSceneSrpVariant(GfxSceneContext& context, const char* tag, bool keptDepth)
{
    SceneSrpState& scene = s_SceneSrp;
    scene.tag = tag;
    scene.pipeline.tag = tag;
    scene.keptDepth = keptDepth;
    Shader* cubeShader = StartGfxSceneCubeScene(context, scene.tag, scene.data, scene.objectModel);
    if (cubeShader == nullptr || !scene.pipeline.Start(context) || !MakeSceneSrpObjects(context, *cubeShader)
        || !scene.pipeline.StartJobs(context))
        return false;
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    BeginSceneBackBufferFrame(context, device);
    if (!GetRenderManager()->RenderCamerasWithScriptablePipeline(0))
    {
        context.Log("%s: the render manager did not hand its cameras to the pipeline\n", s_SceneSrp.tag);
        return false;
    }
    device.SetViewport(RectInt{0, 0, context.width, context.height});
    int32_t values[5] = {};
    if (!scene.pipeline.Counters(context, values))
        return false;
    context.Log("%s: the pipeline rendered %d camera%s in %d frame%s\n", s_SceneSrp.tag, values[2], values[2] == 1 ? "" : "s", values[1],
        values[1] == 1 ? "" : "s");
    return EndSceneFrame(context, device, vulkan, scene.tag, scene.frame);
}

bool RunSceneSrp(GfxSceneContext& context)
{
    return RunSceneSrpVariant(context, "srp", false);
}

bool RunSceneSrpKeptDepth(GfxSceneContext& context)
{
    return RunSceneSrpVariant(context, "srp-kept-depth", true);
}

bool ReadSceneSrpResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneSrp.frame, context.width, context.height);
    return true;
}

bool WriteSceneSrpExpected(GfxSceneContext& context)
{
    // The command buffer's cube, then the renderers.
    struct Shape
    {
        const GfxSceneCubePose* pose;
        const float* shown;
        std::vector<GfxSceneCubePoint> hull;
    };
    std::vector<Shape> shapes = {{&kSceneSrpCube, kSceneSrpCubeColor, {}}};
    if (s_SceneSrp.keptDepth)
        shapes.push_back({&kSceneSrpLateCube, kSceneSrpLateColor, {}});
    for (const SceneSrpRenderer& renderer : kSceneSrpRenderers)
        shapes.push_back({&renderer.pose, renderer.shown, {}});
    for (Shape& shape : shapes)
        shape.hull = GfxSceneCubeHull(*shape.pose, kSceneSrpView, context.width, context.height);
    ComparedImage expected;
    const bool drawn = DrawGfxSceneEdgedReference(context, s_SceneSrp.tag, expected, [&](double x, double y, uint8_t rgb[3]) {
        const float* color = kSceneSrpClear;
        double nearest = 0.0;
        bool edge = false;
        for (const Shape& shape : shapes)
        {
            edge = edge || std::fabs(GfxSceneCubeSignedDistance(shape.hull, x, y)) <= kSceneSrpEdgeDistance;
            const double depth = GfxSceneCubeRayDepth(*shape.pose, kSceneSrpView, x, y, context.width, context.height);
            if (depth > 0.0 && (nearest == 0.0 || depth < nearest))
            {
                nearest = depth;
                color = shape.shown;
            }
        }
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::lround(color[channel] * 255.0f));
        return edge;
    });
    if (!drawn || !WriteSceneImage(context.outFolder + "/expected.png", expected))
    {
        context.Log("%s: cannot write expected.png or edges.png into %s\n", s_SceneSrp.tag, context.outFolder.c_str());
        return false;
    }
    return true;
}

FlatColorPicture SceneSrpPicture(const GfxSceneContext& context)
{
    FlatColorPicture picture;
    for (int c = 0; c < 4; ++c)
        picture.clear[c] = kSceneSrpClear[c];
    const GfxSceneCubeMatrix viewProjection =
        FlatColorMultiply(FlatColorPerspective(kSceneSrpFieldOfView, double(context.width) / double(context.height), kSceneSrpReferenceNear,
                              kSceneSrpReferenceFar),
            GfxSceneCubeViewMatrix(kSceneSrpView.pose));
    const std::vector<std::array<double, 3>> triangles = FlatColorCubeTriangles();
    const auto append = [&](const GfxSceneCubePose& pose, const float shown[4]) {
        AppendFlatColorTriangles(picture, FlatColorMultiply(viewProjection, GfxSceneCubeModelMatrix(pose)), triangles,
            {shown[0], shown[1], shown[2], 1.0f}, {0, 0, context.width, context.height});
    };
    append(kSceneSrpCube, kSceneSrpCubeColor);
    if (s_SceneSrp.keptDepth)
        append(kSceneSrpLateCube, kSceneSrpLateColor);
    for (const SceneSrpRenderer& renderer : kSceneSrpRenderers)
        append(renderer.pose, renderer.shown);
    return picture;
}

bool DrawSceneSrpReferenceGL(GfxSceneContext& context, ComparedImage& image)
{
    return WriteSceneSrpExpected(context) && DrawFlatColorPictureGL(context, s_SceneSrp.tag, SceneSrpPicture(context), image);
}

bool DrawSceneSrpReferenceVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return WriteSceneSrpExpected(context) && DrawFlatColorPictureVulkan(context, s_SceneSrp.tag, SceneSrpPicture(context), image);
}

void FinishSceneSrp(GfxSceneContext& context)
{
    SceneSrpState& scene = s_SceneSrp;
    scene.pipeline.Finish();
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    std::vector<Material*> materials = {scene.material};
    materials.insert(materials.end(), scene.rendererMaterials.begin(), scene.rendererMaterials.end());
    if (scene.lateMaterial != nullptr)
        materials.push_back(scene.lateMaterial);
    DestroyGfxSceneCubes(context, scene.renderers, materials, scene.mesh);
    scene.rendererMaterials = {};
    scene.lateMaterial = nullptr;
    scene.keptDepth = false;
    scene.pipeline.Stop();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneSrp.frame.clear();
    s_SceneSrp.camera = nullptr;
    s_SceneSrp.material = nullptr;
}
} // namespace

extern const GfxScene kSceneSrp;
const GfxScene kSceneSrp = {"srp",
    "one camera's frame rendered by a managed render pipeline: its opaque and transparent renderers, the skybox and a command "
    "buffer's cube inside an explicit render pass over the back buffer's colour and a transient depth",
    &RunSceneSrp, &ReadSceneSrpResult, &DrawSceneSrpReferenceGL, &FinishSceneSrp, &DrawSceneSrpReferenceVulkan, false};

extern const GfxScene kSceneSrpKeptDepth;
const GfxScene kSceneSrpKeptDepth = {"srp-kept-depth",
    "the srp frame with a pass that keeps the back buffer's depth beside a transient colour target, and a cube drawn after it "
    "against that depth: on GL the pass's colour and depth are drawn into textures and both copied back",
    &RunSceneSrpKeptDepth, &ReadSceneSrpResult, &DrawSceneSrpReferenceGL, &FinishSceneSrp, &DrawSceneSrpReferenceVulkan, false};
