// Scene "per-object-lighting" (GL core and Vulkan): sixteen unit cubes in a 4 x 4 grid ten units in
// front of the camera (at the origin, looking down +z, 60 degrees), drawn by the camera path with
// one material of "Test/LitProbe": each cube's colour is its light-probe SH at the face's normal,
// plus the main directional light's colour times the cosine to its direction, plus three point
// lights that are never drawn per pixel and so reach every cube as its vertex lights. The bottom
// row samples no probes: it draws with the scene's custom ambient probe plus its lightmap, each
// cube one texel of a 4 x 1 point-filtered lightmap (the lightmap variant "LIGHTMAP_ON", its scale
// and offset taking every point to the texel's centre). The second row draws through a light probe
// proxy volume over the lattice (the SH's constant and linear terms from its texture at the point
// drawn). The other twelve cubes sit on the front layer of a 4 x 4 x 2 lattice of light probes,
// each probe's coefficients its own, so that each draws with the SH of the probe at its centre,
// which the camera's queue build samples. The top row also sits in the box of a reflection probe
// whose custom cubemap has one colour per face, stored RGBM (range 5); each of its cubes adds the
// face at its normal, decoded by the probe's decode vector (5 x intensity x alpha); the other cubes
// add the default reflection, the built-in black cube.
//
// The reference (both devices) is computed on the CPU with the harness's own double-precision
// formulas from the same probe coefficients, ambient probe, lightmap and lights: for each pixel the
// nearest cube the ray through its centre meets, the normal of the face it meets there, the
// irradiance polynomial c0 + c1 y + c2 z + c3 x + c4 xy + c5 yz + c6 (3 z^2 - 1) + c7 xz +
// c8 (x^2 - y^2) of the cube's coefficients at that normal, plus its lightmap texel, plus its
// reflection cubemap's face at the normal (rgb x alpha x 5 x intensity), plus the main
// light's colour times intensity times the cosine to the direction opposite its forward axis, plus
// each point light's colour times the cosine to it over 1 + d^2 (25 / range^2) at the point met.
// "edges.png" marks the pixels within one pixel of a cube's outline or of an edge between two of
// its faces. Log lines (checked by the tests):
//   "per-object-lighting: N cubes, M probe-lit (V through the proxy volume, R with a reflection
//     probe), L lightmapped"
//   "per-object-lighting: centre pixels within D of the reference" (the largest channel difference
//     at the sixteen cubes' centre pixels)
//   "per-object-lighting: light values N of 16 texels equal bit for bit" (the values pass: a
//     second camera draws one large cube of "Test/LitProbeValues" on layer 8 into a 16 x 1 RGBA32F
//     target; its texels, read back, against the values the harness computes from the light
//     formulas; the first texel that differs follows on a line of its own)
//   "per-object-lighting: draw calls C, batches B, set-pass calls S, runs predicted R" (R the
//     batcher's runs as the harness predicts them: each run is one draw)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/Tests/LightProbeTestGrid.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/LitProbeFixtureShader.h"

