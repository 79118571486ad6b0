// Scene "render-paths" (GL core and Vulkan): a 20 x 20 ground (a flat box whose top is y = 0) and a 2-unit
// cube on it, both "Sample/Lit" in white, under a directional light, two point lights (one
// reaching past the near plane, one small and inside the view, drawn as its volume), a spot light
// with a cookie of the test's own (its alpha a smooth slope that is not the same turned round) and a
// flat ambient probe, all but the small point light casting hard shadows (the directional
// light's cascades collected into the screen-space shadow, the point light's distance cube, the
// spot light's depth map), drawn by the camera three times: on the forward path (rendering path 1, the main light in the
// base pass, the point lights in additive passes), on the legacy deferred path (rendering path 2:
// the normals, one light pass per light into the light buffer, the objects' final passes;
// "legacy.png") and on the deferred shading path (rendering path 3: the G-buffer, one light pass
// per light, the final decode). A reflection probe of one colour lies over the middle of the
// ground: the deferred shading path draws it over the G-buffer, where both objects' material
// gives "Sample/Lit"'s G-buffer pass a specular colour and smoothness, and adds its reflections
// (the probe's colour times its intensity, the specular colour and the probe's weight) into the
// lighting target. The forward and legacy paths draw no reflection.
//
// The reference is drawn independently in the same run, without the engine and without a shadow
// map: the scene as a table of the sample game's form (GfxSceneSampleGameTable.h), drawn by raw GL
// (or the harness's own Vulkan path) with the sample game's lit reference stages, which evaluate
// the formula of "Sample/Lit" and decide each light's shadow by a ray test against the other
// meshes' boxes (GfxSceneSampleGameLighting.h), and add the reflection probe's term.
// "edges.png" is that table's mask: the projected triangle edges and the band around every
// shadow outline. The deferred frame must equal the reference (within 2: each deferred light
// multiplies the 10-bit lighting target once more); "forward.png", the forward frame, must equal
// "reference_unreflected.png", the same table without the probe, and "legacy.png" must equal
// "reference_legacy.png", that table with its lights kept as the legacy path's light buffer keeps
// them (an LDR camera's: started at 1, multiplied by exp2(-light) per light, the main light last,
// and stored in 8 bits a channel each time, read back as -log2, the normals read from the path's
// 8-bit normals texture; the plain sum in an HDR camera's floats).
// "reference_cookie_turned.png" is that one drawn with the cookie turned round (as a cookie
// coordinate without its turn would sample it): the frames must not match it.
//
// The scene's poses, lights and settings are Tests/ShaderFixtures/RenderPathsLitScene.h, which the
// render loops' benchmarks time on the same paths.
//
// Scene "render-paths-hdr" is the same with an HDR camera (a floating-point target the lights add
// into, without the final pass), and the directional light has a cookie of its own, the spot
// light's texture tiled over the world, and the lamp a cube cookie whose alpha grows along +x.
//
// Every frame asks for the camera's depth-normals texture: on GL it is written as
// "depthnormals_forward.png" (the forward path's, drawn with the depth-normals shader),
// "depthnormals_legacy.png" (the legacy path's, combined from its depth and its normals texture,
// copied before the deferred frame reuses the pooled texture) and "depthnormals_deferred.png" (the
// deferred path's, combined from its depth and G-buffer normals), the encoded normal in red and
// green and the decoded depth in blue. On GL the deferred frame's
// "Deferred Depth" texture is compared with the camera target's depth as glReadPixels reads it.
//
// Log lines: "render-paths: path P drew N non-background pixels" for each path, "render-paths: path
// 2 light buffer WxH" (0x0 when the legacy path drew no light buffer); on GL
// "render-paths: \"Deferred Depth\" WxH against the target's depth: D of N texels differ, largest L",
// "render-paths: path 2 stencil: T texels 192, F texels 224, Z texels 0, O others, B with bit 4" and
// "render-paths: path 2 stencil by value: V:N ...; B with bit 4" (the legacy frame's stencil, read
// right after its frame: every object tagged 128 | 64, | 32 beyond the shadow distance, the volume
// marks cleared again; also written as "stencil_2.png").
//
// Scene "stencil" is the LDR scene with a tower far behind the ground, beyond the shadow distance
// even at its nearest, and a post on the ground's far corner, both on a layer of their own that the
// lamp (which reaches neither) leaves unlit, and a black pebble inside the glow's volume on a layer
// the glow leaves unlit with a layer that no object is on, a black lightmapped slab, and the
// device's reserved stencil bits set. Its legacy and deferred shading frames' stencils are
// both read back, on GL as above and on Vulkan by the harness's own copy of the stencil aspect,
// logged as "render-paths: path P stencil by value: ..." and written as "stencil_P.png" for P 2
// and 3, beside "stencil_reference_P.png", the tags the table's meshes give each pixel centre on
// that path (128, | 64 unless lightmapped, | 32 beyond the shadow distance, | the layer's slot
// bit, which the legacy path gives every unlit layer and the deferred shading path only the layers
// of its objects, | the reserved bits); its frame is the deferred one, against the table with the
// four objects. Scene "stencil-hdr" is the same with the HDR camera, whose stencil is read from the
// floating-point target the camera stack drew each frame over.
#include <array>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraDepthTextures.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/Rendering/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LegacyDeferredLighting.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shadows/ScreenSpaceShadowMap.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneSampleGameDraws.h"
#include "Tests/GfxScene/GfxSceneSampleGameLighting.h"
#include "Tests/GfxScene/GfxSceneSampleGameTable.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/DeferredFixtureShaders.h"
#include "Tests/ShaderFixtures/DeferredReflectionsFixtureShader.h"
#include "Tests/ShaderFixtures/RenderPathsLitScene.h"
#include "Tests/ShaderFixtures/SampleLitFixtureShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr const char* kRenderPathsTag = "render-paths";
constexpr int32_t kRenderPathsDepthNormalsMode = 2;
// The reflection probe: a box over the middle of the ground (the probe's node at the origin, the
// box's blend distance the default 1), its cube one colour at every mip, brightened by the probe's
// intensity (its LDR cube decodes to intensity times the colour).
constexpr int32_t kRenderPathsReflectionSide = 4;
constexpr uint8_t kRenderPathsReflectionColour[4] = {40, 200, 90, 255};
constexpr float kRenderPathsReflectionBox[3] = {8.0f, 4.0f, 8.0f};
constexpr float kRenderPathsReflectionBlend = 1.0f;
constexpr float kRenderPathsReflectionIntensity = 1.5f;
// The objects' specular colour and smoothness, which the deferred shading path's G-buffer holds
// and its reflections read (the smoothness picks the cube's mip).
constexpr float kRenderPathsSpecular[3] = {0.4f, 0.3f, 0.5f};
constexpr float kRenderPathsSmoothness = 0.6f;
// The stencil scenes' tower: far behind the ground, beyond the shadow distance even at its
// nearest; a post on the ground's far left corner, out of the lamp's reach and the spot light's
// cone; a black pebble without specular colour (no light changes it) inside the glow's volume; and
// a black slab that is lightmapped (as black, it shows no lightmap), beyond the ground's far right
// edge, where its shadows fall on nothing.
const GfxSceneCubePose kRenderPathsTowerPose = {{6.0, 4.0, 60.0}, {0.0, 1.0, 0.0}, 20.0, 12.0};
constexpr int32_t kRenderPathsTowerNode = 7;
const GfxSceneCubePose kRenderPathsPostPose = {{-7.0, 0.75, 7.0}, {0.0, 1.0, 0.0}, 15.0, 1.5};
constexpr int32_t kRenderPathsPostNode = 8;
const GfxSceneCubePose kRenderPathsPebblePose = {{-2.6, 0.25, -1.8}, {0.0, 1.0, 0.0}, 40.0, 0.5};
constexpr int32_t kRenderPathsPebbleNode = 9;
const GfxSceneCubePose kRenderPathsSlabPose = {{8.0, 1.0, 12.0}, {0.0, 1.0, 0.0}, 10.0, 2.0};
constexpr int32_t kRenderPathsSlabNode = 10;
// The tower's and the post's layer, which the lamp leaves unlit (it reaches neither); the pebble's,
// which the glow leaves unlit, and a layer no object is on that the glow leaves unlit too: the
// legacy path gives every such layer a stencil slot, the deferred shading path only those its
// G-buffer objects are on.
constexpr uint32_t kRenderPathsLampUnlitLayer = 9;
constexpr uint32_t kRenderPathsGlowUnlitLayer = 5;
constexpr uint32_t kRenderPathsEmptyLayer = 3;
// The device's reserved stencil bits in the stencil scenes: the lowest slot bit, which three
// unlit layers leave free.
constexpr int32_t kRenderPathsReservedStencilBits = 0x01;
/// The stencil scenes' objects beside the ground and the cube (nodes 1 and 2, on the scene's layer).
struct RenderPathsStencilObject
{
    int32_t node;
    const char* name;
    const GfxSceneCubePose* pose;
    uint32_t layer;
    /// Black without specular colour, else the ground's white material.
    bool dark;
    /// Its renderer has the static lightmap 0.
    bool lightmapped;
};
const RenderPathsStencilObject kRenderPathsStencilObjects[] = {
    {kRenderPathsTowerNode, "Tower", &kRenderPathsTowerPose, kRenderPathsLampUnlitLayer, false, false},
    {kRenderPathsPostNode, "Post", &kRenderPathsPostPose, kRenderPathsLampUnlitLayer, false, false},
    {kRenderPathsPebbleNode, "Pebble", &kRenderPathsPebblePose, kRenderPathsGlowUnlitLayer, true, false},
    {kRenderPathsSlabNode, "Slab", &kRenderPathsSlabPose, kRenderPathsLayer, true, true},
};
constexpr size_t kRenderPathsCookieLight = kRenderPathsSpotLight;
/// The lights' culling masks in the stencil scenes (by light).
constexpr uint32_t kRenderPathsStencilCullingMasks[] = {~0u, ~(1u << kRenderPathsLampUnlitLayer),
    ~((1u << kRenderPathsGlowUnlitLayer) | (1u << kRenderPathsEmptyLayer)), ~0u};
