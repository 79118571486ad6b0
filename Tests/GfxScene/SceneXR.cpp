// Scene "xr" (GL core and Vulkan): the XR device as the player loads it. The build enables
// "OpenVR", "stereo" and "split"; the device list puts the names of the engine option "-vrmode"
// in front, and the device manager creates and initialises the first one that loads. One stereo
// camera (separation 0.064) draws the cubes of a small scene through the render manager into the
// device's eye textures within the device's frame steps. A mono camera, rendering into a texture
// of the eye's size with the eye's view and projection computed here (the camera's view moved by
// half the separation, the mock display's frustum tangents), gives what each eye texture must
// equal texel for texel. Log lines:
//   "xr: device list [NAME, ...]"
//   "xr: device NAME, active A, eye textures LAYOUT"
//   "xr: eye texture NAME W x H"
//   "xr: the two eyes' mono renders differ in N texels"
//   "xr: eye E equals the mono render" (or "differs from the mono render in N texels")
// Then each eye's hidden area is drawn over it and checked against its triangles:
//   "xr: eye E hidden area covers N texels, M differ from its triangles"
// A second frame on stereo path 2 (instanced stereo asks for one texture array; the display takes
// per-eye textures, so the eyes draw into the slices of an engine array that the end of the frame
// copies into the display's textures):
//   "xr: path 2 eye textures LAYOUT, requested REQUESTED"
//   "xr: path 2 renders into NAME W x H x SLICES"
//   "xr: slice E equals the mono render"
//   "xr: DEVICE TEXTURE equals slice E"
// A last frame, at a render viewport scale of 5/6, leaves the device view in the window: the
// middle of both eyes side by side. That is the frame. The reference is drawn by raw GL calls
// alone: the cubes in each window half with that eye's matrices composed here from the camera's
// pose, the separation and the region of the display's frustum the view shows. The two agree in a
// window of 1764 x 980, where the view copies the eyes texel for texel. On Vulkan the frame is
// what the window shows, to be compared with the GL frame.
//
// With --xr-view distortion the last frame is drawn at the full render viewport scale in the
// device's view mode 4 instead: the scene gives the display a 40 x 40 lens distortion grid (a
// barrel warp of the texture coordinates), and each eye reaches its half of the window through the
// mesh built from it:
//   "xr: distortion meshes of V and V vertices, I and I indices"
// The reference then warps the eyes' mono renders through a mesh it builds from the same grid.
//
// With --xr-view splash the device shows the XR splash instead of the cubes, one frame per time of
// --clock (GfxSceneXRSplash.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Plugins/NativePluginPath.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Device/VRDeviceManager.h"
#include "Runtime/XR/Devices/BuiltinVRDevices.h"
#include "Runtime/XR/Devices/VRDeviceRegistry.h"
#include "Runtime/XR/Devices/VRDeviceCallbacks.h"
#include "Runtime/XR/EyeTextures/VRDistortionRenderer.h"
#include "Runtime/XR/EyeTextures/VREyeTextureManager.h"
#include "Runtime/XR/OpenVR/SimulatedRuntime/SimulatedVRRuntimeControl.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/GfxSceneStereoEyes.h"
#include "Tests/GfxScene/GfxSceneXRDisplay.h"
#include "Tests/GfxScene/GfxSceneXRSplash.h"

