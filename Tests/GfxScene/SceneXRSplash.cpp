// The "xr" scene's splash view (--xr-view splash, with --clock T1,T2,...): the XR splash the
// device shows in the headset while the first scene loads, on the device the scene loaded, one
// frame per time of --clock (seconds since start-up, the splash's clock); the device view in the
// window at the render viewport scale whose view copies the eyes texel for texel, the frames
// stacked top to bottom in clock order. The splash holds its settings here: the grey background,
// a fade of 1 s at the end of its 4.5 s, the camera at (0.05, 0.1, 0) and the quad 1.3 in front,
// the built-in "QueltSplash-cube.png" on it; it waits for the first scene, whose load (the scene's
// own) is read and waits for its activation. Log lines:
//   "xr: splash t=T running R, visible V"
//   "xr: splash camera HDR H, MSAA M"
//   "xr: splash quad scale X x Y x Z"
//   "xr: splash first scene loads asynchronously A"
//   "xr: splash first scene activation allowed at t=T"
//   "xr: splash ended at t=T"
// The reference is drawn by raw GL calls alone from the harness's own model of the splash: the
// background faded over the fade's part of the time, and in each window half the quad (its
// corners at +-0.5, the image's texels bilinearly sampled, times the faded vertex colour, blended
// over the background) through a world-to-clip matrix composed here from the splash's camera and
// quad settings and the display's optics.
#include "Tests/GfxScene/GfxSceneXRSplash.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Culling/Tests/RegistryFlattenRun.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/XR/Device/VRDevice.h"
#include "Runtime/XR/Splash/XRSplashScreen.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneXRDisplay.h"

namespace
{
constexpr float kXRSplashSceneFade = 1.0f;
constexpr float kXRSplashSceneDistance = 1.3f;
constexpr float kXRSplashSceneCamera[3] = {0.05f, 0.1f, 0.0f};

// The first scene's load: read from the start, it waits for its activation, which the run
// records with the clock's time.
class XRSplashSceneLoad final : public AsyncOperation
{
public:
    XRSplashSceneLoad() : AsyncOperation(kMemDefault) {}
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
    bool GetAllowSceneActivation() const override { return m_Allowed; }
    void SetAllowSceneActivation(bool allow) override;

private:
    bool m_Allowed = true;
};

struct XRSplashSceneState
{
    XRSplashSettings settings;
    std::unique_ptr<XRSplashScreen> splash;
    XRSplashSceneLoad* load = nullptr;
    ScriptMapper* shaderNames = nullptr;
    GameManager* previousShaderNames = nullptr;
    int32_t objects[3] = {}; // the splash's camera, root and quad
    int32_t quadMesh = 0;
    int32_t quadMaterial = 0;
    GfxSceneContext* context = nullptr;
    double now = 0.0;
    double activatedAt = -1.0;
    std::vector<std::vector<uint8_t>> frames;
    // What the reference is drawn from: the image and the camera's planes and separation.
    std::vector<uint8_t> image;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    double nearPlane = 0.0;
    double farPlane = 0.0;
    double separation = 0.0;
};
XRSplashSceneState* s_XRSplashScene = nullptr;

void XRSplashSceneLoad::SetAllowSceneActivation(bool allow)
{
    XRSplashSceneState& scene = *s_XRSplashScene;
    if (allow && !m_Allowed && scene.activatedAt < 0.0)
    {
        scene.activatedAt = scene.now;
        scene.context->Log("xr: splash first scene activation allowed at t=%g\n", scene.now);
    }
    m_Allowed = allow;
}

double XRSplashSceneNow()
{
    return s_XRSplashScene->now;
}

AsyncOperation* XRSplashSceneLoadFirstScene(bool asynchronous)
{
    XRSplashSceneState& scene = *s_XRSplashScene;
    scene.context->Log("xr: splash first scene loads asynchronously %d\n", asynchronous ? 1 : 0);
    if (!asynchronous || scene.load == nullptr)
        return nullptr;
    scene.load->AddReference();
    return scene.load;
}

void XRSplashSceneUnload() {}

// The splash finds its quad's shader by name, as a game's shader name registry gives it.
bool XRSplashSceneInstallShaderNames(GfxSceneContext& context)
{
    XRSplashSceneState& scene = *s_XRSplashScene;
    Object* shader = GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Internal-GUITexture.shader"));
    if (shader == nullptr)
    {
        context.Log("xr: splash: no built-in GUI texture shader\n");
        return false;
    }
    scene.previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    scene.shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    scene.shaderNames->GetShaders().Add(shader->GetInstanceID(), core::string("Hidden/Internal-GUITexture"));
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.shaderNames);
    return true;
}

