// Scene "cubemap" (GL core and Vulkan): a camera at the origin inside six boxes, one on each axis
// (+X red, -X cyan, +Y green, -Y magenta, +Z blue, -Z yellow), each close enough to fill the
// 90-degree view along its axis, and a small white box in front of the +X box towards +Y and +Z
// (which shows where a face's rows and columns go), renders itself into the faces of cubes:
//   - a readable 64 x 64 RGBA32 cubemap with face mask 63, while the camera holds an explicit view
//     matrix; the frame's top row is its six faces as read back into its pixels;
//   - a 64 x 64 cube render texture with mask 63; the frame's bottom row is its six faces read
//     back from the device;
//   - a second cubemap with mask 0 (its pixels stay as they were, it is still applied), and one
//     that is not readable (refused with its message before anything renders).
// The reference is each face in its box's colour, with the white box where the harness's own
// cube face mapping (+X: s = (1 - z / x) / 2, t = (1 - y / x) / 2, t = 0 the first row) sees its
// ray through each texel centre meet it. The cube filters run on 128-wide cube render
// textures: a uniform cube blended from a uniform cubemap and then convolved in one go keeps its
// colour in mip 7 of every face; a 1 x 1 cube convolves to 0; a blend of red and blue by 0.25
// gives three quarters red; weight 1.7 stores "_value" 1; a blend without destination answers
// false. Log lines (checked by the tests):
//   "cubemap: texture mask 63 answered 1, F faces rendered, explicit view kept|lost"
//   "cubemap: mask 0 answered 1, 0 faces rendered, pixels kept|changed, stored sRGB|linear"
//   "cubemap: not readable answered 0, 0 faces rendered, message \"...\""
//   "cubemap: render texture mask 63 answered 1"
//   "cubemap: convolve 128 answered R, mip 7 uniform|not uniform (largest difference D)"
//   "cubemap: convolve 1 answered R"
//   "cubemap: blend 0.25 face 0 (r, g, b)", "cubemap: blend 1.7 stored _value V",
//   "cubemap: blend without destination answered 0"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Camera/RenderToCubemap.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/CubemapFiltering.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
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
#include "Tests/GfxScene/GfxSceneSixBoxes.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr int32_t kSceneCubemapSide = 64;
constexpr int32_t kSceneCubemapFilterSide = 128;
constexpr int32_t kSceneCubemapFaces = kGfxSceneSixBoxFaces;
constexpr float kSceneCubemapBackground[4] = {0.5f, 0.5f, 0.5f, 1.0f};
constexpr uint32_t kSceneCubemapSolidColor = 2;
// The white box: x 0.7 to 0.9, y and z 0.3 to 0.5 (a unit cube scaled by 0.2).
constexpr double kSceneCubemapMarkerCentre[3] = {0.8, 0.4, 0.4};
constexpr double kSceneCubemapMarkerScale = 0.2;
constexpr float kSceneCubemapMarkerColor[4] = {1, 1, 1, 1};
// The uniform colour the filters run on.
constexpr uint8_t kSceneCubemapFilterColor[4] = {200, 100, 50, 255};

struct SceneCubemapState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* boxShader = nullptr;
    Mesh* box = nullptr;
    Material* materials[kSceneCubemapFaces] = {};
    GameObject* boxes[kSceneCubemapFaces] = {};
    GameObject* marker = nullptr;
    Material* markerMaterial = nullptr;
    Camera* camera = nullptr;
    std::vector<Object*> objects;
    std::vector<RenderTexture*> targets;
    // The two rows of the frame: the cubemap's faces and the cube render texture's, each face's
    // rows bottom first.
    std::vector<uint8_t> faces[2][kSceneCubemapFaces];
    int32_t facesRendered = 0;
    std::vector<std::string> errors;
} s_SceneCubemap;

void SceneCubemapHeardRender(Camera&)
{
    ++s_SceneCubemap.facesRendered;
}

void SceneCubemapHeardLog(const LogEntry& entry, LogType, bool)
{
    if ((entry.mode & kLogModeError) != 0 && entry.message != nullptr)
        s_SceneCubemap.errors.push_back(entry.message);
}

template<class Type>
Type* MakeSceneCubemapObject()
{
    auto* object = static_cast<Type*>(CreateObjectOfType(Type::GetClassTypeRecord()));
    if (object != nullptr)
        s_SceneCubemap.objects.push_back(object);
    return object;
}

