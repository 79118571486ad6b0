// Scene "sprites" (GL core and Vulkan, 256 x 256): a 1:1 orthographic camera (size half the window
// height, centred on the window) clearing to black, and SpriteRenderers of a 64 x 64 texture of four
// solid quadrants (red bottom left, green bottom right, blue top left, white top right; point
// filtered), drawn with the built-in flare shader (texture times vertex colour, added onto the black
// background) with the texture set on the material. Sprites are at 100 pixels per unit with their
// pivot at their centre, their GameObjects scaled 50 (a texel half a pixel) unless said otherwise:
//   S1, the full rectangle: at (24, 228), again flipped along x at (60, 228) and tinted
//     (1, 0.5, 0, 1) at (96, 228);
//   S2 at (200, 56), scaled 100, a tight-mesh sprite of a second 64 x 64 texture: the quadrants inside the
//     disc through the texel centres within 32 of the centre, transparent black outside, drawn with
//     a material of its own on that texture; its mesh follows the outline at full detail and must
//     cover every opaque texel ("sprites: tight T vertices V" its setting and vertex count);
//   S4 at (132, 228), a sprite of tag "ui" whose render data key an atlas "ui" places in the right
//     half of a 128 x 64 page (the quadrants; the left half mid grey), drawn with a material on
//     the page: the atlas is registered only when the manager's step asks for the tag through its
//     request ("sprites: atlas requested TAGS bound B" the tags asked and whether the sprite took
//     the atlas);
//   S3, S1 with a border of 16 pixels: sliced at size (2, 1) at (56, 125) (100 x 50 pixels: the
//     corners and edges 8 pixels, the centre's 32 texels stretched) and tiled continuously at size
//     (2.5, 1) at (180.5, 125) (125 x 50 pixels: the corners, the edges and the centre repeated in
//     tiles of their own size from the lower left, the last ones cut);
//   a group G at (55, 180) of the default layer and order 0 with two members drawn by
//     "Sprites/Default" (alpha blended, in the transparent queue, so after every sprite above):
//     r2 at (40, 180), order -5, plain, and r1 at (55, 180), order +5, tinted yellow; r3 at
//     (70, 180), order 1, tinted cyan, outside the group and overlapping r1. The group draws as
//     one unit at its own order 0 (r2, then r1) and r3 after it, on top of r1, although r1's own
//     order would put it over r3 ("sprites: group orders R2 R1 outside R3" the orders inside the
//     group, none for r3);
//   a sprite mask M of S1 at (208, 180), its pixels 192..224 across written into the stencil by
//     "Sprites/Mask", with renderers at order 1 (after every other flare sprite) on its two sides:
//     I at (192, 180), interaction 1 (visible inside the mask), shows only its right half;
//     O at (224, 180), interaction 2 (visible outside the mask), shows only its right half too;
//   1000 copies of S1 scaled 3.125 (2 x 2 pixels, each pixel showing one quadrant) in a 40 x 25
//     grid of 3-pixel cells centred at (9 + 3 i, 9 + 3 j), at order -1 on a layer of their own.
// The camera renders once with only the copies' layer ("sprites: copies draw calls D vertices V
// triangles T batched B": one dynamic batch of 4000 vertices and 6000 indices), then everything.
// "sprites: stats draw calls D batches B" gives the device's counters over the full rendering;
// "sprites: nodes N" the sprite renderers drawn.
//
// The GL frame's reference is the harness's raw GL drawing of the same quads in the same order
// (SceneSpritesDirectGL.h): the mask's quad into the stencil first, the copies, the sprites (slices
// and tiles as quads of their own), the masked pair tested against the stencil, the mask's quad out
// again, then the group's r2 and r1 and last r3, blended by their alpha. The harness's own picture
// (compared on every device) takes the same quads on the CPU: each pixel centre inside a quad
// samples the texel its place selects, times the colour, added or blended, the masked pair only on
// their sides of the mask. Every edge lies on a pixel boundary, so no pixel is left out.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <string>
#include <vector>

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sorting/SortingGroupsManager.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/2D/Sprites/SpriteAtlasData.h"
#include "Runtime/2D/Sprites/SpriteAtlasManager.h"
#include "Runtime/2D/Sprites/SpriteMask.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/RendererUpdateManager.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"
#include "Tests/GfxScene/GfxSceneHarness.h"
#include "Tests/GfxScene/GfxSceneRendererObjectModel.h"
#include "Tests/GfxScene/GfxSceneShaderData.h"
#include "Tests/GfxScene/SceneSpritesDirectGL.h"
#include "Tests/ShaderFixtures/SpriteDefaultFixtureShader.h"
#include "Tests/ShaderFixtures/SpriteMaskFixtureShader.h"

