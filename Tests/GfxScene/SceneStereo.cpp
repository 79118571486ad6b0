// Scene "stereo" (GL core and Vulkan): the cubes of a small sample scene drawn by one stereo camera
// through the render manager into the two eye textures of the fake XR device, once for each
// target-eye mask (1 left, 2 right, 3 both). Each eye texture is cleared to magenta first, so an eye
// that is not drawn shows it untouched. The device's eye views are the camera's view moved 0.3 to
// either side; its combined culling view is the camera's own with a wider projection. A mono
// camera, rendering into a texture of the eye's size with one eye's view and projection set
// explicitly, gives what each eye texture must equal texel for texel. Then explicit stereo views
// within the single-cull tolerance, and outside it, are culled once and once per eye. Log lines:
//   "stereo: the two eyes' mono renders differ in N texels"
//   "stereo: target eye T drew eyes [E...], culled N times, camera state kept" (or "changed")
//   "stereo: target eye T eye E equals the mono render" (or "differs from the mono render in N
//     texels", "untouched", "drawn into")
//   "stereo: explicit views within the tolerance culled N times" (and "outside the tolerance")
// The frame is the two eye textures of target eye 3 side by side, the reference the two mono
// renders side by side.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraEvents.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneStereoEyes.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr float kSceneStereoFieldOfView = 60.0f;
constexpr float kSceneStereoNear = 1.0f;
constexpr float kSceneStereoFar = 20.0f;
constexpr float kSceneStereoBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr uint32_t kSceneStereoLayer = 0;
constexpr uint32_t kSceneStereoSolidColor = 2;
constexpr float kSceneStereoHalfSeparation = 0.3f;
// Within the camera's own separation of 0.022 (a tolerance of 0.012 per eye), and far outside it.
constexpr float kSceneStereoWithinTolerance = 0.005f;
constexpr float kSceneStereoOutsideTolerance = 0.5f;
constexpr uint8_t kSceneStereoMarker[4] = {255, 0, 255, 255};

struct SceneStereoState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    FakeVRDevice xr;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    Material* materials[kGfxSceneStereoCubeCount] = {};
    GameObject* cubes[kGfxSceneStereoCubeCount] = {};
    Camera* stereo = nullptr;
    Camera* mono = nullptr;
    std::vector<RenderTexture*> targets;
    RenderTexture* eyes[2] = {};
    RenderTexture* monoTarget = nullptr;
    Texture2D* read = nullptr;
    int32_t eyeWidth = 0;
    int32_t eyeHeight = 0;
    int32_t culls = 0;
    std::vector<uint8_t> monoTexels[2];
};
SceneStereoState* s_SceneStereo = nullptr;
// The images outlive the scene's state: the GL reference is drawn after the scene finished.
ComparedImage s_SceneStereoResult;
ComparedImage s_SceneStereoReference;

void SceneStereoCountCulls(Camera& camera, CameraScriptEvent event)
{
    if (event == kCameraScriptEventPreCull && s_SceneStereo != nullptr && &camera == s_SceneStereo->stereo)
        ++s_SceneStereo->culls;
}

Matrix4x4f SceneStereoShifted(float x, const Matrix4x4f& view)
{
    Matrix4x4f shift;
    shift.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    return shift * view;
}

std::vector<uint8_t> SceneStereoReadTexels(RenderTexture* texture)
{
    SceneStereoState& scene = *s_SceneStereo;
    return ReadGfxSceneEyeTexels(texture, *scene.read, scene.eyeWidth, scene.eyeHeight);
}

bool SceneStereoAllMarker(const std::vector<uint8_t>& texels)
{
    for (size_t index = 0; index + 4 <= texels.size(); index += 4)
        if (std::memcmp(&texels[index], kSceneStereoMarker, 4) != 0)
            return false;
    return !texels.empty();
}

