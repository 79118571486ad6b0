// A repaint of one window holding 1,000 labels and 200 buttons on the GL device (llvmpipe), into a
// 1280 x 720 render texture, against a raw GL loop drawing the same quads and text meshes with the
// same state changes.
//
// Engine side: the GUI manager's repaint of display 0 with one OnGUI behaviour (native here, as
// in the event-pass benchmark) declaring one window, whose callback does the label and the button
// controls the managed GUI.Label and GUI.Button call: the layout pass, then the Repaint pass with
// the clip stack's begin (projection, clip-texture matrix), the window's nine-slice frame, the
// window's clip and each control's ID, nine-slice and text through the styles, then glFinish. The
// texts are static: each frame ends as the player's does, and the first (warming) frame lays every one out, after which each request should
// find its generator in the text module's cache. Counters: "text requests/frame", "text cache hit
// rate" (requests of the timed frames that found a cached generator; the aim is 1) and the heap
// allocations per frame outside the frame arenas ("heap allocs/frame", aim 0), with a line per
// label that allocated on stderr.
//
// Peer: for every control the same draws, each as the engine issues it: the clip program with the
// control's texture and colour and its nine quads streamed into a buffer, then the text program
// with the font atlas, the text's offset and its mesh (the engine's own mesh, copied once into a
// static buffer, as the engine's cached mesh is static), both sampling a clip texture of the same
// kind through the same clip matrix, then glFinish.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/IMGUI/Clip/GUIClipState.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindowState.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/Skin/GUIDefaultResources.h"
#include "Runtime/IMGUI/Skin/GUIDeviceDrawTarget.h"
#include "Runtime/IMGUI/Skin/GUIMaterials.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIControls.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Input/InputEvent.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkAllocations.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkBuiltinResources.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkGLDevice.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkRenderTexture.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Runtime/Text/Module/TextRenderingModuleService.h"
#include "Tests/ShaderFixtures/GUIClipFixtureShaders.h"

namespace
{
// The grid below is fitted to this size. The labels fill 40 rows of 12 pixels, 480 in all, and the
// buttons 10 rows of 23 starting at 490, so the last button ends at 719 of 720. Changing a count,
// a column number or the size means checking that the controls still lie inside the target.
constexpr int32_t kRepaintWidth = 1280;
constexpr int32_t kRepaintHeight = 720;
constexpr int32_t kRepaintLabels = 1000;
constexpr int32_t kRepaintButtons = 200;
constexpr int32_t kRepaintLabelColumns = 25;
constexpr int32_t kRepaintButtonColumns = 20;
// The peer derives its texture coordinates from these two: a border of 3 texels out of 16 ends at
// 3 / 16 = 0.1875. The border is used in pixels as well, so the corners are drawn at one texel per
// pixel.
constexpr int32_t kRepaintTextureSize = 16;
constexpr int32_t kRepaintBorder = 3;
// The window covers the whole target, so its clip cuts none of the controls away and both sides
// fill the same pixels.
const Rectf kRepaintWindow(0.0f, 0.0f, float(kRepaintWidth), float(kRepaintHeight));

// Reports the render texture's size as the screen size, so the GUI lays out for the target it
// draws into.
class RepaintScreen final : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return kRepaintWidth; }
    int32_t GetScreenHeight() const override { return kRepaintHeight; }
    bool GetDisplayRenderingSize(int32_t displayIndex, int32_t& w, int32_t& h) const override
    {
        // The size is written for any display index; the return value tells whether that display
        // exists, and only display 0 does.
        w = kRepaintWidth;
        h = kRepaintHeight;
        return displayIndex == 0;
    }
};

// The text module in front of the real one, counting the generator requests and the misses among
// them: a request that made a generator grew the cache by one (nothing frees one inside a request).
class CountingTextModule final : public TextRenderingModuleInterface
{
public:
    // Must be set before this object is installed, because the forwarding methods use it without a
    // test. It is not owned; the scene puts it back as the active module on teardown.
    TextRenderingModuleInterface* real = nullptr;
    uint64_t requests = 0;
    uint64_t misses = 0;

    bool IsModulePresent() const override { return real->IsModulePresent(); }
    TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Object& font, int32_t anchor, int32_t alignment, bool richText,
        bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing, float pixelsPerPoint, uint32_t color, int32_t fontSize,
        int32_t fontStyle) override
    {
        ++requests;
        // Read before the call, since the comparison needs the size from before the request: 1200
        // growing to 1201 is a miss, 1200 staying at 1200 is a hit.
        const size_t cached = TextMeshGenerator::GetCachedCount();
        TextMeshGenerator* generator = real->GetTextMeshGenerator(text, font, anchor, alignment, richText, pixelCorrect, wrapWidth,
            tabSize, lineSpacing, pixelsPerPoint, color, fontSize, fontStyle);
        if (TextMeshGenerator::GetCachedCount() > cached)
            ++misses;
        return generator;
    }
    void GetCursorPosition(const TextMeshGenerator& generator, const Rectf& screen, int32_t charIndex, float& outX, float& outY) override
    {
        real->GetCursorPosition(generator, screen, charIndex, outX, outY);
    }
    int32_t GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& screen, float x, float y) override
    {
        return real->GetCursorIndexAtPosition(generator, screen, x, y);
    }
    void FlushTextMeshGenerators() override { real->FlushTextMeshGenerators(); }
    void GetTextMeshGeneratorRect(const TextMeshGenerator& generator, float& x, float& y, float& width, float& height) override
    {
        real->GetTextMeshGeneratorRect(generator, x, y, width, height);
    }
    Mesh* GetTextMeshGeneratorMesh(const TextMeshGenerator& generator) override { return real->GetTextMeshGeneratorMesh(generator); }
    bool GetFontMetrics(Object& font, float& lineSpacing, int32_t& fontSize, int32_t& textureID) override
    {
        return real->GetFontMetrics(font, lineSpacing, fontSize, textureID);
    }
    int32_t GetCharacterCountFittingWidth(Object& font, const UTF16String& text, int32_t size, int32_t style, float width) override
    {
        return real->GetCharacterCountFittingWidth(font, text, size, style, width);
    }
};

