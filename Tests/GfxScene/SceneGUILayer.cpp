// Scene "gui-layer" (GL core and Vulkan, 800 x 600): GUI textures of a white 4 x 4 texture drawn
// by a camera's GUI layer over a dark grey back buffer:
//   the full-screen element (position (0.5, 0.5), scale 1) with the inset (10, 20, -20, -40),
//     local z 1, colour (0.25, 0.5, 0.125, 0.5): the rectangle (10, 20, 780, 560) in (128, 255, 64);
//   a nine-slice element (borders 1) at viewport (0.25, 0.75) of no scale with the inset
//     (-50, -30, 100, 60), local z 2, colour (0.5, 0.125, 0.25, 0.5): the rectangle
//     (150, 420, 100, 60) in (255, 64, 128), drawn over the first;
//   an element on layer 9, which the camera does not draw, over the whole screen;
// then, through the screen texture draw with the rounded-rectangle material, a filled rounded
// rectangle (300, 100, 120, 80) of corner radius 20.3 in (200, 40, 120) and an outline 6 pixels
// thick of (460, 100, 100, 60) with corners of 12.3 in (40, 120, 200). The GUI shaders double the
// vertex colour over the texture. Log lines (checked by the
// tests): "gui-layer: hit X Y: NAME" for the layer's hit tests at the first element's corner
// pixels, one pixel outside them and inside the nine-slice. The reference clears each rectangle by
// raw GL with the scissor box, the rounded shapes row span by row span of the pixel centres they
// hold (no centre lies within 0.019 pixels of a rounded edge); on Vulkan the frame must equal the GL
// device's frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/GUI/GUIElementRegistry.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"

namespace
{
// The drawn frame and the GL reference both clear to this value, so a change here moves the two
// together.
constexpr float kGUILayerSceneBackground[4] = {0.25f, 0.25f, 0.25f, 1.0f};
constexpr uint32_t kGUILayerSceneHiddenLayer = 9;

// A rectangle in pixels with y counted up from the bottom row, as glScissor takes it. The shown
// colour is the one expected in the finished frame, after the shader's doubling, not the one
// handed to the element.
struct GUILayerSceneRect
{
    int32_t x, y, width, height;
    uint8_t shown[3];
};
// Worked from the element in RunGUILayerScene: the 800 x 600 screen at scale 1 starts at (0, 0),
// the inset moves that corner to (10, 20), and the size becomes 800 - 20 = 780 by 600 - 40 = 560.
// Blue 0.125 doubles to 0.25, which is 64 of 255.
constexpr GUILayerSceneRect kGUILayerSceneInset = {10, 20, 780, 560, {128, 255, 64}};
// The anchor is 0.25 * 800 = 200 and 0.75 * 600 = 450; the inset's corner (-50, -30) moves it to
// (150, 420). With a scale of 0 the size is the inset's own 100 x 60.
constexpr GUILayerSceneRect kGUILayerSceneSliced = {150, 420, 100, 60, {255, 64, 128}};

// One rounded shape, used both as arguments of the draw and as the geometry of the reference.
struct GUILayerSceneRounded
{
    GUILayerSceneRect rect;
    float radius;
    // Thickness in pixels, the same on all four sides; 0 means the shape is filled.
    float outline;
    // The vertex colour handed to the draw. It must be half of rect.shown in each channel, because
    // the shader doubles it: 100, 20, 60 comes out as 200, 40, 120.
    ColorRGBA32 color;
};
constexpr GUILayerSceneRounded kGUILayerSceneRoundedShapes[2] = {
    {{300, 100, 120, 80, {200, 40, 120}}, 20.3f, 0.0f, ColorRGBA32(100, 20, 60, 255)},
    {{460, 100, 100, 60, {40, 120, 200}}, 12.3f, 6.0f, ColorRGBA32(20, 60, 100, 255)},
};

// Whether the shape holds the pixel centre (x, y) measured from its rectangle's corner.
bool GUILayerSceneRoundedHolds(const GUILayerSceneRounded& shape, double x, double y)
{
    const double w = shape.rect.width, h = shape.rect.height, r = shape.radius, b = shape.outline;
    // The nearest point of the inner rectangle whose corners are the centres of the corner arcs.
    // std::clamp needs its low bound not above its high one, so the radius may be at most half the
    // shorter side; 20.3 fits the 80 pixel height.
    const double nearestX = std::clamp(x, r, w - r), nearestY = std::clamp(y, r, h - r);
    // Along the straight sides only one of the two differences is non-zero and it never exceeds r,
    // so this rejects points near the corners alone. For the filled shape, (0.5, 0.5) is about
    // 28.0 from (20.3, 20.3) and falls outside.
    if (r > 0.0 && std::hypot(x - nearestX, y - nearestY) > r)
        return false;
    return b <= 0.0 || !(x > b && y > b && x < w - b && y < h - b);
}

// Reports the context's size as the screen size for the length of the scene.
class GUILayerSceneScreen final : public FrameScreenServices
{
public:
    int32_t width = 0, height = 0;
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
};

// State shared by the four scene callbacks. It has static storage, so the pointer to screen given
// to SetFrameScreenServices stays valid between the calls until FinishGUILayerScene withdraws it.
struct GUILayerScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    Texture2D* white = nullptr;
    std::vector<GameObject*> gameObjects;
    GUILayerSceneScreen screen;
    // True only when this scene initialised the GUILayer class itself, so that the cleanup leaves
    // a registry that was already there alone.
    bool madeRegistry = false;
} s_GUILayerScene;

