// Scene "text-ui-frame" (GL core and Vulkan): a GUI window declared from a script's OnGUI
// (Managed/TextUIFrameWindow.cs, a GUI.Window with a button, a label and a text field) on the
// managed test runtime through the IMGUI module, in the built-in skin (the built-in file's skin and
// its nine-slice textures, each one colour with a ring of another, point filtered), with the
// built-in clip materials. The scene hands the GUI manager a click into the text field and the keys
// of its text, as the player's event pass does, then repaints display 0 into the back buffer.
// The frame is a table, one part a line, in GUI pixels (rows from the top):
//   background R G B              the colour the frame is cleared to (alpha 0; black without it)
//   window X Y W H TITLE          the skin's window style, focused by the click
//   button X Y W H TEXT           inside the window, in its pixels, not hovered
//   label X Y W H TEXT            inside the window
//   textfield X Y W H CARET TEXT  inside the window, clicked and typed the first CARET characters of
//                                 TEXT into, the caret after them
//   quad X Y W H R G B            an opaque quad (an overlay canvas's as it shows over black)
//   line X Y TEXT                 a line of the built-in font, white, its upper left at (X, Y)
// With --table FILE the frame is that file's (the text and UI game's test writes its frame there to
// compare the player's screenshot with); without, the scene's own: on (25, 25, 25) the window
// (100, 80, 300, 200) "Window" with the button (20, 30, 120, 30) "Press", the label
// (180, 90, 200, 40) "Clipped label text" reaching 80 pixels past the window's right edge, where
// the clip texture cuts its text off, and the text field (20, 140, 150, 24) holding "abc" with the
// caret after it. The quads and lines are drawn first (natively, on a Repaint of display 0), then
// the window. The window alone is drawn a second time into an RGBA render texture cleared to the
// background with alpha 0, and read back: the back buffer keeps no alpha, the texture shows what
// the clip texture leaves outside the window (alpha 0, also where the label runs past its edge).
// Log lines: "text-ui-frame: caret X Y height H" (window coordinates, where the skin's text field
// style puts the caret), "text-ui-frame: glyphs N", "text-ui-frame: field TEXT caret N" (the
// script's, each Repaint), "text-ui-frame: clip texture before the materials none, 16x16, inside
// 255..255, border 0..0", "text-ui-frame: alpha outside the window A..B, past its edge under the
// label A..B, its border ring A..B" (least and greatest), and on GL "text-ui-frame: the render
// texture's colours differ from the back buffer's at N pixels" (0 when the table has no quads and
// lines).
// The GL reference clears the quads, the skin textures' rings and fills and the caret by raw GL,
// each cut to its clip (the scissor box), and draws the glyph quads of every text (the text
// module's meshes, kept where the GUI anchored them) with a raw GL program over the font's atlas,
// blended; "edges.png" marks the pixels within one of a glyph's smoothed edge (those the glyphs
// cover partly), where two rasterisers may differ. On Vulkan the frame must equal the GL device's.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/IMGUI/Clip/GUIClipState.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/Manager/IMGUIModule.h"
#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"
#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/Skin/GUIDeviceDrawTarget.h"
#include "Runtime/IMGUI/Skin/GUIMaterials.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIDrawing.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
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
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/BuiltinGameSkin.h"
#include "Tests/ShaderFixtures/GUIClipFixtureShaders.h"
#include "Tests/TestPaths.h"

namespace
{
// The ring of the built-in skin's window texture.
constexpr int32_t kTextUIWindowRing = 4;

// The scene's own frame, when no table is given.
constexpr const char* kTextUIDefaultTable = "background 25 25 25\n"
                                            "window 100 80 300 200 Window\n"
                                            "button 20 30 120 30 Press\n"
                                            "label 180 90 200 40 Clipped label text\n"
                                            "textfield 20 140 150 24 3 abc\n";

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
    /// The clip the text was drawn under (GUI pixels).
    Rectf clip;
};