namespace
{
constexpr const char* kPerObjectTag = "per-object-lighting";
constexpr int32_t kPerObjectGrid = 4;
constexpr int32_t kPerObjectCubeCount = kPerObjectGrid * kPerObjectGrid;
constexpr double kPerObjectSpacing = 1.5;
constexpr double kPerObjectDepth = 10.0;
// The grid sits a little off the view's axis, so that no face edge projects within a tenth of a
// pixel of a pixel centre at 256 x 256, where the two devices may break a tie between two faces
// differently.
constexpr double kPerObjectOffset[2] = {0.047, 0.047};
constexpr float kPerObjectFieldOfView = 60.0f;
constexpr float kPerObjectNear = 1.0f;
constexpr float kPerObjectFar = 30.0f;
constexpr float kPerObjectBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kPerObjectLayer = 0;
// Pixels this close to an outline, or whose face point lies this close (in the cube's own units)
// to an edge between two faces, are left out: one pixel is about 0.05 units at the cubes' depth.
constexpr double kPerObjectEdgeDistance = 1.0;
constexpr double kPerObjectFaceEdge = 0.08;
// The main light: its colour and intensity, and its pose (its forward axis points away from the
// camera, a little to the right and down, so the front, left and top faces each see it).
constexpr float kPerObjectLightColor[3] = {0.5f, 0.4f, 0.3f};
constexpr float kPerObjectLightIntensity = 1.0f;
const GfxSceneCubePose kPerObjectLightPose = {{0.0, 0.0, 0.0}, {1.0, -0.6, 0.0}, 40.0, 1.0};
// Three point lights in front of and above the grid, each reaching every cube and never drawn per
// pixel (render mode 2), so that the forward split gives every cube the same three vertex lights.
struct PerObjectPointLight
{
    double position[3];
    float color[3];
    float range;
};
constexpr int32_t kPerObjectPointLightCount = 3;
constexpr PerObjectPointLight kPerObjectPointLights[kPerObjectPointLightCount] = {
    {{-3.0, 2.0, 7.0}, {0.4f, 0.2f, 0.1f}, 12.0f},
    {{3.0, -1.0, 8.0}, {0.1f, 0.3f, 0.4f}, 12.0f},
    {{0.0, 3.5, 12.0}, {0.3f, 0.3f, 0.1f}, 12.0f},
};
constexpr int32_t kPerObjectNeverPerPixel = 2;
// The values pass: a camera of its own drawing one large cube of "Test/LitProbeValues" on a layer of
// its own into a 16 x 1 RGBA32F target, each texel one light value the cube was drawn with.
constexpr uint32_t kPerObjectValuesLayer = 8;
constexpr int32_t kPerObjectValuesWidth = 16;
constexpr float kPerObjectValuesNear = 0.5f;
const GfxSceneCubePose kPerObjectValuesCube = {{0.0, 0.0, 11.0}, {0.0, 1.0, 0.0}, 0.0, 20.0};
const GfxSceneCubeView kPerObjectView = {{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, 1.0}, kPerObjectFieldOfView};

// The lightmap: one texel per cube of the bottom row, each cube's scale and offset (0, 0, u, v)
// taking every point of it to its texel's centre; point filtered, so the cube adds that texel.
constexpr int32_t kPerObjectLightmapWidth = kPerObjectGrid;
constexpr uint8_t kPerObjectLightmapTexels[kPerObjectLightmapWidth][3] = {{150, 30, 20}, {20, 140, 40}, {30, 40, 160},
    {120, 110, 10}};
constexpr int32_t kPerObjectLightmapsNonDirectional = 0;
// The light probe proxy volume of the second row: a custom box whose corners are the outer probes
// of the lattice, at 4 x 4 x 2 cells, so that (probes at the cells' corners) each cell's probe is a
// lattice probe; the cubes sample its texture at the point drawn.
constexpr int32_t kPerObjectVolumeResolution[3] = {kPerObjectGrid, kPerObjectGrid, 2};
constexpr int32_t kPerObjectCustomResolution = 1;
// The reflection probe of the top row: a custom cube probe whose box holds that row alone, its
// cubemap 4 x 4 per face, each face one colour (faces +x, -x, +y, -y, +z, -z) in RGBM of range 5
// (the encoding's alpha scales the colour), sampled at the normal so that each face of a cube
// shows one texel's colour.
constexpr int32_t kPerObjectReflectionRow = 3;
constexpr int32_t kPerObjectReflectionFaceSize = 4;
constexpr uint8_t kPerObjectReflectionFaces[kCubemapFaceCount][4] = {{60, 20, 10, 40}, {10, 60, 20, 40}, {20, 10, 60, 40},
    {50, 50, 10, 30}, {10, 50, 50, 30}, {50, 10, 50, 50}};
constexpr int32_t kPerObjectRGBMRangeFive = 2;
constexpr double kPerObjectRGBMRange = 5.0;
constexpr float kPerObjectReflectionIntensity = 0.9f;
constexpr int32_t kPerObjectCubeProbe = 0;

/// Cube i: column i % 4 from the left, row i / 4 from the bottom; row 0 is lightmapped and samples
/// no probes.
GfxSceneCubePose PerObjectCubePose(int32_t index)
{
    const double x = (double(index % kPerObjectGrid) - 1.5) * kPerObjectSpacing + kPerObjectOffset[0];
    const double y = (double(index / kPerObjectGrid) - 1.5) * kPerObjectSpacing + kPerObjectOffset[1];
    return {{x, y, kPerObjectDepth}, {0.0, 1.0, 0.0}, 0.0, 1.0};
}

bool PerObjectCubeUsesProbes(int32_t index)
{
    return index >= kPerObjectGrid;
}

bool PerObjectCubeIsLightmapped(int32_t index)
{
    return index < kPerObjectGrid;
}

bool PerObjectCubeUsesVolume(int32_t index)
{
    return index >= kPerObjectGrid && index < 2 * kPerObjectGrid;
}

bool PerObjectCubeUsesReflectionProbe(int32_t index)
{
    return index / kPerObjectGrid == kPerObjectReflectionRow;
}

/// The lattice's probe at (x, y, z).
int32_t PerObjectLatticeProbe(int32_t x, int32_t y, int32_t z)
{
    return x + kPerObjectGrid * (y + kPerObjectGrid * z);
}

/// The lattice probes' first corner and spacing, the volume's box centre and half size.
Vector3f PerObjectLatticeOrigin()
{
    return Vector3f(float(-1.5 * kPerObjectSpacing + kPerObjectOffset[0]), float(-1.5 * kPerObjectSpacing + kPerObjectOffset[1]),
        float(kPerObjectDepth));
}

/// The lightmap scale and offset of cube `index` of the bottom row: every uv to its texel's centre.
Vector4f PerObjectLightmapST(int32_t index)
{
    return Vector4f(0.0f, 0.0f, (float(index) + 0.5f) / float(kPerObjectLightmapWidth), 0.5f);
}

/// The probe coefficients: the lattice's probe p gets a constant term of its own per channel and
/// small linear and quadratic terms, so that every probe-lit cube draws within the byte range.
SphericalHarmonicsL2 PerObjectProbeCoefficients(int32_t probe)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    for (int32_t channel = 0; channel < 3; ++channel)
    {
        float* c = sh.GetChannel(channel);
        c[0] = 0.12f + 0.03f * float((probe * 5 + channel * 3) % 9);
        for (int32_t k = 1; k < 4; ++k)
            c[k] = 0.02f * float((probe + 2 * k + channel) % 5 - 2);
        for (int32_t k = 4; k < 9; ++k)
            c[k] = 0.01f * float((probe * 3 + k + channel) % 5 - 2);
    }
    return sh;
}

SphericalHarmonicsL2 PerObjectAmbientProbe()
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    const float constant[3] = {0.30f, 0.22f, 0.16f};
    for (int32_t channel = 0; channel < 3; ++channel)
    {
        sh.GetChannel(channel)[0] = constant[channel];
        sh.GetChannel(channel)[3] = 0.04f;
        sh.GetChannel(channel)[6] = -0.02f;
    }
    return sh;
}

struct PerObjectLightingScene
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* litShader = nullptr;
    Material* material = nullptr;
    Mesh* cube = nullptr;
    GameObject* cubes[kPerObjectCubeCount] = {};
    /// The main light, then the point lights.
    GameObject* lights[1 + kPerObjectPointLightCount] = {};
    Camera* camera = nullptr;
    LightProbeTestGrid grid;
    LightProbes* probes = nullptr;
    LightmapSettings* lightmaps = nullptr;
    RenderSettings* renderSettings = nullptr;
    Object* previousLightmaps = nullptr;
    Object* previousRenderSettings = nullptr;
    bool ownsLightManager = false;
    std::vector<uint8_t> frame;
    Shader* valuesShader = nullptr;
    Material* valuesMaterial = nullptr;
    GameObject* valuesCube = nullptr;
    Camera* valuesCamera = nullptr;
    std::vector<RenderTexture*> targets;
    RenderTexture* valuesTarget = nullptr;
    Texture2D* valuesRead = nullptr;
    Texture2D* lightmap = nullptr;
    GraphicsSettings* graphics = nullptr;
    Object* previousGraphics = nullptr;
    GameObject* volume = nullptr;
    bool madeVolumeManager = false;
    bool madeBuiltinTextures = false;
    GameObject* reflectionProbe = nullptr;
    Cubemap* reflectionCube = nullptr;
    bool madeReflectionProbes = false;
} s_PerObject;

