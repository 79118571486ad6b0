// Counts of loaded occlusion data and the portal bit array. Loaded data is the back end's
// validated, native-order copy of the blob, so its header is read directly.
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Occlusion/OcclusionDataFormat.h"

namespace
{
const OcclusionBlobHeader* OcclusionBackEndHeader(const void* data)
{
    return static_cast<const OcclusionBlobHeader*>(data);
}
} // namespace

int32_t GetOcclusionPortalCount(const void* data)
{
    return data != nullptr ? OcclusionBackEndHeader(data)->portalCount : 0;
}

uint32_t GetOcclusionPortalUserIndex(const void* data, int32_t portal)
{
    const OcclusionBlobHeader* header = OcclusionBackEndHeader(data);
    if (header == nullptr || (header->flags & kOcclusionBlobHasUserIndices) == 0 || portal < 0 ||
        portal >= header->portalCount)
        return 0xFFFFFFFFu;
    const auto* portals = reinterpret_cast<const OcclusionBlobPortal*>(
        static_cast<const uint8_t*>(data) + header->portalOffset);
    return portals[portal].userIndex;
}

int32_t GetOcclusionClusterCount(const void* data)
{
    return data != nullptr ? OcclusionBackEndHeader(data)->clusterCount : 0;
}

uint32_t* AllocateOcclusionPortalState(int32_t portalCount)
{
    if (portalCount <= 0)
        return nullptr;
    const size_t words = (static_cast<size_t>(portalCount) + 31) / 32;
    auto* state = static_cast<uint32_t*>(AllocateMemory(words * sizeof(uint32_t), 16, kMemCulling));
    if (state != nullptr)
        std::memset(state, 0xFF, words * sizeof(uint32_t));
    return state;
}
