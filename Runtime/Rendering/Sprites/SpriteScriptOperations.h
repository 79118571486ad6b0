#pragma once
// What the script bindings of sprites, sprite renderers and the sprite data functions ask of the
// sprites subsystem. That subsystem comes later and installs these operations when it starts;
// until then none are installed, no object is a sprite or a sprite renderer (every instance call
// raises the table style's NullReferenceException) and Sprite.Create makes nothing (null). The
// bindings' own checks of what a script passes run before any of these operations. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class Object;
class Texture2D;
struct SharedMeshGeometry;

/// Bits of a sprite's render-data settings byte.
enum SpriteSettingsBits : uint8_t
{
    kSpriteSettingsPacked = 1u << 0,
    /// Set: rectangle packing; clear: tight packing (meaningful only when packed).
    kSpriteSettingsRectanglePacking = 1u << 1,
    kSpriteSettingsRotationShift = 2,
    kSpriteSettingsRotationMask = 0x0Fu << kSpriteSettingsRotationShift,
    /// Set: the sprite's mesh is of the tight type; clear: a full rectangle.
    kSpriteSettingsTightMesh = 1u << 6,
};

/// The values of a sprite that the bindings read directly.
struct SpriteScriptValues
{
    /// In texture pixels.
    Rectf rect;
    /// Normalised to the rectangle.
    Vector2f pivot;
    /// In pixels: left, bottom, right, top.
    Vector4f border;
    float pixelsPerUnit = 100.0f;
    /// The render data's references (instance IDs, 0 for none).
    int32_t textureID = 0;
    int32_t alphaTextureID = 0;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint8_t settings = 0;
};

class SpriteScriptOperations
{
public:
    virtual ~SpriteScriptOperations();

    // Sprites.

    /// Fills `values` and answers true when `object` is a sprite.
    virtual bool GetSpriteValues(const Object& object, SpriteScriptValues& values) = 0;
    /// A new empty sprite made as any object from code is (`CreateObjectOfType` of the sprite
    /// class: allocated under "BaseObject", constructed, given a run-time instance ID), not yet
    /// reset; null when none can be made.
    virtual Object* NewSprite() = 0;
    /// Builds the sprite and its mesh from the texture's pixels; no physics shape, no outlines.
    virtual void Initialize(Object& sprite, Texture2D& texture, const Rectf& rect, const Vector2f& pivot, uint32_t extrude,
        int32_t meshType, float pixelsPerUnit, int32_t outlineDetail, const Vector4f& border, bool generatePhysicsShape) = 0;
    /// The sprite's local bounds.
    virtual AABB GetBounds(Object& sprite) = 0;
    /// Brings the render data's geometry up to date with its device buffers; whether a texture exists.
    virtual bool UpdateRenderDataUV(Object& sprite) = 0;
    /// The render data's shared geometry with one more reference (the caller releases it); null
    /// when the sprite has none.
    virtual SharedMeshGeometry* AcquireSharedGeometry(Object& sprite) = 0;
    /// Replaces the sprite's mesh; checks the counts and indices and logs its own errors.
    virtual void OverrideGeometry(Object& sprite, const Vector2f* vertices, int32_t vertexCount, const uint16_t* indices,
        int32_t indexCount) = 0;
    virtual Vector4f GetInnerUV(Object& sprite) = 0;
    virtual Vector4f GetOuterUV(Object& sprite) = 0;
    virtual Vector4f GetPadding(Object& sprite) = 0;

    // Sprite renderers. Null when `object` is no sprite renderer.

    /// The renderer's plain fields that the bindings read and write without an operation.
    struct RendererFields
    {
        ColorRGBAf& color;
        int32_t& maskInteraction;
    };
    virtual bool IsSpriteRenderer(const Object& object) = 0;
    virtual RendererFields GetRendererFields(Object& renderer) = 0;
    virtual int32_t GetDrawMode(Object& renderer) = 0;
    /// A sliced or tiled mode on a tight-mesh sprite warns.
    virtual void SetDrawMode(Object& renderer, int32_t mode) = 0;
    virtual bool ShouldSupportTiling(Object& renderer) = 0;
    virtual Vector2f GetSize(Object& renderer) = 0;
    virtual void SetSize(Object& renderer, const Vector2f& size) = 0;
    virtual float GetAdaptiveModeThreshold(Object& renderer) = 0;
    virtual void SetAdaptiveModeThreshold(Object& renderer, float threshold) = 0;
    virtual int32_t GetTileMode(Object& renderer) = 0;
    virtual void SetTileMode(Object& renderer, int32_t mode) = 0;
    /// The instance ID of the renderer's sprite reference; 0 for none.
    virtual int32_t GetSpriteID(Object& renderer) = 0;
    virtual void SetSprite(Object& renderer, int32_t spriteID) = 0;
    virtual bool GetFlipX(Object& renderer) = 0;
    virtual void SetFlipX(Object& renderer, bool flip) = 0;
    virtual bool GetFlipY(Object& renderer) = 0;
    virtual void SetFlipY(Object& renderer, bool flip) = 0;
    /// Refreshes the renderer's property block from its sprite (after a mask-interaction change).
    virtual void RefreshPropertyBlock(Object& renderer) = 0;
    /// The bounds of the renderer's sprite for its current draw mode.
    virtual AABB GetSpriteBounds(Object& renderer) = 0;
};

/// The installed operations, or null.
SpriteScriptOperations* GetSpriteScriptOperations();
/// Installs `operations` (null removes them); the caller keeps ownership.
void SetSpriteScriptOperations(SpriteScriptOperations* operations);
