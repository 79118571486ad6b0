/*
 * Extends a path's CRC state by one name, feeding "/" first unless the path is empty.
 */
#include "Runtime/Animation/Hierarchy/PathHash.h"

#include <cstring>

uint32_t AppendPathHash(uint32_t parentState, const char* name)
{
    uint32_t state = parentState;
    if (state != kEmptyPathState)
        state = Crc32Update(state, "/", 1);
    return Crc32Update(state, name, std::strlen(name));
}
