// The stored form of a director, version 3: after the behaviour's fields the asset, the initial
// state, wrap and update modes, the initial time, the scene bindings and the exposed references.
// Version 1 named the wrap mode "m_ExtrapolationMode"; versions 1 and 2 kept a list of scene
// objects per asset ("m_SceneReferences"), of which the first becomes the asset's binding.
#include <functional>
#include <map>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Director/PlayableDirector.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

namespace
{
constexpr int32_t kStoredVersion = 3;
constexpr int32_t kLastExtrapolationModeVersion = 1;
constexpr int32_t kLastSceneReferencesVersion = 2;

// Limits the conversion of old versions to the type-checked read; for other transfer functions
// Transfer does not even instantiate ConvertOlderVersions.
template<class TransferFunction>
constexpr bool kIsTypeCheckedRead = std::is_same_v<TransferFunction, TypeCheckedReadTransfer>;

// A property-name id, stored as a structure of its own named "string".
struct StoredPropertyName
{
    int32_t id = 0;

    static const char* GetTypeString() { return "string"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Align();
    }
    // The map orders by this comparison, and id is signed, so negative ids come before positive
    // ones.
    bool operator<(const StoredPropertyName& other) const { return id < other.id; }
};

// The pairs in signed id order whatever order they were stored in; a repeated id keeps each pair.
using StoredReferences = std::multimap<StoredPropertyName, ObjectReference, std::less<StoredPropertyName>,
    stl_allocator<std::pair<const StoredPropertyName, ObjectReference>, kMemDirector>>;

struct StoredReferenceTable
{
    StoredReferences references;

    static const char* GetTypeString() { return "ExposedReferenceTable"; }
    static constexpr size_t kTransferMinimumBytes = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(references, "m_References");
        transfer.Align();
    }
};

// An asset and the scene objects of its outputs, as versions 1 and 2 kept them.
struct DirectorSceneReferences
{
    ObjectReference asset;
    std::vector<StoredReference<GameObjectReferenceNames>,
        stl_allocator<StoredReference<GameObjectReferenceNames>, kMemDirector>>
        sceneReferences;

    static const char* GetTypeString() { return "DirectorSceneReferences"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(asset, "asset");
        transfer.Transfer(sceneReferences, "sceneReferences");
    }
};
} // namespace

// The order of the calls is the order of the stored fields, so moving one changes the stored form.
// Each table is checked for a broken read straight after its transfer, so that the error names the
// right field and nothing later is read from data that has already run out.
template<class TransferFunction>
void PlayableDirector::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_PlayableAsset, "m_PlayableAsset");
    transfer.Transfer(m_InitialState, "m_InitialState");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_DirectorUpdateMode, "m_DirectorUpdateMode");
    transfer.Transfer(m_InitialTime, "m_InitialTime");
    transfer.Transfer(m_SceneBindings, "m_SceneBindings");
    transfer.Align();
    if (TransferReadWasCorrupt(transfer))
    {
        RefuseTruncatedData("m_SceneBindings");
        return;
    }
    TransferExposedReferences(transfer);
    if (TransferReadWasCorrupt(transfer))
    {
        RefuseTruncatedData("m_ExposedReferences");
        return;
    }
    // Conversion comes last because it consults the scene bindings read above and must not
    // override those that resolve.
    if constexpr (kIsTypeCheckedRead<TransferFunction>)
        ConvertOlderVersions(transfer);
}

// Goes through a temporary sorted map instead of the live table: a pass that does not read fills
// the map from the table first, and a pass that brings values in replaces the table from the map
// afterwards.
template<class TransferFunction>
void PlayableDirector::TransferExposedReferences(TransferFunction& transfer)
{
    StoredReferenceTable stored;
    if constexpr (!TransferFunction::kIsReading)
    {
        for (const ExposedReference& entry : m_ExposedReferences.GetEntries())
        {
            ObjectReference object;
            object.m_InstanceID = entry.m_InstanceID;
            stored.references.emplace(StoredPropertyName{entry.m_Key}, object);
        }
    }
    transfer.Transfer(stored, "m_ExposedReferences");
    // A read that did not find the field keeps the table as it was, instead of replacing it with
    // the empty map. A remapping pass goes by its own flag, so changed instance IDs reach the
    // table only when it writes back.
    bool keep = TransferFunction::kIsReading ? WasFieldRead(transfer) : false;
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        keep = transfer.IsWriteBack();
    // After a corrupt read the table is left alone here; Transfer sees the same condition next and
    // clears it.
    if (!keep || TransferReadWasCorrupt(transfer))
        return;
    dynamic_array<ExposedReference> entries(kMemTempAlloc);
    entries.reserve(stored.references.size());
    // The map iterates in ascending id order, which gives Assign sorted entries: stored ids 7, -2,
    // 7 arrive as -2, 7, 7.
    for (const auto& [name, object] : stored.references)
        entries.push_back(ExposedReference{name.id, object.m_InstanceID});
    m_ExposedReferences.Assign(entries);
}

template<class TransferFunction>
void PlayableDirector::ConvertOlderVersions(TransferFunction& transfer)
{
    // The two checks overlap: version 1 passes both, version 2 only the second and version 3
    // neither.
    if (transfer.IsVersionAtMost(kLastExtrapolationModeVersion))
        transfer.Transfer(m_WrapMode, "m_ExtrapolationMode");
    if (!transfer.IsVersionAtMost(kLastSceneReferencesVersion))
        return;
    std::vector<DirectorSceneReferences, stl_allocator<DirectorSceneReferences, kMemDirector>> old;
    transfer.Transfer(old, "m_SceneReferences");
    if (TransferReadWasCorrupt(transfer))
    {
        RefuseTruncatedData("m_SceneReferences");
        return;
    }
    for (const DirectorSceneReferences& element : old)
    {
        // Guards the front() call below, which is undefined on an empty vector.
        if (element.sceneReferences.empty())
            continue;
        Object* asset = DereferencePPtr(element.asset.m_InstanceID);
        if (asset == nullptr)
            continue;
        // A binding whose value resolves wins over the old list, while one with a null or
        // unresolvable value is replaced. With two old elements for the same asset, the first
        // holding a dead object and the second a live one, the first binds 0 and the second then
        // replaces it; had the first been live, the second would be skipped.
        if (HasSceneBinding(asset) && FindSceneBinding(asset) != nullptr)
            continue;
        SetSceneBinding(asset, DereferencePPtr(element.sceneReferences.front().m_InstanceID));
    }
}

// Empties both tables whichever field broke off, so a failure in "m_SceneReferences" also discards
// bindings and references that were read whole. The plain fields, such as the asset and the times,
// keep what they have.
void PlayableDirector::RefuseTruncatedData(const char* field)
{
    m_SceneBindings.clear();
    m_ExposedReferences.Assign(dynamic_array<ExposedReference>(kMemTempAlloc));
    ReportLogEntry(FormatString("PlayableDirector data is truncated (%s)", field).c_str(), 0, "", 0, kLogModeError);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PlayableDirector)
