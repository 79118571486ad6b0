// What the sprites subsystem installs into the seams of the layers below it, at runtime
// initialisation, and withdraws at clean-up: the script operations of sprites, sprite renderers
// and atlases, the splash's logo sprite and render data, a sprite's geometry and a renderer's
// sprite for RectTransform fitting, and the texture reloads' refresh of every sprite.
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/2D/Sprites/SpriteAtlasManager.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/SpriteServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"
#include "Runtime/Rendering/Meshes/MeshBuffers.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Sprites/SpriteAtlasScriptOperations.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureReloadHooks.h"

namespace
{
// Tests the type record before casting, so an object of another class yields null instead of a
// wrongly typed pointer. It takes a const reference and strips const from the result, which lets
// read-only and modifying callers share one helper; a caller holding a const object must keep to
// reads.
Sprite* AsSprite(const Object& object)
{
    return object.IsDerivedFrom(*Sprite::GetClassTypeRecord()) ? const_cast<Sprite*>(static_cast<const Sprite*>(&object))
                                                                : nullptr;
}

SpriteRenderer* AsRenderer(const Object& object)
{
    return object.IsDerivedFrom(*SpriteRenderer::GetClassTypeRecord())
        ? const_cast<SpriteRenderer*>(static_cast<const SpriteRenderer*>(&object))
        : nullptr;
}

// Returns 0 for a component that is not a sprite renderer, so the caller gets an ID in either case
// and needs no type test of its own.
int32_t GetRendererSprite(const Component& component)
{
    const SpriteRenderer* renderer = AsRenderer(component);
    return renderer != nullptr ? renderer->GetSpriteInstanceID() : 0;
}

SpriteAtlas* AsAtlas(const Object& object)
{
    return object.IsDerivedFrom(*SpriteAtlas::GetClassTypeRecord())
        ? const_cast<SpriteAtlas*>(static_cast<const SpriteAtlas*>(&object))
        : nullptr;
}

// Holds no state and forwards to the object passed in. The sprite half tests the type itself and
// falls back to null, false or a default value. The renderer half dereferences the result of
// AsRenderer directly, so calling it on anything but a sprite renderer dereferences null.
class SpriteScriptOperationsImplementation final : public SpriteScriptOperations
{
public:
    // On false, the values are left exactly as the caller passed them, so they may be read only
    // after a true result.
    bool GetSpriteValues(const Object& object, SpriteScriptValues& values) override
    {
        const Sprite* sprite = AsSprite(object);
        if (sprite == nullptr)
            return false;
        const SpriteRenderData& data = sprite->GetRenderData();
        values.rect = sprite->GetRect();
        values.pivot = sprite->GetPivot();
        values.border = sprite->GetBorder();
        values.pixelsPerUnit = sprite->GetPixelsToUnits();
        // The texture references are copied as stored and not resolved here, so this call succeeds
        // even for a sprite without a texture.
        values.textureID = data.m_Texture;
        values.alphaTextureID = data.m_AlphaTexture;
        values.textureRect = data.m_TextureRect;
        values.textureRectOffset = data.m_TextureRectOffset;
        // The cast keeps only the low eight bits of the raw settings; a raw value of 0x141 would
        // arrive as 0x41.
        values.settings = uint8_t(data.m_SettingsRaw);
        return true;
    }
    Object* NewSprite() override { return CreateObjectOfType(Sprite::GetClassTypeRecord()); }
    // The integer outline detail is converted to the float that the sprite expects. The unnamed
    // last flag is ignored, and an object that is not a sprite is left alone without any report.
    void Initialize(Object& sprite, Texture2D& texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude,
        int32_t meshType, float pixelsPerUnit, int32_t outlineDetail, const Vector4f& border, bool) override
    {
        if (Sprite* target = AsSprite(sprite))
            target->Initialize(texture, rect, pivot, extrude, meshType, pixelsPerUnit, float(outlineDetail), border);
    }
    AABB GetBounds(Object& sprite) override
    {
        const Sprite* target = AsSprite(sprite);
        return target != nullptr ? target->GetBounds() : AABB::zero;
    }
    // False covers two cases that the caller cannot tell apart: the object is no sprite, or the
    // sprite's own update returned false.
    bool UpdateRenderDataUV(Object& sprite) override
    {
        Sprite* target = AsSprite(sprite);
        return target != nullptr && target->UpdateRenderData(false);
    }
    // The acquired pointer is handed on as it comes and nothing here releases it, so that stays
    // with the caller. Null is the answer for an object that is not a sprite.
    SharedMeshGeometry* AcquireSharedGeometry(Object& sprite) override
    {
        const Sprite* target = AsSprite(sprite);
        return target != nullptr ? target->GetRenderData().AcquireSharedGeometry() : nullptr;
    }
    void OverrideGeometry(Object& sprite, const Vector2f* vertices, int32_t vertexCount, const uint16_t* indices,
        int32_t indexCount) override
    {
        // Negative counts are refused before the casts below, because converting to unsigned would
        // turn -1 into 4294967295 elements to read.
        if (Sprite* target = AsSprite(sprite); target != nullptr && vertexCount >= 0 && indexCount >= 0)
            target->OverrideGeometry(vertices, uint32_t(vertexCount), indices, uint32_t(indexCount));
    }
    // This and the next two calls return a default-constructed vector for an object that is not a
    // sprite, so the result alone does not show whether the type matched.
    Vector4f GetInnerUV(Object& sprite) override { return AsSprite(sprite) ? AsSprite(sprite)->GetInnerUV() : Vector4f(); }
    Vector4f GetOuterUV(Object& sprite) override { return AsSprite(sprite) ? AsSprite(sprite)->GetOuterUV() : Vector4f(); }
    Vector4f GetPadding(Object& sprite) override { return AsSprite(sprite) ? AsSprite(sprite)->GetPadding() : Vector4f(); }

