/*
 * Keeps the tables that turn tag, layer and sorting-layer names into numbers and back, and reads
 * and writes them. A read starts from the built-in names that Reset enters, then adds the stored
 * user tags and layers through RegisterTag and RegisterLayer, which do not replace a name already
 * held. Sorting layers are a list instead: an entry is looked up by unique ID or name, and its
 * value is its position relative to the layer of ID 0. Those values rest on
 * m_DefaultSortingLayerIndex, so FinishSortingLayers has to run once the list has been read.
 */
#include "Runtime/Objects/Tags/TagManager.h"

#include <type_traits>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(TagManager, 78)

namespace
{
constexpr int32_t kTagManagerVersion = 2;
// The stored form of a version-1 manager kept each layer in a field of its own.
constexpr int32_t kTagManagerSeparateLayerFieldsVersion = 1;
constexpr const char* kUnknownSortingLayerName = "<unknown layer>";
// Both ends of the range are user tags, hence the 1.
constexpr size_t kUserTagCount = TagManager::kLastUserTag - TagManager::kFirstUserTag + 1;

template<class TransferFunction>
constexpr bool kIsTypeCheckedRead = std::is_same_v<TransferFunction, TypeCheckedReadTransfer>;

// Whether the field just asked for was in the stored data: the binary kinds store every field.
template<class TransferFunction>
bool TagManagerFieldWasStored(TransferFunction& transfer)
{
    // A stored type tree may lack the field, and then the caller's local list does not hold stored
    // data and must not be registered.
    if constexpr (kIsTypeCheckedRead<TransferFunction>)
        return transfer.DidReadLastField();
    else
    {
        (void)transfer;
        return true;
    }
}

void ReportTagManagerLog(const core::string& message, int32_t instanceID)
{
    ReportFixedPlace(message.c_str(), kLogModeLog, "", 0, instanceID);
}
}

template<class TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(uniqueID, "uniqueID");
}

// Ends in Reset, so a manager that has loaded nothing already answers for the built-in names and
// the default sorting layer.
TagManager::TagManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    for (core::string& name : m_LayerNames)
        name = core::string(kMemString);
    Reset();
}

TagManager::~TagManager() = default;

// Empties all tables before registering, since the register calls keep what is there and would
// report each built-in name as a duplicate. Numbers left out below, such as tag 4 and layer 3,
// stay without a name.
void TagManager::Reset()
{
    m_TagNumbersByName.clear();
    m_TagNamesByNumber.clear();
    m_LayerNumbersByName.clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerIndex = 0;

    RegisterTag(0, core::string("Untagged"));
    RegisterTag(1, core::string("Respawn"));
    RegisterTag(2, core::string("Finish"));
    RegisterTag(3, core::string("EditorOnly"));
    RegisterTag(5, core::string("MainCamera"));
    RegisterTag(7, core::string("GameController"));
    RegisterTag(6, core::string("Player"));

    RegisterLayer(0, core::string("Default"));
    RegisterLayer(1, core::string("TransparentFX"));
    RegisterLayer(2, core::string("Ignore Raycast"));
    RegisterLayer(4, core::string("Water"));
    RegisterLayer(5, core::string("UI"));
}

// Fills both directions, and in each the first entry wins. A user tag stored as "Player" is
// reported: the name keeps leading to tag 6, while the user tag's own number still gets the name.
// A second unnamed tag is not reported as a duplicate name, as many tags may lack one.
void TagManager::RegisterTag(uint32_t tag, const core::string& name)
{
    if (!m_TagNumbersByName.emplace(name, tag).second && !name.empty())
        ReportTagManagerLog("Default GameObject Tag: " + name + " already registered", GetInstanceID());
    if (!m_TagNamesByNumber.emplace(tag, name).second)
        ReportTagManagerLog("Default GameObject Tag for name: " + name + " already registered", GetInstanceID());
}

void TagManager::RegisterLayer(int32_t layer, const core::string& name)
{
    // The cast turns a negative layer into a huge number, so one comparison refuses both ends of
    // the range.
    if (static_cast<uint32_t>(layer) >= static_cast<uint32_t>(kLayerCount))
        return;
    // The empty name is entered too: the first unnamed user layer stored answers for it.
    if (!m_LayerNumbersByName.emplace(name, layer).second && !name.empty())
        ReportTagManagerLog("Default GameObject BitMask: " + name + " already registered", GetInstanceID());
    core::string& current = m_LayerNames[layer];
    if (current.empty())
        current = name;
    else
        ReportTagManagerLog("Default GameObject BitMask for name: " + name + " already registered", GetInstanceID());
}

// An unknown name gives kUndefinedTag. The empty name is looked up like any other and finds the
// first unnamed tag registered, if there is one.
uint32_t TagManager::StringToTag(const core::string& name) const
{
    const auto found = m_TagNumbersByName.find(name);
    return found != m_TagNumbersByName.end() ? found->second : kUndefinedTag;
}

// An unnamed tag and an unregistered number both give the empty string, so the result does not
// tell them apart.
core::string TagManager::TagToString(uint32_t tag) const
{
    const auto found = m_TagNamesByNumber.find(tag);
    return found != m_TagNamesByNumber.end() ? found->second : core::string();
}

