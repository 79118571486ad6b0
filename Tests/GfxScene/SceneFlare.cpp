// Scene "flare" (GL core and Vulkan): one camera at the origin looking down +z (field of view 60,
// near 0.3, far 100) with a FlareLayer, clearing to (0, 0, 0.2), and two lens flares of one
// element each (image 0 of layout 2, size 10, colour (1, 0.5, 0.25, 1) times the light colour,
// no zoom or rotation) on a white texture, drawn with the built-in flare shader (added):
//   in front  at (1.5, 1, 10): its square shows at the light's viewport point;
//   behind    at (-1.5, -1, -10): the mirror image through the camera, which projects onto the
//             same point but must not flare.
// The world is not playing during the render, so the flares fade fully in within it. The log
// line "flare: fades F B" gives the two fade values after the render. The reference (both
// devices) is the harness's own projection: a square of half side 10 x 0.01 / tan(30 degrees)
// of the half height around the light's pixel, coloured (255, 128, 115), on the background;
// "edges.png" marks the pixels within one pixel of its edge.
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Lighting/Flare.h"
#include "Runtime/Rendering/Lighting/FlareLayer.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"
#include "Runtime/Rendering/Lighting/LensFlare.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr float kSceneFlareFieldOfView = 60.0f;
constexpr float kSceneFlareNear = 0.3f;
constexpr float kSceneFlareFar = 100.0f;
constexpr float kSceneFlareBackground[4] = {0.0f, 0.0f, 0.2f, 1.0f};
constexpr uint32_t kSceneFlareLayer = 0;
constexpr uint32_t kSceneFlareSolidColor = 2;
// Taken as a percentage at unit distance: 10 x 0.01 gives a half side of 0.1, which the reference
// divides by the tangent of half the field of view.
constexpr float kSceneFlareSize = 10.0f;
constexpr double kSceneFlareEdgeDistance = 1.0;
constexpr double kSceneFlareFront[3] = {1.5, 1.0, 10.0};
// The exact negation of the front position. Both x / z (0.15) and y / z (0.1) are unchanged, so a
// projection that ignored the sign of the depth would put this flare on top of the front one.
constexpr double kSceneFlareBehind[3] = {-1.5, -1.0, -10.0};
// The element colour added to the background, in bytes: red 1 + 0 gives 255, green 0.5 + 0 gives
// 127.5, rounded to 128, and blue 0.25 + 0.2 = 0.45 gives 114.75, rounded to 115. Change it
// together with the background or the element's colour.
constexpr uint8_t kSceneFlareShown[3] = {255, 128, 115};
// The angle is 0, so the axis has no effect and the camera looks straight down +z.
const GfxSceneCubeView kSceneFlareView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneFlareFieldOfView};

// Everything one run makes, shared by the run, read and finish functions. Null pointers mean "not
// made yet", which lets FinishSceneFlare clean up after a run that stopped early.
struct SceneFlareState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    GameObject* lights[2] = {};
    Flare* flare = nullptr;
    Texture2D* white = nullptr;
    GraphicsSettings* settings = nullptr;
    // The table entry that the scene's own settings replace, kept so that FinishSceneFlare can put
    // it back.
    GameManager* previousSettings = nullptr;
    std::vector<uint8_t> frame;
} s_SceneFlare;

// Every channel is full, so the texture leaves the element's colour as it is and the whole square
// has one flat colour.
void FillSceneFlareWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

// Makes one light with its LensFlare set up and placed, and activates it last, so it becomes
// active with its final flare, colour and position. Returns null when the component is not found.
GameObject* MakeSceneFlareLight(const char* name, const double position[3], int32_t flareID)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, {"Transform", "LensFlare"});
    auto* lensFlare = static_cast<LensFlare*>(FindComponentOfType(gameObject, *LensFlare::GetClassTypeRecord()));
    if (lensFlare == nullptr)
        return nullptr;
    lensFlare->Reset();
    lensFlare->SetFlare(flareID);
    // White keeps the product of light and element colour equal to the element's colour, which
    // kSceneFlareShown relies on.
    lensFlare->SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    lensFlare->SetEnabled(true);
    PlaceGfxSceneCubeObject(gameObject, {{position[0], position[1], position[2]}, {0.0, 1.0, 0.0}, 0.0, 1.0});
    gameObject.Activate();
    return &gameObject;
}