struct TextUIFramePart
{
    std::string kind;
    Rectf rect;
    int32_t caret = 0;
    uint8_t rgb[3] = {};
    std::string text;
};

struct TextUIFrameTable
{
    float background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    TextUIFramePart window;
    bool hasWindow = false;
    std::vector<TextUIFramePart> parts;
};

// `path` names the table in messages.
bool ReadTextUIFrameTable(std::istream& file, const std::string& path, TextUIFrameTable& table, std::string& error)
{
    std::string line;
    for (int32_t number = 1; std::getline(file, line); ++number)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        TextUIFramePart part;
        fields >> part.kind;
        const bool boxed = part.kind == "window" || part.kind == "button" || part.kind == "label" || part.kind == "textfield"
            || part.kind == "quad";
        const bool coloured = part.kind == "quad" || part.kind == "background";
        bool ok = boxed || part.kind == "line" || part.kind == "background";
        if (ok && part.kind != "background")
            ok = bool(fields >> part.rect.x >> part.rect.y);
        if (ok && boxed)
            ok = bool(fields >> part.rect.width >> part.rect.height);
        if (ok && part.kind == "textfield")
            ok = bool(fields >> part.caret);
        if (ok && coloured)
        {
            int32_t rgb[3] = {};
            ok = bool(fields >> rgb[0] >> rgb[1] >> rgb[2]);
            for (int32_t c = 0; ok && c < 3; ++c)
            {
                ok = rgb[c] >= 0 && rgb[c] <= 255;
                part.rgb[c] = uint8_t(rgb[c]);
            }
        }
        else if (ok)
        {
            std::getline(fields >> std::ws, part.text);
            ok = !part.text.empty() && part.text.size() <= 256;
        }
        const auto sane = [](float value) { return std::isfinite(value) && std::fabs(value) <= 4096.0f; };
        ok = ok && sane(part.rect.x) && sane(part.rect.y) && sane(part.rect.width) && sane(part.rect.height) && part.rect.width >= 0.0f
            && part.rect.height >= 0.0f && part.caret >= 0 && size_t(part.caret) <= part.text.size();
        if (ok && part.kind == "background")
        {
            for (int32_t c = 0; c < 3; ++c)
                table.background[c] = part.rgb[c] / 255.0f;
        }
        else if (ok && part.kind == "window")
        {
            ok = !table.hasWindow;
            table.window = part;
            table.hasWindow = true;
        }
        else if (ok)
        {
            table.parts.push_back(part);
            ok = table.parts.size() <= 64;
        }
        if (!ok)
        {
            error = path + ":" + std::to_string(number) + ": not a part of the frame (or a second window, or too many): " + line;
            return false;
        }
    }
    if (!table.hasWindow)
        error = path + " names no window";
    return table.hasWindow;
}

struct TextUIFrameScene
{
    SceneShaderData data;
    std::vector<uint8_t> frame;
    TextUIScreen screen;
    ScriptMapper* shaderNames = nullptr;
    Object* previousShaderNames = nullptr;
    std::vector<Shader*> shaders;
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
    TextUIFrameTable table;
    std::vector<Object*> skinTextures;
    // The window's script on the managed test runtime, and the module it draws through.
    std::unique_ptr<BehaviourTestScene> scripts;
    bool module = false;
    int32_t windowObject = 0;
} s_TextUIFrame;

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

