// Scene "probe-refresh" (GL core and Vulkan): a real-time reflection probe at the centre of the
// six coloured walls of the "probes" scene (+X red, -X cyan, +Y green, -Y magenta, +Z blue, -Z
// yellow), refreshed by the reflection-probe manager's end-of-frame step as the frame loop runs
// it: first one face a frame, then all at once with two reflection bounces. The frame is the
// probe's published cubemap after each refresh, its six faces at mip 0 side by side, one row per
// refresh. The GL reference clears the window's framebuffer face by face through the harness's own
// GL calls, each face in the colour of the wall its centre ray meets (the harness's own cube
// projection); on Vulkan the reference is that picture computed. During the first capture a
// camera callback asks a second probe for a refresh (refused: recursive), and a disabled probe is
// asked once. Log lines (checked by the tests):
//   "probe-refresh: face per step finished on processed frame N, faces rendered a frame R"
//   "probe-refresh: all at once with B bounces finished in N frame(s), F faces rendered"
//   "probe-refresh: face F centre (r, g, b) is|is not its wall's colour"
//   "probe-refresh: recursion warnings N, disabled-probe warnings M"
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Lighting/Probes/ReflectionProbe.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneSixBoxes.h"

namespace
{
constexpr int32_t kProbeRefreshSide = 32;
constexpr int32_t kProbeRefreshFaces = kGfxSceneSixBoxFaces;
constexpr int32_t kProbeRefreshRows = 2;
constexpr int32_t kProbeRefreshBounces = 2;
/// More than a face-per-step refresh needs: a refresh that never finishes stops here.
constexpr int32_t kProbeRefreshFrameLimit = 12;
constexpr const char kProbeRefreshRecursionWarning[] = "cannot schedule a refresh at this point. Recursive rendering";
constexpr const char kProbeRefreshDisabledWarning[] = "Attempting to update a disabled Reflection Probe.";
/// The face directions of the harness's own cube projection (+X, -X, +Y, -Y, +Z, -Z).
const double kProbeRefreshFaceAxes[kProbeRefreshFaces][3] = {
    {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

struct SceneProbeRefreshState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* boxShader = nullptr;
    Mesh* box = nullptr;
    Material* materials[kProbeRefreshFaces] = {};
    GameObject* boxes[kProbeRefreshFaces] = {};
    std::vector<GameObject*> probes;
    std::vector<Object*> objects;
    std::vector<RenderTexture*> targets;
    std::vector<uint8_t> faces[kProbeRefreshRows * kProbeRefreshFaces];
    ReflectionProbe* neighbour = nullptr;
    QualitySettings* quality = nullptr;
    TimeManager* time = nullptr;
    RenderSettings* settings = nullptr;
    GameManager* previous[3] = {};
    int32_t facesRendered = 0;
    int32_t recursionWarnings = 0;
    int32_t disabledWarnings = 0;
    bool askedNeighbour = false;
    bool madeProbes = false;
} s_SceneProbeRefresh;

const int32_t kProbeRefreshManagerSlots[3] = {
    kGlobalManagerQualitySettings, kGlobalManagerTimeManager, kGlobalManagerRenderSettings};

void SceneProbeRefreshHeardRender(Camera&)
{
    SceneProbeRefreshState& scene = s_SceneProbeRefresh;
    ++scene.facesRendered;
    // A script reached from the capture asks for another probe's refresh: refused while the queue runs.
    if (!scene.askedNeighbour && scene.neighbour != nullptr)
    {
        scene.askedNeighbour = true;
        scene.neighbour->RenderProbe(kReflectionProbeNoSlicing, 0, false);
    }
}

void SceneProbeRefreshHeardLog(const LogEntry& entry, LogType, bool)
{
    if (std::strstr(entry.message, kProbeRefreshRecursionWarning) != nullptr)
        ++s_SceneProbeRefresh.recursionWarnings;
    if (std::strstr(entry.message, kProbeRefreshDisabledWarning) != nullptr)
        ++s_SceneProbeRefresh.disabledWarnings;
}

/// The frame loop's managers the refresh reads: the quality level (real-time probes on, no
/// anti-aliasing), the frame count and the reflection bounces.
void InstallSceneProbeRefreshManagers()
{
    SceneProbeRefreshState& scene = s_SceneProbeRefresh;
    scene.quality = static_cast<QualitySettings*>(CreateObjectOfType(QualitySettings::GetClassTypeRecord()));
    scene.quality->Reset();
    scene.quality->SetAntiAliasing(1);
    scene.quality->SetRealtimeReflectionProbes(true);
    scene.time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    scene.settings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    scene.settings->Reset();
    Object* const made[3] = {scene.quality, scene.time, scene.settings};
    for (int32_t i = 0; i < 3; ++i)
    {
        scene.previous[i] = GetGlobalManagerTable().instances[kProbeRefreshManagerSlots[i]];
        GetGlobalManagerTable().instances[kProbeRefreshManagerSlots[i]] = static_cast<GameManager*>(made[i]);
    }
}

ReflectionProbe* MakeSceneProbe(const char* name, const Vector3f& position)
{
    GameObject& gameObject = CreateGameObject(name, {"Transform", "ReflectionProbe"});
    s_SceneProbeRefresh.probes.push_back(&gameObject);
    gameObject.GetTransform()->SetPosition(position);
    auto* probe = static_cast<ReflectionProbe*>(FindComponentOfType(gameObject, *ReflectionProbe::GetClassTypeRecord()));
    if (probe == nullptr)
        return nullptr;
    probe->SetResolution(kProbeRefreshSide);
    ReflectionProbeSettings& settings = probe->GetSettings();
    settings.m_HDR = false;
    settings.m_NearClip = 0.3f;
    settings.m_FarClip = 20.0f;
    settings.m_ClearFlags = 2;
    settings.m_BackGroundColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    settings.m_UseOcclusionCulling = false;
    probe->SetRefreshMode(kReflectionProbeRefreshScriptOnly);
    probe->SetMode(kReflectionProbeRealtime);
    return probe;
}

/// Frames of the end-of-frame step until `renderID` finished; the faces each frame rendered.
int32_t RunSceneProbeRefreshFrames(ReflectionProbe& probe, int32_t renderID, std::string& facesPerFrame)
{
    SceneProbeRefreshState& scene = s_SceneProbeRefresh;
    for (int32_t frame = 1; frame <= kProbeRefreshFrameLimit; ++frame)
    {
        scene.time->Update();
        scene.facesRendered = 0;
        GetReflectionProbes()->Update();
        facesPerFrame += (frame > 1 ? ", " : "") + std::to_string(scene.facesRendered);
        if (probe.IsFinishedRendering(renderID))
            return frame;
    }
    return 0;
}

void ReadSceneProbeRefreshFaces(GfxSceneContext& context, ReflectionProbe& probe, int32_t row)
{
    SceneProbeRefreshState& scene = s_SceneProbeRefresh;
    auto* texture = dynamic_cast<RenderTexture*>(FindRegisteredObject(probe.GetTexture()));
    if (texture == nullptr)
    {
        context.Log("probe-refresh: the probe has no published texture\n");
        return;
    }
    const size_t centre = (size_t(kProbeRefreshSide / 2) * kProbeRefreshSide + kProbeRefreshSide / 2) * 4;
    for (int32_t face = 0; face < kProbeRefreshFaces; ++face)
    {
        std::vector<uint8_t>& texels = scene.faces[size_t(row * kProbeRefreshFaces + face)];
        if (!ReadGfxSceneCubeFace(*texture, 0, face, scene.objects, texels) || texels.size() <= centre + 2)
        {
            context.Log("probe-refresh: face %d was not read back\n", face);
            continue;
        }
        bool wall = true;
        for (int32_t channel = 0; channel < 3; ++channel)
            wall = wall && texels[centre + size_t(channel)] == uint8_t(kGfxSceneSixBoxColors[face][channel] * 255.0f);
        if (row == 0)
            context.Log("probe-refresh: face %d centre (%d, %d, %d) %s its wall's colour\n", face, texels[centre],
                texels[centre + 1], texels[centre + 2], wall ? "is" : "is not");
    }
}

void RunSceneProbeRefreshes(GfxSceneContext& context)
{
    SceneProbeRefreshState& scene = s_SceneProbeRefresh;
    ReflectionProbe* probe = MakeSceneProbe("Probe", Vector3f(0.0f, 0.0f, 0.0f));
    scene.neighbour = MakeSceneProbe("Probe Neighbour", Vector3f(50.0f, 0.0f, 0.0f));
    ReflectionProbe* disabled = MakeSceneProbe("Probe Disabled", Vector3f(-50.0f, 0.0f, 0.0f));
    if (probe == nullptr || scene.neighbour == nullptr || disabled == nullptr)
    {
        context.Log("probe-refresh: a probe did not attach\n");
        return;
    }
    disabled->SetEnabled(false);
    disabled->RenderProbe(kReflectionProbeNoSlicing, 0, false);

    std::string facesPerFrame;
    scene.time->Update();
    const int32_t slicedID = probe->RenderProbe(kReflectionProbeFacePerStep, 0, false);
    const int32_t slicedFrames = RunSceneProbeRefreshFrames(*probe, slicedID, facesPerFrame);
    context.Log("probe-refresh: face per step finished on processed frame %d, faces rendered a frame %s\n", slicedFrames,
        facesPerFrame.c_str());
    ReadSceneProbeRefreshFaces(context, *probe, 0);

    scene.settings->SetReflectionBounces(kProbeRefreshBounces);
    facesPerFrame.clear();
    scene.time->Update();
    const int32_t wholeID = probe->RenderProbe(kReflectionProbeNoSlicing, 0, false);
    const int32_t wholeFrames = RunSceneProbeRefreshFrames(*probe, wholeID, facesPerFrame);
    context.Log("probe-refresh: all at once with %d bounces finished in %d frame(s), %s faces rendered\n",
        scene.settings->GetReflectionBounces(), wholeFrames, facesPerFrame.c_str());
    ReadSceneProbeRefreshFaces(context, *probe, 1);
    context.Log("probe-refresh: recursion warnings %d, disabled-probe warnings %d\n", scene.recursionWarnings,
        scene.disabledWarnings);
}

bool RunSceneProbeRefresh(GfxSceneContext& context)
{
    SceneProbeRefreshState& scene = s_SceneProbeRefresh;
    scene.boxShader = StartGfxSceneCubeScene(context, "probe-refresh", scene.data, scene.objectModel);
    if (scene.boxShader == nullptr)
        return false;
    scene.madeProbes = GetReflectionProbes() == nullptr;
    CreateReflectionProbes();
    InstallSceneProbeRefreshManagers();
    if (!MakeGfxSceneSixBoxes(context, "probe-refresh", *scene.boxShader, scene.box, scene.materials, scene.boxes))
        return false;
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.cameraRender.Register(&SceneProbeRefreshHeardRender);
    callbacks.logMessage.Register(&SceneProbeRefreshHeardLog);

    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    RunSceneProbeRefreshes(context);
    callbacks.cameraRender.Unregister(&SceneProbeRefreshHeardRender);
    callbacks.logMessage.Unregister(&SceneProbeRefreshHeardLog);
    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> window;
    EndSceneFrame(context, device, context.deviceName == "vulkan", "probe-refresh", window);
    return true;
}

bool ReadSceneProbeRefreshResult(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    ShowGfxSceneCubeFaces(image, kProbeRefreshSide, s_SceneProbeRefresh.faces);
    return true;
}

/// The wall the harness's own projection of a face's centre ray meets: the axis of its largest
/// component, by sign.
int32_t SceneProbeRefreshWallOfFace(int32_t face)
{
    const double* d = kProbeRefreshFaceAxes[face];
    int32_t axis = 0;
    for (int32_t i = 1; i < 3; ++i)
        if (std::fabs(d[i]) > std::fabs(d[axis]))
            axis = i;
    return axis * 2 + (d[axis] < 0.0 ? 1 : 0);
}

bool DrawSceneProbeRefreshReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    const int32_t width = kProbeRefreshSide * kProbeRefreshFaces;
    const int32_t height = kProbeRefreshSide * kProbeRefreshRows;
    if (context.width < width || context.height < height)
    {
        context.Log("probe-refresh: the window is smaller than the %d x %d reference\n", width, height);
        return false;
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glViewport(0, 0, context.width, context.height);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glEnable(GL_SCISSOR_TEST);
    for (int32_t row = 0; row < kProbeRefreshRows; ++row)
        for (int32_t face = 0; face < kProbeRefreshFaces; ++face)
        {
            const float* color = kGfxSceneSixBoxColors[SceneProbeRefreshWallOfFace(face)];
            // Rows top first in the image: the first row is the upper one in the framebuffer.
            gl.glScissor(face * kProbeRefreshSide, (kProbeRefreshRows - 1 - row) * kProbeRefreshSide, kProbeRefreshSide,
                kProbeRefreshSide);
            gl.glClearColor(color[0], color[1], color[2], 1.0f);
            gl.glClear(GL_COLOR_BUFFER_BIT);
        }
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, width, height, image);
}

bool DrawSceneProbeRefreshVulkanReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    DrawGfxSceneSixBoxFaces(image, kProbeRefreshSide, kProbeRefreshRows);
    return true;
}