namespace
{
constexpr float kSceneXRNear = 1.0f;
constexpr float kSceneXRFar = 20.0f;
constexpr float kSceneXRSeparation = 0.064f;
constexpr float kSceneXRBackground[4] = {0.2f, 0.4f, 0.6f, 1.0f};
constexpr uint32_t kSceneXRLayer = 0;
constexpr uint32_t kSceneXRSolidColor = 2;
// The window's size as the player's screen manager reports it: the device view fills it.
class SceneXRWindow final : public FrameScreenServices
{
public:
    SceneXRWindow(int32_t width, int32_t height) : m_Width(width), m_Height(height) {}
    int32_t GetScreenWidth() const override { return m_Width; }
    int32_t GetScreenHeight() const override { return m_Height; }

private:
    int32_t m_Width;
    int32_t m_Height;
};

struct SceneXRState
{
    explicit SceneXRState(const GfxSceneContext& context) : window(context.width, context.height) {}
    SceneXRWindow window;
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Shader* cubeShader = nullptr;
    Mesh* cube = nullptr;
    Material* materials[kGfxSceneStereoCubeCount] = {};
    GameObject* cubes[kGfxSceneStereoCubeCount] = {};
    Camera* stereo = nullptr;
    Camera* mono = nullptr;
    std::vector<RenderTexture*> targets;
    RenderTexture* monoTarget = nullptr;
    Texture2D* read = nullptr;
    BuildSettings* buildSettings = nullptr;
    GameManager* previousBuildSettings = nullptr;
    int32_t eyeWidth = 0;
    int32_t eyeHeight = 0;
};
SceneXRState* s_SceneXR = nullptr;
// The window after the frame (GL), rows bottom first.
std::vector<uint8_t> s_SceneXRFrame;
// The distortion view's reference: the eyes' mono renders (rows bottom first) and their size.
bool s_SceneXRDistortion = false;
std::vector<uint8_t> s_SceneXREyeImages[2];
int32_t s_SceneXREyeSize[2] = {0, 0};

constexpr int32_t kSceneXRGridSide = 40;

// The display's lens grid: evenly spaced points whose texture coordinates are pushed outwards
// from the middle, more the farther out (a barrel warp), staying inside the eye; two triangles per
// cell. Both eyes have the same grid.
void SceneXRDistortionGrid(int32_t, int32_t columns, int32_t rows, float* positions, float* texcoords, int32_t* indices)
{
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t column = 0; column < columns; ++column)
        {
            const int32_t point = row * columns + column;
            const float x = float(column) / float(columns - 1);
            const float y = float(row) / float(rows - 1);
            const float dx = x - 0.5f;
            const float dy = y - 0.5f;
            const float scale = 0.8f + 0.35f * (dx * dx + dy * dy);
            positions[point * 2] = x;
            positions[point * 2 + 1] = y;
            texcoords[point * 2] = 0.5f + dx * scale;
            texcoords[point * 2 + 1] = 0.5f + dy * scale;
        }
    int32_t index = 0;
    for (int32_t row = 0; row + 1 < rows; ++row)
        for (int32_t column = 0; column + 1 < columns; ++column)
        {
            const int32_t corner = row * columns + column;
            for (int32_t point : {corner, corner + 1, corner + columns + 1, corner, corner + columns + 1, corner + columns})
                indices[index++] = point;
        }
}

std::vector<uint8_t> SceneXRReadTexels(RenderTexture* texture, int32_t slice = 0)
{
    SceneXRState& scene = *s_SceneXR;
    return ReadGfxSceneEyeTexels(texture, *scene.read, scene.eyeWidth, scene.eyeHeight, slice);
}

void SceneXRLogComparison(GfxSceneContext& context, const char* what, const std::vector<uint8_t>& drawn,
    const char* reference, const std::vector<uint8_t>& expected)
{
    int32_t largest = 0;
    const int64_t differing = CountGfxSceneDifferingTexels(drawn, expected, &largest);
    if (differing == 0)
        context.Log("xr: %s equals %s\n", what, reference);
    else
        context.Log("xr: %s differs from %s in %lld texels, by at most %d\n", what, reference, (long long)differing,
            largest);
}

