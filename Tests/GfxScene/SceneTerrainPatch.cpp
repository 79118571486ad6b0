// Scene "terrain-patch" (GL core and Vulkan): a 129² terrain (3 levels, 1 world unit per cell,
// height scale 16) built from an analytic height function, seen by a perspective camera (60°,
// pitched 45° down) clearing to black, drawn by the terrain patch renderer with
// "Test/TerrainHeightRamp": each pixel coloured (t, 1 − t, 0.25), t = height / 16. The terrain is
// a Terrain component on its own GameObject with the ramp material as its template; the camera's
// culling reaches it through the terrain manager.
//
// The drawn frame uses a pixel error so small that every patch is at level 0 ("terrain-patch: fine
// patches per level A B C D" gives the drawn patches of levels 0 to 3). Its reference on both
// devices is the harness's own picture: the ray through each pixel centre first meets the
// triangulated surface of the samples (the analytic function quantised as the heightmap stores
// it, cells split along the same diagonal) and the pixel takes the ramp of that height;
// "edges.png" marks the one-pixel band at the outlines, both pixels of every neighbouring pair an
// outline passes between (the terrain's against the background, or a ridge's against the ground
// it hides: a jump of the hit distance that stays however finely the rays between the two are
// searched; "terrain-patch: outline band pixels N"). On GL the harness also draws the same
// triangles by raw GL, depth-tested, and "terrain-patch: raw GL reference differing pixels N"
// counts the pixels where the frame differs from it by more than 1 anywhere, outlines included.
// On GL a first frame at the default pixel error (5) is read back too ("terrain-patch: default
// pixel error patches per level ..."): "terrain-patch: crack pixels N" counts the pixels at least
// 6 pixels inside the reference's outlines where that frame shows the background (stitching
// leaves none).
#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/TerrainFixtureShaders.h"

namespace
{
constexpr int32_t kTerrainPatchResolution = 129;
constexpr double kTerrainPatchHeight = 16.0;
/// The stored height steps of the full height.
constexpr float kTerrainPatchSteps = 32766.0f;
constexpr float kTerrainPatchNear = 0.3f;
constexpr float kTerrainPatchFar = 1000.0f;
constexpr float kTerrainPatchBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kTerrainPatchSolidColor = 2;
constexpr float kTerrainPatchFieldOfView = 60.0f;
constexpr double kTerrainPatchPitch = 45.0;
constexpr double kTerrainPatchCamera[3] = {64.0, 26.0, -4.0};
/// Every patch with a nonzero error splits down to level 0.
constexpr float kTerrainPatchFinePixelError = 1e-6f;
/// The terrain component's default.
constexpr float kTerrainPatchDefaultPixelError = 5.0f;
/// Neighbouring pixels whose hit distances differ by more than this share can hide an outline
/// between them: the rays between are searched for it.
constexpr double kTerrainPatchOutlineCandidate = 0.002;
/// Halvings of the stretch between two such pixels; past the last, a jump of the hit distance
/// still this large is an outline (a continuous surface shrinks it with the stretch).
constexpr int kTerrainPatchOutlineHalvings = 12;
constexpr double kTerrainPatchOutlineJump = 0.002;
/// Pixels this far inside the outline cannot show the background but through a crack: the
/// coarser patches' outline lies within the pixel error of the fine one.
constexpr int kTerrainPatchCrackMargin = 6;
/// A relative jump of the hit distance between neighbouring pixels that marks a hidden ground.
constexpr double kTerrainPatchDistanceJump = 0.03;

/// The analytic surface in [0, 1]: rolling hills with small bumps, so that the default pixel error
/// mixes patch levels.
double TerrainPatchHeightFunction(double x, double z)
{
    return 0.5 + 0.2 * std::sin(0.06 * x) * std::cos(0.05 * z) + 0.1 * std::sin(0.03 * (x + z)) +
        0.05 * std::sin(0.4 * x) * std::sin(0.35 * z);
}

struct SceneTerrainPatchState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    TerrainData* terrain = nullptr;
    Material* material = nullptr;
    /// The terrain component on its own GameObject, culled by the terrain manager.
    Terrain* component = nullptr;
    /// Set when the scene started the manager itself (the harness runs no engine start-up).
    bool startedManager = false;
    std::vector<uint8_t> frame;
    Matrix4x4f viewProjection;
    std::vector<uint8_t> lodFrame;
    /// The quantised heights the ray cast reads and those of the raw GL draw's vertices, x outer.
    std::vector<double> heights;
    std::vector<float> vertexHeights;
} s_SceneTerrainPatch;

