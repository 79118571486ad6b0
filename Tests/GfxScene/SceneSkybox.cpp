// Scene "skybox" (GL core and Vulkan): six cameras at the origin, each in one cell of a 3 x 2 grid
// of the window (field of view 60, aspect 1, near 0.3 and far 2, so that a sky drawn at its own
// distance without the infinite projection would be clipped away), looking along +Z, -Z, +X, -X,
// +Y and -Y. Each clears with the sky of its own Skybox component: "Test/SkyboxSixSided" with
// pass p's "_FaceColor<p>" one of six colours, so that each cell shows the face of its direction
// alone (a face spans 90 degrees, the cell's view 60). The reference (both devices) is the six
// colours in their cells; "edges.png" marks the pixels within one pixel of a cell's border.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Lighting/Sky/Skybox.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"  // kSkyboxFaceCount
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/SkyboxFixtureShaders.h"

namespace
{
constexpr float kSceneSkyboxFieldOfView = 60.0f;
constexpr float kSceneSkyboxNear = 0.3f;
constexpr float kSceneSkyboxFar = 2.0f;
constexpr uint32_t kSceneSkyboxClearWithSky = 1;
constexpr uint32_t kSceneSkyboxLayer = 0;
constexpr int kSceneSkyboxColumns = 3;
constexpr int kSceneSkyboxRows = 2;
constexpr double kSceneSkyboxEdgeDistance = 1.0;
constexpr float kSceneSkyboxBackground[4] = {0.5f, 0.5f, 0.5f, 1.0f};
// Face p's colour (the pass order +Z, -Z, +X, -X, +Y, -Y); channels of 0 and 1 read the same in
// either colour space.
constexpr float kSceneSkyboxFaceColors[kSkyboxFaceCount][3] = {
    {0, 0, 1}, {1, 1, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}};

/// The camera of face p: its rotation from looking along +Z, and its cell (from the bottom left).
struct SceneSkyboxCamera
{
    double axis[3];
    double degrees;
};
constexpr SceneSkyboxCamera kSceneSkyboxCameras[kSkyboxFaceCount] = {
    {{0, 1, 0}, 0.0}, {{0, 1, 0}, 180.0}, {{0, 1, 0}, 90.0}, {{0, 1, 0}, -90.0}, {{1, 0, 0}, -90.0}, {{1, 0, 0}, 90.0}};

struct SceneSkyboxState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Material* material = nullptr;
    std::vector<Camera*> cameras;
    std::vector<uint8_t> frame;
} s_SceneSkybox;

bool MakeSceneSkyboxObjects(GfxSceneContext& context)
{
    SceneSkyboxState& scene = s_SceneSkybox;
    auto* shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureSkyboxSixSided));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("skybox: Test/SkyboxSixSided did not load or is not supported\n");
        return false;
    }
    scene.material = Material::CreateMaterial(shader, 0);
    if (scene.material == nullptr)
    {
        context.Log("skybox: the sky material could not be made\n");
        return false;
    }
    for (int face = 0; face < kSkyboxFaceCount; ++face)
    {
        int32_t name = -1;
        InternPropertyName(name, GetSkyboxFixtureFaceColorName(face).c_str());
        const float* color = kSceneSkyboxFaceColors[face];
        scene.material->SetColor(name, Vector4f(color[0], color[1], color[2], 1.0f));
    }
    for (int face = 0; face < kSkyboxFaceCount; ++face)
    {
        const SceneSkyboxCamera& rig = kSceneSkyboxCameras[face];
        const GfxSceneCubeView view = {{{0.0, 0.0, 0.0}, {rig.axis[0], rig.axis[1], rig.axis[2]}, rig.degrees, 1.0},
            kSceneSkyboxFieldOfView};
        const std::string name = "Sky camera " + std::to_string(face);
        Camera& camera = MakeGfxSceneCubeCamera(name.c_str(), float(face), kSceneSkyboxClearWithSky, kSceneSkyboxLayer,
            kSceneSkyboxBackground, view, kSceneSkyboxNear, kSceneSkyboxFar);
        scene.cameras.push_back(&camera);
        const int column = face % kSceneSkyboxColumns;
        const int row = face / kSceneSkyboxColumns;
        camera.SetNormalizedViewportRect(
            Rectf(float(column) / kSceneSkyboxColumns, float(row) / kSceneSkyboxRows, 1.0f / kSceneSkyboxColumns, 1.0f / kSceneSkyboxRows));
        GameObject& gameObject = *camera.GetGameObjectPtr();
        gameObject.AddComponentsByNames({"Skybox"});
        auto* skybox = static_cast<Skybox*>(FindComponentOfType(gameObject, *Skybox::GetClassTypeRecord()));
        if (skybox == nullptr)
        {
            context.Log("skybox: the Skybox did not attach\n");
            return false;
        }
        skybox->SetMaterial(scene.material);
        skybox->SetEnabled(true);
        gameObject.Activate();
        if (camera.GetSkyboxMaterial() != scene.material)
        {
            context.Log("skybox: camera %d does not ask for its own sky\n", face);
            return false;
        }
    }
    return true;
}

bool RunSceneSkybox(GfxSceneContext& context)
{
    SceneSkyboxState& scene = s_SceneSkybox;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("skybox: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (StartGfxSceneCubeShader(context, "skybox", scene.data) == nullptr)
        return false;
    StartGfxSceneRenderer(context, scene.objectModel);
    if (!MakeSceneSkyboxObjects(context))
        return false;
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, "skybox", scene.frame);
}

bool ReadSceneSkyboxResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneSkybox.frame, context.width, context.height);
    return true;
}

bool DrawSceneSkyboxReference(GfxSceneContext& context, ComparedImage& image)
{
    const double cellWidth = double(context.width) / kSceneSkyboxColumns;
    const double cellHeight = double(context.height) / kSceneSkyboxRows;
    return DrawGfxSceneEdgedReference(context, "skybox", image, [&](double x, double y, uint8_t rgb[3]) {
        const int column = std::min(kSceneSkyboxColumns - 1, int(x / cellWidth));
        const int row = std::min(kSceneSkyboxRows - 1, int(y / cellHeight));
        const float* color = kSceneSkyboxFaceColors[row * kSceneSkyboxColumns + column];
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::lround(color[channel] * 255.0f));
        const double toColumnEdge = std::fabs(x / cellWidth - std::round(x / cellWidth)) * cellWidth;
        const double toRowEdge = std::fabs(y / cellHeight - std::round(y / cellHeight)) * cellHeight;
        return toColumnEdge <= kSceneSkyboxEdgeDistance || toRowEdge <= kSceneSkyboxEdgeDistance;
    });
}

void FinishSceneSkybox(GfxSceneContext&)
{
    SceneSkyboxState& scene = s_SceneSkybox;
    for (Camera* camera : scene.cameras)
        DestroyGameObject(*camera->GetGameObjectPtr());
    if (scene.material != nullptr)
        DestroyObjectInstance(scene.material);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneSkybox = SceneSkyboxState();
}
} // namespace

extern const GfxScene kSceneSkybox;
const GfxScene kSceneSkybox = {"skybox",
    "six cameras clearing with their own six-sided sky, each showing the face of its direction whole although the sky "
    "lies beyond the far plane",
    &RunSceneSkybox, &ReadSceneSkyboxResult, &DrawSceneSkyboxReference, &FinishSceneSkybox, &DrawSceneSkyboxReference,
    false};
