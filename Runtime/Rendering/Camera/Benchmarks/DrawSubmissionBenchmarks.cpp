// Draw-call submission per frame for a camera over 1,000 visible cubes against the same draws
// issued by hand on the same context, on the GL device (llvmpipe) and on the Vulkan device
// (lavapipe, the validation layer on when the environment asks for it).
//
// Engine side: 1,000 GameObjects with a Transform, a MeshFilter of one cube mesh and a
// MeshRenderer of one material on the built-in one-pass shader ("Internal-ErrorShader.shader":
// the position through the built-in object-to-world and view-projection matrices), in a 40 x 25
// grid 60 units in front of a camera (field of view 60, near 0.3, far 1000) that draws into a
// 512 x 512 render texture. A frame is RenderManager::RenderOffscreenCameras: the camera's cull,
// the render node queue, the forward loop with SetPass and each node's draw callback. No job
// queue exists, so culling runs on the calling thread and the main thread's CPU time is the whole
// cost. GL frames run between BeginFrame and EndFrame and end with glFinish; Vulkan frames are
// submitted and waited for (FinishRendering). The warming frame is checked to draw 1,000 times.
//
// "cpu/draw" is the main thread's CPU time per draw (waits for the rasteriser take no CPU
// time there). The software GL rasteriser rasterises on the thread that submits when it counts a
// single processor (a run pinned to one core): the program then gives it one thread of its own
// unless LP_NUM_THREADS is set, so that both GL sides' CPU time stays their submission's and not
// a varying share of the rasterising. "allocs/frame" counts the allocation calls of every
// thread per frame after the warming frame, "heap allocs/frame" those outside the frame arenas
// (the temporary stack and linear job allocators), whose aim is 0; each run prints the labels
// that allocated, so that an allocation can be found, not hidden. Under the validation layer the
// layer's own C++ allocations reach the program's operator new and are counted too (label
// NewDelete, several per draw): the engine's figure on Vulkan is the one of a run without the
// layer.
//
// Peers: GL: per draw glUseProgram, glBindVertexArray, one glBufferSubData of the block with the
// object and view-projection matrices, and glDrawElements, into a framebuffer of the same size,
// then glFinish; and the engine's own calls by hand: per draw glUniform4fv of the object matrix
// into a plain uniform array, as the engine's shaders declare the built-in matrices, and
// glDrawElements (the CPU-time ratio against it is what the engine adds to the driver's cost of
// its calls).
// Vulkan: one command buffer recorded per frame into a render pass of a colour
// image of the same size, the pipeline and buffers bound once, and per draw the matrices written
// into a mapped uniform buffer, a descriptor-set bind at the draw's dynamic offset and
// vkCmdDrawIndexed; submitted, and the queue waited for.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkAllocations.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkCubeRenderers.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkRenderTexture.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanCommands.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkVulkanDevice.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/ColorRenderPass.h"
#include "Runtime/GfxDevice/vulkan/TestSupport/Tests/SquareTargetPipelineState.h"
#include "DrawBenchShaders/DrawBenchUnlit.frag.h"
#include "DrawBenchShaders/DrawBenchUnlit.vert.h"