// Gives an opaque texel, darker within kRepaintBorder of an edge. In a 16-texel row, columns 0 to
// 2 and 13 to 15 belong to the ring and 3 to 12 to the middle. The engine's texture and the peer's
// are both filled through this function, so the two sides sample the same image.
void FillRepaintTexel(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const bool ring = x < kRepaintBorder || y < kRepaintBorder || x >= width - kRepaintBorder || y >= height - kRepaintBorder;
    texel[0] = ring ? 40 : 200;
    texel[1] = ring ? 60 : 200;
    texel[2] = ring ? 120 : 210;
    texel[3] = 255;
}

struct RepaintControl
{
    Rectf rect;
    GUIContent content;
    bool button;
};

// Everything both sides draw: the device, the built-in shaders and font, the clip materials, the
// window, label and button styles over one nine-slice texture, the 1,200 contents and the render
// texture; all of it goes at the end of the benchmark.
class RepaintScene
{
public:
    // Installs the global services one after another and notes each in a flag or pointer, so the
    // destructor can undo just the steps that were reached. Any early return leaves m_Ready false,
    // and callers must test Ready() before using the scene.
    explicit RepaintScene(benchmark::State& state) : m_Device(StartCoreBenchmarkGLDevice()), m_Resources(state)
    {
        if (m_Device == nullptr)
        {
            state.SkipWithError("no GL device");
            return;
        }
        if (!m_Resources.Ready())
            return;
        ResolveStaticVertexLayouts();
        SetFrameScreenServices(&m_Screen);
        m_FrameScreen = true;
        if (!InstallShaderNames())
        {
            state.SkipWithError("the GUI clip shaders did not load");
            return;
        }
        if (!IsFontEngineInitialized())
        {
            InitializeFontEngine();
            m_StartedFontEngine = true;
        }
        // Creating the module may leave an existing one in place. Comparing the address before and
        // after shows whether this scene made it, and only then does the destructor destroy it.
        const TextRenderingModuleInterface* before = &GetTextRenderingModuleInterface();
        CreateTextRenderingModuleInterface();
        m_MadeTextModule = &GetTextRenderingModuleInterface() != before;
        // The real module is stored before the counting one replaces it; after the next line the
        // getter returns the counting module itself.
        m_Counting.real = &GetTextRenderingModuleInterface();
        SetTextRenderingModuleInterface(&m_Counting);
        if (GetBuiltinWhiteTexture() == nullptr)
        {
            CreateBuiltinTextures();
            m_MadeBuiltinTextures = true;
        }
        // The GUI callbacks are plain functions with no pointer to the scene, so this has to be
        // set before anything can run them.
        s_Scene = this;
        SetGUIBehaviourAccess(&kRepaintBehaviourAccess);
        GUIManagedCalls calls;
        calls.callWindowDelegate = &CallRepaintWindow;
        m_PreviousCalls = SetGUIManagedCalls(calls);
        CreateGUIManager();
        m_GUIState = true;
        GetGUIManager()->RegisterOnGUIBehaviour(m_Behaviour);
        // The peer's text meshes are asked for outside any OnGUI, on display 0.
        m_DisplayPushed = PushDisplayIndex(0);
        InstallGUIDeviceDrawTarget();
        m_Texture = CreateBuiltinTexture2D("RepaintBenchBox", kRepaintTextureSize, kRepaintTextureSize, kTexFormatRGBA32, &FillRepaintTexel, 0,
            false);
        m_Target = MakeCoreBenchmarkRenderTexture(kRepaintWidth, kRepaintHeight, 0);
        // Asking for the clip materials here also makes sure that a missing shader or font ends in
        // a skipped benchmark and not in a failure within the timed loop.
        if (m_Texture == nullptr || m_Target == nullptr || GetGUITextureClipMaterial() == nullptr || GetGUITextureClipTextMaterial() == nullptr
            || GetBuiltinDefaultFont() == nullptr)
        {
            state.SkipWithError("the box texture, the render texture, the clip materials or the built-in font are missing");
            return;
        }
        m_Texture->SetFilterMode(0);
        m_Window.m_Name = "window";
        m_Window.m_States[kGUIStyleNormal].background = m_Texture->GetInstanceID();
        m_Window.m_Border = RectOffset {kRepaintBorder, kRepaintBorder, kRepaintBorder, kRepaintBorder};
        // Copied after the background and border are set, so the button shares the window's
        // nine-slice; its name, padding and text colour are then its own. The label is given no
        // background, which is why the peer draws an image for buttons but not for labels.
        m_Button = m_Window;
        m_Button.m_Name = "button";
        m_Button.m_Padding = m_Button.m_Border;
        m_Button.m_States[kGUIStyleNormal].textColor = ColorRGBAf(0.0f, 0.1f, 0.4f, 1.0f);
        m_Label.m_Name = "label";
        m_Label.m_States[kGUIStyleNormal].textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        // Labels take indices 0 to 999 and buttons 1000 to 1199. The peer's text array uses the
        // same indices.
        m_Controls.resize(kRepaintLabels + kRepaintButtons);
        char text[32];
        for (int32_t i = 0; i < kRepaintLabels; ++i)
        {
            RepaintControl& control = m_Controls[size_t(i)];
            // Column from the remainder, row from the quotient: label 27 is in column 2 of row 1,
            // at x = 102 and y = 12. The step of 51 leaves one pixel between labels 50 wide.
            control.rect = Rectf(float(i % kRepaintLabelColumns) * 51.0f, float(i / kRepaintLabelColumns) * 12.0f, 50.0f, 12.0f);
            std::snprintf(text, sizeof(text), "Label %d", i);
            control.content.text = UTF16String(text, kMemUTF16String);
            control.button = false;
        }
        for (int32_t i = 0; i < kRepaintButtons; ++i)
        {
            RepaintControl& control = m_Controls[size_t(kRepaintLabels + i)];
            // Button 45 is in column 5 of row 2, at x = 320 and y = 490 + 46 = 536. The last one,
            // 199, starts at 1216, 697 and ends at 1278, 719.
            control.rect = Rectf(float(i % kRepaintButtonColumns) * 64.0f, 490.0f + float(i / kRepaintButtonColumns) * 23.0f, 62.0f, 22.0f);
            std::snprintf(text, sizeof(text), "Button %d", i);
            control.content.text = UTF16String(text, kMemUTF16String);
            control.button = true;
        }
        // Set last, so a true value means that every step above succeeded.
        m_Ready = true;
    }

