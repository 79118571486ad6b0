// Scene "text-ui-frame" (GL core and Vulkan), its GUI part: a window drawn through the immediate-mode
// GUI's own styles, clip stack and device target on a Repaint of display 0, with the built-in clip
// materials. Each style's background is a 16 x 16 texture of one colour with a ring of another,
// `border` texels wide, drawn as a nine-slice with that border (point filtering, so each pixel
// shows one texel). In GUI coordinates (y down) on a 640 x 480 back buffer cleared to
// (25, 25, 25, 0):
//   the window clip (100, 80, 300, 200), pushed, and inside it, in the window's coordinates:
//   window      (0, 0, 300, 200)     border 4
//   button      (20, 30, 120, 30)    border 3
//   label       (180, 90, 200, 40)   border 2, reaching 80 pixels past the window's right edge,
//                                    which the clip texture cuts off
//   text field  (20, 140, 150, 24)   border 2, with its caret after "abc", at index 3 (black, one
//                                    pixel wide, the line height tall) where the style's
//                                    GetCursorPixelPosition puts it, when the default font loads.
// The button says "Press", the label "Clipped label text" and the text field "abc" (upper left,
// inside the padding, in the built-in font at its own size, dark blue, dark green and dark grey),
// the label's text running past the window's edge as its background does.
// The same window is drawn a second time into an RGBA render texture cleared to the same colour
// with alpha 0, and read back: the back buffer keeps no alpha, the texture shows what the clip
// texture leaves outside the window (alpha 0, also where the label runs past its edge).
// Log lines: "text-ui-frame: caret X Y height H" (window coordinates), "text-ui-frame: glyphs N",
// "text-ui-frame: clip texture before the materials none, 16x16, inside 255..255, border 0..0",
// "text-ui-frame: alpha outside the window A..B, past its edge under the label A..B, its border ring
// A..B" (least and greatest), and on GL "text-ui-frame: the render texture's colours differ from
// the back buffer's at N pixels".
// The GL reference clears each ring and fill rectangle, cut to the window, by raw GL with the
// scissor box, and the caret there; then it draws the glyph quads the text module laid out (the
// meshes' positions and uvs, placed at each content rectangle's corner) with a raw GL program over
// the font's atlas, blended, under the window's scissor box. On Vulkan the frame must equal the GL
// device's frame.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/IMGUI/Clip/GUIClipState.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/Skin/GUIDeviceDrawTarget.h"
#include "Runtime/IMGUI/Skin/GUIMaterials.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Input/InputEvent.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Runtime/Text/Module/TextRenderingModuleService.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/ShaderFixtures/GUIClipFixtureShaders.h"

namespace
{
constexpr float kTextUIBackground[4] = {25.0f / 255.0f, 25.0f / 255.0f, 25.0f / 255.0f, 0.0f};
constexpr int32_t kTextUITextureSize = 16;

struct TextUIBox
{
    const char* name;
    Rectf rect;  // window coordinates
    int32_t border;
    uint8_t ring[3];
    uint8_t fill[3];
    const char* text;  // null: none
    uint8_t textColor[3];
};
constexpr Rectf kTextUIWindow(100.0f, 80.0f, 300.0f, 200.0f);
const TextUIBox kTextUIBoxes[] = {
    {"window", Rectf(0.0f, 0.0f, 300.0f, 200.0f), 4, {40, 60, 120}, {200, 200, 210}, nullptr, {0, 0, 0}},
    {"button", Rectf(20.0f, 30.0f, 120.0f, 30.0f), 3, {20, 20, 20}, {90, 140, 90}, "Press", {10, 20, 90}},
    {"label", Rectf(180.0f, 90.0f, 200.0f, 40.0f), 2, {150, 30, 30}, {230, 180, 60}, "Clipped label text", {10, 80, 20}},
    {"textfield", Rectf(20.0f, 140.0f, 150.0f, 24.0f), 2, {60, 60, 60}, {250, 250, 250}, "abc", {40, 40, 40}},
};
constexpr int32_t kTextUIBoxCount = int32_t(sizeof(kTextUIBoxes) / sizeof(kTextUIBoxes[0]));
constexpr int32_t kTextUITextField = 3;

class TextUIScreen final : public FrameScreenServices
{
public:
    int32_t width = 0, height = 0;
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
    bool GetDisplayRenderingSize(int32_t displayIndex, int32_t& w, int32_t& h) const override
    {
        if (displayIndex != 0)
            return false;
        w = width;
        h = height;
        return true;
    }
};

constexpr const char* kTextUIGlyphVertexGLSL = R"(#version 330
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
constexpr const char* kTextUIGlyphFragmentGLSL = R"(#version 330
uniform sampler2D u_Atlas;
uniform vec3 u_Color;
in vec2 v_Place;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = vec4(u_Color, texture(u_Atlas, v_Place).a);
}
)";