namespace
{
// The GL device, its rasteriser given a thread of its own when the run may use one processor
// only. The rasteriser reads the variable as its context is made, the first time; it is set for
// that moment only, so that the Vulkan rasteriser keeps its own choice.
GfxDeviceGLES* StartDrawBenchGLDevice()
{
    const bool giveThread = GetUsableProcessorCount() <= 1 && std::getenv("LP_NUM_THREADS") == nullptr &&
        setenv("LP_NUM_THREADS", "1", 0) == 0;
    GfxDeviceGLES* device = StartCoreBenchmarkGLDevice();
    if (giveThread)
        unsetenv("LP_NUM_THREADS");
    return device;
}

constexpr int32_t kDrawBenchCubes = 1000;
constexpr int32_t kDrawBenchColumns = 40;
constexpr float kDrawBenchSpacing = 1.5f;
constexpr float kDrawBenchDistance = 60.0f;
constexpr int32_t kDrawBenchTargetSide = 512;

Vector3f DrawBenchCubePosition(int32_t index)
{
    const int32_t rows = kDrawBenchCubes / kDrawBenchColumns;
    return Vector3f((float(index % kDrawBenchColumns) - 0.5f * float(kDrawBenchColumns - 1)) * kDrawBenchSpacing,
        (float(index / kDrawBenchColumns) - 0.5f * float(rows - 1)) * kDrawBenchSpacing, kDrawBenchDistance);
}

void ReportDrawBenchPerDraw(benchmark::State& state)
{
    // Rates are divided by the CPU time: draws per CPU second, inverted.
    state.counters["cpu/draw"] = benchmark::Counter(double(kDrawBenchCubes) * double(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The camera, its target and the cubes on the current device, with the built-in shader and the
// registries they need; destroyed at the end of the benchmark, before the device's scope.
class DrawBenchWorld
{
public:
    explicit DrawBenchWorld(benchmark::State& state) : m_Resources(state)
    {
        if (!m_Resources.Ready())
            return;
        StartCoreBenchmarkRendererWorld();
        CreateRenderManager();
        Shader* shader = GetErrorShader();
        m_Material = shader != nullptr ? Material::CreateMaterial(shader, 0) : nullptr;
        m_Mesh = MakeCoreBenchmarkCubeMesh();
        m_Target = MakeCoreBenchmarkRenderTexture(kDrawBenchTargetSide, kDrawBenchTargetSide, kDepthFormat24);
        if (m_Material == nullptr || m_Target == nullptr)
        {
            state.SkipWithError("no built-in shader or no render texture");
            return;
        }
        for (int32_t index = 0; index < kDrawBenchCubes; ++index)
            m_GameObjects.push_back(&MakeCoreBenchmarkCubeRenderer("Draw Bench Cube", *m_Mesh, *m_Material, DrawBenchCubePosition(index)));
        GameObject& holder = CreateGameObject("Draw Bench Camera", {"Transform", "Camera"});
        m_GameObjects.push_back(&holder);
        Camera& camera = *static_cast<Camera*>(FindComponentOfType(holder, *Camera::GetClassTypeRecord()));
        camera.SetClearFlags(2);
        camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.3f, 1.0f));
        camera.SetFieldOfView(60.0f);
        camera.SetNear(0.3f);
        camera.SetFar(1000.0f);
        camera.SetHDR(false);
        camera.SetAllowMSAA(false);
        camera.SetTargetTexture(m_Target);
        // The camera was filed among the on-screen ones when its GameObject became active.
        GetRenderManager()->RemoveCamera(&camera);
        GetRenderManager()->AddCamera(&camera);
        GetRenderManager()->ApplyPendingCameraChanges();
        m_Ready = true;
    }
    ~DrawBenchWorld()
    {
        if (!m_Resources.Ready())
            return;
        StopCoreBenchmarkRendererWorld(m_GameObjects, {m_Material, m_Mesh, m_Target});
    }
    DrawBenchWorld(const DrawBenchWorld&) = delete;
    DrawBenchWorld& operator=(const DrawBenchWorld&) = delete;

    bool Ready() const { return m_Ready; }
    void RenderFrame() { GetRenderManager()->RenderOffscreenCameras(); }

private:
    CoreBenchmarkBuiltinResources m_Resources;
    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
    RenderTexture* m_Target = nullptr;
    std::vector<GameObject*> m_GameObjects;
    bool m_Ready = false;
};

// One warming frame, checked to draw every cube, then the timed frames with every allocation
// counted; `frame` renders one frame and waits for it.
template<class Frame>
void RunCountedDrawFrames(benchmark::State& state, GfxDevice& device, const char* name, Frame&& frame)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    stats.ResetFrame();
    stats.BeginFrameStats();
    frame();
    stats.EndFrameStats();
    const int32_t draws = stats.GetCounters().m_DrawCalls;
    stats.ResetFrame();
    if (draws != kDrawBenchCubes)
    {
        std::fprintf(stderr, "%s: the warming frame drew %d times\n", name, draws);
        state.SkipWithError("the warming frame did not draw every cube once");
        return;
    }
    StartCountingCoreBenchmarkAllocations();
    for (auto _ : state)
        frame();
    StopCountingCoreBenchmarkAllocations();
    ReportCoreBenchmarkAllocations(state, name);
    ReportDrawBenchPerDraw(state);
}

void BM_CameraDrawSubmissionGL(benchmark::State& state)
{
    GfxDeviceGLES* device = StartDrawBenchGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return;
    }
    DrawBenchWorld world(state);
    if (!world.Ready())
        return;
    RunCountedDrawFrames(state, *device, "BM_CameraDrawSubmissionGL", [&world, device] {
        device->BeginFrame();
        world.RenderFrame();
        device->EndFrame();
        gGL->glFinish();
    });
}

