// Scene "text" (GL core and Vulkan, 640 x 480): a 1:1 orthographic camera (size half the window
// height, centred on the window) clearing to dark blue, with a GUI layer, and two texts in the
// built-in dynamic font "Arial.ttf" (it embeds DejaVu Sans) at its own size 16, both drawn with the
// font's material on the built-in font shader (vertex colour, its alpha times the glyph atlas's,
// alpha-blended):
//   a TextMesh of two lines, the first with a bold word, the second with a word in a colour tag,
//     anchored at its upper centre and centred, drawn by its MeshRenderer; its line spacing makes
//     the second baseline a whole number of pixels below the first;
//   a GUIText "Score: 42", pixel-correct, anchored at its upper right at the viewport's upper right
//     corner moved by a pixel offset, drawn by the camera's GUI layer.
// A text mesh is not snapped to pixels (its baseline lies the unrounded ascent below the block's
// top), so its block's top is placed the face's ascender above a pixel row: the glyphs' texels then
// land on pixels. Log lines (checked by the tests): "text: N vertices" (the text mesh's vertex
// count), "text: score rect X Y W H" (the GUIText's screen rectangle), "text: atlas W x H on the
// cpu|device" (where the font's atlas was written).
//
// The reference is composed on the CPU from FreeType alone, not from the engine's layout: the
// installed font files (DejaVu Sans for the plain style, as the built-in font embeds it, and
// DejaVu Sans Bold, the installed face of the bold style) opened by the scene's own library at
// size 16 (72 dpi, no hinting, as the built-in font asks); each character's coverage bitmap placed
// with its own bearings at a pen that moves by its advance rounded to a pixel, the lines placed by
// the layout's formulas (centring, anchor shifts, line distance, pixel rounding of the pixel-correct
// text) computed here in double precision; each glyph's coverage times its colour's alpha blends
// its colour over what lies below, in drawing order, rounded to bytes as the frame buffer keeps
// them. On GL that image is uploaded and drawn by one raw GL textured quad, then read back; on
// Vulkan it is the reference itself. The coverage is the bitmap the engine uploads and the quads lie
// on pixels, so no pixel is left out: the two differ only by the blend's rounding (within 1 per
// channel).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/GUI/GUIElementRegistry.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kTag = "text";
constexpr int32_t kSceneTextWidth = 640;
constexpr int32_t kSceneTextHeight = 480;
constexpr float kSceneTextNear = 0.3f;
constexpr float kSceneTextFar = 100.0f;
constexpr float kSceneTextDepth = 10.0f;
constexpr uint32_t kSceneTextLayer = 0;
constexpr uint32_t kSceneTextSolidColor = 2;
// Byte values, so that the clear colour is exact on both devices.
constexpr uint8_t kSceneTextBackground[3] = {16, 32, 96};
// The built-in font's size and the installed files of its two styles seen here.
constexpr int32_t kSceneTextFontSize = 16;
constexpr const char* kSceneTextFontFiles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};

// The text mesh's text as runs of one style and colour; a line feed ends a line. The tagged text
// is made from them (a bold run in a bold tag, a coloured run in a colour tag), and the reference
// draws them without reading a tag.
struct SceneTextRun
{
    const char* text;
    bool bold;
    bool tagColored;
};
constexpr SceneTextRun kSceneTextRuns[] = {
    {"Quelt ", false, false}, {"bold", true, false}, {" type\n", false, false}, {"in ", false, false},
    {"colour", false, true}, {" at 42.", false, false}};
constexpr uint8_t kSceneTextColor[4] = {255, 224, 64, 255};
constexpr const char* kSceneTextTagColorValue = "#40e0ffc0";
constexpr uint8_t kSceneTextTagColor[4] = {64, 224, 255, 192};
// The text mesh's upper centre and its first baseline, in pixels from the window's lower left, and
// the pixels between its baselines.
constexpr double kSceneTextCentre = 320.0;
constexpr double kSceneTextBaseline = 300.0;
constexpr double kSceneTextLineDistance = 22.0;