    // Undoes the constructor's steps as far as they went. Without a device the constructor
    // returned before installing anything, so there is nothing to undo. The order matters: the
    // target is deactivated before it is destroyed, the behaviour leaves its list before the
    // manager goes, and the counting module is replaced before the scene that holds it disappears.
    ~RepaintScene()
    {
        if (m_Device == nullptr)
            return;
        m_Controls.clear();
        RenderTexture::SetActive(nullptr);
        if (m_Target != nullptr)
            DestroyObjectInstance(m_Target);
        if (m_Texture != nullptr)
            DestroyObjectInstance(m_Texture);
        RemoveGUIDeviceDrawTarget();
        ReleaseGUIMaterials();
        if (Material* gui = GetGUITextureMaterial())
            DestroyObjectInstance(gui);
        ForgetGUITextureMaterial();
        if (m_MadeBuiltinTextures)
            DestroyBuiltinTextures();
        if (m_DisplayPushed)
            PopDisplayIndex();
        if (m_GUIState)
        {
            m_Behaviour.Unlink();
            DestroyGUIManager();
            SetGUIManagedCalls(m_PreviousCalls);
            SetGUIBehaviourAccess(nullptr);
        }
        s_Scene = nullptr;
        // The counting module is a member of this scene, so the global must point at the real one
        // again before the members are destroyed. A null pointer means the counting module was
        // never installed.
        if (m_Counting.real != nullptr)
            SetTextRenderingModuleInterface(m_Counting.real);
        // The cached text meshes hold device buffers.
        TextMeshGenerator::Flush();
        if (m_MadeTextModule)
            DestroyTextRenderingModuleInterface();
        ForgetGUIDefaultResources();
        if (m_ShaderNames != nullptr)
        {
            // The previous script mapper goes back into the table before this one is destroyed, so
            // the table never points at a dead object.
            SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_PreviousShaderNames);
            DestroyObjectInstance(m_ShaderNames);
        }
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        if (m_FrameScreen)
            SetFrameScreenServices(nullptr);
        // The font engine goes after the built-in font, with the built-in objects.
        m_StartedFontEngineAtEnd = m_StartedFontEngine;
    }
    RepaintScene(const RepaintScene&) = delete;
    RepaintScene& operator=(const RepaintScene&) = delete;

    bool Ready() const { return m_Ready; }
    GLApiWrapper& GetGL() { return m_Device->GetApi(); }
    const std::vector<RepaintControl>& GetControls() const { return m_Controls; }
    const GUIStyle& GetButtonStyle() const { return m_Button; }
    const GUIStyle& GetLabelStyle() const { return m_Label; }
    Texture2D& GetTexture() { return *m_Texture; }
    RenderTexture& GetTarget() { return *m_Target; }
    CountingTextModule& GetCounting() { return m_Counting; }

    /// One repaint through the GUI, finished on the device.
    void Repaint()
    {
        // Set for each frame, so the repaint does not depend on what was active before.
        RenderTexture::SetActive(m_Target);
        GetGUIManager()->RepaintDisplay(0);
        // Waits for the device to finish drawing, so a timed frame includes the rendering and not
        // just the issuing of commands. The peer's loop ends its frames in the same way.
        GetGL().glFinish();
        // The player's frame end: the text module frees the generators nobody asked for lately, the
        // transient geometry the quads were written into starts over, and the present lets the GL
        // buffer pool take back the buffers the GPU is done with.
        TextMeshGenerator::GarbageCollect();
        m_Device->BeginTransientGeometryFrame(AdvanceMainThreadFrame());
        AdvanceBufferManagerFrame();
    }

    /// The window GUI.Window would declare: no title, the window style, the whole target.
    const Rectf& GetWindowRect() const { return m_WindowRect; }

    /// Cleans the font engine up when this scene started it; after the destructor.
    static void FinishFontEngine()
    {
        // The flag is static because it is read when the scene is already gone. Clearing it
        // afterwards keeps a later call from cleaning up a second time.
        if (m_StartedFontEngineAtEnd)
            CleanupFontEngine();
        m_StartedFontEngineAtEnd = false;
    }

