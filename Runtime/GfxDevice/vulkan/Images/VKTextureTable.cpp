/*
 * Stores the shared placeholder under a non-zero id, overwriting no device memory.
 */
#include "Runtime/GfxDevice/vulkan/Images/VKTextureTable.h"

void ReserveTexture(uint32_t id)
{
    if (id != 0)
        TextureIdMap::Insert(id, kVKReservedTextureRecord);
}