// Column-major matrices as GL and the SPIR-V blocks read them: a translation, and a perspective
// projection (field of view 60, square, near 0.3, far 1000) of a view looking along +Z.
void DrawBenchTranslation(const Vector3f& position, float (&out)[16])
{
    std::memset(out, 0, sizeof(out));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
    out[12] = position.x;
    out[13] = position.y;
    out[14] = position.z;
}

void DrawBenchViewProjection(float (&out)[16])
{
    const float nearPlane = 0.3f;
    const float farPlane = 1000.0f;
    const float focal = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    std::memset(out, 0, sizeof(out));
    out[0] = focal;
    out[5] = focal;
    // The view's z flip folded into the third column.
    out[10] = -(farPlane + nearPlane) / (nearPlane - farPlane);
    out[11] = 1.0f;
    out[14] = 2.0f * farPlane * nearPlane / (nearPlane - farPlane);
}

const char* const kDrawBenchPeerVertexGLSL = R"(#version 450
layout(std140, binding = 0) uniform DrawBenchBlock
{
    mat4 objectToWorld;
    mat4 matrixVP;
};
layout(location = 0) in vec4 position;
void main() { gl_Position = matrixVP * (objectToWorld * position); }
)";
const char* const kDrawBenchPeerFragmentGLSL = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0, 0.0, 1.0, 1.0); }
)";

// The hand-written GL loops' target: a colour texture and a 24-bit depth buffer of the engine
// side's size, bound as the draw framebuffer while it lives.
struct DrawBenchPeerTargetGL
{
    GLuint texture = 0;
    GLuint framebuffer = 0;
    GLuint depth = 0;
    bool complete = false;

    explicit DrawBenchPeerTargetGL(GLApiWrapper& gl)
    {
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kDrawBenchTargetSide, kDrawBenchTargetSide);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glGenRenderbuffers(1, &depth);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kDrawBenchTargetSide, kDrawBenchTargetSide);
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        complete = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    /// The whole target, depth tested and written, nothing blended or culled.
    void ApplyDrawState(GLApiWrapper& gl) const
    {
        gl.glViewport(0, 0, kDrawBenchTargetSide, kDrawBenchTargetSide);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_CULL_FACE);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthMask(GL_TRUE);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

    void Destroy(GLApiWrapper& gl)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &framebuffer);
        gl.glDeleteRenderbuffers(1, &depth);
        gl.glDeleteTextures(1, &texture);
    }
};

// The GL device for a hand-written loop, with its cube program made from the two sources; null
// (and the benchmark skipped) when there is no device.
GfxDeviceGLES* StartDrawBenchGLPeer(benchmark::State& state, CoreBenchmarkGLCubeProgram& cube, const char* vertexSource,
    const char* fragmentSource)
{
    GfxDeviceGLES* device = StartDrawBenchGLDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no GL device on an offscreen context");
        return nullptr;
    }
    cube.Make(*gGL, vertexSource, fragmentSource);
    return device;
}