// The GUIText: its text and colour, its viewport position and pixel offset, anchored upper right.
constexpr const char* kSceneScoreText = "Score: 42";
constexpr uint8_t kSceneScoreColor[4] = {160, 255, 160, 255};
constexpr float kSceneScorePosition[2] = {1.0f, 1.0f};
constexpr float kSceneScorePixelOffset[2] = {-12.0f, -10.0f};
constexpr int16_t kSceneScoreAnchorUpperRight = 2;

constexpr int16_t kSceneTextAnchorUpperCentre = 1;
constexpr int16_t kSceneTextAlignCentre = 1;

class SceneTextScreen final : public FrameScreenServices
{
public:
    int32_t width = 0, height = 0;
    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
};

struct SceneTextState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    SceneTextScreen screen;
    Camera* camera = nullptr;
    GameObject* text = nullptr;
    GameObject* score = nullptr;
    bool startedFontEngine = false;
    bool madeRegistry = false;
    bool setScreen = false;
    std::vector<uint8_t> frame;
} s_SceneText;

// The faces of the installed font files of the two styles, opened by a FreeType library of the
// scene's own at the font's size; false (logged) when one does not open. The caller closes them.
struct SceneTextFaces
{
    FT_Library library = nullptr;
    FT_Face faces[2] = {};