// The eye's hidden area drawn over its rendered texture, as the depth passes of a camera draw it
// once an eye's target is cleared: the device's triangles in (0, 0, 0, 0). The texels it must
// cover are found here from the same triangles by the texel centres, one triangle's bounds at a
// time; a centre within 0.01 texel of an edge may go either way and is not counted.
void SceneXRCheckOcclusionMesh(GfxSceneContext& context, VRDevice& xr, Camera& camera, int32_t eye,
    const std::vector<uint8_t>& rendered)
{
    SceneXRState& scene = *s_SceneXR;
    RenderTexture* texture = xr.GetEyeTexture(eye);
    RenderTexture::SetActive(texture);
    xr.BeginEyeRendering(&camera, eye, false);
    const bool drawn = xr.RenderOcclusionMesh(xr.GetEyeViewportRect(false));
    xr.EndEyeRendering(eye);
    const std::vector<uint8_t> masked = SceneXRReadTexels(texture);
    if (!drawn || masked.size() != rendered.size())
    {
        context.Log("xr: eye %d hidden area not drawn\n", eye);
        return;
    }
    const float* points = nullptr;
    const int32_t* indices = nullptr;
    int32_t pointCount = 0;
    int32_t indexCount = 0;
    xr.GetCallbacks().occlusionMesh(eye, &points, &pointCount, &indices, &indexCount);
    const int32_t width = scene.eyeWidth;
    const int32_t height = scene.eyeHeight;
    // 0 outside, 1 covered, 2 on an edge.
    std::vector<uint8_t> cover(size_t(width) * size_t(height), 0);
    for (int32_t first = 0; first + 2 < indexCount; first += 3)
    {
        double x[3], y[3];
        for (int32_t corner = 0; corner < 3; ++corner)
        {
            x[corner] = double(points[indices[first + corner] * 2]) * width;
            y[corner] = double(points[indices[first + corner] * 2 + 1]) * height;
        }
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0.0)
            continue;
        const int32_t left = std::max(0, int32_t(std::floor(std::min({x[0], x[1], x[2]}))) - 1);
        const int32_t right = std::min(width - 1, int32_t(std::ceil(std::max({x[0], x[1], x[2]}))) + 1);
        const int32_t bottom = std::max(0, int32_t(std::floor(std::min({y[0], y[1], y[2]}))) - 1);
        const int32_t top = std::min(height - 1, int32_t(std::ceil(std::max({y[0], y[1], y[2]}))) + 1);
        for (int32_t row = bottom; row <= top; ++row)
            for (int32_t column = left; column <= right; ++column)
            {
                const double px = column + 0.5, py = row + 0.5;
                bool inside = true, near = false;
                for (int32_t edge = 0; edge < 3; ++edge)
                {
                    const int32_t a = edge, b = (edge + 1) % 3;
                    const double ex = x[b] - x[a], ey = y[b] - y[a];
                    // Signed distance of the centre from the edge, positive inside.
                    const double distance = ((px - x[a]) * ey - (py - y[a]) * ex) / std::sqrt(ex * ex + ey * ey)
                        * (area > 0.0 ? -1.0 : 1.0);
                    if (distance < -0.01)
                        inside = false;
                    else if (distance <= 0.01)
                        near = true;
                }
                uint8_t& state = cover[size_t(row) * size_t(width) + size_t(column)];
                if (inside && !near)
                    state = 1;
                else if (inside && state == 0)
                    state = 2;
            }
    }
    int64_t covered = 0;
    int64_t differing = 0;
    for (size_t texel = 0; texel < cover.size(); ++texel)
    {
        if (cover[texel] == 2)
            continue;
        static const uint8_t kHidden[4] = {0, 0, 0, 0};
        const uint8_t* expected = cover[texel] == 1 ? kHidden : &rendered[texel * 4];
        covered += cover[texel] == 1 ? 1 : 0;
        differing += std::memcmp(&masked[texel * 4], expected, 4) != 0 ? 1 : 0;
    }
    context.Log("xr: eye %d hidden area covers %lld texels, %lld differ from its triangles\n", eye, (long long)covered,
        (long long)differing);
}

