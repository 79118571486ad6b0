#pragma once
// The component that groups the renderers of one object into up to eight levels of detail
// (class 205). Per level it keeps the screen-relative height at which the level ends, a fade band
// width and the renderer instance IDs that make up the level; beside that a local reference point
// and a size that describe the object's extent. While enabled on an active GameObject it is
// registered with the global LODGroupManager and binds its renderers: each renderer links back to
// the group, and its culling node carries the group index and the mask of the levels it is in.
// Main thread.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class Renderer;
struct MinMaxAABB;

/// One level: used while the relative screen height (times the LOD bias) stays above
/// `screenRelativeHeight`. Renderer IDs of 0 are empty slots.
struct LOD
{
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<int32_t> renderers{kMemDynamicArray};
};

/// Its only non-trivial member is an array, which holds no pointer into itself.
template<>
struct IsByteRelocatable<LOD> : std::true_type
{
};

class LODGroup : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(LODGroup, Component)

public:
    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Frees the lists. The object model deactivates a component first; one destroyed without that
    /// leaves the manager here, without touching its Transform (which may be gone already).
    ~LODGroup() override;

    /// "m_LocalReferencePoint", "m_Size", "m_FadeMode", "m_AnimateCrossFading", "m_LODs" (of "LOD":
    /// "screenRelativeHeight", "fadeTransitionWidth", "renderers" of "LODRenderer") and "m_Enabled",
    /// version 2; version-1 lists of "LODStruct50" are converted on read.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Leaves the manager, then joins again when active and enabled, and refreshes the record.
    void ApplyLoadedState(int32_t mode) override;
    /// Cuts the level list to its first eight entries.
    void CheckConsistency() override;
    /// Reference point (0, 0, 0), size 1, no levels.
    void Reset() override;
    /// Appends the three default levels 0.6, 0.3 and 0.1.
    void PostReset() override;
    void Deactivate(int32_t deactivationMode) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool value) override;

    /// Copies at most kMaximumLODLevels levels; refreshes the manager when registered.
    void SetLODs(const LOD* lods, int32_t count);
    /// The caller keeps the index inside the list.
    const LOD& GetLOD(int32_t index) const { return m_LODs[size_t(index)]; }
    int32_t GetLODCount() const { return int32_t(m_LODs.size()); }
    /// Forces level `index` (a negative index returns to normal selection); warns past the level
    /// count or on an unregistered group.
    void ForceLOD(int32_t index);
    /// Reference point and size from the bounds of the group's renderers (or (0, 0, 0) and 1).
    void RecalculateBounds();
    /// Grows `box` by the bounds of every live renderer of every level, in the space of the
    /// group's Transform; renderers without bounds add nothing.
    void EncapsulateLocalBounds(MinMaxAABB& box) const;

    float GetSize() const { return m_Size; }
    void SetSize(float size);
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    /// 0 no fade, 1 cross-fade, 2 position fade with a final cross-fade.
    int32_t GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int32_t mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);

    /// The largest absolute component of the transform's lossy scale (1 without a transform).
    float GetWorldSpaceScale() const;
    float GetWorldSpaceSize() const { return GetWorldSpaceScale() * m_Size; }
    /// The local reference point in world space.
    Vector3f GetWorldReferencePoint() const;

    /// Rebuilds the manager's record and binds the renderers again.
    void UpdateLODGroupManager();
    void RegisterRenderers();
    void UnregisterRenderers();
    /// The manager moved the group: its renderers' nodes take the new index (masks stay).
    void SetLODGroupIndex(uint32_t index);
    /// 0 while not registered.
    uint32_t GetLODGroupIndex() const { return m_LODGroupIndex; }
    /// A released renderer leaves the bound list.
    void RemoveRenderer(Renderer& renderer);
    /// The group index and the mask of the levels that list the renderer.
    void GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& groupIndex, uint8_t& mask) const;
    /// The renderers currently bound to this group.
    const dynamic_array<Renderer*>& GetRegisteredRenderers() const { return m_RegisteredRenderers; }

private:
    bool IsActiveForManager() const;
    void JoinManager();
    /// `destroying`: the Transform may already be freed, so its change interest is left alone.
    void LeaveManager(bool destroying = false);

    Vector3f m_LocalReferencePoint{0.0f, 0.0f, 0.0f};
    float m_Size = 1.0f;
    int32_t m_FadeMode = 0;
    bool m_AnimateCrossFading = false;
    dynamic_array<LOD> m_LODs{kMemDynamicArray};
    uint32_t m_LODGroupIndex = 0;
    bool m_Enabled = true;
    dynamic_array<Renderer*> m_RegisteredRenderers{kMemDynamicArray};
};
