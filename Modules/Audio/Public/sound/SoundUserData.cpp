/*
 * Hashes a type's name, without its terminator, into an id, and hands out a record's owner only
 * when the stored id matches.
 */
#include "Modules/Audio/Public/sound/SoundUserData.h"

#include <cstring>

#include "Runtime/Memory/Hashing/Crc32.h"

uint32_t SoundUserDataGeneric::TypeIdOf(const char* typeName)
{
    return Crc32End(Crc32Update(Crc32Begin(), typeName, strlen(typeName)));
}

void* SoundUserDataGeneric::OwnerIf(const void* record, uint32_t typeId)
{
    // The id is read through this cast, so a non-null pointer has to point at a
    // SoundUserDataGeneric whatever its type id.
    const SoundUserDataGeneric* data = static_cast<const SoundUserDataGeneric*>(record);
    return data != nullptr && data->typeId == typeId ? data->owner : nullptr;
}
