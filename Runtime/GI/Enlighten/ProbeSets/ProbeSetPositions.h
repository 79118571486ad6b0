#pragma once
// The positions of a GI probe set's probes ("pos" file), which the kit's probe-set core does not
// carry: x, y, z and a fourth value carried along, 16 bytes a probe. The record comes from the
// kit's allocator, the element storage is a dynamic_array under DynamicArray. Main thread.
//
// Stored form: an unsigned 32-bit count, then count x 4 floats, little endian.
#include <cstdint>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace Geo
{
class IGeoInputStream;
}

struct ProbeSetPositions
{
    dynamic_array<Vector4f> m_Positions{kMemDynamicArray};
};

/// A new, empty array; null when the kit's allocator fails.
ProbeSetPositions* CreateProbeSetPositions();
/// Frees the storage the array owns and the record; null does nothing.
void DestroyProbeSetPositions(ProbeSetPositions* positions);
/// Fills the array from a stream at the start of a "pos" file: true only when the count and all its
/// positions arrived. A count beyond the bytes left is refused before anything is allocated. A
/// larger capacity is kept; the array never shrinks here.
bool ReadProbeSetPositions(ProbeSetPositions& positions, Geo::IGeoInputStream& stream);