/// The lattice's probe at cube `index`'s centre (the front layer is probes 0 to 15).
int32_t PerObjectCubeProbe(int32_t index)
{
    return index;
}

/// The coefficients cube `index` draws with.
SphericalHarmonicsL2 PerObjectCubeSH(int32_t index)
{
    return PerObjectCubeUsesProbes(index) ? PerObjectProbeCoefficients(PerObjectCubeProbe(index)) : PerObjectAmbientProbe();
}

/// The colour (0 to 1 per channel, unclamped) the harness expects at world point `point` on the
/// face of cube `index` whose outward normal is `normal`.
std::array<double, 3> PerObjectExpectedColor(int32_t index, const std::array<double, 3>& normal, const double point[3])
{
    const SphericalHarmonicsL2 sh = PerObjectCubeSH(index);
    const double x = normal[0], y = normal[1], z = normal[2];
    const GfxSceneCubeMatrix light = GfxSceneCubeModelMatrix(kPerObjectLightPose);
    // Towards the light: the opposite of its forward axis (the model's third column).
    const double toLight[3] = {-light[2], -light[6], -light[10]};
    const double cosine = std::max(0.0, x * toLight[0] + y * toLight[1] + z * toLight[2]);
    std::array<double, 3> color {};
    // A volume-lit cube takes the constant and linear terms from the volume at the point: each
    // lattice probe's, trilinearly weighted over the cells about the point, clamped to the outer
    // cells as the texture's edges clamp.
    double linear[3] = {};
    if (PerObjectCubeUsesVolume(index))
    {
        const Vector3f origin = PerObjectLatticeOrigin();
        int32_t cell[3][2] = {};
        double weight[3][2] = {};
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const double t = std::clamp((point[axis] - double(origin[axis])) / kPerObjectSpacing, 0.0,
                double(kPerObjectVolumeResolution[axis] - 1));
            cell[axis][0] = std::min(int32_t(t), kPerObjectVolumeResolution[axis] - 1);
            cell[axis][1] = std::min(cell[axis][0] + 1, kPerObjectVolumeResolution[axis] - 1);
            weight[axis][1] = t - double(cell[axis][0]);
            weight[axis][0] = 1.0 - weight[axis][1];
        }
        for (int32_t corner = 0; corner < 8; ++corner)
        {
            const int32_t cx = corner & 1, cy = (corner >> 1) & 1, cz = corner >> 2;
            const double w = weight[0][cx] * weight[1][cy] * weight[2][cz];
            const SphericalHarmonicsL2 probe =
                PerObjectProbeCoefficients(PerObjectLatticeProbe(cell[0][cx], cell[1][cy], cell[2][cz]));
            for (int32_t channel = 0; channel < 3; ++channel)
            {
                const float* c = probe.GetChannel(channel);
                linear[channel] += w * (double(c[0]) - double(c[6]) + double(c[1]) * y + double(c[2]) * z + double(c[3]) * x);
            }
        }
    }
    for (int32_t channel = 0; channel < 3; ++channel)
    {
        const float* c = sh.GetChannel(channel);
        const double constantAndLinear = PerObjectCubeUsesVolume(index)
            ? linear[channel]
            : double(c[0]) - double(c[6]) + double(c[1]) * y + double(c[2]) * z + double(c[3]) * x;
        const double irradiance = constantAndLinear + double(c[4]) * x * y + double(c[5]) * y * z + double(c[6]) * 3.0 * z * z +
            double(c[7]) * x * z + double(c[8]) * (x * x - y * y);
        color[size_t(channel)] =
            irradiance + double(kPerObjectLightColor[channel]) * double(kPerObjectLightIntensity) * cosine;
    }
    if (PerObjectCubeIsLightmapped(index))
        for (int32_t channel = 0; channel < 3; ++channel)
            color[size_t(channel)] += double(kPerObjectLightmapTexels[index][channel]) / 255.0;
    // The reflection cubemap's face the normal points at, RGBM decoded: the colour times the alpha
    // times the range and the probe's intensity (the gamma colour space converts neither).
    if (PerObjectCubeUsesReflectionProbe(index))
    {
        int32_t face = 0;
        for (int32_t axis = 0; axis < 3; ++axis)
            if (normal[size_t(axis)] != 0.0)
                face = 2 * axis + (normal[size_t(axis)] < 0.0 ? 1 : 0);
        const uint8_t* texel = kPerObjectReflectionFaces[face];
        const double scale = kPerObjectRGBMRange * double(kPerObjectReflectionIntensity) * double(texel[3]) / 255.0;
        for (int32_t channel = 0; channel < 3; ++channel)
            color[size_t(channel)] += scale * double(texel[channel]) / 255.0;
    }
    // Each vertex light: its colour times the cosine to it over 1 + d^2 (25 / range^2).
    for (const PerObjectPointLight& light : kPerObjectPointLights)
    {
        const double toLight[3] = {light.position[0] - point[0], light.position[1] - point[1], light.position[2] - point[2]};
        const double distanceSquared = toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2];
        const double towards =
            std::max(0.0, (x * toLight[0] + y * toLight[1] + z * toLight[2]) / std::sqrt(distanceSquared));
        const double weight = towards / (1.0 + distanceSquared * 25.0 / (double(light.range) * double(light.range)));
        for (int32_t channel = 0; channel < 3; ++channel)
            color[size_t(channel)] += double(light.color[channel]) * weight;
    }
    return color;
}