// "OpenVR" over the player's simulated runtime: what its compositor was handed at the end of the
// frame must be each eye's texture as the cameras left it; on Vulkan the image it read through the
// record it was handed, whose format follows the eye textures' colour space.
void SceneXRCheckSubmittedEyes(GfxSceneContext& context, VRDevice& xr)
{
    void* runtime = FindOrLoadDynamicLibrary(FindNativePluginPath(core::string("openvr_api")).c_str());
    const auto controlFunction = runtime != nullptr
                                     ? reinterpret_cast<SimulatedVRRuntimeControlFunction>(
                                           LoadDynamicLibrarySymbol(runtime, kSimulatedVRRuntimeControlName))
                                     : nullptr;
    if (controlFunction == nullptr)
    {
        context.Log("xr: the runtime is not the simulated one\n");
        return;
    }
    SimulatedVRRuntimeControl& control = *controlFunction();
    // Reading the eyes back waits for the graphics thread, which submits them at the frame's end.
    std::vector<uint8_t> textures[2];
    for (int32_t eye = 0; eye < 2; ++eye)
        textures[eye] = SceneXRReadTexels(xr.GetEyeTexture(eye));
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        SimulatedVRSubmittedFrame frame;
        if (!control.SubmittedFrame(eye, &frame))
        {
            context.Log("xr: eye %d was not submitted\n", eye);
            continue;
        }
        context.Log("xr: submitted eye %d %d x %d, u %.2f..%.2f, v %.2f..%.2f\n", eye, frame.width, frame.height,
            frame.bounds.uMin, frame.bounds.uMax, frame.bounds.vMin, frame.bounds.vMax);
        if (frame.texture.type == kVRRuntimeTextureVulkan)
            context.Log("xr: submitted eye %d is a Vulkan image of format %u with %u sample, queue family %u\n", eye,
                frame.vulkan.format, frame.vulkan.sampleCount, frame.vulkan.queueFamilyIndex);
        const std::vector<uint8_t>& texture = textures[eye];
        const std::vector<uint8_t> submitted =
            frame.pixels != nullptr ? std::vector<uint8_t>(frame.pixels, frame.pixels + size_t(frame.width) * frame.height * 4)
                                    : std::vector<uint8_t>();
        int32_t largest = 0;
        const int64_t differing = CountGfxSceneDifferingTexels(submitted, texture, &largest);
        if (differing == 0)
            context.Log("xr: submitted eye %d equals its eye texture\n", eye);
        else
            context.Log("xr: submitted eye %d differs from its eye texture in %lld texels, by at most %d\n", eye,
                (long long)differing, largest);
    }
}

// Stereo path 2 for one frame: rendering asks for one texture array, which the display does not
// take, so the eyes draw into the slices of an engine array and the end of the frame copies each
// slice into the display's texture of that eye. Each slice must equal the eye's mono render, and
// each device texture its slice. The path is put back and the per-eye textures made again.
bool RunSceneXRArrayFrame(GfxSceneContext& context, VRDevice& xr, const std::vector<uint8_t> (&mono)[2])
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
    {
        context.Log("xr: no player settings for the stereo path\n");
        return false;
    }
    const int32_t previousPath = settings->m_StereoRenderingPath;
    settings->m_StereoRenderingPath = 2;
    xr.SetEyeTexturesDirty();
    xr.FrameUpdateBeforeInput();
    xr.FrameUpdateAfterLateUpdate();
    const VREyeTextureManager* manager = xr.GetEyeTextureManager();
    const VREyeTextureSet* deviceSet = manager != nullptr ? manager->GetCurrentDeviceSet() : nullptr;
    RenderTexture* array = xr.GetEyeTexture(0);
    context.Log("xr: path 2 eye textures %d, requested %d\n", xr.GetEyeTextureLayout(),
        manager != nullptr ? manager->GetRequestedLayout() : 0);
    if (array != nullptr)
        context.Log("xr: path 2 renders into %s %d x %d x %d\n", array->GetName(), array->GetWidth(), array->GetHeight(),
            array->GetVolumeDepth());
    if (array == nullptr || array->GetDimension() != kRTDimension2DArray || deviceSet == nullptr
        || deviceSet->textures[0] == nullptr || deviceSet->textures[1] == nullptr)
    {
        context.Log("xr: path 2 made no engine array beside per-eye device textures\n");
        settings->m_StereoRenderingPath = previousPath;
        return false;
    }
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    GetRenderManager()->RenderCameras(0);
    xr.EndOfFrame();
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const std::vector<uint8_t> slice = SceneXRReadTexels(array, eye);
        const std::vector<uint8_t> copied = SceneXRReadTexels(deviceSet->textures[eye]);
        const std::string sliceName = "slice " + std::to_string(eye);
        SceneXRLogComparison(context, sliceName.c_str(), slice, "the mono render", mono[eye]);
        SceneXRLogComparison(context, deviceSet->textures[eye]->GetName(), copied, sliceName.c_str(), slice);
    }
    xr.AfterFrame();
    settings->m_StereoRenderingPath = previousPath;
    xr.SetEyeTexturesDirty();
    return true;
}