void BM_DirectDrawsGL(benchmark::State& state)
{
    CoreBenchmarkGLCubeProgram cube;
    GfxDeviceGLES* device = StartDrawBenchGLPeer(state, cube, kDrawBenchPeerVertexGLSL, kDrawBenchPeerFragmentGLSL);
    if (device == nullptr)
        return;
    GLApiWrapper& gl = *gGL;
    GLuint blockBuffer = 0;
    gl.glGenBuffers(1, &blockBuffer);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, blockBuffer);
    gl.glBufferData(GL_UNIFORM_BUFFER, 128, nullptr, GL_DYNAMIC_DRAW);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, blockBuffer);

    DrawBenchPeerTargetGL target(gl);

    struct DrawBlock
    {
        float objectToWorld[16];
        float matrixVP[16];
    };
    std::vector<DrawBlock> blocks(kDrawBenchCubes);
    for (int32_t index = 0; index < kDrawBenchCubes; ++index)
    {
        DrawBenchTranslation(DrawBenchCubePosition(index), blocks[size_t(index)].objectToWorld);
        DrawBenchViewProjection(blocks[size_t(index)].matrixVP);
    }
    if (!cube.linked || !target.complete)
        state.SkipWithError("the peer's program or framebuffer could not be made");
    else
    {
        target.ApplyDrawState(gl);
        for (auto _ : state)
        {
            gl.glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
            gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            for (const DrawBlock& block : blocks)
            {
                gl.glUseProgram(cube.program);
                gl.glBindVertexArray(cube.vertexArray);
                gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(DrawBlock), &block);
                gl.glDrawElements(GL_TRIANGLES, kCoreBenchmarkCubeIndices, GL_UNSIGNED_SHORT, nullptr);
            }
            gl.glFinish();
        }
        ReportDrawBenchPerDraw(state);
    }
    target.Destroy(gl);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    gl.glDeleteBuffers(1, &blockBuffer);
    cube.Destroy(gl);
    // The device's state cache still names what it bound before the peer ran.
    device->InvalidateState();
}

// The engine's own GL calls made by hand: the built-in shader's plain uniform arrays (as the
// engine's shaders declare them) and per draw one glUniform4fv of the object matrix and
// glDrawElements, the view-projection once a frame. A changed plain uniform makes the driver
// revalidate the program's constants at the next draw, where new contents of a bound uniform
// buffer (the other peer's glBufferSubData) do not: this run is the driver's cost of the calls
// the engine makes, and the ratio against it the engine's own work.
const char* const kDrawBenchUniformVertexGLSL = R"(#version 330
uniform vec4 objectToWorld[4];
uniform vec4 matrixVP[4];
layout(location = 0) in vec4 position;
void main()
{
    vec4 world = objectToWorld[0] * position.xxxx + objectToWorld[1] * position.yyyy + objectToWorld[2] * position.zzzz + objectToWorld[3];
    gl_Position = matrixVP[0] * world.xxxx + matrixVP[1] * world.yyyy + matrixVP[2] * world.zzzz + matrixVP[3] * world.wwww;
}
)";
const char* const kDrawBenchUniformFragmentGLSL = R"(#version 330
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0, 0.0, 1.0, 1.0); }
)";

void BM_DirectUniformDrawsGL(benchmark::State& state)
{
    CoreBenchmarkGLCubeProgram cube;
    GfxDeviceGLES* device = StartDrawBenchGLPeer(state, cube, kDrawBenchUniformVertexGLSL, kDrawBenchUniformFragmentGLSL);
    if (device == nullptr)
        return;
    GLApiWrapper& gl = *gGL;
    const GLint worldLocation = cube.linked ? gl.glGetUniformLocation(cube.program, "objectToWorld") : -1;
    const GLint viewProjectionLocation = cube.linked ? gl.glGetUniformLocation(cube.program, "matrixVP") : -1;

    DrawBenchPeerTargetGL target(gl);

    std::vector<std::array<float, 16>> worlds(kDrawBenchCubes);
    for (int32_t index = 0; index < kDrawBenchCubes; ++index)
    {
        float translation[16];
        DrawBenchTranslation(DrawBenchCubePosition(index), translation);
        std::memcpy(worlds[size_t(index)].data(), translation, sizeof(translation));
    }
    float viewProjection[16];
    DrawBenchViewProjection(viewProjection);
    if (!cube.linked || !target.complete || worldLocation < 0 || viewProjectionLocation < 0)
        state.SkipWithError("the peer's program or framebuffer could not be made");
    else
    {
        target.ApplyDrawState(gl);
        gl.glUseProgram(cube.program);
        gl.glBindVertexArray(cube.vertexArray);
        for (auto _ : state)
        {
            gl.glClearColor(0.1f, 0.1f, 0.3f, 1.0f);
            gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl.glUniform4fv(viewProjectionLocation, 4, viewProjection);
            for (const std::array<float, 16>& world : worlds)
            {
                gl.glUniform4fv(worldLocation, 4, world.data());
                gl.glDrawElements(GL_TRIANGLES, kCoreBenchmarkCubeIndices, GL_UNSIGNED_SHORT, nullptr);
            }
            gl.glFinish();
        }
        ReportDrawBenchPerDraw(state);
    }
    target.Destroy(gl);
    cube.Destroy(gl);
    device->InvalidateState();
}