GfxSceneCubeView TerrainPatchView()
{
    return {{{kTerrainPatchCamera[0], kTerrainPatchCamera[1], kTerrainPatchCamera[2]}, {1.0, 0.0, 0.0},
                kTerrainPatchPitch, 1.0},
        kTerrainPatchFieldOfView};
}

bool MakeSceneTerrainPatchObjects(GfxSceneContext& context)
{
    SceneTerrainPatchState& scene = s_SceneTerrainPatch;
    auto* shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureTerrainHeightRamp));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("terrain-patch: Test/TerrainHeightRamp did not load or is not supported\n");
        return false;
    }
    scene.material = Material::CreateMaterial(shader, 0);
    scene.terrain = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
    if (scene.material == nullptr || scene.terrain == nullptr)
    {
        context.Log("terrain-patch: the material or the terrain could not be made\n");
        return false;
    }
    scene.material->SetVector(PropertyNameToId("_HeightRamp"), Vector4f(float(1.0 / kTerrainPatchHeight), 0.0f, 0.0f, 0.0f));
    Heightmap& heightmap = scene.terrain->GetHeightmap();
    heightmap.SetResolution(kTerrainPatchResolution);
    const float side = float(kTerrainPatchResolution - 1);
    heightmap.SetSize(Vector3f(side, float(kTerrainPatchHeight), side));
    std::vector<float> values(size_t(kTerrainPatchResolution) * kTerrainPatchResolution);
    for (int32_t z = 0; z < kTerrainPatchResolution; ++z)
        for (int32_t x = 0; x < kTerrainPatchResolution; ++x)
            values[size_t(z) * kTerrainPatchResolution + size_t(x)] = float(TerrainPatchHeightFunction(x, z));
    heightmap.SetHeights(0, 0, kTerrainPatchResolution, kTerrainPatchResolution, values.data(), false);
    // The references' surface: the same function quantised to the stored 16-bit steps, rounded
    // in single precision as a stored height is; the ray cast reads it in double, the raw GL
    // draw as the single-precision world height a patch vertex carries.
    scene.heights.resize(values.size());
    scene.vertexHeights.resize(values.size());
    for (int32_t x = 0; x < kTerrainPatchResolution; ++x)
        for (int32_t z = 0; z < kTerrainPatchResolution; ++z)
        {
            const float value = values[size_t(z) * kTerrainPatchResolution + size_t(x)];
            const float step = std::clamp(std::floor(value * kTerrainPatchSteps + 0.5f), 0.0f, kTerrainPatchSteps);
            const size_t at = size_t(x) * kTerrainPatchResolution + size_t(z);
            scene.heights[at] = double(step) / double(kTerrainPatchSteps) * kTerrainPatchHeight;
            scene.vertexHeights[at] = step * float(kTerrainPatchHeight) * (1.0f / kTerrainPatchSteps);
        }

    if (GetTerrainManager() == nullptr)
    {
        StartTerrainManager();
        scene.startedManager = true;
    }
    GameObject& terrainObject = CreateGameObjectWithHideFlags("Terrain", false, 0, {"Transform", "Terrain"});
    scene.component = static_cast<Terrain*>(terrainObject.GetComponentPtrAtIndex(1));
    // The height-ramp material is the template of the one splat pass; the patches draw as the
    // harness's reference does, without shadows or probes.
    scene.component->SetMaterialType(Terrain::kMaterialCustom);
    scene.component->SetMaterialTemplate(scene.material->GetInstanceID());
    scene.component->SetCastShadows(false);
    scene.component->SetReflectionProbeUsage(0);
    scene.component->SetDrawTreesAndFoliage(false);
    scene.component->SetHeightmapPixelError(kTerrainPatchFinePixelError);
    scene.component->SetTerrainData(scene.terrain->GetInstanceID());
    // The ramp's scale reaches the patches through the terrain's splat property block.
    ShaderParameterSheet ramp;
    ramp.SetVector(PropertyNameToId("_HeightRamp"), Vector4f(float(1.0 / kTerrainPatchHeight), 0.0f, 0.0f, 0.0f));
    scene.component->SetSplatMaterialPropertyBlock(&ramp);
    scene.component->SetEnabled(true);
    terrainObject.Activate();
    if (!scene.component->IsRegistered())
    {
        context.Log("terrain-patch: the terrain did not join the terrain manager\n");
        return false;
    }

    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kTerrainPatchSolidColor, 0, kTerrainPatchBackground,
        TerrainPatchView(), kTerrainPatchNear, kTerrainPatchFar);
    scene.camera->GetGameObjectPtr()->Activate();
    return true;
}