private:
    // The scene the static callbacks work on. They use it without a null test, so one scene must
    // exist, and only one at a time, while the GUI is repainting.
    static inline RepaintScene* s_Scene = nullptr;

    static MonoObject* FakeWindowFunction()
    {
        // A stand-in for the managed delegate: native code never dereferences it.
        static int marker = 0;
        return reinterpret_cast<MonoObject*>(&marker);
    }

    // The body of the one OnGUI behaviour, run for each pass over it. It declares the window again
    // each time, as immediate-mode code does, and the controls are drawn later through
    // CallRepaintWindow. The title and style are passed as pointers into the scene, which outlives
    // the call.
    static void InvokeRepaintOnGUI(void*, MonoObject**)
    {
        GUIWindowDeclaration declaration;
        declaration.id = 1;
        declaration.instanceID = 0;
        declaration.rect = kRepaintWindow;
        declaration.func = FakeWindowFunction();
        declaration.title = &s_Scene->m_Empty;
        declaration.nativeStyle = &s_Scene->m_Window;
        s_Scene->m_WindowRect = GUIWindowState::DoWindow(*GetCurrentGUIState(), declaration);
    }

    // Called in place of the managed window delegate; its arguments are ignored because there is
    // one window and the controls come from the scene. Control IDs are handed out as controls are
    // declared, so the list must keep its order from the layout pass to the repaint pass.
    static void CallRepaintWindow(MonoObject*, int32_t, int32_t, MonoObject*, bool, float, float, MonoObject*, MonoObject**)
    {
        GUIState& state = *GetCurrentGUIState();
        for (const RepaintControl& control : s_Scene->m_Controls)
        {
            if (control.button)
                DoGUIButton(state, control.rect, control.content, s_Scene->m_Button);
            else
                DoGUILabel(state, control.rect, control.content, s_Scene->m_Label);
        }
    }

    static const GUIBehaviourAccess kRepaintBehaviourAccess;

    // Makes a script mapper that knows the three GUI shaders by name and puts it in the manager
    // table in place of the current one. It may fail halfway: m_ShaderNames is non-null once there
    // is something to restore, and m_Shaders holds the shaders accepted so far, so the destructor
    // copes with each case.
    bool InstallShaderNames()
    {
        StoredObjectManager* manager = GetStoredObjectManager();
        if (manager == nullptr)
            return false;
        FillGlobalManagerTableTypes();
        m_PreviousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
        m_ShaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
        if (m_ShaderNames == nullptr)
            return false;
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, m_ShaderNames);
        const struct
        {
            int64_t identifier;
            const char* name;
        } clipShaders[] = {{kBuiltinGUITextureClipLocalIdentifier, kGUITextureClipShaderName},
            {kBuiltinGUITextureClipTextLocalIdentifier, kGUITextureClipTextShaderName},
            {kBuiltinGUITextureBlitLocalIdentifier, kGUITextureBlitShaderName}};
        for (const auto& clipShader : clipShaders)
        {
            // Built-in shaders are found by the resource file's path and their local identifier.
            // An instance ID of 0 means there is no such object, so nothing is loaded for it.
            const int32_t id = manager->GetInstanceIDForPathAndLocalID(GetBuiltinResourceRegistry().GetFilePath(), clipShader.identifier);
            Shader* shader = id != 0 ? dynamic_cast<Shader*>(manager->LoadObject(id)) : nullptr;
            if (shader == nullptr || !shader->IsSupported())
                return false;
            m_Shaders.push_back(shader);
            m_ShaderNames->GetShaders().Add(shader->GetInstanceID(), core::string(clipShader.name));
        }
        return true;
    }

    // Declared before m_Resources because members are built in this order: the device has to be
    // started before the built-in resources, and it is tested before they are.
    GfxDeviceGLES* m_Device;
    CoreBenchmarkBuiltinResources m_Resources;
    RepaintScreen m_Screen;
    CountingTextModule m_Counting;
    ScriptMapper* m_ShaderNames = nullptr;
    GameManager* m_PreviousShaderNames = nullptr;
    std::vector<Shader*> m_Shaders;
    Texture2D* m_Texture = nullptr;
    RenderTexture* m_Target = nullptr;
    GUIStyle m_Window, m_Button, m_Label;
    GUIContent m_Empty;
    std::vector<RepaintControl> m_Controls;
    BehaviourListNode m_Behaviour{nullptr};
    // The behaviour's own control IDs (its ObjectGUIState).
    ObjectGUIState m_ControlIDs;
    GUIManagedCalls m_PreviousCalls;
    Rectf m_WindowRect;
    bool m_FrameScreen = false;
    bool m_StartedFontEngine = false;
    bool m_MadeTextModule = false;
    bool m_MadeBuiltinTextures = false;
    bool m_GUIState = false;
    bool m_DisplayPushed = false;
    bool m_Ready = false;
    // Copied from m_StartedFontEngine by the destructor for FinishFontEngine, which runs after the
    // instance members are gone.
    static inline bool m_StartedFontEngineAtEnd = false;
};