static_assert(std::size(kRenderPathsStencilCullingMasks) == std::size(kRenderPathsLights), "one culling mask a light");
/// The HDR scene's sun has the same texture as its cookie, tiled over the world, one tile this
/// square. (Such a light draws in an additive pass of its own on the forward path: an LDR target
/// rounds once more per pass, and the paths would drift three levels apart.)
constexpr size_t kRenderPathsSunLight = 0;
constexpr float kRenderPathsSunCookieSize = 7.0f;
/// The HDR scene's lamp has a cube cookie: alpha A + B times the x of the unit direction from the
/// lamp (its node is not turned), on faces of this side.
constexpr size_t kRenderPathsLampLight = 1;
constexpr double kRenderPathsLampCookie[2] = {0.55, 0.45};
constexpr int32_t kRenderPathsLampCookieSide = 16;
constexpr int32_t kRenderPathsCookieSide = 16;

/// The cookie's RGBA texels, rows bottom first: alpha a smooth blob of 1 right of and above the
/// middle, falling to 0.1 towards every border (so that repeating it changes nothing there);
/// `turned` reverses the rows and the columns.
std::vector<uint8_t> RenderPathsCookieTexels(bool turned)
{
    std::vector<uint8_t> texels(size_t(kRenderPathsCookieSide) * kRenderPathsCookieSide * 4);
    for (int32_t y = 0; y < kRenderPathsCookieSide; ++y)
        for (int32_t x = 0; x < kRenderPathsCookieSide; ++x)
        {
            const double u = (x + 0.5) / kRenderPathsCookieSide;
            const double v = (y + 0.5) / kRenderPathsCookieSide;
            const double alpha = 0.1 + 0.9 * std::exp(-((u - 0.66) * (u - 0.66) + (v - 0.6) * (v - 0.6)) / 0.03);
            const int32_t column = turned ? kRenderPathsCookieSide - 1 - x : x;
            const int32_t row = turned ? kRenderPathsCookieSide - 1 - y : y;
            uint8_t* texel = texels.data() + (size_t(row) * kRenderPathsCookieSide + size_t(column)) * 4;
            std::fill_n(texel, 4, uint8_t(std::lround(alpha * 255.0)));
        }
    return texels;
}

struct RenderPathsScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    GfxSceneLitGroundAndCube objects;
    RenderPathsLitSettings settings;
    Texture2D* cookie = nullptr;
    Cubemap* lampCookie = nullptr;
    /// The stencil scenes: the tower beyond the shadow distance and the post, on layers some
    /// lights leave unlit, and the device's reserved stencil bits (none in the other scenes).
    bool stencilScene = false;
    GameObject* stencilObjects[std::size(kRenderPathsStencilObjects)] = {};
    Material* darkMaterial = nullptr;
    /// The texture whose stencil each deferred path's frame left (legacy, deferred shading), by
    /// instance id: the camera's render texture, or for an HDR camera in the stencil scenes the
    /// pooled floating-point target it drew over, held out of the pool until the scene finishes so
    /// that the next frame does not take it again; 0 for none to read.
    int32_t stencilTargets[2] = {};
    std::vector<RenderTexture*> heldTargets;
    /// The reflection probe over the ground and its one-colour cube.
    GameObject* reflectionProbe = nullptr;
    Cubemap* reflectionCube = nullptr;
    bool madeReflectionProbes = false;
    GameObject* lights[std::size(kRenderPathsLights)] = {};
    Camera* camera = nullptr;
    bool ownsLightManager = false;
    /// The depth-normals textures of the two frames (the pool keeps them), by instance id.
    int32_t forwardDepthNormals = 0;
    int32_t deferredDepthNormals = 0;
    /// A copy of the legacy frame's depth-normals texture, which the deferred frame's takes the
    /// place of in the pool.
    int32_t legacyDepthNormals = 0;
    /// The render textures the camera draws each path's frame into; the deferred one's instance id.
    std::vector<RenderTexture*> madeTargets;
    int32_t deferredTarget = 0;
    int32_t legacyTarget = 0;
    bool hdr = false;
    std::vector<uint8_t> forward;
    std::vector<uint8_t> legacy;
    std::vector<uint8_t> deferred;
    /// The reference: the scene as a table, its triangles in clip space and the GPU data.
    SampleGameTable table;
    SampleGameClipScene clip;
    std::vector<float> vertices;
    std::vector<float> lighting;
    /// The tables without the reflection (the forward and legacy frames') and with the cookie
    /// turned round too, and their lighting data.
    SampleGameTable unreflectedTable;
    std::vector<float> unreflectedLighting;
    SampleGameTable turnedTable;
    std::vector<float> turnedLighting;
    /// The unreflected table's lighting data with the lights kept in the legacy path's light
    /// buffer: an LDR camera's 8 bits a channel, an HDR camera's floats (the lights' plain sum).
    std::vector<float> legacyLighting;
} s_RenderPaths;

bool InstallRenderPathsSettings(GfxSceneContext& context)
{
    std::string error;
    if (InstallRenderPathsLitSettings(s_RenderPaths.settings, error))
        return true;
    context.Log("%s: %s\n", kRenderPathsTag, error.c_str());
    return false;
}

/// The lamp's cube cookie: each texel's alpha A + B x of its direction's unit vector, the faces
/// (+x, -x, +y, -y, +z, -z) laid out as cube maps take them (which alone fixes x whatever way a
/// face's rows run).
Cubemap* MakeRenderPathsLampCookie()
{
    auto* cube = static_cast<Cubemap*>(CreateObjectOfType(Cubemap::GetClassTypeRecord()));
    const int32_t side = kRenderPathsLampCookieSide;
    if (cube == nullptr || !cube->CreatePixelStorage(side, side, kTexFormatRGBA32, 0, kCubemapFaceCount, 1, 0))
        return nullptr;
    SharedPixelData& pixels = *cube->GetPixelData();
    for (int32_t face = 0; face < kCubemapFaceCount; ++face)
    {
        uint8_t* texels = pixels.GetBytes() + uint64_t(face) * pixels.m_ImageSize;
        for (int32_t row = 0; row < side; ++row)
            for (int32_t column = 0; column < side; ++column)
            {
                const double sc = 2.0 * (column + 0.5) / side - 1.0, tc = 2.0 * (row + 0.5) / side - 1.0;
                const double x[kCubemapFaceCount] = {1.0, -1.0, sc, sc, sc, -sc};
                const double unitX = x[face] / std::sqrt(1.0 + sc * sc + tc * tc);
                const double alpha = kRenderPathsLampCookie[0] + kRenderPathsLampCookie[1] * unitX;
                std::fill_n(texels + (size_t(row) * size_t(side) + size_t(column)) * 4, 4, uint8_t(std::lround(alpha * 255.0)));
            }
    }
    cube->SetFilterMode(kTexFilterBilinear);
    cube->SetWrapMode(kTexWrapClamp);
    cube->Apply(false, false);
    return cube;
}