namespace
{
constexpr float kSceneSpritesNear = 0.3f;
constexpr float kSceneSpritesFar = 100.0f;
constexpr float kSceneSpritesBackground[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint32_t kSceneSpritesSolidColor = 2;
constexpr int kSceneSpritesTexture = 64;
constexpr float kSceneSpritesDepth = 10.0f;
// Window pixels a unit at the usual scale (a texel half a pixel).
constexpr float kSceneSpritesScale = 50.0f;
constexpr double kSceneSpritesTopRow = 228.0;
constexpr double kSceneSpritesPlainX = 24.0;
constexpr double kSceneSpritesFlippedX = 60.0;
constexpr double kSceneSpritesTintedX = 96.0;
constexpr float kSceneSpritesTint[4] = {1.0f, 0.5f, 0.0f, 1.0f};
// The disc 1:1 (a texel a pixel): its mesh's edges run between texel centres.
constexpr double kSceneSpritesDiscX = 200.0;
constexpr double kSceneSpritesDiscY = 56.0;
constexpr float kSceneSpritesDiscScale = 100.0f;
constexpr double kSceneSpritesAtlasX = 132.0;
constexpr uint8_t kSceneSpritesPageGrey = 128;
constexpr double kSceneSpritesBorder = 16.0;
constexpr double kSceneSpritesSlicedRow = 125.0;
constexpr double kSceneSpritesSlicedX = 56.0;
constexpr float kSceneSpritesSlicedSize[2] = {2.0f, 1.0f};
constexpr double kSceneSpritesTiledX = 180.5;
constexpr float kSceneSpritesTiledSize[2] = {2.5f, 1.0f};
constexpr double kSceneSpritesMaskX = 208.0;
constexpr double kSceneSpritesMaskY = 180.0;
constexpr double kSceneSpritesInsideX = 192.0;
constexpr double kSceneSpritesOutsideX = 224.0;
constexpr int32_t kSceneSpritesMaskedOrder = 1;
constexpr double kSceneSpritesGroupX = 55.0;
constexpr double kSceneSpritesGroupY = 180.0;
// r2, r1 (the members) and r3 (outside), in the order they draw.
constexpr double kSceneSpritesGroupedX[3] = {40.0, 55.0, 70.0};
constexpr int32_t kSceneSpritesGroupedOrder[3] = {-5, 5, 1};
constexpr float kSceneSpritesGroupedTint[3][4] = {{1, 1, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};
constexpr int kSceneSpritesCopyColumns = 40;
constexpr int kSceneSpritesCopyRows = 25;
constexpr double kSceneSpritesCopyCell = 3.0;
constexpr double kSceneSpritesCopyOrigin[2] = {9.0, 9.0};
constexpr float kSceneSpritesCopyScale = 3.125f;
constexpr int32_t kSceneSpritesCopyOrder = -1;
constexpr uint32_t kSceneSpritesCopyLayer = 9;

struct SceneSpritesState
{
    SceneShaderData data;
    SceneRendererObjectModel objectModel;
    Camera* camera = nullptr;
    Texture2D* texture = nullptr;
    Texture2D* discTexture = nullptr;
    Sprite* disc = nullptr;
    Texture2D* page = nullptr;
    Sprite* packed = nullptr;
    SpriteAtlas* atlas = nullptr;
    Material* pageMaterial = nullptr;
    std::string requestedTags;
    bool madeAtlasManager = false;
    bool requestsWereEnabled = false;
    Sprite* sprite = nullptr;
    Sprite* bordered = nullptr;
    Material* material = nullptr;
    Material* discMaterial = nullptr;
    RenderTexture* target = nullptr;
    std::vector<GameObject*> renderers;
    std::vector<SpriteRenderer*> copies;
    GameObject* mask = nullptr;
    GameObject* group = nullptr;
    Material* groupMaterial = nullptr;
    ScriptMapper* shaderNames = nullptr;
    Object* previousShaderNames = nullptr;
    bool classInitialized = false;
    std::vector<uint8_t> frame;
} s_SceneSprites;

// Quadrants: red bottom left, green bottom right, blue top left, white top right.
void SceneSpritesQuadrant(int32_t x, int32_t y, uint8_t rgb[3])
{
    const bool right = x >= kSceneSpritesTexture / 2;
    const bool top = y >= kSceneSpritesTexture / 2;
    rgb[0] = uint8_t(right == top ? 255 : 0);
    rgb[1] = uint8_t(right ? 255 : 0);
    rgb[2] = uint8_t(top ? 255 : 0);
}

void FillSceneSpritesQuadrants(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
{
    SceneSpritesQuadrant(x, y, texel);
    texel[3] = 255;
}

bool SceneSpritesInDisc(int32_t x, int32_t y)
{
    const double half = kSceneSpritesTexture * 0.5;
    const double dx = x + 0.5 - half, dy = y + 0.5 - half;
    return dx * dx + dy * dy <= half * half;
}

// The quadrants inside the disc; transparent black, which adds nothing, outside.
void SceneSpritesDiscTexel(int32_t x, int32_t y, uint8_t rgba[4])
{
    const bool inside = SceneSpritesInDisc(x, y);
    SceneSpritesQuadrant(x, y, rgba);
    for (int k = 0; k < 3; ++k)
        rgba[k] = inside ? rgba[k] : 0;
    rgba[3] = inside ? 255 : 0;
}

// The atlas page: mid grey on the left, the quadrants on the right.
void SceneSpritesPageTexel(int32_t x, int32_t y, uint8_t rgba[4])
{
    if (x < kSceneSpritesTexture)
        rgba[0] = rgba[1] = rgba[2] = kSceneSpritesPageGrey;
    else
        SceneSpritesQuadrant(x - kSceneSpritesTexture, y, rgba);
    rgba[3] = 255;
}

void FillSceneSpritesPage(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
{
    SceneSpritesPageTexel(x, y, texel);
}

// The managed request's stand-in: the scene's atlas registers when its tag is asked for.
SpriteAtlasRequestResult SceneSpritesRequestAtlas(const core::string& tag, const char*)
{
    SceneSpritesState& scene = s_SceneSprites;
    scene.requestedTags += (scene.requestedTags.empty() ? "" : ",") + std::string(tag.c_str());
    if (scene.atlas != nullptr && tag == scene.atlas->GetTag())
        GetSpriteAtlasManager()->Register(scene.atlas->GetInstanceID());
    return SpriteAtlasRequestResult::kTaken;
}

// S4: the sprite asks for its atlas when its placement is looked up; the manager's step makes the
// request, which registers the atlas and binds the waiting sprite.
bool MakeSceneSpritesAtlas(GfxSceneContext& context, Shader& shader)
{
    SceneSpritesState& scene = s_SceneSprites;
    const int32_t side = kSceneSpritesTexture;
    scene.page = CreateBuiltinTexture2D("SceneSpritesPage", 2 * side, side, kTexFormatRGBA32, &FillSceneSpritesPage, 0, false);
    scene.packed = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
    scene.atlas = static_cast<SpriteAtlas*>(CreateObjectOfType(SpriteAtlas::GetClassTypeRecord()));
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.pageMaterial = MakeGfxSceneColorMaterial(shader, white);
    if (scene.page == nullptr || scene.packed == nullptr || scene.atlas == nullptr || scene.pageMaterial == nullptr)
    {
        context.Log("sprites: the atlas, its page or its sprite could not be made\n");
        return false;
    }
    scene.page->SetFilterMode(0);
    scene.pageMaterial->SetTexture(PropertyNameToId("_FlareTexture"), scene.page);
    if (GetSpriteAtlasManager() == nullptr)
    {
        CreateSpriteAtlasManager();
        scene.madeAtlasManager = true;
    }
    SetSpriteAtlasRequestHook(&SceneSpritesRequestAtlas);
    scene.requestsWereEnabled = GetSpriteAtlasManager()->AreRequestsEnabled();
    GetSpriteAtlasManager()->SetRequestsEnabled(true);

    scene.packed->Reset();
    scene.packed->Initialize(*scene.texture, Rectf(0, 0, float(side), float(side)), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f,
        Vector4f());
    SpriteRenderDataKey key;
    key.first.data[0] = 0x5175;
    scene.packed->SetRenderDataKey(key);
    dynamic_array<core::string> tags(kMemTempAlloc);
    tags.push_back(core::string("ui"));
    scene.packed->SetAtlasTags(tags);
    scene.atlas->SetTag(core::string("ui"));
    SpriteAtlasData placement;
    placement.texture = scene.page->GetInstanceID();
    placement.textureRect = Rectf(float(side), 0, float(side), float(side));
    // Texels per unit across and up, and the pivot's texel in the page.
    placement.uvTransform = Vector4f(100.0f, float(side + side / 2), 100.0f, float(side / 2));
    placement.downscaleMultiplier = 1.0f;
    placement.settingsRaw = kSpriteSettingsPacked;
    scene.atlas->AddPackedSprite(scene.packed->GetInstanceID(), core::string("S4"));
    scene.atlas->AddRenderData(key, placement);
    scene.packed->ApplyLoadedState(0);
    GetSpriteAtlasManager()->Update();
    context.Log("sprites: atlas requested %s bound %d\n", scene.requestedTags.c_str(),
        scene.packed->GetRenderData().m_Texture == scene.page->GetInstanceID() ? 1 : 0);
    return true;
}

void FillSceneSpritesDisc(Texture2D&, uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
{
    SceneSpritesDiscTexel(x, y, texel);
}

SpriteRenderer* AddSceneSprite(GfxSceneContext& context, double x, double y, float scale, Sprite* sprite = nullptr,
    uint32_t layer = 0)
{
    SceneSpritesState& scene = s_SceneSprites;
    GameObject& gameObject = CreateGameObjectWithHideFlags("Sprite", false, 0, {"Transform", "SpriteRenderer"});
    gameObject.SetLayer(layer);
    scene.renderers.push_back(&gameObject);
    auto* renderer = static_cast<SpriteRenderer*>(FindComponentOfType(gameObject, *SpriteRenderer::GetClassTypeRecord()));
    if (renderer == nullptr)
    {
        context.Log("sprites: the SpriteRenderer did not attach\n");
        return nullptr;
    }
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(scene.material->GetInstanceID(), 0);
    renderer->SetSprite((sprite != nullptr ? sprite : scene.sprite)->GetInstanceID());
    Transform& transform = *gameObject.GetTransform();
    transform.SetLocalPosition(Vector3f(float(x), float(y), kSceneSpritesDepth));
    transform.SetLocalScale(Vector3f(scale, scale, 1.0f));
    gameObject.Activate();
    return renderer;
}

// The mask's shared material finds "Sprites/Mask" by name, so the scene names the fixture's shader
// for the run; the masked renderers sort after the rest so that one batch still holds the others.
bool MakeSceneSpritesMask(GfxSceneContext& context)
{
    SceneSpritesState& scene = s_SceneSprites;
    auto* maskShader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureSpriteMask));
    if (maskShader == nullptr || !maskShader->IsSupported())
    {
        context.Log("sprites: Sprites/Mask did not load supported\n");
        return false;
    }
    // The names the finish puts back are read before the scene's own can be left behind.
    FillGlobalManagerTableTypes();
    scene.previousShaderNames = GetGlobalManagerByIndex(kGlobalManagerScriptMapper);
    scene.shaderNames = static_cast<ScriptMapper*>(CreateObjectOfType(ScriptMapper::GetClassTypeRecord()));
    if (scene.shaderNames == nullptr)
    {
        context.Log("sprites: no shader names could be made\n");
        return false;
    }
    scene.shaderNames->GetShaders().Add(maskShader->GetInstanceID(), core::string(kSpriteMaskShaderName));
    SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.shaderNames);
    SetupSpriteMaskGraphics();
    const auto* maskMaterial = dynamic_cast<Material*>(DereferencePPtr(GetSpriteMaskMaterial()));
    if (maskMaterial == nullptr || maskMaterial->GetShader() != maskShader)
    {
        context.Log("sprites: the sprite masks' material is not on Sprites/Mask\n");
        return false;
    }
    scene.mask = &CreateGameObjectWithHideFlags("Mask", false, 0, {"Transform", "SpriteMask"});
    auto* mask = static_cast<SpriteMask*>(FindComponentOfType(*scene.mask, *SpriteMask::GetClassTypeRecord()));
    if (mask == nullptr)
    {
        context.Log("sprites: the SpriteMask did not attach\n");
        return false;
    }
    mask->SetSprite(scene.sprite->GetInstanceID());
    Transform& transform = *scene.mask->GetTransform();
    transform.SetLocalPosition(Vector3f(float(kSceneSpritesMaskX), float(kSceneSpritesMaskY), kSceneSpritesDepth));
    transform.SetLocalScale(Vector3f(kSceneSpritesScale, kSceneSpritesScale, 1.0f));
    scene.mask->Activate();
    SpriteRenderer* inside = AddSceneSprite(context, kSceneSpritesInsideX, kSceneSpritesMaskY, kSceneSpritesScale);
    SpriteRenderer* outside = AddSceneSprite(context, kSceneSpritesOutsideX, kSceneSpritesMaskY, kSceneSpritesScale);
    if (inside == nullptr || outside == nullptr)
        return false;
    inside->SetMaskInteraction(1);
    outside->SetMaskInteraction(2);
    inside->SetSortingOrder(kSceneSpritesMaskedOrder);
    outside->SetSortingOrder(kSceneSpritesMaskedOrder);
    DispatchTransformChanges(GetRendererRegistry());
    return true;
}

// G: the members are re-parented under the group before its GameObject is activated, so the
// group's first update (which the scene runs itself before rendering, where the player loop's
// entry would) orders them.
bool MakeSceneSpritesGroup(GfxSceneContext& context)
{
    SceneSpritesState& scene = s_SceneSprites;
    auto* shader = dynamic_cast<Shader*>(scene.data.LoadFixtureObject(kShaderFixtureSpriteDefault));
    if (shader == nullptr || !shader->IsSupported())
    {
        context.Log("sprites: Sprites/Default did not load supported\n");
        return false;
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.groupMaterial = MakeGfxSceneColorMaterial(*shader, white);
    if (scene.groupMaterial == nullptr)
        return false;
    scene.groupMaterial->SetTexture(PropertyNameToId("_MainTex"), scene.texture);
    scene.group = &CreateGameObjectWithHideFlags("Group", false, 0, {"Transform", "SortingGroup"});
    auto* group = static_cast<SortingGroup*>(FindComponentOfType(*scene.group, *SortingGroup::GetClassTypeRecord()));
    if (group == nullptr)
    {
        context.Log("sprites: the SortingGroup did not attach\n");
        return false;
    }
    scene.group->GetTransform()->SetLocalPosition(
        Vector3f(float(kSceneSpritesGroupX), float(kSceneSpritesGroupY), kSceneSpritesDepth));
    for (int k = 0; k < 3; ++k)
    {
        SpriteRenderer* renderer = AddSceneSprite(context, kSceneSpritesGroupedX[k], kSceneSpritesGroupY, kSceneSpritesScale);
        if (renderer == nullptr)
            return false;
        renderer->SetMaterial(scene.groupMaterial->GetInstanceID(), 0);
        renderer->SetSortingOrder(kSceneSpritesGroupedOrder[k]);
        const float* tint = kSceneSpritesGroupedTint[k];
        renderer->SetColor(ColorRGBAf(tint[0], tint[1], tint[2], tint[3]));
        if (k < 2 && !renderer->GetGameObjectPtr()->GetTransform()->SetParent(scene.group->GetTransform(),
                         Transform::kWorldPositionStays))
        {
            context.Log("sprites: a group member could not be re-parented\n");
            return false;
        }
    }
    scene.group->Activate();
    DispatchTransformChanges(GetRendererRegistry());
    return true;
}

bool MakeSceneSpritesObjects(GfxSceneContext& context)
{
    SceneSpritesState& scene = s_SceneSprites;
    auto* shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string("Internal-Flare.shader")));
    scene.texture = CreateBuiltinTexture2D("SceneSpritesQuadrants", kSceneSpritesTexture, kSceneSpritesTexture,
        kTexFormatRGBA32, &FillSceneSpritesQuadrants, 0, false);
    if (shader == nullptr || scene.texture == nullptr)
    {
        context.Log("sprites: the built-in flare shader or the texture did not load\n");
        return false;
    }
    scene.texture->SetFilterMode(0);
    scene.discTexture = CreateBuiltinTexture2D("SceneSpritesDisc", kSceneSpritesTexture, kSceneSpritesTexture, kTexFormatRGBA32,
        &FillSceneSpritesDisc, 0, false);
    if (scene.discTexture == nullptr)
    {
        context.Log("sprites: the disc texture did not load\n");
        return false;
    }
    scene.discTexture->SetFilterMode(0);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    scene.material = MakeGfxSceneColorMaterial(*shader, white);
    scene.sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
    scene.bordered = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
    scene.disc = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
    if (scene.material == nullptr || scene.sprite == nullptr || scene.bordered == nullptr || scene.disc == nullptr)
    {
        context.Log("sprites: the material or the sprite could not be made\n");
        return false;
    }
    scene.material->SetTexture(PropertyNameToId("_FlareTexture"), scene.texture);
    // The flare shader reads its texture from the material: the disc has a material of its own.
    scene.discMaterial = MakeGfxSceneColorMaterial(*shader, white);
    if (scene.discMaterial == nullptr)
        return false;
    scene.discMaterial->SetTexture(PropertyNameToId("_FlareTexture"), scene.discTexture);
    if (!MakeSceneSpritesAtlas(context, *shader))
        return false;
    scene.sprite->Reset();
    scene.sprite->ApplyLoadedState(4);
    scene.sprite->Initialize(*scene.texture, Rectf(0, 0, float(kSceneSpritesTexture), float(kSceneSpritesTexture)),
        Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f());
    const float border = float(kSceneSpritesBorder);
    scene.bordered->Reset();
    scene.bordered->ApplyLoadedState(4);
    scene.bordered->Initialize(*scene.texture, Rectf(0, 0, float(kSceneSpritesTexture), float(kSceneSpritesTexture)),
        Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f, Vector4f(border, border, border, border));
    scene.disc->Reset();
    scene.disc->ApplyLoadedState(4);
    scene.disc->Initialize(*scene.discTexture, Rectf(0, 0, float(kSceneSpritesTexture), float(kSceneSpritesTexture)),
        Vector2f(0.5f, 0.5f), 0, 1, 100.0f, 1.0f, Vector4f());
    context.Log("sprites: tight %d vertices %u\n", scene.disc->IsTightMesh() ? 1 : 0,
        scene.disc->GetRenderData().GetGeometry().m_VertexData.GetVertexCount());

    const double halfWidth = context.width * 0.5, halfHeight = context.height * 0.5;
    const GfxSceneCubeView view = {{{halfWidth, halfHeight, 0.0}, {0.0, 1.0, 0.0}, 0.0, 1.0}, 60.0f};
    scene.camera = &MakeGfxSceneCubeCamera("Main", 0.0f, kSceneSpritesSolidColor, 0, kSceneSpritesBackground, view,
        kSceneSpritesNear, kSceneSpritesFar);
    scene.camera->SetOrthographic(true);
    scene.camera->SetOrthographicSize(float(halfHeight));
    // The window has no stencil on GL: the camera draws into a target with one (depth 24, stencil
    // 8), copied to the window afterwards.
    scene.target = static_cast<RenderTexture*>(CreateObjectOfType(RenderTexture::GetClassTypeRecord()));
    RenderTextureDescriptor desc;
    desc.width = context.width;
    desc.height = context.height;
    desc.depthFormat = kDepthFormat24;
    scene.target->SetRenderTextureDesc(desc);
    scene.target->ApplyLoadedState(0);
    scene.camera->SetTargetTexture(scene.target);
    scene.camera->GetGameObjectPtr()->Activate();

    const double row = kSceneSpritesTopRow;
    const float scale = kSceneSpritesScale;
    SpriteRenderer* plain = AddSceneSprite(context, kSceneSpritesPlainX, row, scale);
    SpriteRenderer* flipped = AddSceneSprite(context, kSceneSpritesFlippedX, row, scale);
    SpriteRenderer* tinted = AddSceneSprite(context, kSceneSpritesTintedX, row, scale);
    SpriteRenderer* disc = AddSceneSprite(context, kSceneSpritesDiscX, kSceneSpritesDiscY, kSceneSpritesDiscScale, scene.disc);
    SpriteRenderer* packed = AddSceneSprite(context, kSceneSpritesAtlasX, row, scale, scene.packed);
    SpriteRenderer* sliced = AddSceneSprite(context, kSceneSpritesSlicedX, kSceneSpritesSlicedRow, scale, scene.bordered);
    SpriteRenderer* tiled = AddSceneSprite(context, kSceneSpritesTiledX, kSceneSpritesSlicedRow, scale, scene.bordered);
    if (plain == nullptr || flipped == nullptr || tinted == nullptr || disc == nullptr || packed == nullptr || sliced == nullptr ||
        tiled == nullptr)
        return false;
    disc->SetMaterial(scene.discMaterial->GetInstanceID(), 0);
    packed->SetMaterial(scene.pageMaterial->GetInstanceID(), 0);
    flipped->SetFlipX(true);
    tinted->SetColor(ColorRGBAf(kSceneSpritesTint[0], kSceneSpritesTint[1], kSceneSpritesTint[2], kSceneSpritesTint[3]));
    // The draw mode keeps the world size: the scale goes back before the size is set.
    for (auto [renderer, mode, size] : {std::tuple(sliced, kSpriteDrawModeSliced, kSceneSpritesSlicedSize),
             std::tuple(tiled, kSpriteDrawModeTiled, kSceneSpritesTiledSize)})
    {
        renderer->SetDrawMode(mode);
        renderer->GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(scale, scale, 1.0f));
        renderer->SetSize(Vector2f(size[0], size[1]));
    }
    for (int j = 0; j < kSceneSpritesCopyRows; ++j)
        for (int i = 0; i < kSceneSpritesCopyColumns; ++i)
        {
            SpriteRenderer* copy = AddSceneSprite(context, kSceneSpritesCopyOrigin[0] + kSceneSpritesCopyCell * i,
                kSceneSpritesCopyOrigin[1] + kSceneSpritesCopyCell * j, kSceneSpritesCopyScale, nullptr, kSceneSpritesCopyLayer);
            if (copy == nullptr)
                return false;
            copy->SetSortingOrder(kSceneSpritesCopyOrder);
            scene.copies.push_back(copy);
        }
    return MakeSceneSpritesMask(context) && MakeSceneSpritesGroup(context);
}

// The 12-bit orders the group gave its members (in r2, r1, r3 order); "none" outside any group.
void LogSceneSpritesGroupOrders(GfxSceneContext& context)
{
    SceneSpritesState& scene = s_SceneSprites;
    std::string orders;
    const size_t first = scene.renderers.size() - 3;
    for (size_t k = 0; k < 3; ++k)
    {
        const auto* renderer = static_cast<const SpriteRenderer*>(
            FindComponentOfType(*scene.renderers[first + k], *SpriteRenderer::GetClassTypeRecord()));
        const bool grouped = renderer->GetSortingGroupID(0) != kSortingGroupNone;
        orders += (k == 2 ? " outside " : k == 1 ? " " : "") +
            (grouped ? std::to_string(renderer->GetSortingGroupOrder(0)) : std::string("none"));
    }
    context.Log("sprites: group orders %s\n", orders.c_str());
}

// What the device-object lists tell the sprites (their stencil states forgotten, the sliced and
// tiled meshes' buffers given back, then the states made again) must leave the next frame as the
// first: "sprites: frame after the device objects came back: same" or the count of bytes that differ.
bool DrawSceneSpritesAfterDeviceObjectsCameBack(GfxSceneContext& context)
{
    SceneSpritesState& scene = s_SceneSprites;
    GfxDevice& device = *context.device;
    ReleaseDeviceObjects();
    RecreateDeviceObjects();
    BeginSceneBackBufferFrame(context, device);
    GetRenderManager()->RenderOffscreenCameras();
    Blit(GetGlobalShaderState(), scene.target, nullptr, 0);
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    std::vector<uint8_t> again;
    const bool ended = EndSceneFrame(context, device, context.deviceName == "vulkan", "sprites", again);
    device.FinishRendering();
    size_t differing = std::max(again.size(), scene.frame.size());
    if (again.size() == scene.frame.size())
    {
        differing = 0;
        for (size_t i = 0; i < again.size(); ++i)
            differing += again[i] != scene.frame[i] ? 1 : 0;
    }
    if (differing == 0)
        context.Log("sprites: frame after the device objects came back: same\n");
    else
        context.Log("sprites: frame after the device objects came back: %zu bytes differ\n", differing);
    return ended;
}

bool RunSceneSprites(GfxSceneContext& context)
{
    SceneSpritesState& scene = s_SceneSprites;
    const bool vulkan = context.deviceName == "vulkan";
    if (StartGfxSceneCubeScene(context, "sprites", scene.data, scene.objectModel) == nullptr)
        return false;
    // As the player's start-up does for every class: the sprite renderer's callbacks.
    SpriteRenderer::InitializeClass();
    SpriteMask::InitializeClass();
    SortingGroup::InitializeClass();
    scene.classInitialized = true;
    if (!MakeSceneSpritesObjects(context))
        return false;
    SortingGroupsManager* groups = SortingGroupsManager::Get();
    if (groups == nullptr)
    {
        context.Log("sprites: no sorting group manager\n");
        return false;
    }
    // Player-loop entry 91's work: the members' orders and the root group's record.
    groups->Update();
    LogSceneSpritesGroupOrders(context);
    GfxDevice& device = *context.device;
    BeginSceneBackBufferFrame(context, device);
    // A threaded device's worker counts the draws; the counters run on from the frame's start.
    GfxDevice* executing = GetExecutingGfxDevice();
    GfxDevice& counting = executing != nullptr ? *executing : device;
    // The copies alone first: their layer only, counted once the device has drawn them.
    const GfxDeviceStatCounters start = counting.GetFrameStats().GetCounters();
    scene.camera->SetCullingMask(1u << kSceneSpritesCopyLayer);
    device.BeginFrameStats();
    GetRenderManager()->RenderOffscreenCameras();
    device.EndFrameStats();
    device.WaitOnCPUFence(device.InsertCPUFence());
    const GfxDeviceStatCounters before = counting.GetFrameStats().GetCounters();
    context.Log("sprites: copies draw calls %d vertices %lld triangles %lld batched %d\n", before.m_DrawCalls - start.m_DrawCalls,
        static_cast<long long>(before.m_Vertices - start.m_Vertices),
        static_cast<long long>(before.m_Triangles - start.m_Triangles),
        before.m_DynamicBatchedDrawCalls - start.m_DynamicBatchedDrawCalls);
    scene.camera->SetCullingMask(~0u);
    device.BeginFrameStats();
    GetRenderManager()->RenderOffscreenCameras();
    device.EndFrameStats();
    Blit(GetGlobalShaderState(), scene.target, nullptr, 0);
    RenderTexture::SetActive(nullptr);
    device.SetViewport(RectInt {0, 0, context.width, context.height});
    const bool ended = EndSceneFrame(context, device, vulkan, "sprites", scene.frame);
    device.FinishRendering();
    const GfxDeviceStatCounters& after = counting.GetFrameStats().GetCounters();
    context.Log("sprites: nodes %d masks %d\n", int(scene.renderers.size()), scene.mask != nullptr ? 1 : 0);
    context.Log("sprites: stats draw calls %d batches %d\n", after.m_DrawCalls - before.m_DrawCalls,
        after.m_Batches - before.m_Batches);
    return ended && DrawSceneSpritesAfterDeviceObjectsCameBack(context);
}

bool ReadSceneSpritesResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ImageFromBottomUpRows(s_SceneSprites.frame, context.width, context.height);
    return true;
}