// A glyph corner in GL window pixels (rows from the bottom) with its atlas place.
struct TextUIGlyphVertex
{
    float pixel[2];
    float place[2];
};

struct TextUIGlyphRun
{
    std::vector<TextUIGlyphVertex> triangles;
    float color[3];
};

struct TextUIFrameScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    TextUIScreen screen;
    Texture2D* textures[kTextUIBoxCount] = {};
    ScriptMapper* shaderNames = nullptr;
    Object* previousShaderNames = nullptr;
    std::vector<Shader*> shaders;
    bool guiState = false;
    bool startedFontEngine = false;
    bool madeTextModule = false;
    bool madeBuiltinTextures = false;
    bool displayPushed = false;
    // The caret in window coordinates; height 0 when no font measured it.
    Rectf caret;
    std::vector<TextUIGlyphRun> glyphs;
    uint32_t atlasTextureID = 0;
    // The window drawn again into an RGBA target, read back with its alpha (rows from the top).
    std::vector<RenderTexture*> targets;
    Texture2D* targetRead = nullptr;
    std::vector<uint8_t> targetPixels;
} s_TextUIFrame;

// The texel generator has no user pointer: the box being filled is this one.
int32_t s_TextUIFilling = 0;

void FillTextUITexel(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const TextUIBox& box = kTextUIBoxes[s_TextUIFilling];
    const int32_t b = box.border;
    const bool ring = x < b || y < b || x >= width - b || y >= height - b;
    const uint8_t* color = ring ? box.ring : box.fill;
    texel[0] = color[0];
    texel[1] = color[1];
    texel[2] = color[2];
    texel[3] = 255;
}

bool InstallTextUIShaderNames(GfxSceneContext& context)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    if (manager == nullptr)
        return false;
    FillGlobalManagerTableTypes();
    s_TextUIFrame.previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    s_TextUIFrame.shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    if (s_TextUIFrame.shaderNames == nullptr)
        return false;
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, s_TextUIFrame.shaderNames);
    const struct
    {
        int64_t identifier;
        const char* name;
    } clipShaders[] = {{kBuiltinGUITextureClipLocalIdentifier, kGUITextureClipShaderName},
        {kBuiltinGUITextureClipTextLocalIdentifier, kGUITextureClipTextShaderName},
        {kBuiltinGUITextureBlitLocalIdentifier, kGUITextureBlitShaderName}};
    for (const auto& clip : clipShaders)
    {
        const int32_t id = manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), clip.identifier);
        Shader* shader = id != 0 ? dynamic_cast<Shader*>(manager->LoadObject(id)) : nullptr;
        if (shader == nullptr || !shader->IsSupported())
        {
            context.Log("text-ui-frame: the built-in shader %s did not load or is not supported\n", clip.name);
            return false;
        }
        s_TextUIFrame.shaders.push_back(shader);
        s_TextUIFrame.shaderNames->GetShaders().Add(shader->GetInstanceID(), core::string(clip.name));
    }
    return true;
}

GUIStyle MakeTextUIStyle(int32_t box)
{
    GUIStyle style;
    const uint8_t* text = kTextUIBoxes[box].textColor;
    style.m_States[kGUIStyleNormal].textColor = ColorRGBAf(text[0] / 255.0f, text[1] / 255.0f, text[2] / 255.0f, 1.0f);
    style.m_Name = kTextUIBoxes[box].name;
    style.m_States[kGUIStyleNormal].background = s_TextUIFrame.textures[box]->GetInstanceID();
    const int32_t b = kTextUIBoxes[box].border;
    style.m_Border = RectOffset {b, b, b, b};
    style.m_Padding = RectOffset {b, b, b, b};
    return style;
}

