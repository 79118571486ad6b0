// Drawing a 1025² terrain (1024 units a side, height scale 60, one unit per cell) on the GL device
// (llvmpipe) into a 960 × 540 target, for a camera flying low over it, wall time per frame
// including glFinish: the rasteriser's work is the point.
//
// Engine side: the terrain component culled through the terrain manager as camera culling runs it
// (LOD selection by projected error, neighbour constraints, the patch renderers), each patch
// flattened into a render node with its buffers made ready, and drawn through its node's draw
// callback after the height-ramp fixture material's pass, then glFinish. "Equal screen error": the
// full mesh has none, so the patches are drawn at the coarsest of a few pixel errors whose frames
// differ from the full mesh's at four steps of the path in at most kDrawMismatchMargin more of the
// pixels (by more than kDrawChannelTolerance in a channel) than the frames with every patch at
// level 0 do. The counters give the chosen pixel error, both differing fractions, the patches per
// frame and the terrain pixels of the last frame.
//
// Peer: one full-resolution mesh of the same stored heights (1025² vertices, 12-byte positions,
// 32-bit indices, the cells split along the same diagonal) in one vertex array, drawn with one
// glDrawElements by a hand-written program of the same shading (the same matrices and height
// ramp) and the same depth test, into the same target with the same matrices, then glFinish.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkRenderTexture.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Core/IntermediateRenderer.h"
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Tests/ShaderFixtures/BuiltinResourceLoadingServices.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureScratchFile.h"
#include "Tests/ShaderFixtures/TerrainFixtureShaders.h"

namespace
{
constexpr int32_t kDrawResolution = 1025;
constexpr float kDrawSide = 1024.0f;
constexpr float kDrawHeight = 60.0f;
constexpr int32_t kDrawWidth = 960;
constexpr int32_t kDrawHeightPixels = 540;
constexpr float kDrawFieldOfView = 60.0f;
constexpr float kDrawNear = 0.3f;
constexpr float kDrawFar = 2000.0f;
constexpr int32_t kDrawPathSteps = 32;
/// Steps of the path whose frames are compared when the pixel error is chosen.
constexpr int32_t kDrawMatchSteps[] = {0, 8, 16, 24};
/// Candidate pixel errors, coarsest first.
constexpr float kDrawPixelErrors[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.1f};
/// Small enough that every patch with a nonzero error splits down to level 0.
constexpr float kDrawFinePixelError = 1e-6f;
constexpr int32_t kDrawChannelTolerance = 8;
/// What a coarser pixel error may add to the differing pixels of the level-0 patches.
constexpr double kDrawMismatchMargin = 0.001;
/// The fixture's ramp: t = height / kDrawHeight.
const Vector4f kDrawRamp(1.0f / kDrawHeight, 0.0f, 0.0f, 0.0f);

/// Rolling hills with ridges fine enough that the coarse patches are visibly wrong up close.
double TerrainDrawHeightFunction(double x, double z)
{
    return 0.45 + 0.2 * std::sin(0.021 * x) * std::cos(0.017 * z) + 0.1 * std::sin(0.011 * (x + 2.0 * z)) +
        0.04 * std::sin(0.13 * x) * std::sin(0.11 * z);
}

// The hand-written peer's program: the fixture's ramp shading, the same matrix arithmetic.
constexpr const char* kDrawPeerVertex = R"(#version 330
uniform vec4 objectToWorld[4];
uniform vec4 matrixVP[4];
uniform vec4 heightRamp;
in vec4 in_POSITION0;
out vec3 vs_COLOR0;
void main()
{
    vec4 world = objectToWorld[0] * in_POSITION0.xxxx + objectToWorld[1] * in_POSITION0.yyyy
        + objectToWorld[2] * in_POSITION0.zzzz + objectToWorld[3];
    gl_Position = matrixVP[0] * world.xxxx + matrixVP[1] * world.yyyy
        + matrixVP[2] * world.zzzz + matrixVP[3] * world.wwww;
    float t = world.y * heightRamp.x + heightRamp.y;
    vs_COLOR0 = vec3(t, 1.0 - t, 0.25);
}
)";
constexpr const char* kDrawPeerFragment = R"(#version 330
in vec3 vs_COLOR0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_COLOR0, 1.0);
}
)";