    ~SceneTextFaces()
    {
        for (FT_Face face : faces)
            if (face != nullptr)
                FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    bool Open(GfxSceneContext& context)
    {
        if (FT_Init_FreeType(&library) != 0)
        {
            context.Log("text: FreeType did not start\n");
            return false;
        }
        for (int style = 0; style < 2; ++style)
        {
            const std::string path = TestFontPath(kSceneTextFontFiles[style]);
            if (path.empty() || FT_New_Face(library, path.c_str(), 0, &faces[style]) != 0
                || FT_Set_Char_Size(faces[style], 0, FT_F26Dot6(kSceneTextFontSize) * 64, 72, 72) != 0)
            {
                context.Log("text: FreeType did not open %s at size %d\n", kSceneTextFontFiles[style], kSceneTextFontSize);
                return false;
            }
        }
        return true;
    }

    // The plain face's ascender and line spacing (its height) at the font's size, unrounded: what
    // the built-in font takes from the face it embeds.
    double Ascent() const { return double(faces[0]->ascender) * kSceneTextFontSize / faces[0]->units_per_EM; }
    double LineSpacing() const { return double(faces[0]->height) * kSceneTextFontSize / faces[0]->units_per_EM; }
};

// The text mesh's line spacing factor that puts its baselines kSceneTextLineDistance apart.
float SceneTextLineSpacingFactor(const SceneTextFaces& faces)
{
    return float(kSceneTextLineDistance / faces.LineSpacing());
}

std::string SceneTextTaggedText()
{
    std::string text;
    for (const SceneTextRun& run : kSceneTextRuns)
    {
        std::string piece = run.text;
        if (run.bold)
            piece = "<b>" + piece + "</b>";
        if (run.tagColored)
            piece = std::string("<color=") + kSceneTextTagColorValue + ">" + piece + "</color>";
        text += piece;
    }
    return text;
}

bool MakeSceneTextObjects(GfxSceneContext& context, Font& font, const SceneTextFaces& faces)
{
    SceneTextState& scene = s_SceneText;
    float background[4];
    for (int channel = 0; channel < 3; ++channel)
        background[channel] = kSceneTextBackground[channel] / 255.0f;
    background[3] = 1.0f;
    const double halfWidth = context.width * 0.5, halfHeight = context.height * 0.5;
    const GfxSceneCubeView view = {{{halfWidth, halfHeight, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneTextSolidColor, kSceneTextLayer, background, view, kSceneTextNear,
        kSceneTextFar);
    scene.camera->SetOrthographic(true);
    scene.camera->SetOrthographicSize(float(halfHeight));
    GameObject& cameraObject = *scene.camera->GetGameObjectPtr();
    core::string error;
    auto* layer = static_cast<GUILayer*>(cameraObject.AddComponentByName("GUILayer", &error));
    if (layer == nullptr)
    {
        context.Log("text: the camera's GUI layer did not attach: %s\n", error.c_str());
        return false;
    }
    layer->SetEnabled(true);
    cameraObject.Activate();

    GameObject& gameObject = CreateGameObjectWithHideFlags("Text", false, 0, {"Transform", "MeshRenderer", "TextMesh"});
    scene.text = &gameObject;
    auto* textMesh = static_cast<TextMesh*>(FindComponentOfType(gameObject, *TextMesh::GetClassTypeRecord()));
    auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(gameObject, *MeshRenderer::GetClassTypeRecord()));
    GameObject& scoreObject = CreateGameObjectWithHideFlags("Score", false, 0, {"Transform", "GUIText"});
    scene.score = &scoreObject;
    auto* score = static_cast<GUIText*>(FindComponentOfType(scoreObject, *GUIText::GetClassTypeRecord()));
    if (textMesh == nullptr || renderer == nullptr || score == nullptr)
    {
        context.Log("text: the TextMesh, its MeshRenderer or the GUIText did not attach\n");
        return false;
    }
    const double top = kSceneTextBaseline + faces.Ascent();
    gameObject.GetTransform()->SetPosition(Vector3f(float(kSceneTextCentre), float(top), kSceneTextDepth));
    renderer->SetMaterialCount(1);
    textMesh->SetFont(font.GetInstanceID());
    // One pixel a font pixel: the component scales the layout by its size times the font's scale.
    textMesh->SetCharacterSize(1.0f / font.GetImpl().m_PixelScale);
    textMesh->SetColor(ColorRGBA32(kSceneTextColor[0], kSceneTextColor[1], kSceneTextColor[2], kSceneTextColor[3]));
    textMesh->SetAnchor(kSceneTextAnchorUpperCentre);
    textMesh->SetAlignment(kSceneTextAlignCentre);
    textMesh->SetLineSpacing(SceneTextLineSpacingFactor(faces));
    textMesh->SetText(core::string(SceneTextTaggedText().c_str()));
    gameObject.Activate();
    textMesh->ConnectMeshRenderer();
    textMesh->ApplyToMesh();
    const Mesh* mesh = textMesh->GetMesh();
    context.Log("text: %d vertices\n", mesh != nullptr ? int(mesh->GetVertexCount()) : -1);

    score->Reset();
    score->SetFont(font.GetInstanceID());
    score->m_Text = kSceneScoreText;
    score->m_Anchor = kSceneScoreAnchorUpperRight;
    score->m_PixelOffset = Vector2f(kSceneScorePixelOffset[0], kSceneScorePixelOffset[1]);
    score->m_Color = ColorRGBA32(kSceneScoreColor[0], kSceneScoreColor[1], kSceneScoreColor[2], kSceneScoreColor[3]);
    scoreObject.GetTransform()->SetPosition(Vector3f(kSceneScorePosition[0], kSceneScorePosition[1], 0.0f));
    scoreObject.Activate();
    score->SetEnabled(true);
    const Rectf rect = score->GetScreenRect(Rectf(0.0f, 0.0f, float(context.width), float(context.height)));
    context.Log("text: score rect %g %g %g %g\n", rect.x, rect.y, rect.width, rect.height);
    return mesh != nullptr && mesh->GetVertexCount() > 0;
}

bool RunSceneText(GfxSceneContext& context)
{
    SceneTextState& scene = s_SceneText;
    if (context.width != kSceneTextWidth || context.height != kSceneTextHeight)
    {
        context.Log("text: the scene is laid out for --size %dx%d\n", kSceneTextWidth, kSceneTextHeight);
        return false;
    }
    if (context.deviceName != "glcore" && context.deviceName != "vulkan")
    {
        context.Log("text: the built-in font shader's programs are desktop GLSL and SPIR-V; run it on glcore or vulkan\n");
        return false;
    }
    if (StartGfxSceneCubeScene(context, kTag, scene.data, scene.objectModel) == nullptr)
        return false;
    // In the player the font class's start-up starts the font engine and the GUI layer's class
    // start-up makes its element registry; the harness runs no class start-up, so the scene starts
    // what nothing has.
    if (!IsFontEngineInitialized())
    {
        InitializeFontEngine();
        scene.startedFontEngine = true;
    }
    if (GUIElementRegistry::Get() == nullptr)
    {
        GUILayer::InitializeClass();
        scene.madeRegistry = true;
    }
    scene.screen.width = context.width;
    scene.screen.height = context.height;
    SetFrameScreenServices(&scene.screen);
    scene.setScreen = true;

    auto* font = static_cast<Font*>(GetBuiltinResourceByPath(Font::GetClassTypeRecord(), core::string("Arial.ttf")));
    if (font == nullptr || font->GetFontSize() != kSceneTextFontSize)
    {
        context.Log("text: the built-in font did not load at size %d\n", kSceneTextFontSize);
        return false;
    }
    SceneTextFaces faces;
    if (!faces.Open(context) || !MakeSceneTextObjects(context, *font, faces))
        return false;
    const bool drawn = RenderGfxSceneCamerasFrame(context, kTag, scene.frame);
    const FontImpl& impl = font->GetImpl();
    context.Log("text: atlas %u x %u on the %s\n", impl.GetTextureWidth(), impl.GetTextureHeight(),
        GetGpuCapabilities().updateDynamicTexturesOnCpu ? "cpu" : "device");
    return drawn;
}

bool ReadSceneTextResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneText.frame, context.width, context.height);
    return true;
}