// The glyph quads the style's generator laid out for the box's text, placed at the content
// rectangle's upper-left corner (the padding inside the box), as window pixels for the reference.
void KeepTextUIGlyphs(GfxSceneContext& context, const GUIStyle& style, int32_t box, const GUIContent& content)
{
    const TextUIBox& described = kTextUIBoxes[box];
    TextMeshGenerator* generator = style.GetGenerator(described.rect, content);
    Mesh* mesh = generator != nullptr ? GetTextRenderingModuleInterface().GetTextMeshGeneratorMesh(*generator) : nullptr;
    Object* font = style.GetCurrentFont();
    float lineSpacing = 0.0f;
    int32_t fontSize = 0, atlasID = 0;
    if (mesh == nullptr || font == nullptr || !GetTextRenderingModuleInterface().GetFontMetrics(*font, lineSpacing, fontSize, atlasID))
    {
        context.Log("text-ui-frame: no text mesh for the %s\n", described.name);
        return;
    }
    if (Object* atlas = ResolveGUIObject(atlasID))
        if (atlas->IsDerivedFrom(*Texture::GetClassTypeRecord()))
            s_TextUIFrame.atlasTextureID = uint32_t(static_cast<Texture*>(atlas)->GetTextureID());
    const uint32_t count = mesh->GetVertexCount();
    std::vector<Vector3f> positions(count);
    std::vector<float> places(size_t(count) * 2);
    dynamic_array<uint32_t> indices;
    if (count != 0)
    {
        mesh->GetVertices(positions.data());
        mesh->GetUVs(0, places.data(), 2);
        mesh->GetIndices(0, indices);
    }
    const float cornerX = kTextUIWindow.x + described.rect.x + float(described.border);
    const float cornerY = kTextUIWindow.y + described.rect.y + float(described.border);
    TextUIGlyphRun run;
    for (int32_t c = 0; c < 3; ++c)
        run.color[c] = described.textColor[c] / 255.0f;
    for (uint32_t index : indices)
    {
        if (index >= count)
            continue;
        TextUIGlyphVertex vertex;
        vertex.pixel[0] = cornerX + positions[index].x;
        vertex.pixel[1] = float(context.height) - (cornerY + positions[index].y);
        vertex.place[0] = places[size_t(index) * 2];
        vertex.place[1] = places[size_t(index) * 2 + 1];
        run.triangles.push_back(vertex);
    }
    s_TextUIFrame.glyphs.push_back(run);
}

size_t CountTextUIGlyphs()
{
    size_t triangles = 0;
    for (const TextUIGlyphRun& run : s_TextUIFrame.glyphs)
        triangles += run.triangles.size();
    return triangles / 6;
}

