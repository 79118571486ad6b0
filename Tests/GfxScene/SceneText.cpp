// Scene "text" (GL core and Vulkan, 160 x 64): a 1:1 orthographic camera (size half the window
// height, centred on the window) clearing to dark blue, and one TextMesh showing "Quelt 42 go!" in
// the built-in dynamic font "Arial.ttf" at its own size, anchored at its upper left, drawn by its
// MeshRenderer with the font's material on the built-in font shader (vertex colour, its alpha
// times the glyph atlas's, alpha-blended). A text mesh is not snapped to pixels (its baseline lies
// the unrounded ascent below the block's top), so the block's top is placed the face's ascender
// above row 33, from x = 8: the glyphs' texels then land on pixels. "text: N vertices" gives the
// mesh's vertex count.
//
// The reference is composed on the CPU from FreeType alone, not from the engine's layout: the
// font file the built-in font embeds, opened with the scene's own library at the same size (72
// dpi, no hinting, as the built-in font asks), each character's coverage bitmap placed with its
// own left and top bearings on baseline row 33 at a pen that moves by its advance rounded to a
// pixel; the coverage times the text colour's alpha blends the colour over the clear colour. The
// coverage is the bitmap the engine uploads and the quads lie on pixels, so no pixel is left out:
// the two differ only by the blend's rounding (within 1 per channel).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontEngine.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kTag = "text";
constexpr int32_t kSceneTextWidth = 160;
constexpr int32_t kSceneTextHeight = 64;
constexpr float kSceneTextNear = 0.3f;
constexpr float kSceneTextFar = 100.0f;
constexpr float kSceneTextDepth = 10.0f;
constexpr uint32_t kSceneTextLayer = 0;
constexpr uint32_t kSceneTextSolidColor = 2;
// Byte values, so that the clear colour is exact on both devices.
constexpr uint8_t kSceneTextBackground[3] = {16, 32, 96};
constexpr uint8_t kSceneTextColor[4] = {255, 224, 64, 255};
constexpr const char* kSceneText = "Quelt 42 go!";
// The block's left edge and its first baseline, in pixels from the window's lower left. A text
// mesh is not snapped to pixels: its baseline lies the font's ascent below the block's top, so the
// block is placed that far above a pixel row and the glyphs' texels land on pixels.
constexpr double kSceneTextLeft = 8.0;
constexpr double kSceneTextBaseline = 33.0;
// The built-in font's size and the font file it embeds.
constexpr int32_t kSceneTextFontSize = 16;
constexpr const char* kSceneTextFontFile = "DejaVuSans.ttf";

struct SceneTextState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    GameObject* text = nullptr;
    bool startedFontEngine = false;
    std::vector<uint8_t> frame;
} s_SceneText;

// The face of the font file the built-in font embeds, opened by a FreeType library of the scene's
// own at the font's size; false (logged) when it does not open. The caller frees both.
bool OpenSceneTextFace(GfxSceneContext& context, FT_Library& library, FT_Face& face)
{
    library = nullptr;
    face = nullptr;
    const std::string path = TestFontPath(kSceneTextFontFile);
    const bool ok = !path.empty() && FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0
        && FT_Set_Char_Size(face, 0, FT_F26Dot6(kSceneTextFontSize) * 64, 72, 72) == 0;
    if (!ok)
        context.Log("text: FreeType did not open %s at size %d\n", kSceneTextFontFile, kSceneTextFontSize);
    return ok;
}

void CloseSceneTextFace(FT_Library library, FT_Face face)
{
    if (face != nullptr)
        FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_FreeType(library);
}

// The face's ascender at the font's size, unrounded.
double SceneTextAscent(FT_Face face)
{
    return double(face->ascender) * kSceneTextFontSize / face->units_per_EM;
}

