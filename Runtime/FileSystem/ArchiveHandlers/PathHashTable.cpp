/*
 * Computes the hash whose low bits choose a key's home bucket.
 */
#include "Runtime/FileSystem/ArchiveHandlers/PathHashTable.h"

#include <xxhash.h>

uint32_t HashPathText(const char* text, size_t length)
{
    return XXH32(text, length, kPathHashSeed);
}
