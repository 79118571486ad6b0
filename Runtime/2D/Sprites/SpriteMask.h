#pragma once
// The renderer that writes a sprite's shape into the stencil buffer instead of colour (class 331,
// renderer type 10): it raises the stencil value at the back end of a range of sorting positions
// and lowers it again at the front end, so that the sprite renderers sorted between the two ends
// that show inside or outside masks test it. Without a custom range the ends are the first and the
// last sorting position. A mask has two sorting entries (0 back, 1 front) and makes two render
// nodes per pass. Main thread, except the node collection and the transform update of type 10.
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteUser.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

class RenderBatchBuilder;
class Sprite;
struct DeviceStencilState;
struct MeshBuffers;
struct SharedMeshGeometry;

/// A mask node's data: the sprite geometry and buffers (one reference each) and which end it is.
struct SpriteMaskNodeData
{
    MeshBuffers* m_Buffers = nullptr;
    SharedMeshGeometry* m_Geometry = nullptr;
    /// 1: the back end, which increments; 0: the front end, which decrements.
    uint8_t m_Increment = 0;
};

class SpriteMask : public Renderer, public SpriteUser
{
    QUELT_DECLARE_OBJECT_CLASS(SpriteMask, Renderer)

public:
    static constexpr int32_t kBackEnd = 0;
    static constexpr int32_t kFrontEnd = 1;

    SpriteMask(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteMask() override;

    /// The renderer-type update and node builders of type 10.
    static void InitializeClass();
    static void CleanupClass();

    /// No sprite, cutoff 0.2.
    void Reset() override;
    /// One material (the shared mask material), no custom range, both ends on "Default" at order 0.
    void PostReset() override;
    /// Unless the mode has bit 0x20: the property block and the sprite link.
    void ApplyLoadedState(int32_t mode) override;
    /// The cutoff into [0, 1], then the range's clamp.
    void CheckConsistency() override;
    void ReleaseBeforeDestroy() override;

    /// The Renderer fields, then "m_Sprite", "m_MaskAlphaCutoff", "m_FrontSortingLayer",
    /// "m_BackSortingLayer", "m_FrontSortingOrder", "m_BackSortingOrder", "m_IsCustomRangeActive".
    QUELT_DECLARE_OBJECT_TRANSFERS

    // SpriteUser.
    void OnSpriteDestroyed() override { m_CachedSprite = nullptr; }
    void OnSpriteChanged() override;
    void RefreshSprite(bool recomputeBounds);

    // Sorting: two entries, the back end (0) and the front end (1).
    /// The renderer's own key, the range's clamp, both entries' keys; a member of a group re-orders it.
    void UpdateSortingKey() override;
    int32_t GetSortingEntryCount() const override { return 2; }
    uint32_t GetSortingGroupID(int32_t entry) const override;
    void SetSortingGroupID(uint32_t id, int32_t entry) override;
    uint32_t GetSortingGroupOrder(int32_t entry) const override;
    void SetSortingGroupOrder(uint32_t order, int32_t entry) override;
    uint64_t GetSortingData(int32_t entry) const override;
    void SetSortingData(uint64_t value, int32_t entry) override;

    // Script operations.
    void SetSprite(int32_t spriteInstanceID);
    int32_t GetSpriteInstanceID() const { return m_Sprite; }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    /// Clamped into [0, 1]; within 1e-6 of the current value nothing changes.
    void SetAlphaCutoff(float cutoff);
    float GetAlphaCutoff() const { return m_MaskAlphaCutoff; }
    void SetCustomRangeActive(bool active);
    bool IsCustomRangeActive() const { return m_IsCustomRangeActive; }
    /// An ID no layer has reports "Invalid layer id. ... UniqueID : %d Node : %d" and changes nothing.
    void SetRangeSortingLayerID(int32_t end, int32_t uniqueID);
    int32_t GetRangeSortingLayerID(int32_t end) const;
    /// Stored as 16 bits; an order equal to the stored one does nothing.
    void SetRangeSortingOrder(int32_t end, int32_t order);
    int16_t GetRangeSortingOrder(int32_t end) const { return end == kFrontEnd ? m_FrontSortingOrder : m_BackSortingOrder; }
    int16_t GetRangeSortingLayer(int32_t end) const { return end == kFrontEnd ? m_FrontSortingLayer : m_BackSortingLayer; }
    /// The sprite's own bounds; a zero box without one.
    AABB GetBounds() const;
    /// "_MainTex" and "_Cutoff" from the resolving sprite.
    void UpdatePropertyBlock();

    /// The front-end node of a single mask; kNoRenderNode without a sprite.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context) override;
    /// Fills `node` as one end of the mask: false when no node data could be had.
    bool BuildRenderNode(RenderNode& node, int32_t end, PageAllocatorCursor& cursor) const;

    static void UpdateTransforms(void* jobData, int32_t firstIndex, const TransformHandle* handles, const uint64_t* masks,
        int32_t count);

private:
    void ClampRange();

    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_UserNode;
    int32_t m_Sprite = 0;
    float m_MaskAlphaCutoff = 0.2f;
    bool m_IsCustomRangeActive = false;
    int16_t m_FrontSortingOrder = 0;
    int16_t m_FrontSortingLayer = 0;
    int16_t m_BackSortingOrder = 0;
    int16_t m_BackSortingLayer = 0;
    /// Key in the low half, group word in the high half: back end (0), front end (1).
    uint64_t m_Entries[2] = {uint64_t(kDefaultSortingGroupWord) << 32 | kDefaultSortingValue,
        uint64_t(kDefaultSortingGroupWord) << 32 | kDefaultSortingValue};
};

/// The node steps of type 10: every mask goes to the main-thread step, which makes its two nodes.
void CollectSpriteMaskNodes(RenderBatchBuilder& builder);
void BuildSpriteMaskNodes(RenderBatchBuilder& builder);
/// Draws a mask node's sprite with its end's stencil state (increment or decrement, reference 0).
void DrawSpriteMaskNode(const RenderNode* nodes, uint32_t nodeIndex, uint32_t channelMask, int32_t subMeshIndex);
void ReleaseSpriteMaskNode(RenderNodeQueue& queue, uint32_t nodeIndex);
/// The stencil state of a mask end: always passes, writes every bit, and raises (the back end) or
/// lowers (the front end) the stored value, saturating, where the sprite covers the screen.
GfxStencilState GetSpriteMaskStencilDescription(bool increment);
/// Makes the increment and the decrement state on the calling thread's device where still null
/// (graphics initialised, device objects recreated); Forget sets both to null without destroying
/// them (device objects released: the device owns them).
void CreateSpriteMaskStencilStates();
void ForgetSpriteMaskStencilStates();
/// The state kept for a mask end, null when none is kept.
const DeviceStencilState* GetSpriteMaskStencilState(bool increment);
/// The shared mask material's instance ID (0 until graphics are set up, or without a shader).
int32_t GetSpriteMaskMaterial();
/// Makes the shared material from "Sprites/Mask" (or the error shader).
void SetupSpriteMaskGraphics();