TagManager::TagNamesByNumber TagManager::GetNamedTags() const
{
    TagNamesByNumber named;
    for (const auto& [tag, name] : m_TagNamesByNumber)
    {
        // The source map is walked in ascending order, so each tag belongs at the end of the copy
        // and the hint spares a search.
        if (!name.empty())
            named.emplace_hint(named.end(), tag, name);
    }
    return named;
}

// Gives -1 for an unknown name, which callers must test before shifting a bit by the result.
int32_t TagManager::NameToLayer(const core::string& name) const
{
    const auto found = m_LayerNumbersByName.find(name);
    return found != m_LayerNumbersByName.end() ? found->second : -1;
}

core::string TagManager::LayerToName(int32_t layer) const
{
    if (static_cast<uint32_t>(layer) >= static_cast<uint32_t>(kLayerCount))
    {
        ReportError("Layer index out of bounds");
        return core::string();
    }
    return m_LayerNames[layer];
}

// Takes a position in the list, not a value: the two differ as soon as a layer stands before the
// default one.
uint32_t TagManager::GetSortingLayerUniqueID(size_t index) const
{
    QUELT_ASSERT(index < m_SortingLayers.size(), "sorting layer index out of range");
    return m_SortingLayers[index].uniqueID;
}

int32_t TagManager::FindSortingLayerByID(uint32_t uniqueID) const
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t TagManager::FindSortingLayerByName(const core::string& name) const
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].name == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// An empty or unknown name falls back to 0, the default layer's ID, so the result alone does not
// show whether the name exists.
uint32_t TagManager::SortingLayerNameToID(const core::string& name) const
{
    if (name.empty())
        return 0;
    const int32_t index = FindSortingLayerByName(name);
    return index >= 0 ? m_SortingLayers[static_cast<size_t>(index)].uniqueID : 0;
}

// The value is the distance from the default layer. With the list Background, Default, Foreground
// the default index is 1, so the values are -1, 0 and 1. An empty or unknown name gives 0, the
// default layer's value.
int32_t TagManager::SortingLayerNameToValue(const core::string& name) const
{
    if (name.empty())
        return 0;
    const int32_t index = FindSortingLayerByName(name);
    return index >= 0 ? index - m_DefaultSortingLayerIndex : 0;
}

int32_t TagManager::SortingLayerIDToValue(uint32_t uniqueID) const
{
    // The default layer's distance from itself is 0, so no search is needed.
    if (uniqueID == 0)
        return 0;
    const int32_t index = FindSortingLayerByID(uniqueID);
    return index >= 0 ? index - m_DefaultSortingLayerIndex : 0;
}

int32_t TagManager::SortingLayerValueToIndex(int32_t value) const
{
    // In 64 bits: a value near the ends of the 32-bit range must not wrap into the list.
    const int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    // With three layers and the default at index 1, value -1 gives index 0 and value 1 gives index
    // 2. Value 2 would be index 3, past the end, and gives 0, the front of the list.
    return index >= 0 && index < static_cast<int64_t>(m_SortingLayers.size()) ? static_cast<int32_t>(index) : 0;
}

uint32_t TagManager::SortingLayerValueToID(int32_t value) const
{
    // Widened to 64 bits for the same reason as in SortingLayerValueToIndex.
    const int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

core::string TagManager::SortingLayerValueToName(int32_t value) const
{
    const int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return core::string(kUnknownSortingLayerName);
    return m_SortingLayers[static_cast<size_t>(index)].name;
}

// Works on a list passed in and takes a plain position, so no default index is involved.
core::string SortingLayerIndexToName(const TagManager::SortingLayers& layers, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= layers.size())
        return core::string(kUnknownSortingLayerName);
    return layers[static_cast<size_t>(index)].name;
}

core::string TagManager::SortingLayerIDToName(uint32_t uniqueID) const
{
    // ID 0 is answered with this fixed name, whatever name the list's entry of ID 0 carries;
    // SortingLayerValueToName returns the stored one.
    if (uniqueID == 0)
        return core::string("Default");
    const int32_t index = FindSortingLayerByID(uniqueID);
    return index >= 0 ? m_SortingLayers[static_cast<size_t>(index)].name : core::string(kUnknownSortingLayerName);
}

bool TagManager::IsValidSortingLayerID(uint32_t uniqueID) const
{
    // ID 0 counts as valid without a search, in line with the other lookups, which treat it as the
    // default layer.
    return uniqueID == 0 || FindSortingLayerByID(uniqueID) >= 0;
}

void TagManager::EnsureDefaultSortingLayer()
{
    if (FindSortingLayerByID(0) >= 0)
        return;
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    // Goes to the front, which moves the others up by one: a list A, B without ID 0 becomes
    // Default, A, B with the values 0, 1 and 2.
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayerIndex = 0;
}

void TagManager::FinishSortingLayers()
{
    EnsureDefaultSortingLayer();
    // Cannot be -1 after the call above. The stored list may hold the default layer at any
    // position, so the index is searched for rather than assumed to be 0.
    m_DefaultSortingLayerIndex = FindSortingLayerByID(0);
}