// Opaque white leaves the result to the element's colour alone.
void FillGUILayerSceneWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

// Makes a game object with a GUITexture and sets it up. The scale applies to x and y only, and the
// position's z decides which element lies over another. Returns null when the component is not
// found.
GUITexture* AddGUILayerSceneElement(const char* name, const Vector3f& position, float scale, const Rectf& inset,
    const ColorRGBAf& color, uint32_t layer, int32_t border)
{
    GameObject& gameObject = CreateGameObject(name, {"Transform", "GUITexture"});
    // Recorded before anything can fail, so the object is destroyed at the end even when null is
    // returned.
    s_GUILayerScene.gameObjects.push_back(&gameObject);
    gameObject.SetLayer(layer);
    gameObject.GetTransform()->SetLocalPosition(position);
    gameObject.GetTransform()->SetLocalScale(Vector3f(scale, scale, 1.0f));
    auto* element = static_cast<GUITexture*>(FindComponentOfType(gameObject, *GUITexture::GetClassTypeRecord()));
    if (element == nullptr)
        return nullptr;
    // Reset comes before the setters so that the values below are the last ones written.
    element->Reset();
    element->SetTexture(s_GUILayerScene.white);
    element->SetPixelInset(inset);
    element->SetColor(color);
    element->SetBorders(border, border, border, border);
    element->SetEnabled(true);
    return element;
}

