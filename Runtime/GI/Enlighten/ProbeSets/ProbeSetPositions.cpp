/*
 * Creates, frees and reads the position array of a probe set; the read copies the stored floats
 * straight into the array's storage.
 */
#include "Runtime/GI/Enlighten/ProbeSets/ProbeSetPositions.h"

#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/GI/Kit/GeoStream.h"

static_assert(sizeof(Vector4f) == 16, "a stored position is four floats");

ProbeSetPositions* CreateProbeSetPositions()
{
    return Geo::GeoNew<ProbeSetPositions>("ProbeSetPositions");
}

void DestroyProbeSetPositions(ProbeSetPositions* positions)
{
    Geo::GeoDelete(positions, "ProbeSetPositions ptr");
}

bool ReadProbeSetPositions(ProbeSetPositions& positions, Geo::IGeoInputStream& stream)
{
    uint32_t count = 0;
    if (stream.Read(&count, sizeof(count), 1) != 1)
        return false;
    // The count comes from the file: up to 64 GiB of positions would be asked for a 4-byte file.
    if (uint64_t(count) * sizeof(Vector4f) > stream.GetBytesLeft())
        return false;
    if (!positions.m_Positions.reserve(count, kAllocateOptionReturnNullIfOutOfMemory))
        return false;
    // No element is initialised, since the read below overwrites them all; when it falls short the
    // function returns false and the contents must not be used. A count of 0 empties the array.
    positions.m_Positions.resize_uninitialized(count);
    if (count == 0)
        return true;
    return stream.Read(positions.m_Positions.data(), sizeof(Vector4f), count) == count;
}
