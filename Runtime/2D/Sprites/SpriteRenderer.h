#pragma once
// The component that draws one sprite in a scene (class 212, renderer type 3): a tint colour,
// horizontal and vertical flips, the draw mode (simple: the sprite's own mesh; sliced and tiled:
// a mesh made for m_Size into a render data of the renderer's own), the tile mode with its
// adaptive threshold, and how it shows against sprite masks. Each frame a visible renderer
// becomes a render node (SpriteRenderNodes.h) whose data carries colour, flips and mask
// interaction, so changing them writes no property block.
//
// The cached sprite pointer and the renderer's link in that sprite's users list change together
// (RefreshSprite); the sprite ends the link itself when it goes first (OnSpriteDestroyed). Main
// thread, except PrepareRenderData with checkOnly set, which only reads, and the transform
// update of type 3.
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteUser.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class Sprite;
class SpriteRenderData;
struct TransformHandle;

/// "m_DrawMode".
enum SpriteDrawMode : int32_t
{
    kSpriteDrawModeSimple = 0,
    kSpriteDrawModeSliced = 1,
    kSpriteDrawModeTiled = 2,
};

/// "m_SpriteTileMode".
enum SpriteTileMode : int32_t
{
    kSpriteTileModeContinuous = 0,
    kSpriteTileModeAdaptive = 1,
};

/// What the 2D colliders fit their outlines to: the sprite's border and pivot, its size in units
/// and the size it is drawn at, in world units.
struct SpriteTilingProperty
{
    Vector4f border;
    Vector2f pivot;
    Vector2f oldSize;
    Vector2f newSize;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    /// The colliders' test for a change: the ten floats exactly (NaN differs), mode and tile mode
    /// equal, thresholds within 1e-6.
    friend bool operator==(const SpriteTilingProperty& a, const SpriteTilingProperty& b);
};

class SpriteRenderer : public Renderer, public SpriteUser
{
    QUELT_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)

public:
    /// No sprite, white, no flips, no mask interaction, shadows off, zero local bounds, and an
    /// empty generated render data listed among every renderer's.
    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    /// The renderer-type update of type 3 and the node builders.
    static void InitializeClass();
    static void CleanupClass();

    /// Simple, continuous, threshold 0.5, size (1, 1), no mask interaction.
    void Reset() override;
    /// One material, the default sprite material; back to simple; a resolving sprite's size.
    void PostReset() override;
    /// Re-links the sprite, rewrites the property block and regenerates; a first sprite gives its
    /// size, and a changed draw mode keeps the world size.
    void ApplyLoadedState(int32_t mode) override;
    /// Unlinks the sprite, forgets the pending geometry job and frees the generated render data.
    void ReleaseBeforeDestroy() override;

    /// The Renderer fields, then "m_Sprite", "m_Color", "m_FlipX", "m_FlipY", "m_DrawMode",
    /// "m_Size", "m_AdaptiveModeThreshold", "m_SpriteTileMode", "m_WasSpriteAssigned" and
    /// "m_MaskInteraction".
    QUELT_DECLARE_OBJECT_TRANSFERS

    // SpriteUser.
    void OnSpriteDestroyed() override { m_CachedSprite = nullptr; }
    void OnSpriteChanged() override;
    /// Follows m_Sprite: relinks when it resolves to another sprite than the cached one.
    void RefreshSprite(bool recomputeBounds);

    // Script and loading operations.
    /// The first sprite of a renderer without one gives the renderer that sprite's size.
    void SetSprite(int32_t spriteInstanceID);
    int32_t GetSpriteInstanceID() const { return m_Sprite; }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    /// Local bounds for `drawMode`: the sprite's own in simple mode, the drawn size around the
    /// pivot (0.2 deep) otherwise; a zero box without a sprite.
    AABB GetSpriteBounds(int32_t drawMode) const;
    void SetDrawMode(int32_t drawMode);
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }
    void SetAdaptiveModeThreshold(float threshold);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetSpriteTileMode(int32_t tileMode);
    int32_t GetSpriteTileMode() const { return m_SpriteTileMode; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    /// Stores the mode and rewrites the property block.
    void SetMaskInteraction(int32_t interaction);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }
    /// The plain fields scripts write directly: the colour reaches the device through the node
    /// data each frame; a written mask interaction needs UpdatePropertyBlock.
    ColorRGBAf& GetColorField() { return m_Color; }
    int32_t& GetMaskInteractionField() { return m_MaskInteraction; }
    /// False only for a sprite with a tight mesh.
    bool ShouldSupportTiling() const;
    /// "_MainTex", "_MainTex_TexelSize" and "_MaskInteractionEnabled" from the resolving sprite.
    void UpdatePropertyBlock();
    void GetSpriteTilingProperty(SpriteTilingProperty& out) const;

    // Drawing.
    /// The sprite's render data in simple mode, the generated one otherwise (after its job);
    /// null without a sprite.
    SpriteRenderData* GetRenderData();
    /// checkOnly: whether the node can be built from what is uploaded (any thread, reads only).
    /// Otherwise brings texture coordinates and device buffers up to date (main thread).
    bool PrepareRenderData(bool checkOnly);
    /// One node of kind 1 with the sprite node data; kNoRenderNode when there is nothing to draw
    /// or two materials (with a warning).
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;
    SpriteRenderData& GetGeneratedRenderData() const { return *m_GeneratedRenderData; }

    /// The renderer-type update of type 3: world matrix (never flagged mirrored), previous
    /// matrix and world bounds of each changed Transform's sprite renderer.
    static void UpdateTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
        int32_t count);

private:
    void UpdateLocalBounds();
    void Regenerate(bool preserveWorldSize);
    void PreserveWorldSize();
    void SendTilingPropertyChange();
    void FillTilingProperty(const Sprite& sprite, SpriteTilingProperty& out) const;
    /// A fresh, listed generated render data in place of the current one.
    void ReplaceGeneratedRenderData();
    void FreeGeneratedRenderData();

    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_UserNode;
    int32_t m_Sprite = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_MaskInteraction = 0;
    JobFence m_GenerationFence;
    SpriteRenderData* m_GeneratedRenderData = nullptr;
    Vector2f m_Size{1.0f, 1.0f};
    int32_t m_DrawMode = kSpriteDrawModeSimple;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = kSpriteTileModeContinuous;
    int32_t m_LastAppliedDrawMode = kSpriteDrawModeSimple;
    bool m_WasSpriteAssigned = false;
};

/// The size in world units of `sprite`'s rectangle.
Vector2f GetSpriteSizeInUnits(const Sprite& sprite);