// One behaviour of display 0 using GUILayout's layout pass, of instance 0 (always alive).
const GUIBehaviourAccess RepaintScene::kRepaintBehaviourAccess{
    [](BehaviourListNode&) { return 1; },
    [](BehaviourListNode&) { return true; },
    [](BehaviourListNode&) { return 0; },
    [](BehaviourListNode&, int32_t display, int32_t layout, int32_t skinMode) {
        // The control IDs live in the scene, so they persist from the layout pass to the repaint
        // pass and from frame to frame.
        return RunGUIPassForBehaviour(display, s_Scene->m_ControlIDs, layout, skinMode, 0, &InvokeRepaintOnGUI, nullptr);
    },
    [](BehaviourListNode&) { return &s_Scene->m_ControlIDs; },
};

// Times whole repaints through the GUI manager. The scene sits in an inner block so that it is
// fully destroyed, built-in objects included, before the font engine is cleaned up.
void BM_GUIRepaint(benchmark::State& state)
{
    {
        RepaintScene scene(state);
        if (!scene.Ready())
            return;
        // The warming frames lay every text out once.
        scene.Repaint();
        scene.Repaint();
        // Reset after the warming frames, so the counters cover the timed frames alone; otherwise
        // the first layout of every text would count as misses.
        scene.GetCounting().requests = 0;
        scene.GetCounting().misses = 0;
        // Started after warming too, so that allocations made to fill caches do not appear as a
        // cost per frame.
        StartCountingCoreBenchmarkAllocations();
        for (auto _ : state)
            scene.Repaint();
        StopCountingCoreBenchmarkAllocations();
        ReportCoreBenchmarkAllocations(state, "BM_GUIRepaint");
        const double requests = double(scene.GetCounting().requests);
        const double misses = double(scene.GetCounting().misses);
        state.counters["text requests/frame"] = requests / double(state.iterations());
        // With 2400 requests and 24 misses the rate is 0.99. No requests at all gives 0 and not a
        // division by zero, so a frame that drew no text does not look like a perfect cache.
        state.counters["text cache hit rate"] = requests > 0.0 ? (requests - misses) / requests : 0.0;
    }
    RepaintScene::FinishFontEngine();
}
BENCHMARK(BM_GUIRepaint)->Unit(benchmark::kMillisecond);

// Turns pixels with y pointing down into clip space with y pointing up: on a 1280 x 720 target,
// pixel 0, 0 becomes -1, 1 and pixel 640, 360 becomes 0, 0. The clip coordinate is a scale in
// u_Clip.xy and an offset in u_Clip.zw applied to the same pixel.
constexpr const char* kPeerImageVertex = R"(#version 330
uniform vec2 u_Screen;
uniform vec4 u_Clip;
layout(location = 0) in vec2 a_Pixel;
layout(location = 1) in vec2 a_UV;
out vec2 v_UV;
out vec2 v_Clip;
void main()
{
    gl_Position = vec4(a_Pixel.x / u_Screen.x * 2.0 - 1.0, 1.0 - a_Pixel.y / u_Screen.y * 2.0, 0.0, 1.0);
    v_UV = a_UV;
    v_Clip = a_Pixel * u_Clip.xy + u_Clip.zw;
}
)";
// The clip texture scales alpha alone, so a pixel outside the clip is blended with weight 0 and
// leaves the target unchanged.
constexpr const char* kPeerImageFragment = R"(#version 330
uniform sampler2D u_Texture;
uniform sampler2D u_ClipTexture;
uniform vec4 u_Color;
in vec2 v_UV;
in vec2 v_Clip;
layout(location = 0) out vec4 o_Color;
void main()
{
    vec4 color = texture(u_Texture, v_UV) * u_Color;
    o_Color = vec4(color.rgb, color.a * texture(u_ClipTexture, v_Clip).a);
}
)";
// The mesh stays in its own coordinates and u_Offset moves it into place, which lets the vertex
// buffer remain static. The clip coordinate is taken from the moved pixel, since the clip belongs
// to the screen and not to the text.
constexpr const char* kPeerTextVertex = R"(#version 330
uniform vec2 u_Screen;
uniform vec4 u_Clip;
uniform vec2 u_Offset;
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec2 a_UV;
out vec2 v_UV;
out vec2 v_Clip;
void main()
{
    vec2 pixel = a_Position.xy + u_Offset;
    gl_Position = vec4(pixel.x / u_Screen.x * 2.0 - 1.0, 1.0 - pixel.y / u_Screen.y * 2.0, 0.0, 1.0);
    v_UV = a_UV;
    v_Clip = pixel * u_Clip.xy + u_Clip.zw;
}
)";
// The atlas supplies coverage through its alpha; the colour comes wholly from the uniform.
constexpr const char* kPeerTextFragment = R"(#version 330
uniform sampler2D u_Texture;
uniform sampler2D u_ClipTexture;
uniform vec4 u_Color;
in vec2 v_UV;
in vec2 v_Clip;
layout(location = 0) out vec4 o_Color;
void main()
{
    o_Color = vec4(u_Color.rgb, u_Color.a * texture(u_Texture, v_UV).a * texture(u_ClipTexture, v_Clip).a);
}
)";

struct PeerProgram
{
    GLuint program = 0;
    // Locations start at -1, the value GL gives for a uniform a program does not have. Setting a
    // uniform at -1 is silently ignored, so offset may stay at -1 for the image program.
    GLint screen = -1, clip = -1, color = -1, offset = -1, texture = -1, clipTexture = -1;
};

