// Scene "halos" (GL core and Vulkan): one camera at the origin looking down +z (field of view 60,
// near 0.3, far 100) clearing to (0, 0, 0.2), and 70 Halo components of size 0.5 in a grid of
// 10 x 7 at z = 30, two units apart, green and red in turn, drawn by the halo renderer with the
// built-in "Hidden/Internal-Halo" named as the graphics settings' light-halo shader and a white
// "_HaloFalloff": 64 in the first geometry job, 6 in the second, all in one draw. The log line
// "halos: N halos, D draws" gives the entries and the frame's draw calls.
//
// The references, from the harness's own numbers apart from the engine (the grid, its own
// projection in double precision): each halo a square of half side 0.5 around its centre at its
// depth, its colour added to the background,
// - reference.png: the squares as two triangles each, added to the cleared target by raw GL
//   (glcore) or by the harness's own Vulkan path (vulkan) with the stages of
//   Shaders/FlatColorReference.*;
// - expected.png: the same picture computed on the CPU at every pixel centre;
// - edges.png: the pixels within one pixel of a square's edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Lighting/Halo.h"
#include "Runtime/Rendering/Lighting/HaloList.h"
#include "Runtime/Rendering/Lighting/Sky/HaloRenderer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneFlatColorDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/HaloFixtureShader.h"

namespace
{
constexpr float kSceneHalosFieldOfView = 60.0f;
constexpr float kSceneHalosNear = 0.3f;
constexpr float kSceneHalosFar = 100.0f;
constexpr float kSceneHalosBackground[4] = {0.0f, 0.0f, 0.2f, 1.0f};
constexpr uint32_t kSceneHalosLayer = 0;
constexpr uint32_t kSceneHalosSolidColor = 2;
constexpr int kSceneHalosColumns = 10;
constexpr int kSceneHalosRows = 7;
constexpr double kSceneHalosSize = 0.5;
constexpr double kSceneHalosSpacing = 2.0;
constexpr double kSceneHalosDepth = 30.0;
constexpr double kSceneHalosEdgeDistance = 1.0;
// Channels of 0 and 255 add to the background alike in either colour space.
constexpr uint8_t kSceneHalosColors[2][3] = {{0, 255, 0}, {255, 0, 0}};
const GfxSceneCubeView kSceneHalosView = {{{0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, kSceneHalosFieldOfView};

struct SceneHalosState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    Shader* shader = nullptr;
    std::vector<GameObject*> halos;
    Texture2D* white = nullptr;
    GraphicsSettings* settings = nullptr;
    GameManager* previousSettings = nullptr;
    int32_t drawCallsBefore = 0;
    std::vector<uint8_t> frame;
} s_SceneHalos;

void FillSceneHalosWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

/// The centre of halo `index` (row by row from the bottom left).
void SceneHaloCentre(int index, double centre[3])
{
    const int column = index % kSceneHalosColumns;
    const int row = index / kSceneHalosColumns;
    centre[0] = (column - (kSceneHalosColumns - 1) * 0.5) * kSceneHalosSpacing;
    centre[1] = (row - (kSceneHalosRows - 1) * 0.5) * kSceneHalosSpacing;
    centre[2] = kSceneHalosDepth;
}

bool MakeSceneHalosObjects(GfxSceneContext& context)
{
    SceneHalosState& scene = s_SceneHalos;
    // The halo shader of the built-in resources file, as a player's graphics settings name it.
    StoredObjectManager* manager = GetStoredObjectManager();
    const int32_t shaderID = manager != nullptr
        ? manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), kBuiltinHaloLocalIdentifier)
        : 0;
    Shader* shader = shaderID != 0 ? dynamic_cast<Shader*>(manager->LoadObject(shaderID)) : nullptr;
    scene.shader = shader;
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("halos: the built-in halo shader did not load or is not supported\n");
        return false;
    }
    scene.settings = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    FillGlobalManagerTableTypes();
    scene.previousSettings = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.settings);
    scene.settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).shader.m_InstanceID = shader->GetInstanceID();

    // The render settings would bind their halo texture here; the scene has none, so it binds a
    // white falloff itself and each halo is a solid square.
    scene.white = CreateBuiltinTexture2D("SceneHalosWhite", 4, 4, kTexFormatRGBA32, &FillSceneHalosWhite, 0, false);
    if (scene.white == nullptr)
    {
        context.Log("halos: the falloff texture could not be made\n");
        return false;
    }
    int32_t falloff = -1;
    InternPropertyName(falloff, "_HaloFalloff");
    Shader::SetGlobalTexture(falloff, scene.white);

    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneHalosSolidColor, kSceneHalosLayer, kSceneHalosBackground,
        kSceneHalosView, kSceneHalosNear, kSceneHalosFar);
    scene.camera->GetGameObjectPtr()->Activate();
    for (int index = 0; index < kSceneHalosColumns * kSceneHalosRows; ++index)
    {
        GameObject& gameObject = CreateGameObjectWithHideFlags("Halo", false, 0, {"Transform", "Halo"});
        scene.halos.push_back(&gameObject);
        auto* halo = static_cast<Halo*>(FindComponentOfType(gameObject, *Halo::GetClassTypeRecord()));
        if (halo == nullptr)
        {
            context.Log("halos: a Halo did not attach\n");
            return false;
        }
        halo->Reset();
        const uint8_t* color = kSceneHalosColors[index % 2];
        halo->SetColor(ColorRGBA32(color[0], color[1], color[2], 255));
        halo->SetSize(float(kSceneHalosSize));
        halo->SetEnabled(true);
        double centre[3];
        SceneHaloCentre(index, centre);
        PlaceGfxSceneCubeObject(gameObject, {{centre[0], centre[1], centre[2]}, {0.0, 1.0, 0.0}, 0.0, 1.0});
        gameObject.Activate();
    }
    return true;
}