void FinishSceneProbeRefresh(GfxSceneContext& context)
{
    SceneProbeRefreshState& scene = s_SceneProbeRefresh;
    for (GameObject* gameObject : scene.probes)
        DestroyGameObject(*gameObject);
    if (ReflectionProbes* probes = GetReflectionProbes())
    {
        probes->ReleaseFreeTargets(true);
        if (scene.madeProbes)
            DestroyReflectionProbes();
        else if (Camera* camera = probes->GetCaptureCamera(); camera != nullptr && camera->GetGameObjectPtr() != nullptr)
            DestroyGameObject(*camera->GetGameObjectPtr());
    }
    if (scene.quality != nullptr)
    {
        Object* const made[3] = {scene.quality, scene.time, scene.settings};
        for (int32_t i = 0; i < 3; ++i)
        {
            GetGlobalManagerTable().instances[kProbeRefreshManagerSlots[i]] = scene.previous[i];
            DestroyObjectInstance(made[i]);
        }
    }
    DestroyGfxSceneCubes(context, scene.boxes, scene.materials, scene.box);
    StopGfxSceneCubeFaceScene(scene.objects, scene.targets, scene.objectModel, scene.data);
    s_SceneProbeRefresh = SceneProbeRefreshState();
}
} // namespace

extern const GfxScene kSceneProbeRefresh;
const GfxScene kSceneProbeRefresh = {"probe-refresh",
    "a real-time reflection probe inside six coloured walls refreshed by the manager's end-of-frame step, one face a "
    "frame and then all at once with two bounces; its published faces against six raw GL clears",
    &RunSceneProbeRefresh, &ReadSceneProbeRefreshResult, &DrawSceneProbeRefreshReference, &FinishSceneProbeRefresh,
    &DrawSceneProbeRefreshVulkanReference, false, false, &ReadSceneProbeRefreshResult};