// `keep`: the glyphs and the caret are kept for the reference and logged (the first drawing).
void DrawTextUIWindow(GfxSceneContext& context, bool keep)
{
    GUIState& state = *GetGUIState(0);
    InputEvent repaint(0);
    repaint.type = InputEventType::Repaint;
    repaint.mousePosition = Vector2f(-1.0f, -1.0f);
    state.SetEvent(repaint);
    InputEvent& event = state.GetEvent();
    state.GetClipState().BeginOnGUI(event);
    state.BeginOnGUI(nullptr);
    Vector2f scroll(0.0f, 0.0f);
    state.GetClipState().Push(event, kTextUIWindow, scroll, Vector2f(0.0f, 0.0f), false);
    for (int32_t box = 0; box < kTextUIBoxCount; ++box)
    {
        GUIContent content;
        if (kTextUIBoxes[box].text != nullptr)
            content.text = UTF16String(kTextUIBoxes[box].text, kMemUTF16String);
        const GUIStyle style = MakeTextUIStyle(box);
        style.Draw(kTextUIBoxes[box].rect, content, false, false, false, false);
        if (keep && kTextUIBoxes[box].text != nullptr)
            KeepTextUIGlyphs(context, style, box, content);
    }
    if (keep)
        context.Log("text-ui-frame: glyphs %zu\n", CountTextUIGlyphs());
    GUIStyle field = MakeTextUIStyle(kTextUITextField);
    GUIContent abc;
    abc.text = UTF16String("abc", kMemUTF16String);
    if (keep)
    {
        const Vector2f caret = field.GetCursorPixelPosition(kTextUIBoxes[kTextUITextField].rect, abc, 3);
        s_TextUIFrame.caret = Rectf(caret.x, caret.y, 1.0f, field.GetLineHeight());
        context.Log("text-ui-frame: caret %g %g height %g\n", s_TextUIFrame.caret.x, s_TextUIFrame.caret.y, s_TextUIFrame.caret.height);
    }
    field.DrawCursor(kTextUIBoxes[kTextUITextField].rect, abc, 3, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    state.GetClipState().Pop(event);
    state.EndOnGUI();
    state.GetClipState().EndOnGUI(event);
}

// "text-ui-frame: clip texture before the materials none|made, WxH, inside A..B, border C..D":
// the least and greatest texel of the interior and of the outer ring.
void LogTextUIClipTexture(GfxSceneContext& context, bool madeBefore)
{
    Texture2D* texture = GetGUIClipTexture();
    const SharedPixelData* pixels = texture->GetPixelData();
    const int32_t width = texture->GetPixelDataWidth();
    const int32_t height = texture->GetPixelDataHeight();
    if (pixels == nullptr || pixels->GetBytes() == nullptr || width <= 0 || height <= 0
        || pixels->GetByteSize() < size_t(width) * size_t(height))
    {
        context.Log("text-ui-frame: the clip texture keeps no pixels\n");
        return;
    }
    const uint8_t* texels = pixels->GetBytes();
    int32_t inside[2] = {255, 0};
    int32_t border[2] = {255, 0};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            int32_t* range = x == 0 || y == 0 || x == width - 1 || y == height - 1 ? border : inside;
            const int32_t texel = texels[size_t(y) * size_t(width) + size_t(x)];
            range[0] = std::min(range[0], texel);
            range[1] = std::max(range[1], texel);
        }
    context.Log("text-ui-frame: clip texture before the materials %s, %dx%d, inside %d..%d, border %d..%d\n",
        madeBefore ? "made" : "none", width, height, inside[0], inside[1], border[0], border[1]);
}