bool RunSceneHalos(GfxSceneContext& context)
{
    SceneHalosState& scene = s_SceneHalos;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("halos: the fixture programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (StartGfxSceneCubeShader(context, "halos", scene.data) == nullptr)
        return false;
    StartGfxSceneRenderer(context, scene.objectModel);
    if (!MakeSceneHalosObjects(context))
        return false;

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    device.BeginFrameStats();
    GetRenderManager()->RenderCameras(0);
    device.EndFrameStats();
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "halos", scene.frame);
    // A threaded device's worker counts the draws: they are all in once it has finished the frame.
    device.FinishRendering();
    GfxDevice* executing = GetExecutingGfxDevice();
    const int32_t total = (executing != nullptr ? executing : &device)->GetFrameStats().GetCounters().m_DrawCalls;
    const HaloList* list = GetHaloList();
    context.Log("halos: %d halos, %d draws\n", list != nullptr ? int(list->GetEntries().size()) : -1,
        total - scene.drawCallsBefore);
    scene.drawCallsBefore = total;
    return ended;
}

bool ReadSceneHalosResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneHalos.frame, context.width, context.height);
    return true;
}

/// The CPU's picture, written as expected.png with edges.png beside it.
bool WriteSceneHalosExpected(GfxSceneContext& context)
{
    const double width = context.width, height = context.height;
    const double slope = std::tan(double(kSceneHalosFieldOfView) * 0.5 * 3.14159265358979323846 / 180.0);
    const double aspect = width / height;
    struct Square
    {
        double cx, cy, halfX, halfY;
        const uint8_t* color;
    };
    std::vector<Square> squares;
    for (int index = 0; index < kSceneHalosColumns * kSceneHalosRows; ++index)
    {
        double centre[3];
        SceneHaloCentre(index, centre);
        // Window pixels, y up from the bottom edge: the ring lies at the halo's own depth.
        squares.push_back({width * 0.5 * (1.0 + centre[0] / centre[2] / (slope * aspect)),
            height * 0.5 * (1.0 + centre[1] / centre[2] / slope), kSceneHalosSize / centre[2] / (slope * aspect) * width * 0.5,
            kSceneHalosSize / centre[2] / slope * height * 0.5, kSceneHalosColors[index % 2]});
    }
    ComparedImage expected;
    const bool drawn = DrawGfxSceneEdgedReference(context, "halos", expected, [&](double x, double y, uint8_t rgb[3]) {
        int added[3] = {0, 0, 0};
        bool edge = false;
        for (const Square& square : squares)
        {
            const double dx = std::fabs(x - square.cx) - square.halfX;
            const double dy = std::fabs(y - square.cy) - square.halfY;
            if (dx < 0.0 && dy < 0.0)
                for (int channel = 0; channel < 3; ++channel)
                    added[channel] += square.color[channel];
            edge = edge || (std::fabs(dx) <= kSceneHalosEdgeDistance && dy <= kSceneHalosEdgeDistance)
                || (std::fabs(dy) <= kSceneHalosEdgeDistance && dx <= kSceneHalosEdgeDistance);
        }
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = uint8_t(std::min<long>(255, std::lround(kSceneHalosBackground[channel] * 255.0f) + added[channel]));
        return edge;
    });
    if (!drawn || !WriteSceneImage(context.outFolder + "/expected.png", expected))
    {
        context.Log("halos: cannot write expected.png or edges.png into %s\n", context.outFolder.c_str());
        return false;
    }
    return true;
}