bool SceneXRMakeCubes(GfxSceneContext& context)
{
    SceneXRState& scene = *s_SceneXR;
    scene.cube = MakeGfxSceneCubeMesh();
    for (int32_t index = 0; index < kGfxSceneStereoCubeCount; ++index)
    {
        const GfxSceneStereoCube& entry = kGfxSceneStereoCubes[index];
        scene.materials[index] = MakeGfxSceneColorMaterial(*scene.cubeShader, entry.color);
        if (scene.materials[index] == nullptr)
            return false;
        core::string error;
        scene.cubes[index] =
            MakeGfxSceneCubeObject(entry.name, kSceneXRLayer, entry.pose, *scene.cube, *scene.materials[index], error);
        if (scene.cubes[index] == nullptr)
        {
            context.Log("xr: a component did not attach: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

// The build's enabled devices, as "globalgamemanagers" would give them.
void SceneXRInstallBuildSettings()
{
    SceneXRState& scene = *s_SceneXR;
    scene.previousBuildSettings = GetGlobalManagerByIndex(kGlobalManagerBuildSettings);
    scene.buildSettings = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
    BuildSettings::Contents contents;
    for (const char* name : {"OpenVR", "stereo", "split"})
        contents.enabledVRDevices.push_back(core::string(name));
    scene.buildSettings->SetContents(contents);
    SetGlobalManagerByIndex(kGlobalManagerBuildSettings, scene.buildSettings);
}

bool RunSceneXR(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    s_SceneXR = new SceneXRState(context);
    SceneXRState& scene = *s_SceneXR;
    SetFrameScreenServices(&scene.window);
    s_SceneXRFrame.clear();
    scene.cubeShader = StartGfxSceneCubeScene(context, "xr", scene.data, scene.objectModel);
    if (scene.cubeShader == nullptr)
        return false;
    SceneXRInstallBuildSettings();

    // The player's way to its device: the manager, the built-in kinds, the list, creation.
    CreateVRDeviceManager();
    RegisterBuiltinDevices();
    const dynamic_array<core::string> names = VRDeviceManager::BuildDeviceList();
    std::string list;
    for (const core::string& name : names)
        list += (list.empty() ? "" : ", ") + std::string(name.c_str());
    context.Log("xr: device list [%s]\n", list.c_str());
    GetVRDeviceManager()->CreateDevice(names, true);
    VRDevice* xr = GetVRDeviceManager()->GetDevice();
    if (xr == nullptr)
    {
        context.Log("xr: no device was created\n");
        return false;
    }
    context.Log("xr: device %s, active %d, eye textures %d\n", xr->GetFamily().c_str(), xr->GetActive() ? 1 : 0,
        xr->GetEyeTextureLayout());
    RenderTexture* eyes[2] = {xr->GetEyeTexture(0), xr->GetEyeTexture(1)};
    for (RenderTexture* eye : eyes)
        if (eye != nullptr)
            context.Log("xr: eye texture %s %d x %d\n", eye->GetName(), eye->GetWidth(), eye->GetHeight());
    if (!xr->GetActive() || eyes[0] == nullptr || eyes[1] == nullptr || eyes[0] == eyes[1])
    {
        context.Log("xr: the device has no per-eye textures\n");
        return false;
    }
    scene.eyeWidth = eyes[0]->GetWidth();
    scene.eyeHeight = eyes[0]->GetHeight();
    if (context.xrView == "splash")
        return RunGfxSceneXRSplash(context, *xr);
    scene.monoTarget = MakeSceneColorTarget(scene.eyeWidth, scene.eyeHeight, kDepthFormat24, scene.targets);
    scene.read = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    scene.read->CreatePixelStorage(scene.eyeWidth, scene.eyeHeight, 4, 0, 1, -1, 0);
    if (scene.monoTarget == nullptr || !SceneXRMakeCubes(context))
    {
        context.Log("xr: the mono target or the cubes could not be made\n");
        return false;
    }

    scene.stereo = &MakeGfxSceneCubeCamera("Stereo", 0.0f, kSceneXRSolidColor, kSceneXRLayer, kSceneXRBackground,
        kGfxSceneStereoView, kSceneXRNear, kSceneXRFar);
    scene.stereo->SetStereoSeparation(kSceneXRSeparation);
    scene.mono = &MakeGfxSceneCubeCamera("Mono", 1.0f, kSceneXRSolidColor, kSceneXRLayer, kSceneXRBackground,
        kGfxSceneStereoView, kSceneXRNear, kSceneXRFar);
    scene.mono->SetStereoTargetEye(0);
    scene.mono->SetTargetTexture(scene.monoTarget);
    for (Camera* camera : {scene.stereo, scene.mono})
        camera->GetGameObjectPtr()->Activate();

    BeginSceneBackBufferFrame(context, device);
    RenderManager& manager = *GetRenderManager();
    // The references: each eye's view is the camera's moved by half the separation to its side.
    const Matrix4x4f view = scene.stereo->GetWorldToCameraMatrix();
    std::vector<uint8_t> mono[2];
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f shift;
        shift.SetTranslate(Vector3f(eye == 0 ? kSceneXRSeparation * 0.5f : -kSceneXRSeparation * 0.5f, 0.0f, 0.0f));
        const float* tangents = kGfxSceneXRTangents[eye];
        Matrix4x4f projection;
        projection.SetFrustum(tangents[0] * kSceneXRNear, tangents[1] * kSceneXRNear, tangents[2] * kSceneXRNear,
            tangents[3] * kSceneXRNear, kSceneXRNear, kSceneXRFar);
        scene.mono->SetWorldToCameraMatrix(view * shift);
        scene.mono->SetProjectionMatrix(projection);
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        manager.RenderOffscreenCameras();
        mono[eye] = SceneXRReadTexels(scene.monoTarget);
    }
    context.Log("xr: the two eyes' mono renders differ in %lld texels\n", (long long)CountGfxSceneDifferingTexels(mono[0], mono[1]));
    scene.mono->GetGameObjectPtr()->SetActive(false);

    // One frame of the device's steps around the cameras' rendering, as the player loop runs them.
    xr->FrameUpdateBeforeInput();
    xr->FrameUpdateAfterLateUpdate();
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    manager.RenderCameras(0);
    std::vector<uint8_t> drawn[2];
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        drawn[eye] = SceneXRReadTexels(xr->GetEyeTexture(eye));
        int32_t largest = 0;
        const int64_t differing = CountGfxSceneDifferingTexels(drawn[eye], mono[eye], &largest);
        if (differing == 0)
            context.Log("xr: eye %d equals the mono render\n", eye);
        else
            context.Log("xr: eye %d differs from the mono render in %lld texels, by at most %d\n", eye,
                (long long)differing, largest);
    }
    for (int32_t eye = 0; eye < 2; ++eye)
        SceneXRCheckOcclusionMesh(context, *xr, *scene.stereo, eye, drawn[eye]);
    xr->EndOfFrame();
    xr->AfterFrame();
    if (xr->GetFamily() == core::string("OpenVR"))
        SceneXRCheckSubmittedEyes(context, *xr);
    if (!RunSceneXRArrayFrame(context, *xr, mono))
        return false;

    s_SceneXRDistortion = context.xrView == "distortion";
    if (s_SceneXRDistortion)
    {
        // The last frame in the lens distortion view, at the full scale: the meshes sample the
        // whole of each eye, which then equals its mono render.
        VRDeviceCallbacks& block = xr->GetCallbacks();
        block.deviceViewMode = 4;
        block.distortionColumns = kSceneXRGridSide;
        block.distortionRows = kSceneXRGridSide;
        block.distortionGrid = &SceneXRDistortionGrid;
        for (int32_t eye = 0; eye < 2; ++eye)
            s_SceneXREyeImages[eye] = mono[eye];
        s_SceneXREyeSize[0] = scene.eyeWidth;
        s_SceneXREyeSize[1] = scene.eyeHeight;
    }
    else
    {
        // A last frame at the device-view scale: the camera stack's end draws the mock display's
        // view, the middle of each eye, into the window halves; that is the frame.
        xr->SetRenderViewportScale(kGfxSceneXRDeviceViewScale);
    }
    xr->FrameUpdateBeforeInput();
    xr->FrameUpdateAfterLateUpdate();
    RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
    manager.RenderCameras(0);
    if (s_SceneXRDistortion)
    {
        VRDistortionRenderer& distortion = xr->GetEyeTextureManager()->GetDistortionRenderer();
        Mesh* meshes[2] = {distortion.GetMesh(0), distortion.GetMesh(1)};
        if (meshes[0] == nullptr || meshes[1] == nullptr || distortion.GetMaterial() == nullptr)
        {
            context.Log("xr: the distortion view made no meshes or no material\n");
            return false;
        }
        dynamic_array<uint32_t> indices[2];
        for (int32_t eye = 0; eye < 2; ++eye)
            meshes[eye]->GetIndices(0, indices[eye]);
        context.Log("xr: distortion meshes of %u and %u vertices, %zu and %zu indices\n", meshes[0]->GetVertexCount(),
            meshes[1]->GetVertexCount(), indices[0].size(), indices[1].size());
    }
    xr->EndOfFrame();
    xr->AfterFrame();
    return EndSceneFrame(context, device, vulkan, "xr", s_SceneXRFrame);
}

bool ReadSceneXRResult(GfxSceneContext& context, ComparedImage& image)
{
    if (context.xrView == "splash")
        return ReadGfxSceneXRSplashResult(context, image);
    if (s_SceneXRFrame.empty())
        return false;
    image = ImageFromBottomUpRows(s_SceneXRFrame, context.width, context.height);
    return true;
}

const char* const kSceneXRReferenceProgram = R"(#ifdef VERTEX
#version 330
uniform mat4 u_Clip;
in vec4 in_POSITION0;
void main()
{
    gl_Position = u_Clip * vec4(in_POSITION0.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
#version 330
uniform vec4 u_Color;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = u_Color;
}
#endif
)";

// The unit cube's twelve triangles.
std::vector<float> SceneXRCubeTriangles()
{
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<float> positions;
    for (const auto& face : kFaces)
        for (int corner : {face[0], face[1], face[2], face[0], face[2], face[3]})
            for (int axis = 0; axis < 3; ++axis)
                positions.push_back((corner >> axis) & 1 ? 0.5f : -0.5f);
    return positions;
}

const char* const kSceneXRDistortionReferenceProgram = R"(#ifdef VERTEX
#version 330
uniform float u_Offset;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    // The grid's point in its half of the window (0..1 across the whole window), then to clip space.
    gl_Position = vec4((in_POSITION0.x * 0.5 + u_Offset) * 2.0 - 1.0, in_POSITION0.y * 2.0 - 1.0, 0.0, 1.0);
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D u_Eye;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(u_Eye, vs_TEXCOORD0);
}
#endif
)";

