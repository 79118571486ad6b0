// Scene "grab-pass" (GL core and Vulkan): grab passes copying a 64 x 64 render texture that stands
// for a camera's target, while a camera renders, over a dark grey back buffer:
//   (0, 0, 64, 64)   the named grab "_GrabSceneNamed": taken while the target showed orange below and
//                    yellow above; a second grab into the same name after the target changed to
//                    blue below and purple above reused it without a copy, so it still shows the first;
//   (64, 0, 64, 64)  the unnamed grab taken after the change: blue and purple;
//   (0, 64, 64, 64)  a texture cleared green, then the changed target grabbed into it from x = -16:
//                    its first 48 columns blue and purple, the last 16 still green;
//   (64, 64, 64, 64) the unnamed grab blitted on into a further render texture: blue and purple,
//                    the right way up, since the grab is marked as its rows are stored.
// Without a rendering camera a further unnamed grab does nothing. Log lines: "grab-pass: named
// reused yes", "grab-pass: pool textures made 2", "grab-pass: without a camera the
// unnamed texture stays yes". The GL reference clears each part by raw GL with the scissor box; on
// Vulkan the frame must equal the GL device's frame.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
// Draws the grab-pass picture through the engine and then, from the same side and colour
// constants, paints the picture it should equal with scissored raw GL clears. RunGrabPass makes
// the objects, performs the grabs and captures the back buffer into s_GrabScene.frame, which
// ReadGrabPassResult turns into an image. DrawGrabPassReference needs nothing from that run except
// the shared constants. FinishGrabPass destroys what s_GrabScene holds and resets it, so the state
// has to stay there from the run until then.
constexpr float kGrabSceneBackground[4] = {0.25f, 0.25f, 0.25f, 1.0f};
constexpr int32_t kGrabSceneSide = 64;
// The reference derives its border from this value too, 64 + (-16) = 48, so a change here moves
// the border in both pictures' arithmetic.
constexpr int32_t kGrabSceneNegativeX = -16;
constexpr uint8_t kGrabSceneOrange[3] = {200, 100, 30};
constexpr uint8_t kGrabSceneYellow[3] = {240, 220, 40};
constexpr uint8_t kGrabSceneBlue[3] = {30, 60, 210};
constexpr uint8_t kGrabScenePurple[3] = {150, 40, 200};
constexpr uint8_t kGrabSceneGreen[3] = {40, 190, 70};

// Holds what must outlive RunGrabPass. The pointers are raw and owned by the scene: FinishGrabPass
// destroys each one that is not null and then clears it.
struct GrabPassScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    // Handed to MakeSceneColorTarget for each render texture; FinishGrabPass destroys the entries
    // and skips null ones. The grabs' own textures are not kept here.
    std::vector<RenderTexture*> targets;
    Texture2D* first = nullptr;
    Texture2D* second = nullptr;
    Camera* camera = nullptr;
    // Set when this scene created the render manager, so that FinishGrabPass leaves a manager that
    // already existed standing. madePool does the same for the temporary pool.
    bool madeManager = false;
    bool madePool = false;
} s_GrabScene;

// Row 0 is the texture's bottom row: `below` in the lower half, `above` in the upper one.
void FillGrabSceneHalves(uint8_t* texel, int32_t y, int32_t height, const uint8_t below[3], const uint8_t above[3])
{
    // With a height of 64, rows 0 to 31 take the lower colour and rows 32 to 63 the upper one. The
    // division is integral, so an odd height would give its extra row to the upper half.
    const uint8_t* colour = y < height / 2 ? below : above;
    texel[0] = colour[0];
    texel[1] = colour[1];
    texel[2] = colour[2];
    texel[3] = 255;
}
// The signature is the fill callback CreateBuiltinTexture2D takes; only the row and the height
// matter, as each row has a single colour.
void FillGrabSceneFirst(Texture2D&, uint8_t* texel, int32_t, int32_t y, int32_t, int32_t height)
{
    FillGrabSceneHalves(texel, y, height, kGrabSceneOrange, kGrabSceneYellow);
}
void FillGrabSceneSecond(Texture2D&, uint8_t* texel, int32_t, int32_t y, int32_t, int32_t height)
{
    FillGrabSceneHalves(texel, y, height, kGrabSceneBlue, kGrabScenePurple);
}

ColorRGBAf GrabSceneColor(const uint8_t colour[3])
{
    // Uses the same division by 255 as ClearGrabSceneBox, so the green cleared through the device
    // and the green of the reference start from equal floats.
    return ColorRGBAf(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
}

// Places a texture by viewport alone, so the caller sets the full-frame viewport again afterwards.
// A null texture draws nothing and leaves the background visible, which makes a grab that gave no
// texture show up in the comparison.
void ShowGrabSceneTexture(GlobalShaderState& keywords, GfxDevice& device, RenderTexture* texture, int32_t x, int32_t y)
{
    if (texture == nullptr)
        return;
    device.SetViewport(RectInt {x, y, kGrabSceneSide, kGrabSceneSide});
    Blit(keywords, texture, nullptr, 0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), true);
}