// The window again, into a render texture of the frame's size cleared to the background with
// alpha 0 (the clip state's projection then comes from the active texture), read back with alpha.
bool DrawTextUIWindowWithAlpha(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    RenderTexture* target = MakeSceneColorTarget(context.width, context.height, 0, s_TextUIFrame.targets);
    s_TextUIFrame.targetRead = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (target == nullptr || s_TextUIFrame.targetRead == nullptr
        || !s_TextUIFrame.targetRead->CreatePixelStorage(context.width, context.height, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        context.Log("text-ui-frame: the RGBA render texture could not be made\n");
        return false;
    }
    RenderTexture::SetActive(target);
    device.Clear(7, ColorRGBAf(kTextUIBackground[0], kTextUIBackground[1], kTextUIBackground[2], kTextUIBackground[3]), 1.0f, 0);
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    DrawTextUIWindow(context, false);
    RestoreDeviceMatrices(saved);
    s_TextUIFrame.targetRead->ReadPixels(0, 0, 0, context.width, context.height, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    const SharedPixelData* pixels = s_TextUIFrame.targetRead->GetPixelData();
    const size_t bytes = size_t(context.width) * size_t(context.height) * 4;
    if (pixels == nullptr || pixels->GetBytes() == nullptr || pixels->GetByteSize() < bytes)
    {
        context.Log("text-ui-frame: the render texture was not read back\n");
        return false;
    }
    // The texture's rows are kept as GL keeps them, bottom first: turned to the GUI's rows.
    s_TextUIFrame.targetPixels.resize(bytes);
    const size_t rowBytes = size_t(context.width) * 4;
    for (int32_t y = 0; y < context.height; ++y)
        std::copy_n(pixels->GetBytes() + size_t(context.height - 1 - y) * rowBytes, rowBytes,
            s_TextUIFrame.targetPixels.data() + size_t(y) * rowBytes);

    const auto inRect = [](int32_t x, int32_t y, const Rectf& rect) {
        return float(x) + 0.5f > rect.x && float(x) + 0.5f < rect.x + rect.width && float(y) + 0.5f > rect.y
            && float(y) + 0.5f < rect.y + rect.height;
    };
    const TextUIBox& label = kTextUIBoxes[2];
    const Rectf labelPast(kTextUIWindow.x + kTextUIWindow.width, kTextUIWindow.y + label.rect.y,
        label.rect.x + label.rect.width - kTextUIWindow.width, label.rect.height);
    const float ring = float(kTextUIBoxes[0].border);
    const Rectf windowInside(kTextUIWindow.x + ring, kTextUIWindow.y + ring, kTextUIWindow.width - 2 * ring, kTextUIWindow.height - 2 * ring);
    int32_t outside[2] = {255, 0}, past[2] = {255, 0}, border[2] = {255, 0};
    for (int32_t y = 0; y < context.height; ++y)
        for (int32_t x = 0; x < context.width; ++x)
        {
            const int32_t alpha = s_TextUIFrame.targetPixels[(size_t(y) * size_t(context.width) + size_t(x)) * 4 + 3];
            int32_t* range = !inRect(x, y, kTextUIWindow) ? outside : !inRect(x, y, windowInside) ? border : nullptr;
            for (int32_t* r : {range, inRect(x, y, labelPast) ? past : nullptr})
                if (r != nullptr)
                {
                    r[0] = std::min(r[0], alpha);
                    r[1] = std::max(r[1], alpha);
                }
        }
    context.Log("text-ui-frame: alpha outside the window %d..%d, past its edge under the label %d..%d, its border ring %d..%d\n",
        outside[0], outside[1], past[0], past[1], border[0], border[1]);
    return true;
}

// GL: the render texture's colours against the back buffer's frame (rows bottom first), which the
// same drawing made.
void LogTextUITargetAgainstFrame(GfxSceneContext& context)
{
    const size_t count = size_t(context.width) * size_t(context.height);
    if (s_TextUIFrame.frame.size() != count * 4 || s_TextUIFrame.targetPixels.size() != count * 4)
        return;
    size_t differing = 0;
    for (int32_t y = 0; y < context.height; ++y)
        for (int32_t x = 0; x < context.width; ++x)
        {
            const uint8_t* shown = &s_TextUIFrame.targetPixels[(size_t(y) * size_t(context.width) + size_t(x)) * 4];
            const uint8_t* framed = &s_TextUIFrame.frame[(size_t(context.height - 1 - y) * size_t(context.width) + size_t(x)) * 4];
            differing += std::abs(int(shown[0]) - int(framed[0])) > 1 || std::abs(int(shown[1]) - int(framed[1])) > 1
                || std::abs(int(shown[2]) - int(framed[2])) > 1;
        }
    context.Log("text-ui-frame: the render texture's colours differ from the back buffer's at %zu pixels\n", differing);
}

bool RunTextUIFrame(GfxSceneContext& context)
{
    GfxDevice& device = *context.device;
    const bool vulkan = context.deviceName == "vulkan";
    if (!vulkan && context.deviceName != "glcore")
    {
        context.Log("text-ui-frame: the built-in shaders' programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (!s_TextUIFrame.data.Start(context) || !InstallTextUIShaderNames(context))
        return false;
    ResolveStaticVertexLayouts();
    s_TextUIFrame.screen.width = context.width;
    s_TextUIFrame.screen.height = context.height;
    SetFrameScreenServices(&s_TextUIFrame.screen);
    for (int32_t box = 0; box < kTextUIBoxCount; ++box)
    {
        s_TextUIFilling = box;
        Texture2D* texture = CreateBuiltinTexture2D(kTextUIBoxes[box].name, kTextUITextureSize, kTextUITextureSize, kTexFormatRGBA32,
            &FillTextUITexel, 0, false);
        if (texture == nullptr)
        {
            context.Log("text-ui-frame: the %s texture could not be made\n", kTextUIBoxes[box].name);
            return false;
        }
        texture->SetFilterMode(0);
        texture->SetWrapModeU(1);
        texture->SetWrapModeV(1);
        s_TextUIFrame.textures[box] = texture;
    }
    // The player's class and module start-up make these; the harness runs neither. The caret is
    // placed by the text module over the built-in font, and drawn with the built-in white texture.
    if (!IsFontEngineInitialized())
    {
        InitializeFontEngine();
        s_TextUIFrame.startedFontEngine = true;
    }
    const TextRenderingModuleInterface* textModule = &GetTextRenderingModuleInterface();
    CreateTextRenderingModuleInterface();
    s_TextUIFrame.madeTextModule = &GetTextRenderingModuleInterface() != textModule;
    if (GetBuiltinWhiteTexture() == nullptr)
    {
        CreateBuiltinTextures();
        s_TextUIFrame.madeBuiltinTextures = true;
    }
    CreateGUIState(0);
    s_TextUIFrame.guiState = true;
    s_TextUIFrame.displayPushed = PushDisplayIndex(0);
    InstallGUIDeviceDrawTarget();
    // The first material request makes the clip texture the shaders sample.
    const bool clipTextureBefore = GetGUIClipTexture() != nullptr;
    if (GetGUITextureClipMaterial() == nullptr || GetGUITextureClipTextMaterial() == nullptr || GetGUITextureBlitMaterial() == nullptr
        || GetGUIClipTexture() == nullptr)
    {
        context.Log("text-ui-frame: the GUI clip materials or the clip texture could not be made\n");
        return false;
    }
    LogTextUIClipTexture(context, clipTextureBefore);

    BeginSceneBackBufferFrame(context, device);
    device.Clear(7, ColorRGBAf(kTextUIBackground[0], kTextUIBackground[1], kTextUIBackground[2], kTextUIBackground[3]), 1.0f, 0);
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, device);
    // Vulkan's back buffer counts rows from the top: the projection is inverted there, as the
    // engine draws into it.
    device.SetInvertProjectionMatrix(vulkan);
    device.SetWorldMatrix(Matrix4x4f::identity);
    DrawTextUIWindow(context, true);
    RestoreDeviceMatrices(saved);
    device.SetInvertProjectionMatrix(false);
    if (!DrawTextUIWindowWithAlpha(context))
        return false;
    if (!EndSceneFrame(context, device, vulkan, "text-ui-frame", s_TextUIFrame.frame))
        return false;
    LogTextUITargetAgainstFrame(context);
    return true;
}

bool ReadTextUIFrameResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_TextUIFrame.frame, context.width, context.height);
    return true;
}

// The pixels a window-space rectangle covers inside the window (those whose centres it holds, as
// the rasteriser fills them); false when none.
bool ClipTextUIRect(const Rectf& local, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1)
{
    const auto first = [](float edge) { return int32_t(std::ceil(edge - 0.5f)); };
    x0 = first(std::max(kTextUIWindow.x + local.x, kTextUIWindow.x));
    y0 = first(std::max(kTextUIWindow.y + local.y, kTextUIWindow.y));
    x1 = first(std::min(kTextUIWindow.x + local.x + local.width, kTextUIWindow.x + kTextUIWindow.width));
    y1 = first(std::min(kTextUIWindow.y + local.y + local.height, kTextUIWindow.y + kTextUIWindow.height));
    return x1 > x0 && y1 > y0;
}

void ClearTextUIReferenceRect(GLApiWrapper& gl, const GfxSceneContext& context, const Rectf& local, const uint8_t color[3])
{
    int32_t x0, y0, x1, y1;
    if (!ClipTextUIRect(local, x0, y0, x1, y1))
        return;
    // GUI rows count from the top, GL's from the bottom.
    gl.glScissor(x0, context.height - y1, x1 - x0, y1 - y0);
    gl.glClearColor(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

// The kept glyph quads over the atlas, under the window's scissor box (the clip).
bool DrawTextUIReferenceGlyphs(GLApiWrapper& gl, GfxSceneContext& context)
{
    const GLuint atlas = FindDeviceGLTexture(s_TextUIFrame.atlasTextureID);
    const GLuint program = LinkDirectGLProgram(gl, kTextUIGlyphVertexGLSL, kTextUIGlyphFragmentGLSL);
    if (atlas == 0 || program == 0)
    {
        context.Log("text-ui-frame: the raw GL glyph program or the atlas is missing\n");
        return false;
    }
    gl.glScissor(int32_t(kTextUIWindow.x), context.height - int32_t(kTextUIWindow.y + kTextUIWindow.height), int32_t(kTextUIWindow.width),
        int32_t(kTextUIWindow.height));
    GLuint vertexArray = 0, buffer = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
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
    const GLsizei stride = GLsizei(sizeof(TextUIGlyphVertex));
    for (const TextUIGlyphRun& run : s_TextUIFrame.glyphs)
    {
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(run.triangles.size() * sizeof(TextUIGlyphVertex)), run.triangles.data(), GL_STREAM_DRAW);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(TextUIGlyphVertex, place)));
        gl.glUniform3fv(gl.glGetUniformLocation(program, "u_Color"), 1, run.color);
        gl.glDrawArrays(GL_TRIANGLES, 0, GLsizei(run.triangles.size()));
    }
    gl.glFinish();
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
    return true;
}