// A text mesh's glyph quads, its origin at the GUI point (cornerX, cornerY), as window pixels for
// the reference, drawn there in `color` under `clip`.
void AddTextUIGlyphRun(GfxSceneContext& context, Mesh& mesh, float cornerX, float cornerY, const float color[3], const Rectf& clip)
{
    const uint32_t count = mesh.GetVertexCount();
    std::vector<Vector3f> positions(count);
    std::vector<float> places(size_t(count) * 2);
    dynamic_array<uint32_t> indices;
    if (count != 0)
    {
        mesh.GetVertices(positions.data());
        mesh.GetUVs(0, places.data(), 2);
        mesh.GetIndices(0, indices);
    }
    TextUIGlyphRun run;
    std::copy(color, color + 3, run.color);
    run.clip = clip;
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

// The device target the GUI draws through, passed on, keeping each text's glyph quads where the
// GUI anchored them for the reference.
class TextUIFrameRecorder final : public GUIDeviceTarget
{
public:
    GUIDeviceTarget* inner = nullptr;
    GfxSceneContext* context = nullptr;

    bool GetActiveRenderTextureSize(int32_t& width, int32_t& height) override { return inner->GetActiveRenderTextureSize(width, height); }
    bool GetDisplayRenderingSize(int32_t display, int32_t& width, int32_t& height) override
    {
        return inner->GetDisplayRenderingSize(display, width, height);
    }
    void LoadGUIProjection(int32_t width, int32_t height, const Matrix4x4f& projection) override
    {
        inner->LoadGUIProjection(width, height, projection);
    }
    void SetClipTextureMatrix(const Matrix4x4f& matrix) override { inner->SetClipTextureMatrix(matrix); }
    void SetDrawTextureTransform(const Matrix4x4f& transform, const Matrix4x4f& inverse) override
    {
        inner->SetDrawTextureTransform(transform, inverse);
    }
    Rectf AlignRectToDevice(const Rectf& rect) override { return inner->AlignRectToDevice(rect); }
    void AlignPointToDevice(float& x, float& y) override { inner->AlignPointToDevice(x, y); }
    void DrawImage(const Rectf& rect, int32_t textureID, uint32_t packedColor, int32_t left, int32_t right, int32_t top, int32_t bottom) override
    {
        inner->DrawImage(rect, textureID, packedColor, left, right, top, bottom);
    }
    void DrawWhiteRect(const Rectf& rect, uint32_t packedColor) override { inner->DrawWhiteRect(rect, packedColor); }
    void DrawRoundedRect(const Rectf& rect, int32_t textureID, uint32_t packedColor, const float borderWidths[4], float cornerRadius,
        const int32_t insets[4], float pixelScale) override
    {
        inner->DrawRoundedRect(rect, textureID, packedColor, borderWidths, cornerRadius, insets, pixelScale);
    }
    void DrawTextMesh(const TextMeshGenerator& generator, int32_t fontID, float anchorX, float anchorY) override
    {
        inner->DrawTextMesh(generator, fontID, anchorX, anchorY);
        Mesh* mesh = GetTextRenderingModuleInterface().GetTextMeshGeneratorMesh(generator);
        if (Object* atlas = ResolveGUIObject(fontID))
            if (atlas->IsDerivedFrom(*Texture::GetClassTypeRecord()))
                s_TextUIFrame.atlasTextureID = uint32_t(static_cast<Texture*>(atlas)->GetTextureID());
        if (mesh == nullptr)
        {
            context->Log("text-ui-frame: a text drawn without a mesh\n");
            return;
        }
        // The anchor is in the coordinates of the clip drawn in; the text takes its vertices' colour.
        const GUIClipState& clips = GetGUIState(0)->GetClipState();
        const Vector2f origin = clips.UnclipPoint(Vector2f(0.0f, 0.0f));
        std::vector<ColorRGBA32> colors(mesh->GetVertexCount(), ColorRGBA32(255, 255, 255, 255));
        if (!colors.empty())
            mesh->GetColors32(colors.data());
        const float color[3] = {colors.empty() ? 1.0f : colors[0].r / 255.0f, colors.empty() ? 1.0f : colors[0].g / 255.0f,
            colors.empty() ? 1.0f : colors[0].b / 255.0f};
        AddTextUIGlyphRun(*context, *mesh, origin.x + anchorX, origin.y + anchorY, color, clips.GetTopmostRect());
    }
};
TextUIFrameRecorder s_TextUIFrameRecorder;

int32_t LoadTextUIFrameSkinTexture(const char* name)
{
    std::string error;
    const int64_t identifier = BuiltinTableLocalIdentifier(name, error, Texture2D::GetClassTypeRecord());
    StoredObjectManager* manager = GetStoredObjectManager();
    if (identifier == 0 || manager == nullptr)
        return 0;
    const int32_t id = manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), identifier);
    Object* texture = id != 0 ? manager->LoadObject(id) : nullptr;
    if (texture == nullptr || !texture->IsDerivedFrom(*Texture2D::GetClassTypeRecord()))
        return 0;
    s_TextUIFrame.skinTextures.push_back(texture);
    return id;
}

