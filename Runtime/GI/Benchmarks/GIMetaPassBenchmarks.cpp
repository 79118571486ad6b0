// The GI Meta pass of a system of 128 x 128 texels (rendered at 256 x 256, dilated once and
// downsampled once, as the runtime asks for it) on the GL device (llvmpipe), wall time per render:
// one MeshRenderer whose "Test/Meta" material's Meta pass draws a unit quad over the lightmap
// square, through RenderGIAlbedo with its state saving, shader globals, solid and wireframe passes,
// read-back and post-processing.
//
// Peer: the same quad drawn with raw GL by a hand-written program of the same colour into a
// 256 x 256 RGBA8 framebuffer of its own, then read back with glReadPixels: the work the Meta pass
// cannot avoid.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GI/Enlighten/Meta/GIMetaPass.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/BuiltinResourceLoadingServices.h"
#include "Tests/ShaderFixtures/GfxSceneCubeObjects.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
constexpr int32_t kMetaSystemSide = 128;
constexpr int32_t kMetaRenderSide = 2 * kMetaSystemSide;

// The peer's program: the quad's object-space corners are lightmap coordinates, as under the
// Meta pass's orthographic 0..1 projection.
const char kMetaPeerVertex[] = R"(#version 450 core
layout(location = 0) in vec3 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); }
)";
const char kMetaPeerFragment[] = R"(#version 450 core
layout(location = 0) out vec4 SV_Target0;
void main() { SV_Target0 = vec4(1.0, 0.0, 0.0, 1.0); }
)";
const float kMetaQuadCorners[4][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};

struct MetaPassPeer
{
    GLuint program = 0;
    GLuint stages[2] = {};
    GLuint buffer = 0;
    GLuint vertexArray = 0;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    bool ready = false;
};

/// The GL device, the fixture shader, the quad's renderer and the peer: made on first use and kept
/// for the program (the device is process-wide).
struct MetaPassWorld
{
    bool made = false;
    std::string failure;
    GfxDeviceGLES* device = nullptr;
    BuiltinResourceLoadingServices services;
    Material* material = nullptr;
    Mesh* quad = nullptr;
    GameObject* object = nullptr;
    int32_t rendererID = 0;
    MetaPassPeer peer;
};

Shader* LoadMetaShader(MetaPassWorld& world)
{
    world.services.Make();
    char pattern[] = "/tmp/QueltGIMetaPassXXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        world.failure = "no scratch folder for the shader fixture";
        return nullptr;
    }
    const std::string path = std::string(pattern) + "/" + kShaderFixtureFileName;
    std::string error;
    if (!WriteShaderFixtureFile(path, error))
    {
        world.failure = error;
        return nullptr;
    }
    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager == nullptr)
    {
        world.failure = "no stored-object manager";
        return nullptr;
    }
    const int32_t id = manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), kShaderFixtureMeta);
    auto* shader = dynamic_cast<Shader*>(LoadObjectForInstanceID(id));
    if (shader == nullptr || !shader->IsSupported())
    {
        world.failure = "Test/Meta did not load or is not supported";
        return nullptr;
    }
    return shader;
}

bool MakeMetaPassPeer(MetaPassPeer& peer)
{
    GLApiWrapper& gl = *gGL;
    peer.program = gl.glCreateProgram();
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const char* texts[2] = {kMetaPeerVertex, kMetaPeerFragment};
    for (int32_t i = 0; i < 2; ++i)
    {
        peer.stages[i] = gl.glCreateShader(kinds[i]);
        gl.glShaderSource(peer.stages[i], 1, &texts[i], nullptr);
        gl.glCompileShader(peer.stages[i]);
        gl.glAttachShader(peer.program, peer.stages[i]);
    }
    gl.glLinkProgram(peer.program);
    GLint linked = 0;
    gl.glGetProgramiv(peer.program, GL_LINK_STATUS, &linked);
    gl.glGenBuffers(1, &peer.buffer);
    gl.glGenVertexArrays(1, &peer.vertexArray);
    gl.glBindVertexArray(peer.vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, peer.buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kMetaQuadCorners), kMetaQuadCorners, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glBindVertexArray(0);
    gl.glGenTextures(1, &peer.texture);
    gl.glBindTexture(GL_TEXTURE_2D, peer.texture);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kMetaRenderSide, kMetaRenderSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glGenFramebuffers(1, &peer.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, peer.framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, peer.texture, 0);
    const bool complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    peer.ready = linked != 0 && complete;
    return peer.ready;
}