uint8_t PerObjectByte(double value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

/// What the pixel centre (x, y up) shows: the nearest cube's face colour, or the background; true
/// when the pixel lies next to an outline or a face edge.
bool ShadePerObjectPixel(double px, double py, int32_t width, int32_t height, uint8_t rgb[3], int32_t* cubeOut = nullptr)
{
    // The cubes' outlines depend on the frame's size alone: made once per size, not per pixel
    // (which was most of the scene's run under the address sanitizer).
    thread_local int32_t s_HullWidth = 0;
    thread_local int32_t s_HullHeight = 0;
    thread_local std::vector<std::vector<GfxSceneCubePoint>> s_Hulls;
    if (s_Hulls.empty() || s_HullWidth != width || s_HullHeight != height)
    {
        s_Hulls.clear();
        for (int32_t index = 0; index < kPerObjectCubeCount; ++index)
            s_Hulls.push_back(GfxSceneCubeHull(PerObjectCubePose(index), kPerObjectView, width, height));
        s_HullWidth = width;
        s_HullHeight = height;
    }
    double nearest = 0.0;
    int32_t hit = -1;
    bool edge = false;
    for (int32_t index = 0; index < kPerObjectCubeCount; ++index)
    {
        const GfxSceneCubePose pose = PerObjectCubePose(index);
        const std::vector<GfxSceneCubePoint>& hull = s_Hulls[size_t(index)];
        edge = edge || std::fabs(GfxSceneCubeSignedDistance(hull, px, py)) <= kPerObjectEdgeDistance;
        const double depth = GfxSceneCubeRayDepth(pose, kPerObjectView, px, py, width, height);
        if (depth > 0.0 && (hit < 0 || depth < nearest))
        {
            nearest = depth;
            hit = index;
        }
    }
    if (cubeOut != nullptr)
        *cubeOut = hit;
    for (int32_t channel = 0; channel < 3; ++channel)
        rgb[channel] = PerObjectByte(kPerObjectBackground[channel]);
    if (hit < 0)
        return edge;
    // The point met, in the cube's own space (the cubes are neither turned nor scaled), picks the
    // face: its largest coordinate.
    const double tanHalf = std::tan(double(kPerObjectFieldOfView) * 3.14159265358979323846 / 360.0);
    const double aspect = double(width) / double(height);
    const GfxSceneCubePose pose = PerObjectCubePose(hit);
    const double point[3] = {(2.0 * px / width - 1.0) * tanHalf * aspect * nearest - pose.position[0],
        (2.0 * py / height - 1.0) * tanHalf * nearest - pose.position[1], nearest - pose.position[2]};
    int32_t axis = 0;
    for (int32_t a = 1; a < 3; ++a)
        if (std::fabs(point[a]) > std::fabs(point[axis]))
            axis = a;
    for (int32_t a = 0; a < 3; ++a)
        edge = edge || (a != axis && std::fabs(point[a]) > 0.5 - kPerObjectFaceEdge);
    std::array<double, 3> normal {};
    normal[size_t(axis)] = point[axis] > 0.0 ? 1.0 : -1.0;
    const double world[3] = {point[0] + pose.position[0], point[1] + pose.position[1], point[2] + pose.position[2]};
    const std::array<double, 3> color = PerObjectExpectedColor(hit, normal, world);
    for (int32_t channel = 0; channel < 3; ++channel)
        rgb[channel] = PerObjectByte(color[size_t(channel)]);
    return edge;
}

/// The top row's reflection probe: a custom cube probe over that row alone, with the RGBM
/// cubemap of one colour per face.
bool MakePerObjectReflectionProbe(GfxSceneContext& context)
{
    PerObjectLightingScene& scene = s_PerObject;
    scene.madeReflectionProbes = GetReflectionProbes() == nullptr;
    CreateReflectionProbes();
    scene.reflectionCube = static_cast<Cubemap*>(CreateObjectOfType(Cubemap::GetClassTypeRecord()));
    if (scene.reflectionCube == nullptr ||
        !scene.reflectionCube->CreatePixelStorage(kPerObjectReflectionFaceSize, kPerObjectReflectionFaceSize, kTexFormatRGBA32,
            0, kCubemapFaceCount, 1, 0))
    {
        context.Log("%s: the reflection cubemap could not be made\n", kPerObjectTag);
        return false;
    }
    SharedPixelData& pixels = *scene.reflectionCube->GetPixelData();
    for (int32_t face = 0; face < kCubemapFaceCount; ++face)
    {
        uint8_t* texels = pixels.GetBytes() + uint64_t(face) * pixels.m_ImageSize;
        for (int32_t texel = 0; texel < kPerObjectReflectionFaceSize * kPerObjectReflectionFaceSize; ++texel)
            std::memcpy(texels + texel * 4, kPerObjectReflectionFaces[face], 4);
    }
    scene.reflectionCube->SetFilterMode(kTexFilterNearest);
    scene.reflectionCube->SetLightmapFormat(kPerObjectRGBMRangeFive);
    scene.reflectionCube->Apply(false, false);
    scene.reflectionProbe = &CreateGameObject("ReflectionProbe", {"Transform", "ReflectionProbe"});
    auto* probe = static_cast<ReflectionProbe*>(
        FindComponentOfType(*scene.reflectionProbe, *ReflectionProbe::GetClassTypeRecord()));
    if (probe == nullptr)
    {
        context.Log("%s: the reflection probe could not be added\n", kPerObjectTag);
        return false;
    }
    // The box holds the row with a quarter of the gap between rows to spare above and below, so
    // that the row below never meets it.
    const GfxSceneCubePose row = PerObjectCubePose(kPerObjectReflectionRow * kPerObjectGrid);
    const GfxSceneCubePose centre = {{kPerObjectOffset[0], row.position[1], row.position[2]}, {0.0, 1.0, 0.0}, 0.0, 1.0};
    PlaceGfxSceneCubeObject(*scene.reflectionProbe, centre);
    ReflectionProbeSettings& settings = probe->GetSettings();
    settings.m_Type = kPerObjectCubeProbe;
    settings.m_BoxSize = Vector3f(float(kPerObjectGrid * kPerObjectSpacing), float(1.0 + 0.5 * (kPerObjectSpacing - 1.0)), 2.0f);
    settings.m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    settings.m_IntensityMultiplier = kPerObjectReflectionIntensity;
    probe->SetMode(kReflectionProbeCustom);
    probe->SetCustomBakedTexture(scene.reflectionCube->GetInstanceID());
    return true;
}

bool InstallPerObjectLighting(GfxSceneContext& context)
{
    PerObjectLightingScene& scene = s_PerObject;
    FillGlobalManagerTableTypes();
    scene.grid = MakeLightProbeTestGrid(kPerObjectGrid, kPerObjectGrid, 2, float(kPerObjectSpacing), PerObjectLatticeOrigin());
    for (size_t probe = 0; probe < scene.grid.coefficients.size(); ++probe)
        scene.grid.coefficients[probe] = PerObjectProbeCoefficients(int32_t(probe));
    scene.probes = static_cast<LightProbes*>(CreateObjectOfType(LightProbes::GetClassTypeRecord()));
    scene.lightmaps = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
    scene.renderSettings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    if (scene.probes == nullptr || scene.lightmaps == nullptr || scene.renderSettings == nullptr ||
        !LoadLightProbeTestGrid(*scene.probes, scene.grid))
    {
        context.Log("%s: the probes or the settings could not be made\n", kPerObjectTag);
        return false;
    }
    scene.lightmaps->SetLightProbes(scene.probes);
    scene.lightmap = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (scene.lightmap == nullptr || !scene.lightmap->CreatePixelStorage(kPerObjectLightmapWidth, 1, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        context.Log("%s: the lightmap could not be made\n", kPerObjectTag);
        return false;
    }
    uint8_t* texels = scene.lightmap->GetPixelData()->GetBytes();
    for (int32_t texel = 0; texel < kPerObjectLightmapWidth; ++texel)
    {
        for (int32_t channel = 0; channel < 3; ++channel)
            texels[texel * 4 + channel] = kPerObjectLightmapTexels[texel][channel];
        texels[texel * 4 + 3] = 255;
    }
    scene.lightmap->SetFilterMode(kTexFilterNearest);
    scene.lightmap->Apply(false, false);
    LightmapData entry;
    entry.lightmap = scene.lightmap->GetInstanceID();
    scene.lightmaps->SetLightmaps(&entry, 1);
    scene.lightmaps->SetLightmapsMode(kPerObjectLightmapsNonDirectional);
    scene.renderSettings->SetAmbientMode(RenderSettings::kAmbientCustomProbe);
    scene.renderSettings->SetAmbientProbe(PerObjectAmbientProbe());
    // The proxy volumes run where the graphics tier allows them.
    scene.graphics = static_cast<GraphicsSettings*>(CreateObjectOfType(GraphicsSettings::GetClassTypeRecord()));
    if (scene.graphics == nullptr)
        return false;
    for (int32_t tier = 0; tier < 3; ++tier)
        scene.graphics->GetTierSettings(tier).enableLPPV = true;
    scene.previousGraphics = GetGlobalManagerByIndex(kGlobalManagerGraphicsSettings);
    SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.graphics);
    if (GetLightProbeProxyVolumeManager() == nullptr)
    {
        InitializeLightProbeProxyVolumeManager();
        scene.madeVolumeManager = true;
    }
    // The cubes without a volume bind the default 3D texture in its place, as the player's would.
    if (GetBuiltinWhiteTexture() == nullptr)
    {
        CreateBuiltinTextures();
        scene.madeBuiltinTextures = true;
    }
    scene.volume = &CreateGameObject("ProbeVolume", {"Transform", "LightProbeProxyVolume"});
    auto* volume = static_cast<LightProbeProxyVolume*>(
        FindComponentOfType(*scene.volume, *LightProbeProxyVolume::GetClassTypeRecord()));
    if (volume == nullptr)
    {
        context.Log("%s: the proxy volume could not be added\n", kPerObjectTag);
        return false;
    }
    const Vector3f origin = PerObjectLatticeOrigin();
    const Vector3f size(float(3.0 * kPerObjectSpacing), float(3.0 * kPerObjectSpacing), float(kPerObjectSpacing));
    const GfxSceneCubePose volumePose = {
        {double(origin.x + 0.5f * size.x), double(origin.y + 0.5f * size.y), double(origin.z + 0.5f * size.z)},
        {0.0, 1.0, 0.0}, 0.0, 1.0};
    PlaceGfxSceneCubeObject(*scene.volume, volumePose);
    volume->SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    volume->SetBoundingBoxSize(size);
    volume->SetBoundingBoxOrigin(Vector3f(0.0f, 0.0f, 0.0f));
    volume->SetResolutionMode(kPerObjectCustomResolution);
    volume->SetResolution(uint32_t(kPerObjectVolumeResolution[0]), uint32_t(kPerObjectVolumeResolution[1]),
        uint32_t(kPerObjectVolumeResolution[2]));
    if (!MakePerObjectReflectionProbe(context))
        return false;
    scene.previousLightmaps = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
    scene.previousRenderSettings = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, scene.lightmaps);
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, scene.renderSettings);
    return true;
}