// The image's texels and the camera's planes, read once the splash has made its quad.
bool XRSplashSceneTakeReferenceInputs(GfxSceneContext& context)
{
    XRSplashSceneState& scene = *s_XRSplashScene;
    const auto* image = static_cast<Texture2D*>(
        GetBuiltinResourceByPath(Texture2D::GetClassTypeRecord(), core::string("QueltSplash-cube.png")));
    GameObject* camera = scene.splash->GetCamera();
    GameObject* quad = scene.splash->GetQuad();
    const Camera* lens = camera != nullptr ? static_cast<Camera*>(FindComponentOfType(*camera, *Camera::GetClassTypeRecord())) : nullptr;
    if (image == nullptr || image->GetPixelData() == nullptr || lens == nullptr || quad == nullptr)
    {
        context.Log("xr: splash: no image texels, camera or quad\n");
        return false;
    }
    scene.imageWidth = image->GetWidth();
    scene.imageHeight = image->GetHeight();
    const uint8_t* texels = image->GetPixelData()->GetBytes();
    scene.image.assign(texels, texels + size_t(scene.imageWidth) * size_t(scene.imageHeight) * 4);
    scene.nearPlane = lens->GetNear();
    scene.farPlane = lens->GetFar();
    scene.separation = lens->GetStereoSeparation();
    // A camera as the splash makes it draws its eyes through an intermediate (HDR, MSAA).
    context.Log("xr: splash camera HDR %d, MSAA %d\n", lens->GetHDR() ? 1 : 0, lens->GetAllowMSAA() ? 1 : 0);
    const Vector3f scale = GetTransformOfObject(quad)->GetLocalScale();
    context.Log("xr: splash quad scale %g x %g x %g\n", scale.x, scale.y, scale.z);
    if (const auto* filter = static_cast<MeshFilter*>(FindComponentOfType(*quad, *MeshFilter::GetClassTypeRecord())))
        scene.quadMesh = filter->GetSharedMesh();
    if (const auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(*quad, *MeshRenderer::GetClassTypeRecord())))
        scene.quadMaterial = renderer->GetMaterialCount() > 0 ? renderer->GetMaterial(0) : 0;
    scene.objects[2] = quad->GetInstanceID();
    return true;
}
} // namespace

bool RunGfxSceneXRSplash(GfxSceneContext& context, VRDevice& xr)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (context.clockTimes.empty())
    {
        context.Log("xr: splash: give the times to draw at with --clock\n");
        return false;
    }
    s_XRSplashScene = new XRSplashSceneState();
    XRSplashSceneState& scene = *s_XRSplashScene;
    scene.context = &context;
    if (!XRSplashSceneInstallShaderNames(context))
        return false;
    scene.load = new (AllocateMemory(sizeof(XRSplashSceneLoad), alignof(XRSplashSceneLoad), kMemDefault)) XRSplashSceneLoad();
    scene.settings.followMode = xr.GetDefinition().splashDoesNotFollowHead != 0 ? 0 : 1;
    scene.settings.fadeDuration = kXRSplashSceneFade;
    scene.settings.distance = kXRSplashSceneDistance;
    scene.settings.cameraPosition = Vector3f(kXRSplashSceneCamera[0], kXRSplashSceneCamera[1], kXRSplashSceneCamera[2]);
    XRSplashServices services;
    services.now = &XRSplashSceneNow;
    services.loadFirstScene = &XRSplashSceneLoadFirstScene;
    services.unloadUnusedAssets = &XRSplashSceneUnload;
    scene.now = context.clockTimes.front();
    scene.splash = std::make_unique<XRSplashScreen>(scene.settings, services);
    scene.objects[0] = scene.splash->GetCamera()->GetInstanceID();
    scene.objects[1] = scene.splash->GetRoot()->GetInstanceID();

    xr.SetRenderViewportScale(kGfxSceneXRDeviceViewScale);
    RenderManager& manager = *GetRenderManager();
    for (size_t frame = 0; frame < context.clockTimes.size(); ++frame)
    {
        scene.now = context.clockTimes[frame];
        BeginSceneBackBufferFrame(context, device);
        // The device manager's step at the start of the frame updates the splash.
        if (scene.splash != nullptr)
        {
            const bool running = scene.splash->Update();
            context.Log("xr: splash t=%g running %d, visible %d\n", scene.now, running ? 1 : 0,
                scene.splash->GetVisible() ? 1 : 0);
            if (frame == 0 && !XRSplashSceneTakeReferenceInputs(context))
                return false;
            if (!running)
            {
                scene.splash.reset();
                context.Log("xr: splash ended at t=%g\n", scene.now);
            }
        }
        xr.FrameUpdateBeforeInput();
        xr.FrameUpdateAfterLateUpdate();
        RegistryFlattenRun::UpdateRenderers(GetRendererRegistry());
        manager.RenderCameras(0);
        xr.EndOfFrame();
        xr.AfterFrame();
        scene.frames.emplace_back();
        if (!EndSceneFrame(context, device, vulkan, "xr", scene.frames.back()))
            return false;
        // Vulkan shows the last frame in the window, which the harness presents.
        if (!vulkan || frame + 1 < context.clockTimes.size())
            device.PresentFrame();
    }
    return true;
}

bool ReadGfxSceneXRSplashResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    if (s_XRSplashScene == nullptr)
        return false;
    for (const std::vector<uint8_t>& frame : s_XRSplashScene->frames)
    {
        if (frame.empty())
            return false;
        const ComparedImage one = ImageFromBottomUpRows(frame, context.width, context.height);
        image = image.rgba.empty() ? one : StackImages(image, one);
    }
    return !image.rgba.empty();
}

namespace
{
// The harness's own model of the splash at one time of the clock: how far the fade has gone for
// the background and for the quad, and whether the quad still shows.
struct XRSplashScenePicture
{
    float backgroundFade = 0.0f;
    float quadFade = 0.0f;
    bool quad = true;
};

std::vector<XRSplashScenePicture> XRSplashScenePictures(const std::vector<double>& times, const XRSplashSettings& settings)
{
    std::vector<XRSplashScenePicture> pictures;
    const double start = times.front();
    const double end = start + settings.displayDuration;
    const double fadeStart = end - settings.fadeDuration;
    XRSplashScenePicture now;
    for (const double time : times)
    {
        if (now.quad && time >= fadeStart && time != start)
        {
            const double u = 1.0 - (end - time) / settings.fadeDuration;
            // Once the fade has run out the splash is wholly faded, and its root goes (the first
            // scene is read from the start).
            now.backgroundFade = now.quadFade = float(std::min(u, 1.0));
            now.quad = u <= 1.0;
        }
        pictures.push_back(now);
    }
    return pictures;
}

const char* const kXRSplashSceneReferenceProgram = R"(#ifdef VERTEX
#version 330
uniform mat4 u_Model;
uniform mat4 u_ViewProjection;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = u_ViewProjection * (u_Model * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 330
uniform sampler2D u_Image;
uniform vec4 u_Tint;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(u_Image, vs_TEXCOORD0) * u_Tint;
}
#endif
)";

// The quad's model matrix: the camera's position, the distance straight ahead (the head is not
// turned, so the root does not turn), the image's shape as the scale with the longer side 1.
GfxSceneCubeMatrix XRSplashSceneQuadMatrix(const XRSplashSceneState& scene)
{
    const double aspect = double(scene.imageWidth) / double(scene.imageHeight);
    const double sx = aspect > 1.0 ? 1.0 : aspect;
    const double sy = aspect > 1.0 ? 1.0 / aspect : 1.0;
    const Vector3f& camera = scene.settings.cameraPosition;
    return {sx, 0, 0, camera.x, 0, sy, 0, camera.y, 0, 0, 1, camera.z + scene.settings.distance, 0, 0, 0, 1};
}

void XRSplashSceneSetMatrix(GLApiWrapper& gl, GLint uniform, const GfxSceneCubeMatrix& matrix)
{
    float rows[16];
    for (int index = 0; index < 16; ++index)
        rows[index] = float(matrix[index]);
    gl.glUniformMatrix4fv(uniform, 1, GL_TRUE, rows);
}
} // namespace