    // Sprite renderers. The bindings ask IsSpriteRenderer first and call the rest only on one.
    bool IsSpriteRenderer(const Object& object) override { return AsRenderer(object) != nullptr; }
    // The braces fill RendererFields by position, so the colour must stay before the mask
    // interaction if that struct is reordered.
    RendererFields GetRendererFields(Object& renderer) override
    {
        SpriteRenderer& target = *AsRenderer(renderer);
        return RendererFields{target.GetColorField(), target.GetMaskInteractionField()};
    }
    int32_t GetDrawMode(Object& renderer) override { return AsRenderer(renderer)->GetDrawMode(); }
    void SetDrawMode(Object& renderer, int32_t mode) override { AsRenderer(renderer)->SetDrawMode(mode); }
    bool ShouldSupportTiling(Object& renderer) override { return AsRenderer(renderer)->ShouldSupportTiling(); }
    Vector2f GetSize(Object& renderer) override { return AsRenderer(renderer)->GetSize(); }
    void SetSize(Object& renderer, const Vector2f& size) override { AsRenderer(renderer)->SetSize(size); }
    float GetAdaptiveModeThreshold(Object& renderer) override { return AsRenderer(renderer)->GetAdaptiveModeThreshold(); }
    void SetAdaptiveModeThreshold(Object& renderer, float threshold) override
    {
        AsRenderer(renderer)->SetAdaptiveModeThreshold(threshold);
    }
    int32_t GetTileMode(Object& renderer) override { return AsRenderer(renderer)->GetSpriteTileMode(); }
    void SetTileMode(Object& renderer, int32_t mode) override { AsRenderer(renderer)->SetSpriteTileMode(mode); }
    int32_t GetSpriteID(Object& renderer) override { return AsRenderer(renderer)->GetSpriteInstanceID(); }
    void SetSprite(Object& renderer, int32_t spriteID) override { AsRenderer(renderer)->SetSprite(spriteID); }
    bool GetFlipX(Object& renderer) override { return AsRenderer(renderer)->GetFlipX(); }
    void SetFlipX(Object& renderer, bool flip) override { AsRenderer(renderer)->SetFlipX(flip); }
    bool GetFlipY(Object& renderer) override { return AsRenderer(renderer)->GetFlipY(); }
    void SetFlipY(Object& renderer, bool flip) override { AsRenderer(renderer)->SetFlipY(flip); }
    void RefreshPropertyBlock(Object& renderer) override { AsRenderer(renderer)->UpdatePropertyBlock(); }
    // The bounds are asked for in the renderer's current draw mode, so the result can change after
    // SetDrawMode even if the sprite stays the same.
    AABB GetSpriteBounds(Object& renderer) override
    {
        SpriteRenderer& target = *AsRenderer(renderer);
        return target.GetSpriteBounds(target.GetDrawMode());
    }
};

// Atlas calls take one of two routes: registration and request handling go to the atlas manager,
// the rest to the object passed in. Both routes tolerate a missing target, a null manager or an
// object of another class, by doing nothing or returning an empty answer.
class SpriteAtlasScriptOperationsImplementation final : public SpriteAtlasScriptOperations
{
public:
    // Without a manager the registration is dropped, not queued, so it has to be repeated once a
    // manager exists.
    void RegisterAtlas(int32_t atlasID) override
    {
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
            manager->Register(atlasID);
    }
    void SetAtlasRequestHandling(bool enabled) override
    {
        if (SpriteAtlasManager* manager = GetSpriteAtlasManager())
            manager->SetRequestsEnabled(enabled);
    }
    bool IsSpriteAtlas(const Object& object) override { return AsAtlas(object) != nullptr; }
    bool IsVariant(Object& atlas) override { return AsAtlas(atlas) != nullptr && AsAtlas(atlas)->IsVariant(); }
    core::string GetTag(Object& atlas) override { return AsAtlas(atlas) != nullptr ? AsAtlas(atlas)->GetTag() : core::string(); }
    // Appends to the list without clearing it, so IDs already there stay in front; a caller
    // wanting only this atlas's sprites must pass an empty list.
    void GetPackedSprites(Object& atlas, dynamic_array<int32_t>& ids) override
    {
        if (const SpriteAtlas* target = AsAtlas(atlas))
            for (int32_t id : target->GetPackedSprites())
                ids.push_back(id);
    }
    void FindSpritesByName(Object& atlas, dynamic_array<int32_t>& ids, const core::string& name, bool firstOnly) override
    {
        if (const SpriteAtlas* target = AsAtlas(atlas))
            target->GetPackedSpritesByName(name, ids, firstOnly);
    }
    // The object here is the sprite and not the atlas, hence the test with AsSprite. The atlas is
    // passed on by ID, without a check that the ID names one.
    void SetSpriteAtlas(Object& sprite, int32_t atlasID) override
    {
        if (Sprite* target = AsSprite(sprite))
            target->SetAtlas(atlasID);
    }
};

Object* LoadEngineLogo()
{
    return GetBuiltinResourceByPath(Sprite::GetClassTypeRecord(), core::string("QueltSplash-cube.png"));
}

// True means that a usable texture was found. For an object that is not a sprite the output is
// untouched, but for a sprite without a texture both rectangles are still filled in and the
// texture is set to null.
bool GetSplashRenderData(Object& object, SplashSpriteData& out)
{
    Sprite* sprite = AsSprite(object);
    if (sprite == nullptr)
        return false;
    const SpriteRenderData& data = sprite->GetRenderData();
    Object* texture = DereferencePPtr(data.m_Texture);
    // Resolving the reference gives a plain Object or null, so both the null test and the type
    // test must come before the downcast.
    out.texture = texture != nullptr && texture->IsDerivedFrom(*Texture::GetClassTypeRecord()) ? static_cast<Texture*>(texture)
                                                                                               : nullptr;
    out.textureRect = data.m_TextureRect;
    out.rect = sprite->GetRect();
    return out.texture != nullptr;
}

// Needs no texture, unlike the splash query above: any sprite succeeds. The rectangle goes out
// together with the pixels per unit, since it is in pixels: a width of 200 at 100 pixels per unit
// is 2 units.
bool GetFittingGeometry(const Object& object, SpriteGeometry& geometry)
{
    const Sprite* sprite = AsSprite(object);
    if (sprite == nullptr)
        return false;
    const AABB bounds = sprite->GetBounds();
    geometry.rect = sprite->GetRect();
    geometry.pixelsPerUnit = sprite->GetPixelsToUnits();
    geometry.boundsCenter = bounds.m_Center;
    geometry.boundsExtent = bounds.m_Extent;
    return true;
}

// The setters receive the addresses of these objects, so they have static storage and last until
// WithdrawSpriteSeams has cleared the pointers.
SpriteScriptOperationsImplementation s_SpriteScriptOperations;
SpriteAtlasScriptOperationsImplementation s_SpriteAtlasScriptOperations;
const SpriteRenderDataServices s_SplashServices{&LoadEngineLogo, &GetSplashRenderData};
const SpriteServices s_FittingServices{&GetRendererSprite, &GetFittingGeometry};
// A private copy of the hook table, filled during installation. It is not const because both
// installing and withdrawing change its sprite entry.
TextureReloadHooks s_ReloadHooks;

// Publishes the four sprite services, then merges the sprite refresh into the texture reload
// hooks. The unused pointer parameter is there to fit the callback signature.
void InstallSpriteSeams(void*)
{
    SetSpriteScriptOperations(&s_SpriteScriptOperations);
    SetSpriteAtlasScriptOperations(&s_SpriteAtlasScriptOperations);
    SetSpriteRenderDataServices(&s_SplashServices);
    SetSpriteServices(&s_FittingServices);
    // Keep whatever another module installed for the procedural textures.
    s_ReloadHooks = GetTextureReloadHooks();
    // Must follow the copy above, which would otherwise overwrite this entry. The copy is a
    // snapshot, so later changes to the table it was taken from do not show up here.
    s_ReloadHooks.refreshAllSprites = &InvalidateAllSpriteRenderData;
    SetTextureReloadHooks(&s_ReloadHooks);
}

// Clears the same seams that InstallSpriteSeams set, so the lower layers no longer hold pointers
// into this module.
void WithdrawSpriteSeams(void*)
{
    SetSpriteScriptOperations(nullptr);
    SetSpriteAtlasScriptOperations(nullptr);
    SetSpriteRenderDataServices(nullptr);
    SetSpriteServices(nullptr);
    s_ReloadHooks.refreshAllSprites = nullptr;
    // If the copied table still carries a procedural texture hook, the table stays installed with
    // only the sprite entry cleared; passing null then would also drop the other module's hook.
    SetTextureReloadHooks(s_ReloadHooks.reloadProceduralTextures != nullptr ? &s_ReloadHooks : nullptr);
    FreeDetachedMeshBuffers();
}

// Constructing this object only hands over the two callbacks; the seams are set when
// InstallSpriteSeams is called. It stands after the objects above, so they are already constructed
// when the registration is made.
RegisterRuntimeInitializeAndCleanup s_SpriteSeamsInit(&InstallSpriteSeams, &WithdrawSpriteSeams, 0);
} // namespace
