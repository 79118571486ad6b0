#pragma once
// Test helper: a type tree as text lines, to compare a class's described layout with the one that
// stored files hold.
#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

/// Appends one line per node below `node`: two spaces per level (from `depth`), then "name type".
inline void AppendTypeTreeLines(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        lines.push_back(std::string(2 * depth, ' ') + child.Name() + " " + child.Type());
        AppendTypeTreeLines(child, depth + 1, lines);
    }
}

/// The lines of every node below `root`.
inline std::vector<std::string> TypeTreeLines(TypeTreeIterator root)
{
    std::vector<std::string> lines;
    AppendTypeTreeLines(root, 0, lines);
    return lines;
}
