/*
 * Hashes the name's bytes up to the terminator, so `name` must not be null, and drivers with equal
 * names get equal identities.
 */
#include "Modules/Audio/Kit/AudioKitDriverGUID.h"

#include <cstring>

#include "Runtime/Memory/Hashing/Crc32.h"

FMOD_GUID AudioKitDriverGUID(const char* name)
{
    const uint32_t crc = Crc32End(Crc32Update(Crc32Begin(), name, strlen(name)));
    const uint32_t words[4] = {crc, crc, crc, crc};
    FMOD_GUID guid;
    static_assert(sizeof(guid) == sizeof(words), "a device identity is four 32-bit words");
    memcpy(&guid, words, sizeof(guid));
    return guid;
}