// Builds a program from two sources and looks up its uniforms. Compile results are not read one by
// one: a stage that failed to compile makes the link fail, and the link status is what is
// returned. The program name is stored in out even on failure, so the caller deletes it in either
// case.
bool LinkPeerProgram(GLApiWrapper& gl, const char* vertex, const char* fragment, PeerProgram& out)
{
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const char* texts[2] = {vertex, fragment};
    out.program = gl.glCreateProgram();
    for (int32_t i = 0; i < 2; ++i)
    {
        const GLuint stage = gl.glCreateShader(kinds[i]);
        gl.glShaderSource(stage, 1, &texts[i], nullptr);
        gl.glCompileShader(stage);
        gl.glAttachShader(out.program, stage);
        // An attached shader is only marked for deletion here; it lives until the program lets go
        // of it, so no stage has to be tracked.
        gl.glDeleteShader(stage);
    }
    gl.glLinkProgram(out.program);
    GLint linked = 0;
    gl.glGetProgramiv(out.program, GL_LINK_STATUS, &linked);
    out.screen = gl.glGetUniformLocation(out.program, "u_Screen");
    out.clip = gl.glGetUniformLocation(out.program, "u_Clip");
    out.color = gl.glGetUniformLocation(out.program, "u_Color");
    out.offset = gl.glGetUniformLocation(out.program, "u_Offset");
    out.texture = gl.glGetUniformLocation(out.program, "u_Texture");
    out.clipTexture = gl.glGetUniformLocation(out.program, "u_ClipTexture");
    return linked != 0;
}

// Makes a square RGBA texture from size x size x 4 bytes; a shorter vector would be read past its
// end. The caller owns the name, and the texture is left bound to the active unit.
GLuint MakePeerTexture(GLApiWrapper& gl, int32_t size, const std::vector<uint8_t>& rgba)
{
    GLuint texture = 0;
    gl.glGenTextures(1, &texture);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter needs mipmaps, and only level 0 is uploaded. Without this line
    // the texture would be incomplete and would not sample its texels.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return texture;
}

// 16 bytes, tightly packed: the stride and the uv offset of 8 in the quad vertex array are taken
// from this struct.
struct PeerVertex
{
    float pixel[2];
    float uv[2];
};

// The nine quads of a nine-slice with a border of kRepaintBorder texels and pixels, as triangles.
void WritePeerNineSlice(const Rectf& rect, PeerVertex* out)
{
    const float b = float(kRepaintBorder);
    const float u = b / float(kRepaintTextureSize);
    // The four column and row edges of the slice. A button at 0, 490 of 62 x 22 gives x edges 0,
    // 3, 59, 62 and y edges 490, 493, 509, 512. A rectangle narrower than two borders would put
    // the inner edges in the wrong order.
    const float xs[4] = {rect.x, rect.x + b, rect.x + rect.width - b, rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + b, rect.y + rect.height - b, rect.y + rect.height};
    // The matching texture edges, 0, 0.1875, 0.8125 and 1, serve both axes because the texture is
    // square.
    const float us[4] = {0.0f, u, 1.0f - u, 1.0f};
    int32_t n = 0;
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
        {
            // Two triangles sharing the diagonal from the first corner to the opposite one; each
            // pair adds 0 or 1 to the column and row to choose an edge.
            const int32_t corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
            for (const auto& corner : corners)
            {
                PeerVertex& vertex = out[n++];
                vertex.pixel[0] = xs[column + corner[0]];
                vertex.pixel[1] = ys[row + corner[1]];
                vertex.uv[0] = us[column + corner[0]];
                // Pixel rows run downwards while v runs upwards, so the top edge of the control
                // takes v = 1 and the bottom edge v = 0.
                vertex.uv[1] = 1.0f - us[row + corner[1]];
            }
        }
}
// 3 x 3 quads of 6 vertices. It sizes the vertex array, the stream buffer and the draw call, so it
// has to equal what WritePeerNineSlice writes.
constexpr int32_t kPeerNineSliceVertices = 54;

// A control's text mesh copied into a static buffer, with its place and colour.
struct PeerText
{
    // These names belong to the benchmark, which deletes them at its end. An entry never filled in
    // holds zeros, which the GL delete calls ignore.
    GLuint vertexArray = 0;
    GLuint buffers[2] = {};
    GLsizei indexCount = 0;
    float offset[2] = {};
    float color[4] = {};
};