bool RunGUILayerScene(GfxSceneContext& context)
{
    GUILayerScene& scene = s_GUILayerScene;
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("gui-layer: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!scene.data.Start(context))
        return false;
    if (GetGUITextureMaterial() == nullptr)
    {
        context.Log("gui-layer: the built-in GUI texture shader did not load\n");
        return false;
    }
    ResolveStaticVertexLayouts();
    scene.screen.width = context.width;
    scene.screen.height = context.height;
    SetFrameScreenServices(&scene.screen);
    SetRenderTargetScreenSizeOverride(context.width, context.height);
    if (GUIElementRegistry::Get() == nullptr)
    {
        GUILayer::InitializeClass();
        scene.madeRegistry = true;
    }
    scene.white = CreateBuiltinTexture2D("GUILayerSceneWhite", 4, 4, kTexFormatRGBA32, &FillGUILayerSceneWhite, 0, false);
    if (scene.white == nullptr)
    {
        context.Log("gui-layer: the texture could not be made\n");
        return false;
    }
    GUITexture* inset = AddGUILayerSceneElement("Inset", Vector3f(0.5f, 0.5f, 1.0f), 1.0f, Rectf(10, 20, -20, -40),
        ColorRGBAf(0.25f, 0.5f, 0.125f, 0.5f), 0, 0);
    GUITexture* sliced = AddGUILayerSceneElement("Sliced", Vector3f(0.25f, 0.75f, 2.0f), 0.0f, Rectf(-50, -30, 100, 60),
        ColorRGBAf(0.5f, 0.125f, 0.25f, 0.5f), 0, 1);
    // Its z of 3 is above the other two and it covers the screen in blue, so drawing it by mistake
    // would change the whole frame.
    GUITexture* hidden = AddGUILayerSceneElement("Hidden", Vector3f(0.5f, 0.5f, 3.0f), 1.0f, Rectf(0, 0, 0, 0),
        ColorRGBAf(0.0f, 0.0f, 0.5f, 0.5f), kGUILayerSceneHiddenLayer, 0);
    GameObject& cameraObject = CreateGameObject("Camera", {"Transform", "Camera", "GUILayer"});
    scene.gameObjects.push_back(&cameraObject);
    auto* camera = static_cast<Camera*>(FindComponentOfType(cameraObject, *Camera::GetClassTypeRecord()));
    auto* layer = static_cast<GUILayer*>(FindComponentOfType(cameraObject, *GUILayer::GetClassTypeRecord()));
    // The results are checked together, after all the objects are made and recorded for the
    // cleanup.
    if (inset == nullptr || sliced == nullptr || hidden == nullptr || camera == nullptr || layer == nullptr)
    {
        context.Log("gui-layer: a component did not attach\n");
        return false;
    }
    camera->Reset();
    // Every layer bit is set except bit 9.
    camera->SetCullingMask(~(1u << kGUILayerSceneHiddenLayer));
    layer->SetEnabled(true);

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kGUILayerSceneBackground[0], kGUILayerSceneBackground[1], kGUILayerSceneBackground[2],
        kGUILayerSceneBackground[3]), 1.0f, 0);
    // Vulkan's back buffer counts rows from the top: the projection is inverted there, as the
    // engine draws into it.
    device.SetInvertProjectionMatrix(vulkan);
    device.SetWorldMatrix(Matrix4x4f::identity);
    GUILayer::Render(*camera, camera->GetCullingMask(), GetGlobalShaderState(), camera->GetPixelRect());
    Material* rounded = GetGUIRoundedRectMaterial();
    if (rounded == nullptr)
    {
        context.Log("gui-layer: the built-in rounded-rectangle shader did not load\n");
        return false;
    }
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, device);
    // One unit becomes one pixel, so the shapes' rectangles can be passed as they stand. The
    // matrices saved above are put back after the loop.
    LoadOrthoForRect(0.0f, 0.0f, float(context.width), float(context.height), device, true);
    for (const GUILayerSceneRounded& shape : kGUILayerSceneRoundedShapes)
    {
        const float outline = shape.outline;
        DrawTexture(Rectf(float(shape.rect.x), float(shape.rect.y), float(shape.rect.width), float(shape.rect.height)),
            scene.white, Rectf(0, 0, 1, 1), 0, 0, 0, 1.0f, shape.radius, 0, shape.color,
            Vector4f(outline, outline, outline, outline), rounded, -1);
    }
    RestoreDeviceMatrices(saved);
    device.SetInvertProjectionMatrix(false);

    // The first rectangle spans x 10 to 789 and y 20 to 579. The first two points are its opposite
    // corner pixels and the next three lie just outside it, where only the hidden element reaches.
    // (200, 450) lies in both visible rectangles, so its line tells which of them the hit test
    // prefers.
    const struct
    {
        float x, y;
    } hits[] = {{10, 20}, {789, 579}, {9, 20}, {10, 19}, {790, 300}, {200, 450}};
    for (const auto& hit : hits)
    {
        const GUIElement* element = layer->HitTest(Vector2f(hit.x, hit.y));
        const GameObject* owner = element != nullptr ? element->GetGameObjectPtr() : nullptr;
        context.Log("gui-layer: hit %g %g: %s\n", hit.x, hit.y, owner != nullptr ? owner->GetName() : "none");
    }
    return EndSceneFrame(context, device, vulkan, "gui-layer", scene.frame);
}