// A quad of `width` x `height` pixels from (left, bottom) over the texture places u0..u1, v0..v1.
SceneSpriteQuad SceneSpritesQuad(double left, double bottom, double width, double height, float u0, float u1, float v0, float v1,
    SceneSpriteStencilStep stencil = kSceneSpriteStencilNone)
{
    const float x0 = float(left), x1 = float(left + width), y0 = float(bottom), y1 = float(bottom + height);
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, {255, 255, 255, 255}, stencil, 0,
        false};
}

// A quad of S1 (or another full-texture sprite) of `side` pixels centred at (x, y).
SceneSpriteQuad SceneSpritesCentred(double x, double y, double side, SceneSpriteStencilStep stencil = kSceneSpriteStencilNone)
{
    return SceneSpritesQuad(x - side * 0.5, y - side * 0.5, side, side, 0, 1, 0, 1, stencil);
}

// One piece along an axis of S3: where it starts and how long it is in pixels, and the texture
// places it shows.
struct SceneSpritesPiece
{
    double start;
    double length;
    float t0;
    float t1;
};

// An axis of S3 of `length` pixels from `start`: the two borders 1:1 and the centre between them,
// stretched when sliced; when tiled, the centre in tiles of its own size from the start, the last
// one cut.
std::vector<SceneSpritesPiece> SceneSpritesAxis(double start, double length, bool tiled)
{
    const double pixelsPerTexel = kSceneSpritesScale / 100.0;
    const double side = kSceneSpritesTexture, border = kSceneSpritesBorder * pixelsPerTexel;
    const float edge = float(kSceneSpritesBorder / side);
    const double middle = length - 2 * border;
    std::vector<SceneSpritesPiece> pieces = {{start, border, 0, edge}};
    if (!tiled)
        pieces.push_back({start + border, middle, edge, 1 - edge});
    else
    {
        const double tile = (side - 2 * kSceneSpritesBorder) * pixelsPerTexel;
        for (double at = 0; at < middle; at += tile)
        {
            const double piece = std::min(tile, middle - at);
            pieces.push_back({start + border + at, piece, edge, float(edge + (1 - 2 * edge) * piece / tile)});
        }
    }
    pieces.push_back({start + length - border, border, 1 - edge, 1});
    return pieces;
}

