/*
 * Walks the node list once, appending an entry for each path in the matching run and taking it
 * back if the filter rejects its name.
 */
#include "Runtime/FileSystem/Archive/ArchiveNodeListing.h"

#include <cstring>

bool ListArchiveNodes(const ArchiveNodeList& nodes, const char* prefix, FileListing& listing, uint32_t filterFlags)
{
    const size_t prefixLength = std::strlen(prefix);
    bool matched = false;
    for (const ArchiveNode& node : nodes)
    {
        // The comparison is by bytes, not by path components: "data" matches "data/a" and
        // "database" alike.
        if (std::strncmp(node.path.c_str(), prefix, prefixLength) != 0)
        {
            if (matched)
                break;
            continue;
        }
        matched = true;
        FileListingEntry* entry = AppendListingEntry(listing, "", node.path.c_str());
        if (entry == nullptr)
            continue;
        entry->m_ModificationTime = DateTime();
        entry->m_IsDirectory = false;
        entry->m_IsSymbolicLink = false;
        entry->m_IsHidden = false;
        const char* slash = std::strrchr(node.path.c_str(), '/');
        const char* name = slash != nullptr ? slash + 1 : node.path.c_str();
        // For "a/b.txt" the filter sees "b.txt". pop_back removes the entry appended in this same
        // turn.
        if (IsDroppedByListingFilter(name, false, false, filterFlags))
            listing.pop_back();
    }
    return true;
}
