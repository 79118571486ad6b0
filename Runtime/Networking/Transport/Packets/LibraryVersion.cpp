/*
 * Translates between protocol revisions and library version numbers through one constant table
 * searched in both directions, so writing and reading share the same pairs.
 */
#include "Runtime/Networking/Transport/Packets/LibraryVersion.h"

#include "Runtime/Networking/Transport/Packets/WireBytes.h"

namespace
{
struct KnownLibraryVersion
{
    uint32_t revision;
    uint32_t version;
};

constexpr KnownLibraryVersion kKnownLibraryVersions[] = {{kProtocolRevision0, kLibraryVersionRevision0}, {kProtocolRevision2, kLibraryVersionRevision2}};

uint32_t TransportRevisionOfVersion(uint32_t version)
{
    for (const KnownLibraryVersion& known : kKnownLibraryVersions)
    {
        if (known.version == version)
            return known.revision;
    }
    return kProtocolRevisionUnknown;
}
}

uint32_t GetLibraryVersion(uint32_t revision)
{
    for (const KnownLibraryVersion& known : kKnownLibraryVersions)
    {
        if (known.revision == revision)
            return known.version;
    }
    // No table entry has version 0, so a 0 sent as a version reads back as
    // kProtocolRevisionUnknown.
    return 0;
}

uint32_t ReadLibraryVersionRevision(const uint8_t* bytes)
{
    const uint32_t version = LoadLittleEndian32(bytes);
    if (version == kLibraryVersionRevision2)
        return kProtocolRevision2;
    const uint32_t revision = TransportRevisionOfVersion(version);
    if (revision != kProtocolRevisionUnknown)
        return revision;
    // Bytes 0, 1, 0, 1 load as 0x01000100, which the table lacks; swapped they become 0x00010001,
    // revision 0.
    return TransportRevisionOfVersion(__builtin_bswap32(version));
}