// A cubemap of `side` whose six faces hold `color` in every texel.
Cubemap* MakeSceneCubemapTexture(int32_t side, const uint8_t color[4], bool readable)
{
    Cubemap* cubemap = MakeSceneCubemapObject<Cubemap>();
    if (cubemap == nullptr || !cubemap->CreatePixelStorage(side, side, kTexFormatRGBA32, 0, kSceneCubemapFaces, -1, 0))
        return nullptr;
    SharedPixelData& data = *cubemap->GetPixelData();
    uint8_t* bytes = data.GetBytes();
    for (uint64_t i = 0; i < data.m_ImageSize * kSceneCubemapFaces; i += 4)
        std::memcpy(bytes + i, color, 4);
    cubemap->Apply(false, false);
    cubemap->SetIsReadable(readable);
    return cubemap;
}

RenderTexture* MakeSceneCubeTarget(int32_t side, bool mips)
{
    return MakeGfxSceneCubeTarget(side, mips, 0, s_SceneCubemap.targets);
}

bool ReadSceneCubeFace(RenderTexture& texture, int32_t mip, int32_t face, std::vector<uint8_t>& out)
{
    return ReadGfxSceneCubeFace(texture, mip, face, s_SceneCubemap.objects, out);
}

int32_t LargestSceneCubemapDifference(const std::vector<uint8_t>& texels, const uint8_t color[4])
{
    int32_t largest = 0;
    for (size_t i = 0; i + 3 < texels.size(); i += 4)
        for (int32_t channel = 0; channel < 3; ++channel)
            largest = std::max(largest, std::abs(int32_t(texels[i + channel]) - int32_t(color[channel])));
    return largest;
}

