#pragma once
// The name table of a stored shader pass. The stored form keeps every name the pass's programs
// use (parameter, constant-buffer and keyword names) once, in the pass's table, and each record
// carries the name's index instead. Compaction rebuilds the table from the names held in memory
// and sets every index and keyword list from it; the pass writer runs it right before a pass is
// written. Restoration fills names and keyword sets back in from the indices; every pass reader
// runs it last. Both walk the names in one order: program slots 0 to 5 whose bit is set in the
// program mask, their sub-programs in list order, and within a sub-program its vectors,
// matrices, textures, random-write targets, the constant buffers' names, each buffer's vectors
// then matrices, the constant-buffer bindings, the buffers and last the keywords. Compaction
// hands out indices 0, 1, 2 ... in that order of first appearance. One writer at a time.
#include <array>
#include <cstdint>
#include <map>
#include <span>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

class SerializedSubProgram;

/// Names ordered bytewise (unsigned bytes, a prefix first) to their indices.
using PassNameIndexMap =
    std::map<core::string, int32_t, std::less<core::string>, stl_allocator<std::pair<const core::string, int32_t>, kMemShader>>;

/// A pass's program slots by stage: 0 (never stored), 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
constexpr int kPassProgramSlotCount = 6;
using PassProgramSlots = std::array<std::span<SerializedSubProgram>, kPassProgramSlotCount>;

/// The index of `name`, adding it with the next free index (the table's size) when absent.
int32_t GetPassNameIndex(PassNameIndexMap& nameIndices, const char* name);

/// Empties the table and rebuilds it from the records' names and the sub-programs' keyword bits;
/// a keyword bit without a registered name takes the empty name's index.
void BuildPassNameIndices(PassNameIndexMap& nameIndices, uint32_t programMask, const PassProgramSlots& slots);

/// Gives every record whose index the table holds that name, and rebuilds each sub-program's
/// keyword bits from its keyword indices. An index the table lacks (or -1) leaves the record's
/// name, and adds no keyword; when two names carry one index the first in name order wins.
void ResolvePassNameIndices(const PassNameIndexMap& nameIndices, uint32_t programMask, const PassProgramSlots& slots);