// Builds the shader settings, texture, flare, camera and lights in that order, since later steps
// need the instance IDs of earlier objects. The settings, texture, flare and camera go into the
// shared state as they are made, so a false return still leaves them to FinishSceneFlare.
bool MakeSceneFlareObjects(GfxSceneContext& context)
{
    SceneFlareState& scene = s_SceneFlare;
    auto* shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Internal-Flare.shader")));
    if (shader == nullptr)
    {
        context.Log("flare: the built-in flare shader did not load\n");
        return false;
    }
    scene.settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    FillGlobalManagerTableTypes();
    // Must be read before the next line overwrites the slot.
    scene.previousSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.settings);
    scene.settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).shader.m_InstanceID = shader->GetInstanceID();

    scene.white = CreateBuiltinTexture2D("SceneFlareWhite", 4, 4, kTexFormatRGBA32, &FillSceneFlareWhite, 0, false);
    scene.flare = static_cast<Flare*>(CreateObjectOfType(Flare::GetClassTypeRecord()));
    if (scene.white == nullptr || scene.flare == nullptr)
    {
        context.Log("flare: the texture or the flare could not be made\n");
        return false;
    }
    scene.flare->Reset();
    // A copy of the first element that Reset leaves, so the list must not be empty here. Fields
    // not set below keep their values from Reset.
    FlareElement element = scene.flare->GetElements()[0];
    element.m_Size = kSceneFlareSize;
    element.m_Color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    element.m_Zoom = false;
    scene.flare->SetElements(&element, 1);
    scene.flare->SetTextureLayout(2);
    scene.flare->SetUseFog(false);
    scene.flare->SetTexture(scene.white->GetInstanceID());

    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneFlareSolidColor, kSceneFlareLayer, kSceneFlareBackground,
        kSceneFlareView, kSceneFlareNear, kSceneFlareFar);
    GameObject& cameraObject = *scene.camera->GetGameObjectPtr();
    cameraObject.AddComponentsByNames({"FlareLayer"});
    auto* layer = static_cast<FlareLayer*>(FindComponentOfType(cameraObject, *FlareLayer::GetClassTypeRecord()));
    if (layer == nullptr)
    {
        context.Log("flare: the FlareLayer did not attach\n");
        return false;
    }
    layer->SetEnabled(true);
    cameraObject.Activate();
    // Front is made before Behind, the order in which the log line names the two fades.
    scene.lights[0] = MakeSceneFlareLight("Front", kSceneFlareFront, scene.flare->GetInstanceID());
    scene.lights[1] = MakeSceneFlareLight("Behind", kSceneFlareBehind, scene.flare->GetInstanceID());
    if (scene.lights[0] == nullptr || scene.lights[1] == nullptr)
    {
        context.Log("flare: a LensFlare did not attach\n");
        return false;
    }
    return true;
}

// Makes the whole scene, renders it once and captures the back buffer. It has no branch for later
// frames, so each call builds new objects and needs the state as FinishSceneFlare leaves it.
bool RunSceneFlare(GfxSceneContext& context)
{
    SceneFlareState& scene = s_SceneFlare;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("flare: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (StartGfxSceneCubeShader(context, "flare", scene.data) == nullptr)
        return false;
    StartGfxSceneRenderer(context, scene.objectModel);
    // Not playing: a fade speed of 3 fades a visible flare fully in within the one render.
    SetWorldPlaying(false);
    if (!MakeSceneFlareObjects(context))
        return false;

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    // Read only after RenderCameras, so the values are those the render left. The size check
    // guards the two indexed reads in the log line.
    const dynamic_array<float>* fades = FlareManager::Get().GetFadeValues(scene.camera);
    if (fades == nullptr || fades->size() != 2)
    {
        context.Log("flare: the camera has no fade table of two flares\n");
        return false;
    }
    context.Log("flare: fades %g %g\n", (*fades)[0], (*fades)[1]);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    return EndSceneFrame(context, device, vulkan, "flare", scene.frame);
}

// The captured rows run bottom first and are turned into the harness's image here.
// FinishSceneFlare clears the frame, so this must run before it.
bool ReadSceneFlareResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneFlare.frame, context.width, context.height);
    return true;
}

