// Scene "canvas" (GL core and Vulkan, the window's size, 640 x 480 by default): an overlay canvas
// (scale 1) over a black back buffer, built as a game script builds one: GameObjects with
// RectTransforms, CanvasRenderers given a 100 x 100 quad mesh, the built-in "UI/Default" material
// and a white texture, drawn by the UI manager's frame work (the rectangle fitting, the batch
// build, the overlay draw after the cameras):
//   "faded": a white quad at (50, 50) under a CanvasGroup of alpha 0.5;
//   "left" and "right": white quads at (350, 50) and (470, 50);
//   "clipped": a white quad at (200, 50) clipped by the rectangle of its left half.
// The three unclipped quads share material and texture and come first in the hierarchy: they batch
// into one draw, the clipped one is a second (the scene logs "canvas: N batches, M draws" with the
// device's draw-call count of the overlay pass). The glyphs of canvas text and camera-space and
// world-space canvases are not in this scene.
// The reference is drawn by raw GL: each quad cleared by the scissor box to the colour computed
// here by hand (the canvas fitting puts the root canvas at the window's centre at scale 1, so the
// quads land where their RectTransforms place them; alpha 0.5 over black is 128), the clipped quad
// as the scissor of its clip rectangle, one clear per quad. On Vulkan the frame must equal the GL
// device's frame.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/UI/Components/Canvas.h"
#include "Runtime/UI/Components/CanvasGroup.h"
#include "Runtime/UI/Components/CanvasRenderer.h"
#include "Runtime/UI/Manager/UIManager.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/UIFixtureShaders.h"

namespace
{
constexpr float kCanvasSceneBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kCanvasSceneQuad = 100.0f;

struct CanvasSceneQuad
{
    const char* name;
    float x, y;
    bool faded;
    bool clipped;
};
constexpr CanvasSceneQuad kCanvasSceneQuads[] = {
    {"faded", 50, 50, true, false},
    {"left", 350, 50, false, false},
    {"right", 470, 50, false, false},
    {"clipped", 200, 50, false, true},
};

class CanvasSceneScreen final : public FrameScreenServices
{
public:
    int32_t width = 0, height = 0;
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
};

struct CanvasScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    Texture2D* white = nullptr;
    Mesh* quad = nullptr;
    Material* material = nullptr;
    Shader* shader = nullptr;
    GameObject* root = nullptr;
    CanvasSceneScreen screen;
    bool madeManager = false;
} s_CanvasScene;

void FillCanvasSceneWhite(Texture2D&, uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 255;
}

Mesh* MakeCanvasSceneQuad()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const Vector3f positions[4] = {{0, 0, 0}, {0, kCanvasSceneQuad, 0}, {kCanvasSceneQuad, kCanvasSceneQuad, 0}, {kCanvasSceneQuad, 0, 0}};
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(1, false);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    mesh->SetIndices16(indices, 6, 0, kPrimitiveTriangles, true);
    return mesh;
}

template<class T>
T* ComponentOf(GameObject& gameObject)
{
    return static_cast<T*>(FindComponentOfType(gameObject, *T::GetClassTypeRecord()));
}

// A GameObject with a RectTransform under `parent`, its pivot at the lower left so that its local
// position is its rectangle's corner.
GameObject& MakeCanvasSceneNode(const char* name, GameObject* parent, const Vector3f& localPosition)
{
    GameObject& gameObject = CreateGameObject(name, {"RectTransform"});
    if (parent != nullptr)
        gameObject.GetTransform()->SetParent(parent->GetTransform(), 0);
    gameObject.GetTransform()->SetLocalPosition(localPosition);
    return gameObject;
}

