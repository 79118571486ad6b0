/*
 * Keeps generated type trees in a process-wide list searched by the address of the type record.
 * TreeOf looks there first, generates a tree on a miss, then either stores it or hands it to the
 * caller. The startup hook builds the cache and the cleanup hook frees it, but GetTypeTreeCache
 * also builds it on demand.
 */
#include "Runtime/Animation/Binding/TypeTreeCache.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Mono/ScriptComponentClass.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"

namespace
{
TypeTreeCache* s_TypeTreeCache = nullptr;

void CleanupTypeTreeCacheAtShutdown(void*)
{
    DestroyTypeTreeCache();
}

void InitializeTypeTreeCacheAtStartup(void*)
{
    GetTypeTreeCache();
}

RegisterRuntimeInitializeAndCleanup s_TypeTreeCacheLifetime(&InitializeTypeTreeCacheAtStartup,
    &CleanupTypeTreeCacheAtShutdown, 0);
} // namespace

TypeTreeCache::~TypeTreeCache()
{
    Clear();
}

void TypeTreeCache::Clear()
{
    // Pointers got from Find, or from TreeOf with owned false, dangle after this.
    for (const Entry& entry : m_Entries)
        DestroyTree(entry.tree);
    m_Entries.clear();
    m_Entries.shrink_to_fit();
}

TypeTree* TypeTreeCache::GenerateTree(Object& target)
{
    void* block = AllocateMemory(sizeof(TypeTree), alignof(TypeTree), kMemTypeTree, kAllocateOptionNone, __FILE__, __LINE__);
    TypeTree* tree = new (block) TypeTree(kMemTypeTree);
    GenerateTypeTreeOf(target, *tree, kNoTransferOptions);
    return tree;
}

void TypeTreeCache::DestroyTree(TypeTree* tree)
{
    if (tree == nullptr)
        return;
    // The tree was built by placement new, so its destructor is run by hand and the block returned
    // under the label it was allocated with.
    tree->~TypeTree();
    FreeMemory(tree, kMemTypeTree);
}

const TypeTree* TypeTreeCache::Find(const TypeRecord& type) const
{
    for (const Entry& entry : m_Entries)
        if (entry.type == &type)
            return entry.tree;
    return nullptr;
}

TypeTree* TypeTreeCache::TreeOf(Object& target, bool& owned)
{
    const TypeRecord* type = target.GetTypeRecord();
    owned = false;
    for (const Entry& entry : m_Entries)
        if (entry.type == type)
            return entry.tree;
    TypeTree* tree = GenerateTree(target);
    // Stored under a null record, one object's tree would be found for any other object without a
    // record. Script components never enter the list, so each call generates their tree anew.
    if (IsScriptComponent(target) || type == nullptr)
    {
        owned = true;
        return tree;
    }
    m_Entries.push_back(Entry{type, tree});
    return tree;
}

TypeTreeCache& GetTypeTreeCache()
{
    if (s_TypeTreeCache == nullptr)
    {
        void* block = AllocateMemory(sizeof(TypeTreeCache), 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
        s_TypeTreeCache = new (block) TypeTreeCache();
    }
    return *s_TypeTreeCache;
}

void DestroyTypeTreeCache()
{
    if (s_TypeTreeCache == nullptr)
        return;
    s_TypeTreeCache->~TypeTreeCache();
    FreeMemory(s_TypeTreeCache, kMemAnimation);
    // Lets a second call return early and a later GetTypeTreeCache build a fresh cache.
    s_TypeTreeCache = nullptr;
}