bool DrawSceneFlareReference(GfxSceneContext& context, ComparedImage& image)
{
    const double width = context.width, height = context.height;
    const double slope = std::tan(double(kSceneFlareFieldOfView) * 0.5 * 3.14159265358979323846 / 180.0);
    const double aspect = width / height;
    // Window pixels, y up from the bottom edge.
    const double cx = width * 0.5 * (1.0 + kSceneFlareFront[0] / kSceneFlareFront[2] / (slope * aspect));
    const double cy = height * 0.5 * (1.0 + kSceneFlareFront[1] / kSceneFlareFront[2] / slope);
    // Dividing by the aspect and then multiplying by the width cancels out, so both half sides are
    // equal in pixels. At 400 x 300 each is about 26, around a centre near (239, 176).
    const double halfX = double(kSceneFlareSize) * 0.01 / (slope * aspect) * width * 0.5;
    const double halfY = double(kSceneFlareSize) * 0.01 / slope * height * 0.5;
    return DrawGfxSceneEdgedReference(context, "flare", image, [&](double x, double y, uint8_t rgb[3]) {
        // Signed distance past the square's side: negative inside, positive outside. With a half
        // side of 26, a pixel centre 26.5 away from the middle gives 0.5.
        const double dx = std::fabs(x - cx) - halfX;
        const double dy = std::fabs(y - cy) - halfY;
        const bool inside = dx < 0.0 && dy < 0.0;
        // Near a vertical side or near a horizontal one. The second test in each pair stops the
        // band one pixel past the corners; without it the band would run on across the whole
        // picture.
        const bool edge = (std::fabs(dx) <= kSceneFlareEdgeDistance && dy <= kSceneFlareEdgeDistance)
            || (std::fabs(dy) <= kSceneFlareEdgeDistance && dx <= kSceneFlareEdgeDistance);
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = inside ? kSceneFlareShown[channel] : uint8_t(std::lround(kSceneFlareBackground[channel] * 255.0f));
        return edge;
    });
}

// Releases users before what they use: lights and camera first, then the flare, texture and
// settings.
void FinishSceneFlare(GfxSceneContext&)
{
    SceneFlareState& scene = s_SceneFlare;
    for (GameObject*& light : scene.lights)
        if (light != nullptr)
            DestroyGameObject(*light);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    // The material is fetched through the manager, so this has to come before the manager is
    // destroyed.
    if (Material* material = FlareManager::Get().GetMaterial())
        DestroyObjectInstance(material);
    FlareManager::Destroy();
    if (scene.flare != nullptr)
        DestroyObjectInstance(scene.flare);
    if (scene.white != nullptr)
        DestroyObjectInstance(scene.white);
    if (scene.settings != nullptr)
    {
        // The old entry goes back before the scene's settings are destroyed, so the table does not
        // keep a pointer to a destroyed object.
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.previousSettings);
        DestroyObjectInstance(scene.settings);
    }
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    // Follows the loop because GetBlitMaterial is what finds the materials to destroy.
    ForgetBlitMaterials();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneFlare = SceneFlareState();
}
} // namespace

extern const GfxScene kSceneFlare;
// The reference function is given twice because both devices are compared with the same computed
// picture.
const GfxScene kSceneFlare = {"flare",
    "a lens flare drawn at its light's viewport point by the camera's flare layer; its mirror image behind the camera "
    "draws nothing",
    &RunSceneFlare, &ReadSceneFlareResult, &DrawSceneFlareReference, &FinishSceneFlare, &DrawSceneFlareReference, false};