/// A custom probe over the middle of the ground whose cube is one colour: the deferred path
/// draws it over the G-buffer and composites its reflections.
bool MakeRenderPathsReflectionProbe(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    scene.madeReflectionProbes = GetReflectionProbes() == nullptr;
    CreateReflectionProbes();
    scene.reflectionCube = static_cast<Cubemap*>(CreateObjectOfType(Cubemap::GetClassTypeRecord()));
    if (scene.reflectionCube == nullptr ||
        !scene.reflectionCube->CreatePixelStorage(kRenderPathsReflectionSide, kRenderPathsReflectionSide, kTexFormatRGBA32,
            kTexCreateMipMaps, kCubemapFaceCount, -1, 0))
    {
        context.Log("%s: the reflection cubemap could not be made\n", kRenderPathsTag);
        return false;
    }
    // Every level of every face the one colour.
    SharedPixelData& pixels = *scene.reflectionCube->GetPixelData();
    for (size_t texel = 0; texel < size_t(pixels.m_ImageSize) * kCubemapFaceCount / 4; ++texel)
        std::memcpy(pixels.GetBytes() + texel * 4, kRenderPathsReflectionColour, 4);
    scene.reflectionCube->SetFilterMode(kTexFilterTrilinear);
    scene.reflectionCube->Apply(false, false);
    scene.reflectionProbe = &CreateGameObject("ReflectionProbe", {"Transform", "ReflectionProbe"});
    auto* probe = static_cast<ReflectionProbe*>(FindComponentOfType(*scene.reflectionProbe, *ReflectionProbe::GetClassTypeRecord()));
    if (probe == nullptr)
    {
        context.Log("%s: the reflection probe could not be added\n", kRenderPathsTag);
        return false;
    }
    ReflectionProbeSettings& settings = probe->GetSettings();
    settings.m_BoxSize = Vector3f(kRenderPathsReflectionBox[0], kRenderPathsReflectionBox[1], kRenderPathsReflectionBox[2]);
    settings.m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    settings.m_BlendDistance = kRenderPathsReflectionBlend;
    settings.m_IntensityMultiplier = kRenderPathsReflectionIntensity;
    probe->SetMode(kReflectionProbeCustom);
    probe->SetCustomBakedTexture(scene.reflectionCube->GetInstanceID());
    scene.reflectionProbe->Activate();
    return true;
}

bool MakeRenderPathsLights(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    for (size_t index = 0; index < std::size(kRenderPathsLights); ++index)
    {
        core::string error;
        scene.lights[index] = MakeGfxSceneLight(kRenderPathsLights[index], kRenderPathsLayer, error);
        if (!error.empty())
        {
            context.Log("%s: %s\n", kRenderPathsTag, error.c_str());
            return false;
        }
    }
    scene.cookie = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (scene.cookie == nullptr ||
        !scene.cookie->CreatePixelStorage(kRenderPathsCookieSide, kRenderPathsCookieSide, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        context.Log("%s: the spot light's cookie could not be made\n", kRenderPathsTag);
        return false;
    }
    const std::vector<uint8_t> texels = RenderPathsCookieTexels(false);
    std::copy(texels.begin(), texels.end(), scene.cookie->GetPixelData()->GetBytes());
    scene.cookie->SetFilterMode(kTexFilterBilinear);
    scene.cookie->SetWrapMode(kTexWrapRepeat);
    scene.cookie->Apply(false, false);
    auto* light = static_cast<Light*>(FindComponentOfType(*scene.lights[kRenderPathsCookieLight], *Light::GetClassTypeRecord()));
    if (light == nullptr)
        return false;
    light->SetCookie(scene.cookie);
    auto* sun = static_cast<Light*>(FindComponentOfType(*scene.lights[kRenderPathsSunLight], *Light::GetClassTypeRecord()));
    if (sun == nullptr)
        return false;
    if (scene.hdr)
    {
        sun->SetCookie(scene.cookie);
        sun->SetCookieSize(kRenderPathsSunCookieSize);
        auto* lamp = static_cast<Light*>(FindComponentOfType(*scene.lights[kRenderPathsLampLight], *Light::GetClassTypeRecord()));
        scene.lampCookie = MakeRenderPathsLampCookie();
        if (lamp == nullptr || scene.lampCookie == nullptr)
        {
            context.Log("%s: the lamp's cube cookie could not be made\n", kRenderPathsTag);
            return false;
        }
        lamp->SetCookie(scene.lampCookie);
    }
    return true;
}

int64_t CountDrawnPixels(const std::vector<uint8_t>& frame)
{
    int64_t drawn = 0;
    const uint8_t background[3] = {uint8_t(std::lround(kRenderPathsBackground[0] * 255.0f)),
        uint8_t(std::lround(kRenderPathsBackground[1] * 255.0f)), uint8_t(std::lround(kRenderPathsBackground[2] * 255.0f))};
    for (size_t i = 0; i + 3 < frame.size(); i += 4)
        drawn += (std::abs(int(frame[i]) - background[0]) > 2 || std::abs(int(frame[i + 1]) - background[1]) > 2
                     || std::abs(int(frame[i + 2]) - background[2]) > 2)
            ? 1
            : 0;
    return drawn;
}

/// The instance id of the pool's depth-normals texture `name` after a frame, logged when missing.
bool RememberRenderPathsDepthNormals(GfxSceneContext& context, const char* name, int32_t& id)
{
    RenderTexture* texture = FindGfxScenePoolTexture(name);
    id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (texture == nullptr)
        context.Log("%s: the frame made no \"%s\"\n", kRenderPathsTag, name);
    return texture != nullptr;
}

/// The legacy frame's depth-normals texture copied into a render texture of the scene's own, before
/// the deferred frame draws its own into the same pooled texture.
bool KeepRenderPathsLegacyDepthNormals(GfxSceneContext& context)
{
    int32_t pooled = 0;
    if (!RememberRenderPathsDepthNormals(context, "Camera DepthNormals", pooled))
        return false;
    RenderTexture* copy = MakeSceneColorTarget(context.width, context.height, 0, s_RenderPaths.madeTargets);
    if (copy == nullptr)
    {
        context.Log("%s: no render texture for the legacy frame's depth-normals\n", kRenderPathsTag);
        return false;
    }
    Blit(GetGlobalShaderState(), dynamic_cast<RenderTexture*>(FindRegisteredObject(pooled)), copy, 0);
    s_RenderPaths.legacyDepthNormals = copy->GetInstanceID();
    return true;
}

/// The depth-normals texture `id` as `file` (read on GL by glGetTexImage, on Vulkan by the
/// harness's own copy): the encoded normal in red and green, the decoded linear depth in blue (the
/// 16-bit encoding's low byte alone would differ by rounding).
bool WriteRenderPathsDepthNormals(GfxSceneContext& context, int32_t id, const char* file)
{
    auto* texture = dynamic_cast<RenderTexture*>(FindRegisteredObject(id));
    if (texture == nullptr || texture->GetWidth() != context.width || texture->GetHeight() != context.height)
    {
        context.Log("%s: no depth-normals texture of the camera's size for %s\n", kRenderPathsTag, file);
        return false;
    }
    std::vector<uint8_t> texels(size_t(context.width) * size_t(context.height) * 4);
    std::string error;
    if (context.gl == nullptr)
    {
        DeviceImageReader reader(*context.device);
        ReadDeviceImageRGBA8(reader, texture->GetTextureID(), context.width, context.height, texels, error);
    }
    else if (const uint32_t gl = FindDeviceGLTexture(texture->GetTextureID()); gl != 0)
    {
        GLApiWrapper& api = *context.gl;
        api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        api.glBindTexture(GL_TEXTURE_2D, gl);
        api.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        api.glBindTexture(GL_TEXTURE_2D, 0);
    }
    else
        error = "no GL texture";
    if (!error.empty())
    {
        context.Log("%s: the depth-normals texture for %s cannot be read back: %s\n", kRenderPathsTag, file, error.c_str());
        return false;
    }
    for (size_t i = 0; i < texels.size(); i += 4)
    {
        const double depth = texels[i + 2] / 255.0 + texels[i + 3] / (255.0 * 255.0);
        texels[i + 2] = uint8_t(std::lround(std::min(depth, 1.0) * 255.0));
        texels[i + 3] = 255;
    }
    return WriteSceneImage(context.outFolder + "/" + file, ImageFromBottomUpRows(texels, context.width, context.height));
}

/// The sRGB curve the "Sample/Lit" base pass puts the ambient through.
double RenderPathsLinearToGamma(double linear)
{
    const double c = std::max(linear, 0.0);
    return c < 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

/// The turn (x, y, z, w) a light's Transform takes: +z onto its forward, +x level (across world up,
/// or across +z for a light looking straight up or down), as the rig's look rotation does.
void RenderPathsLightTurn(const double* forward, double (&q)[4])
{
    const double length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    const double z[3] = {forward[0] / length, forward[1] / length, forward[2] / length};
    const double up[3] = {0.0, std::fabs(z[1]) > 0.99 ? 0.0 : 1.0, std::fabs(z[1]) > 0.99 ? 1.0 : 0.0};
    double x[3] = {up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2], up[0] * z[1] - up[1] * z[0]};
    const double xLength = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (double& c : x)
        c /= xLength;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    // The rotation's columns are x, y, z: m[row][column].
    const double m[3][3] = {{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}};
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0)
    {
        const double r = 2.0 * std::sqrt(1.0 + trace);
        q[0] = (m[2][1] - m[1][2]) / r, q[1] = (m[0][2] - m[2][0]) / r, q[2] = (m[1][0] - m[0][1]) / r, q[3] = 0.25 * r;
    }
    else if (m[0][0] > m[1][1] && m[0][0] > m[2][2])
    {
        const double r = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
        q[0] = 0.25 * r, q[1] = (m[0][1] + m[1][0]) / r, q[2] = (m[0][2] + m[2][0]) / r, q[3] = (m[2][1] - m[1][2]) / r;
    }
    else if (m[1][1] > m[2][2])
    {
        const double r = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
        q[0] = (m[0][1] + m[1][0]) / r, q[1] = 0.25 * r, q[2] = (m[1][2] + m[2][1]) / r, q[3] = (m[0][2] - m[2][0]) / r;
    }
    else
    {
        const double r = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
        q[0] = (m[0][2] + m[2][0]) / r, q[1] = (m[1][2] + m[2][1]) / r, q[2] = 0.25 * r, q[3] = (m[1][0] - m[0][1]) / r;
    }
}

