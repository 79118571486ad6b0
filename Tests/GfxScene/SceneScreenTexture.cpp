// Scene "screen-texture" (GL core and Vulkan): what a mirror, a minimap or a monitor does. A
// texture camera (depth -1, layer 11, blue background) draws a red quad over the top half of its
// view into a 64 x 64 render texture; the main camera (depth 0, layer 0, grey background) draws
// straight into the back buffer (no image effect, so no texture of its own) and sees a quad of
// 64 x 64 window pixels on pixel edges, uv (0, 0) at its bottom left, showing that texture through
// "Test/UnlitTextured" with point filtering. Red above blue on the screen is the texture the right
// way up; blue above red is the render texture's rows read the other way round on screen.
//
// The reference (both devices) is the harness's own: inside the quad the texel under the pixel
// (red in the upper half, blue in the lower), else the background; "edges.png" marks the pixels
// within a pixel of the quad's outline and of its middle row.
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
constexpr const char* kTag = "screen-texture";
constexpr float kScreenTextureFieldOfView = 60.0f;
constexpr float kScreenTextureNear = 1.0f;
constexpr float kScreenTextureFar = 20.0f;
constexpr float kScreenTextureBackground[4] = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr float kScreenTextureRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float kScreenTextureBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kScreenTextureWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr uint32_t kScreenTextureMainLayer = 0;
constexpr uint32_t kScreenTextureTextureLayer = 11;
constexpr uint32_t kScreenTextureSolidColor = 2;
constexpr double kScreenTextureEdgeDistance = 1.0;
constexpr double kScreenTextureDistance = 4.0;
// The quad's rectangle of window pixels (x right, y up); the texture has its size, one texel a pixel.
constexpr int32_t kScreenTextureWidth = 160;
constexpr int32_t kScreenTextureHeight = 120;
constexpr int32_t kScreenTextureQuadLeft = 48;
constexpr int32_t kScreenTextureQuadBottom = 28;
constexpr int32_t kScreenTextureSide = 64;
// Both cameras at the origin looking down +z.
const GfxSceneCubeView kScreenTextureView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kScreenTextureFieldOfView};

struct ScreenTextureScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Mesh* screenQuad = nullptr;
    Mesh* redQuad = nullptr;
    Material* screenMaterial = nullptr;
    Material* redMaterial = nullptr;
    GameObject* objects[2] = {};
    Camera* main = nullptr;
    Camera* textureCamera = nullptr;
    std::vector<RenderTexture*> targets;
    RenderTexture* texture = nullptr;
    std::vector<uint8_t> frame;
} s_ScreenTexture;

// A view coordinate (-1 to 1 across a view of `aspect`, x when `horizontal`) at the quads' distance.
float ScreenTextureCoordinate(double ndc, bool horizontal, double aspect)
{
    const double half = kScreenTextureDistance * std::tan(kScreenTextureFieldOfView * M_PI / 360.0);
    return float(ndc * half * (horizontal ? aspect : 1.0));
}

// The screen quad over its window rectangle, uv (0, 0) at its bottom left.
Mesh* MakeScreenTextureQuad()
{
    const double aspect = double(kScreenTextureWidth) / kScreenTextureHeight;
    const auto x = [&](int32_t pixel) {
        return ScreenTextureCoordinate(2.0 * pixel / kScreenTextureWidth - 1.0, true, aspect);
    };
    const auto y = [&](int32_t pixel) {
        return ScreenTextureCoordinate(2.0 * pixel / kScreenTextureHeight - 1.0, false, aspect);
    };
    const float left = x(kScreenTextureQuadLeft), right = x(kScreenTextureQuadLeft + kScreenTextureSide);
    const float bottom = y(kScreenTextureQuadBottom), top = y(kScreenTextureQuadBottom + kScreenTextureSide);
    const float z = float(kScreenTextureDistance);
    const float corners[4][3] = {{left, bottom, z}, {right, bottom, z}, {left, top, z}, {right, top, z}};
    return MakeGfxSceneQuadMesh(corners, true);
}

// The red quad over the upper half of the texture camera's square view, past its sides.
Mesh* MakeScreenTextureRedQuad()
{
    const float side = ScreenTextureCoordinate(1.5, true, 1.0);
    const float middle = 0.0f, top = ScreenTextureCoordinate(1.5, false, 1.0);
    const float z = float(kScreenTextureDistance);
    const float corners[4][3] = {{-side, middle, z}, {side, middle, z}, {-side, top, z}, {side, top, z}};
    return MakeGfxSceneQuadMesh(corners, true);
}