bool DrawTextUIFrameReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearReferenceTarget(gl, context, kTextUIBackground);
    gl.glEnable(GL_SCISSOR_TEST);
    for (const TextUIBox& box : kTextUIBoxes)
    {
        const float b = float(box.border);
        ClearTextUIReferenceRect(gl, context, box.rect, box.ring);
        ClearTextUIReferenceRect(gl, context, Rectf(box.rect.x + b, box.rect.y + b, box.rect.width - 2 * b, box.rect.height - 2 * b), box.fill);
    }
    if (s_TextUIFrame.caret.height > 0.0f)
    {
        constexpr uint8_t kBlack[3] = {0, 0, 0};
        ClearTextUIReferenceRect(gl, context, s_TextUIFrame.caret, kBlack);
    }
    const bool drewText = DrawTextUIReferenceGlyphs(gl, context);
    gl.glDisable(GL_SCISSOR_TEST);
    return drewText && ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishTextUIFrame(GfxSceneContext&)
{
    RemoveGUIDeviceDrawTarget();
    ReleaseGUIMaterials();
    if (s_TextUIFrame.targetRead != nullptr)
        DestroyObjectInstance(s_TextUIFrame.targetRead);
    s_TextUIFrame.targetRead = nullptr;
    for (RenderTexture* target : s_TextUIFrame.targets)
        if (target != nullptr)
            DestroyObjectInstance(target);
    s_TextUIFrame.targets.clear();
    s_TextUIFrame.targetPixels.clear();
    // The texture draws make the plain GUI material whatever material they draw with.
    if (Material* gui = GetGUITextureMaterial())
        DestroyObjectInstance(gui);
    ForgetGUITextureMaterial();
    if (s_TextUIFrame.madeBuiltinTextures)
        DestroyBuiltinTextures();
    s_TextUIFrame.madeBuiltinTextures = false;
    // The cached text meshes hold device buffers, which go before the device does.
    TextMeshGenerator::Flush();
    if (s_TextUIFrame.madeTextModule)
        DestroyTextRenderingModuleInterface();
    s_TextUIFrame.madeTextModule = false;
    if (s_TextUIFrame.displayPushed)
        PopDisplayIndex();
    s_TextUIFrame.displayPushed = false;
    if (s_TextUIFrame.guiState)
    {
        DestroyGUIState(0);
        DestroyGUIStateGlobals();
    }
    s_TextUIFrame.guiState = false;
    for (Texture2D*& texture : s_TextUIFrame.textures)
    {
        if (texture != nullptr)
            DestroyObjectInstance(texture);
        texture = nullptr;
    }
    if (s_TextUIFrame.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, s_TextUIFrame.previousShaderNames);
        DestroyObjectInstance(s_TextUIFrame.shaderNames);
    }
    s_TextUIFrame.shaderNames = nullptr;
    for (Shader* shader : s_TextUIFrame.shaders)
        DestroyObjectInstance(shader);
    s_TextUIFrame.shaders.clear();
    SetFrameScreenServices(nullptr);
    s_TextUIFrame.data.Stop();
    // After the built-in font, whose faces the engine holds, went with the built-in objects.
    if (s_TextUIFrame.startedFontEngine)
        CleanupFontEngine();
    s_TextUIFrame.startedFontEngine = false;
    s_TextUIFrame.frame.clear();
    s_TextUIFrame.glyphs.clear();
    s_TextUIFrame.atlasTextureID = 0;
}
} // namespace

extern const GfxScene kSceneTextUIFrame;
const GfxScene kSceneTextUIFrame = {"text-ui-frame",
    "a GUI window with a button, a label cut off by the window's clip and a text field with its caret, through the GUI's clip materials",
    &RunTextUIFrame, &ReadTextUIFrameResult, &DrawTextUIFrameReference, &FinishTextUIFrame};