void BM_CameraDrawSubmissionVulkan(benchmark::State& state)
{
    CoreBenchmarkVulkanScope scope(state);
    CoreBenchmarkVulkanDevice* bench = scope.Get();
    if (bench == nullptr)
        return;
    DrawBenchWorld world(state);
    if (!world.Ready())
        return;
    RunCountedDrawFrames(state, *bench->device, "BM_CameraDrawSubmissionVulkan", [&world, bench] {
        world.RenderFrame();
        bench->device->FinishRendering();
    });
}

// The hand-written loop's objects on the shared context, kept until exit.
struct DrawPeerVulkanObjects
{
    const VKContext& context;
    BenchmarkImage image;
    VkImageView view = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkShaderModule modules[2] = {};
    VkDescriptorSetLayout setLayouts[3] = {};
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet sets[2] = {};  // the vertex block's, the fragment block's
    BenchmarkBuffer vertices;
    BenchmarkBuffer indices;
    BenchmarkBuffer vertexBlocks;
    BenchmarkBuffer fragmentBlock;
    uint8_t* mappedBlocks = nullptr;
    VkDeviceSize blockStride = 256;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    bool usable = false;

    explicit DrawPeerVulkanObjects(const VKContext& shared) : context(shared)
    {
        const VkDevice device = context.device;
        VkPhysicalDeviceProperties properties = {};
        vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
        while (blockStride < properties.limits.minUniformBufferOffsetAlignment)
            blockStride *= 2;

        image = MakeBenchmarkImage(context, BenchmarkImageInfo(kDrawBenchTargetSide, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT));
        VkImageViewCreateInfo viewInfo = {};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image.image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCreateImageView(device, &viewInfo, nullptr, &view);
        renderPass = CreateColorRenderPass(device);
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &view;
        framebufferInfo.width = kDrawBenchTargetSide;
        framebufferInfo.height = kDrawBenchTargetSide;
        framebufferInfo.layers = 1;
        vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer);