// The distortion view drawn by raw GL: a black window, then each eye's mono render (sampled
// bilinearly and clamped, as the engine samples its eye textures) through a mesh of the same grid.
bool DrawSceneXRDistortionReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, kSceneXRDistortionReferenceProgram, context.level, program))
    {
        context.Log("xr: the distortion reference program did not build\n");
        return false;
    }
    const int32_t points = kSceneXRGridSide * kSceneXRGridSide;
    std::vector<float> positions(size_t(points) * 2);
    std::vector<float> texcoords(size_t(points) * 2);
    std::vector<int32_t> indices(size_t(kSceneXRGridSide - 1) * (kSceneXRGridSide - 1) * 6);
    SceneXRDistortionGrid(0, kSceneXRGridSide, kSceneXRGridSide, positions.data(), texcoords.data(), indices.data());
    std::vector<float> vertices;
    for (int32_t point = 0; point < points; ++point)
        for (float value : {positions[point * 2], positions[point * 2 + 1], texcoords[point * 2], texcoords[point * 2 + 1]})
            vertices.push_back(value);

    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GLuint vertexArray = BeginDepthTestedReference(gl, context, kBlack);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(program.program);
    GLuint buffers[2] = {0, 0};
    gl.glGenBuffers(2, buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(int32_t)), indices.data(), GL_STATIC_DRAW);
    const GLint position = gl.glGetAttribLocation(program.program, "in_POSITION0");
    const GLint texcoord = gl.glGetAttribLocation(program.program, "in_TEXCOORD0");
    gl.glEnableVertexAttribArray(GLuint(position));
    gl.glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(GLuint(texcoord));
    gl.glVertexAttribPointer(GLuint(texcoord), 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
        reinterpret_cast<const void*>(2 * sizeof(float)));
    gl.glUniform1i(gl.glGetUniformLocation(program.program, "u_Eye"), 0);
    const GLint offset = gl.glGetUniformLocation(program.program, "u_Offset");
    GLuint textures[2] = {0, 0};
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        textures[eye] = MakeReferenceTextureWithTexels(gl, s_SceneXREyeSize[0], s_SceneXREyeSize[1],
            s_SceneXREyeImages[eye].data(), false);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        BindReferenceTexture(gl, textures[eye]);
        const float half = eye == 0 ? 0.0f : 0.5f;
        gl.glUniform1fv(offset, 1, &half);
        gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
    }
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisableVertexAttribArray(GLuint(position));
    gl.glDisableVertexAttribArray(GLuint(texcoord));
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDeleteTextures(2, textures);
    gl.glDeleteBuffers(2, buffers);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    return read;
}