// One glyph's coverage as FreeType renders it, with its place in window pixels (left column, top
// edge counted up from the window's lower edge) and its colour.
struct SceneTextGlyph
{
    int32_t left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> coverage;
    uint8_t color[4] = {};
};

// A glyph as FreeType renders it, not yet placed: its bitmap, bearings and rounded advance.
struct SceneTextShape
{
    SceneTextGlyph glyph;
    double bearingLeft = 0.0, bearingTop = 0.0, advance = 0.0;
};

bool RenderSceneTextShape(GfxSceneContext& context, FT_Face face, char c, SceneTextShape& shape)
{
    if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
    {
        context.Log("text: FreeType did not render '%c'\n", c);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    shape.glyph.width = int32_t(slot->bitmap.width);
    shape.glyph.rows = int32_t(slot->bitmap.rows);
    for (int32_t row = 0; row < shape.glyph.rows; ++row)
        for (int32_t column = 0; column < shape.glyph.width; ++column)
            shape.glyph.coverage.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + column]);
    shape.bearingLeft = slot->bitmap_left;
    shape.bearingTop = slot->bitmap_top;
    shape.advance = std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5);
    return true;
}

// Places a glyph whose pen lies at (x, baseline); false (logged) when that is off the pixel grid,
// where the engine's sampling would blend texels.
bool PlaceSceneTextGlyph(GfxSceneContext& context, SceneTextShape& shape, double x, double baseline,
    std::vector<SceneTextGlyph>& glyphs)
{
    const double left = x + shape.bearingLeft, top = baseline + shape.bearingTop;
    if (std::fabs(left - std::round(left)) > 1e-3 || std::fabs(top - std::round(top)) > 1e-3)
    {
        context.Log("text: a glyph lands off the pixel grid at (%.4f, %.4f)\n", left, top);
        return false;
    }
    shape.glyph.left = int32_t(std::lround(left));
    shape.glyph.top = int32_t(std::lround(top));
    if (shape.glyph.width > 0 && shape.glyph.rows > 0)
        glyphs.push_back(shape.glyph);
    return true;
}