// Asks the style for the generator the engine itself would use for this control, then copies its
// mesh into GL buffers. It returns false before creating any GL object if there is no generator or
// mesh. The mesh is copied, so the peer no longer depends on the text cache afterwards.
bool MakePeerText(GLApiWrapper& gl, const GUIStyle& style, const RepaintControl& control, PeerText& out)
{
    TextMeshGenerator* generator = style.GetGenerator(control.rect, control.content);
    Mesh* mesh = generator != nullptr ? generator->GetMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    const uint32_t count = mesh->GetVertexCount();
    // Five floats per vertex: three of position and two of texture coordinates. That is the
    // 20-byte stride below, with the coordinates starting at byte 12.
    std::vector<float> vertices(size_t(count) * 5);
    std::vector<Vector3f> positions(count);
    std::vector<float> uvs(size_t(count) * 2);
    dynamic_array<uint32_t> indices;
    // An empty text has no vertices; its buffers then stay empty and its index count is 0, so
    // drawing it does nothing.
    if (count != 0)
    {
        mesh->GetVertices(positions.data());
        mesh->GetUVs(0, uvs.data(), 2);
        mesh->GetIndices(0, indices);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        float* vertex = &vertices[size_t(i) * 5];
        vertex[0] = positions[i].x;
        vertex[1] = positions[i].y;
        vertex[2] = positions[i].z;
        vertex[3] = uvs[size_t(i) * 2];
        vertex[4] = uvs[size_t(i) * 2 + 1];
    }
    gl.glGenVertexArrays(1, &out.vertexArray);
    gl.glBindVertexArray(out.vertexArray);
    gl.glGenBuffers(2, out.buffers);
    gl.glBindBuffer(GL_ARRAY_BUFFER, out.buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(size_t(12)));
    // The index buffer binding is part of the vertex array, so it is made while the array is
    // bound, and the array is unbound afterwards. The draw then needs to bind the array alone.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, out.buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    gl.glBindVertexArray(0);
    out.indexCount = GLsizei(indices.size());
    // The content rectangle's corner: the padding inside the control.
    out.offset[0] = control.rect.x + float(style.m_Padding.left);
    out.offset[1] = control.rect.y + float(style.m_Padding.top);
    const ColorRGBAf& color = style.m_States[kGUIStyleNormal].textColor;
    out.color[0] = color.r;
    out.color[1] = color.g;
    out.color[2] = color.b;
    out.color[3] = color.a;
    return true;
}