bool ReadGUILayerSceneResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_GUILayerScene.frame, context.width, context.height);
    return true;
}

// Builds the expected image without the engine's GUI code. Clears overwrite what is below them, so
// the order of the rectangles matters: the nine-slice lies inside the inset one and must come
// second.
bool DrawGUILayerSceneReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kGUILayerSceneBackground);
    gl.glEnable(GL_SCISSOR_TEST);
    for (const GUILayerSceneRect& rect : {kGUILayerSceneInset, kGUILayerSceneSliced})
    {
        gl.glScissor(rect.x, rect.y, rect.width, rect.height);
        gl.glClearColor(rect.shown[0] / 255.0f, rect.shown[1] / 255.0f, rect.shown[2] / 255.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    for (const GUILayerSceneRounded& shape : kGUILayerSceneRoundedShapes)
    {
        gl.glClearColor(shape.rect.shown[0] / 255.0f, shape.rect.shown[1] / 255.0f, shape.rect.shown[2] / 255.0f, 1.0f);
        for (int32_t row = 0; row < shape.rect.height; ++row)
        {
            // The first column of the open span, or -1 while none is open. A row may hold two
            // spans: halfway up the outlined shape they are columns 0 to 5 and 94 to 99.
            int32_t first = -1;
            // Runs one column past the width. That extra column is never held, so it closes a span
            // that reaches the right edge, which would otherwise not be cleared.
            for (int32_t column = 0; column <= shape.rect.width; ++column)
            {
                const bool held = column < shape.rect.width && GUILayerSceneRoundedHolds(shape, column + 0.5, row + 0.5);
                if (held && first < 0)
                    first = column;
                if (!held && first >= 0)
                {
                    // The end column is exclusive. In row 0 of the filled shape the span opens at
                    // column 16 and closes at 104, giving a scissor box at x 316 that is 88 wide.
                    gl.glScissor(shape.rect.x + first, shape.rect.y + row, column - first, 1);
                    gl.glClear(GL_COLOR_BUFFER_BIT);
                    first = -1;
                }
            }
        }
    }
    // The scissor box also limits later clears, so it must not stay enabled.
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

// Tolerates a run that returned early: objects that were not made are skipped, and the fields are
// reset so that the scene can run again.
void FinishGUILayerScene(GfxSceneContext&)
{
    GUILayerScene& scene = s_GUILayerScene;
    // The elements go first, while the texture they were given and the GUI registry still exist.
    for (GameObject* gameObject : scene.gameObjects)
        DestroyGameObject(*gameObject);
    if (Material* gui = GetGUITextureMaterial())
        DestroyObjectInstance(gui);
    if (Material* rounded = GetGUIRoundedRectMaterial())
        DestroyObjectInstance(rounded);
    ForgetGUITextureMaterial();
    if (scene.white != nullptr)
        DestroyObjectInstance(scene.white);
    if (scene.madeRegistry)
        GUILayer::CleanupClass();
    ClearRenderTargetScreenSizeOverride();
    SetFrameScreenServices(nullptr);
    scene.data.Stop();
    scene.gameObjects.clear();
    scene.white = nullptr;
    scene.madeRegistry = false;
    scene.frame.clear();
}
} // namespace

// A const object at namespace scope has internal linkage by default; this earlier extern
// declaration lets other source files refer to the scene.
extern const GfxScene kSceneGUILayer;
const GfxScene kSceneGUILayer = {"gui-layer",
    "GUI textures drawn by a camera's GUI layer: an inset element, a nine-slice over it and one on a hidden layer; a "
    "filled and an outlined rounded rectangle",
    &RunGUILayerScene, &ReadGUILayerSceneResult, &DrawGUILayerSceneReference, &FinishGUILayerScene};