void AddSceneSpritesBordered(std::vector<SceneSpriteQuad>& quads, double x, double y, const float size[2], bool tiled)
{
    const double width = size[0] * kSceneSpritesScale, height = size[1] * kSceneSpritesScale;
    for (const SceneSpritesPiece& row : SceneSpritesAxis(y - height * 0.5, height, tiled))
        for (const SceneSpritesPiece& column : SceneSpritesAxis(x - width * 0.5, width, tiled))
            quads.push_back(SceneSpritesQuad(column.start, row.start, column.length, row.length, column.t0, column.t1, row.t0, row.t1));
}

// The quads in the order the camera draws the sprites: the mask's first end (its key sorts before
// every renderer's), the copies at order -1, the other flare sprites at order 0, the masked pair at
// order 1, the mask's last end; then the transparent queue: the group at order 0 (r2, r1) and r3
// at order 1.
std::vector<SceneSpriteQuad> SceneSpritesQuads()
{
    const double side = kSceneSpritesTexture * kSceneSpritesScale / 100.0;
    std::vector<SceneSpriteQuad> quads;
    const SceneSpriteQuad mask = SceneSpritesCentred(kSceneSpritesMaskX, kSceneSpritesMaskY, side, kSceneSpriteStencilMaskAdd);
    quads.push_back(mask);
    const double copySide = kSceneSpritesTexture * kSceneSpritesCopyScale / 100.0;
    for (int j = 0; j < kSceneSpritesCopyRows; ++j)
        for (int i = 0; i < kSceneSpritesCopyColumns; ++i)
            quads.push_back(SceneSpritesCentred(kSceneSpritesCopyOrigin[0] + kSceneSpritesCopyCell * i,
                kSceneSpritesCopyOrigin[1] + kSceneSpritesCopyCell * j, copySide));
    const double row = kSceneSpritesTopRow;
    quads.push_back(SceneSpritesCentred(kSceneSpritesPlainX, row, side));
    SceneSpriteQuad flipped = SceneSpritesCentred(kSceneSpritesFlippedX, row, side);
    for (float(&place)[2] : flipped.places)
        place[0] = 1 - place[0];
    quads.push_back(flipped);
    SceneSpriteQuad tinted = SceneSpritesCentred(kSceneSpritesTintedX, row, side);
    for (int k = 0; k < 4; ++k)
        tinted.color[k] = uint8_t(std::lround(kSceneSpritesTint[k] * 255.0));
    quads.push_back(tinted);
    // The disc over the whole rectangle: its transparent texels add nothing, as outside its mesh.
    SceneSpriteQuad disc = SceneSpritesCentred(kSceneSpritesDiscX, kSceneSpritesDiscY, kSceneSpritesTexture * kSceneSpritesDiscScale / 100.0);
    disc.texture = 1;
    quads.push_back(disc);
    // The packed sprite over the page's right half.
    SceneSpriteQuad packed = SceneSpritesQuad(kSceneSpritesAtlasX - side * 0.5, row - side * 0.5, side, side, 0.5f, 1, 0, 1);
    packed.texture = 2;
    quads.push_back(packed);
    AddSceneSpritesBordered(quads, kSceneSpritesSlicedX, kSceneSpritesSlicedRow, kSceneSpritesSlicedSize, false);
    AddSceneSpritesBordered(quads, kSceneSpritesTiledX, kSceneSpritesSlicedRow, kSceneSpritesTiledSize, true);
    quads.push_back(SceneSpritesCentred(kSceneSpritesInsideX, kSceneSpritesMaskY, side, kSceneSpriteStencilInside));
    quads.push_back(SceneSpritesCentred(kSceneSpritesOutsideX, kSceneSpritesMaskY, side, kSceneSpriteStencilOutside));
    SceneSpriteQuad unmask = mask;
    unmask.stencil = kSceneSpriteStencilMaskRemove;
    quads.push_back(unmask);
    for (int k = 0; k < 3; ++k)
    {
        SceneSpriteQuad grouped = SceneSpritesCentred(kSceneSpritesGroupedX[k], kSceneSpritesGroupY, side);
        for (int c = 0; c < 4; ++c)
            grouped.color[c] = uint8_t(std::lround(kSceneSpritesGroupedTint[k][c] * 255.0));
        grouped.alphaBlended = true;
        quads.push_back(grouped);
    }
    return quads;
}

