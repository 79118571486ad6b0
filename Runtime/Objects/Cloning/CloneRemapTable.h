#pragma once
// The table of one clone operation: a {source instance ID, copy instance ID} pair for every object
// collected for copying, in collection order until it is sorted by source ID; and the reference
// remapping that the copies' references go through, which answers the copy for a collected source
// and leaves every other reference as it is. The table lives under the temporary label for one
// operation (the split networking form leaves it to its caller). Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"

struct CloneRemapPair
{
    int32_t source;
    int32_t copy;
};

using CloneRemapTable = dynamic_array<CloneRemapPair>;

/// The pairs a clone reserves room for at its start.
constexpr size_t kCloneRemapTableInitialPairs = 64;

/// An empty table under the temporary label.
CloneRemapTable MakeCloneRemapTable();
/// Sorts the table by source ID, ascending (every source is collected once, so IDs are unique).
void SortCloneRemapTable(CloneRemapTable& table);
/// The copy of `source` in a sorted table (a lower-bound search); 0 when it was not collected.
int32_t FindCloneOfInstanceID(const CloneRemapTable& table, int32_t source);

/// Redirects references to collected sources to their copies; others are answered unchanged.
class CloneRemapFunctor final : public RemapFunctor
{
public:
    /// `table` must be sorted and outlive the functor.
    explicit CloneRemapFunctor(const CloneRemapTable& table) : m_Table(table) {}
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override;

private:
    const CloneRemapTable& m_Table;
};