/// An active light of `type` named `name` at `pose`; null (logged) when its Light did not attach.
Light* MakePerObjectLight(GfxSceneContext& context, const char* name, int32_t type, const GfxSceneCubePose& pose,
    const float color[3], GameObject*& holder)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, {"Transform", "Light"});
    holder = &gameObject;
    auto* light = static_cast<Light*>(FindComponentOfType(gameObject, *Light::GetClassTypeRecord()));
    if (light == nullptr)
    {
        context.Log("%s: the Light of %s did not attach\n", kPerObjectTag, name);
        return nullptr;
    }
    light->Reset();
    light->SetType(type);
    light->SetColor(ColorRGBAf(color[0], color[1], color[2], 1.0f));
    light->SetIntensity(kPerObjectLightIntensity);
    gameObject.SetLayer(kPerObjectLayer);
    PlaceGfxSceneCubeObject(gameObject, pose);
    light->SetEnabled(true);
    return light;
}

bool MakePerObjectLights(GfxSceneContext& context)
{
    PerObjectLightingScene& scene = s_PerObject;
    scene.ownsLightManager = GetLightManager() == nullptr;
    CreateLightManager();
    if (MakePerObjectLight(context, "Sun", kLightDirectional, kPerObjectLightPose, kPerObjectLightColor, scene.lights[0]) ==
        nullptr)
        return false;
    for (int32_t i = 0; i < kPerObjectPointLightCount; ++i)
    {
        const PerObjectPointLight& point = kPerObjectPointLights[i];
        const GfxSceneCubePose pose = {{point.position[0], point.position[1], point.position[2]}, {0.0, 1.0, 0.0}, 0.0, 1.0};
        Light* light = MakePerObjectLight(context, "Lamp", kLightPoint, pose, point.color, scene.lights[i + 1]);
        if (light == nullptr)
            return false;
        light->SetRange(point.range);
        light->EnsureUniqueLightData().m_RenderMode = kPerObjectNeverPerPixel;
    }
    for (GameObject* light : scene.lights)
        light->Activate();
    return true;
}