bool MakeScreenTextureObjects(GfxSceneContext& context, Shader& flat)
{
    ScreenTextureScene& scene = s_ScreenTexture;
    auto* unlit = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureUnlitTextured));
    if (unlit == nullptr || !unlit->IsSupported())
    {
        context.Log("%s: Test/UnlitTextured did not load as a supported shader\n", kTag);
        return false;
    }
    scene.screenQuad = MakeScreenTextureQuad();
    scene.redQuad = MakeScreenTextureRedQuad();
    scene.screenMaterial = Material::CreateMaterial(unlit, 0);
    scene.redMaterial = MakeGfxSceneColorMaterial(flat, kScreenTextureRed);
    scene.texture = MakeSceneColorTarget(kScreenTextureSide, kScreenTextureSide, 2, scene.targets);
    if (scene.screenMaterial == nullptr || scene.redMaterial == nullptr || scene.texture == nullptr)
    {
        context.Log("%s: the materials or the render texture could not be made\n", kTag);
        return false;
    }
    scene.texture->SetFilterMode(0);
    scene.screenMaterial->SetTexture(PropertyNameToId("_MainTex"), scene.texture);
    const float* white = kScreenTextureWhite;
    scene.screenMaterial->SetColor(PropertyNameToId("_Color"), Vector4f(white[0], white[1], white[2], white[3]));
    const GfxSceneCubePose identity = {{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0};
    core::string error;
    scene.objects[0] =
        MakeGfxSceneCubeObject("Screen", kScreenTextureMainLayer, identity, *scene.screenQuad, *scene.screenMaterial, error);
    if (error.empty())
        scene.objects[1] =
            MakeGfxSceneCubeObject("Red", kScreenTextureTextureLayer, identity, *scene.redQuad, *scene.redMaterial, error);
    if (!error.empty())
    {
        context.Log("%s: a component did not attach: %s\n", kTag, error.c_str());
        return false;
    }
    return true;
}

bool RunScreenTexture(GfxSceneContext& context)
{
    ScreenTextureScene& scene = s_ScreenTexture;
    if (context.width != kScreenTextureWidth || context.height != kScreenTextureHeight)
    {
        context.Log("%s: the scene is laid out for --size %dx%d\n", kTag, kScreenTextureWidth, kScreenTextureHeight);
        return false;
    }
    Shader* flat = StartGfxSceneCubeScene(context, kTag, scene.data, scene.objectModel);
    if (flat == nullptr || !MakeScreenTextureObjects(context, *flat))
        return false;
    scene.textureCamera = &MakeGfxSceneCubeCamera("Texture", -1.0f, kScreenTextureSolidColor, kScreenTextureTextureLayer,
        kScreenTextureBlue, kScreenTextureView, kScreenTextureNear, kScreenTextureFar);
    scene.textureCamera->SetTargetTexture(scene.texture);
    scene.main = &MakeGfxSceneCubeCamera("Main", 0.0f, kScreenTextureSolidColor, kScreenTextureMainLayer,
        kScreenTextureBackground, kScreenTextureView, kScreenTextureNear, kScreenTextureFar);
    for (Camera* camera : {scene.textureCamera, scene.main})
        camera->GetGameObjectPtr()->Activate();

    return RenderGfxSceneCamerasFrame(context, kTag, scene.frame);
}

bool ReadScreenTextureResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_ScreenTexture.frame, context.width, context.height);
    return true;
}

bool DrawScreenTextureReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawGfxSceneEdgedReference(context, kTag, image, [](double cx, double cy, uint8_t rgb[3]) {
        const double u = cx - kScreenTextureQuadLeft, v = cy - kScreenTextureQuadBottom;
        const float* color = kScreenTextureBackground;
        if (u > 0.0 && u < kScreenTextureSide && v > 0.0 && v < kScreenTextureSide)
            color = v > kScreenTextureSide / 2 ? kScreenTextureRed : kScreenTextureBlue;
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::lround(color[channel] * 255.0f));
        // Within a pixel of the quad's sides or of its middle row, where the texels change.
        const double near = kScreenTextureEdgeDistance;
        const auto within = [near](double distance) { return std::fabs(distance) <= near; };
        const bool acrossQuad = u > -near && u < kScreenTextureSide + near;
        const bool alongQuad = v > -near && v < kScreenTextureSide + near;
        return (alongQuad && (within(u) || within(u - kScreenTextureSide)))
            || (acrossQuad && (within(v) || within(v - kScreenTextureSide) || within(v - kScreenTextureSide / 2)));
    });
}

void FinishScreenTexture(GfxSceneContext& context)
{
    ScreenTextureScene& scene = s_ScreenTexture;
    for (Camera* camera : {scene.main, scene.textureCamera})
        if (camera != nullptr)
            DestroyGameObject(*camera->GetGameObjectPtr());
    for (GameObject*& gameObject : scene.objects)
        DestroyGfxSceneCubeObject(gameObject);
    for (Mesh* mesh : {scene.screenQuad, scene.redQuad})
        if (mesh != nullptr)
        {
            mesh->ReleaseDeviceBuffers(*context.device);
            DestroyObjectInstance(mesh);
        }
    for (Material* material : {scene.screenMaterial, scene.redMaterial})
        if (material != nullptr)
            DestroyObjectInstance(material);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer(scene.targets, scene.objectModel, scene.data);
    s_ScreenTexture = ScreenTextureScene();
}
} // namespace

extern const GfxScene kSceneScreenTexture;
const GfxScene kSceneScreenTexture = {kTag,
    "a render texture (red above blue) shown on an on-screen quad by a camera drawing straight into the back buffer",
    &RunScreenTexture, &ReadScreenTextureResult, &DrawScreenTextureReference, &FinishScreenTexture,
    &DrawScreenTextureReference};