/// The peer's program and its one mesh on the device's context.
struct TerrainDrawPeer
{
    GLuint program = 0;
    GLuint stages[2] = {};
    GLuint buffers[2] = {};
    GLuint vertexArray = 0;
    GLint objectToWorld = -1, matrixVP = -1, heightRamp = -1;
    GLsizei indexCount = 0;
    bool linked = false;
};

/// The GL device, the fixture shader, the terrain and its camera, the target and the peer: made
/// on first use and kept for the program (the device is process-wide).
struct TerrainDrawWorld
{
    bool ready = false;
    std::string failure;
    GfxDeviceGLES* device = nullptr;
    BuiltinResourceLoadingServices services;
    Shader* shader = nullptr;
    Material* material = nullptr;
    TerrainData* data = nullptr;
    Terrain* terrain = nullptr;
    ShaderParameterSheet ramp;
    int32_t cameraID = 0;
    RenderTexture* target = nullptr;
    TerrainDrawPeer peer;
    float pixelError = 0.0f;
    /// The largest fraction of pixels differing from the full mesh's frame over the compared
    /// steps, at that error and with every patch at level 0.
    double mismatch = 0.0;
    double levelZeroMismatch = 0.0;
};

/// The camera at step `step` of a low flight along the diagonal, looking ahead and down.
struct TerrainDrawCamera
{
    Vector3f position;
    Matrix4x4f view;
};

TerrainDrawCamera TerrainDrawCameraAt(int32_t step)
{
    const float t = float(step % kDrawPathSteps) / float(kDrawPathSteps);
    const float x = 40.0f + 380.0f * t, z = 60.0f + 340.0f * t;
    const float ground = kDrawHeight * float(TerrainDrawHeightFunction(x, z));
    TerrainDrawCamera camera;
    camera.position = Vector3f(x, ground + 18.0f + 6.0f * std::sin(t * 9.0f), z);
    const float yaw = 0.75f + 0.3f * std::sin(t * 5.0f), pitch = -0.35f;
    const Vector3f forward(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
    Vector3f right(forward.z, 0.0f, -forward.x);
    right = right / std::sqrt(right.x * right.x + right.z * right.z);
    const Vector3f up(forward.y * right.z - forward.z * right.y, forward.z * right.x - forward.x * right.z,
        forward.x * right.y - forward.y * right.x);
    // World to camera with the camera looking down its −z.
    const Vector3f rows[3] = {right, up, Vector3f(-forward.x, -forward.y, -forward.z)};
    camera.view = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
    {
        camera.view.Get(r, 0) = rows[r].x;
        camera.view.Get(r, 1) = rows[r].y;
        camera.view.Get(r, 2) = rows[r].z;
        camera.view.Get(r, 3) =
            -(rows[r].x * camera.position.x + rows[r].y * camera.position.y + rows[r].z * camera.position.z);
    }
    return camera;
}

ScriptableCullingParameters TerrainDrawCulling(const TerrainDrawWorld& world, const TerrainDrawCamera& camera)
{
    ScriptableCullingParameters culling {};
    culling.m_Culling.m_Position = camera.position;
    culling.m_Culling.m_LODParameters.m_FieldOfView = kDrawFieldOfView;
    culling.m_Culling.m_SceneMask = 0x8000000000000000ull;
    culling.m_NearClip = kDrawNear;
    culling.m_PixelRect = Rectf(0.0f, 0.0f, float(kDrawWidth), float(kDrawHeightPixels));
    culling.m_Culling.m_CullingMask = ~0u;
    culling.m_CameraKey.m_CullingMask = ~0u;
    culling.m_CameraKey.m_CameraInstanceID = world.cameraID;
    return culling;
}

/// Binds the target, clears it and sets the camera's matrices on the device.
void BeginTerrainDrawFrame(TerrainDrawWorld& world, const TerrainDrawCamera& camera)
{
    GfxDevice& device = *world.device;
    RenderTexture::SetActive(world.target);
    device.SetViewport(RectInt {0, 0, kDrawWidth, kDrawHeightPixels});
    device.Clear(kGraphicsClearColor | kGraphicsClearDepth | kGraphicsClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f),
        1.0f, 0);
    Matrix4x4f projection;
    projection.SetPerspective(kDrawFieldOfView, float(kDrawWidth) / float(kDrawHeightPixels), kDrawNear, kDrawFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera.view);
}