bool MakePerObjectCubes(GfxSceneContext& context)
{
    PerObjectLightingScene& scene = s_PerObject;
    scene.cube = MakeGfxSceneCubeMesh(true, true);
    scene.material = Material::CreateMaterial(scene.litShader, 0);
    if (scene.cube == nullptr || scene.material == nullptr)
        return false;
    for (int32_t index = 0; index < kPerObjectCubeCount; ++index)
    {
        core::string error;
        scene.cubes[index] =
            MakeGfxSceneCubeObject("Cube", kPerObjectLayer, PerObjectCubePose(index), *scene.cube, *scene.material, error);
        if (scene.cubes[index] == nullptr)
        {
            context.Log("%s: a component did not attach: %s\n", kPerObjectTag, error.c_str());
            return false;
        }
        auto* renderer = static_cast<Renderer*>(FindComponentOfType(*scene.cubes[index], *Renderer::GetClassTypeRecord()));
        if (renderer == nullptr)
            continue;
        renderer->SetLightProbeUsage(PerObjectCubeUsesVolume(index)   ? kLightProbeUsageProxyVolume
                                     : PerObjectCubeUsesProbes(index) ? kLightProbeUsageBlendProbes
                                                                      : kLightProbeUsageOff);
        if (PerObjectCubeUsesVolume(index))
            renderer->SetLightProbeVolumeOverride(scene.volume->GetInstanceID());
        renderer->SetReflectionProbeUsage(
            PerObjectCubeUsesReflectionProbe(index) ? kReflectionProbeUsageBlend : kReflectionProbeUsageOff);
        if (PerObjectCubeIsLightmapped(index))
        {
            renderer->SetLightmapIndex(0, 0);
            renderer->SetLightmapScaleOffset(PerObjectLightmapST(index), 0);
        }
    }
    int32_t probeLit = 0;
    for (int32_t index = 0; index < kPerObjectCubeCount; ++index)
        probeLit += PerObjectCubeUsesProbes(index) ? 1 : 0;
    int32_t lightmapped = 0, volumeLit = 0, reflecting = 0;
    for (int32_t index = 0; index < kPerObjectCubeCount; ++index)
    {
        lightmapped += PerObjectCubeIsLightmapped(index) ? 1 : 0;
        volumeLit += PerObjectCubeUsesVolume(index) ? 1 : 0;
        reflecting += PerObjectCubeUsesReflectionProbe(index) ? 1 : 0;
    }
    context.Log("%s: %d cubes, %d probe-lit (%d through the proxy volume, %d with a reflection probe), %d lightmapped\n",
        kPerObjectTag, kPerObjectCubeCount, probeLit, volumeLit, reflecting, lightmapped);
    return true;
}

/// The largest channel difference between the frame (rows bottom first) and the reference at
/// the cubes' centre pixels.
int32_t PerObjectCentreDifference(const GfxSceneContext& context, const std::vector<uint8_t>& frame)
{
    int32_t largest = 0;
    for (int32_t index = 0; index < kPerObjectCubeCount; ++index)
    {
        const GfxSceneCubePose pose = PerObjectCubePose(index);
        const std::vector<GfxSceneCubePoint> hull = GfxSceneCubeHull(pose, kPerObjectView, context.width, context.height);
        double cx = 0.0, cy = 0.0;
        for (const GfxSceneCubePoint& point : hull)
        {
            cx += point.x / double(hull.size());
            cy += point.y / double(hull.size());
        }
        const int32_t x = std::clamp(int32_t(cx), 0, context.width - 1);
        const int32_t y = std::clamp(int32_t(cy), 0, context.height - 1);
        uint8_t expected[3];
        ShadePerObjectPixel(x + 0.5, y + 0.5, context.width, context.height, expected);
        const size_t at = (size_t(y) * size_t(context.width) + size_t(x)) * 4;
        if (at + 3 >= frame.size())
            return 255;
        for (int32_t channel = 0; channel < 3; ++channel)
            largest = std::max(largest, std::abs(int32_t(frame[at + size_t(channel)]) - int32_t(expected[channel])));
    }
    return largest;
}

/// The colour a light's shader record holds for colour `c` at the scene's intensity, in the gamma
/// colour space: the final colour's gamma-to-linear of c x intensity per channel, back to gamma.
Vector4f PerObjectRecordColor(const float c[3])
{
    float rgb[3];
    for (int32_t channel = 0; channel < 3; ++channel)
        rgb[channel] = LinearToGammaSpace(GammaToLinearSpace(c[channel] * kPerObjectLightIntensity));
    return Vector4f(rgb[0], rgb[1], rgb[2], 1.0f * kPerObjectLightIntensity);
}

/// The texels the values pass must write, from the light formulas: the vertex lights in order of
/// importance at the cube's centre (positions, factors 25 / range^2, record colours; the empty
/// fourth slot position 0, factor 1, colour 0), the main light's position (-forward, 0) and record
/// colour, and "quelt_WorldToLight", which a directional main light leaves as the block holds it
/// (zero: the device's block starts so, and nothing in the frame sets it); 0 beyond.
std::vector<Vector4f> PerObjectExpectedValues(const Vector3f& mainForward)
{
    std::array<double, kPerObjectPointLightCount> importance {};
    std::array<int32_t, kPerObjectPointLightCount> order {};
    for (int32_t i = 0; i < kPerObjectPointLightCount; ++i)
    {
        const PerObjectPointLight& light = kPerObjectPointLights[i];
        double distanceSquared = 0.0;
        for (int32_t axis = 0; axis < 3; ++axis)
            distanceSquared += (light.position[axis] - kPerObjectValuesCube.position[axis]) *
                (light.position[axis] - kPerObjectValuesCube.position[axis]);
        importance[size_t(i)] = 1.0 / (1.0 + 25.0 * distanceSquared / (double(light.range) * double(light.range)));
        order[size_t(i)] = i;
    }
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return importance[size_t(a)] > importance[size_t(b)]; });
    float position[3][4] = {};
    float factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<Vector4f> values(size_t(kPerObjectValuesWidth), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    for (int32_t slot = 0; slot < kPerObjectPointLightCount; ++slot)
    {
        const PerObjectPointLight& light = kPerObjectPointLights[order[size_t(slot)]];
        for (int32_t axis = 0; axis < 3; ++axis)
            position[axis][slot] = float(light.position[axis]);
        factor[slot] = 25.0f / (light.range * light.range);
        values[size_t(4 + slot)] = PerObjectRecordColor(light.color);
    }
    for (int32_t axis = 0; axis < 3; ++axis)
        values[size_t(axis)] = Vector4f(position[axis][0], position[axis][1], position[axis][2], position[axis][3]);
    values[3] = Vector4f(factor[0], factor[1], factor[2], factor[3]);
    values[8] = Vector4f(-mainForward.x, -mainForward.y, -mainForward.z, 0.0f);
    values[9] = PerObjectRecordColor(kPerObjectLightColor);
    return values;
}

