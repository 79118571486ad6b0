// Scene "cameras" (GL core and Vulkan): four cameras on GameObjects rendered through the render
// manager and the camera render path (cull, then draw an empty scene over the camera's clear):
// A (depth 0, the whole back buffer, red), B (depth 1, the top-right quarter, green), C (a 64 x 64 target texture, blue) and D
// (display 1, yellow). The platform's display table lists display 1, present but inactive, and the
// player's render step is followed: each active display of the table renders its cameras. The
// frame is the back buffer: red with a green top-right quarter; D never clears it, even when
// display 1 is asked for. C is read back with Texture2D::ReadPixels. Log lines:
//   "stacks: offscreen [C] | display0 [A] [B]"
//   "cameras: C reads N of 4096 texels blue"
//   "cameras: display table of N, display 1 inactive; D rendered N times"
// The GL reference clears by raw GL, the quarter with the scissor box; on Vulkan the frame must
// equal the GL device's frame.
#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Linux/Display/GLContexts.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
constexpr float kCamerasSceneRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float kCamerasSceneGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr float kCamerasSceneBlue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kCamerasSceneYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr int32_t kCamerasSceneTargetSide = 64;
constexpr uint32_t kCamerasSceneSolidColor = 2;

constexpr int32_t kCamerasSceneSecondDisplayWidth = 320;
constexpr int32_t kCamerasSceneSecondDisplayHeight = 240;

// The frame's screen services answered from the platform's display table.
class CamerasSceneScreen final : public FrameScreenServices
{
public:
    int32_t GetDisplayCount() const override { return ::GetDisplayCount(); }
    bool IsDisplayActive(int32_t index) const override { return ::IsDisplayActive(index); }
    bool GetDisplayRenderingSize(int32_t index, int32_t& width, int32_t& height) const override
    {
        if (GetDisplayInfo(index) == nullptr)
            return false;
        ::GetDisplayRenderingSize(index, width, height);
        return true;
    }
};

// The default camera render (cull and draw), counting which cameras it was handed.
class CamerasSceneRenderSeam final : public CameraRenderSeam
{
public:
    void RenderCamera(Camera& camera, CameraStackRenderState& state) override
    {
        rendered.push_back(&camera);
        CameraRenderSeam::RenderCamera(camera, state);
    }
    std::vector<Camera*> rendered;
};

struct CamerasScene
{
    CamerasSceneScreen screen;
    CamerasSceneRenderSeam seam;
    /// The display table the scene replaced, put back when it finishes.
    std::vector<DisplayRecord> previousDisplays;
    SceneShaderData data;
    std::vector<Camera*> cameras;
    /// The scene's name of each camera, by position in `cameras`.
    std::vector<std::string> names;
    RenderTexture* target = nullptr;
    Texture2D* read = nullptr;
    std::vector<uint8_t> frame;
} s_Cameras;

Camera& MakeSceneCamera(const char* name, float depth, const float (&color)[4])
{
    // On an inactive GameObject until its settings are made: activation hands it to the render
    // manager, and culling renders only cameras whose GameObject is active.
    GameObject& gameObject = CreateGameObjectWithHideFlags(name, false, 0, {"Transform", "Camera"});
    Camera* camera = static_cast<Camera*>(FindComponentOfType(gameObject, *Camera::GetClassTypeRecord()));
    camera->Reset();
    camera->SetClearFlags(kCamerasSceneSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(color[0], color[1], color[2], color[3]));
    // Straight into the back buffer or the texture: no intermediate texture to copy out.
    camera->SetHDR(false);
    camera->SetAllowMSAA(false);
    camera->SetDepth(depth);
    camera->SetEnabled(true);
    s_Cameras.cameras.push_back(camera);
    s_Cameras.names.push_back(name);
    return *camera;
}

// One list's stacks as "[A B] [C]", the stacks of `display` only unless `display` is negative.
std::string DescribeStacks(const CameraIDList& list, int32_t display)
{
    CameraStackArray stacks;
    BuildCameraStacks(list, stacks);
    std::string text;
    for (const CameraStack& stack : stacks)
    {
        if (display >= 0 && stack.key.targetDisplay != static_cast<uint32_t>(display))
            continue;
        text += text.empty() ? "[" : " [";
        for (size_t index = 0; index < stack.cameraIDs.size(); ++index)
        {
            text += index == 0 ? "" : " ";
            const auto found = std::find(s_Cameras.cameras.begin(), s_Cameras.cameras.end(),
                FindCameraForInstanceID(stack.cameraIDs[index]));
            text += found != s_Cameras.cameras.end() ? s_Cameras.names[size_t(found - s_Cameras.cameras.begin())] : "?";
        }
        text += "]";
    }
    return text;
}

// The texels of C read back that are exactly blue.
int32_t CountBlueTexels(const Texture2D& read)
{
    const SharedPixelData* pixels = read.GetPixelData();
    if (pixels == nullptr)
        return 0;
    int32_t count = 0;
    const uint8_t* texel = pixels->GetBytes();
    for (int32_t index = 0; index < kCamerasSceneTargetSide * kCamerasSceneTargetSide; ++index, texel += 4)
        count += texel[0] == 0 && texel[1] == 0 && texel[2] == 255 && texel[3] == 255 ? 1 : 0;
    return count;
}