bool MakeSceneCubemapBoxes(GfxSceneContext& context)
{
    SceneCubemapState& scene = s_SceneCubemap;
    if (!MakeGfxSceneSixBoxes(context, "cubemap", *scene.boxShader, scene.box, scene.materials, scene.boxes))
        return false;
    Material* marker = MakeGfxSceneColorMaterial(*scene.boxShader, kSceneCubemapMarkerColor);
    if (marker == nullptr)
        return false;
    scene.markerMaterial = marker;
    const GfxSceneCubePose markerPose = {{kSceneCubemapMarkerCentre[0], kSceneCubemapMarkerCentre[1], kSceneCubemapMarkerCentre[2]},
        {1.0, 0.0, 0.0}, 0.0, kSceneCubemapMarkerScale};
    core::string error;
    scene.marker = MakeGfxSceneCubeObject("marker", 0, markerPose, *scene.box, *marker, error);
    if (scene.marker == nullptr)
    {
        context.Log("cubemap: a component did not attach: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Whether the ray through texel (column, row) of face +X, rows counted from t = 0, meets the
// white box.
bool SceneCubemapMarkerHit(int32_t column, int32_t row)
{
    const double s = (column + 0.5) / kSceneCubemapSide, t = (row + 0.5) / kSceneCubemapSide;
    const double y = 1.0 - 2.0 * t, z = 1.0 - 2.0 * s;
    const double half = kSceneCubemapMarkerScale / 2.0;
    double lowest = kSceneCubemapMarkerCentre[0] - half, highest = kSceneCubemapMarkerCentre[0] + half;
    for (const auto& [component, centre] : {std::pair<double, double> {y, kSceneCubemapMarkerCentre[1]}, {z, kSceneCubemapMarkerCentre[2]}})
    {
        if (component <= 0.0)
            return false;
        lowest = std::max(lowest, (centre - half) / component);
        highest = std::min(highest, (centre + half) / component);
    }
    return lowest <= highest;
}

void RunSceneCubemapTargets(GfxSceneContext& context)
{
    SceneCubemapState& scene = s_SceneCubemap;
    Camera& camera = *scene.camera;
    const uint8_t zero[4] = {0, 0, 0, 0};

    // The readable cubemap, the camera holding an explicit view.
    Cubemap* cubemap = MakeSceneCubemapTexture(kSceneCubemapSide, zero, true);
    Matrix4x4f explicitView;
    explicitView.SetTranslate(Vector3f(0.25f, -0.5f, 2.0f));
    camera.SetWorldToCameraMatrix(explicitView);
    scene.facesRendered = 0;
    const bool rendered = cubemap != nullptr && RenderToCubemap(camera, *cubemap, 63);
    const Matrix4x4f& after = camera.GetWorldToCameraMatrix();
    const bool kept = !camera.IsWorldToCameraMatrixImplicit() && std::memcmp(after.m_Data, explicitView.m_Data, sizeof(after.m_Data)) == 0;
    context.Log("cubemap: texture mask 63 answered %d, %d faces rendered, explicit view %s\n", rendered ? 1 : 0, scene.facesRendered,
        kept ? "kept" : "lost");
    camera.ResetWorldToCameraMatrix();
    if (cubemap != nullptr)
    {
        const SharedPixelData& data = *cubemap->GetPixelData();
        for (int32_t face = 0; face < kSceneCubemapFaces; ++face)
        {
            const uint8_t* bytes = data.GetBytes() + face * data.m_ImageSize;
            scene.faces[0][face].assign(bytes, bytes + size_t(kSceneCubemapSide) * kSceneCubemapSide * 4);
        }
    }

    // Mask 0: nothing renders, the pixels stay, the cubemap is still applied.
    const uint8_t marker[4] = {64, 64, 64, 255};
    Cubemap* untouched = MakeSceneCubemapTexture(8, marker, true);
    scene.facesRendered = 0;
    const bool maskZero = untouched != nullptr && RenderToCubemap(camera, *untouched, 0);
    bool pixelsKept = untouched != nullptr;
    if (untouched != nullptr)
    {
        const SharedPixelData& data = *untouched->GetPixelData();
        const std::vector<uint8_t> texels(data.GetBytes(), data.GetBytes() + data.m_ImageSize * kSceneCubemapFaces);
        pixelsKept = LargestSceneCubemapDifference(texels, marker) == 0;
    }
    context.Log("cubemap: mask 0 answered %d, %d faces rendered, pixels %s, stored %s\n", maskZero ? 1 : 0, scene.facesRendered,
        pixelsKept ? "kept" : "changed",
        untouched != nullptr && untouched->GetStoredColorSpace() == kTexColorSpaceSRGB ? "sRGB" : "linear");

    // Not readable: refused before anything renders.
    Cubemap* hidden = MakeSceneCubemapTexture(8, marker, false);
    scene.facesRendered = 0;
    scene.errors.clear();
    GetCallbackRegistry().logMessage.Register(&SceneCubemapHeardLog);
    const bool refused = hidden != nullptr && !RenderToCubemap(camera, *hidden, 63);
    GetCallbackRegistry().logMessage.Unregister(&SceneCubemapHeardLog);
    context.Log("cubemap: not readable answered %d, %d faces rendered, message \"%s\"\n", refused ? 0 : 1, scene.facesRendered,
        scene.errors.empty() ? "" : scene.errors.front().c_str());

    // The cube render texture.
    RenderTexture* cube = MakeSceneCubeTarget(kSceneCubemapSide, false);
    const bool renderedCube = cube != nullptr && RenderToCubemap(camera, *cube, 63);
    context.Log("cubemap: render texture mask 63 answered %d\n", renderedCube ? 1 : 0);
    for (int32_t face = 0; face < kSceneCubemapFaces && cube != nullptr; ++face)
        if (!ReadSceneCubeFace(*cube, 0, face, scene.faces[1][face]))
            context.Log("cubemap: face %d of the render texture was not read back\n", face);
}

void RunSceneCubemapFilters(GfxSceneContext& context)
{
    // A uniform cube of its own mips, blended from a uniform cubemap, then convolved in one go.
    Cubemap* uniform = MakeSceneCubemapTexture(8, kSceneCubemapFilterColor, true);
    RenderTexture* a = MakeSceneCubeTarget(kSceneCubemapFilterSide, true);
    RenderTexture* b = MakeSceneCubeTarget(kSceneCubemapFilterSide, true);
    if (uniform == nullptr || a == nullptr || b == nullptr)
    {
        context.Log("cubemap: the filter textures could not be made\n");
        return;
    }
    BlendReflectionCubemaps(uniform, uniform, a, 0.0f);
    const int32_t convolved = ConvolveCubemapMips(a, b, false, 63, 0, 0xFFFFFFFFu, true);
    int32_t largest = 0;
    for (int32_t face = 0; face < kSceneCubemapFaces; ++face)
    {
        std::vector<uint8_t> texels;
        largest = ReadSceneCubeFace(*a, 7, face, texels) ? std::max(largest, LargestSceneCubemapDifference(texels, kSceneCubemapFilterColor))
                                                          : 255;
    }
    context.Log("cubemap: convolve 128 answered %d, mip 7 %s (largest difference %d)\n", convolved,
        largest <= 2 ? "uniform" : "not uniform", largest);

    RenderTexture* tiny = MakeSceneCubeTarget(1, false);
    RenderTexture* tinyScratch = MakeSceneCubeTarget(1, false);
    if (tiny != nullptr && tinyScratch != nullptr)
        context.Log("cubemap: convolve 1 answered %d\n", ConvolveCubemapMips(tiny, tinyScratch, false, 63, 0, 0xFFFFFFFFu, true));

    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    Cubemap* redCube = MakeSceneCubemapTexture(8, red, true);
    Cubemap* blueCube = MakeSceneCubemapTexture(8, blue, true);
    RenderTexture* blended = MakeSceneCubeTarget(16, false);
    std::vector<uint8_t> texels;
    if (redCube != nullptr && blueCube != nullptr && blended != nullptr && BlendReflectionCubemaps(redCube, blueCube, blended, 0.25f)
        && ReadSceneCubeFace(*blended, 0, 0, texels) && !texels.empty())
    {
        const size_t centre = (size_t(8) * 16 + 8) * 4;
        context.Log("cubemap: blend 0.25 face 0 (%d, %d, %d)\n", texels[centre], texels[centre + 1], texels[centre + 2]);
    }
    if (blended != nullptr && BlendReflectionCubemaps(redCube, blueCube, blended, 1.7f))
        if (Material* blend = GetCubemapBlendMaterial())
            context.Log("cubemap: blend 1.7 stored _value %g\n", blend->GetFloat(PropertyNameToId("_value")));
    context.Log("cubemap: blend without destination answered %d\n", BlendReflectionCubemaps(redCube, blueCube, nullptr, 0.5f) ? 1 : 0);
}

bool RunSceneCubemap(GfxSceneContext& context)
{
    SceneCubemapState& scene = s_SceneCubemap;
    scene.boxShader = StartGfxSceneCubeScene(context, "cubemap", scene.data, scene.objectModel);
    if (scene.boxShader == nullptr)
        return false;
    if (!MakeSceneCubemapBoxes(context))
        return false;
    const GfxSceneCubeView view = {{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, 1.0}, 60.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Probe", 0.0f, kSceneCubemapSolidColor, 0, kSceneCubemapBackground, view, 0.3f, 20.0f);
    scene.camera->GetGameObjectPtr()->Activate();
    GetCallbackRegistry().cameraRender.Register(&SceneCubemapHeardRender);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    RunSceneCubemapTargets(context);
    RunSceneCubemapFilters(context);
    GetCallbackRegistry().cameraRender.Unregister(&SceneCubemapHeardRender);
    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> window;
    EndSceneFrame(context, device, context.deviceName == "vulkan", "cubemap", window);
    return true;
}

// The two rows of faces side by side, rows top first: the cubemap's above the render texture's.
bool ReadSceneCubemapResult(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    ShowGfxSceneCubeFaces(image, kSceneCubemapSide, std::span(&s_SceneCubemap.faces[0][0], 2 * kSceneCubemapFaces));
    return true;
}

bool DrawSceneCubemapReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    const int32_t side = kSceneCubemapSide;
    DrawGfxSceneSixBoxFaces(image, side, 2);
    // The white box on face +X (the first `side` columns) of both rows.
    for (uint32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < side; ++x)
        {
            // Rows top first; each row of faces holds its rows from t = 0 at the bottom.
            const int32_t row = side - 1 - int32_t(y % uint32_t(side));
            if (!SceneCubemapMarkerHit(x, row))
                continue;
            uint8_t* pixel = &image.rgba[(size_t(y) * image.width + size_t(x)) * 4];
            for (int32_t channel = 0; channel < 3; ++channel)
                pixel[channel] = uint8_t(kSceneCubemapMarkerColor[channel] * 255.0f);
        }
    return true;
}

void FinishSceneCubemap(GfxSceneContext& context)
{
    SceneCubemapState& scene = s_SceneCubemap;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    DestroyGfxSceneCubeObject(scene.marker);
    DestroyGfxSceneCubes(context, scene.boxes, scene.materials, scene.box);
    if (scene.markerMaterial != nullptr)
        DestroyObjectInstance(scene.markerMaterial);
    StopGfxSceneCubeFaceScene(scene.objects, scene.targets, scene.objectModel, scene.data);
    s_SceneCubemap = SceneCubemapState();
}
} // namespace

extern const GfxScene kSceneCubemap;
const GfxScene kSceneCubemap = {"cubemap",
    "a camera inside six coloured boxes rendered into a readable cubemap and a cube render texture, with the cube "
    "blend and convolution filters",
    &RunSceneCubemap, &ReadSceneCubemapResult, &DrawSceneCubemapReference, &FinishSceneCubemap, &DrawSceneCubemapReference, false,
    false, &ReadSceneCubemapResult};