bool DrawSceneXRReference(GfxSceneContext& context, ComparedImage& image)
{
    if (context.xrView == "splash")
        return DrawGfxSceneXRSplashReference(context, image);
    if (s_SceneXRDistortion)
        return DrawSceneXRDistortionReference(context, image);
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, kSceneXRReferenceProgram, context.level, program))
    {
        context.Log("xr: the reference program did not build\n");
        return false;
    }
    const GLuint vertexArray = BeginDepthTestedReference(gl, context, kSceneXRBackground);
    gl.glUseProgram(program.program);
    const std::vector<float> triangles = SceneXRCubeTriangles();
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(float)), triangles.data(), GL_STATIC_DRAW);
    const GLint position = gl.glGetAttribLocation(program.program, "in_POSITION0");
    gl.glEnableVertexAttribArray(GLuint(position));
    gl.glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    const GLint clip = gl.glGetUniformLocation(program.program, "u_Clip");
    const GLint color = gl.glGetUniformLocation(program.program, "u_Color");
    const int32_t half = context.width / 2;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        gl.glViewport(eye * half, 0, half, context.height);
        const GfxSceneCubeMatrix viewProjection = GfxSceneXREyeViewProjection(eye, GfxSceneCubeViewMatrix(kGfxSceneStereoView.pose),
            kSceneXRSeparation, kSceneXRNear, kSceneXRFar);
        for (const GfxSceneStereoCube& cube : kGfxSceneStereoCubes)
        {
            const GfxSceneCubeMatrix matrix = GfxSceneXRMultiply(viewProjection, GfxSceneCubeModelMatrix(cube.pose));
            float rows[16];
            for (int index = 0; index < 16; ++index)
                rows[index] = float(matrix[index]);
            gl.glUniformMatrix4fv(clip, 1, GL_TRUE, rows);
            gl.glUniform4fv(color, 1, cube.color);
            gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size() / 3));
        }
    }
    gl.glViewport(0, 0, context.width, context.height);
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisableVertexAttribArray(GLuint(position));
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    return read;
}

