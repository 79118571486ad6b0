/*
 * Resolves a dotted field path below a node, one recursion per name; a name without a match gives
 * a null iterator.
 */
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"

#include <cstring>

TypeTreeIterator FindTypeTreeNodeByPath(TypeTreeIterator node, const char* path)
{
    if (node.IsNull() || path == nullptr)
        return TypeTreeIterator();
    const size_t length = FieldPathComponentLength(path);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        const char* name = child.Name();
        // The terminator test rejects longer names: for "m_A.x", child "m_AB" agrees over three
        // characters but has 'B' at index 3.
        if (name == nullptr || std::strncmp(name, path, length) != 0 || name[length] != '\0')
            continue;
        if (path[length] == '.')
            return FindTypeTreeNodeByPath(child, path + length + 1);
        return child;
    }
    return TypeTreeIterator();
}
