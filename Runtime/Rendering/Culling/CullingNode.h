#pragma once
// One renderer's entry in the scene that culling walks: its scene mask, its culling interface,
// its layer and the level-of-detail and shadow bits the culling jobs test. The registry creates
// and moves nodes on the main thread; culling jobs only read them.
#include <cstdint>

class RendererInterface;

struct CullingNode
{
    /// The top bit alone: what a node holds until its renderer stores its hierarchy's scene mask.
    static constexpr uint64_t kNewNodeSceneMask = 0x8000000000000000ull;
    static constexpr uint32_t kLodGroupIndexMask = 0x0FFFFFFFu;
    static constexpr uint32_t kWantsWillRenderObjectBit = 1u << 28;
    static constexpr uint32_t kPendingRemovalBit = 1u << 29;
    static constexpr uint32_t kShadowCastingModeShift = 30;

    /// Scenes the renderer belongs to; culling needs a bit in common with the camera's mask.
    uint64_t m_SceneMask = kNewNodeSceneMask;
    /// The renderer's culling interface; null for a placeholder of a static slot.
    RendererInterface* m_Renderer = nullptr;
    int32_t m_Layer = 0;
    /// The node's object in the loaded occlusion data, -1 when the data does not know it.
    int32_t m_OcclusionObjectIndex = -1;
    /// Which level-of-detail data array the node is tested against; 0 for scene renderers.
    uint16_t m_LodDataIndex = 0;
    /// 1 when a dynamic node may be hidden by occlusion culling.
    uint16_t m_AllowOcclusionWhenDynamic = 1;
    /// Bit i: the renderer belongs to level i of its level-of-detail group.
    uint8_t m_LodMask = 0;
    /// Zero at creation; culling does not read them.
    uint8_t m_Unused[3] = {0, 0, 0};
    /// Bits 0-27 level-of-detail group index (0 = none), bit 28 wants "OnWillRenderObject",
    /// bit 29 removal pending, bits 30-31 shadow-casting mode (3: never visible to a camera).
    uint32_t m_Packed = 0;

    CullingNode() = default;
    CullingNode(RendererInterface* renderer, int32_t layer) : m_Renderer(renderer), m_Layer(layer) {}

    uint32_t GetLodGroupIndex() const { return m_Packed & kLodGroupIndexMask; }
    void SetLodGroupIndex(uint32_t index) { m_Packed = (m_Packed & ~kLodGroupIndexMask) | (index & kLodGroupIndexMask); }
    bool GetWantsWillRenderObject() const { return (m_Packed & kWantsWillRenderObjectBit) != 0; }
    void SetWantsWillRenderObject(bool wants) { SetBit(kWantsWillRenderObjectBit, wants); }
    bool IsPendingRemoval() const { return (m_Packed & kPendingRemovalBit) != 0; }
    void SetPendingRemoval(bool pending) { SetBit(kPendingRemovalBit, pending); }
    uint32_t GetShadowCastingMode() const { return m_Packed >> kShadowCastingModeShift; }
    void SetShadowCastingMode(uint32_t mode)
    {
        m_Packed = (m_Packed & ~(3u << kShadowCastingModeShift)) | ((mode & 3u) << kShadowCastingModeShift);
    }

private:
    void SetBit(uint32_t bit, bool set) { m_Packed = set ? (m_Packed | bit) : (m_Packed & ~bit); }
};
static_assert(sizeof(CullingNode) == 40, "culling jobs read the node as a 40-byte record");