bool MakeSceneTextObjects(GfxSceneContext& context)
{
    SceneTextState& scene = s_SceneText;
    auto* font = static_cast<Font*>(GetBuiltinResourceByPath(Font::GetClassTypeRecord(), core::string("Arial.ttf")));
    if (font == nullptr || font->GetFontSize() != kSceneTextFontSize)
    {
        context.Log("text: the built-in font did not load at size %d\n", kSceneTextFontSize);
        return false;
    }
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
    scene.camera->GetGameObjectPtr()->Activate();

    GameObject& gameObject = CreateGameObjectWithHideFlags("Text", false, 0, {"Transform", "MeshRenderer", "TextMesh"});
    scene.text = &gameObject;
    auto* textMesh = static_cast<TextMesh*>(FindComponentOfType(gameObject, *TextMesh::GetClassTypeRecord()));
    auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(gameObject, *MeshRenderer::GetClassTypeRecord()));
    if (textMesh == nullptr || renderer == nullptr)
    {
        context.Log("text: the TextMesh or its MeshRenderer did not attach\n");
        return false;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const bool opened = OpenSceneTextFace(context, library, face);
    const double top = opened ? kSceneTextBaseline + SceneTextAscent(face) : 0.0;
    CloseSceneTextFace(library, face);
    if (!opened)
        return false;
    gameObject.GetTransform()->SetPosition(Vector3f(float(kSceneTextLeft), float(top), kSceneTextDepth));
    renderer->SetMaterialCount(1);
    textMesh->SetFont(font->GetInstanceID());
    // One pixel a font pixel: the component scales the layout by its size times the font's scale.
    textMesh->SetCharacterSize(1.0f / font->GetImpl().m_PixelScale);
    textMesh->SetColor(ColorRGBA32(kSceneTextColor[0], kSceneTextColor[1], kSceneTextColor[2], kSceneTextColor[3]));
    textMesh->SetText(core::string(kSceneText));
    gameObject.Activate();
    textMesh->ConnectMeshRenderer();
    textMesh->ApplyToMesh();
    const Mesh* mesh = textMesh->GetMesh();
    context.Log("text: %d vertices\n", mesh != nullptr ? int(mesh->GetVertexCount()) : -1);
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
    if (StartGfxSceneCubeScene(context, kTag, scene.data, scene.objectModel) == nullptr)
        return false;
    // In the player the font class's start-up starts the font engine; the harness runs no class
    // start-up, so the scene starts it when nothing has.
    if (!IsFontEngineInitialized())
    {
        InitializeFontEngine();
        scene.startedFontEngine = true;
    }
    if (!MakeSceneTextObjects(context))
        return false;
    return RenderGfxSceneCamerasFrame(context, kTag, scene.frame);
}

bool ReadSceneTextResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneText.frame, context.width, context.height);
    return true;
}

// One glyph's coverage as FreeType renders it, with its place in window pixels (left column, top
// row counted up from the window's lower edge).
struct SceneTextGlyph
{
    int32_t left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

// The glyphs of the scene's text placed from FreeType's own metrics; false (logged) when the font
// file or a glyph does not load.
bool LayOutSceneTextWithFreeType(GfxSceneContext& context, std::vector<SceneTextGlyph>& glyphs)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool ok = OpenSceneTextFace(context, library, face);
    double pen = kSceneTextLeft;
    for (const char* c = kSceneText; ok && *c != '\0'; ++c)
    {
        ok = FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0;
        if (!ok)
        {
            context.Log("text: FreeType did not render '%c'\n", *c);
            break;
        }
        const FT_GlyphSlot slot = face->glyph;
        SceneTextGlyph glyph;
        glyph.left = int32_t(pen) + slot->bitmap_left;
        glyph.top = int32_t(kSceneTextBaseline) + slot->bitmap_top;
        glyph.width = int32_t(slot->bitmap.width);
        glyph.rows = int32_t(slot->bitmap.rows);
        for (int32_t row = 0; row < glyph.rows; ++row)
            for (int32_t column = 0; column < glyph.width; ++column)
                glyph.coverage.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + column]);
        if (glyph.width > 0 && glyph.rows > 0)
            glyphs.push_back(std::move(glyph));
        pen += std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5);
    }
    CloseSceneTextFace(library, face);
    return ok;
}

bool DrawSceneTextReference(GfxSceneContext& context, ComparedImage& image)
{
    std::vector<SceneTextGlyph> glyphs;
    if (!LayOutSceneTextWithFreeType(context, glyphs))
        return false;
    return DrawGfxSceneEdgedReference(context, kTag, image, [&](double x, double y, uint8_t rgb[3]) {
        const int32_t column = int32_t(std::floor(x)), row = int32_t(std::floor(y));
        double coverage = 0.0;
        for (const SceneTextGlyph& glyph : glyphs)
        {
            const int32_t u = column - glyph.left, v = glyph.top - 1 - row;
            if (u >= 0 && u < glyph.width && v >= 0 && v < glyph.rows)
                coverage = glyph.coverage[size_t(v) * size_t(glyph.width) + size_t(u)] / 255.0;
        }
        const double alpha = coverage * kSceneTextColor[3] / 255.0;
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] =
                uint8_t(std::lround(kSceneTextColor[channel] * alpha + kSceneTextBackground[channel] * (1.0 - alpha)));
        return false;
    });
}

void FinishSceneText(GfxSceneContext&)
{
    SceneTextState& scene = s_SceneText;
    if (scene.text != nullptr)
        DestroyGameObject(*scene.text);
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    TextMeshGenerator::Flush();
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    if (scene.startedFontEngine)
        CleanupFontEngine();
    s_SceneText = SceneTextState();
}
} // namespace

extern const GfxScene kSceneText;
const GfxScene kSceneText = {kTag,
    "one line of a TextMesh in the built-in dynamic font on the font shader under a 1:1 orthographic camera, against "
    "FreeType's own glyph coverage composed on the CPU",
    &RunSceneText, &ReadSceneTextResult, &DrawSceneTextReference, &FinishSceneText, &DrawSceneTextReference};
