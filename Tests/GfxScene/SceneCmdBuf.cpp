// Scene "cmdbuf" (GL core and Vulkan): command buffers attached to the sample cube scene's camera.
// The camera (solid background, layer 0) sees cubes A and B. Two buffers are attached:
//   after the forward opaque objects (event 11), "Quarter": takes the temporary "_Tmp" (a quarter
//     of the window, with depth), makes it the target, clears it red, draws cube Q into it with
//     the camera's matrices, blits it into the scene's quarter texture, then makes the camera
//     target current again, narrows the viewport to its bottom-left quarter, clears depth and
//     draws a clip-space quad sampling the quarter texture there. A blit fills its whole
//     destination, so the quarter of the camera target is reached by the viewport and the quad;
//   at the end of the camera (event 20), "Invert": takes "_Inv", blits the camera target into it
//     and blits it back through "Test/InvertBlit", then issues the three plug-in commands of the
//     test plug-in (an event, an event with data, a custom blit of the quarter texture).
// Since a camera with command buffers renders into a target of its own, "the camera target" is
// that intermediate texture, which the camera then copies to the window.
//
// The reference (both devices) is computed by the harness from its own projection: inside the
// quarter, Q's hull in the quarter's pixels is Q's colour and the rest red; elsewhere A and B over
// the background; everything inverted. "edges.png" marks pixels within one pixel of a hull edge.
// Log lines: "cmdbuf: plug-in event 7 on the main thread" (or "on another thread"), likewise
// "cmdbuf: plug-in data 8 0a0b0c0d ...", "cmdbuf: plug-in blit 3 5 9 ... with the quarter texture"
// (or "with another texture"), "cmdbuf: N temporaries in use after the frame", then the lines of
// the command buffer execution cases, which run on the same device after the frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCommandBufferCases.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
constexpr float kCmdBufNear = 1.0f;
constexpr float kCmdBufFar = 20.0f;
constexpr float kCmdBufBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr float kCmdBufRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kCmdBufLayer = 0;
constexpr uint32_t kCmdBufSolidColor = 2;
constexpr double kCmdBufEdgeDistance = 1.0;
constexpr int32_t kCmdBufAfterOpaque = 11;
constexpr int32_t kCmdBufAfterEverything = 20;
constexpr int32_t kCmdBufPluginEvent = 7;
constexpr int32_t kCmdBufPluginDataEvent = 8;
constexpr uint32_t kCmdBufBlitCommand = 3;
constexpr uint32_t kCmdBufBlitParameter = 5;
constexpr uint32_t kCmdBufBlitFlags = 9;
// What the data event points at; the plug-in writes its first four bytes.
const unsigned char kCmdBufPluginData[4] = {0x0a, 0x0b, 0x0c, 0x0d};

struct CmdBufCube
{
    const char* name;
    GfxSceneCubePose pose;
    float color[4];
};
// A and B are scene objects; Q is drawn by the buffer alone, into the quarter.
const CmdBufCube kCmdBufCubes[3] = {
    {"A", {{-1.6, 1.2, 7.0}, {0.3, 1.0, 0.2}, 35.0, 1.4}, {1.0f, 0.8f, 0.0f, 1.0f}},
    {"B", {{-1.2, -1.0, 6.0}, {1.0, 0.4, 0.0}, -25.0, 1.3}, {0.2f, 0.8f, 0.4f, 1.0f}},
    {"Q", {{0.3, 0.2, 6.5}, {0.0, 1.0, 0.0}, 30.0, 2.2}, {0.0f, 0.0f, 1.0f, 1.0f}},
};
constexpr int32_t kCmdBufSceneCubes = 2;
constexpr int32_t kCmdBufQuarterCube = 2;
const GfxSceneCubeView kCmdBufView = {{{0.0, 0.6, 0.0}, {1.0, 0.0, 0.0}, 10.0, 1.0}, 60.0f};

using CmdBufPluginEventFunc = void (*)(int);
using CmdBufPluginDataFunc = void (*)(int, void*);

struct CmdBufScene
{
    SceneShaderData data;
    Shader* cubeShader = nullptr;
    Material* invert = nullptr;
    Material* quad = nullptr;
    Mesh* cube = nullptr;
    Mesh* quadMesh = nullptr;
    Material* materials[3] = {};
    GameObject* cubes[kCmdBufSceneCubes] = {};
    Camera* camera = nullptr;
    RenderTexture* quarter = nullptr;
    std::vector<RenderTexture*> targets;
    RenderingCommandBuffer* buffers[2] = {};
    void* plugin = nullptr;
    std::string pluginLog;
    SceneRendererObjectModel objectModel;
    std::vector<uint8_t> frame;
} s_CmdBuf;

