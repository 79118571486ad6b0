// Scene "srp" (GL core and Vulkan): the frame of one camera rendered by a managed render pipeline,
// the test pipeline of TestPipeline.dll on the scripting layer's runtime, named by the graphics
// settings as their pipeline asset. The render manager hands the camera to the pipeline, which
// culls, sets the camera up, asks for the opaque and transparent renderers and the skybox, then
// begins an explicit render pass that clears the back buffer's colour to cyan and a transient depth
// of its own, and inside it runs a command buffer that draws a white cube with pass 0 of
// "Test/ShadowCaster". The GL devices cannot mix the back buffer with a texture in one pass: there
// the colour is drawn into a substitute texture and copied to the screen when the pass ends; the
// Vulkan device draws into the back buffer itself. Log line:
//   "srp: the pipeline rendered 1 camera in 1 frame"
//
// The references, from the harness's own numbers apart from the engine (the cube's pose and the
// camera's projection in double precision):
// - reference.png: the clear colour and the cube's triangles, depth-tested, drawn by raw GL
//   (glcore) or by the harness's own Vulkan path (vulkan) with the stages of
//   Shaders/FlatColorReference.*;
// - expected.png: the same picture computed on the CPU; edges.png: the pixels within one pixel of
//   the cube's outline.
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/MonoManagerTestScope.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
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
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kSceneSrpAssembly = "TestPipeline.dll";
constexpr const char* kSceneSrpNamespace = "QueltTests.Pipeline";
constexpr float kSceneSrpFieldOfView = 60.0f;
constexpr float kSceneSrpNear = 0.3f;
constexpr float kSceneSrpFar = 20.0f;
/// The camera clears with its background colour by its own flags; the pipeline clears instead.
constexpr uint32_t kSceneSrpClearSolidColor = 2;
constexpr uint32_t kSceneSrpLayer = 0;
constexpr double kSceneSrpEdgeDistance = 1.0;
// Channels of 0 and 1 read the same in either colour space.
constexpr float kSceneSrpClear[4] = {0.0f, 1.0f, 1.0f, 1.0f};
constexpr float kSceneSrpCubeColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kSceneSrpCameraBackground[4] = {1.0f, 0.0f, 0.0f, 1.0f};
// Off the view centre and turned, so that a wrong view, projection or viewport shows.
constexpr GfxSceneCubePose kSceneSrpCube = {{-0.4, 0.2, 3.0}, {0.3, 1.0, 0.2}, 35.0, 1.0};
constexpr GfxSceneCubeView kSceneSrpView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneSrpFieldOfView};
// The raw reference's depth range.
constexpr double kSceneSrpReferenceNear = 0.01;
constexpr double kSceneSrpReferenceFar = 100.0;

struct SceneSrpState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    std::unique_ptr<MonoManagerTestScope> manager;
    GraphicsSettings* settings = nullptr;
    GameManager* previousSettings = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    Camera* camera = nullptr;
    Object* asset = nullptr;
    std::vector<uint8_t> frame;
} s_SceneSrp;

/// Calls a static method of the test pipeline's assembly; false (logged) when it is missing or threw.
bool CallSceneSrpPipeline(GfxSceneContext& context, const char* className, const char* method, void** arguments,
    ScriptingObjectPtr* result = nullptr)
{
    ScriptingMethodPtr found = FindScriptingClassMethod(kSceneSrpAssembly, kSceneSrpNamespace, className, method);
    if (found == nullptr)
    {
        context.Log("srp: %s.%s is not in %s\n", className, method, kSceneSrpAssembly);
        return false;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr returned = InvokeScriptingMethod(found, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        context.Log("srp: %s.%s threw\n", className, method);
        return false;
    }
    if (result != nullptr)
        *result = returned;
    return true;
}

bool StartSceneSrpRuntime(GfxSceneContext& context)
{
    SceneSrpState& scene = s_SceneSrp;
    scene.manager = std::make_unique<MonoManagerTestScope>();
    if (!scene.manager->Start())
    {
        context.Log("srp: the managed runtime did not start\n");
        return false;
    }
    static ScriptingImagePtr image =
        LoadManagedAssembly((TestProgramPath("ManagedRuntime") + "/Managed/" + kSceneSrpAssembly).c_str());
    if (image == nullptr)
    {
        context.Log("srp: %s did not load\n", kSceneSrpAssembly);
        return false;
    }
    RegisterManagedAssemblyImage(kSceneSrpAssembly, image);
    return true;
}

bool MakeSceneSrpObjects(GfxSceneContext& context, Shader& cubeShader)
{
    SceneSrpState& scene = s_SceneSrp;
    scene.settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    FillGlobalManagerTableTypes();
    scene.previousSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.settings);

    scene.material = MakeGfxSceneColorMaterial(cubeShader, kSceneSrpCubeColor);
    scene.mesh = MakeGfxSceneCubeMesh();
    if (scene.material == nullptr || scene.mesh == nullptr)
    {
        context.Log("srp: the cube's material or mesh could not be made\n");
        return false;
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
    void* frame[] = {&clear, GetOrCreateManagedWrapper(scene.mesh), GetOrCreateManagedWrapper(scene.material), &model};
    void* make[] = {GetOrCreateManagedWrapper(scene.material), nullptr};
    ScriptingObjectPtr asset = nullptr;
    if (!CallSceneSrpPipeline(context, "TestPipeline", "Configure", configure)
        || !CallSceneSrpPipeline(context, "TestPipeline", "ConfigureFrame", frame)
        || !CallSceneSrpPipeline(context, "TestPipelineAsset", "Make", make, &asset) || asset == nullptr)
        return false;
    scene.asset = static_cast<Object*>(GetWrapperNativePointer(asset));
    if (scene.asset == nullptr)
    {
        context.Log("srp: the pipeline asset has no engine object\n");
        return false;
    }
    scene.settings->SetRenderPipelineAsset(scene.asset->GetInstanceID());
    return true;
}

bool RunSceneSrp(GfxSceneContext& context)
{
    SceneSrpState& scene = s_SceneSrp;
    Shader* cubeShader = StartGfxSceneCubeScene(context, "srp", scene.data, scene.objectModel);
    if (cubeShader == nullptr || !StartSceneSrpRuntime(context) || !MakeSceneSrpObjects(context, *cubeShader))
        return false;
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    BeginSceneBackBufferFrame(context, device);
    if (!GetRenderManager()->RenderCamerasWithScriptablePipeline(0))
    {
        context.Log("srp: the render manager did not hand its cameras to the pipeline\n");
        return false;
    }
    device.SetViewport(RectInt{0, 0, context.width, context.height});
    ScriptingObjectPtr counters = nullptr;
    if (!CallSceneSrpPipeline(context, "TestPipeline", "Counters", nullptr, &counters) || counters == nullptr)
        return false;
    const int32_t* values = static_cast<const int32_t*>(GetScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(counters), 0, 4));
    context.Log("srp: the pipeline rendered %d camera%s in %d frame%s\n", values[2], values[2] == 1 ? "" : "s", values[1],
        values[1] == 1 ? "" : "s");
    return EndSceneFrame(context, device, vulkan, "srp", scene.frame);
}