/// One engine frame: cull, flatten and draw the patches; the patches drawn.
int32_t DrawTerrainPatches(TerrainDrawWorld& world, int32_t step, RenderNodeQueue& queue)
{
    const TerrainDrawCamera camera = TerrainDrawCameraAt(step);
    BeginTerrainDrawFrame(world, camera);
    const ScriptableCullingParameters culling = TerrainDrawCulling(world, camera);
    GetTerrainModuleInterface().CullAllTerrains(culling, culling.m_Culling);
    int32_t drawn = 0;
    if (IntermediateRenderers* list = GetIntermediateRendererCameraMap().Find(world.cameraID))
    {
        for (size_t i = 0; i < list->GetCount(); ++i)
        {
            RenderNodeFlattenContext context;
            context.m_Renderer = &list->GetRenderer(i);
            context.m_NodeIndex = static_cast<uint32_t>(queue.AddNode());
            list->GetRenderer(i).AddAsRenderNode(queue, context);
        }
        GfxDevice& device = *world.device;
        for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            if (node.m_DrawCallback == nullptr)
                continue;
            device.SetWorldMatrix(node.GetWorldMatrix());
            const uint32_t channels = world.material->SetPass(0, GetGlobalShaderState());
            node.m_DrawCallback(&queue.GetNode(0), n, channels, 0);
            ++drawn;
        }
    }
    queue.Cleanup();
    GetIntermediateRendererCameraMap().Clear(world.cameraID, 0);
    gGL->glFinish();
    return drawn;
}

/// One peer frame: the full mesh in one draw with the same matrices.
void DrawTerrainPeerMesh(TerrainDrawWorld& world, int32_t step)
{
    const TerrainDrawCamera camera = TerrainDrawCameraAt(step);
    BeginTerrainDrawFrame(world, camera);
    GfxDevice& device = *world.device;
    device.SetWorldMatrix(Matrix4x4f::identity);
    const Matrix4x4f viewProjection = device.GetDeviceProjectionMatrix() * device.GetViewMatrix();
    GLApiWrapper& gl = *gGL;
    const TerrainDrawPeer& peer = world.peer;
    gl.glUseProgram(peer.program);
    gl.glUniform4fv(peer.objectToWorld, 4, Matrix4x4f::identity.m_Data);
    gl.glUniform4fv(peer.matrixVP, 4, viewProjection.m_Data);
    gl.glUniform4fv(peer.heightRamp, 1, &kDrawRamp.x);
    // The depth test of the fixture's pass: the nearest surface wins where the terrain hides
    // itself behind its ridges.
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glDisable(GL_CULL_FACE);
    gl.glBindVertexArray(peer.vertexArray);
    gl.glDrawElements(GL_TRIANGLES, peer.indexCount, GL_UNSIGNED_INT, nullptr);
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    gl.glFinish();
    // The raw binds went past the device's records of the program and vertex array.
    device.InvalidateState();
}

/// The active target's pixels (RGBA rows); empty when the device cannot read them.
void ReadTerrainDrawFrame(std::vector<uint8_t>& out)
{
    out.assign(size_t(kDrawWidth) * kDrawHeightPixels * 4, 0);
    if (!GetGfxDevice()->CaptureScreenshot(0, 0, kDrawWidth, kDrawHeightPixels, out.data()))
        out.clear();
}

/// Pixels further apart than the tolerance in some channel, as a fraction of the frame.
double TerrainDrawMismatch(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t differing = 0;
    for (size_t p = 0; p + 3 < a.size(); p += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[p + c]) - int(b[p + c])) > kDrawChannelTolerance)
            {
                ++differing;
                break;
            }
    return double(differing) / double(a.size() / 4);
}