/// The scene in the sample game's table form: the camera, the ground as a plane (its box's top
/// face, the only one the view shows), the cube, both with the objects' specular colour, the lights
/// with the spot light's cookie from `cookieFile`, the quality level's shadows and, when
/// `reflected` (the deferred shading path's frame), the reflection probe.
std::string RenderPathsTableText(const char* cookieFile, bool reflected)
{
    std::ostringstream text;
    text.precision(17);
    const auto quaternion = [&](const GfxSceneCubePose& pose) {
        const Quaternionf q = GfxSceneCubeQuaternion(pose);
        text << ' ' << q.x << ' ' << q.y << ' ' << q.z << ' ' << q.w;
    };
    const auto position = [&](const double* p) { text << ' ' << p[0] << ' ' << p[1] << ' ' << p[2]; };
    text << "camera " << kRenderPathsView.fieldOfView << ' ' << kRenderPathsNear << ' ' << kRenderPathsFar;
    for (const float c : kRenderPathsBackground)
        text << ' ' << c;
    text << " 0\nnode 0 Main -1";
    position(kRenderPathsView.pose.position);
    quaternion(kRenderPathsView.pose);
    const double groundTop[3] = {0.0, 0.0, 0.0};
    text << "\nnode 1 Ground -1";
    position(groundTop);
    text << " 0 0 0 1\nnode 2 Cube -1";
    position(kRenderPathsPoses[1].position);
    quaternion(kRenderPathsPoses[1]);
    text << "\ntexture white 1 1 white.rgba\ntexture cookie " << kRenderPathsCookieSide << ' ' << kRenderPathsCookieSide << ' '
         << cookieFile << " bilinear repeat\nmesh 1 plane " << kRenderPathsGroundSide << "\nmesh 2 cube " << kRenderPathsPoses[1].scale
         << '\n';
    std::vector<int32_t> materials = {1, 2};
    if (s_RenderPaths.stencilScene)
        for (const RenderPathsStencilObject& object : kRenderPathsStencilObjects)
        {
            text << "node " << object.node << ' ' << object.name << " -1";
            position(object.pose->position);
            quaternion(*object.pose);
            text << "\nmesh " << object.node << " cube " << object.pose->scale << '\n';
            if (object.dark)
                text << "material " << object.node << " white 0 0 0 1 0 0 0\n";
            else
                materials.push_back(object.node);
        }
    for (const int32_t node : materials)
    {
        text << "material " << node << " white 1 1 1 1";
        for (const float c : kRenderPathsSpecular)
            text << ' ' << c;
        text << '\n';
    }
    for (size_t index = 0; index < std::size(kRenderPathsLights); ++index)
    {
        const GfxSceneLightEntry& light = kRenderPathsLights[index];
        // A light shines along its node's +z; the cookie's axes follow its node's x and y.
        double q[4];
        RenderPathsLightTurn(light.forward, q);
        text << "node " << 3 + index << ' ' << light.name << " -1";
        position(light.position);
        text << ' ' << q[0] << ' ' << q[1] << ' ' << q[2] << ' ' << q[3] << '\n';
        text << "light " << 3 + index << (light.type == kLightDirectional ? " directional" : light.type == kLightSpot ? " spot" : " point");
        for (const float c : light.color)
            text << ' ' << c;
        text << " 1 " << light.range << (light.shadows != 0 ? " hard" : " none") << " 1 0.05 0.4";
        if (light.type == kLightSpot)
            text << ' ' << light.spotAngle;
        if (index == kRenderPathsCookieLight)
            text << " cookie";
        if (index == kRenderPathsSunLight && s_RenderPaths.hdr)
            text << " cookie " << kRenderPathsSunCookieSize;
        if (index == kRenderPathsLampLight && s_RenderPaths.hdr)
            text << " cube " << kRenderPathsLampCookie[0] << ' ' << kRenderPathsLampCookie[1];
        text << '\n';
    }
    text << "ambient";
    for (const float c : kRenderPathsAmbient)
        text << ' ' << RenderPathsLinearToGamma(c);
    text << "\nquality hard " << kRenderPathsShadowDistance << ' ' << kRenderPathsCascades << " 0.333333\n";
    if (reflected)
    {
        // The probe's box round its node at the origin; an LDR cube decodes to the intensity times
        // its colour.
        text << "reflection";
        for (const uint8_t c : kRenderPathsReflectionColour)
            text << ' ' << c / 255.0;
        text << ' ' << kRenderPathsReflectionIntensity << " 1 0 0";
        for (const double sign : {-0.5, 0.5})
            for (const float side : kRenderPathsReflectionBox)
                text << ' ' << sign * side;
        text << ' ' << kRenderPathsReflectionBlend << '\n';
    }
    return text.str();
}

/// Whether a mesh lies beyond the table's shadow distance even at its nearest: the view depth of
/// its world box's centre less the box's extent along the view.
bool IsRenderPathsMeshBeyondShadows(const SampleGameTable& table, const SampleGameLitScene& lit, size_t mesh)
{
    double minimum[3] = {1e300, 1e300, 1e300}, maximum[3] = {-1e300, -1e300, -1e300};
    const SampleGameWorldPose pose = SampleGameNodeWorldPose(table, table.meshes[mesh].node);
    for (const SampleGameTableVertex& vertex : table.meshes[mesh].vertices)
    {
        double world[3];
        pose.Apply(vertex.position, world);
        for (int axis = 0; axis < 3; ++axis)
        {
            minimum[axis] = std::min(minimum[axis], world[axis]);
            maximum[axis] = std::max(maximum[axis], world[axis]);
        }
    }
    double depth = 0.0, reach = 0.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        depth += (0.5 * (minimum[axis] + maximum[axis]) - lit.cameraPosition[axis]) * lit.cameraForward[axis];
        reach += 0.5 * (maximum[axis] - minimum[axis]) * std::fabs(lit.cameraForward[axis]);
    }
    return depth - reach > table.shadowDistance;
}

