#pragma once
// The player's stored-object manager: the path table behind the file indices. A path's key is the
// path with ASCII A-Z lowered (nothing else is normalised: separators and "." or ".." components
// stay), so two spellings that differ only in case share one index; the path as first given is
// kept for IndexToPath.
//
// Threads: the caller holds the main mutex (see StoredObjectManager.h).
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

class PlayerStoredObjectManager final : public StoredObjectManager
{
public:
    /// No paths yet.
    PlayerStoredObjectManager();
    /// Frees the paths and the path map, then the manager's tables.
    ~PlayerStoredObjectManager() override;

    /// The index of the record's path.
    int32_t ExternalReferenceToIndex(const ExternalReference& reference, bool create) override;
    /// Looks the lowered path up; on a miss with `create`, appends the path and its tables.
    int32_t PathToIndex(const core::string& path, bool create) override;
    /// The index must be one PathToIndex gave; any other gives the empty string.
    core::string IndexToPath(int32_t fileIndex) const override;
    /// The record of an index PathToIndex gave; an empty path for any other.
    ExternalReference IndexToExternalReference(int32_t fileIndex) const override;

    /// Number of file indices.
    size_t GetPathCount() const { return m_Paths.size(); }

private:
    using PathToIndexMap = std::map<core::string, int32_t, std::less<core::string>,
        stl_allocator<std::pair<const core::string, int32_t>, kMemManager>>;

    PathToIndexMap m_PathToIndex;
    std::vector<core::string, stl_allocator<core::string, kMemManager>> m_Paths;
};