        modules[0] = CreateShaderModule(device, kDrawBenchUnlit_vert, sizeof(kDrawBenchUnlit_vert));
        modules[1] = CreateShaderModule(device, kDrawBenchUnlit_frag, sizeof(kDrawBenchUnlit_frag));
        const VkDescriptorSetLayoutBinding vertexBinding = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_VERTEX_BIT,
            nullptr};
        const VkDescriptorSetLayoutBinding fragmentBinding = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
            VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        const VkDescriptorSetLayoutBinding* bindings[3] = {&vertexBinding, nullptr, &fragmentBinding};
        for (int32_t set = 0; set < 3; ++set)
        {
            VkDescriptorSetLayoutCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
            info.bindingCount = bindings[set] != nullptr ? 1 : 0;
            info.pBindings = bindings[set];
            vkCreateDescriptorSetLayout(device, &info, nullptr, &setLayouts[set]);
        }
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 3;
        layoutInfo.pSetLayouts = setLayouts;
        vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);

        SquareTargetPipelineState fixed(kDrawBenchTargetSide, VK_SAMPLE_COUNT_1_BIT);
        const VkVertexInputBindingDescription vertexStream = {0, 12, VK_VERTEX_INPUT_RATE_VERTEX};
        const VkVertexInputAttributeDescription position = {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0};
        fixed.vertexInput.vertexBindingDescriptionCount = 1;
        fixed.vertexInput.pVertexBindingDescriptions = &vertexStream;
        fixed.vertexInput.vertexAttributeDescriptionCount = 1;
        fixed.vertexInput.pVertexAttributeDescriptions = &position;
        VkPipelineShaderStageCreateInfo stages[2] = {};
        for (int32_t stage = 0; stage < 2; ++stage)
        {
            stages[stage].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[stage].stage = stage == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[stage].module = modules[stage];
            stages[stage].pName = "main";
        }
        VkGraphicsPipelineCreateInfo pipelineInfo = {};
        fixed.Fill(pipelineInfo);
        pipelineInfo.pStages = stages;
        pipelineInfo.layout = layout;
        pipelineInfo.renderPass = renderPass;
        vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline);

        const VkDescriptorPoolSize poolSize = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 2};
        VkDescriptorPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 2;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &poolSize;
        vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool);
        const VkDescriptorSetLayout blockLayouts[2] = {setLayouts[0], setLayouts[2]};
        VkDescriptorSetAllocateInfo setInfo = {};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        setInfo.descriptorPool = descriptorPool;
        setInfo.descriptorSetCount = 2;
        setInfo.pSetLayouts = blockLayouts;
        vkAllocateDescriptorSets(device, &setInfo, sets);

        const VkMemoryPropertyFlags hostVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        vertices = MakeBenchmarkBuffer(context, sizeof(kCoreBenchmarkCubeCorners), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, hostVisible);
        indices = MakeBenchmarkBuffer(context, sizeof(kCoreBenchmarkCubeTriangles), VK_BUFFER_USAGE_INDEX_BUFFER_BIT, hostVisible);
        vertexBlocks = MakeBenchmarkBuffer(context, blockStride * kDrawBenchCubes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, hostVisible);
        fragmentBlock = MakeBenchmarkBuffer(context, 16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, hostVisible);
        FillBenchmarkBuffer(context, vertices, kCoreBenchmarkCubeCorners, sizeof(kCoreBenchmarkCubeCorners));
        FillBenchmarkBuffer(context, indices, kCoreBenchmarkCubeTriangles, sizeof(kCoreBenchmarkCubeTriangles));
        const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
        FillBenchmarkBuffer(context, fragmentBlock, magenta, sizeof(magenta));
        vkMapMemory(device, vertexBlocks.memory, 0, VK_WHOLE_SIZE, 0, reinterpret_cast<void**>(&mappedBlocks));
        const VkDescriptorBufferInfo blockInfos[2] = {{vertexBlocks.buffer, 0, 128}, {fragmentBlock.buffer, 0, 16}};
        VkWriteDescriptorSet writes[2] = {};
        for (int32_t i = 0; i < 2; ++i)
        {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = sets[i];
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
            writes[i].pBufferInfo = &blockInfos[i];
        }
        vkUpdateDescriptorSets(device, 2, writes, 0, nullptr);

        MakeCoreBenchmarkCommandBuffer(context, pool, commands);
        usable = image.image != VK_NULL_HANDLE && view != VK_NULL_HANDLE && renderPass != VK_NULL_HANDLE
            && framebuffer != VK_NULL_HANDLE && pipeline != VK_NULL_HANDLE && sets[0] != VK_NULL_HANDLE && sets[1] != VK_NULL_HANDLE
            && mappedBlocks != nullptr && commands != VK_NULL_HANDLE;
    }
    ~DrawPeerVulkanObjects()
    {
        const VkDevice device = context.device;
        vkDestroyCommandPool(device, pool, nullptr);
        if (mappedBlocks != nullptr)
            vkUnmapMemory(device, vertexBlocks.memory);
        for (BenchmarkBuffer* buffer : {&vertices, &indices, &vertexBlocks, &fragmentBlock})
            DestroyBenchmarkBuffer(context, *buffer);
        vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        vkDestroyPipeline(device, pipeline, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        for (VkDescriptorSetLayout set : setLayouts)
            vkDestroyDescriptorSetLayout(device, set, nullptr);
        for (VkShaderModule module : modules)
            vkDestroyShaderModule(device, module, nullptr);
        vkDestroyFramebuffer(device, framebuffer, nullptr);
        vkDestroyRenderPass(device, renderPass, nullptr);
        vkDestroyImageView(device, view, nullptr);
        DestroyBenchmarkImage(context, image);
    }

    /// One frame of the draws, recorded; `blocks` holds each draw's two matrices.
    void RecordFrame(const std::vector<std::array<float, 32>>& blocks)
    {
        BeginCoreBenchmarkCommands(commands);
        BeginColorRenderPass(commands, renderPass, framebuffer, kDrawBenchTargetSide);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const VkDeviceSize zero = 0;
        vkCmdBindVertexBuffers(commands, 0, 1, &vertices.buffer, &zero);
        vkCmdBindIndexBuffer(commands, indices.buffer, 0, VK_INDEX_TYPE_UINT16);
        const uint32_t fragmentOffset = 0;
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 2, 1, &sets[1], 1, &fragmentOffset);
        for (size_t draw = 0; draw < blocks.size(); ++draw)
        {
            const uint32_t offset = uint32_t(draw * blockStride);
            std::memcpy(mappedBlocks + offset, blocks[draw].data(), sizeof(blocks[draw]));
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &sets[0], 1, &offset);
            vkCmdDrawIndexed(commands, kCoreBenchmarkCubeIndices, 1, 0, 0, 0);
        }
        vkCmdEndRenderPass(commands);
        vkEndCommandBuffer(commands);
    }
};