/// The drawn patches per level, finest first.
void LogSceneTerrainPatchLevels(GfxSceneContext& context, const char* what)
{
    int perLevel[4] = {};
    for (const TerrainCameraRenderers& set : s_SceneTerrainPatch.component->GetRendererSets())
        for (const QuadTreeNode& node : set.patches->GetNodes())
            if (node.state == kQuadTreeNodeDrawn && node.level < 4)
                ++perLevel[node.level];
    context.Log("terrain-patch: %s patches per level %d %d %d %d\n", what, perLevel[0], perLevel[1], perLevel[2],
        perLevel[3]);
}

bool RunSceneTerrainPatch(GfxSceneContext& context)
{
    SceneTerrainPatchState& scene = s_SceneTerrainPatch;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, "terrain-patch", scene.data, scene.objectModel) == nullptr)
        return false;
    if (!MakeSceneTerrainPatchObjects(context))
        return false;
    GfxDevice& device = *context.device;
    if (!vulkan)
    {
        // The default pixel error first: its frame is only checked for cracks.
        scene.component->SetHeightmapPixelError(kTerrainPatchDefaultPixelError);
        BeginSceneBackBufferFrame(context, device);
        GetRenderManager()->RenderCameras(0);
        LogSceneTerrainPatchLevels(context, "default pixel error");
        device.SetViewport(RectInt {0, 0, context.width, context.height});
        if (!CaptureSceneFrame(device, context.width, context.height, scene.lodFrame))
            return false;
    }
    scene.component->SetHeightmapPixelError(kTerrainPatchFinePixelError);
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderCameras(0);
    LogSceneTerrainPatchLevels(context, "fine");
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    scene.viewProjection = scene.camera->GetProjectionMatrix() * scene.camera->GetWorldToCameraMatrix();
    const bool ended = EndSceneFrame(context, device, vulkan, "terrain-patch", scene.frame);
    device.FinishRendering();
    return ended;
}

bool ReadSceneTerrainPatchResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneTerrainPatch.frame, context.width, context.height);
    return true;
}

