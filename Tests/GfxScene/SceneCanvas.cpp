// Scene "canvas" (GL core and Vulkan, the window's size, 640 x 480 by default): an overlay canvas
// (scale 1) over a black back buffer, built as a game script builds one: GameObjects with
// RectTransforms, CanvasRenderers given meshes, the built-in "UI/Default" material and a texture,
// drawn by the UI manager's frame work (the rectangle fitting, the batch build, the overlay draw
// after the cameras):
//   "faded": a white 100 x 100 quad at (50, 50) under a CanvasGroup of alpha 0.5;
//   "left" and "right": white quads at (350, 50) and (470, 50);
//   "clipped": a white quad at (200, 50) clipped by the rectangle of its left half;
//   "text": "Canvas 42" laid out by the script-facing TextGenerator in the built-in dynamic font
//     (DejaVu Sans at 16), its block's upper left corner at (50, 300), drawn from the font's atlas.
// The three unclipped quads share material and texture and come first in the hierarchy: they batch
// into one draw, the clipped one is a second, the text a third (the scene logs "canvas: N batches,
// M draws" with the device's draw-call count of the overlay pass).
// The reference is drawn by raw GL: each quad cleared by the scissor box to the colour computed
// here by hand (the canvas fitting puts the root canvas at the window's centre at scale 1, so the
// quads land where their RectTransforms place them; alpha 0.5 over black is 128), the clipped quad
// as the scissor of its clip rectangle; then the generator's glyph quads, moved to the text's
// corner, one draw each with a program of its own that takes white at the atlas's coverage,
// blended as the UI shader blends. On Vulkan the frame must equal the GL device's frame.
#include <cstddef>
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
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextGenerator.h"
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

// The text's pivot (its block's upper left corner) on the window, and what it says.
constexpr float kCanvasSceneTextX = 50.0f;
constexpr float kCanvasSceneTextY = 300.0f;
constexpr const char* kCanvasSceneText = "Canvas 42";

// The raw GL reference's glyph program: window pixels in, the atlas's coverage as white's alpha.
constexpr const char* kCanvasGlyphVertexGLSL = R"(#version 330
uniform vec2 u_WindowSize;
layout(location = 0) in vec2 a_Pixel;
layout(location = 1) in vec2 a_Place;
out vec2 v_Place;
void main()
{
    gl_Position = vec4(a_Pixel / u_WindowSize * 2.0 - 1.0, 0.0, 1.0);
    v_Place = a_Place;
}
)";
constexpr const char* kCanvasGlyphFragmentGLSL = R"(#version 330
uniform sampler2D u_Atlas;
in vec2 v_Place;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = vec4(1.0, 1.0, 1.0, texture(u_Atlas, v_Place).a);
}
)";

struct CanvasGlyphVertex
{
    float pixel[2];
    float place[2];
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
    Mesh* text = nullptr;
    // The generator's glyph quads on the window, four corners each, and the atlas they sample.
    std::vector<CanvasGlyphVertex> glyphs;
    uint32_t atlasTextureID = 0;
    Material* material = nullptr;
    Shader* shader = nullptr;
    GameObject* root = nullptr;
    CanvasSceneScreen screen;
    bool madeManager = false;
    bool startedFontEngine = false;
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