void TagManager::RegisterStoredTags(const std::vector<core::string>& names)
{
    // Tags past 30000 would leave the user range, and past 65535 a GameObject's 16-bit tag would
    // wrap them onto the built-in tags: such a list cannot be a manager's and is refused whole.
    if (names.size() > kUserTagCount)
    {
        ReportError(FormatString("The TagManager's stored tag list holds %zu names, more than the %zu user tags; "
                                 "it is refused as corrupted.",
            names.size(), kUserTagCount)
                        .c_str());
        return;
    }
    // The list stores no numbers: the position gives the tag. Unnamed entries are registered too,
    // so that the names after them keep their numbers.
    for (size_t i = 0; i < names.size(); ++i)
        RegisterTag(kFirstUserTag + static_cast<uint32_t>(i), names[i]);
}

void TagManager::RegisterStoredLayers(const core::string* names, size_t count)
{
    // A longer list is cut at kLayerCount and a shorter one leaves the remaining layers unnamed.
    // Entries below kFirstUserLayer are passed over, so stored data cannot rename a built-in
    // layer.
    const size_t end = count < static_cast<size_t>(kLayerCount) ? count : static_cast<size_t>(kLayerCount);
    for (size_t layer = kFirstUserLayer; layer < end; ++layer)
        RegisterLayer(static_cast<int32_t>(layer), names[layer]);
}

template<class TransferFunction>
void TagManager::TransferTags(TransferFunction& transfer)
{
    std::vector<core::string> names;
    if constexpr (TransferFunction::kIsReading)
    {
        transfer.Transfer(names, "tags");
        if (TagManagerFieldWasStored(transfer) && !TransferReadWasCorrupt(transfer))
            RegisterStoredTags(names);
    }
    else
    {
        // Writing a serialized file leaves unnamed tags out: the later user tags move down.
        const bool skipUnnamed = transfer.HasOption(kTransferFileReferences);
        // Starting at kFirstUserTag keeps the built-in tags out of the data. With the user tags A,
        // unnamed, B, a serialized file receives A, B, and B is read back as kFirstUserTag + 1
        // instead of + 2.
        for (auto it = m_TagNamesByNumber.lower_bound(kFirstUserTag);
             it != m_TagNamesByNumber.end() && it->first <= kLastUserTag; ++it)
        {
            if (!(skipUnnamed && it->second.empty()))
                names.push_back(it->second);
        }
        transfer.Transfer(names, "tags");
    }
}

template<class TransferFunction>
void TagManager::TransferLayers(TransferFunction& transfer)
{
    // Written whole, built-in names included, so that a name's position in the list is its layer
    // number.
    std::vector<core::string> names(m_LayerNames, m_LayerNames + kLayerCount);
    if constexpr (kIsTypeCheckedRead<TransferFunction>)
    {
        if (transfer.IsVersionAtMost(kTagManagerSeparateLayerFieldsVersion))
        {
            for (int32_t layer = 0; layer < kLayerCount; ++layer)
            {
                const core::string fieldName = layer < kFirstUserLayer ? FormatString("Builtin Layer %d", layer)
                                                                       : FormatString("User Layer %d", layer);
                // Built-in names are read past, never taken.
                core::string stored = m_LayerNames[layer];
                transfer.Transfer(stored, fieldName.c_str());
                // The local starts out with the current name, so it is registered only when the
                // field was really read and is intact.
                if (layer >= kFirstUserLayer && transfer.DidReadLastField() && !TransferReadWasCorrupt(transfer))
                    RegisterLayer(layer, stored);
            }
            return;
        }
    }
    transfer.Transfer(names, "layers");
    if constexpr (TransferFunction::kIsReading)
    {
        if (TagManagerFieldWasStored(transfer) && !TransferReadWasCorrupt(transfer))
            RegisterStoredLayers(names.data(), names.size());
    }
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    // The manager holds no references: the remap kind has nothing to visit.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    // Has to come before the fields: names left from an earlier load would win over the stored
    // ones and be reported as duplicates.
    if constexpr (TransferFunction::kIsReading)
        Reset();
    Super::Transfer(transfer);
    transfer.SetVersion(kTagManagerVersion);
    TransferTags(transfer);
    TransferLayers(transfer);
    // The order of the entries is part of the data, as the layers' values are derived from it.
    transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    if constexpr (TransferFunction::kIsReading)
    {
        // The list just read may lack the default layer or hold it elsewhere, so the index set by
        // Reset no longer counts.
        FinishSortingLayers();
        // Data that broke off part-way cannot be trusted for what it did give: the manager keeps
        // only its built-in names (the reader has reported the corruption).
        if (TransferReadWasCorrupt(transfer))
            Reset();
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TagManager)

TagManager* GetTagManager()
{
    // The cast is unchecked and relies on this slot holding a TagManager; a null pointer stays
    // null through it.
    return static_cast<TagManager*>(GetGlobalManagerByIndex(kGlobalManagerTagManager));
}