/// The stencil bit each layer gets on `path`, worked out from the scene's own lights and objects:
/// the layers some light leaves unlit (the complement of the AND of their culling masks; on the
/// deferred shading path only those an object it draws is on), walked upwards, take the bits 8, 4,
/// 2 and 1, and later ones none.
std::array<uint8_t, 32> RenderPathsLayerStencilBits(int32_t path)
{
    const bool stencilScene = s_RenderPaths.stencilScene;
    uint32_t lit = ~0u;
    for (size_t light = 0; light < std::size(kRenderPathsLights); ++light)
        lit &= stencilScene ? kRenderPathsStencilCullingMasks[light] : ~0u;
    uint32_t unlit = ~lit;
    if (path == kRenderPathDeferredShading)
    {
        uint32_t used = 1u << kRenderPathsLayer;
        for (const RenderPathsStencilObject& object : kRenderPathsStencilObjects)
            used |= stencilScene ? 1u << object.layer : 0u;
        unlit &= used;
    }
    std::array<uint8_t, 32> bits = {};
    uint8_t next = 8;
    for (uint32_t layer = 0; layer < 32 && next != 0; ++layer)
        if ((unlit & (1u << layer)) != 0)
        {
            bits[layer] = next;
            next = uint8_t(next >> 1);
        }
    return bits;
}

/// The stencil scenes' object of the table's node `node`; null for the ground and the cube (and in
/// the other scenes).
const RenderPathsStencilObject* FindRenderPathsStencilObject(int32_t node)
{
    for (const RenderPathsStencilObject& object : kRenderPathsStencilObjects)
        if (s_RenderPaths.stencilScene && object.node == node)
            return &object;
    return nullptr;
}

/// "stencil_reference_P.png" for P 2 and 3: the tag the deferred path must leave at each pixel
/// centre the table's meshes cover, 0 elsewhere; rows top first: 128, | 64 unless lightmapped (no
/// mesh uses light probes), | 32 beyond the shadow distance, | its layer's bit on that path, | the
/// device's reserved bits.
bool WriteRenderPathsStencilReferences(GfxSceneContext& context, const SampleGameTable& table, const SampleGameLitScene& lit,
    const SampleGameClipScene& clip)
{
    const SampleGameSurfaces surfaces = RasterizeSampleGameSurfaces(clip);
    const uint8_t reserved = s_RenderPaths.stencilScene ? uint8_t(kRenderPathsReservedStencilBits) : 0;
    for (const int32_t path : {kRenderPathLegacyDeferred, kRenderPathDeferredShading})
    {
        const std::array<uint8_t, 32> layerBits = RenderPathsLayerStencilBits(path);
        ComparedImage expected = ComparedImage::Filled(uint32_t(context.width), uint32_t(context.height), 0, 0, 0);
        for (size_t at = 0; at < surfaces.mesh.size(); ++at)
        {
            const size_t mesh = surfaces.mesh[at];
            if (mesh == SampleGameSurfaces::kNone)
                continue;
            const RenderPathsStencilObject* object = FindRenderPathsStencilObject(table.meshes[mesh].node);
            const uint8_t tag = uint8_t(128 | (object != nullptr && object->lightmapped ? 0 : 64)
                | (IsRenderPathsMeshBeyondShadows(table, lit, mesh) ? 32 : 0)
                | layerBits[object != nullptr ? object->layer : kRenderPathsLayer] | reserved);
            std::fill_n(expected.rgba.data() + at * 4, 3, tag);
        }
        const std::string file = "stencil_reference_" + std::to_string(path) + ".png";
        if (!WriteSceneImage(context.outFolder + "/" + file, expected))
        {
            context.Log("%s: cannot write %s into %s\n", kRenderPathsTag, file.c_str(), context.outFolder.c_str());
            return false;
        }
    }
    return true;
}

/// The reference's table read and projected for the context's size, its GPU data packed and its
/// mask written as "edges.png"; false with the reason logged.
bool PrepareRenderPathsReference(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    const uint8_t white[4] = {255, 255, 255, 255};
    std::ofstream(context.outFolder + "/white.rgba", std::ios::binary).write(reinterpret_cast<const char*>(white), sizeof(white));
    for (const bool turned : {false, true})
    {
        const std::vector<uint8_t> cookie = RenderPathsCookieTexels(turned);
        std::ofstream(context.outFolder + (turned ? "/cookie_turned.rgba" : "/cookie.rgba"), std::ios::binary)
            .write(reinterpret_cast<const char*>(cookie.data()), std::streamsize(cookie.size()));
    }
    std::string error;
    if (!ParseSampleGameTable(RenderPathsTableText("cookie.rgba", true), context.outFolder, scene.table, error) ||
        !ParseSampleGameTable(RenderPathsTableText("cookie.rgba", false), context.outFolder, scene.unreflectedTable, error) ||
        !ParseSampleGameTable(RenderPathsTableText("cookie_turned.rgba", false), context.outFolder, scene.turnedTable, error))
    {
        context.Log("%s: the reference's table: %s\n", kRenderPathsTag, error.c_str());
        return false;
    }
    ProjectSampleGameTable(scene.table, context.width, context.height, scene.clip);
    const SampleGameLitScene lit = MakeSampleGameLitScene(scene.table);
    if (!PackSampleGameLighting(scene.table, lit, scene.lighting, error) ||
        !PackSampleGameLighting(scene.unreflectedTable, MakeSampleGameLitScene(scene.unreflectedTable), scene.unreflectedLighting,
            error) ||
        !PackSampleGameLighting(scene.turnedTable, MakeSampleGameLitScene(scene.turnedTable), scene.turnedLighting, error))
    {
        context.Log("%s: %s\n", kRenderPathsTag, error.c_str());
        return false;
    }
    scene.legacyLighting = scene.unreflectedLighting;
    if (!scene.hdr)
        scene.legacyLighting[kSampleGameLitLightBuffer * 4] = 1.0f;
    scene.vertices = SampleGameGPUVertices(scene.clip, true);
    const SampleGameLitPicture picture = EvaluateSampleGameLit(scene.table, scene.clip, lit);
    context.Log("%s: %zu pixels in the shadow outlines' band\n", kRenderPathsTag, picture.bandPixels);
    if (!WriteSceneImage(context.outFolder + "/edges.png", picture.edges))
    {
        context.Log("%s: cannot write edges.png into %s\n", kRenderPathsTag, context.outFolder.c_str());
        return false;
    }
    return WriteRenderPathsStencilReferences(context, scene.table, lit, scene.clip);
}

/// One frame of the camera on `path` into `target`, shown in the back buffer by a copy and read
/// back.
bool DrawRenderPathsFrame(GfxSceneContext& context, int32_t path, RenderTexture& target, std::vector<uint8_t>& frame)
{
    GfxDevice& device = *context.device;
    s_RenderPaths.camera->SetRenderingPath(path);
    if (s_RenderPaths.camera->GetActualRenderingPath() != path)
    {
        context.Log("%s: the device offers no rendering path %d\n", kRenderPathsTag, path);
        return false;
    }
    s_RenderPaths.camera->SetTargetTexture(&target);
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderOffscreenCameras();
    Blit(GetGlobalShaderState(), &target, nullptr, 0);
    if (!EndSceneFrame(context, device, false, kRenderPathsTag, frame))
        return false;
    device.FinishRendering();
    context.Log("%s: path %d drew %lld non-background pixels\n", kRenderPathsTag, path, (long long)CountDrawnPixels(frame));
    // The legacy path draws its lights into a buffer of the camera's size, not forward.
    if (path == kRenderPathLegacyDeferred)
    {
        const RenderTexture* buffer = FindGfxScenePoolTexture("Light Buffer");
        context.Log("%s: path 2 light buffer %dx%d\n", kRenderPathsTag, buffer != nullptr ? buffer->GetWidth() : 0,
            buffer != nullptr ? buffer->GetHeight() : 0);
    }
    return true;
}

