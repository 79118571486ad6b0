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
#include <string>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GI/Benchmarks/GIMetaQuadWorld.h"
#include "Runtime/GI/Enlighten/Meta/GIMetaPass.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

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
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kGIMetaQuadCorners), kGIMetaQuadCorners, GL_STATIC_DRAW);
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

/// The shared quad world with the peer's GL objects made once beside it.
struct MetaPassWorld
{
    GIMetaQuadWorld* quad = nullptr;
    std::string failure;
    MetaPassPeer peer;
};

MetaPassWorld* GetMetaPassWorld()
{
    static MetaPassWorld world;
    if (world.quad != nullptr)
    {
        GetGIMetaQuadWorld();
        return &world;
    }
    world.quad = GetGIMetaQuadWorld();
    world.failure = world.quad->failure;
    if (!world.failure.empty())
        return &world;
    if (!MakeMetaPassPeer(world.peer))
        world.failure = "the peer's program did not link or its framebuffer is incomplete";
    // The device's GL state cache knows nothing of the peer's binds.
    world.quad->device->InvalidateState();
    return &world;
}

void BM_GIMetaPassAlbedo256(benchmark::State& state)
{
    GIMetaQuadDeviceUse devices;
    MetaPassWorld* world = GetMetaPassWorld();
    if (!world->failure.empty())
    {
        state.SkipWithError(world->failure.c_str());
        return;
    }
    dynamic_array<GIRendererRecord> records(kMemTempAlloc);
    GIRendererRecord record;
    record.instanceID = world->quad->rendererID;
    records.push_back(record);
    std::vector<uint8_t> albedo(size_t(kMetaSystemSide) * kMetaSystemSide * 4);
    GfxDevice& device = *world->quad->device;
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
    GIMetaQuadDeviceUse devices;
    MetaPassWorld* world = GetMetaPassWorld();
    if (!world->failure.empty())
    {
        state.SkipWithError(world->failure.c_str());
        return;
    }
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
    world->quad->device->InvalidateState();
    const size_t centre = (size_t(kMetaRenderSide / 2) * kMetaRenderSide + kMetaRenderSide / 2) * 4;
    if (pixels[centre] != 255 || pixels[centre + 1] != 0)
        state.SkipWithError("the peer did not draw the quad");
}
} // namespace

BENCHMARK(BM_GIMetaPassAlbedo256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGLQuadDrawAndReadback256)->Unit(benchmark::kMillisecond);
const bool s_GIMetaPassRatio = BenchmarkTimesReporter::RegisterRatio("BM_GIMetaPassAlbedo256", "BM_RawGLQuadDrawAndReadback256");