/// The triangulated surface's height at world (x, z), in double from the quantised samples.
double TerrainPatchSurfaceHeight(double x, double z)
{
    const std::vector<double>& h = s_SceneTerrainPatch.heights;
    const int32_t n = kTerrainPatchResolution;
    const int32_t ix = std::min(int32_t(std::floor(x)), n - 2);
    const int32_t iz = std::min(int32_t(std::floor(z)), n - 2);
    const double fx = x - ix, fz = z - iz;
    auto s = [&](int32_t a, int32_t b) { return h[size_t(a) * size_t(n) + size_t(b)]; };
    if (fx > fz)
        return s(ix, iz) + (s(ix + 1, iz) - s(ix, iz)) * fx + (s(ix + 1, iz + 1) - s(ix + 1, iz)) * fz;
    return s(ix, iz) + (s(ix, iz + 1) - s(ix, iz)) * fz + (s(ix + 1, iz + 1) - s(ix, iz + 1)) * fx;
}

/// Where the ray through the pixel point (x right, y up from the bottom) first meets the surface:
/// false on a miss, else its height and the ray's parameter there.
bool TerrainPatchRayHeight(double px, double py, int32_t width, int32_t height, double& outHeight, double& outT,
    double tStart = 0.0)
{
    const double tanHalf = std::tan(kTerrainPatchFieldOfView * M_PI / 360.0);
    const double aspect = double(width) / double(height);
    const double ex = (2.0 * px / width - 1.0) * tanHalf * aspect;
    const double ey = (2.0 * py / height - 1.0) * tanHalf;
    // The camera's axes: x right; up and forward turned about x by the pitch.
    const double a = kTerrainPatchPitch * M_PI / 180.0;
    const double up[3] = {0.0, std::cos(a), std::sin(a)};
    const double forward[3] = {0.0, -std::sin(a), std::cos(a)};
    const double d[3] = {ex, ey * up[1] + forward[1], ey * up[2] + forward[2]};
    const double* o = kTerrainPatchCamera;
    if (d[1] >= 0.0)
        return false;
    // The stretch of the ray over the terrain's square and between the top of the heights and 0;
    // a ray that comes in through a side below the surface never meets it (no skirt is drawn).
    const double side = kTerrainPatchResolution - 1;
    double tEnter = (o[1] - kTerrainPatchHeight) / -d[1];
    double tExit = o[1] / -d[1];
    for (int axis : {0, 2})
    {
        if (d[axis] == 0.0)
        {
            if (o[axis] < 0.0 || o[axis] > side)
                return false;
            continue;
        }
        double t0 = (0.0 - o[axis]) / d[axis], t1 = (side - o[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
    }
    if (tEnter > tExit)
        return false;
    auto below = [&](double t) {
        const double x = std::clamp(o[0] + d[0] * t, 0.0, side), z = std::clamp(o[2] + d[2] * t, 0.0, side);
        return o[1] + d[1] * t <= TerrainPatchSurfaceHeight(x, z);
    };
    if (below(tEnter))
        return false;
    // A search between two known hits starts marching near them; a start under the surface means
    // something nearer was met first, so the whole ray is marched.
    if (tStart > tEnter && tStart < tExit)
    {
        if (!below(tStart))
            tEnter = tStart;
    }
    // Steps of a quarter cell, then the crossing refined by bisection.
    const double horizontal = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    const double step = horizontal > 0.0 ? 0.25 / horizontal : tExit - tEnter;
    double previous = tEnter;
    for (double t = tEnter + step;; t += step)
    {
        const double at = std::min(t, tExit);
        if (below(at))
        {
            double lo = previous, hi = at;
            for (int i = 0; i < 40; ++i)
            {
                const double mid = 0.5 * (lo + hi);
                (below(mid) ? hi : lo) = mid;
            }
            outHeight = o[1] + d[1] * hi;
            outT = hi;
            return true;
        }
        if (at >= tExit)
            return false;
        previous = at;
    }
}

/// Whether an outline (the terrain's against the background, or a ridge's against the ground it
/// hides) passes between two neighbouring pixel centres a and b, from their rays' hits: a change
/// of hit, or a jump of the hit distance that stays when the stretch between them is halved down
/// to a few thousandths of a pixel (a surface seen without a break shrinks it with the stretch).
bool TerrainPatchOutlineBetween(double ax, double ay, double bx, double by, int32_t width, int32_t height, bool hitA,
    double tA, bool hitB, double tB)
{
    if (hitA != hitB)
        return true;
    const auto jump = [](double t0, double t1) { return std::fabs(t0 - t1) / std::min(t0, t1); };
    if (!hitA || jump(tA, tB) <= kTerrainPatchOutlineCandidate)
        return false;
    double lo = 0.0, hi = 1.0, tLo = tA, tHi = tB;
    for (int i = 0; i < kTerrainPatchOutlineHalvings; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        double h = 0.0, t = 0.0;
        if (!TerrainPatchRayHeight(ax + (bx - ax) * mid, ay + (by - ay) * mid, width, height, h, t,
                0.9 * std::min(tLo, tHi)))
            return true;
        if (jump(tLo, t) >= jump(t, tHi))
        {
            hi = mid;
            tHi = t;
        }
        else
        {
            lo = mid;
            tLo = t;
        }
    }
    return jump(tLo, tHi) > kTerrainPatchOutlineJump;
}

// The raw GL reference's program: the position through the view-projection in the order of
// products and sums of the fixture's vertex stage, so that both land on the same clip
// coordinates, and the ramp of the world height.
constexpr const char* kTerrainPatchRawVertexGLSL = R"(#version 330
uniform vec4 u_ViewProjection[4];
uniform float u_HeightRamp;
layout(location = 0) in vec3 a_Position;
out vec3 v_Color;
void main()
{
    vec4 world = vec4(a_Position, 1.0);
    gl_Position = u_ViewProjection[0] * world.xxxx + u_ViewProjection[1] * world.yyyy
        + u_ViewProjection[2] * world.zzzz + u_ViewProjection[3] * world.wwww;
    float t = world.y * u_HeightRamp;
    v_Color = vec3(t, 1.0 - t, 0.25);
}
)";
constexpr const char* kTerrainPatchRawFragmentGLSL = R"(#version 330
in vec3 v_Color;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = vec4(v_Color, 1.0);
}
)";

