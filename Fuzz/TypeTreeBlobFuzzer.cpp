// Stored type trees: the readers of both stored forms take arbitrary bytes. A refused blob leaves
// the tree and the read position as they were; an accepted tree keeps every rule of a tree (so
// every walk of it stays inside it), names a text at every node, and writes back to the same blob.
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeValidation.h"

namespace
{
// The file versions that pick each reader: the inline form with its three record shapes, then the blob.
constexpr int32_t kTypeTreeFuzzVersions[] = {2, 3, 9, 11, 10, 17};

bool IsFreshTypeTree(const TypeTree& tree)
{
    if (tree.NodeCount() != 1 || !tree.StringBuffer().empty() || !tree.ByteOffsets().empty())
        return false;
    const TypeTreeNode fresh;
    return std::memcmp(&tree.Nodes()[0], &fresh, sizeof(fresh)) == 0;
}

// Walks every node the ways the readers of a tree do; each walk must end inside the tree.
void WalkTypeTree(const TypeTree& tree)
{
    size_t visited = 0;
    for (uint64_t position = 0; position < tree.NodeCount(); ++position)
    {
        const TypeTreeIterator node(&tree, position);
        QUELT_FUZZ_CHECK(node.Type() != nullptr && node.Name() != nullptr, "an accepted node names no text");
        const TypeTreeIterator parent = node.Parent();
        QUELT_FUZZ_CHECK(position == 0 || !parent.IsNull(), "an accepted node below the root has no parent");
        if (node.GetNode().m_IsArray != 0)
            QUELT_FUZZ_CHECK(node.ChildCount() == 2, "an accepted array lacks its size and data");
        if (position == 0)
        {
            for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
                ++visited;
        }
    }
    QUELT_FUZZ_CHECK(tree.NodeCount() == 0 || visited == tree.Root().ChildCount(), "child walks disagree");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t version = kTypeTreeFuzzVersions[(data[0] & 0x7f) % (sizeof(kTypeTreeFuzzVersions) / sizeof(int32_t))];
    const bool swap = (data[0] & 0x80) != 0;
    const uint8_t* begin = data + 1;
    const uint8_t* end = data + size;
    const bool blob = version == 10 || version > 11;

    TypeTree tree;
    const uint8_t* position = begin;
    const bool read = ReadTypeTree(tree, position, end, version, swap);
    QUELT_FUZZ_CHECK(position >= begin && position <= end, "the read position left the data");
    if (!read)
    {
        if (blob)
        {
            QUELT_FUZZ_CHECK(position == begin, "a refused blob moved the read position");
            QUELT_FUZZ_CHECK(IsFreshTypeTree(tree), "a refused blob changed the tree");
        }
        return 0;
    }

    const dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    QUELT_FUZZ_CHECK(IsValidStoredTypeTree(nodes.data(), nodes.size(), tree.StringBuffer().data(),
                         tree.StringBuffer().size()),
        "an accepted tree breaks the rules of a tree");
    WalkTypeTree(tree);
    core::string dump;
    TypeTreeIterator::DumpText(tree.Root(), dump, 0);

    // Written back and read again: the same tree, whatever form it came from.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteTypeTree(tree, written, swap);
    TypeTree again;
    const uint8_t* rereadPosition = written.data();
    QUELT_FUZZ_CHECK(ReadTypeTreeBlob(again, rereadPosition, written.data() + written.size(), swap),
        "a written tree is refused");
    QUELT_FUZZ_CHECK(rereadPosition == written.data() + written.size(), "a written tree reads to another length");
    QUELT_FUZZ_CHECK(again.NodeCount() == tree.NodeCount() &&
                         std::memcmp(again.Nodes().data(), nodes.data(), nodes.size() * sizeof(TypeTreeNode)) == 0,
        "a written tree reads back with other nodes");
    QUELT_FUZZ_CHECK(TypeTreeIterator::EqualsWithIndex(tree.Root(), again.Root()), "a written tree is not equal");
    if (blob)
        QUELT_FUZZ_CHECK(static_cast<size_t>(position - begin) == written.size(), "a blob writes to another length");

    // A copy interns every name again and must describe the same layout.
    TypeTree copy;
    copy.CopyChildRange(tree.Root(), 0, SIZE_MAX, true);
    QUELT_FUZZ_CHECK(copy.NodeCount() == tree.NodeCount(), "a copy has another node count");
    return 0;
}