/// Reads the values target back and logs how many of its floats equal the expected ones bit for
/// bit, and the first texel that differs.
void CheckPerObjectValues(GfxSceneContext& context)
{
    PerObjectLightingScene& scene = s_PerObject;
    RenderTexture::SetActive(scene.valuesTarget);
    scene.valuesRead->ReadPixels(0, 0, 0, kPerObjectValuesWidth, 1, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    const SharedPixelData* pixels = scene.valuesRead->GetPixelData();
    auto* sun = static_cast<Light*>(FindComponentOfType(*scene.lights[0], *Light::GetClassTypeRecord()));
    if (pixels == nullptr || sun == nullptr)
    {
        context.Log("%s: the values target was not read back\n", kPerObjectTag);
        return;
    }
    const std::vector<Vector4f> expected = PerObjectExpectedValues(sun->GetLightData().localToWorld.GetAxis(2));
    const float* read = reinterpret_cast<const float*>(pixels->GetBytes());
    int32_t equal = 0;
    int32_t firstDifferent = -1;
    for (int32_t texel = 0; texel < kPerObjectValuesWidth; ++texel)
    {
        const int32_t same = std::memcmp(read + texel * 4, &expected[size_t(texel)], sizeof(Vector4f)) == 0 ? 1 : 0;
        equal += same;
        if (same == 0 && firstDifferent < 0)
            firstDifferent = texel;
    }
    context.Log("%s: light values %d of %d texels equal bit for bit\n", kPerObjectTag, equal, kPerObjectValuesWidth);
    if (firstDifferent >= 0)
    {
        const float* got = read + firstDifferent * 4;
        const Vector4f& want = expected[size_t(firstDifferent)];
        context.Log("%s: texel %d reads (%.9g, %.9g, %.9g, %.9g), expected (%.9g, %.9g, %.9g, %.9g)\n", kPerObjectTag,
            firstDifferent, got[0], got[1], got[2], got[3], want.x, want.y, want.z, want.w);
    }
}

/// The values pass's target, its read-back texture, the cube and the camera that draws it.
bool MakePerObjectValuesPass(GfxSceneContext& context)
{
    PerObjectLightingScene& scene = s_PerObject;
    scene.valuesShader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureLitProbeValues));
    if (scene.valuesShader == nullptr || !scene.valuesShader->IsSupported())
    {
        context.Log("%s: Test/LitProbeValues did not load as a supported shader\n", kPerObjectTag);
        return false;
    }
    RenderTextureDescriptor desc;
    desc.width = kPerObjectValuesWidth;
    desc.height = 1;
    desc.colorFormat = kRTFormatColorFloat4;
    desc.depthFormat = kDepthFormat24;
    desc.flags = 0;
    scene.valuesTarget = MakeSceneRenderTextureObject(desc, scene.targets);
    scene.valuesRead = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    scene.valuesMaterial = Material::CreateMaterial(scene.valuesShader, 0);
    if (scene.valuesTarget == nullptr || !scene.valuesTarget->Create() || scene.valuesRead == nullptr ||
        !scene.valuesRead->CreatePixelStorage(kPerObjectValuesWidth, 1, kTexFormatRGBAFloat, 0, 1, -1, 0) ||
        scene.valuesMaterial == nullptr)
    {
        context.Log("%s: the values target, its read-back or its material could not be made\n", kPerObjectTag);
        return false;
    }
    core::string error;
    scene.valuesCube =
        MakeGfxSceneCubeObject("Values", kPerObjectValuesLayer, kPerObjectValuesCube, *scene.cube, *scene.valuesMaterial, error);
    if (scene.valuesCube == nullptr)
    {
        context.Log("%s: a component did not attach: %s\n", kPerObjectTag, error.c_str());
        return false;
    }
    scene.valuesCamera = &MakeGfxSceneCubeCamera("Values", 1.0f, 2, kPerObjectValuesLayer, kPerObjectBackground, kPerObjectView,
        kPerObjectValuesNear, kPerObjectFar);
    scene.valuesCamera->SetTargetTexture(scene.valuesTarget);
    scene.valuesCamera->GetGameObjectPtr()->Activate();
    return true;
}

/// The batcher's runs as the harness predicts them: the values pass's cube alone, and the main
/// camera's cubes in creation order (one depth, one material), a cube joining the run before it
/// only when it is lit alike, which would take two cubes of the ambient probe alone whose point
/// lights rank alike (importance 1 / (1 + 25 d^2 / range^2) at the cube's centre), so that their
/// vertex-light arrays hold the same lights in the same order; every probe-lit cube has a probe of
/// its own and every lightmapped one a lightmap rectangle of its own.
int32_t PredictPerObjectRuns()
{
    int32_t runs = 1;
    std::array<int32_t, kPerObjectPointLightCount> previous {};
    bool previousAmbient = false;
    for (int32_t index = 0; index < kPerObjectCubeCount; ++index)
    {
        const GfxSceneCubePose pose = PerObjectCubePose(index);
        std::array<double, kPerObjectPointLightCount> importance {};
        std::array<int32_t, kPerObjectPointLightCount> order {};
        for (int32_t i = 0; i < kPerObjectPointLightCount; ++i)
        {
            const PerObjectPointLight& light = kPerObjectPointLights[i];
            double distanceSquared = 0.0;
            for (int32_t axis = 0; axis < 3; ++axis)
                distanceSquared += (light.position[axis] - pose.position[axis]) * (light.position[axis] - pose.position[axis]);
            importance[size_t(i)] = 1.0 / (1.0 + 25.0 * distanceSquared / (double(light.range) * double(light.range)));
            order[size_t(i)] = i;
        }
        std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return importance[size_t(a)] > importance[size_t(b)]; });
        const bool ambient = !PerObjectCubeUsesProbes(index) && !PerObjectCubeIsLightmapped(index);
        if (!(ambient && previousAmbient && order == previous))
            ++runs;
        previous = order;
        previousAmbient = ambient;
    }
    return runs;
}