bool RunCameras(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("cameras: the clear shader's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_Cameras.data.Start(context))
        return false;
    if (GetClearShader() == nullptr)
    {
        context.Log("cameras: the built-in clear shader did not load\n");
        return false;
    }
    CreateRenderSurfaceRegistry();
    CreateTempRenderTexturePool();
    // The screen cameras' pixel rects are parts of the window.
    SetRenderTargetScreenSizeOverride(context.width, context.height);
    for (int32_t index = 0; index < GetDisplayCount(); ++index)
        s_Cameras.previousDisplays.push_back(*GetDisplayInfo(index));
    DisplayRecord displays[2];
    for (int32_t index = 0; index < 2; ++index)
    {
        displays[index].displayIndex = displays[index].deviceDisplayIndex = index;
        displays[index].connected = true;
        displays[index].primary = index == 0;
    }
    displays[0].systemWidth = displays[0].renderingWidth = context.width;
    displays[0].systemHeight = displays[0].renderingHeight = context.height;
    displays[1].systemWidth = displays[1].renderingWidth = kCamerasSceneSecondDisplayWidth;
    displays[1].systemHeight = displays[1].renderingHeight = kCamerasSceneSecondDisplayHeight;
    SetDisplayTableForTesting(displays, 2);
    SetFrameScreenServices(&s_Cameras.screen);
    SetCameraRenderSeam(&s_Cameras.seam);
    CreateRenderManager();
    RenderManager& manager = *GetRenderManager();

    s_Cameras.target = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    RenderTextureDescriptor desc;
    desc.width = desc.height = kCamerasSceneTargetSide;
    s_Cameras.target->SetRenderTextureDesc(desc);
    s_Cameras.target->ApplyLoadedState(0);
    s_Cameras.read = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    s_Cameras.read->CreatePixelStorage(kCamerasSceneTargetSide, kCamerasSceneTargetSide, 4, 0, 1, -1, 0);

    Camera& a = MakeSceneCamera("A", 0.0f, kCamerasSceneRed);
    Camera& b = MakeSceneCamera("B", 1.0f, kCamerasSceneGreen);
    b.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    Camera& c = MakeSceneCamera("C", 0.0f, kCamerasSceneBlue);
    c.SetTargetTexture(s_Cameras.target);
    Camera& d = MakeSceneCamera("D", 2.0f, kCamerasSceneYellow);
    d.SetTargetDisplay(1);
    for (Camera* camera : {&a, &b, &c, &d})
        camera->GetGameObjectPtr()->Activate();
    context.Log("stacks: offscreen %s | display0 %s\n", DescribeStacks(manager.GetOffScreenCameras(), -1).c_str(),
        DescribeStacks(manager.GetOnScreenCameras(), 0).c_str());

    BeginSceneBackBufferFrame(context, device);
    // The player's render step: the off-screen cameras, the back buffer, then each active display.
    manager.RenderOffscreenCameras();
    RenderTexture::SetActive(s_Cameras.target);
    s_Cameras.read->ReadPixels(0, 0, 0, kCamerasSceneTargetSide, kCamerasSceneTargetSide, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    const FrameScreenServices& screen = GetFrameScreenServices();
    for (int32_t display = 0; display < screen.GetDisplayCount(); ++display)
        if (screen.IsDisplayActive(display))
            manager.RenderCameras(display);
    // Display 1 is present but not active: its camera renders nowhere even when asked.
    manager.RenderCameras(1);
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt{0, 0, context.width, context.height});
    context.Log("cameras: C reads %d of %d texels blue\n", CountBlueTexels(*s_Cameras.read),
        kCamerasSceneTargetSide * kCamerasSceneTargetSide);
    context.Log("cameras: display table of %d, display 1 %s; D rendered %d times\n", screen.GetDisplayCount(),
        screen.IsDisplayActive(1) ? "active" : "inactive",
        int32_t(std::count(s_Cameras.seam.rendered.begin(), s_Cameras.seam.rendered.end(), &d)));
    return EndSceneFrame(context, device, vulkan, "cameras", s_Cameras.frame);
}

bool ReadCamerasResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_Cameras.frame, context.width, context.height);
    return true;
}

bool DrawCamerasReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kCamerasSceneRed);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(context.width / 2, context.height / 2, context.width - context.width / 2, context.height - context.height / 2);
    gl.glClearColor(kCamerasSceneGreen[0], kCamerasSceneGreen[1], kCamerasSceneGreen[2], kCamerasSceneGreen[3]);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishCameras(GfxSceneContext&)
{
    for (Camera* camera : s_Cameras.cameras)
        DestroyGameObject(*camera->GetGameObjectPtr());
    s_Cameras.cameras.clear();
    s_Cameras.names.clear();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    for (Object* object : {static_cast<Object*>(s_Cameras.target), static_cast<Object*>(s_Cameras.read)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    s_Cameras.target = nullptr;
    s_Cameras.read = nullptr;
    ClearRenderTargetScreenSizeOverride();
    SetCameraRenderSeam(nullptr);
    SetFrameScreenServices(nullptr);
    SetDisplayTableForTesting(s_Cameras.previousDisplays.data(), int32_t(s_Cameras.previousDisplays.size()));
    s_Cameras.previousDisplays.clear();
    s_Cameras.seam.rendered.clear();
    s_Cameras.data.Stop();
    s_Cameras.frame.clear();
}
} // namespace

extern const GfxScene kSceneCameras;
const GfxScene kSceneCameras = {"cameras",
    "four cameras through the render manager: a full view, a quarter view, a target texture and an inactive display",
    &RunCameras, &ReadCamerasResult, &DrawCamerasReference, &FinishCameras};