bool ReadSceneSrpResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneSrp.frame, context.width, context.height);
    return true;
}

bool WriteSceneSrpExpected(GfxSceneContext& context)
{
    const std::vector<GfxSceneCubePoint> hull = GfxSceneCubeHull(kSceneSrpCube, kSceneSrpView, context.width, context.height);
    ComparedImage expected;
    const bool drawn = DrawGfxSceneEdgedReference(context, "srp", expected, [&](double x, double y, uint8_t rgb[3]) {
        const double inside = GfxSceneCubeSignedDistance(hull, x, y);
        const float* color = inside > 0.0 ? kSceneSrpCubeColor : kSceneSrpClear;
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::lround(color[channel] * 255.0f));
        return std::fabs(inside) <= kSceneSrpEdgeDistance;
    });
    if (!drawn || !WriteSceneImage(context.outFolder + "/expected.png", expected))
    {
        context.Log("srp: cannot write expected.png or edges.png into %s\n", context.outFolder.c_str());
        return false;
    }
    return true;
}

FlatColorPicture SceneSrpPicture(const GfxSceneContext& context)
{
    FlatColorPicture picture;
    for (int c = 0; c < 4; ++c)
        picture.clear[c] = kSceneSrpClear[c];
    const GfxSceneCubeMatrix clip = FlatColorMultiply(
        FlatColorMultiply(FlatColorPerspective(kSceneSrpFieldOfView, double(context.width) / double(context.height), kSceneSrpReferenceNear,
                              kSceneSrpReferenceFar),
            GfxSceneCubeViewMatrix(kSceneSrpView.pose)),
        GfxSceneCubeModelMatrix(kSceneSrpCube));
    AppendFlatColorTriangles(picture, clip, FlatColorCubeTriangles(),
        {kSceneSrpCubeColor[0], kSceneSrpCubeColor[1], kSceneSrpCubeColor[2], 1.0f}, {0, 0, context.width, context.height});
    return picture;
}

bool DrawSceneSrpReferenceGL(GfxSceneContext& context, ComparedImage& image)
{
    return WriteSceneSrpExpected(context) && DrawFlatColorPictureGL(context, "srp", SceneSrpPicture(context), image);
}

bool DrawSceneSrpReferenceVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return WriteSceneSrpExpected(context) && DrawFlatColorPictureVulkan(context, "srp", SceneSrpPicture(context), image);
}

void FinishSceneSrp(GfxSceneContext& context)
{
    SceneSrpState& scene = s_SceneSrp;
    if (scene.settings != nullptr)
    {
        // Clears the managed pipeline before the asset goes.
        scene.settings->SetRenderPipelineAsset(0);
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.previousSettings);
        DestroyObjectInstance(scene.settings);
    }
    if (scene.asset != nullptr)
        DestroyObjectInstance(scene.asset);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    std::array<GameObject*, 0> cubes = {};
    std::array<Material*, 1> materials = {scene.material};
    DestroyGfxSceneCubes(context, cubes, materials, scene.mesh);
    scene.manager.reset();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneSrp.frame.clear();
    s_SceneSrp.settings = nullptr;
    s_SceneSrp.asset = nullptr;
    s_SceneSrp.camera = nullptr;
    s_SceneSrp.material = nullptr;
}
} // namespace

extern const GfxScene kSceneSrp;
const GfxScene kSceneSrp = {"srp",
    "one camera's frame rendered by a managed render pipeline: the renderers, the skybox and a command buffer's cube inside an "
    "explicit render pass over the back buffer's colour and a transient depth",
    &RunSceneSrp, &ReadSceneSrpResult, &DrawSceneSrpReferenceGL, &FinishSceneSrp, &DrawSceneSrpReferenceVulkan, false};