/// The stencil scenes' tower, post, pebble and slab, the lights' culling masks that leave their layers
/// (and an empty one) unlit, and the device's reserved stencil bits.
bool MakeRenderPathsStencilObjects(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    for (size_t index = 0; index < std::size(kRenderPathsStencilObjects); ++index)
    {
        const RenderPathsStencilObject& object = kRenderPathsStencilObjects[index];
        if (object.dark && scene.darkMaterial == nullptr)
        {
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            scene.darkMaterial = MakeGfxSceneColorMaterial(*scene.objects.shader, black);
            if (scene.darkMaterial == nullptr)
                return false;
            int32_t mainTexture = -1;
            ResolvePropertyName(mainTexture, "_MainTex");
            scene.darkMaterial->SetTexture(mainTexture, GetBuiltinWhiteTexture());
            scene.darkMaterial->SetColor(PropertyNameToId(kSampleLitSpecularColor), Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
        }
        core::string error;
        scene.stencilObjects[index] = MakeGfxSceneCubeObject(object.name, object.layer, *object.pose, *scene.objects.cube,
            object.dark ? *scene.darkMaterial : *scene.objects.material, error);
        if (scene.stencilObjects[index] == nullptr)
        {
            context.Log("%s: the %s did not attach: %s\n", kRenderPathsTag, object.name, error.c_str());
            return false;
        }
        auto* renderer = static_cast<Renderer*>(FindComponentOfType(*scene.stencilObjects[index], *Renderer::GetClassTypeRecord()));
        if (renderer == nullptr)
            return false;
        if (object.lightmapped)
            renderer->SetLightmapIndex(0, 0);
    }
    for (size_t index = 0; index < std::size(kRenderPathsLights); ++index)
    {
        auto* light = static_cast<Light*>(FindComponentOfType(*scene.lights[index], *Light::GetClassTypeRecord()));
        if (light == nullptr)
            return false;
        light->EnsureUniqueLightData().m_CullingMask = kRenderPathsStencilCullingMasks[index];
    }
    context.device->SetGlobalStencilRefBits(kRenderPathsReservedStencilBits);
    return true;
}

/// A render texture of the camera's size for each path's frame.
RenderTexture* MakeRenderPathsTarget(GfxSceneContext& context)
{
    RenderTexture* target = MakeSceneColorTarget(context.width, context.height, kDepthFormat24, s_RenderPaths.madeTargets);
    if (target == nullptr)
        context.Log("%s: the camera's render texture could not be made\n", kRenderPathsTag);
    return target;
}

bool HoldRenderPathsHDRTarget(GfxSceneContext& context, int32_t path);

bool RunRenderPathsWith(GfxSceneContext& context, bool hdr)
{
    RenderPathsScene& scene = s_RenderPaths;
    scene.hdr = hdr;
    if (StartGfxSceneCubeScene(context, kRenderPathsTag, scene.data, scene.objectModel) == nullptr)
        return false;
    if (!InstallRenderPathsSettings(context) ||
        !MakeGfxSceneLitGroundAndCube(context, kRenderPathsTag, scene.data, kRenderPathsLayer, kRenderPathsPoses[0], kRenderPathsGroundSide,
            kRenderPathsPoses[1], scene.objects) ||
        !MakeRenderPathsLights(context) || !MakeRenderPathsReflectionProbe(context))
        return false;
    if (scene.stencilScene && !MakeRenderPathsStencilObjects(context))
        return false;
    scene.objects.material->SetColor(PropertyNameToId(kSampleLitSpecularColor),
        Vector4f(kRenderPathsSpecular[0], kRenderPathsSpecular[1], kRenderPathsSpecular[2], 1.0f));
    scene.objects.material->SetFloat(PropertyNameToId(kSampleLitSmoothness), kRenderPathsSmoothness);
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kRenderPathsLayer, kRenderPathsBackground, kRenderPathsView,
        kRenderPathsNear, kRenderPathsFar);
    if (scene.stencilScene)
        scene.camera->SetCullingMask(
            (1u << kRenderPathsLayer) | (1u << kRenderPathsLampUnlitLayer) | (1u << kRenderPathsGlowUnlitLayer));
    scene.camera->SetHDR(hdr);
    for (int32_t tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        scene.settings.graphics->GetTierSettings(tier).useHDR = hdr;
    scene.camera->GetGameObjectPtr()->Activate();
    scene.camera->SetRenderingPath(kRenderPathDeferredShading);
    if (scene.camera->GetActualRenderingPath() != kRenderPathDeferredShading)
    {
        context.Log("%s: the device offers no deferred shading path\n", kRenderPathsTag);
        return false;
    }
    scene.camera->SetDepthTextureMode(kRenderPathsDepthNormalsMode);
    RenderTexture* forwardTarget = MakeRenderPathsTarget(context);
    RenderTexture* legacyTarget = MakeRenderPathsTarget(context);
    RenderTexture* deferredTarget = MakeRenderPathsTarget(context);
    if (forwardTarget == nullptr || legacyTarget == nullptr || deferredTarget == nullptr)
        return false;
    scene.deferredTarget = deferredTarget->GetInstanceID();
    scene.legacyTarget = legacyTarget->GetInstanceID();
    // An LDR camera leaves its stencil in its own render texture; the legacy frame's is read in
    // every LDR scene, both in the stencil scenes.
    if (!hdr)
        scene.stencilTargets[0] = scene.legacyTarget;
    if (!hdr && scene.stencilScene)
        scene.stencilTargets[1] = scene.deferredTarget;
    return PrepareRenderPathsReference(context) && DrawRenderPathsFrame(context, kRenderPathForward, *forwardTarget, scene.forward)
        && RememberRenderPathsDepthNormals(context, "Camera DepthNormalsTexture", scene.forwardDepthNormals)
        && DrawRenderPathsFrame(context, kRenderPathLegacyDeferred, *legacyTarget, scene.legacy)
        && HoldRenderPathsHDRTarget(context, kRenderPathLegacyDeferred) && KeepRenderPathsLegacyDepthNormals(context)
        && WriteSceneImage(context.outFolder + "/legacy.png", ImageFromBottomUpRows(scene.legacy, context.width, context.height))
        && DrawRenderPathsFrame(context, kRenderPathDeferredShading, *deferredTarget, scene.deferred)
        && HoldRenderPathsHDRTarget(context, kRenderPathDeferredShading)
        && RememberRenderPathsDepthNormals(context, "Camera DepthNormals", scene.deferredDepthNormals);
}

bool RunRenderPaths(GfxSceneContext& context)
{
    return RunRenderPathsWith(context, false);
}

/// The stencil scenes: the LDR or the HDR scene with the tower beyond the shadow distance, the post,
/// the pebble and the lightmapped slab, the layers the lamp or the glow leaves unlit, and the
/// device's reserved stencil bits.
bool RunStencil(GfxSceneContext& context)
{
    s_RenderPaths.stencilScene = true;
    return RunRenderPathsWith(context, false);
}

bool RunStencilHDR(GfxSceneContext& context)
{
    s_RenderPaths.stencilScene = true;
    return RunRenderPathsWith(context, true);
}

bool RunRenderPathsHDR(GfxSceneContext& context)
{
    return RunRenderPathsWith(context, true);
}

/// The reference by `draw` (raw GL or the harness's Vulkan path): first without the reflection,
/// with the cookie turned round and as it is, written as "reference_cookie_turned.png" and
/// "reference_unreflected.png", and the legacy frame's, its lights through the light buffer, as
/// "reference_legacy.png", then the deferred frame's, with the reflection, into `image`.
template <typename Draw>
bool DrawRenderPathsReferences(GfxSceneContext& context, ComparedImage& image, Draw&& draw)
{
    const RenderPathsScene& scene = s_RenderPaths;
    const struct
    {
        const SampleGameTable* table;
        const std::vector<float>* lighting;
        const char* file;
    } unreflected[] = {{&scene.turnedTable, &scene.turnedLighting, "reference_cookie_turned.png"},
        {&scene.unreflectedTable, &scene.unreflectedLighting, "reference_unreflected.png"},
        {&scene.unreflectedTable, &scene.legacyLighting, "reference_legacy.png"}};
    for (const auto& reference : unreflected)
    {
        ComparedImage drawn;
        const SampleGameGPUDraw gpu = SampleGameLitReferenceDraw(*reference.table, scene.clip, scene.vertices, *reference.lighting);
        if (!draw(context, kRenderPathsTag, gpu, drawn))
            return false;
        if (!WriteSceneImage(context.outFolder + "/" + reference.file, drawn))
        {
            context.Log("%s: cannot write %s into %s\n", kRenderPathsTag, reference.file, context.outFolder.c_str());
            return false;
        }
    }
    return draw(context, kRenderPathsTag, SampleGameLitReferenceDraw(scene.table, scene.clip, scene.vertices, scene.lighting), image);
}

/// GL: the context-sized contents of `texture` attached at `attachment` of a read framebuffer of the
/// harness's own, read as `format` and `type`; false when that framebuffer is not complete.
bool ReadRenderPathsAttachment(GfxSceneContext& context, uint32_t texture, GLenum attachment, GLenum format, GLenum type, void* out)
{
    GLApiWrapper& api = *context.gl;
    GLuint framebuffer = 0;
    api.glGenFramebuffers(1, &framebuffer);
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
    api.glReadBuffer(GL_NONE);
    const bool complete = api.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        api.glReadPixels(0, 0, context.width, context.height, format, type, out);
    }
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    api.glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

/// GL: the "Deferred Depth" of the deferred frame against the depth of the camera's render texture
/// as glReadPixels reads it through a framebuffer of the harness's own, logged. An HDR camera draws
/// into a floating-point target of its own, whose depth is gone after the frame: nothing is logged.
bool CheckRenderPathsDeferredDepth(GfxSceneContext& context)
{
    if (s_RenderPaths.hdr)
        return true;
    RenderTexture* copy = FindGfxScenePoolTexture("Deferred Depth");
    auto* target = dynamic_cast<RenderTexture*>(FindRegisteredObject(s_RenderPaths.deferredTarget));
    const uint32_t copyName = copy != nullptr ? FindDeviceGLTexture(copy->GetTextureID()) : 0;
    const uint32_t targetDepth = target != nullptr ? FindDeviceGLTexture(target->GetDepthTextureID()) : 0;
    if (copyName == 0 || targetDepth == 0 || copy->GetWidth() != context.width || copy->GetHeight() != context.height)
    {
        context.Log("%s: no \"Deferred Depth\" of the camera's size, or no depth texture of the camera's target\n", kRenderPathsTag);
        return false;
    }
    const size_t count = size_t(context.width) * size_t(context.height);
    std::vector<float> copied(count), read(count);
    GLApiWrapper& api = *context.gl;
    api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    api.glBindTexture(GL_TEXTURE_2D, copyName);
    api.glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, copied.data());
    api.glBindTexture(GL_TEXTURE_2D, 0);
    if (!ReadRenderPathsAttachment(context, targetDepth, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT, GL_FLOAT, read.data()))
    {
        context.Log("%s: the camera target's depth cannot be read through a framebuffer\n", kRenderPathsTag);
        return false;
    }
    size_t differing = 0;
    float largest = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const float difference = std::fabs(copied[i] - read[i]);
        differing += difference != 0.0f ? 1 : 0;
        largest = std::max(largest, difference);
    }
    context.Log("%s: \"Deferred Depth\" %dx%d against the target's depth: %zu of %zu texels differ, largest %g\n", kRenderPathsTag,
        context.width, context.height, differing, count, double(largest));
    return true;
}