/// The raw references' squares: two triangles each, in the camera's eye space (the camera sits at
/// the origin looking down +z, so eye and world agree).
FlatColorPicture SceneHalosPicture(const GfxSceneContext& context)
{
    FlatColorPicture picture;
    picture.additive = true;
    for (int c = 0; c < 4; ++c)
        picture.clear[c] = kSceneHalosBackground[c];
    const GfxSceneCubeMatrix clip = FlatColorPerspective(kSceneHalosFieldOfView, double(context.width) / double(context.height),
        kSceneHalosNear, kSceneHalosFar);
    for (int index = 0; index < kSceneHalosColumns * kSceneHalosRows; ++index)
    {
        double c[3];
        SceneHaloCentre(index, c);
        const double s = kSceneHalosSize;
        const std::array<double, 3> corners[4] = {
            {c[0] - s, c[1] - s, c[2]}, {c[0] + s, c[1] - s, c[2]}, {c[0] + s, c[1] + s, c[2]}, {c[0] - s, c[1] + s, c[2]}};
        const std::array<double, 3> triangles[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
        const uint8_t* color = kSceneHalosColors[index % 2];
        AppendFlatColorTriangles(picture, clip, triangles, {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f}, {});
    }
    return picture;
}

bool DrawSceneHalosReferenceGL(GfxSceneContext& context, ComparedImage& image)
{
    return WriteSceneHalosExpected(context) && DrawFlatColorPictureGL(context, "halos", SceneHalosPicture(context), image);
}

bool DrawSceneHalosReferenceVulkan(GfxSceneContext& context, ComparedImage& image)
{
    return WriteSceneHalosExpected(context) && DrawFlatColorPictureVulkan(context, "halos", SceneHalosPicture(context), image);
}

void FinishSceneHalos(GfxSceneContext&)
{
    SceneHalosState& scene = s_SceneHalos;
    for (GameObject* halo : scene.halos)
        DestroyGameObject(*halo);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    ReleaseHaloMaterial();
    // The built-in shader the scene loaded goes after the material made of it.
    if (scene.shader != nullptr)
        DestroyObjectInstance(scene.shader);
    if (scene.white != nullptr)
        DestroyObjectInstance(scene.white);
    if (scene.settings != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.previousSettings);
        DestroyObjectInstance(scene.settings);
    }
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_SceneHalos = SceneHalosState();
}
} // namespace

extern const GfxScene kSceneHalos;
const GfxScene kSceneHalos = {"halos",
    "seventy halos in a grid drawn by the halo renderer in two geometry jobs and one draw, each a square of its colour "
    "added to the background",
    &RunSceneHalos, &ReadSceneHalosResult, &DrawSceneHalosReferenceGL, &FinishSceneHalos, &DrawSceneHalosReferenceVulkan,
    false};