const TextUIFramePart* FindTextUIFramePart(const char* kind)
{
    for (const TextUIFramePart& part : s_TextUIFrame.table.parts)
        if (part.kind == kind)
            return &part;
    return nullptr;
}

// The window's script on the managed test runtime, through the IMGUI module, with the table's
// layout; then the click into the text field and the keys of its text, as the event pass hands
// them over.
bool StartTextUIFrameScript(GfxSceneContext& context)
{
    s_TextUIFrame.scripts = std::make_unique<BehaviourTestScene>();
    if (!s_TextUIFrame.scripts->Start())
    {
        context.Log("text-ui-frame: the managed runtime did not start\n");
        return false;
    }
    constexpr const char* kAssembly = "TextUIFrameScripts.dll";
    constexpr const char* kNamespace = "QueltTests.TextUIFrame";
    constexpr const char* kClass = "TextUIFrameWindow";
    // Loaded once a process: the runtime keeps its images.
    static ScriptingImagePtr image = LoadManagedAssembly((TestProgramPath("GfxSceneScripts") + "/" + kAssembly).c_str());
    if (image == nullptr)
    {
        context.Log("text-ui-frame: %s did not load\n", kAssembly);
        return false;
    }
    RegisterManagedAssemblyImage(kAssembly, image);
    // The GUI finds its skin by the built-in table's name, as the player's start-up lists them.
    InitializeBuiltinResources();
    RegisterIMGUIScriptBindings();
    InitializeIMGUIModule();
    s_TextUIFrame.module = true;
    // The script fields' tables were built when the runtime started, before the module supplied
    // the GUI style class: built again, they read the skin's styles.
    ClearBuiltinTypeTransferTables();
    BuildBuiltinTypeTransferTables();
    ScriptingClassPtr windowClass = FindScriptingClass(kAssembly, kNamespace, kClass);
    ScriptingMethodPtr configure = FindScriptingClassMethod(kAssembly, kNamespace, kClass, "Configure");
    if (GetGUIManager() == nullptr || windowClass == nullptr || configure == nullptr)
    {
        context.Log("text-ui-frame: the GUI module did not start or %s.%s has no Configure\n", kNamespace, kClass);
        return false;
    }
    const TextUIFramePart& window = s_TextUIFrame.table.window;
    const TextUIFramePart none;
    const TextUIFramePart* button = FindTextUIFramePart("button");
    const TextUIFramePart* label = FindTextUIFramePart("label");
    const TextUIFramePart* field = FindTextUIFramePart("textfield");
    Rectf windowRect = window.rect, buttonRect = (button ? *button : none).rect, labelRect = (label ? *label : none).rect,
          fieldRect = (field ? *field : none).rect;
    void* arguments[] = {&windowRect, ScriptingStringFromUTF8(window.text.c_str()), &buttonRect,
        ScriptingStringFromUTF8((button ? *button : none).text.c_str()), &labelRect, ScriptingStringFromUTF8((label ? *label : none).text.c_str()),
        &fieldRect};
    ScriptingObjectPtr exception = nullptr;
    InvokeScriptingMethod(configure, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        context.Log("text-ui-frame: %s.Configure threw\n", kClass);
        return false;
    }
    GameObject& gameObject = s_TextUIFrame.scripts->MakeGameObject("Text and UI window");
    s_TextUIFrame.windowObject = gameObject.GetInstanceID();
    // As a loaded scene's behaviour comes up: its class first, so that it joins the GUI manager's
    // list when it wakes.
    auto* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfType(MonoBehaviour::GetClassTypeRecord()));
    if (behaviour == nullptr)
    {
        context.Log("text-ui-frame: the window's behaviour could not be made\n");
        return false;
    }
    behaviour->SetScriptClass(windowClass);
    behaviour->SetEnabled(true);
    gameObject.AppendComponent(*behaviour);
    behaviour->ApplyLoadedState(0);
    if (field == nullptr)
        return true;
    const Vector2f centre(window.rect.x + field->rect.x + field->rect.width * 0.5f, window.rect.y + field->rect.y + field->rect.height * 0.5f);
    for (InputEventType type : {InputEventType::MouseDown, InputEventType::MouseUp})
    {
        InputEvent click(0);
        click.type = type;
        click.mousePosition = centre;
        click.clickCount = 1;
        GetGUIManager()->DoGUI(click, true);
    }
    for (char c : field->text.substr(0, size_t(field->caret)))
    {
        InputEvent key(0);
        key.type = InputEventType::KeyDown;
        key.mousePosition = centre;
        key.character = uint16_t(uint8_t(c));
        key.keyCode = uint16_t(uint8_t(c));
        GetGUIManager()->DoGUI(key, true);
    }
    return true;
}

