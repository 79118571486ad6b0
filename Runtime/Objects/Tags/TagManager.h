#pragma once
// The registry of the names scenes refer to by number: tags (a GameObject's 16-bit tag), the 32
// layers (a GameObject's layer and the bits of every layer mask) and the sorting layers of 2D
// drawing. A global manager (slot 2 of the GlobalManagerTable, GetTagManager) loaded from
// "globalgamemanagers" and read-only afterwards.
//
// Built in: tags 0 "Untagged", 1 "Respawn", 2 "Finish", 3 "EditorOnly", 5 "MainCamera",
// 6 "Player", 7 "GameController"; layers 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast",
// 4 "Water", 5 "UI"; the sorting layer "Default" with unique ID 0. Stored data adds the user tags
// (20000 + i for the i-th stored name), the user layers 8 to 31 and the sorting layers.
//
// A sorting layer has three identities: its index in the drawing order; its value, the index minus
// the default layer's index (so "Default" is 0, layers drawn before it negative); and its unique
// ID, which survives reordering. Names compare byte by byte, exactly.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

/// One sorting layer.
struct SortingLayerEntry
{
    SortingLayerEntry() = default;

    core::string name;
    /// 0 is reserved for the layer named "Default"; a default-made entry has 1.
    uint32_t uniqueID = 1;

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    static constexpr size_t kTransferMinimumBytes = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class TagManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)

public:
    /// StringToTag of a name no tag has.
    static constexpr uint32_t kUndefinedTag = 0xFFFFFFFFu;
    /// The first user tag; the i-th stored name becomes tag kFirstUserTag + i.
    static constexpr uint32_t kFirstUserTag = 20000;
    /// The last user tag.
    static constexpr uint32_t kLastUserTag = 30000;
    /// Layers 0 to 7 are built in; their names never come from stored data.
    static constexpr int32_t kFirstUserLayer = 8;
    static constexpr int32_t kLayerCount = 32;

    using TagNumbersByName = std::map<core::string, uint32_t, std::less<core::string>,
        stl_allocator<std::pair<const core::string, uint32_t>, kMemResource>>;
    using TagNamesByNumber = std::map<uint32_t, core::string, std::less<uint32_t>,
        stl_allocator<std::pair<const uint32_t, core::string>, kMemResource>>;
    using LayerNumbersByName = std::map<core::string, int32_t, std::less<core::string>,
        stl_allocator<std::pair<const core::string, int32_t>, kMemResource>>;
    using SortingLayers = std::vector<SortingLayerEntry, stl_allocator<SortingLayerEntry, kMemResource>>;

    /// The built-in names (Reset).
    TagManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TagManager() override;

    /// The tag manager is one of the classes that answer the class flag.
    bool HasClassFlag() const override { return true; }

    /// Forgets every name, then registers the built-in tags, layers and the "Default" sorting layer.
    void Reset() override;

    /// "tags", "layers" and "m_SortingLayers" (class version 2); reading resets first.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Tags.

    /// The tag of the name, or kUndefinedTag.
    uint32_t StringToTag(const core::string& name) const;
    /// The name of the tag; empty when no tag has the number.
    core::string TagToString(uint32_t tag) const;
    /// The registered tags with a non-empty name.
    TagNamesByNumber GetNamedTags() const;
    /// Enters name -> tag and tag -> name, each unless already present (a plain log entry names
    /// the manager when it was).
    void RegisterTag(uint32_t tag, const core::string& name);

    // Layers.

    /// The layer of the name, or -1.
    int32_t NameToLayer(const core::string& name) const;
    /// The name of the layer, empty when unnamed; a number outside 0..31 reports
    /// "Layer index out of bounds" and answers empty.
    core::string LayerToName(int32_t layer) const;
    /// Enters name -> layer unless the name is known and names the layer unless it has a name
    /// (the layer must lie in 0..31).
    void RegisterLayer(int32_t layer, const core::string& name);

    // Sorting layers.

    size_t GetSortingLayerCount() const { return m_SortingLayers.size(); }
    /// The unique ID at a list index, which must be below GetSortingLayerCount.
    uint32_t GetSortingLayerUniqueID(size_t index) const;
    /// The list index of the layer whose unique ID is 0.
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    const SortingLayers& GetSortingLayers() const { return m_SortingLayers; }
    /// The unique ID of the first layer with the name; 0 for the empty name or none.
    uint32_t SortingLayerNameToID(const core::string& name) const;
    /// The value of the first layer with the name; 0 for the empty name or none.
    int32_t SortingLayerNameToValue(const core::string& name) const;
    /// The value of the first layer with the ID; 0 for ID 0 or none.
    int32_t SortingLayerIDToValue(uint32_t uniqueID) const;
    /// The unique ID of the layer with the value; 0 outside the list.
    uint32_t SortingLayerValueToID(int32_t value) const;
    /// The name of the layer with the value; "<unknown layer>" outside the list.
    core::string SortingLayerValueToName(int32_t value) const;
    /// The list index of the layer with the value; 0 outside the list.
    int32_t SortingLayerValueToIndex(int32_t value) const;
    /// "Default" for ID 0, else the name of the first layer with the ID, else "<unknown layer>".
    core::string SortingLayerIDToName(uint32_t uniqueID) const;
    /// True for 0 and for every ID in the list.
    bool IsValidSortingLayerID(uint32_t uniqueID) const;
    /// Puts a "Default" layer with ID 0 first when no layer has ID 0.
    void EnsureDefaultSortingLayer();

private:
    template<class TransferFunction>
    void TransferTags(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferLayers(TransferFunction& transfer);
    // Reads the stored user tags; refuses a list longer than the user-tag range.
    void RegisterStoredTags(const std::vector<core::string>& names);
    void RegisterStoredLayers(const core::string* names, size_t count);
    void FinishSortingLayers();
    int32_t FindSortingLayerByID(uint32_t uniqueID) const;
    int32_t FindSortingLayerByName(const core::string& name) const;

    TagNumbersByName m_TagNumbersByName;
    TagNamesByNumber m_TagNamesByNumber;
    LayerNumbersByName m_LayerNumbersByName;
    core::string m_LayerNames[kLayerCount];
    SortingLayers m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex = 0;
};

/// The TagManager of GlobalManagerTable slot 2, or null.
TagManager* GetTagManager();

/// Sorting-layer list helper: the name at a plain list index; "<unknown layer>" outside it.
core::string SortingLayerIndexToName(const TagManager::SortingLayers& layers, int32_t index);