/// The harness's raw GL picture of the stored surface: every cell's two triangles split along
/// the diagonal from (x, z) to (x + 1, z + 1), depth-tested, drawn by a program and buffers of
/// its own into a target of the window's size; rows top first. Nothing of the device, the patch
/// renderer or its index lists takes part.
bool DrawSceneTerrainPatchRawGL(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    const GLuint program = LinkDirectGLProgram(gl, kTerrainPatchRawVertexGLSL, kTerrainPatchRawFragmentGLSL);
    if (program == 0)
    {
        context.Log("terrain-patch: the raw GL reference program does not build\n");
        return false;
    }
    const int32_t n = kTerrainPatchResolution;
    std::vector<float> vertices;
    vertices.reserve(size_t(n) * size_t(n) * 3);
    for (int32_t x = 0; x < n; ++x)
        for (int32_t z = 0; z < n; ++z)
            for (float value : {float(x), s_SceneTerrainPatch.vertexHeights[size_t(x) * size_t(n) + size_t(z)], float(z)})
                vertices.push_back(value);
    std::vector<uint32_t> indices;
    indices.reserve(size_t(n - 1) * size_t(n - 1) * 6);
    const auto vertex = [](int32_t x, int32_t z) { return uint32_t(x * kTerrainPatchResolution + z); };
    for (int32_t x = 0; x + 1 < n; ++x)
        for (int32_t z = 0; z + 1 < n; ++z)
            for (uint32_t index : {vertex(x, z), vertex(x, z + 1), vertex(x + 1, z + 1), vertex(x, z), vertex(x + 1, z + 1),
                     vertex(x + 1, z)})
                indices.push_back(index);

    ReferenceTarget target = MakeReferenceTarget(gl, context.width, context.height, 1, true, false);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    ClearReferenceTarget(gl, context, kTerrainPatchBackground);
    GLuint vertexArray = 0, buffers[2] = {};
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    gl.glUseProgram(program);
    gl.glUniform4fv(gl.glGetUniformLocation(program, "u_ViewProjection"), 4, s_SceneTerrainPatch.viewProjection.GetPtr());
    const float ramp = float(1.0 / kTerrainPatchHeight);
    gl.glUniform1fv(gl.glGetUniformLocation(program, "u_HeightRamp"), 1, &ramp);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_BLEND);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
    gl.glFinish();
    const bool read = ReadFramebufferImage(gl, target.framebuffer, context.width, context.height, image);

    gl.glDisableVertexAttribArray(0);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    ReleaseReferenceTarget(gl, target);
    if (!read)
        context.Log("terrain-patch: the raw GL reference did not read back\n");
    return read;
}

bool DrawSceneTerrainPatchReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    // Hit or miss at every pixel centre first: the edge band is where that changes nearby.
    // A ridge hiding the ground behind it is an outline too: the hit distance jumps there. The
    // map reaches past the window by the widest reach, so that outlines just outside count.
    constexpr int32_t pad = kTerrainPatchCrackMargin;
    const int32_t paddedWidth = width + 2 * pad, paddedHeight = height + 2 * pad;
    std::vector<double> heights(size_t(paddedWidth) * size_t(paddedHeight), 0.0);
    std::vector<double> distances(heights.size(), 0.0);
    std::vector<uint8_t> hits(heights.size(), 0);
    for (int32_t y = 0; y < paddedHeight; ++y)
        for (int32_t x = 0; x < paddedWidth; ++x)
        {
            const size_t i = size_t(y) * size_t(paddedWidth) + size_t(x);
            hits[i] = TerrainPatchRayHeight(x - pad + 0.5, y - pad + 0.5, width, height, heights[i], distances[i]) ? 1 : 0;
        }
    auto indexOf = [&](int32_t x, int32_t y) {
        x = std::clamp(x + pad, 0, paddedWidth - 1);
        y = std::clamp(y + pad, 0, paddedHeight - 1);
        return size_t(y) * size_t(paddedWidth) + size_t(x);
    };
    auto hitAt = [&](int32_t x, int32_t y) { return hits[indexOf(x, y)]; };
    auto distanceAt = [&](int32_t x, int32_t y) { return distances[indexOf(x, y)]; };
    auto nearOutline = [&](int32_t x, int32_t y, int32_t reach) {
        const uint8_t self = hitAt(x, y);
        const double t = distanceAt(x, y);
        for (int32_t dy = -reach; dy <= reach; ++dy)
            for (int32_t dx = -reach; dx <= reach; ++dx)
                if (hitAt(x + dx, y + dy) != self ||
                    (self != 0 && std::fabs(distanceAt(x + dx, y + dy) - t) > kTerrainPatchDistanceJump * t))
                    return true;
        return false;
    };
    if (!s_SceneTerrainPatch.lodFrame.empty())
    {
        // The default pixel error's frame, rows bottom first like the hit map.
        int cracks = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                if (!hitAt(x, y) || nearOutline(x, y, kTerrainPatchCrackMargin))
                    continue;
                const uint8_t* rgba = &s_SceneTerrainPatch.lodFrame[(size_t(y) * size_t(width) + size_t(x)) * 4];
                cracks += rgba[0] == 0 && rgba[1] == 0 ? 1 : 0;
            }
        context.Log("terrain-patch: crack pixels %d\n", cracks);
    }
    // The band: both pixels of every neighbouring pair an outline passes between, that is every
    // pixel whose centre lies within one pixel of an outline across or along the rows.
    std::vector<uint8_t> band(size_t(width) * size_t(height), 0);
    // Pairs with one pixel just outside the window count too (the hit map reaches past it).
    const auto inside = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < width && y < height; };
    const auto mark = [&](int32_t x, int32_t y) {
        if (inside(x, y))
            band[size_t(y) * size_t(width) + size_t(x)] = 1;
    };
    for (int32_t y = -1; y < height; ++y)
        for (int32_t x = -1; x < width; ++x)
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                const int32_t nx = x + (axis == 0 ? 1 : 0), ny = y + (axis == 1 ? 1 : 0);
                if (!inside(x, y) && !inside(nx, ny))
                    continue;
                if (TerrainPatchOutlineBetween(x + 0.5, y + 0.5, nx + 0.5, ny + 0.5, width, height, hitAt(x, y) != 0,
                        distanceAt(x, y), hitAt(nx, ny) != 0, distanceAt(nx, ny)))
                {
                    mark(x, y);
                    mark(nx, ny);
                }
            }
    int32_t banded = 0;
    for (uint8_t b : band)
        banded += b;
    context.Log("terrain-patch: outline band pixels %d\n", banded);
    if (context.gl != nullptr)
    {
        // The same triangles through the same rasteriser: the patch frame equals them everywhere,
        // on the outlines too (where a terrain drawn without its depth test shows the patch drawn
        // last instead of the nearest).
        ComparedImage raw;
        if (!DrawSceneTerrainPatchRawGL(context, raw))
            return false;
        const ComparedImage frame = ImageFromBottomUpRows(s_SceneTerrainPatch.frame, width, height);
        int32_t differing = 0;
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t x = 0; x < frame.width; ++x)
                for (int32_t channel = 0; channel < 3; ++channel)
                    if (std::abs(int32_t(frame.Pixel(x, y)[channel]) - int32_t(raw.Pixel(x, y)[channel])) > 1)
                    {
                        ++differing;
                        break;
                    }
        context.Log("terrain-patch: raw GL reference differing pixels %d\n", differing);
    }
    return DrawGfxSceneEdgedReference(context, "terrain-patch", image, [&](double px, double py, uint8_t rgb[3]) {
        const int32_t x = int32_t(px), y = int32_t(py);
        rgb[0] = rgb[1] = rgb[2] = 0;
        if (hitAt(x, y))
        {
            const double t = heights[indexOf(x, y)] / kTerrainPatchHeight;
            rgb[0] = uint8_t(std::lround(255.0 * std::clamp(t, 0.0, 1.0)));
            rgb[1] = uint8_t(std::lround(255.0 * std::clamp(1.0 - t, 0.0, 1.0)));
            rgb[2] = uint8_t(std::lround(255.0 * 0.25));
        }
        return band[size_t(y) * size_t(width) + size_t(x)] != 0;
    });
}