// The texel of texture `texture` (as the quads number them) at place (u, v).
void SceneSpritesSample(uint8_t texture, double u, double v, uint8_t rgba[4])
{
    const int32_t width = texture == 2 ? 2 * kSceneSpritesTexture : kSceneSpritesTexture;
    const int32_t x = std::clamp(int32_t(std::floor(u * width)), 0, width - 1);
    const int32_t y = std::clamp(int32_t(std::floor(v * kSceneSpritesTexture)), 0, kSceneSpritesTexture - 1);
    if (texture == 1)
        SceneSpritesDiscTexel(x, y, rgba);
    else if (texture == 2)
        SceneSpritesPageTexel(x, y, rgba);
    else
    {
        SceneSpritesQuadrant(x, y, rgba);
        rgba[3] = 255;
    }
}

// The quads on the CPU: each pixel centre inside a quad (they are upright rectangles) samples the
// texel its place selects, times the quad's colour (bytes, rounded as the target stores them),
// added to the pixel or blended over it by its alpha; the mask's quads count in a stencil that the
// masked quads test.
bool DrawSceneSpritesPicture(GfxSceneContext& context, ComparedImage& image)
{
    const std::vector<SceneSpriteQuad> quads = SceneSpritesQuads();
    return DrawGfxSceneEdgedReference(context, "sprites", image, [&](double x, double y, uint8_t rgb[3]) {
        double pixel[3] = {0, 0, 0};
        int stencil = 0;
        for (const SceneSpriteQuad& quad : quads)
        {
            const float* low = quad.corners[0];
            const float* high = quad.corners[2];
            if (x < low[0] || x >= high[0] || y < low[1] || y >= high[1])
                continue;
            if (quad.stencil == kSceneSpriteStencilMaskAdd || quad.stencil == kSceneSpriteStencilMaskRemove)
            {
                stencil += quad.stencil == kSceneSpriteStencilMaskAdd ? 1 : -1;
                continue;
            }
            if ((quad.stencil == kSceneSpriteStencilInside && stencil < 1) || (quad.stencil == kSceneSpriteStencilOutside && stencil != 0))
                continue;
            const double s = (x - low[0]) / (high[0] - low[0]), t = (y - low[1]) / (high[1] - low[1]);
            const double u = quad.places[0][0] + (quad.places[2][0] - quad.places[0][0]) * s;
            const double v = quad.places[0][1] + (quad.places[2][1] - quad.places[0][1]) * t;
            uint8_t texel[4];
            SceneSpritesSample(quad.texture, u, v, texel);
            const double alpha = texel[3] / 255.0 * quad.color[3] / 255.0;
            for (int c = 0; c < 3; ++c)
            {
                const double source = std::round(texel[c] * double(quad.color[c]) / 255.0);
                pixel[c] = quad.alphaBlended ? source * alpha + pixel[c] * (1 - alpha) : std::min(255.0, pixel[c] + source);
            }
        }
        for (int c = 0; c < 3; ++c)
            rgb[c] = uint8_t(std::lround(pixel[c]));
        return false;
    });
}