// Draws the same frame with direct GL calls. It builds the full scene first, because the texts,
// the font atlas and the render texture come from the engine; setup and teardown lie outside the
// timed loop.
void BM_GUIRepaintRawGL(benchmark::State& state)
{
    {
        RepaintScene scene(state);
        if (!scene.Ready())
            return;
        // The engine's frame lays the texts out and makes the atlas the peer samples.
        scene.Repaint();
        GLApiWrapper& gl = scene.GetGL();
        float lineSpacing = 0.0f;
        int32_t fontSize = 0, atlasID = 0;
        Object* font = GetBuiltinDefaultFont();
        // Follows the font to its atlas: the module gives an instance ID, the ID an object, and
        // the object, if it is a texture, its GL record. A failure at any step leaves a null that
        // is checked before drawing.
        Object* atlasObject = font != nullptr && GetTextRenderingModuleInterface().GetFontMetrics(*font, lineSpacing, fontSize, atlasID)
            ? ResolveGUIObject(atlasID)
            : nullptr;
        const TextureGLES* atlasRecord = atlasObject != nullptr && atlasObject->IsDerivedFrom(*Texture::GetClassTypeRecord())
            ? FindTextureGLES(uint32_t(static_cast<Texture*>(atlasObject)->GetTextureID()))
            : nullptr;
        PeerProgram image, text;
        // If the image program fails, the text program is not tried and its name stays 0, which
        // glDeleteProgram accepts and ignores.
        const bool linked = LinkPeerProgram(gl, kPeerImageVertex, kPeerImageFragment, image)
            && LinkPeerProgram(gl, kPeerTextVertex, kPeerTextFragment, text);
        std::vector<uint8_t> boxTexels(size_t(kRepaintTextureSize) * kRepaintTextureSize * 4);
        std::vector<uint8_t> clipTexels(boxTexels.size());
        for (int32_t y = 0; y < kRepaintTextureSize; ++y)
            for (int32_t x = 0; x < kRepaintTextureSize; ++x)
            {
                uint8_t* box = &boxTexels[size_t(y * kRepaintTextureSize + x) * 4];
                Texture2D& unused = scene.GetTexture();
                FillRepaintTexel(unused, box, x, y, kRepaintTextureSize, kRepaintTextureSize);
                // The clip texture is opaque except for a rim one texel wide, leaving 14 of 16
                // texels in the middle.
                const bool edge = x == 0 || y == 0 || x == kRepaintTextureSize - 1 || y == kRepaintTextureSize - 1;
                uint8_t* clip = &clipTexels[size_t(y * kRepaintTextureSize + x) * 4];
                clip[0] = clip[1] = clip[2] = clip[3] = edge ? 0 : 255;
            }
        const GLuint boxTexture = MakePeerTexture(gl, kRepaintTextureSize, boxTexels);
        const GLuint clipTexture = MakePeerTexture(gl, kRepaintTextureSize, clipTexels);
        std::vector<PeerText> texts(scene.GetControls().size());
        bool madeTexts = true;
        for (size_t i = 0; i < texts.size(); ++i)
        {
            const RepaintControl& control = scene.GetControls()[i];
            // After the first failure the remaining texts are not built, and their zeroed entries
            // still pass through the cleanup.
            madeTexts = madeTexts && MakePeerText(gl, control.button ? scene.GetButtonStyle() : scene.GetLabelStyle(), control, texts[i]);
        }
        GLuint quadArray = 0, quadBuffer = 0;
        gl.glGenVertexArrays(1, &quadArray);
        gl.glBindVertexArray(quadArray);
        gl.glGenBuffers(1, &quadBuffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
        // Storage only, with no data yet; the buffer holds one nine-slice and is refilled before
        // each image draw.
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(PeerVertex) * kPeerNineSliceVertices), nullptr, GL_STREAM_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(PeerVertex), nullptr);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(PeerVertex), reinterpret_cast<const void*>(offsetof(PeerVertex, uv)));
        gl.glBindVertexArray(0);

        RenderTexture::SetActive(&scene.GetTarget());
        GLint framebuffer = 0;
        // Read after the target is made active, so the binding should be the texture's
        // framebuffer. A value of 0 is the default framebuffer, which would mean timing the wrong
        // surface.
        gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        if (!linked || atlasRecord == nullptr || !madeTexts || framebuffer == 0)
            state.SkipWithError("the peer's programs, the font atlas, a text mesh or the render texture's framebuffer is missing");
        else
        {
            const float screen[2] = {float(kRepaintWidth), float(kRepaintHeight)};
            // Maps the window onto the opaque middle of the clip texture: 0.875 is 14 / 16 and
            // 0.0625 is 1 / 16. Pixel x = 0 gives 0.0625 and x = 1280 gives 0.9375, so pixel
            // centres inside the window do not reach the transparent rim.
            const float clip[4] = {0.875f / kRepaintWindow.width, 0.875f / kRepaintWindow.height,
                0.0625f - kRepaintWindow.x * (0.875f / kRepaintWindow.width), 0.0625f - kRepaintWindow.y * (0.875f / kRepaintWindow.height)};
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            PeerVertex quads[kPeerNineSliceVertices];
            // Sets the program, uniforms and textures again for each image. Moving them out of the
            // loop would make the peer do less than the frame it is compared with.
            const auto drawImage = [&](const Rectf& rect) {
                gl.glUseProgram(image.program);
                gl.glUniform2fv(image.screen, 1, screen);
                gl.glUniform4fv(image.clip, 1, clip);
                gl.glUniform4fv(image.color, 1, white);
                gl.glUniform1i(image.texture, 0);
                gl.glUniform1i(image.clipTexture, 1);
                gl.glActiveTexture(GL_TEXTURE0);
                gl.glBindTexture(GL_TEXTURE_2D, boxTexture);
                gl.glActiveTexture(GL_TEXTURE1);
                gl.glBindTexture(GL_TEXTURE_2D, clipTexture);
                WritePeerNineSlice(rect, quads);
                gl.glBindVertexArray(quadArray);
                gl.glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
                // Overwrites the previous quads. GL keeps the effect of its commands in order, so
                // an earlier draw still uses the vertices it was issued with, at the cost of a
                // possible copy or wait in the driver.
                gl.glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(sizeof(quads)), quads);
                gl.glDrawArrays(GL_TRIANGLES, 0, kPeerNineSliceVertices);
            };
            const auto drawText = [&](const PeerText& run) {
                gl.glUseProgram(text.program);
                gl.glUniform2fv(text.screen, 1, screen);
                gl.glUniform4fv(text.clip, 1, clip);
                gl.glUniform4fv(text.color, 1, run.color);
                gl.glUniform2fv(text.offset, 1, run.offset);
                gl.glUniform1i(text.texture, 0);
                gl.glUniform1i(text.clipTexture, 1);
                gl.glActiveTexture(GL_TEXTURE0);
                gl.glBindTexture(GL_TEXTURE_2D, atlasRecord->glName);
                gl.glActiveTexture(GL_TEXTURE1);
                gl.glBindTexture(GL_TEXTURE_2D, clipTexture);
                gl.glBindVertexArray(run.vertexArray);
                // The null pointer is an offset of 0 into the index buffer held by the vertex
                // array, not an address in memory.
                gl.glDrawElements(GL_TRIANGLES, run.indexCount, GL_UNSIGNED_INT, nullptr);
            };
            gl.glViewport(0, 0, kRepaintWidth, kRepaintHeight);
            // Depth testing is off, so what is drawn later lies on top, and culling is off, so the
            // winding of the triangles does not matter.
            gl.glDisable(GL_DEPTH_TEST);
            gl.glDisable(GL_CULL_FACE);
            gl.glDisable(GL_SCISSOR_TEST);
            gl.glEnable(GL_BLEND);
            gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            for (auto _ : state)
            {
                // The window frame goes first, and a button's frame before its own text; with
                // blending and no depth test another order would hide the text.
                drawImage(kRepaintWindow);
                for (size_t i = 0; i < texts.size(); ++i)
                {
                    if (scene.GetControls()[i].button)
                        drawImage(scene.GetControls()[i].rect);
                    drawText(texts[i]);
                }
                gl.glFinish();
            }
            // Blending was switched on for this loop alone and goes off again before the scene is
            // torn down.
            gl.glDisable(GL_BLEND);
        }
        // Runs after a skipped benchmark as well, so it has to accept objects that were never
        // made. Unbinding first means that nothing deleted below is still in use, and unit 0 is
        // left active.
        gl.glUseProgram(0);
        gl.glBindVertexArray(0);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glActiveTexture(GL_TEXTURE1);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        for (PeerText& run : texts)
        {
            gl.glDeleteBuffers(2, run.buffers);
            gl.glDeleteVertexArrays(1, &run.vertexArray);
        }
        gl.glDeleteBuffers(1, &quadBuffer);
        gl.glDeleteVertexArrays(1, &quadArray);
        gl.glDeleteTextures(1, &boxTexture);
        gl.glDeleteTextures(1, &clipTexture);
        gl.glDeleteProgram(image.program);
        gl.glDeleteProgram(text.program);
        // The device's cached bindings no longer match what the peer left bound.
        StartCoreBenchmarkGLDevice()->InvalidateState();
    }
    // After the inner block, so the built-in font is gone before the font engine it was loaded
    // with.
    RepaintScene::FinishFontEngine();
}
BENCHMARK(BM_GUIRepaintRawGL)->Unit(benchmark::kMillisecond);
} // namespace