bool DrawGfxSceneXRSplashReference(GfxSceneContext& context, ComparedImage& image)
{
    if (s_XRSplashScene == nullptr || s_XRSplashScene->image.empty())
        return false;
    const XRSplashSceneState& scene = *s_XRSplashScene;
    GLApiWrapper& gl = *context.gl;
    ReferenceProgram program;
    if (!MakeReferenceProgram(gl, kXRSplashSceneReferenceProgram, context.level, program))
    {
        context.Log("xr: splash: the reference program did not build\n");
        return false;
    }
    // Quad.fbx: a face of side 1 in the xy plane facing -z, u along x and v along y.
    static const float kQuad[6][5] = {
        {-0.5f, -0.5f, 0.0f, 0.0f, 0.0f}, {0.5f, -0.5f, 0.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 1.0f, 1.0f},
        {-0.5f, -0.5f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f, 1.0f, 1.0f}, {-0.5f, 0.5f, 0.0f, 0.0f, 1.0f},
    };
    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GLuint vertexArray = BeginDepthTestedReference(gl, context, kBlack);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDepthMask(GL_FALSE);
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(kQuad)), kQuad, GL_STATIC_DRAW);
    const GLint position = gl.glGetAttribLocation(program.program, "in_POSITION0");
    const GLint texcoord = gl.glGetAttribLocation(program.program, "in_TEXCOORD0");
    gl.glEnableVertexAttribArray(GLuint(position));
    gl.glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(GLuint(texcoord));
    gl.glVertexAttribPointer(GLuint(texcoord), 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
        reinterpret_cast<const void*>(3 * sizeof(float)));
    const GLuint texture = MakeReferenceTextureWithTexels(gl, scene.imageWidth, scene.imageHeight, scene.image.data(), false);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glUseProgram(program.program);
    gl.glUniform1i(gl.glGetUniformLocation(program.program, "u_Image"), 0);
    const GLint modelUniform = gl.glGetUniformLocation(program.program, "u_Model");
    const GLint viewProjectionUniform = gl.glGetUniformLocation(program.program, "u_ViewProjection");
    const GLint tint = gl.glGetUniformLocation(program.program, "u_Tint");
    // The camera stands at its position, not turned.
    const Vector3f& camera = scene.settings.cameraPosition;
    const GfxSceneCubeMatrix view {1, 0, 0, -camera.x, 0, 1, 0, -camera.y, 0, 0, 1, -camera.z, 0, 0, 0, 1};
    const GfxSceneCubeMatrix model = XRSplashSceneQuadMatrix(scene);
    const ColorRGBAf& grey = scene.settings.backgroundColor;
    const int32_t half = context.width / 2;
    bool read = true;
    image = ComparedImage();
    for (const XRSplashScenePicture& picture : XRSplashScenePictures(context.clockTimes, scene.settings))
    {
        const float keep = 1.0f - picture.backgroundFade;
        const float background[4] = {grey.r * keep, grey.g * keep, grey.b * keep, grey.a * keep};
        gl.glDisable(GL_BLEND);
        ClearReferenceTarget(gl, context, background);
        if (picture.quad)
        {
            // The shader doubles the vertex colour, which fades from 0.5 to 0.
            const float twice = 2.0f * (0.5f - 0.5f * picture.quadFade);
            const float tintValue[4] = {twice, twice, twice, twice};
            gl.glUniform4fv(tint, 1, tintValue);
            gl.glEnable(GL_BLEND);
            gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            BindReferenceTexture(gl, texture);
            for (int32_t eye = 0; eye < 2; ++eye)
            {
                gl.glViewport(eye * half, 0, half, context.height);
                // As a vertex program is given them: the object's matrix, then the eye's.
                XRSplashSceneSetMatrix(gl, modelUniform, model);
                XRSplashSceneSetMatrix(gl, viewProjectionUniform,
                    GfxSceneXREyeViewProjection(eye, view, scene.separation, scene.nearPlane, scene.farPlane));
                gl.glDrawArrays(GL_TRIANGLES, 0, 6);
            }
            gl.glViewport(0, 0, context.width, context.height);
            gl.glDisable(GL_BLEND);
        }
        ComparedImage one;
        read = read && ReadFramebufferImage(gl, 0, context.width, context.height, one);
        image = image.rgba.empty() ? one : StackImages(image, one);
    }
    gl.glDisableVertexAttribArray(GLuint(position));
    gl.glDisableVertexAttribArray(GLuint(texcoord));
    gl.glUseProgram(0);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program.program);
    gl.glDepthMask(GL_TRUE);
    return read;
}

void FinishGfxSceneXRSplash(GfxSceneContext& context)
{
    if (s_XRSplashScene == nullptr)
        return;
    XRSplashSceneState& scene = *s_XRSplashScene;
    scene.splash.reset();
    // The scene objects stay after the splash (the first scene would replace them). By ID: the
    // quad goes with its root.
    for (int32_t id : scene.objects)
        if (Object* made = id != 0 ? FindRegisteredObject(id) : nullptr)
            DestroyGameObject(*static_cast<GameObject*>(made));
    if (Object* mesh = scene.quadMesh != 0 ? FindRegisteredObject(scene.quadMesh) : nullptr)
    {
        static_cast<Mesh*>(mesh)->ReleaseDeviceBuffers(*context.device);
        DestroyObjectInstance(mesh);
    }
    if (Object* material = scene.quadMaterial != 0 ? FindRegisteredObject(scene.quadMaterial) : nullptr)
        DestroyObjectInstance(material);
    if (scene.load != nullptr)
        scene.load->Release();
    if (scene.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.previousShaderNames);
        DestroyObjectInstance(scene.shaderNames);
    }
    delete s_XRSplashScene;
    s_XRSplashScene = nullptr;
}