bool RunCanvasScene(GfxSceneContext& context)
{
    CanvasScene& scene = s_CanvasScene;
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("canvas: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!scene.data.Start(context))
        return false;
    ResolveStaticVertexLayouts();
    scene.screen.width = context.width;
    scene.screen.height = context.height;
    SetFrameScreenServices(&scene.screen);
    SetRenderTargetScreenSizeOverride(context.width, context.height);
    if (GetUIManager() == nullptr)
    {
        Canvas::InitializeClass();
        scene.madeManager = true;
    }

    StoredObjectManager* manager = GetStoredObjectManager();
    const int32_t shaderID = manager != nullptr
        ? manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), kBuiltinUIDefaultLocalIdentifier)
        : 0;
    Shader* shader = shaderID != 0 ? dynamic_cast<Shader*>(manager->LoadObject(shaderID)) : nullptr;
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("canvas: the built-in UI shader did not load or is not supported\n");
        return false;
    }
    scene.shader = shader;
    scene.material = Material::CreateMaterial(shader, 61);
    scene.white = CreateBuiltinTexture2D("CanvasSceneWhite", 4, 4, kTexFormatRGBA32, &FillCanvasSceneWhite, 0, false);
    scene.quad = MakeCanvasSceneQuad();
    if (scene.material == nullptr || scene.white == nullptr || scene.quad == nullptr)
    {
        context.Log("canvas: the material, texture or mesh could not be made\n");
        return false;
    }

    // The root covers the window: its centre is at the window's centre, so a child's local
    // position is its place on the window less half the window.
    scene.root = &MakeCanvasSceneNode("Canvas", nullptr, Vector3f(0, 0, 0));
    scene.root->AddComponentByName("Canvas", nullptr);
    Canvas* canvas = ComponentOf<Canvas>(*scene.root);
    if (canvas == nullptr)
    {
        context.Log("canvas: the Canvas did not attach\n");
        return false;
    }
    canvas->SetRenderMode(kCanvasScreenSpaceOverlay);
    const Vector3f half(float(context.width) * 0.5f, float(context.height) * 0.5f, 0.0f);
    GameObject& group = MakeCanvasSceneNode("Group", scene.root, Vector3f(0, 0, 0));
    group.AddComponentByName("CanvasGroup", nullptr);
    ComponentOf<CanvasGroup>(group)->SetAlpha(0.5f);
    for (const CanvasSceneQuad& quad : kCanvasSceneQuads)
    {
        GameObject& node = MakeCanvasSceneNode(quad.name, quad.faded ? &group : scene.root,
            Vector3f(quad.x - half.x, quad.y - half.y, 0.0f));
        node.AddComponentByName("CanvasRenderer", nullptr);
        CanvasRenderer* renderer = ComponentOf<CanvasRenderer>(node);
        if (renderer == nullptr)
        {
            context.Log("canvas: a CanvasRenderer did not attach\n");
            return false;
        }
        renderer->SetMesh(scene.quad);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(scene.material, 0);
        renderer->SetTexture(scene.white);
        renderer->SetColor(ColorRGBAf(1, 1, 1, 1));
        if (quad.clipped)
            renderer->EnableRectClipping(Vector4f(quad.x - half.x, quad.y - half.y, kCanvasSceneQuad * 0.5f, kCanvasSceneQuad));
    }

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kCanvasSceneBackground[0], kCanvasSceneBackground[1], kCanvasSceneBackground[2],
        kCanvasSceneBackground[3]), 1.0f, 0);
    device.SetInvertProjectionMatrix(vulkan);
    UIManager& ui = *GetUIManager();
    ui.UpdateCanvasRectTransforms();
    ui.FollowCameras();
    ui.WillRenderCanvases();
    device.BeginFrameStats();
    GfxDevice* executing = GetExecutingGfxDevice();
    GfxDevice& counting = executing != nullptr ? *executing : device;
    const int32_t drawsBefore = counting.GetFrameStats().GetCounters().m_DrawCalls;
    ui.RenderOverlays(0);
    device.EndFrameStats();
    device.SetInvertProjectionMatrix(false);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "canvas", scene.frame);
    device.FinishRendering();
    const int32_t draws = counting.GetFrameStats().GetCounters().m_DrawCalls - drawsBefore;
    context.Log("canvas: %d batches, %d draws\n", canvas->GetBatchData().m_UsedBatchCount, draws);
    return ended;
}

bool ReadCanvasSceneResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_CanvasScene.frame, context.width, context.height);
    return true;
}

bool DrawCanvasSceneReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kCanvasSceneBackground);
    gl.glEnable(GL_SCISSOR_TEST);
    for (const CanvasSceneQuad& quad : kCanvasSceneQuads)
    {
        // White at alpha 0.5 over black, as the blend leaves it in bytes.
        const float shown = quad.faded ? 128.0f / 255.0f : 1.0f;
        const int32_t width = int32_t(quad.clipped ? kCanvasSceneQuad * 0.5f : kCanvasSceneQuad);
        gl.glScissor(int32_t(quad.x), int32_t(quad.y), width, int32_t(kCanvasSceneQuad));
        gl.glClearColor(shown, shown, shown, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    gl.glDisable(GL_SCISSOR_TEST);
    return ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishCanvasScene(GfxSceneContext&)
{
    CanvasScene& scene = s_CanvasScene;
    if (scene.root != nullptr)
        DestroyGameObject(*scene.root);
    // The built-in shader the scene loaded goes after the material made of it.
    for (Object* object : {static_cast<Object*>(scene.material), static_cast<Object*>(scene.shader), static_cast<Object*>(scene.white),
             static_cast<Object*>(scene.quad)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    if (scene.madeManager)
        Canvas::CleanupClass();
    ClearRenderTargetScreenSizeOverride();
    SetFrameScreenServices(nullptr);
    scene.data.Stop();
    scene.root = nullptr;
    scene.material = nullptr;
    scene.shader = nullptr;
    scene.white = nullptr;
    scene.quad = nullptr;
    scene.madeManager = false;
    scene.frame.clear();
}
} // namespace

extern const GfxScene kSceneCanvas;
const GfxScene kSceneCanvas = {"canvas",
    "an overlay canvas of canvas renderers: a quad under a group of alpha 0.5, a clipped quad and two quads that batch",
    &RunCanvasScene, &ReadCanvasSceneResult, &DrawCanvasSceneReference, &FinishCanvasScene};