/// The stencil `target` holds, one byte a texel: on GL as glReadPixels reads it through a
/// framebuffer of the harness's own, on Vulkan copied from the stencil aspect by the harness's own
/// read-back. False (logged) when the target or its stencil cannot be read.
bool ReadRenderPathsStencil(GfxSceneContext& context, const RenderTexture* target, std::vector<uint8_t>& stencil)
{
    const size_t count = size_t(context.width) * size_t(context.height);
    std::string error;
    if (target == nullptr)
        error = "no camera target";
    else if (context.gl == nullptr)
    {
        DeviceImageReader reader(*context.device);
        if (reader.ReadStencil(target->GetDepthTextureID(), stencil, error) && stencil.size() != count)
            error = "a stencil of " + std::to_string(stencil.size()) + " texels";
    }
    else
    {
        const uint32_t depth = FindDeviceGLTexture(target->GetDepthTextureID());
        stencil.assign(count, 0);
        if (depth == 0)
            error = "no depth texture in the camera target";
        else if (!ReadRenderPathsAttachment(context, depth, GL_DEPTH_STENCIL_ATTACHMENT, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data()))
            error = "the stencil cannot be read through a framebuffer";
    }
    if (!error.empty())
        context.Log("%s: the camera target's stencil cannot be read back: %s\n", kRenderPathsTag, error.c_str());
    return error.empty();
}

/// After a deferred path's frame of an HDR camera in the stencil scenes: the floating-point target
/// the camera stack drew it over, taken out of the pool (it gave it back after the frame) and
/// kept as that path's stencil target; false (logged) when there is not exactly one.
bool HoldRenderPathsHDRTarget(GfxSceneContext& context, int32_t path)
{
    RenderPathsScene& scene = s_RenderPaths;
    if (!scene.hdr || !scene.stencilScene)
        return true;
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindObjectsOfType(RenderTexture::GetClassTypeRecord(), textures, true);
    RenderTexture* found = nullptr;
    size_t matches = 0;
    const int32_t format = GetCameraTargetFormat(true, false, true);
    for (Object* object : textures)
    {
        auto* texture = static_cast<RenderTexture*>(object);
        const char* name = texture->GetName();
        if (name != nullptr && std::strncmp(name, "TempBuffer ", 11) == 0 && texture->GetColorFormat() == format
            && texture->GetDepthFormat() != 0 && texture->GetWidth() == context.width && texture->GetHeight() == context.height
            && std::find(scene.heldTargets.begin(), scene.heldTargets.end(), texture) == scene.heldTargets.end())
        {
            found = texture;
            ++matches;
        }
    }
    RenderTexture* held = matches == 1 ? GetTempRenderTexturePool()->GetTempBuffer(found->GetDescriptor()) : nullptr;
    if (held != nullptr)
        scene.heldTargets.push_back(held);
    if (held != found)
    {
        context.Log("%s: %zu pooled HDR camera targets after the path %d frame, or the pool gave another\n", kRenderPathsTag, matches,
            path);
        return false;
    }
    scene.stencilTargets[path == kRenderPathLegacyDeferred ? 0 : 1] = found->GetInstanceID();
    return true;
}

/// The stencil `path` left, counted by value and logged, and written as "stencil_P.png" (the value
/// in every colour channel). The base pass (or the G-buffer pass) tags every object 128 | 64 (no
/// lightmap or light probes), | 32 beyond the shadow distance, | its layer's slot bit, | the
/// device's reserved bits, and each light's volume mark (16) is cleared again by its own passes.
/// Nothing without a stencil target.
bool CheckRenderPathsStencil(GfxSceneContext& context, int32_t path)
{
    const int32_t targetID = s_RenderPaths.stencilTargets[path == kRenderPathLegacyDeferred ? 0 : 1];
    if (targetID == 0)
        return true;
    std::vector<uint8_t> stencil;
    if (!ReadRenderPathsStencil(context, dynamic_cast<RenderTexture*>(FindRegisteredObject(targetID)), stencil))
        return false;
    size_t byValue[256] = {};
    size_t volumeMarks = 0;
    std::vector<uint8_t> rows(stencil.size() * 4, 255);
    for (size_t i = 0; i < stencil.size(); ++i)
    {
        const uint8_t value = stencil[i];
        ++byValue[value];
        volumeMarks += (value & 16) != 0 ? 1 : 0;
        std::fill_n(rows.data() + i * 4, 3, value);
    }
    if (!s_RenderPaths.stencilScene)
        context.Log("%s: path %d stencil: %zu texels 192, %zu texels 224, %zu texels 0, %zu others, %zu with bit 4\n", kRenderPathsTag,
            path, byValue[192], byValue[224], byValue[0], stencil.size() - byValue[192] - byValue[224] - byValue[0], volumeMarks);
    std::string values;
    for (int32_t value = 0; value < 256; ++value)
        if (byValue[value] != 0)
            values += ' ' + std::to_string(value) + ':' + std::to_string(byValue[value]);
    context.Log("%s: path %d stencil by value:%s; %zu with bit 4\n", kRenderPathsTag, path, values.c_str(), volumeMarks);
    const std::string file = "stencil_" + std::to_string(path) + ".png";
    if (!WriteSceneImage(context.outFolder + "/" + file, ImageFromBottomUpRows(rows, context.width, context.height)))
    {
        context.Log("%s: cannot write %s into %s\n", kRenderPathsTag, file.c_str(), context.outFolder.c_str());
        return false;
    }
    return true;
}

