// Scene "projector" (GL core and Vulkan): a row of nine blue cubes 16 in front of the camera (x
// from -8 to 8, two apart), a green cube on layer 8 above the middle one and a yellow cube in the
// transparent queue higher up, seen by a camera at the origin. An orthographic projector at the
// origin looking along +Z (half height 2, aspect 2.5: x from -5 to 5, y from -2 to 2) with a red
// material of the geometry queue (keyed 2501) ignores layer 8: it draws the five row cubes inside
// its frustum again in red before the transparent cube, so exactly those five turn red; the cubes
// outside it, the ignored green one and the yellow one keep their colours. The reference is the
// harness's own projection of the cubes in the colours it expects. Log line (checked by the
// tests): "projector: key K, N projector(s) registered".
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/Projector.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr int32_t kSceneProjectorRowCubes = 9;
// The row, the ignored cube on layer 8, the transparent cube.
constexpr int32_t kSceneProjectorCubes = kSceneProjectorRowCubes + 2;
constexpr int32_t kSceneProjectorIgnored = kSceneProjectorRowCubes;
constexpr int32_t kSceneProjectorTransparent = kSceneProjectorRowCubes + 1;
constexpr uint32_t kSceneProjectorIgnoredLayer = 8;
constexpr double kSceneProjectorDepth = 16.0;
constexpr double kSceneProjectorCubeScale = 1.2;
constexpr float kSceneProjectorFieldOfView = 60.0f;
constexpr float kSceneProjectorNear = 1.0f;
constexpr float kSceneProjectorFar = 40.0f;
constexpr float kSceneProjectorBackground[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr uint32_t kSceneProjectorSolidColor = 2;
constexpr double kSceneProjectorEdgeDistance = 1.0;
constexpr float kSceneProjectorHalfHeight = 2.0f;
constexpr float kSceneProjectorAspect = 2.5f;
constexpr float kSceneProjectorBlue[4] = {0.2f, 0.4f, 1.0f, 1.0f};
constexpr float kSceneProjectorGreen[4] = {0.2f, 0.8f, 0.2f, 1.0f};
constexpr float kSceneProjectorYellow[4] = {1.0f, 0.8f, 0.2f, 1.0f};
constexpr float kSceneProjectorRed[4] = {1.0f, 0.2f, 0.2f, 1.0f};
const GfxSceneCubeView kSceneProjectorView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneProjectorFieldOfView};

struct SceneProjectorState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    // The cubes' three materials, then the projector's.
    Material* materials[4] = {};
    GameObject* cubes[kSceneProjectorCubes] = {};
    GameObject* projector = nullptr;
    Camera* camera = nullptr;
    std::vector<uint8_t> frame;
} s_SceneProjector;

GfxSceneCubePose SceneProjectorCubePose(int32_t index)
{
    if (index == kSceneProjectorIgnored)
        return {{0.0, 1.5, kSceneProjectorDepth}, {0.0, 1.0, 0.0}, 0.0, kSceneProjectorCubeScale};
    if (index == kSceneProjectorTransparent)
        return {{0.0, 4.0, kSceneProjectorDepth}, {0.0, 1.0, 0.0}, 0.0, kSceneProjectorCubeScale};
    return {{-8.0 + 2.0 * index, 0.0, kSceneProjectorDepth}, {0.0, 1.0, 0.0}, 0.0, kSceneProjectorCubeScale};
}

// Inside the projector's frustum (x from -5 to 5): the row cubes at -4 to 4.
bool SceneProjectorTinted(int32_t index)
{
    return index < kSceneProjectorRowCubes && std::fabs(-8.0 + 2.0 * index) < 5.0;
}

const float* SceneProjectorExpectedColor(int32_t index)
{
    if (index == kSceneProjectorIgnored)
        return kSceneProjectorGreen;
    if (index == kSceneProjectorTransparent)
        return kSceneProjectorYellow;
    return SceneProjectorTinted(index) ? kSceneProjectorRed : kSceneProjectorBlue;
}

Material* MakeSceneProjectorMaterial(const float color[4], int32_t queue)
{
    Material* material = MakeGfxSceneColorMaterial(*s_SceneProjector.cubeShader, color);
    if (material != nullptr && queue >= 0)
        material->SetCustomRenderQueue(queue);
    return material;
}

