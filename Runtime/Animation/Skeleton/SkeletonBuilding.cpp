/*
 * Allocates skeletons and answers questions about their parent chains and matching IDs. A skeleton
 * is one block plus three arrays from the same allocator, which must also be the one given to
 * destroy it. The upward walks check neither indices nor cycles, so data from outside has to pass
 * ValidateSkeleton first. Mapping between two skeletons takes two steps, the index array and then
 * its reverse.
 */
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"

#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Skeleton), alignof(Skeleton));
    if (memory == nullptr)
        return nullptr;
    Skeleton* skeleton = new (memory) Skeleton();
    skeleton->m_Count = nodeCount;
    skeleton->m_AxesCount = axesCount;
    if (!AllocateBlobElements(skeleton->m_Node, nodeCount, allocator) ||
        !AllocateBlobElements(skeleton->m_ID, nodeCount, allocator) ||
        !AllocateBlobElements(skeleton->m_AxesArray, axesCount, allocator))
    {
        // Also frees a half-built skeleton: arrays not reached are still null, so Deallocate must
        // accept null.
        DestroySkeleton(skeleton, allocator);
        return nullptr;
    }
    return skeleton;
}

void DestroySkeleton(Skeleton* skeleton, BlobAllocator& allocator)
{
    if (skeleton == nullptr)
        return;
    // The arrays go first, since their pointers are stored in the skeleton's own block.
    allocator.Deallocate(skeleton->m_Node.Get());
    allocator.Deallocate(skeleton->m_ID.Get());
    allocator.Deallocate(skeleton->m_AxesArray.Get());
    allocator.Deallocate(skeleton);
}

void SkeletonCopy(const Skeleton& source, Skeleton& destination)
{
    // The counts are overwritten too, so a larger destination no longer records its real capacity.
    destination.m_Count = source.m_Count;
    for (uint32_t i = 0; i < source.m_Count; ++i)
    {
        destination.m_Node[i] = source.m_Node[i];
        destination.m_ID[i] = source.m_ID[i];
    }
    destination.m_AxesCount = source.m_AxesCount;
    for (uint32_t i = 0; i < source.m_AxesCount; ++i)
        destination.m_AxesArray[i] = source.m_AxesArray[i];
}

int32_t SkeletonFindAncestorByID(const Skeleton& skeleton, int32_t node, uint32_t id)
{
    while (node != -1)
    {
        if (skeleton.m_ID[node] == id)
            return node;
        node = skeleton.m_Node[node].m_ParentId;
    }
    return -1;
}

void SkeletonBuildIndexArray(int32_t* out, const Skeleton& from, const Skeleton& to)
{
    for (uint32_t i = 0; i < from.m_Count; ++i)
        out[i] = to.FindNodeIndex(from.m_ID[i]);
}

void SkeletonBuildReverseIndexArray(int32_t* out, const int32_t* index, const Skeleton& from, const Skeleton& to)
{
    // Cleared first because the second loop writes only matched nodes. With index {2, -1, 2} and
    // three target nodes, the result is {-1, -1, 2}.
    for (uint32_t j = 0; j < to.m_Count; ++j)
        out[j] = -1;
    for (uint32_t i = 0; i < from.m_Count; ++i)
        if (index[i] != -1)
            out[index[i]] = static_cast<int32_t>(i);
}

void SkeletonSetChainBits(const Skeleton& skeleton, uint32_t* values, int32_t node, int32_t stop, uint32_t bits)
{
    // `node` must be a real index, as it is written before any test. In the chain 5, 3, 1, 0 with
    // stop 1, nodes 5, 3 and 1 get the bits.
    values[node] |= bits;
    while (node != stop && skeleton.m_Node[node].m_ParentId != -1)
    {
        node = skeleton.m_Node[node].m_ParentId;
        values[node] |= bits;
    }
}

namespace
{
bool ReportOutOfRange(const char* name, const char* field, uint32_t index, int64_t value)
{
    const core::string message = FormatString("Animation data '%s' is invalid: %s[%u] = %lld is out of range", name, field,
        index, static_cast<long long>(value));
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
    return false;
}
} // namespace

bool ValidateSkeleton(const Skeleton& skeleton, const char* name)
{
    if (skeleton.m_Count != 0 && skeleton.m_Node.IsNull())
        return ReportOutOfRange(name, "m_Count", 0, skeleton.m_Count);
    if (skeleton.m_Count != 0 && skeleton.m_ID.IsNull())
        return ReportOutOfRange(name, "m_Count", 0, skeleton.m_Count);
    if (skeleton.m_AxesCount != 0 && skeleton.m_AxesArray.IsNull())
        return ReportOutOfRange(name, "m_AxesCount", 0, skeleton.m_AxesCount);
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        // A parent before its node: every walk up the chain ends, and a parent's global pose is
        // ready before its children's.
        const SkeletonNode& node = skeleton.m_Node[i];
        // The cast keeps the comparison signed; against an unsigned i, a root's -1 would become
        // huge and be refused. Node 0 can only have parent -1.
        if (node.m_ParentId < -1 || node.m_ParentId >= static_cast<int64_t>(i))
            return ReportOutOfRange(name, "m_Node.m_ParentId", i, node.m_ParentId);
        if (node.m_AxesId < -1 || node.m_AxesId >= static_cast<int64_t>(skeleton.m_AxesCount))
            return ReportOutOfRange(name, "m_Node.m_AxesId", i, node.m_AxesId);
    }
    return true;
}
