#pragma once
// Path hashes: animation data names a transform by the CRC-32 of its path below an animated root,
// the names joined by "/", and the root's own (empty) path hashes to 0. The hash is built name by
// name while a hierarchy is walked: the running state is the CRC-32 state before its final
// complement, and kEmptyPathState stands for the empty path. Any thread.
#include <cstdint>

#include "Runtime/Memory/Hashing/Crc32.h"

constexpr uint32_t kEmptyPathState = Crc32Begin();

/// The state of the path `parent` + "/" + `name` (no "/" when `parent` is the empty path).
uint32_t AppendPathHash(uint32_t parentState, const char* name);

/// The hash of a path state: its complement; the empty path gives 0.
constexpr uint32_t PathHashOfState(uint32_t state)
{
    return Crc32End(state);
}