void BM_CommandBufferDrawsVulkan(benchmark::State& state)
{
    // The same context and validation set-up as the engine side.
    CoreBenchmarkVulkanScope scope(state);
    if (scope.Get() == nullptr)
        return;
    DrawPeerVulkanObjects* peer = GetBenchmarkObjects<DrawPeerVulkanObjects>(state);
    if (peer == nullptr)
        return;
    if (!peer->usable)
    {
        state.SkipWithError("the peer's pipeline, target or buffers could not be made");
        return;
    }
    std::vector<std::array<float, 32>> blocks(kDrawBenchCubes);
    for (int32_t index = 0; index < kDrawBenchCubes; ++index)
    {
        float translation[16];
        float viewProjection[16];
        DrawBenchTranslation(DrawBenchCubePosition(index), translation);
        DrawBenchViewProjection(viewProjection);
        std::memcpy(blocks[size_t(index)].data(), translation, sizeof(translation));
        std::memcpy(blocks[size_t(index)].data() + 16, viewProjection, sizeof(viewProjection));
    }
    for (auto _ : state)
    {
        peer->RecordFrame(blocks);
        SubmitBenchmarkWorkAndWait(peer->context, peer->commands);
    }
    ReportDrawBenchPerDraw(state);
}

// From the main thread's CPU time: the wall time also holds the software rasteriser's threads,
// which are neither side's cost and dilute the ratio.
const bool g_DrawSubmissionGLRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_CameraDrawSubmissionGL", "BM_DirectDrawsGL");
const bool g_DrawSubmissionGLUniformRatio =
    BenchmarkTimesReporter::RegisterCpuRatio("BM_CameraDrawSubmissionGL", "BM_DirectUniformDrawsGL");
const bool g_DrawSubmissionVulkanRatio =
    BenchmarkTimesReporter::RegisterCpuRatio("BM_CameraDrawSubmissionVulkan", "BM_CommandBufferDrawsVulkan");
} // namespace

BENCHMARK(BM_CameraDrawSubmissionGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectDrawsGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectUniformDrawsGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CameraDrawSubmissionVulkan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommandBufferDrawsVulkan)->Unit(benchmark::kMicrosecond);