void FinishSceneTerrainPatch(GfxSceneContext&)
{
    SceneTerrainPatchState& scene = s_SceneTerrainPatch;
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.component != nullptr)
        DestroyGameObject(*scene.component->GetGameObjectPtr());
    if (scene.startedManager)
        StopTerrainManager();
    if (scene.terrain != nullptr)
        DestroyObjectInstance(scene.terrain);
    if (scene.material != nullptr)
        DestroyObjectInstance(scene.material);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    scene.camera = nullptr;
    scene.terrain = nullptr;
    scene.material = nullptr;
    scene.component = nullptr;
    scene.startedManager = false;
    scene.frame.clear();
    scene.lodFrame.clear();
    scene.heights.clear();
    scene.vertexHeights.clear();
}
} // namespace

extern const GfxScene kSceneTerrainPatch;
const GfxScene kSceneTerrainPatch = {"terrain-patch",
    "a 129² terrain from an analytic height function drawn by the terrain patch renderer with every patch at level 0; "
    "the reference is the harness's own picture of the rays through the pixels meeting the stored samples' surface",
    &RunSceneTerrainPatch, &ReadSceneTerrainPatchResult, &DrawSceneTerrainPatchReference, &FinishSceneTerrainPatch,
    &DrawSceneTerrainPatchReference, false};