// The frame: the quads and lines natively on a Repaint of display 0, then the script's
// window through the GUI manager's repaint of that display.
bool DrawTextUIFrame(GfxSceneContext& context)
{
    BuiltinGameSkinStyles skin;
    std::string error;
    if (!MakeBuiltinGameSkinStyles(&LoadTextUIFrameSkinTexture, skin, error))
    {
        context.Log("text-ui-frame: %s\n", error.c_str());
        return false;
    }
    s_TextUIFrameRecorder.inner = &GetGUIDeviceTarget();
    s_TextUIFrameRecorder.context = &context;
    SetGUIDeviceTarget(&s_TextUIFrameRecorder);

    GUIState& state = *GetGUIState(0);
    InputEvent repaint(0);
    repaint.type = InputEventType::Repaint;
    repaint.mousePosition = Vector2f(-1.0f, -1.0f);
    state.SetEvent(repaint);
    InputEvent& event = state.GetEvent();
    state.GetClipState().BeginOnGUI(event);
    state.BeginOnGUI(nullptr);
    GUIStyle line;
    line.m_States[kGUIStyleNormal].textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    for (const TextUIFramePart& part : s_TextUIFrame.table.parts)
        if (part.kind == "quad")
            DrawGUIWhiteRect(part.rect, ColorRGBAf(part.rgb[0] / 255.0f, part.rgb[1] / 255.0f, part.rgb[2] / 255.0f, 1.0f));
        else if (part.kind == "line")
        {
            GUIContent content;
            content.text = UTF16String(part.text.c_str(), kMemUTF16String);
            line.Draw(Rectf(part.rect.x, part.rect.y, float(context.width), float(context.height)), content, false, false, false, false);
        }
    state.EndOnGUI();
    state.GetClipState().EndOnGUI(event);

    GetGUIManager()->RepaintDisplay(0);
    SetGUIDeviceTarget(s_TextUIFrameRecorder.inner);

    // Where the skin's text field style puts the caret, for the reference.
    if (const TextUIFramePart* field = FindTextUIFramePart("textfield"))
    {
        const Rectf& window = s_TextUIFrame.table.window.rect;
        GUIContent content;
        content.text = UTF16String(field->text.c_str(), kMemUTF16String);
        const Vector2f caret = skin.textField.GetCursorPixelPosition(field->rect, content, field->caret);
        s_TextUIFrame.caret = Rectf(window.x + caret.x, window.y + caret.y, 1.0f, skin.textField.GetLineHeight());
        context.Log("text-ui-frame: caret %g %g height %g\n", caret.x, caret.y, s_TextUIFrame.caret.height);
    }
    context.Log("text-ui-frame: glyphs %zu\n", CountTextUIGlyphs());
    return true;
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
// `window`: where it lies (GUI pixels), `label`: the label's rectangle in it, `ring`: the width of
// the window's border ring.
bool DrawTextUIWindowWithAlpha(GfxSceneContext& context, const std::function<void()>& draw, const Rectf& window, const Rectf& label,
    float ring, const float background[4])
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
    device.Clear(7, ColorRGBAf(background[0], background[1], background[2], background[3]), 1.0f, 0);
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, device);
    device.SetWorldMatrix(Matrix4x4f::identity);
    draw();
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
    const Rectf labelPast(window.x + window.width, window.y + label.y, label.x + label.width - window.width, label.height);
    const Rectf windowInside(window.x + ring, window.y + ring, window.width - 2 * ring, window.height - 2 * ring);
    int32_t outside[2] = {255, 0}, past[2] = {255, 0}, border[2] = {255, 0};
    for (int32_t y = 0; y < context.height; ++y)
        for (int32_t x = 0; x < context.width; ++x)
        {
            const int32_t alpha = s_TextUIFrame.targetPixels[(size_t(y) * size_t(context.width) + size_t(x)) * 4 + 3];
            int32_t* range = !inRect(x, y, window) ? outside : !inRect(x, y, windowInside) ? border : nullptr;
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
    std::string error;
    bool read = false;
    if (context.tablePath.empty())
    {
        std::istringstream table(kTextUIDefaultTable);
        read = ReadTextUIFrameTable(table, "the scene's own table", s_TextUIFrame.table, error);
    }
    else if (std::ifstream table(context.tablePath); !table)
        error = "cannot open " + context.tablePath;
    else
        read = ReadTextUIFrameTable(table, context.tablePath, s_TextUIFrame.table, error);
    if (!read)
    {
        context.Log("text-ui-frame: %s\n", error.c_str());
        return false;
    }
    if (!s_TextUIFrame.data.Start(context) || !InstallTextUIShaderNames(context))
        return false;
    ResolveStaticVertexLayouts();
    s_TextUIFrame.screen.width = context.width;
    s_TextUIFrame.screen.height = context.height;
    SetFrameScreenServices(&s_TextUIFrame.screen);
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
    if (!StartTextUIFrameScript(context))
        return false;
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
    const float* background = s_TextUIFrame.table.background;
    device.Clear(7, ColorRGBAf(background[0], background[1], background[2], background[3]), 1.0f, 0);
    SavedDeviceMatrices saved;
    SaveDeviceMatrices(saved, device);
    // Vulkan's back buffer counts rows from the top: the projection is inverted there, as the
    // engine draws into it.
    device.SetInvertProjectionMatrix(vulkan);
    device.SetWorldMatrix(Matrix4x4f::identity);
    bool drawn = DrawTextUIFrame(context);
    RestoreDeviceMatrices(saved);
    device.SetInvertProjectionMatrix(false);
    if (!drawn)
        return false;
    // The script's window alone; a table without a label measures nothing past the edge.
    const TextUIFramePart* label = FindTextUIFramePart("label");
    if (!DrawTextUIWindowWithAlpha(context, [] { GetGUIManager()->RepaintDisplay(0); }, s_TextUIFrame.table.window.rect,
            label != nullptr ? label->rect : Rectf(), float(kTextUIWindowRing), background))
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

// The pixels a GUI rectangle covers inside a clip (those whose centres it holds, as the
// rasteriser fills them); false when none.
bool ClipTextUIRect(const Rectf& rect, const Rectf& clip, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1)
{
    const auto first = [](float edge) { return int32_t(std::ceil(edge - 0.5f)); };
    x0 = first(std::max(rect.x, clip.x));
    y0 = first(std::max(rect.y, clip.y));
    x1 = first(std::min(rect.x + rect.width, clip.x + clip.width));
    y1 = first(std::min(rect.y + rect.height, clip.y + clip.height));
    return x1 > x0 && y1 > y0;
}

void ClearTextUIScreenRect(GLApiWrapper& gl, const GfxSceneContext& context, const Rectf& rect, const Rectf& clip, const uint8_t color[3])
{
    int32_t x0, y0, x1, y1;
    if (!ClipTextUIRect(rect, clip, x0, y0, x1, y1))
        return;
    // GUI rows count from the top, GL's from the bottom.
    gl.glScissor(x0, context.height - y1, x1 - x0, y1 - y0);
    gl.glClearColor(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

// A nine-slice of a skin texture whose ring is its border, as point filtering shows it: the ring's
// colour within the border of the rectangle's edge, the fill's inside.
void ClearTextUISkinSlice(GLApiWrapper& gl, const GfxSceneContext& context, const Rectf& rect, const Rectf& clip, const char* texture)
{
    int32_t border = 0;
    uint8_t ring[3] = {}, fill[3] = {};
    if (!FindBuiltinGameSkinTexture(texture, border, ring, fill))
        return;
    const float b = float(border);
    ClearTextUIScreenRect(gl, context, rect, clip, ring);
    ClearTextUIScreenRect(gl, context, Rectf(rect.x + b, rect.y + b, rect.width - 2 * b, rect.height - 2 * b), clip, fill);
}

// The kept glyph quads over the atlas, under the window's scissor box (the clip).
bool DrawTextUIReferenceGlyphs(GLApiWrapper& gl, GfxSceneContext& context, bool white = false)
{
    const GLuint atlas = FindDeviceGLTexture(s_TextUIFrame.atlasTextureID);
    const GLuint program = LinkDirectGLProgram(gl, kTextUIGlyphVertexGLSL, kTextUIGlyphFragmentGLSL);
    if (atlas == 0 || program == 0)
    {
        context.Log("text-ui-frame: the raw GL glyph program or the atlas is missing\n");
        return false;
    }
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
        constexpr float kWhite[3] = {1.0f, 1.0f, 1.0f};
        gl.glUniform3fv(gl.glGetUniformLocation(program, "u_Color"), 1, white ? kWhite : run.color);
        int32_t x0, y0, x1, y1;
        if (!ClipTextUIRect(run.clip, Rectf(0.0f, 0.0f, float(context.width), float(context.height)), x0, y0, x1, y1))
            continue;
        gl.glScissor(x0, context.height - y1, x1 - x0, y1 - y0);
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

// "edges.png": the pixels the glyphs cover partly, and those next to them.
bool WriteTextUIFrameGlyphEdges(GLApiWrapper& gl, GfxSceneContext& context)
{
    constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ClearReferenceTarget(gl, context, kBlack);
    gl.glEnable(GL_SCISSOR_TEST);
    const bool drew = DrawTextUIReferenceGlyphs(gl, context, true);
    gl.glDisable(GL_SCISSOR_TEST);
    ComparedImage coverage;
    if (!drew || !ReadFramebufferImage(gl, 0, context.width, context.height, coverage))
        return false;
    ComparedImage edges = ComparedImage::Filled(coverage.width, coverage.height, 0, 0, 0);
    for (uint32_t y = 0; y < coverage.height; ++y)
        for (uint32_t x = 0; x < coverage.width; ++x)
        {
            const uint8_t value = coverage.Pixel(x, y)[0];
            if (value == 0 || value == 255)
                continue;
            for (uint32_t v = y > 0 ? y - 1 : 0; v <= std::min(y + 1, coverage.height - 1); ++v)
                for (uint32_t u = x > 0 ? x - 1 : 0; u <= std::min(x + 1, coverage.width - 1); ++u)
                    std::fill_n(edges.Pixel(u, v), 3, uint8_t(255));
        }
    std::string error;
    if (!WritePngImage(context.outFolder + "/edges.png", edges, error))
    {
        context.Log("text-ui-frame: edges.png: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool DrawTextUIFrameReference(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!WriteTextUIFrameGlyphEdges(gl, context))
        return false;
    ClearReferenceTarget(gl, context, s_TextUIFrame.table.background);
    gl.glEnable(GL_SCISSOR_TEST);
    const Rectf screen(0.0f, 0.0f, float(context.width), float(context.height));
    for (const TextUIFramePart& part : s_TextUIFrame.table.parts)
        if (part.kind == "quad")
            ClearTextUIScreenRect(gl, context, part.rect, screen, part.rgb);
    const Rectf& window = s_TextUIFrame.table.window.rect;
    ClearTextUISkinSlice(gl, context, window, screen, "GameSkin/window on.png");
    const auto inWindow = [&](const Rectf& local) { return Rectf(window.x + local.x, window.y + local.y, local.width, local.height); };
    if (const TextUIFramePart* button = FindTextUIFramePart("button"))
        ClearTextUISkinSlice(gl, context, inWindow(button->rect), window, "GameSkin/button.png");
    if (const TextUIFramePart* field = FindTextUIFramePart("textfield"))
    {
        ClearTextUISkinSlice(gl, context, inWindow(field->rect), window, "GameSkin/textfield on.png");
        // The caret, cut to the field's padding (the style clips its content) within the window.
        constexpr float kFieldPadding = 3.0f;
        const Rectf content = inWindow(Rectf(field->rect.x + kFieldPadding, field->rect.y + kFieldPadding, field->rect.width - 2 * kFieldPadding,
            field->rect.height - 2 * kFieldPadding));
        int32_t x0, y0, x1, y1;
        constexpr uint8_t kBlack[3] = {0, 0, 0};
        if (s_TextUIFrame.caret.height > 0.0f && ClipTextUIRect(content, window, x0, y0, x1, y1))
            ClearTextUIScreenRect(gl, context, s_TextUIFrame.caret, Rectf(float(x0), float(y0), float(x1 - x0), float(y1 - y0)), kBlack);
    }
    const bool drewText = DrawTextUIReferenceGlyphs(gl, context);
    gl.glDisable(GL_SCISSOR_TEST);
    return drewText && ReadFramebufferImage(gl, 0, context.width, context.height, image);
}

void FinishTextUIFrame(GfxSceneContext&)
{
    // The window's behaviour leaves the GUI manager before the module goes, and the module's
    // skin, a script object, before the runtime.
    if (Object* window = s_TextUIFrame.windowObject != 0 ? FindRegisteredObject(s_TextUIFrame.windowObject) : nullptr)
        DestroyObject(window);
    s_TextUIFrame.windowObject = 0;
    if (s_TextUIFrame.module)
    {
        CleanupIMGUIModule();
        std::string error;
        const int64_t skin = BuiltinTableLocalIdentifier("GameSkin/GameSkin.guiskin", error, MonoBehaviour::GetClassTypeRecord());
        StoredObjectManager* manager = GetStoredObjectManager();
        const int32_t id = skin != 0 && manager != nullptr
            ? manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), skin)
            : 0;
        if (Object* loaded = id != 0 ? FindRegisteredObject(id) : nullptr)
            DestroyObjectInstance(loaded);
    }
    s_TextUIFrame.module = false;
    s_TextUIFrame.scripts.reset();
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
    if (s_TextUIFrame.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, s_TextUIFrame.previousShaderNames);
        DestroyObjectInstance(s_TextUIFrame.shaderNames);
    }
    s_TextUIFrame.shaderNames = nullptr;
    for (Object* texture : s_TextUIFrame.skinTextures)
        DestroyObjectInstance(texture);
    s_TextUIFrame.skinTextures.clear();
    s_TextUIFrame.table = TextUIFrameTable();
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