bool RunGrabPass(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("grab-pass: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_GrabScene.data.Start(context))
        return false;
    CreateRenderSurfaceRegistry();
    ResolveStaticVertexLayouts();
    // Asked before the create call, because afterwards a pool exists either way and the scene
    // could no longer tell whether it has to destroy it.
    s_GrabScene.madePool = GetTempRenderTexturePool() == nullptr;
    CreateTempRenderTexturePool();
    s_GrabScene.madeManager = GetRenderManager() == nullptr;
    if (s_GrabScene.madeManager)
        CreateRenderManager();
    s_GrabScene.first = CreateBuiltinTexture2D("GrabSceneFirst", kGrabSceneSide, kGrabSceneSide, kTexFormatRGBA32,
        &FillGrabSceneFirst, 0, false);
    s_GrabScene.second = CreateBuiltinTexture2D("GrabSceneSecond", kGrabSceneSide, kGrabSceneSide, kTexFormatRGBA32,
        &FillGrabSceneSecond, 0, false);
    RenderTexture* target = MakeSceneColorTarget(kGrabSceneSide, kGrabSceneSide, 0, s_GrabScene.targets);
    RenderTexture* shifted = MakeSceneColorTarget(kGrabSceneSide, kGrabSceneSide, 0, s_GrabScene.targets);
    RenderTexture* passedOn = MakeSceneColorTarget(kGrabSceneSide, kGrabSceneSide, 0, s_GrabScene.targets);
    s_GrabScene.camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
    // Whatever was made before a failure stays in s_GrabScene, where FinishGrabPass tests each
    // pointer, so a partly made set can still be taken down.
    if (s_GrabScene.first == nullptr || s_GrabScene.second == nullptr || target == nullptr || shifted == nullptr ||
        passedOn == nullptr || s_GrabScene.camera == nullptr || GetRenderManager() == nullptr)
    {
        context.Log("grab-pass: the textures, the render textures or the camera could not be made\n");
        return false;
    }
    s_GrabScene.camera->Reset();
    s_GrabScene.camera->SetHDR(false);
    GlobalShaderState& keywords = GetGlobalShaderState();
    // Only passed on to ApplyGrabPass. The scene reads nothing back from it and takes the textures
    // from the camera and from GetUnnamedGrabPassTexture instead.
    ShaderParameterSheet published(kMemTempAlloc);
    const int32_t named = PropertyNameToId("_GrabSceneNamed");

    BeginSceneBackBufferFrame(context, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // The camera renders into `target`, which the grabs copy from.
    GetRenderManager()->SetCurrentCameraOnly(s_GrabScene.camera);
    Blit(keywords, s_GrabScene.first, target, 0);
    // Made active between the blit and the grab, so the grab does not depend on what Blit leaves
    // active. The same step follows the second blit.
    RenderTexture::SetActive(target);
    ApplyGrabPass(named, published);
    // Overwrites every texel with other colours, so that a reused grab and a fresh copy cannot
    // look alike.
    Blit(keywords, s_GrabScene.second, target, 0);
    RenderTexture::SetActive(target);
    bool reused = false;
    // Asked before the second named ApplyGrabPass, so the flag tells whether the texture left by
    // the first one is found again. The pointer is also what gets shown at the bottom left.
    RenderTexture* namedTexture = s_GrabScene.camera->GetGrabPassTexture(named, false, true, reused);
    ApplyGrabPass(named, published);
    // An id of -1 selects the grab without a name; its texture is fetched through
    // GetUnnamedGrabPassTexture.
    ApplyGrabPass(-1, published);
    RenderTexture* unnamed = GetUnnamedGrabPassTexture();
    context.Log("grab-pass: named reused %s\n", reused ? "yes" : "no");
    // The expected two are one texture for the name and one for the unnamed grab; the repeated
    // named grab adds none.
    context.Log("grab-pass: pool textures made %d\n", GetTempRenderTexturePool()->GetCreatedCount());

    RenderTexture::SetActive(shifted);
    device.Clear(7, GrabSceneColor(kGrabSceneGreen), 1.0f, 0);
    RenderTexture::SetActive(target);
    // The region covers source columns -16 to 47. The 16 columns outside the target bring nothing,
    // and columns 0 to 47 land at the left edge of the texture instead of 16 columns in.
    shifted->GrabIntoTexture(kGrabSceneNegativeX, 0, kGrabSceneSide, kGrabSceneSide);
    if (unnamed != nullptr)
        Blit(keywords, unnamed, passedOn, 0);

    // Has to come before the next ApplyGrabPass, which is there to show that no grab is taken once
    // no camera is current.
    GetRenderManager()->SetCurrentCameraOnly(nullptr);
    ApplyGrabPass(-1, published);
    context.Log("grab-pass: without a camera the unnamed texture stays %s\n", GetUnnamedGrabPassTexture() == unnamed ? "yes" : "no");

    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    device.Clear(7, ColorRGBAf(kGrabSceneBackground[0], kGrabSceneBackground[1], kGrabSceneBackground[2], kGrabSceneBackground[3]),
        1.0f, 0);
    // Shown only after the target has changed, so orange and yellow here can come only from the
    // first copy.
    ShowGrabSceneTexture(keywords, device, namedTexture, 0, 0);
    ShowGrabSceneTexture(keywords, device, unnamed, kGrabSceneSide, 0);
    ShowGrabSceneTexture(keywords, device, shifted, 0, kGrabSceneSide);
    ShowGrabSceneTexture(keywords, device, passedOn, kGrabSceneSide, kGrabSceneSide);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    // Comes after the last show, since those blits still read the grabbed textures; neither
    // pointer is used past this call.
    ReleaseGrabPassTextures();
    return EndSceneFrame(context, device, vulkan, "grab-pass", s_GrabScene.frame);
}

bool ReadGrabPassResult(GfxSceneContext& context, ComparedImage& image)
{
    // The captured rows are stored bottom row first. The result is always true, as a failed
    // capture has already been reported by RunGrabPass's return value.
    image = ImageFromBottomUpRows(s_GrabScene.frame, context.width, context.height);
    return true;
}

// The scissor box limits glClear only while GL_SCISSOR_TEST is enabled, so the caller must have
// enabled it; otherwise each call would fill the whole framebuffer. Coordinates count from the
// bottom left.
void ClearGrabSceneBox(GLApiWrapper& gl, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t colour[3])
{
    gl.glScissor(x, y, width, height);
    gl.glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

bool DrawGrabPassReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Done before the scissor test is enabled, so the background is not confined to a box.
    ClearReferenceTarget(gl, context, kGrabSceneBackground);
    gl.glEnable(GL_SCISSOR_TEST);
    const int32_t half = kGrabSceneSide / 2;
    ClearGrabSceneBox(gl, 0, 0, kGrabSceneSide, half, kGrabSceneOrange);
    ClearGrabSceneBox(gl, 0, half, kGrabSceneSide, half, kGrabSceneYellow);
    ClearGrabSceneBox(gl, kGrabSceneSide, 0, kGrabSceneSide, half, kGrabSceneBlue);
    ClearGrabSceneBox(gl, kGrabSceneSide, half, kGrabSceneSide, half, kGrabScenePurple);
    // Gives 64 - 16 = 48: blue and purple fill columns 0 to 47, and the green box starts at 48 and
    // is 64 - 48 = 16 wide.
    const int32_t kept = kGrabSceneSide + kGrabSceneNegativeX;
    ClearGrabSceneBox(gl, 0, kGrabSceneSide, kept, half, kGrabSceneBlue);
    ClearGrabSceneBox(gl, 0, kGrabSceneSide + half, kept, half, kGrabScenePurple);
    ClearGrabSceneBox(gl, kept, kGrabSceneSide, kGrabSceneSide - kept, kGrabSceneSide, kGrabSceneGreen);
    ClearGrabSceneBox(gl, kGrabSceneSide, kGrabSceneSide, kGrabSceneSide, half, kGrabSceneBlue);
    ClearGrabSceneBox(gl, kGrabSceneSide, kGrabSceneSide + half, kGrabSceneSide, half, kGrabScenePurple);
    // Left enabled, the test would confine later clears and draws in this context to the last box.
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

// Takes the scene down from users to used: grabs and the current camera first, then materials,
// camera and textures, then the pool, the render textures and the manager, with the surface
// registry last.
void FinishGrabPass(GfxSceneContext&)
{
    ReleaseGrabPassTextures();
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCameraOnly(nullptr);
    if (Material* copy = GetBlitMaterial(kBlitMaterialCopy))
        DestroyObjectInstance(copy);
    ForgetBlitMaterials();
    if (s_GrabScene.camera != nullptr)
        DestroyObjectInstance(s_GrabScene.camera);
    for (Texture2D* texture : {s_GrabScene.first, s_GrabScene.second})
        if (texture != nullptr)
            DestroyObjectInstance(texture);
    // The pool is emptied whoever made it, but destroyed only if this scene did.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    if (s_GrabScene.madePool)
        DestroyTempRenderTexturePool();
    RenderTexture::ReleaseAll();
    for (RenderTexture* target : s_GrabScene.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    if (s_GrabScene.madeManager)
        RenderManager::Shutdown();
    s_GrabScene.data.Stop();
    // Clearing the list and the pointers after their objects are gone keeps a later run or a
    // second finish from touching destroyed objects.
    s_GrabScene.targets.clear();
    s_GrabScene.frame.clear();
    s_GrabScene.first = s_GrabScene.second = nullptr;
    s_GrabScene.camera = nullptr;
    s_GrabScene.madeManager = s_GrabScene.madePool = false;
    DestroyRenderSurfaceRegistry();
}
} // namespace

// A const object at namespace scope has internal linkage in C++ unless it is first declared
// extern, so without this line other sources could not link to the table.
extern const GfxScene kSceneGrabPass;
const GfxScene kSceneGrabPass = {"grab-pass",
    "grab-pass textures: a named grab copied once and reused, an unnamed grab taken from the pool, a grab region at "
    "negative x, an unnamed grab blitted on into a render texture, and no grab without a rendering camera",
    &RunGrabPass, &ReadGrabPassResult, &DrawGrabPassReference, &FinishGrabPass};
