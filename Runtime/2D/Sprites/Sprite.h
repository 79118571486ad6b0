#pragma once
// The sprite asset (class 213): which rectangle of a texture is drawn as a flat 2D shape, where
// its pivot lies, how many texture pixels make one world unit, the nine-slice border, and its
// render data (the quad or tight mesh it draws). Sprites come from files, where every field is
// baked, or from script code (Initialize). Drawing components register as users and are told when
// the sprite goes away or changes. A packed sprite may take its texture placement from an atlas.
//
// The pivot is stored twice: m_Pivot normalised to the rectangle (vertex placement, texture
// mapping) and m_Offset in pixels from the rectangle's centre (bounds, geometry override,
// outlines). Main thread.
#include <cstdint>
#include <utility>

#include "Runtime/2D/Sprites/SpriteRenderData.h"
#include "Runtime/2D/Sprites/SpriteUser.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Polygons/SpritePhysicsOutlineSource.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/2D/Sprites/SpriteAtlasData.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

class Texture2D;

class Sprite : public NamedObject, public SpritePhysicsOutlineSource
{
    QUELT_DECLARE_OBJECT_CLASS(Sprite, NamedObject)

public:
    /// Zero rectangle, pivot and border, 100 pixels per unit, no tags, no atlas, no users, no ID.
    Sprite(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Sprite() override;

    /// "m_Rect", "m_Offset", "m_Border", "m_PixelsToUnits", "m_Pivot", "m_Extrude", "m_IsPolygon",
    /// "m_RenderDataKey", "m_AtlasTags", "m_SpriteAtlas", "m_RD" and "m_PhysicsShape".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Tells every user, unlinks them all, frees the device buffers and returns the sprite ID.
    void ReleaseBeforeDestroy() override;
    /// Takes the atlas placement (looking up by tag unless bit 2 of mode is set) and a sprite ID once.
    void ApplyLoadedState(int32_t mode) override;

    /// Fills a sprite made at run time: the quad over `rect`, or the tight mesh around the opaque
    /// pixels when meshType is 1, both sides are at least 32 pixels and the texture keeps its pixels.
    void Initialize(Texture2D& texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude, int32_t meshType,
        float pixelsPerUnit, float detail, const Vector4f& border);
    /// Replaces the mesh with vertices in pixels of the rectangle and 16-bit triangle indices; logs
    /// the first failed check (with this sprite as context) and returns false without a change.
    bool OverrideGeometry(const Vector2f* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
    bool IsTightMesh() const { return (m_RD.m_SettingsRaw & kSpriteSettingsTightMesh) != 0; }

    /// Takes the atlas placement: from m_SpriteAtlas, or with `lookUp` from the atlas manager by
    /// tag (which queues the sprite when no atlas is registered yet). The mesh stays the sprite's.
    void RefreshAtlasData(bool lookUp);
    /// Binds the sprite to the atlas, refreshes its placement and tells every user.
    void SetAtlas(int32_t atlasInstanceID);

    /// Regenerates stale texture coordinates and, with `upload`, device buffers; false when the
    /// texture does not resolve (nothing to draw).
    bool UpdateRenderData(bool upload);
    /// A buffer set exists and neither flag is set.
    bool IsRenderDataUpToDate() const;
    /// Sets both flags of the render data.
    void InvalidateRenderData();

    /// Local bounds around the pivot, moved by `offset` (world units) and mirrored by the flips;
    /// depth extent 0.1.
    AABB GetBounds(const Vector2f& offset = Vector2f(), bool flipX = false, bool flipY = false) const;
    /// The transparent margins a tight or atlas placement cut away: left, bottom, right, top.
    Vector4f GetPadding() const;
    /// The covered part of the texture in texture coordinates; (0, 0, 1, 1) without a texture.
    Vector4f GetOuterUV() const;
    /// The outer rectangle shrunk by the border where the border reaches past the padding.
    Vector4f GetInnerUV() const;

    /// Links a user's node at the end of the list (an unlinked node only).
    void AddUser(SpriteUserNode& node);
    /// Unlinks a linked node of this sprite's list.
    void RemoveUser(SpriteUserNode& node);
    size_t GetUserCount() const;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool IsPolygon() const { return m_IsPolygon; }
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    int32_t GetAtlasID() const { return m_SpriteAtlas; }
    /// The 24-bit ID render nodes batch by; 0 while none is held.
    uint32_t GetSpriteID() const { return m_SpriteID; }

    // SpritePhysicsOutlineSource.
    const SpriteOutlinePathList& GetPhysicsShape() const override { return m_PhysicsShape; }
    void GeneratePhysicsOutline(uint8_t alphaTolerance, bool holeDetection, SpriteOutlinePathList& paths,
        int32_t extrusion, float detail) const override;

    /// For loading code and tests: the stored values a file gives.
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    void SetAtlasTags(const dynamic_array<core::string>& tags) { m_AtlasTags = tags; }

private:
    template<class TransferFunction>
    void TransferPhysicsShape(TransferFunction& transfer);
    /// A rectangle of texels in texture coordinates (downscale applied); (0, 0, 1, 1) without a texture.
    Vector4f TexelRectToUV(float x0, float y0, float x1, float y1) const;
    /// The texture of the render data when it resolves to one.
    const Texture2D* GetTexture() const;

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    float m_PixelsToUnits = 100.0f;
    Vector2f m_Pivot;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    SpriteRenderDataKey m_RenderDataKey{};
    dynamic_array<core::string> m_AtlasTags;
    /// Instance ID of the atlas holding the packed placement; 0 when unknown.
    int32_t m_SpriteAtlas = 0;
    SpriteRenderData m_RD;
    SpriteOutlinePathList m_PhysicsShape;
    SpriteUserNode m_Users;
    uint32_t m_SpriteID = 0;
};

/// Flags every live sprite to regenerate its texture coordinates and buffers (the texture mip
/// limit changed). Main thread.
void InvalidateAllSpriteRenderData();
