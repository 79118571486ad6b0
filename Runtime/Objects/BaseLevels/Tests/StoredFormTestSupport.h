#pragma once
// Test support for the stored forms of the object model's classes: a stand-in for the
// stored-object manager's file references, the type tree of an object's current layout, the
// type-checked read of an object under a stored tree, and a remap that answers from a table.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// While it lives, file references are (1, -instance ID) for run-time IDs and (0, 0) for ID 0;
/// reading converts them back.
class FileReferenceScope
{
public:
    FileReferenceScope() { SetObjectReferenceServices(&kServices); }
    ~FileReferenceScope() { SetObjectReferenceServices(nullptr); }
    FileReferenceScope(const FileReferenceScope&) = delete;
    FileReferenceScope& operator=(const FileReferenceScope&) = delete;

private:
    static inline const ObjectReferenceServices kServices = {
        [](int32_t instanceID, uint32_t, int32_t& fileID, int64_t& pathID) {
            fileID = instanceID == 0 ? 0 : 1;
            pathID = -int64_t(instanceID);
        },
        [](int32_t fileID, int64_t pathID, uint32_t) { return fileID == 1 ? int32_t(-pathID) : 0; },
        [](int32_t) { return false; },
        [](int32_t, PPtrRemapTransfer&) {},
    };
};

/// The type tree of `object`'s current layout, rooted at "Base" of `className`.
template<class T>
void BuildStoredTree(TypeTree& tree, T& object, const char* className, uint32_t options = 0)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, options, &object, 256);
    build.TransferRoot(object, className);
}

/// The child of `node` named `name`, or a null iterator.
inline TypeTreeIterator FindStoredChild(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        if (std::string(child.Name()) == name)
            return child;
    }
    return TypeTreeIterator();
}

/// Answers the mapped ID (unmapped IDs stay) and records what it met.
class TableRemap : public RemapFunctor
{
public:
    explicit TableRemap(std::map<int32_t, int32_t> table) : m_Table(std::move(table)) {}
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override
    {
        m_Seen.push_back(instanceID);
        m_MetaFlags.push_back(metaFlags);
        const auto found = m_Table.find(instanceID);
        return found != m_Table.end() ? found->second : instanceID;
    }

    std::map<int32_t, int32_t> m_Table;
    std::vector<int32_t> m_Seen;
    std::vector<uint32_t> m_MetaFlags;
};
