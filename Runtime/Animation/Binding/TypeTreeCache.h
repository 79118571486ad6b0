#pragma once
// The layouts of the native classes whose fields animation curves reach through the type tree:
// one tree per class, generated from the first object of that class that was bound and kept for
// the rest of the run. Trees are keyed by the target object's own class, so a derived object
// (a RectTransform bound for a Transform curve) never lends its layout to a plain base object.
// Script behaviours are never kept: each script has its own layout. Main thread, not locked.
#include <cstddef>

#include "Runtime/Memory/Containers/DynamicArray.h"

class Object;
class TypeTree;
struct TypeRecord;

class TypeTreeCache
{
public:
    TypeTreeCache() = default;
    ~TypeTreeCache();
    TypeTreeCache(const TypeTreeCache&) = delete;
    TypeTreeCache& operator=(const TypeTreeCache&) = delete;

    /// The tree of the class of `target`: the kept one, else one generated from `target` (kept
    /// unless it is a script behaviour's; then `owned` is true and the caller frees it with
    /// DestroyTree).
    TypeTree* TreeOf(Object& target, bool& owned);
    /// The kept tree of exactly `type`, or null.
    const TypeTree* Find(const TypeRecord& type) const;
    /// Frees every kept tree.
    void Clear();
    /// Number of kept trees.
    size_t GetCount() const { return m_Entries.size(); }

    /// A tree under the label "TypeTree", generated from `target`.
    static TypeTree* GenerateTree(Object& target);
    static void DestroyTree(TypeTree* tree);

private:
    struct Entry
    {
        const TypeRecord* type;
        TypeTree* tree;
    };
    dynamic_array<Entry> m_Entries{kMemAnimation};
};

/// The process-wide cache, made on first use.
TypeTreeCache& GetTypeTreeCache();
/// Frees the process-wide cache and every kept tree (the module's clean-up).
void DestroyTypeTreeCache();