    // The text: the built-in dynamic font at its size 16, laid out by the script-facing generator,
    // its quads a mesh of one canvas renderer on the font's atlas.
    // In the player the font class's start-up starts the font engine; the harness runs no class
    // start-up, so the scene starts it before the font opens its faces.
    if (!IsFontEngineInitialized())
    {
        InitializeFontEngine();
        scene.startedFontEngine = true;
    }
    auto* font = static_cast<Font*>(GetBuiltinResourceByPath(Font::GetClassTypeRecord(), core::string("Arial.ttf")));
    Texture* atlas = nullptr;
    TextGenerator generator;
    if (font != nullptr)
    {
        int32_t error = 0;
        generator.Populate(core::string(kCanvasSceneText), &font->GetImpl(), ColorRGBA32(255, 255, 255, 255), 16, 0, 1.0f, 1.0f,
            false, false, 0, 0, kTextOverflow, kTextOverflow, false, 0, Vector2f(400.0f, 40.0f), Vector2f(0.0f, 1.0f), false, true,
            false, &error);
        atlas = static_cast<Texture*>(ResolveReferenceOfClass(font->GetTexture(), Texture::GetClassTypeRecord()));
    }
    const size_t quads = generator.vertices.size() / 4;
    if (atlas == nullptr || quads == 0)
    {
        context.Log("canvas: the built-in font did not lay the text out\n");
        return false;
    }
    std::vector<Vector3f> textPositions;
    std::vector<Vector2f> textPlaces;
    std::vector<uint16_t> textIndices;
    for (size_t q = 0; q < quads; ++q)
    {
        for (size_t c = 0; c < 4; ++c)
        {
            const UIVertex& vertex = generator.vertices[q * 4 + c];
            textPositions.push_back(vertex.position);
            textPlaces.push_back(vertex.uv0);
            scene.glyphs.push_back({{vertex.position.x + kCanvasSceneTextX, vertex.position.y + kCanvasSceneTextY},
                {vertex.uv0.x, vertex.uv0.y}});
        }
        for (uint16_t corner : {0, 1, 2, 2, 3, 0})
            textIndices.push_back(uint16_t(q * 4 + corner));
    }
    scene.text = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    scene.text->SetVertices(textPositions.data(), uint32_t(textPositions.size()));
    scene.text->SetUVs(0, textPlaces.data(), uint32_t(textPlaces.size()));
    scene.text->SetSubMeshCount(1, false);
    scene.text->SetIndices16(textIndices.data(), uint32_t(textIndices.size()), 0, kPrimitiveTriangles, true);
    scene.atlasTextureID = uint32_t(atlas->GetTextureID());
    GameObject& textNode = MakeCanvasSceneNode("text", scene.root, Vector3f(kCanvasSceneTextX - half.x, kCanvasSceneTextY - half.y, 0));
    textNode.AddComponentByName("CanvasRenderer", nullptr);
    if (CanvasRenderer* text = ComponentOf<CanvasRenderer>(textNode))
    {
        text->SetMesh(scene.text);
        text->SetMaterialCount(1);
        text->SetMaterial(scene.material, 0);
        text->SetTexture(atlas);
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

    // The glyphs, one draw a quad, from the atlas texture the device made for the font.
    const CanvasScene& scene = s_CanvasScene;
    const GLuint atlas = FindDeviceGLTexture(scene.atlasTextureID);
    const GLuint program = LinkDirectGLProgram(gl, kCanvasGlyphVertexGLSL, kCanvasGlyphFragmentGLSL);
    if (atlas == 0 || program == 0)
    {
        context.Log("canvas: the raw GL glyph program or the atlas is missing\n");
        return false;
    }
    std::vector<CanvasGlyphVertex> triangles;
    for (size_t q = 0; q < scene.glyphs.size() / 4; ++q)
        for (size_t corner : {0, 1, 2, 2, 3, 0})
            triangles.push_back(scene.glyphs[q * 4 + corner]);
    GLuint vertexArray = 0, buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(triangles.size() * sizeof(CanvasGlyphVertex)), triangles.data(), GL_STREAM_DRAW);
    gl.glUseProgram(program);
    const float windowSize[2] = {float(context.width), float(context.height)};
    gl.glUniform2fv(gl.glGetUniformLocation(program, "u_WindowSize"), 1, windowSize);
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_Atlas"), 0);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, atlas);
    gl.glViewport(0, 0, context.width, context.height);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glEnable(GL_BLEND);
    gl.glBlendEquation(GL_FUNC_ADD);
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.glEnableVertexAttribArray(0);
    gl.glEnableVertexAttribArray(1);
    const GLsizei stride = GLsizei(sizeof(CanvasGlyphVertex));
    gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(CanvasGlyphVertex, place)));
    for (size_t q = 0; q < triangles.size() / 6; ++q)
        gl.glDrawArrays(GL_TRIANGLES, GLint(q * 6), 6);
    gl.glFinish();
    const bool read = ReadFramebufferImage(gl, 0, context.width, context.height, image);
    gl.glDisableVertexAttribArray(0);
    gl.glDisableVertexAttribArray(1);
    gl.glDisable(GL_BLEND);
    gl.glUseProgram(0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    gl.glDeleteBuffers(1, &buffer);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    context.Log("canvas: the reference drew %zu glyph quads one by one\n", triangles.size() / 6);
    return read;
}

void FinishCanvasScene(GfxSceneContext&)
{
    CanvasScene& scene = s_CanvasScene;
    if (scene.root != nullptr)
        DestroyGameObject(*scene.root);
    // The built-in shader the scene loaded goes after the material made of it.
    for (Object* object : {static_cast<Object*>(scene.material), static_cast<Object*>(scene.shader), static_cast<Object*>(scene.white),
             static_cast<Object*>(scene.quad), static_cast<Object*>(scene.text)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    if (scene.madeManager)
        Canvas::CleanupClass();
    ClearRenderTargetScreenSizeOverride();
    SetFrameScreenServices(nullptr);
    scene.data.Stop();
    if (scene.startedFontEngine)
        CleanupFontEngine();
    scene.startedFontEngine = false;
    scene.root = nullptr;
    scene.material = nullptr;
    scene.shader = nullptr;
    scene.white = nullptr;
    scene.quad = nullptr;
    scene.text = nullptr;
    scene.glyphs.clear();
    scene.atlasTextureID = 0;
    scene.madeManager = false;
    scene.frame.clear();
}
} // namespace

extern const GfxScene kSceneCanvas;
const GfxScene kSceneCanvas = {"canvas",
    "an overlay canvas of canvas renderers: a quad under a group of alpha 0.5, a clipped quad, two quads that batch and a text",
    &RunCanvasScene, &ReadCanvasSceneResult, &DrawCanvasSceneReference, &FinishCanvasScene};
