#pragma once
// The index of the assets that scripts may load by path: an ordered multimap from path keys to
// objects (instance IDs, resolved on demand) and, for the objects that need others, the objects
// each depends on. It is read with the global managers and nothing changes it afterwards; the one
// service here that loads objects is the dependency preload, which brings a closure into memory
// with every script first.
//
// A global manager: class 147, GlobalManagerTable slot 12 (GetResourceManager). Its class carries
// the no-reference-sweep attribute: the unused-asset sweep keeps the manager but never follows its
// references, so an index entry alone keeps no asset loaded.
//
// Main thread, except that the queries (GetResourcesByPath, GetAllResources,
// CollectDependencies) only read and may run on the preload thread while nothing reads the
// global managers anew.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"

/// One object that needs others loaded first.
struct ResourceManagerDependency
{
    /// The object that has dependencies.
    ObjectReference m_Object;
    /// The objects it needs, in stored order.
    std::vector<ObjectReference, stl_allocator<ObjectReference, kMemResource>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    /// The object's reference and the dependency count: a stored count is checked against it.
    static constexpr size_t kTransferMinimumBytes = 12 + 4;
    /// "m_Object" ("PPtr<Object>"), "m_Dependencies" ("vector" of "PPtr<Object>").
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ResourceManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)

public:
    /// Path key to instance ID, in the string's byte order (no case folding); equal keys stay in
    /// read order.
    using Container = std::multimap<core::string, ObjectReference, std::less<core::string>,
        stl_allocator<std::pair<const core::string, ObjectReference>, kMemResource>>;
    /// Kept ascending by m_Object's instance ID.
    using DependencyList = std::vector<ResourceManagerDependency, stl_allocator<ResourceManagerDependency, kMemResource>>;
    /// A half-open range of container entries.
    using Range = std::pair<Container::const_iterator, Container::const_iterator>;

    /// An empty index.
    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ResourceManager() override;

    /// "m_Container" ("map" of "pair": "first" "string", "second" "PPtr<Object>"),
    /// "m_DependentAssets" ("vector" of "ResourceManager_Dependency"). A read keeps duplicate keys
    /// in file order and sorts the dependency list.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The entries whose key equals `path` with its ASCII capitals made small (only the query is
    /// folded; a key stored with capitals is never found). Empty when none.
    Range GetResourcesByPath(const core::string& path) const;
    /// Every entry, in key order.
    Range GetAllResources() const;
    /// Loads the dependency closure of `instanceID` (not the object itself): first every script
    /// of it, then the rest. Loads that fail are skipped. Main thread.
    void PreloadDependencies(int32_t instanceID);
    /// Appends `instanceID` and its dependency closure, depth first, each ID once; IDs already in
    /// `list` are not appended again (nor followed). Loads nothing.
    void CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& list) const;

    /// The stored index, for readers and tests.
    const Container& GetContainer() const { return m_Container; }
    /// The dependency list, ascending by m_Object.
    const DependencyList& GetDependentAssets() const { return m_DependentAssets; }

    /// The dependency entry of `instanceID` (the first with that ID), or null.
    const ResourceManagerDependency* FindDependencies(int32_t instanceID) const;

private:
    // Tests build indexes in memory to write them.
    friend struct ResourceManagerTestAccess;

    // Instance IDs a walk has visited, or a collection has listed.
    using VisitedSet = std::set<int32_t, std::less<int32_t>, stl_allocator<int32_t, kMemResource>>;
    // One walk of PreloadDependencies; `visited` holds the IDs already walked.
    void PreloadWalk(int32_t instanceID, VisitedSet& visited, bool scriptsOnly);
    // After a read: ascending by m_Object, equal IDs in read order.
    void SortDependencies();

    Container m_Container;
    DependencyList m_DependentAssets;
};

/// The ResourceManager of GlobalManagerTable slot 12, or null until the global managers are
/// loaded. Main thread (and the preload thread for reading).
ResourceManager* GetResourceManager();
/// The same manager for reading, through the table itself.
const ResourceManager* GetResourceManagerForReading();