void SceneStereoClearEyes(GfxDevice& device)
{
    for (RenderTexture* eye : s_SceneStereo->eyes)
    {
        RenderTexture::SetActive(eye);
        device.Clear(7, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    }
    RenderTexture::SetActive(nullptr);
}

/// The camera settings the stereo render borrows, to see them put back.
struct SceneStereoCameraState
{
    Matrix4x4f view;
    Matrix4x4f projection;
    Rectf rect;
    float aspect;
    bool implicitView;
    bool implicitProjection;
    bool implicitAspect;

    static SceneStereoCameraState Of(Camera& camera)
    {
        return {camera.GetWorldToCameraMatrix(), camera.GetProjectionMatrix(), camera.GetNormalizedViewportRect(),
            camera.GetAspect(), camera.IsWorldToCameraMatrixImplicit(), camera.IsProjectionMatrixImplicit(),
            camera.GetImplicitAspect()};
    }
    bool operator==(const SceneStereoCameraState& other) const
    {
        return std::memcmp(view.m_Data, other.view.m_Data, sizeof(view.m_Data)) == 0
            && std::memcmp(projection.m_Data, other.projection.m_Data, sizeof(projection.m_Data)) == 0
            && rect.x == other.rect.x && rect.y == other.rect.y && rect.width == other.rect.width
            && rect.height == other.rect.height && aspect == other.aspect && implicitView == other.implicitView
            && implicitProjection == other.implicitProjection && implicitAspect == other.implicitAspect;
    }
};

/// One stereo frame of the camera through the render manager; the culls it made.
int32_t SceneStereoRender(GfxDevice& device)
{
    SceneStereoState& scene = *s_SceneStereo;
    SceneStereoClearEyes(device);
    scene.xr.eyeBegins.clear();
    scene.culls = 0;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    GetRenderManager()->RenderCameras(0);
    return scene.culls;
}

bool SceneStereoMakeCubes(GfxSceneContext& context)
{
    SceneStereoState& scene = *s_SceneStereo;
    scene.cube = MakeGfxSceneCubeMesh();
    const int32_t colorName = PropertyNameToId("_Color");
    for (int32_t index = 0; index < kGfxSceneStereoCubeCount; ++index)
    {
        const GfxSceneStereoCube& entry = kGfxSceneStereoCubes[index];
        Material* material = Material::CreateMaterial(scene.cubeShader, 0);
        if (material == nullptr)
            return false;
        material->SetColor(colorName, Vector4f(entry.color[0], entry.color[1], entry.color[2], entry.color[3]));
        scene.materials[index] = material;
        core::string error;
        scene.cubes[index] = MakeGfxSceneCubeObject(entry.name, kSceneStereoLayer, entry.pose, *scene.cube, *material, error);
        if (scene.cubes[index] == nullptr)
        {
            context.Log("stereo: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

bool RunSceneStereo(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("stereo: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (context.width % 2 != 0)
    {
        context.Log("stereo: the window's width must be even: the two eyes share it\n");
        return false;
    }
    s_SceneStereo = new SceneStereoState();
    SceneStereoState& scene = *s_SceneStereo;
    s_SceneStereoResult = ComparedImage();
    s_SceneStereoReference = ComparedImage();
    scene.cubeShader = StartGfxSceneCubeShader(context, "stereo", scene.data);
    if (scene.cubeShader == nullptr)
        return false;
    StartGfxSceneRenderer(context, scene.objectModel);
    scene.eyeWidth = context.width / 2;
    scene.eyeHeight = context.height;
    for (RenderTexture*& eye : scene.eyes)
        eye = MakeSceneColorTarget(scene.eyeWidth, scene.eyeHeight, kDepthFormat24, scene.targets);
    scene.monoTarget = MakeSceneColorTarget(scene.eyeWidth, scene.eyeHeight, kDepthFormat24, scene.targets);
    scene.read = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    scene.read->CreatePixelStorage(scene.eyeWidth, scene.eyeHeight, 4, 0, 1, -1, 0);
    if (scene.eyes[0] == nullptr || scene.eyes[1] == nullptr || scene.monoTarget == nullptr || !SceneStereoMakeCubes(context))
    {
        context.Log("stereo: the eye textures or the cubes could not be made\n");
        return false;
    }

    scene.stereo = &MakeGfxSceneCubeCamera("Stereo", 0.0f, kSceneStereoSolidColor, kSceneStereoLayer, kSceneStereoBackground,
        kGfxSceneStereoView, kSceneStereoNear, kSceneStereoFar);
    scene.mono = &MakeGfxSceneCubeCamera("Mono", 1.0f, kSceneStereoSolidColor, kSceneStereoLayer, kSceneStereoBackground,
        kGfxSceneStereoView, kSceneStereoNear, kSceneStereoFar);
    scene.mono->SetStereoTargetEye(0);
    scene.mono->SetTargetTexture(scene.monoTarget);

    // The device: two plain eye textures, the eye views either side of the camera's, one projection.
    const Matrix4x4f view = scene.stereo->GetWorldToCameraMatrix();
    const float eyeAspect = float(scene.eyeWidth) / float(scene.eyeHeight);
    scene.xr.eyeViews[0] = SceneStereoShifted(kSceneStereoHalfSeparation, view);
    scene.xr.eyeViews[1] = SceneStereoShifted(-kSceneStereoHalfSeparation, view);
    scene.xr.eyeViews[2] = view;
    for (int32_t eye = 0; eye < 3; ++eye)
        scene.xr.eyeProjections[eye].SetPerspective(kSceneStereoFieldOfView, eyeAspect, kSceneStereoNear, kSceneStereoFar);
    scene.xr.cullingView = view;
    scene.xr.cullingProjection.SetPerspective(kSceneStereoFieldOfView + 20.0f, eyeAspect * 1.5f, kSceneStereoNear,
        kSceneStereoFar);
    for (int32_t eye = 0; eye < 2; ++eye)
        scene.xr.eyeTextures[eye] = scene.eyes[eye];
    scene.xr.eyeTextureDescriptor = scene.eyes[0]->GetDescriptor();
    scene.xr.Install();
    AddCameraScriptEventHook(&SceneStereoCountCulls);
    for (Camera* camera : {scene.stereo, scene.mono})
        camera->GetGameObjectPtr()->Activate();

    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    // The mono renders, one per eye, with that eye's matrices.
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        scene.mono->SetWorldToCameraMatrix(scene.xr.eyeViews[eye]);
        scene.mono->SetProjectionMatrix(scene.xr.eyeProjections[eye]);
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        manager.RenderOffscreenCameras();
        scene.monoTexels[eye] = SceneStereoReadTexels(scene.monoTarget);
    }

    context.Log("stereo: the two eyes' mono renders differ in %lld texels\n",
        (long long)CountGfxSceneDifferingTexels(scene.monoTexels[0], scene.monoTexels[1]));

    std::vector<uint8_t> bothEyes[2];
    for (int32_t targetEye = 1; targetEye <= 3; ++targetEye)
    {
        scene.stereo->SetStereoTargetEye(targetEye);
        const SceneStereoCameraState before = SceneStereoCameraState::Of(*scene.stereo);
        const int32_t culls = SceneStereoRender(device);
        const bool kept = SceneStereoCameraState::Of(*scene.stereo) == before;
        std::string drawn;
        for (const FakeVRDevice::EyeEvent& begin : scene.xr.eyeBegins)
            drawn += (drawn.empty() ? "" : " ") + std::to_string(begin.eye);
        context.Log("stereo: target eye %d drew eyes [%s], culled %d times, camera state %s\n", targetEye, drawn.c_str(),
            culls, kept ? "kept" : "changed");
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            std::vector<uint8_t> texels = SceneStereoReadTexels(scene.eyes[eye]);
            const bool targeted = (targetEye & (1 << eye)) != 0;
            if (!targeted)
                context.Log("stereo: target eye %d eye %d %s\n", targetEye, eye,
                    SceneStereoAllMarker(texels) ? "untouched" : "drawn into");
            else
            {
                const int64_t differing = CountGfxSceneDifferingTexels(texels, scene.monoTexels[eye]);
                if (differing == 0)
                    context.Log("stereo: target eye %d eye %d equals the mono render\n", targetEye, eye);
                else
                    context.Log("stereo: target eye %d eye %d differs from the mono render in %lld texels\n", targetEye,
                        eye, (long long)differing);
            }
            if (targetEye == 3)
                bothEyes[eye] = std::move(texels);
        }
    }
    s_SceneStereoResult = GfxSceneEyesSideBySide(bothEyes[0], bothEyes[1], scene.eyeWidth, scene.eyeHeight);
    s_SceneStereoReference = GfxSceneEyesSideBySide(scene.monoTexels[0], scene.monoTexels[1], scene.eyeWidth, scene.eyeHeight);

    // Explicit eye views: one cull while they stay within the tolerance of the combined eye.
    const struct
    {
        const char* name;
        float halfSeparation;
    } explicitViews[] = {{"within", kSceneStereoWithinTolerance}, {"outside", kSceneStereoOutsideTolerance}};
    scene.stereo->SetStereoTargetEye(3);
    for (const auto& row : explicitViews)
    {
        scene.stereo->SetStereoViewMatrix(0, SceneStereoShifted(row.halfSeparation, view));
        scene.stereo->SetStereoViewMatrix(1, SceneStereoShifted(-row.halfSeparation, view));
        const int32_t culls = SceneStereoRender(device);
        context.Log("stereo: explicit views %s the tolerance culled %d times\n", row.name, culls);
    }
    scene.stereo->ResetStereoViewMatrices();

    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt{0, 0, context.width, context.height});
    device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    std::vector<uint8_t> unused;
    return EndSceneFrame(context, device, vulkan, "stereo", unused);
}

bool ReadSceneStereoResult(GfxSceneContext&, ComparedImage& image)
{
    image = s_SceneStereoResult;
    return !image.rgba.empty();
}

bool DrawSceneStereoReference(GfxSceneContext&, ComparedImage& image)
{
    image = s_SceneStereoReference;
    return !image.rgba.empty();
}

void FinishSceneStereo(GfxSceneContext& context)
{
    if (s_SceneStereo == nullptr)
        return;
    SceneStereoState& scene = *s_SceneStereo;
    RemoveCameraScriptEventHook(&SceneStereoCountCulls);
    for (Camera* camera : {scene.stereo, scene.mono})
        if (camera != nullptr)
            DestroyGameObject(*camera->GetGameObjectPtr());
    scene.xr.Uninstall();
    DestroyGfxSceneCubes(context, scene.cubes, scene.materials, scene.cube);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    if (scene.read != nullptr)
        DestroyObjectInstance(scene.read);
    StopGfxSceneRenderer(scene.targets, scene.objectModel, scene.data);
    delete s_SceneStereo;
    s_SceneStereo = nullptr;
}
} // namespace

extern const GfxScene kSceneStereo;
const GfxScene kSceneStereo = {"stereo",
    "one stereo camera on the fake XR device drawing each target-eye mask into the eye textures, each eye equal to a mono "
    "render with that eye's matrices, culled once or per eye",
    &RunSceneStereo, &ReadSceneStereoResult, &DrawSceneStereoReference, &FinishSceneStereo, &DrawSceneStereoReference, false,
    false, &ReadSceneStereoResult};