bool CheckRenderPathsLegacyStencil(GfxSceneContext& context)
{
    return CheckRenderPathsStencil(context, kRenderPathLegacyDeferred);
}

/// The deferred frame's "Deferred Reflections" weights (its alpha), read on GL by glGetTexImage and
/// on Vulkan by the harness's own copy: the probe weighs the ground inside its box fully; outside
/// it, and off the objects, nothing is drawn.
bool CheckRenderPathsReflections(GfxSceneContext& context)
{
    RenderTexture* reflections = FindGfxScenePoolTexture("Deferred Reflections");
    if (reflections == nullptr || reflections->GetWidth() != context.width || reflections->GetHeight() != context.height)
    {
        context.Log("%s: no \"Deferred Reflections\" of the camera's size\n", kRenderPathsTag);
        return false;
    }
    std::vector<float> texels(size_t(context.width) * size_t(context.height) * 4);
    std::string error;
    if (context.gl == nullptr)
    {
        DeviceImageReader reader(*context.device);
        const size_t floats = texels.size();
        if (ReadDeviceImageRGBAFloat(reader, reflections->GetTextureID(), texels, error) && texels.size() != floats)
            error = "an image of " + std::to_string(texels.size() / 4) + " texels";
    }
    else if (const uint32_t name = FindDeviceGLTexture(reflections->GetTextureID()); name != 0)
    {
        GLApiWrapper& api = *context.gl;
        api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        api.glBindTexture(GL_TEXTURE_2D, name);
        api.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        api.glBindTexture(GL_TEXTURE_2D, 0);
    }
    else
        error = "no GL texture";
    if (!error.empty())
    {
        context.Log("%s: \"Deferred Reflections\" cannot be read back: %s\n", kRenderPathsTag, error.c_str());
        return false;
    }
    int64_t whole = 0, none = 0, between = 0;
    for (size_t i = 3; i < texels.size(); i += 4)
    {
        if (texels[i] >= 0.99f)
            ++whole;
        else if (texels[i] <= 0.01f)
            ++none;
        else
            ++between;
    }
    context.Log("%s: \"Deferred Reflections\" %lld texels weighted 1, %lld 0, %lld between\n", kRenderPathsTag, (long long)whole,
        (long long)none, (long long)between);
    return true;
}

bool ReadRenderPathsResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_RenderPaths.deferred, context.width, context.height);
    return !s_RenderPaths.deferred.empty() && CheckRenderPathsDeferredDepth(context) && CheckRenderPathsLegacyStencil(context)
        && CheckRenderPathsReflections(context)
        && WriteSceneImage(context.outFolder + "/forward.png", ImageFromBottomUpRows(s_RenderPaths.forward, context.width, context.height))
        && WriteRenderPathsDepthNormals(context, s_RenderPaths.forwardDepthNormals, "depthnormals_forward.png")
        && WriteRenderPathsDepthNormals(context, s_RenderPaths.legacyDepthNormals, "depthnormals_legacy.png")
        && WriteRenderPathsDepthNormals(context, s_RenderPaths.deferredDepthNormals, "depthnormals_deferred.png");
}

/// Vulkan: the deferred frame, after its reflection weights are counted and the three frames'
/// depth-normals textures written.
bool ReadRenderPathsVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_RenderPaths.deferred, context.width, context.height);
    return !s_RenderPaths.deferred.empty() && CheckRenderPathsReflections(context)
        && WriteRenderPathsDepthNormals(context, s_RenderPaths.forwardDepthNormals, "depthnormals_forward.png")
        && WriteRenderPathsDepthNormals(context, s_RenderPaths.legacyDepthNormals, "depthnormals_legacy.png")
        && WriteRenderPathsDepthNormals(context, s_RenderPaths.deferredDepthNormals, "depthnormals_deferred.png");
}

bool DrawRenderPathsReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawRenderPathsReferences(context, image, DrawSampleGameGL);
}

bool DrawRenderPathsVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    return DrawRenderPathsReferences(context, image, DrawSampleGameVulkan);
}

/// The "stencil" scene's result: the deferred frame, after both deferred paths' stencils are
/// counted (on either device).
bool ReadStencilResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_RenderPaths.deferred, context.width, context.height);
    return !s_RenderPaths.deferred.empty() && CheckRenderPathsLegacyStencil(context)
        && CheckRenderPathsStencil(context, kRenderPathDeferredShading);
}

void FinishRenderPaths(GfxSceneContext& context)
{
    RenderPathsScene& scene = s_RenderPaths;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    for (GameObject* light : scene.lights)
        if (light != nullptr)
            DestroyGameObject(*light);
    if (scene.cookie != nullptr)
        DestroyObjectInstance(scene.cookie);
    if (scene.lampCookie != nullptr)
        DestroyObjectInstance(scene.lampCookie);
    if (scene.reflectionProbe != nullptr)
        DestroyGameObject(*scene.reflectionProbe);
    if (scene.reflectionCube != nullptr)
        DestroyObjectInstance(scene.reflectionCube);
    if (scene.madeReflectionProbes)
        DestroyReflectionProbes();
    for (RenderTexture* held : scene.heldTargets)
        GetTempRenderTexturePool()->ReleaseTempBuffer(held);
    for (GameObject*& object : scene.stencilObjects)
        if (object != nullptr)
            DestroyGfxSceneCubeObject(object);
    if (scene.darkMaterial != nullptr)
        DestroyObjectInstance(scene.darkMaterial);
    if (scene.stencilScene && context.device != nullptr)
        context.device->SetGlobalStencilRefBits(0);
    DestroyGfxSceneCubes(context, scene.objects.objects, {&scene.objects.material, 1}, scene.objects.cube);
    for (RenderTexture* target : scene.madeTargets)
        DestroyObjectInstance(target);
    if (scene.ownsLightManager)
        DestroyLightManager();
    if (scene.objects.madeBuiltinTextures)
        DestroyBuiltinTextures();
    RestoreRenderPathsLitSettings(scene.settings);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialCopyDepth});
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    s_RenderPaths = RenderPathsScene();
}
} // namespace

extern const GfxScene kSceneRenderPaths;
const GfxScene kSceneRenderPaths = {kRenderPathsTag,
    "a ground and a cube in \"Sample/Lit\" under a directional, two point and a cookied spot light with shadows, drawn by the camera on the "
    "forward and the deferred shading paths; the reference is the scene's table drawn by raw GL or the harness's Vulkan path, "
    "shadows by ray tests",
    &RunRenderPaths, &ReadRenderPathsResult, &DrawRenderPathsReference, &FinishRenderPaths, &DrawRenderPathsVulkanReference, false, false,
    &ReadRenderPathsVulkanResult};

extern const GfxScene kSceneRenderPathsHDR;
const GfxScene kSceneRenderPathsHDR = {"render-paths-hdr",
    "the render-paths scene with an HDR camera: the G-buffer and the lights add into the camera's floating-point target, "
    "which no final pass decodes; the reference is the scene's table drawn as for render-paths",
    &RunRenderPathsHDR, &ReadRenderPathsResult, &DrawRenderPathsReference, &FinishRenderPaths, &DrawRenderPathsVulkanReference, false,
    false, &ReadRenderPathsVulkanResult};

extern const GfxScene kSceneStencil;
const GfxScene kSceneStencil = {"stencil",
    "the render-paths scene with a tower beyond the shadow distance, a post and a pebble, on layers the lamp or the glow leaves "
    "unlit, and reserved stencil bits on the device, whose legacy and deferred shading frames' stencils are read back (raw GL, or "
    "the harness's own Vulkan copy of the stencil aspect), counted by value and compared with the tags the scene's table gives; "
    "the frame is the deferred one against the render-paths reference with the three",
    &RunStencil, &ReadStencilResult, &DrawRenderPathsReference, &FinishRenderPaths, &DrawRenderPathsVulkanReference, false, false,
    &ReadStencilResult};

extern const GfxScene kSceneStencilHDR;
const GfxScene kSceneStencilHDR = {"stencil-hdr",
    "the stencil scene with an HDR camera, whose stencils are read from the floating-point target the camera stack drew each "
    "deferred path's frame over; the frame is the deferred one against the render-paths-hdr reference with the three objects",
    &RunStencilHDR, &ReadStencilResult, &DrawRenderPathsReference, &FinishRenderPaths, &DrawRenderPathsVulkanReference, false, false,
    &ReadStencilResult};
