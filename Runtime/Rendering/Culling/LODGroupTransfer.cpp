// The stored form of LODGroup, version 2: after the component's reference the reference point
// (its node flagged as a vector), size, fade mode and animation flag, the level list and the
// enabled flag. Every kind runs this one list, so the reference remap and the binary write of
// the class are its instantiations. Stored renderer references are "LODRenderer" structures of
// one "PPtr<Renderer>"; in memory a level keeps the plain instance IDs. Version-1 data holds the
// levels as "LODStruct50" with a per-level fade mode, of which the first element's value becomes
// the group's mode (old 1 and 2 trade places). Reading only stores: the level list is cut to
// eight in CheckConsistency, before the group joins the manager.
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"

namespace
{
constexpr int32_t kLODGroupTransferVersion = 2;
/// The last version whose levels are "LODStruct50" elements.
constexpr int32_t kLODGroupTransferStruct50Version = 1;
/// What type trees add to the reference point's node.
constexpr uint32_t kLODGroupTransferVectorNodeFlag = 0x200000;

template<class TransferFunction>
constexpr bool kLODGroupTransferIsTypeCheckedRead = std::is_same_v<TransferFunction, TypeCheckedReadTransfer>;

struct LODGroupTransferRendererNames
{
    static constexpr const char* kTypeString = "PPtr<Renderer>";
};

/// One stored renderer slot.
struct LODGroupTransferRenderer
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "LODRenderer"; }
    static constexpr size_t kTransferMinimumBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredReference<LODGroupTransferRendererNames> reference;
        reference.m_InstanceID = instanceID;
        transfer.Transfer(reference, "renderer");
        instanceID = reference.m_InstanceID;
    }
};

/// A level's renderer IDs as their stored structures and back: reading and remapping with write-back
/// change the IDs, the other kinds only look at them.
template<class TransferFunction>
void TransferLODGroupRenderers(TransferFunction& transfer, dynamic_array<int32_t>& renderers)
{
    dynamic_array<LODGroupTransferRenderer> stored(kMemTempAlloc);
    stored.resize_initialized(renderers.size());
    for (size_t i = 0; i < renderers.size(); ++i)
        stored[i].instanceID = renderers[i];
    transfer.Transfer(stored, "renderers");
    if constexpr (TransferFunction::kIsReading)
    {
        if (!WasFieldRead(transfer))
            return;
    }
    if constexpr (!TransferFunction::kIsWriting)
    {
        renderers.resize_uninitialized(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            renderers[i] = stored[i].instanceID;
    }
}

/// A version-1 level.
struct LODGroupTransferStruct50
{
    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<int32_t> renderers{kMemDynamicArray};

    static const char* GetTypeString() { return "LODStruct50"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        TransferLODGroupRenderers(transfer, renderers);
        transfer.Align();
    }
};
} // namespace

template<>
struct IsByteRelocatable<LODGroupTransferStruct50> : std::true_type
{
};

template<>
struct SerializeTraits<LOD>
{
    static const char* GetTypeString() { return "LOD"; }
    template<class TransferFunction>
    static void Transfer(LOD& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(data.fadeTransitionWidth, "fadeTransitionWidth");
        TransferLODGroupRenderers(transfer, data.renderers);
        transfer.Align();
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<LOD> = 12;

namespace
{
/// The old list over the current one; an empty old list leaves the levels as they were.
void ApplyLODGroupStruct50(const dynamic_array<LODGroupTransferStruct50>& old, dynamic_array<LOD>& lods,
    int32_t& fadeMode)
{
    if (old.empty())
        return;
    lods.resize_initialized(old.size());
    for (size_t i = 0; i < old.size(); ++i)
    {
        lods[i].screenRelativeHeight = old[i].screenRelativeHeight;
        lods[i].fadeTransitionWidth = old[i].fadeTransitionWidth;
        lods[i].renderers = old[i].renderers;
    }
    // The old per-level modes 1 and 2 mean what the group modes 2 and 1 mean now.
    if (old[0].fadeMode == 2)
        fadeMode = 1;
    else if (old[0].fadeMode == 1)
        fadeMode = 2;
}
} // namespace

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kLODGroupTransferVersion);
    TransferWithNodeFlag(transfer, m_LocalReferencePoint, "m_LocalReferencePoint", kLODGroupTransferVectorNodeFlag);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    bool readOldLevels = false;
    if constexpr (kLODGroupTransferIsTypeCheckedRead<TransferFunction>)
        readOldLevels = transfer.IsVersionAtMost(kLODGroupTransferStruct50Version);
    if constexpr (kLODGroupTransferIsTypeCheckedRead<TransferFunction>)
    {
        if (readOldLevels)
        {
            dynamic_array<LODGroupTransferStruct50> old(kMemTempAlloc);
            transfer.Transfer(old, "m_LODs");
            if (WasFieldRead(transfer))
                ApplyLODGroupStruct50(old, m_LODs, m_FadeMode);
        }
    }
    if (!readOldLevels)
        transfer.Transfer(m_LODs, "m_LODs");
    transfer.Align();
    transfer.Transfer(m_Enabled, "m_Enabled", kTransferMetaHidden);
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LODGroup)