Mesh* MakeCmdBufQuad()
{
    const float corners[4][3] = {{-1.0f, -1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    return MakeGfxSceneQuadMesh(corners, false);
}

RenderTargetIdentifier CmdBufTarget(int32_t type, int32_t nameID, int32_t instanceID)
{
    RenderTargetIdentifier target;
    target.type = type;
    target.nameID = nameID;
    target.instanceID = instanceID;
    return target;
}

// The buffer after the opaque objects.
RenderingCommandBuffer* RecordCmdBufQuarter(int32_t width, int32_t height)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName("Quarter");
    const int32_t tmp = PropertyNameToId("_Tmp");
    const RenderTargetIdentifier temporary = CmdBufTarget(0, tmp, 0);
    buffer->GetTemporaryRTByArgs(tmp, width / 2, height / 2, 0, 2, 0, 0, 1, false, 0);
    buffer->SetRenderTarget_Single(temporary, 0, -1, 0);
    buffer->ClearRenderTarget(7, ColorRGBAf(kCmdBufRed[0], kCmdBufRed[1], kCmdBufRed[2], kCmdBufRed[3]), 0, 1.0f);
    buffer->AddDrawMesh(GfxSceneCubeEngineMatrix(GfxSceneCubeModelMatrix(kCmdBufCubes[kCmdBufQuarterCube].pose)), s_CmdBuf.cube,
        s_CmdBuf.materials[kCmdBufQuarterCube], 0, 0, nullptr);
    buffer->Blit(temporary, CmdBufTarget(0, -1, s_CmdBuf.quarter->GetInstanceID()), nullptr, 0, Vector2f(1.0f, 1.0f),
        Vector2f(0.0f, 0.0f));
    buffer->SetRenderTarget_Single(CmdBufTarget(2, -1, 0), 0, -1, 0);
    buffer->SetViewport(RectInt {0, 0, width / 2, height / 2});
    buffer->ClearRenderTarget(2, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, 1.0f);
    const Matrix4x4f identity = Matrix4x4f::identity;
    buffer->SetViewProjectionMatrices(&identity, &identity);
    buffer->AddDrawMesh(identity, s_CmdBuf.quadMesh, s_CmdBuf.quad, 0, 0, nullptr);
    buffer->ReleaseTemporaryRT(tmp);
    return buffer;
}

// The buffer at the end of the camera, with the plug-in commands when the plug-in loaded.
RenderingCommandBuffer* RecordCmdBufInvert(int32_t width, int32_t height)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    buffer->SetName("Invert");
    const int32_t inv = PropertyNameToId("_Inv");
    const RenderTargetIdentifier inverted = CmdBufTarget(0, inv, 0);
    const RenderTargetIdentifier cameraTarget = CmdBufTarget(2, -1, 0);
    buffer->GetTemporaryRTByArgs(inv, width, height, 0, 0, 0, 0, 1, false, 0);
    buffer->Blit(cameraTarget, inverted, nullptr, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    buffer->Blit(inverted, cameraTarget, s_CmdBuf.invert, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    buffer->ReleaseTemporaryRT(inv);
    if (s_CmdBuf.plugin != nullptr)
    {
        using EventGetter = CmdBufPluginEventFunc (*)();
        using DataGetter = CmdBufPluginDataFunc (*)();
        const auto event = reinterpret_cast<EventGetter>(dlsym(s_CmdBuf.plugin, "QueltTestRenderEventFunc"));
        const auto data = reinterpret_cast<DataGetter>(dlsym(s_CmdBuf.plugin, "QueltTestRenderEventAndDataFunc"));
        const auto blit = reinterpret_cast<DataGetter>(dlsym(s_CmdBuf.plugin, "QueltTestCustomBlitFunc"));
        if (event != nullptr)
            buffer->IssuePluginEventInternal(event(), kCmdBufPluginEvent);
        if (data != nullptr)
            buffer->IssuePluginEventAndDataInternal(data(), kCmdBufPluginDataEvent, const_cast<unsigned char*>(kCmdBufPluginData));
        if (blit != nullptr)
            buffer->IssuePluginCustomBlitInternal(blit(), kCmdBufBlitCommand, CmdBufTarget(0, -1, s_CmdBuf.quarter->GetInstanceID()),
                CmdBufTarget(0, -1, 0), kCmdBufBlitParameter, kCmdBufBlitFlags);
    }
    return buffer;
}

// The test plug-in beside the harness; its calls are written to a log in the output folder.
void LoadCmdBufPlugin(GfxSceneContext& context)
{
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string folder = length > 0 ? std::string(self, size_t(length)) : std::string();
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    s_CmdBuf.pluginLog = context.outFolder + "/plugin-calls.log";
    std::remove(s_CmdBuf.pluginLog.c_str());
    setenv("QUELT_DEVICE_EVENT_LOG", s_CmdBuf.pluginLog.c_str(), 1);
    s_CmdBuf.plugin = dlopen((folder + "libQueltDeviceEventTestPlugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (s_CmdBuf.plugin == nullptr)
        context.Log("cmdbuf: the test plug-in did not load: %s\n", dlerror());
}

// The plug-in's lines, each with the thread it ran on.
void LogCmdBufPluginCalls(GfxSceneContext& context, long mainThread)
{
    std::ifstream file(s_CmdBuf.pluginLog);
    std::string line;
    while (std::getline(file, line))
    {
        const size_t lastSpace = line.find_last_of(' ');
        if (lastSpace == std::string::npos || line.rfind("callback", 0) == 0 || line.rfind("device", 0) == 0)
            continue;
        const long thread = std::strtol(line.c_str() + lastSpace + 1, nullptr, 10);
        std::string call = line.substr(0, lastSpace);
        const char* where = thread == mainThread ? "on the main thread" : "on another thread";
        if (call.rfind("blit ", 0) == 0)
        {
            std::istringstream fields(call.substr(5));
            uint32_t source = 0, command = 0, parameter = 0, flags = 0;
            fields >> source >> command >> parameter >> flags;
            const bool quarter = source != 0 && source == s_CmdBuf.quarter->GetTextureID();
            context.Log("cmdbuf: plug-in blit %u %u %u %s with %s\n", command, parameter, flags, where,
                quarter ? "the quarter texture" : "another texture");
            continue;
        }
        context.Log("cmdbuf: plug-in %s %s\n", call.c_str(), where);
    }
}

bool RunCmdBuf(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("cmdbuf: the fixture's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    const long mainThread = long(syscall(SYS_gettid));
    if (!s_CmdBuf.data.Start(context))
        return false;
    LoadErrorShader();
    LoadCmdBufPlugin(context);
    s_CmdBuf.cubeShader = dynamic_cast<Shader*>(s_CmdBuf.data.LoadFixtureObject(kShaderFixtureShadowCaster));
    auto* invertShader = dynamic_cast<Shader*>(s_CmdBuf.data.LoadFixtureObject(kShaderFixtureInvertBlit));
    auto* quadShader = dynamic_cast<Shader*>(s_CmdBuf.data.LoadFixtureObject(kShaderFixtureUnlitTextured));
    if (s_CmdBuf.cubeShader == nullptr || !s_CmdBuf.cubeShader->IsSupported() || invertShader == nullptr ||
        !invertShader->IsSupported() || quadShader == nullptr || !quadShader->IsSupported())
    {
        context.Log("cmdbuf: Test/ShadowCaster, Test/InvertBlit and Test/UnlitTextured did not load as supported shaders\n");
        return false;
    }
    StartGfxSceneRenderer(context, s_CmdBuf.objectModel);
    s_CmdBuf.invert = Material::CreateMaterial(invertShader, 0);
    s_CmdBuf.quad = Material::CreateMaterial(quadShader, 0);
    s_CmdBuf.quarter = MakeSceneColorTarget(context.width / 2, context.height / 2, 0, s_CmdBuf.targets);
    s_CmdBuf.cube = MakeGfxSceneCubeMesh();
    s_CmdBuf.quadMesh = MakeCmdBufQuad();
    if (s_CmdBuf.invert == nullptr || s_CmdBuf.quad == nullptr || s_CmdBuf.quarter == nullptr)
    {
        context.Log("cmdbuf: the materials or the quarter texture could not be made\n");
        return false;
    }
    s_CmdBuf.quad->SetTexture(PropertyNameToId("_MainTex"), s_CmdBuf.quarter);
    const int32_t colorName = PropertyNameToId("_Color");
    for (int32_t index = 0; index < 3; ++index)
    {
        const CmdBufCube& entry = kCmdBufCubes[index];
        s_CmdBuf.materials[index] = Material::CreateMaterial(s_CmdBuf.cubeShader, 0);
        if (s_CmdBuf.materials[index] == nullptr)
            return false;
        s_CmdBuf.materials[index]->SetColor(colorName, Vector4f(entry.color[0], entry.color[1], entry.color[2], entry.color[3]));
        if (index >= kCmdBufSceneCubes)
            continue;
        core::string error;
        s_CmdBuf.cubes[index] = MakeGfxSceneCubeObject(entry.name, kCmdBufLayer, entry.pose, *s_CmdBuf.cube, *s_CmdBuf.materials[index], error);
        if (s_CmdBuf.cubes[index] == nullptr)
        {
            context.Log("cmdbuf: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    s_CmdBuf.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kCmdBufSolidColor, kCmdBufLayer, kCmdBufBackground, kCmdBufView,
        kCmdBufNear, kCmdBufFar);
    s_CmdBuf.buffers[0] = RecordCmdBufQuarter(context.width, context.height);
    s_CmdBuf.buffers[1] = RecordCmdBufInvert(context.width, context.height);
    s_CmdBuf.camera->AddCommandBuffer(kCmdBufAfterOpaque, s_CmdBuf.buffers[0]);
    s_CmdBuf.camera->AddCommandBuffer(kCmdBufAfterEverything, s_CmdBuf.buffers[1]);
    s_CmdBuf.camera->GetGameObjectPtr()->Activate();

    const bool captured = RenderGfxSceneCamerasFrame(context, "cmdbuf", s_CmdBuf.frame);
    // Every plug-in call has been made once the device has caught up.
    device.FinishRendering();
    LogCmdBufPluginCalls(context, mainThread);
    context.Log("cmdbuf: %d temporaries in use after the frame\n", int(GetTempRenderTexturePool()->GetUsedCount()));
    // The execution cases run on the same device once the frame is done.
    const bool casesPassed = RunCommandBufferExecutionCases(context);
    return captured && casesPassed;
}

bool ReadCmdBufResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_CmdBuf.frame, context.width, context.height);
    return true;
}

uint8_t CmdBufInvertedByte(float value)
{
    return uint8_t(255 - int32_t(std::lround(value * 255.0f)));
}

// The expected picture (rows top first) and "edges.png" beside the images.
bool DrawCmdBufReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t width = context.width, height = context.height;
    const int32_t quarterWidth = width / 2, quarterHeight = height / 2;
    std::vector<GfxSceneCubePoint> hulls[3];
    for (int32_t cube = 0; cube < kCmdBufSceneCubes; ++cube)
        hulls[cube] = GfxSceneCubeHull(kCmdBufCubes[cube].pose, kCmdBufView, width, height);
    hulls[kCmdBufQuarterCube] = GfxSceneCubeHull(kCmdBufCubes[kCmdBufQuarterCube].pose, kCmdBufView, quarterWidth, quarterHeight);
    return DrawGfxSceneEdgedReference(context, "cmdbuf", image, [&](double cx, double cy, uint8_t rgb[3]) {
        const float* color = kCmdBufBackground;
        bool edge = false;
        if (cx < quarterWidth && cy < quarterHeight)
        {
            const double distance = GfxSceneCubeSignedDistance(hulls[kCmdBufQuarterCube], cx, cy);
            edge = std::fabs(distance) <= kCmdBufEdgeDistance;
            color = distance > 0.0 ? kCmdBufCubes[kCmdBufQuarterCube].color : kCmdBufRed;
        }
        else
        {
            // The nearer cube first: B lies in front of A.
            for (const int32_t cube : {1, 0})
            {
                const double distance = GfxSceneCubeSignedDistance(hulls[cube], cx, cy);
                edge = edge || std::fabs(distance) <= kCmdBufEdgeDistance;
                if (distance > 0.0 && color == kCmdBufBackground)
                    color = kCmdBufCubes[cube].color;
            }
        }
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = CmdBufInvertedByte(color[channel]);
        return edge;
    });
}

void FinishCmdBuf(GfxSceneContext& context)
{
    if (s_CmdBuf.camera != nullptr)
    {
        s_CmdBuf.camera->RemoveAllCommandBuffers();
        DestroyGameObject(*s_CmdBuf.camera->GetGameObjectPtr());
    }
    for (RenderingCommandBuffer* buffer : s_CmdBuf.buffers)
        if (buffer != nullptr)
            buffer->Release();
    for (GameObject*& gameObject : s_CmdBuf.cubes)
        DestroyGfxSceneCubeObject(gameObject);
    for (Material* material : s_CmdBuf.materials)
        if (material != nullptr)
            DestroyObjectInstance(material);
    for (Mesh* mesh : {s_CmdBuf.cube, s_CmdBuf.quadMesh})
        if (mesh != nullptr)
        {
            mesh->ReleaseDeviceBuffers(*context.device);
            DestroyObjectInstance(mesh);
        }
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    for (Material* material : {s_CmdBuf.invert, s_CmdBuf.quad})
        if (material != nullptr)
            DestroyObjectInstance(material);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : s_CmdBuf.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    ClearRenderTargetScreenSizeOverride();
    s_CmdBuf.objectModel.Stop();
    s_CmdBuf.data.Stop();
    if (s_CmdBuf.plugin != nullptr)
        dlclose(s_CmdBuf.plugin);
    s_CmdBuf = CmdBufScene();
}
} // namespace

extern const GfxScene kSceneCmdBuf;
const GfxScene kSceneCmdBuf = {"cmdbuf",
    "command buffers on the camera: a temporary drawn into a quarter of the target after the opaque objects, the frame "
    "inverted at the end, and the test plug-in's event, data and custom blit commands",
    &RunCmdBuf, &ReadCmdBufResult, &DrawCmdBufReference, &FinishCmdBuf, &DrawCmdBufReference};