bool DrawSceneSpritesReference(GfxSceneContext& context, ComparedImage& image)
{
    const int32_t side = kSceneSpritesTexture;
    std::vector<SceneSpritesDirectGLTexture> textures(3, {side, side, std::vector<uint8_t>(size_t(side) * side * 4)});
    textures[2].width = 2 * side;
    textures[2].texels.resize(size_t(2 * side) * side * 4);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < 2 * side; ++x)
        {
            SceneSpritesPageTexel(x, y, &textures[2].texels[(size_t(y) * 2 * side + x) * 4]);
            if (x >= side)
                continue;
            const size_t at = (size_t(y) * side + x) * 4;
            SceneSpritesQuadrant(x, y, &textures[0].texels[at]);
            textures[0].texels[at + 3] = 255;
            SceneSpritesDiscTexel(x, y, &textures[1].texels[at]);
        }
    return DrawSceneSpritesDirectGL(context, SceneSpritesQuads(), textures, image);
}

void FinishSceneSprites(GfxSceneContext&)
{
    SceneSpritesState& scene = s_SceneSprites;
    for (GameObject* renderer : scene.renderers)
        DestroyGameObject(*renderer);
    // The members went with the renderers above.
    if (scene.group != nullptr)
        DestroyGameObject(*scene.group);
    if (scene.mask != nullptr)
        DestroyGameObject(*scene.mask);
    if (Material* maskMaterial = dynamic_cast<Material*>(DereferencePPtr(GetSpriteMaskMaterial())))
        DestroyObjectInstance(maskMaterial);
    if (scene.shaderNames != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerScriptMapper, scene.previousShaderNames);
        DestroyObjectInstance(scene.shaderNames);
    }
    if (scene.camera != nullptr)
        DestroyGameObject(*scene.camera->GetGameObjectPtr());
    if (scene.sprite != nullptr)
        DestroyObjectInstance(scene.sprite);
    if (scene.bordered != nullptr)
        DestroyObjectInstance(scene.bordered);
    if (scene.disc != nullptr)
        DestroyObjectInstance(scene.disc);
    for (Object* object : {static_cast<Object*>(scene.packed), static_cast<Object*>(scene.atlas),
             static_cast<Object*>(scene.pageMaterial), static_cast<Object*>(scene.page)})
        if (object != nullptr)
            DestroyObjectInstance(object);
    if (scene.atlas != nullptr)
    {
        SetSpriteAtlasRequestHook(nullptr);
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
            manager->SetRequestsEnabled(scene.requestsWereEnabled);
    }
    // The manager keeps a destroyed atlas listed until a lookup meets it, and the storage of the
    // tags it asked for: the scene leaves a new manager, as runtime initialisation makes one.
    if (SpriteAtlasManager* manager = GetSpriteAtlasManager(); manager != nullptr)
    {
        const bool requestsEnabled = manager->AreRequestsEnabled();
        DestroySpriteAtlasManager();
        if (!scene.madeAtlasManager)
        {
            CreateSpriteAtlasManager();
            GetSpriteAtlasManager()->SetRequestsEnabled(requestsEnabled);
        }
    }
    if (scene.discTexture != nullptr)
        DestroyObjectInstance(scene.discTexture);
    if (scene.material != nullptr)
        DestroyObjectInstance(scene.material);
    if (scene.discMaterial != nullptr)
        DestroyObjectInstance(scene.discMaterial);
    if (scene.groupMaterial != nullptr)
        DestroyObjectInstance(scene.groupMaterial);
    if (scene.target != nullptr)
        DestroyObjectInstance(scene.target);
    if (scene.texture != nullptr)
        DestroyObjectInstance(scene.texture);
    for (int32_t kind : {kBlitMaterialCopy, kBlitMaterialCopyDepth})
        if (Material* material = GetBlitMaterial(kind))
            DestroyObjectInstance(material);
    ForgetBlitMaterials();
    if (scene.classInitialized)
    {
        SortingGroup::CleanupClass();
        SpriteMask::CleanupClass();
        SpriteRenderer::CleanupClass();
    }
    StopGfxSceneRenderer({}, scene.objectModel, scene.data);
    // As the engine's graphics clean-up does: the global properties (1 MiB of values) go with the
    // scene that made them.
    DestroyGlobalShaderState();
    s_SceneSprites = SceneSpritesState();
}
} // namespace

extern const GfxScene kSceneSprites;
const GfxScene kSceneSprites = {"sprites",
    "at 256 x 256, sprite renderers of a quadrant texture (full rect: plain, flipped and tinted; a tight disc; bordered: "
    "sliced and tiled; one from an atlas; 1000 small copies, one dynamic batch) under a 1:1 orthographic camera, a sprite "
    "mask with a renderer visible inside it and one outside, and a sorting group whose two members draw as one unit under "
    "an outside renderer that overlaps them; the reference is the harness's raw GL drawing of the same quads and stencil "
    "(on Vulkan its CPU picture of the same quads)",
    &RunSceneSprites, &ReadSceneSpritesResult, &DrawSceneSpritesReference, &FinishSceneSprites,
    &DrawSceneSpritesPicture, false};