MetaPassWorld* GetMetaPassWorld()
{
    static MetaPassWorld world;
    if (world.made)
        return &world;
    world.made = true;
    // The rest of the program times the kit and plain data: only this file needs the classes.
    EnsureAllClassesRegistered();
    world.device = StartCoreBenchmarkGLDevice();
    if (world.device == nullptr)
    {
        world.failure = "no GL device on an offscreen context";
        return &world;
    }
    Shader* shader = LoadMetaShader(world);
    if (shader == nullptr)
        return &world;
    CreateRenderSurfaceRegistry();
    if (GetTempRenderTexturePool() == nullptr)
        CreateTempRenderTexturePool();
    CreateActiveGameObjectLists();
    PrepareRendererClassesMessageTable().Build();

    world.material = Material::CreateMaterial(shader, 0);
    world.material->SetColor(PropertyNameToId("_Color"), Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
    world.material->SetFloat(PropertyNameToId("_Cull"), 0.0f);
    world.quad = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    Vector3f corners[4];
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = Vector3f(kMetaQuadCorners[i][0], kMetaQuadCorners[i][1], kMetaQuadCorners[i][2]);
    world.quad->SetVertices(corners, 4);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    world.quad->SetIndices16(indices, 6, 0, 0, true);
    const GfxSceneCubePose pose = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 0.0, 1.0};
    core::string error;
    world.object = MakeGfxSceneCubeObject("GI Meta quad", 0, pose, *world.quad, *world.material, error);
    if (world.object == nullptr)
    {
        world.failure = std::string("the quad's components did not attach: ") + error.c_str();
        return &world;
    }
    for (int32_t i = 0; i < world.object->GetComponentCount(); ++i)
        if (auto* renderer = dynamic_cast<MeshRenderer*>(world.object->GetComponentPtrAtIndex(i)))
            world.rendererID = renderer->GetInstanceID();
    if (!MakeMetaPassPeer(world.peer))
        world.failure = "the peer's program did not link or its framebuffer is incomplete";
    // The device's GL state cache knows nothing of the peer's binds.
    world.device->InvalidateState();
    return &world;
}

void BM_GIMetaPassAlbedo256(benchmark::State& state)
{
    MetaPassWorld* world = GetMetaPassWorld();
    if (!world->failure.empty())
    {
        state.SkipWithError(world->failure.c_str());
        return;
    }
    StartCoreBenchmarkGLDevice();
    dynamic_array<GIRendererRecord> records(kMemTempAlloc);
    GIRendererRecord record;
    record.instanceID = world->rendererID;
    records.push_back(record);
    std::vector<uint8_t> albedo(size_t(kMetaSystemSide) * kMetaSystemSide * 4);
    GfxDevice& device = *world->device;
    device.BeginFrame();
    for (auto _ : state)
    {
        if (!RenderGIAlbedo(kMetaRenderSide, kMetaRenderSide, records, albedo.data(), 1, 1, kGIMetaAlbedo, true, nullptr))
        {
            state.SkipWithError("the Meta pass failed");
            break;
        }
        benchmark::DoNotOptimize(albedo.data());
    }
    device.EndFrame();
    // The quad fills the system: the centre texel is the material's red.
    const size_t centre = (size_t(kMetaSystemSide / 2) * kMetaSystemSide + kMetaSystemSide / 2) * 4;
    if (albedo[centre] != 255 || albedo[centre + 1] != 0 || albedo[centre + 3] != 255)
        state.SkipWithError("the Meta pass did not draw the quad");
}

void BM_RawGLQuadDrawAndReadback256(benchmark::State& state)
{
    MetaPassWorld* world = GetMetaPassWorld();
    if (!world->failure.empty())
    {
        state.SkipWithError(world->failure.c_str());
        return;
    }
    StartCoreBenchmarkGLDevice();
    GLApiWrapper& gl = *gGL;
    const MetaPassPeer& peer = world->peer;
    std::vector<uint8_t> pixels(size_t(kMetaRenderSide) * kMetaRenderSide * 4);
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, peer.framebuffer);
        gl.glViewport(0, 0, kMetaRenderSide, kMetaRenderSide);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_CULL_FACE);
        gl.glDisable(GL_BLEND);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glUseProgram(peer.program);
        gl.glBindVertexArray(peer.vertexArray);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.glReadPixels(0, 0, kMetaRenderSide, kMetaRenderSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    world->device->InvalidateState();
    const size_t centre = (size_t(kMetaRenderSide / 2) * kMetaRenderSide + kMetaRenderSide / 2) * 4;
    if (pixels[centre] != 255 || pixels[centre + 1] != 0)
        state.SkipWithError("the peer did not draw the quad");
}
} // namespace

BENCHMARK(BM_GIMetaPassAlbedo256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLQuadDrawAndReadback256)->Unit(benchmark::kMillisecond);
const bool s_GIMetaPassRatio = BenchmarkTimesReporter::RegisterRatio("BM_GIMetaPassAlbedo256", "BM_RawGLQuadDrawAndReadback256");