void FinishSceneXR(GfxSceneContext& context)
{
    if (s_SceneXR == nullptr)
        return;
    SceneXRState& scene = *s_SceneXR;
    for (Camera* camera : {scene.stereo, scene.mono})
        if (camera != nullptr)
            DestroyGameObject(*camera->GetGameObjectPtr());
    FinishGfxSceneXRSplash(context);
    // The device goes with the manager: its eye textures are released, the interface unpublished.
    DestroyVRDeviceManager();
    GetVRDeviceRegistry().Clear();
    SetFrameScreenServices(nullptr);
    if (scene.buildSettings != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, scene.previousBuildSettings);
        DestroyObjectInstance(scene.buildSettings);
    }
    DestroyGfxSceneCubes(context, scene.cubes, scene.materials, scene.cube);
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy, kBlitMaterialTexArraySlice, kBlitMaterialCopyDepth});
    if (scene.read != nullptr)
        DestroyObjectInstance(scene.read);
    StopGfxSceneRenderer(scene.targets, scene.objectModel, scene.data);
    delete s_SceneXR;
    s_SceneXR = nullptr;
}
} // namespace

extern const GfxScene kSceneXR;
const GfxScene kSceneXR = {"xr",
    "the XR device the build's enabled list and -vrmode choose, its stereo camera drawing each eye into the device's eye "
    "textures, each equal to a mono render with that eye's matrices, and the device view in the window equal to raw GL "
    "draws of each eye",
    &RunSceneXR, &ReadSceneXRResult, &DrawSceneXRReference, &FinishSceneXR};