bool RunPerObjectLighting(GfxSceneContext& context)
{
    PerObjectLightingScene& scene = s_PerObject;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, kPerObjectTag, scene.data, scene.objectModel) == nullptr)
        return false;
    scene.litShader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureLitProbe));
    if (scene.litShader == nullptr || !scene.litShader->IsSupported())
    {
        context.Log("%s: Test/LitProbe did not load as a supported shader\n", kPerObjectTag);
        return false;
    }
    if (!InstallPerObjectLighting(context) || !MakePerObjectLights(context) || !MakePerObjectCubes(context))
        return false;
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, 2, kPerObjectLayer, kPerObjectBackground, kPerObjectView,
        kPerObjectNear, kPerObjectFar);
    scene.camera->GetGameObjectPtr()->Activate();
    if (!MakePerObjectValuesPass(context))
        return false;

    GfxDevice& device = *context.device;
    // The frame's update before culling: the renderers, and the proxy volume filled and uploaded.
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    UpdateCullingSceneAndLights();
    // The reflection probes' boxes and entries as the cameras copy them (the player rebuilds them
    // once a frame).
    GetReflectionProbes()->RebuildEntries();
    BeginSceneBackBufferFrame(context, device);
    // A threaded device's worker counts the draws; the counters run on from earlier frames.
    GfxDevice* executing = GetExecutingGfxDevice();
    const GfxDeviceStatCounters before = (executing != nullptr ? executing : &device)->GetFrameStats().GetCounters();
    device.BeginFrameStats();
    GetRenderManager()->RenderOffscreenCameras();
    GetRenderManager()->RenderCameras(0);
    device.EndFrameStats();
    CheckPerObjectValues(context);
    if (!EndSceneFrame(context, device, vulkan, kPerObjectTag, scene.frame))
        return false;
    device.FinishRendering();
    const GfxDeviceStatCounters after = (executing != nullptr ? executing : &device)->GetFrameStats().GetCounters();
    context.Log("%s: draw calls %d, batches %d, set-pass calls %d, runs predicted %d\n", kPerObjectTag,
        after.m_DrawCalls - before.m_DrawCalls, after.m_Batches - before.m_Batches, after.m_SetPassCalls - before.m_SetPassCalls,
        PredictPerObjectRuns());
    if (!vulkan)
        context.Log("%s: centre pixels within %d of the reference\n", kPerObjectTag, PerObjectCentreDifference(context, scene.frame));
    return true;
}

bool ReadPerObjectLightingResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_PerObject.frame, context.width, context.height);
    return true;
}

bool DrawPerObjectLightingReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    return DrawGfxSceneEdgedReference(context, kPerObjectTag, image,
        [&](double x, double y, uint8_t rgb[3]) { return ShadePerObjectPixel(x, y, width, height, rgb); });
}

void FinishPerObjectLighting(GfxSceneContext& context)
{
    PerObjectLightingScene& scene = s_PerObject;
    for (Camera* camera : {scene.camera, scene.valuesCamera})
        if (camera != nullptr)
            DestroyGameObject(*camera->GetGameObjectPtr());
    DestroyGfxSceneCubeObject(scene.valuesCube);
    for (Object* object : {static_cast<Object*>(scene.valuesMaterial), static_cast<Object*>(scene.valuesRead),
             static_cast<Object*>(scene.lightmap)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    for (GameObject* light : scene.lights)
        if (light != nullptr)
            DestroyGameObject(*light);
    DestroyGfxSceneCubes(context, scene.cubes, {&scene.material, 1}, scene.cube);
    if (scene.ownsLightManager)
        DestroyLightManager();
    if (scene.lightmaps != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, scene.previousLightmaps);
        DestroyObjectInstance(scene.lightmaps);
    }
    if (scene.renderSettings != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerRenderSettings, scene.previousRenderSettings);
        DestroyObjectInstance(scene.renderSettings);
    }
    if (scene.probes != nullptr)
        DestroyObjectInstance(scene.probes);
    if (scene.volume != nullptr)
        DestroyObject(scene.volume);
    if (scene.reflectionProbe != nullptr)
        DestroyObject(scene.reflectionProbe);
    if (scene.reflectionCube != nullptr)
        DestroyObjectInstance(scene.reflectionCube);
    if (scene.madeReflectionProbes)
        DestroyReflectionProbes();
    if (scene.madeVolumeManager)
        CleanupLightProbeProxyVolumeManager();
    if (scene.madeBuiltinTextures)
        DestroyBuiltinTextures();
    if (scene.graphics != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerGraphicsSettings, scene.previousGraphics);
        DestroyObjectInstance(scene.graphics);
    }
    StopGfxSceneRenderer(scene.targets, scene.objectModel, scene.data);
    s_PerObject = PerObjectLightingScene();
}
} // namespace

extern const GfxScene kScenePerObjectLighting;
const GfxScene kScenePerObjectLighting = {"per-object-lighting",
    "sixteen cubes drawn by the camera with Test/LitProbe: the ambient probe or the SH of the light probe at each cube, "
    "and the main directional light, against the harness's own double-precision lighting",
    &RunPerObjectLighting, &ReadPerObjectLightingResult, &DrawPerObjectLightingReference, &FinishPerObjectLighting,
    &DrawPerObjectLightingReference};