bool MakeSceneProjectorObjects(GfxSceneContext& context)
{
    SceneProjectorState& scene = s_SceneProjector;
    scene.cube = MakeGfxSceneCubeMesh();
    scene.materials[0] = MakeSceneProjectorMaterial(kSceneProjectorBlue, -1);
    scene.materials[1] = MakeSceneProjectorMaterial(kSceneProjectorGreen, -1);
    scene.materials[2] = MakeSceneProjectorMaterial(kSceneProjectorYellow, 3000);
    scene.materials[3] = MakeSceneProjectorMaterial(kSceneProjectorRed, 2000);
    for (Material* material : scene.materials)
        if (material == nullptr)
            return false;
    for (int32_t i = 0; i < kSceneProjectorCubes; ++i)
    {
        Material& material = *scene.materials[i == kSceneProjectorIgnored ? 1 : (i == kSceneProjectorTransparent ? 2 : 0)];
        core::string error;
        scene.cubes[i] = MakeGfxSceneCubeObject("cube", i == kSceneProjectorIgnored ? kSceneProjectorIgnoredLayer : 0,
            SceneProjectorCubePose(i), *scene.cube, material, error);
        if (scene.cubes[i] == nullptr)
        {
            context.Log("projector: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    scene.projector = &CreateGameObject("Projector", {"Transform", "Projector"});
    auto* projector = static_cast<Projector*>(FindComponentOfType(*scene.projector, *Projector::GetClassTypeRecord()));
    if (projector == nullptr)
    {
        context.Log("projector: the projector did not attach\n");
        return false;
    }
    // Settings first, then the material and a fresh join, so the key comes from the material.
    projector->SetEnabled(false);
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(kSceneProjectorHalfHeight);
    projector->SetAspectRatio(kSceneProjectorAspect);
    projector->SetNearClipPlane(0.1f);
    projector->SetFarClipPlane(100.0f);
    projector->SetIgnoreLayers(1u << kSceneProjectorIgnoredLayer);
    projector->CheckConsistency();
    projector->SetMaterialID(scene.materials[3]->GetInstanceID());
    projector->SetEnabled(true);
    return true;
}

bool RunSceneProjector(GfxSceneContext& context)
{
    SceneProjectorState& scene = s_SceneProjector;
    scene.cubeShader = StartGfxSceneCubeScene(context, "projector", scene.data, scene.objectModel);
    if (scene.cubeShader == nullptr)
        return false;
    if (!MakeSceneProjectorObjects(context))
        return false;
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneProjectorSolidColor, 0, kSceneProjectorBackground,
        kSceneProjectorView, kSceneProjectorNear, kSceneProjectorFar);
    scene.camera->SetCullingMask(1u | (1u << kSceneProjectorIgnoredLayer));
    scene.camera->GetGameObjectPtr()->Activate();

    RenderManager& manager = *GetRenderManager();
    const int32_t key = manager.GetProjectors().empty() ? -1 : manager.GetProjectors().begin()->first;
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    manager.RenderCameras(0);
    context.Log("projector: key %d, %zu projector(s) registered\n", key, manager.GetProjectors().size());
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, context.deviceName == "vulkan", "projector", scene.frame);
}

bool ReadSceneProjectorResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneProjector.frame, context.width, context.height);
    return true;
}

// The expected picture (rows top first) and, beside the images, "edges.png".
bool DrawSceneProjectorReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawGfxSceneFlatCubesReference(context, "projector", image, kSceneProjectorView, kSceneProjectorCubes,
        &SceneProjectorCubePose, &SceneProjectorExpectedColor, kSceneProjectorBackground, kSceneProjectorEdgeDistance);
}

void FinishSceneProjector(GfxSceneContext& context)
{
    SceneProjectorState& scene = s_SceneProjector;
    if (scene.projector != nullptr)
        DestroyGameObject(*scene.projector);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    DestroyGfxSceneCubes(context, scene.cubes, scene.materials, scene.cube);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneProjector = SceneProjectorState();
}
} // namespace

extern const GfxScene kSceneProjector;
const GfxScene kSceneProjector = {"projector",
    "an orthographic projector ignoring layer 8 tints the five cubes of a row inside its frustum red; the cubes outside "
    "it, the ignored one and a transparent one keep their colours",
    &RunSceneProjector, &ReadSceneProjectorResult, &DrawSceneProjectorReference, &FinishSceneProjector,
    &DrawSceneProjectorReference, false};