// The text mesh's glyphs: each line centred on x = 0 (its offset is half its width, unrounded
// without pixel correction), the block shifted by the upper-centre anchor (minus half the widest
// line) and back by the centring (plus half of it), at the transform; the first baseline the
// unrounded ascent below the block's top, each next one the font's line spacing times the
// component's factor below it.
bool LayOutSceneTextMesh(GfxSceneContext& context, const SceneTextFaces& faces, std::vector<SceneTextGlyph>& glyphs)
{
    struct Placed
    {
        SceneTextShape shape;
        int32_t line = 0;
        double pen = 0.0;
    };
    std::vector<Placed> placed;
    std::vector<double> widths(1, 0.0);
    for (const SceneTextRun& run : kSceneTextRuns)
        for (const char* c = run.text; *c != '\0'; ++c)
        {
            if (*c == '\n')
            {
                widths.push_back(0.0);
                continue;
            }
            Placed glyph;
            if (!RenderSceneTextShape(context, faces.faces[run.bold ? 1 : 0], *c, glyph.shape))
                return false;
            std::copy(run.tagColored ? kSceneTextTagColor : kSceneTextColor, (run.tagColored ? kSceneTextTagColor : kSceneTextColor) + 4,
                glyph.shape.glyph.color);
            glyph.line = int32_t(widths.size()) - 1;
            glyph.pen = widths.back();
            widths.back() += glyph.shape.advance;
            placed.push_back(std::move(glyph));
        }
    const double widest = *std::max_element(widths.begin(), widths.end());
    const double anchorShift = -widest * 0.5, alignmentShift = widest * 0.5;
    const double top = double(float(kSceneTextBaseline + faces.Ascent()));
    const double lineDistance = faces.LineSpacing() * double(SceneTextLineSpacingFactor(faces));
    for (Placed& glyph : placed)
    {
        const double lineOffset = widths[size_t(glyph.line)] * 0.5;
        const double x = kSceneTextCentre + anchorShift + alignmentShift + glyph.pen - lineOffset;
        const double baseline = top - faces.Ascent() - lineDistance * glyph.line;
        if (!PlaceSceneTextGlyph(context, glyph.shape, x, baseline, glyphs))
            return false;
    }
    return true;
}

double SceneTextPixelRound(double value)
{
    return std::floor(value + 0.5);
}

// The GUIText's glyphs: pixel-correct, so its reference point is the viewport position in pixels
// plus the offset, rounded; the upper-right anchor shifts the block by its rounded width to the
// left; the baseline lies the rounded ascent below the point.
bool LayOutSceneScore(GfxSceneContext& context, const SceneTextFaces& faces, std::vector<SceneTextGlyph>& glyphs)
{
    std::vector<SceneTextShape> shapes;
    double width = 0.0;
    for (const char* c = kSceneScoreText; *c != '\0'; ++c)
    {
        SceneTextShape shape;
        if (!RenderSceneTextShape(context, faces.faces[0], *c, shape))
            return false;
        std::copy(kSceneScoreColor, kSceneScoreColor + 4, shape.glyph.color);
        width += shape.advance;
        shapes.push_back(std::move(shape));
    }
    const double px = SceneTextPixelRound(kSceneScorePosition[0] * context.width + kSceneScorePixelOffset[0]);
    const double py = SceneTextPixelRound(kSceneScorePosition[1] * context.height + kSceneScorePixelOffset[1]);
    const double anchorShift = SceneTextPixelRound(-SceneTextPixelRound(width));
    const double baseline = py - SceneTextPixelRound(faces.Ascent());
    double pen = 0.0;
    for (SceneTextShape& shape : shapes)
    {
        if (!PlaceSceneTextGlyph(context, shape, px + anchorShift + pen, baseline, glyphs))
            return false;
        pen += shape.advance;
    }
    return true;
}

// The scene's picture, rows bottom first: the clear colour, then each glyph blended over it in the
// order the frame draws them (the text mesh in the scene, then the GUI layer's text).
bool ComposeSceneText(GfxSceneContext& context, std::vector<uint8_t>& rgb)
{
    SceneTextFaces faces;
    std::vector<SceneTextGlyph> glyphs;
    if (!faces.Open(context) || !LayOutSceneTextMesh(context, faces, glyphs) || !LayOutSceneScore(context, faces, glyphs))
        return false;
    const int32_t width = context.width, height = context.height;
    rgb.resize(size_t(width) * size_t(height) * 3);
    for (size_t pixel = 0; pixel < rgb.size(); pixel += 3)
        std::copy(kSceneTextBackground, kSceneTextBackground + 3, rgb.begin() + std::ptrdiff_t(pixel));
    for (const SceneTextGlyph& glyph : glyphs)
        for (int32_t v = 0; v < glyph.rows; ++v)
            for (int32_t u = 0; u < glyph.width; ++u)
            {
                const int32_t column = glyph.left + u, row = glyph.top - 1 - v;
                if (column < 0 || column >= width || row < 0 || row >= height)
                    continue;
                const double alpha = glyph.coverage[size_t(v) * size_t(glyph.width) + size_t(u)] / 255.0 * glyph.color[3] / 255.0;
                uint8_t* pixel = &rgb[(size_t(row) * size_t(width) + size_t(column)) * 3];
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = uint8_t(std::lround(glyph.color[channel] * alpha + pixel[channel] * (1.0 - alpha)));
            }
    return true;
}

