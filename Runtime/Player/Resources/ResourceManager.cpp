#include "Runtime/Player/Resources/ResourceManager.h"

#include <algorithm>
#include <utility>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(ResourceManager, 147)

namespace
{
// The class every script asset has; the preload's first pass loads only objects of exactly it.
constexpr int32_t kResourceScriptClassID = 115;

// The class of an ID without loading it: the registered object's, else the one its file records.
const TypeRecord* ResourceClassWithoutLoading(int32_t instanceID)
{
    if (const Object* object = FindRegisteredObject(instanceID))
        return object->GetTypeRecord();
    StoredObjectManager* manager = GetStoredObjectManager();
    return manager != nullptr ? manager->GetStoredTypeOfInstanceID(instanceID) : nullptr;
}
}  // namespace

template<class TransferFunction>
void ResourceManagerDependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

ResourceManager::ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

ResourceManager::~ResourceManager() = default;

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::kIsReading)
        SortDependencies();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(ResourceManager)

void ResourceManager::SortDependencies()
{
    // Stable, so that the search still finds the first of several entries of one object: the
    // entries are ordered by (object, stored position). The standard stable sort is not used: its
    // temporary buffer comes from a library call some compilers reject as deprecated.
    using Key = std::pair<int32_t, size_t>;
    std::vector<Key, stl_allocator<Key, kMemResource>> order;
    order.reserve(m_DependentAssets.size());
    for (size_t i = 0; i < m_DependentAssets.size(); ++i)
        order.emplace_back(m_DependentAssets[i].m_Object.m_InstanceID, i);
    if (std::is_sorted(order.begin(), order.end()))
        return;
    std::sort(order.begin(), order.end());
    DependencyList sorted;
    sorted.reserve(m_DependentAssets.size());
    for (const Key& key : order)
        sorted.push_back(std::move(m_DependentAssets[key.second]));
    m_DependentAssets.swap(sorted);
}

ResourceManager::Range ResourceManager::GetResourcesByPath(const core::string& path) const
{
    return m_Container.equal_range(ToLower(path));
}

ResourceManager::Range ResourceManager::GetAllResources() const
{
    return Range(m_Container.begin(), m_Container.end());
}

const ResourceManagerDependency* ResourceManager::FindDependencies(int32_t instanceID) const
{
    auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
        [](const ResourceManagerDependency& entry, int32_t id) { return entry.m_Object.m_InstanceID < id; });
    if (found == m_DependentAssets.end() || found->m_Object.m_InstanceID != instanceID)
        return nullptr;
    return &*found;
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    // Scripts first: the objects of the second pass may need their scripts' classes as they load.
    {
        VisitedSet visited;
        PreloadWalk(instanceID, visited, true);
    }
    VisitedSet visited;
    PreloadWalk(instanceID, visited, false);
}

namespace
{
// One entry of a walk's explicit stack: the walks are depth first, but the chains come from files,
// and a long one must not exhaust the stack of the thread that walks it.
struct ResourceWalkFrame
{
    const ResourceManagerDependency* entry;
    size_t next;
};
using ResourceWalkStack = std::vector<ResourceWalkFrame, stl_allocator<ResourceWalkFrame, kMemResource>>;

// Walks the dependencies below `root` depth first, in stored order, calling `visit(id)` for each;
// the walk descends into the entry of `id` (if it has one) only when `visit` returns true.
template<class Visit>
void WalkResourceDependencies(const ResourceManager& manager, const ResourceManagerDependency* root, Visit&& visit)
{
    ResourceWalkStack stack;
    stack.push_back({root, 0});
    while (!stack.empty())
    {
        ResourceWalkFrame& frame = stack.back();
        if (frame.next == frame.entry->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        const int32_t id = frame.entry->m_Dependencies[frame.next++].m_InstanceID;
        if (!visit(id))
            continue;
        // `frame` may dangle from here on: the push can move the stack.
        if (const ResourceManagerDependency* entry = manager.FindDependencies(id))
            stack.push_back({entry, 0});
    }
}
}  // namespace

void ResourceManager::PreloadWalk(int32_t instanceID, VisitedSet& visited, bool scriptsOnly)
{
    const ResourceManagerDependency* root = FindDependencies(instanceID);
    if (root == nullptr)
        return;
    visited.insert(instanceID);
    WalkResourceDependencies(*this, root, [&visited, scriptsOnly](int32_t id) {
        bool load = true;
        if (scriptsOnly)
        {
            const TypeRecord* type = ResourceClassWithoutLoading(id);
            load = type != nullptr && type->persistentTypeID == kResourceScriptClassID;
        }
        // A load never changes the index (only reads replace it), so the entries stay valid.
        if (load && FindRegisteredObject(id) == nullptr)
            (void)LoadObjectForInstanceID(id);  // a failed load is skipped
        // Descends whether or not `id` was loaded, so the scripts pass reaches scripts below
        // objects it does not load.
        return visited.insert(id).second;
    });
}

void ResourceManager::CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& list) const
{
    // The membership test is against the whole list, what the caller brought included; a set
    // beside it keeps that test cheap for large closures.
    VisitedSet listed(list.begin(), list.end());
    if (!listed.insert(instanceID).second)
        return;
    list.push_back(instanceID);
    const ResourceManagerDependency* root = FindDependencies(instanceID);
    if (root == nullptr)
        return;
    WalkResourceDependencies(*this, root, [&listed, &list](int32_t id) {
        if (!listed.insert(id).second)
            return false;
        list.push_back(id);
        return true;
    });
}

ResourceManager* GetResourceManager()
{
    return static_cast<ResourceManager*>(GetGlobalManagerByIndex(kGlobalManagerResourceManager));
}

const ResourceManager* GetResourceManagerForReading()
{
    return static_cast<const ResourceManager*>(GetGlobalManagerTable().instances[kGlobalManagerResourceManager]);
}