/// Pixels showing terrain (not the black background).
int32_t TerrainDrawPixels(const std::vector<uint8_t>& frame)
{
    int32_t count = 0;
    for (size_t p = 0; p + 3 < frame.size(); p += 4)
        count += frame[p] != 0 || frame[p + 1] != 0 ? 1 : 0;
    return count;
}

bool MakeTerrainDrawPeer(TerrainDrawWorld& world)
{
    GLApiWrapper& gl = *gGL;
    TerrainDrawPeer& peer = world.peer;
    peer.program = gl.glCreateProgram();
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const char* texts[2] = {kDrawPeerVertex, kDrawPeerFragment};
    for (int32_t i = 0; i < 2; ++i)
    {
        peer.stages[i] = gl.glCreateShader(kinds[i]);
        gl.glShaderSource(peer.stages[i], 1, &texts[i], nullptr);
        gl.glCompileShader(peer.stages[i]);
        gl.glAttachShader(peer.program, peer.stages[i]);
    }
    gl.glBindAttribLocation(peer.program, 0, "in_POSITION0");
    gl.glLinkProgram(peer.program);
    GLint status = 0;
    gl.glGetProgramiv(peer.program, GL_LINK_STATUS, &status);
    peer.linked = status != 0;
    if (!peer.linked)
        return false;
    peer.objectToWorld = gl.glGetUniformLocation(peer.program, "objectToWorld");
    peer.matrixVP = gl.glGetUniformLocation(peer.program, "matrixVP");
    peer.heightRamp = gl.glGetUniformLocation(peer.program, "heightRamp");

    // The stored samples as the patches read them, the cells split along (x, z)-(x+1, z+1).
    const Heightmap& heightmap = world.data->GetHeightmap();
    const int32_t n = kDrawResolution;
    const float cell = kDrawSide / float(n - 1);
    std::vector<float> positions;
    positions.reserve(size_t(n) * size_t(n) * 3);
    for (int32_t z = 0; z < n; ++z)
        for (int32_t x = 0; x < n; ++x)
        {
            positions.push_back(float(x) * cell);
            positions.push_back(heightmap.GetHeight(x, z));
            positions.push_back(float(z) * cell);
        }
    std::vector<uint32_t> indices;
    indices.reserve(size_t(n - 1) * size_t(n - 1) * 6);
    for (int32_t z = 0; z + 1 < n; ++z)
        for (int32_t x = 0; x + 1 < n; ++x)
        {
            const uint32_t a = uint32_t(z * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
            for (uint32_t index : {a, c, d, a, d, b})
                indices.push_back(index);
        }
    peer.indexCount = GLsizei(indices.size());
    gl.glGenBuffers(2, peer.buffers);
    gl.glGenVertexArrays(1, &peer.vertexArray);
    gl.glBindVertexArray(peer.vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, peer.buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(positions.size() * sizeof(float)), positions.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, peer.buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    world.device->InvalidateState();
    return true;
}

/// The fixture file written into a scratch folder and its height-ramp shader loaded from it, as
/// a player loads a shader, while the GL device is current.
Shader* LoadTerrainDrawShader(TerrainDrawWorld& world)
{
    world.services.Make();
    std::string folder;
    Shader* shader = LoadShaderFromScratchFixtureFile(
        "/tmp/QueltTerrainDrawXXXXXX", kShaderFixtureTerrainHeightRamp, "Test/TerrainHeightRamp", folder, world.failure);
    return shader;
}

void MakeTerrainDrawWorld(TerrainDrawWorld& world)
{
    world.device = StartCoreBenchmarkGLDevice();
    if (world.device == nullptr)
    {
        world.failure = "no GL device on an offscreen context";
        return;
    }
    world.shader = LoadTerrainDrawShader(world);
    if (world.shader == nullptr)
        return;
    world.material = Material::CreateMaterial(world.shader, 0);
    world.material->SetVector(PropertyNameToId("_HeightRamp"), kDrawRamp);
    world.ramp.SetVector(PropertyNameToId("_HeightRamp"), kDrawRamp);
    world.target = MakeCoreBenchmarkRenderTexture(kDrawWidth, kDrawHeightPixels, kDepthFormat24);
    if (world.target == nullptr)
    {
        world.failure = "no render target";
        return;
    }

    CreateActiveGameObjectLists();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Clear();
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    Terrain::InitializeClass();
    table.Build();
    StartTerrainManager();
    world.data = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
    Heightmap& heightmap = world.data->GetHeightmap();
    heightmap.SetResolution(kDrawResolution);
    heightmap.SetSize(Vector3f(kDrawSide, kDrawHeight, kDrawSide));
    const int32_t n = kDrawResolution;
    const double cell = double(kDrawSide) / double(n - 1);
    std::vector<float> values(size_t(n) * size_t(n));
    for (int32_t z = 0; z < n; ++z)
        for (int32_t x = 0; x < n; ++x)
            values[size_t(z) * size_t(n) + size_t(x)] = float(TerrainDrawHeightFunction(x * cell, z * cell));
    heightmap.SetHeights(0, 0, n, n, values.data(), false);

    GameObject& gameObject = CreateGameObject("Terrain", {"Transform", "Terrain"});
    world.terrain = static_cast<Terrain*>(FindComponentOfType(gameObject, *Terrain::GetClassTypeRecord()));
    world.terrain->SetMaterialType(Terrain::kMaterialCustom);
    world.terrain->SetMaterialTemplate(world.material->GetInstanceID());
    world.terrain->SetCastShadows(false);
    world.terrain->SetReflectionProbeUsage(0);
    world.terrain->SetDrawTreesAndFoliage(false);
    world.terrain->SetTerrainData(world.data->GetInstanceID());
    world.terrain->SetSplatMaterialPropertyBlock(&world.ramp);
    world.terrain->SetEnabled(true);
    world.cameraID = CreateGameObject("Camera", {"Transform"}).GetInstanceID();
    if (!MakeTerrainDrawPeer(world))
    {
        world.failure = "the peer's program did not link";
        return;
    }

    // Each compared step's full-mesh frame, and how far the patches at level 0 already differ
    // from it (the rasteriser's own spread between many draws and one).
    RenderNodeQueue queue;
    const size_t stepCount = std::size(kDrawMatchSteps);
    std::vector<std::vector<uint8_t>> full(stepCount);
    std::vector<double> floor(stepCount, 0.0);
    std::vector<uint8_t> patches;
    // The first cull makes every buffer; its frame is not one of the compared ones.
    world.terrain->SetHeightmapPixelError(kDrawFinePixelError);
    DrawTerrainPatches(world, 0, queue);
    for (size_t i = 0; i < stepCount; ++i)
    {
        DrawTerrainPeerMesh(world, kDrawMatchSteps[i]);
        ReadTerrainDrawFrame(full[i]);
        // Frames of mostly background would match at any error.
        if (full[i].empty() || TerrainDrawPixels(full[i]) < kDrawWidth * kDrawHeightPixels / 4)
        {
            world.failure = "the full mesh's frame shows too little terrain to compare against";
            return;
        }
        if (DrawTerrainPatches(world, kDrawMatchSteps[i], queue) == 0)
        {
            world.failure = "the patch renderer drew nothing";
            return;
        }
        ReadTerrainDrawFrame(patches);
        floor[i] = patches.empty() ? 1.0 : TerrainDrawMismatch(full[i], patches);
        world.levelZeroMismatch = std::max(world.levelZeroMismatch, floor[i]);
    }
    // The coarsest pixel error whose frames stay within the margin of that along the path.
    world.pixelError = kDrawFinePixelError;
    world.mismatch = world.levelZeroMismatch;
    for (float pixelError : kDrawPixelErrors)
    {
        world.terrain->SetHeightmapPixelError(pixelError);
        bool matches = true;
        double worst = 0.0;
        for (size_t i = 0; i < stepCount && matches; ++i)
        {
            DrawTerrainPatches(world, kDrawMatchSteps[i], queue);
            ReadTerrainDrawFrame(patches);
            const double mismatch = patches.empty() ? 1.0 : TerrainDrawMismatch(full[i], patches);
            worst = std::max(worst, mismatch);
            matches = mismatch <= floor[i] + kDrawMismatchMargin;
        }
        if (matches)
        {
            world.pixelError = pixelError;
            world.mismatch = worst;
            break;
        }
    }
    world.ready = true;
}

/// The world made ready for one benchmark: the GL device current and the terrain enabled. At the
/// end the terrain is disabled, so that the other benchmarks' terrain manager does not cull it, and
/// the devices current before are current again.
class TerrainDrawScope
{
public:
    explicit TerrainDrawScope(benchmark::State& state)
        : m_Previous(GetGfxDevice()), m_PreviousExecuting(GetExecutingGfxDevice())
    {
        static TerrainDrawWorld* world = [] {
            auto* made = new TerrainDrawWorld();
            MakeTerrainDrawWorld(*made);
            return made;
        }();
        if (world->terrain != nullptr)
            world->terrain->SetEnabled(false);
        if (!world->ready)
        {
            state.SkipWithError(world->failure.c_str());
            return;
        }
        StartCoreBenchmarkGLDevice();
        world->terrain->SetEnabled(true);
        world->terrain->SetHeightmapPixelError(world->pixelError);
        m_World = world;
    }
    ~TerrainDrawScope()
    {
        if (m_World != nullptr)
        {
            m_World->terrain->SetEnabled(false);
            RenderTexture::SetActive(nullptr);
        }
        SetGfxDevice(m_Previous);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }
    TerrainDrawWorld* World() const { return m_World; }

private:
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousExecuting;
    TerrainDrawWorld* m_World = nullptr;
};

void BM_TerrainPatchDrawGL(benchmark::State& state)
{
    TerrainDrawScope scope(state);
    TerrainDrawWorld* world = scope.World();
    if (world == nullptr)
        return;
    RenderNodeQueue queue;
    int32_t step = 0;
    int64_t drawn = 0;
    for (auto _ : state)
        drawn += DrawTerrainPatches(*world, step++, queue);
    std::vector<uint8_t> frame;
    ReadTerrainDrawFrame(frame);
    const int32_t pixels = TerrainDrawPixels(frame);
    if (drawn == 0 || pixels == 0)
    {
        state.SkipWithError("the patch frames show no terrain");
        return;
    }
    state.counters["patches"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
    state.counters["pixel error"] = world->pixelError;
    state.counters["mismatch"] = world->mismatch;
    state.counters["level 0 mismatch"] = world->levelZeroMismatch;
    state.counters["terrain pixels"] = double(pixels);
}

void BM_TerrainFullMeshDrawGL(benchmark::State& state)
{
    TerrainDrawScope scope(state);
    TerrainDrawWorld* world = scope.World();
    if (world == nullptr)
        return;
    int32_t step = 0;
    for (auto _ : state)
        DrawTerrainPeerMesh(*world, step++);
    std::vector<uint8_t> frame;
    ReadTerrainDrawFrame(frame);
    const int32_t pixels = TerrainDrawPixels(frame);
    if (pixels == 0)
    {
        state.SkipWithError("the full mesh's frames show no terrain");
        return;
    }
    state.counters["triangles"] = double(world->peer.indexCount / 3);
    state.counters["terrain pixels"] = double(pixels);
}

const bool s_TerrainDrawRatio = BenchmarkTimesReporter::RegisterRatio("BM_TerrainPatchDrawGL", "BM_TerrainFullMeshDrawGL");
} // namespace

// Both sides draw the same frames: one whole lap of the path each.
BENCHMARK(BM_TerrainPatchDrawGL)->Unit(benchmark::kMillisecond)->Iterations(kDrawPathSteps);
BENCHMARK(BM_TerrainFullMeshDrawGL)->Unit(benchmark::kMillisecond)->Iterations(kDrawPathSteps);