bool DrawSceneTextImage(GfxSceneContext& context, ComparedImage& image)
{
    std::vector<uint8_t> rgb;
    if (!ComposeSceneText(context, rgb))
        return false;
    return DrawGfxSceneEdgedReference(context, kTag, image, [&](double x, double y, uint8_t pixel[3]) {
        const uint8_t* composed = &rgb[(size_t(std::floor(y)) * size_t(context.width) + size_t(std::floor(x))) * 3];
        std::copy(composed, composed + 3, pixel);
        return false;
    });
}

constexpr const char* kSceneTextQuadVertexGLSL = R"(#version 330
const vec2 kCorners[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
void main()
{
    gl_Position = vec4(kCorners[gl_VertexID], 0.0, 1.0);
}
)";
constexpr const char* kSceneTextQuadFragmentGLSL = R"(#version 330
uniform sampler2D u_Image;
out vec4 o_Color;
void main()
{
    o_Color = texelFetch(u_Image, ivec2(gl_FragCoord.xy), 0);
}
)";

// GL: the composed picture uploaded as a texture and drawn over the window by one raw GL quad,
// texel for pixel, then read back.
bool DrawSceneTextReference(GfxSceneContext& context, ComparedImage& image)
{
    ComparedImage composed;
    if (!DrawSceneTextImage(context, composed))
        return false;
    GLApiWrapper& gl = *context.gl;
    const GLuint program = LinkDirectGLProgram(gl, kSceneTextQuadVertexGLSL, kSceneTextQuadFragmentGLSL);
    if (program == 0)
    {
        context.Log("text: the raw GL reference program does not build\n");
        return false;
    }
    const size_t rowBytes = size_t(context.width) * 4;
    std::vector<uint8_t> bottomUp(composed.rgba.size());
    for (int32_t row = 0; row < context.height; ++row)
        std::copy_n(&composed.rgba[size_t(context.height - 1 - row) * rowBytes], rowBytes, &bottomUp[size_t(row) * rowBytes]);
    ReferenceTarget target = MakeReferenceTarget(gl, context.width, context.height, 1, false, false);
    const uint32_t texture = MakeReferenceTextureWithTexels(gl, context.width, context.height, bottomUp.data(), false);
    GLuint vertexArray = 0;
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glBindVertexArray(vertexArray);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl.glViewport(0, 0, context.width, context.height);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glUseProgram(program);
    BindReferenceTexture(gl, texture);
    gl.glUniform1i(gl.glGetUniformLocation(program, "u_Image"), 0);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.glFinish();
    const bool read = ReadFramebufferImage(gl, target.framebuffer, context.width, context.height, image);
    gl.glUseProgram(0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.glDeleteTextures(1, &texture);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteProgram(program);
    ReleaseReferenceTarget(gl, target);
    if (!read)
        context.Log("text: the raw GL reference did not read back\n");
    return read;
}

void FinishSceneText(GfxSceneContext&)
{
    SceneTextState& scene = s_SceneText;
    for (GameObject* gameObject : {scene.text, scene.score})
        if (gameObject != nullptr)
            DestroyGameObject(*gameObject);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    TextMeshGenerator::Flush();
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    if (scene.madeRegistry)
        GUILayer::CleanupClass();
    if (scene.setScreen)
        SetFrameScreenServices(nullptr);
    if (scene.startedFontEngine)
        CleanupFontEngine();
    s_SceneText = SceneTextState();
}
} // namespace

extern const GfxScene kSceneText;
const GfxScene kSceneText = {kTag,
    "a centred two-line TextMesh with a bold and a colour tag and a pixel-correct GUIText drawn by the GUI layer, in the "
    "built-in dynamic font on the font shader under a 1:1 orthographic camera, against FreeType's own glyph coverage "
    "composed on the CPU",
    &RunSceneText, &ReadSceneTextResult, &DrawSceneTextReference, &FinishSceneText, &DrawSceneTextImage};
