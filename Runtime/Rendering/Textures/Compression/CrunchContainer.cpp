/*
 * Writes and reads a plain container of DXT blocks behind the kit interface. Opening a payload
 * validates its header and exact length once and stores the result in a context; unpacking then
 * works out offsets from that stored description without checking the payload again. The context
 * points into the caller's payload, so those bytes must stay alive and unchanged until the context
 * is ended. The size functions serve the writer, the parser and the unpacker alike, which keeps
 * the three in agreement about the layout.
 */
#include "Runtime/Rendering/Textures/Compression/CrunchContainer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint32_t kCrunchContainerMaxLevels = 16;
constexpr uint32_t kCrunchContainerMaxFaces = 6;
constexpr uint32_t kCrunchContainerMaxSide = 16384;
// Marks a live context, so a stale or foreign pointer is never taken for one.
constexpr uint32_t kCrunchContextMagic = 0x43524E58u;

struct CrunchContainerContext
{
    uint32_t magic;
    CrunchTextureInfo info;
    const uint8_t* payload;
    size_t size;
};

uint32_t ReadCrunchWord(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

void WriteCrunchWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t CrunchBlockBytes(uint32_t format)
{
    // Every code other than DXT1 counts as 16 bytes, so a format read from a payload has to be
    // range-checked before it gets here.
    return format == kCrunchKitDXT1 ? 8u : 16u;
}

// Fills `info` only once every check has passed, and leaves its structSize alone. The length must
// match exactly: DXT1 at 8 x 8 with four levels and one face needs 24 + 32 + 8 + 8 + 8 = 80 bytes,
// so 79 or 81 are refused.
bool ParseCrunchContainer(const void* payload, size_t size, CrunchTextureInfo& info)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    if (bytes == nullptr || size < kCrunchContainerHeaderSize || std::memcmp(bytes, "QCRN", 4) != 0)
        return false;
    const uint32_t format = ReadCrunchWord(bytes + 4);
    const uint32_t width = ReadCrunchWord(bytes + 8);
    const uint32_t height = ReadCrunchWord(bytes + 12);
    const uint32_t levels = ReadCrunchWord(bytes + 16);
    const uint32_t faces = ReadCrunchWord(bytes + 20);
    // These limits come before the size calculation because they bound its loop, keep its shifts
    // below 32 and keep its 64-bit sum from overflowing.
    if (format > kCrunchKitDXT5 || width == 0 || height == 0 || width > kCrunchContainerMaxSide ||
        height > kCrunchContainerMaxSide || levels == 0 || levels > kCrunchContainerMaxLevels || faces == 0 ||
        faces > kCrunchContainerMaxFaces)
        return false;
    if (size != CrunchContainerSize(format, width, height, levels, faces))
        return false;
    info.width = width;
    info.height = height;
    info.levels = levels;
    info.faces = faces;
    info.format = format;
    info.bytesPerBlock = CrunchBlockBytes(format);
    return true;
}

CrunchContainerKit g_CrunchContainerKit;
// Constant initialisation gives the slot its default kit before any dynamic initialiser in the
// program can ask for it.
constinit SeamSlot<CrunchKit*> g_CrunchKit(&g_CrunchContainerKit);
} // namespace

CrunchKit& GetCrunchKit()
{
    return *g_CrunchKit.Get();
}

void SetCrunchKit(CrunchKit* kit)
{
    g_CrunchKit.Set(kit);
}

// Sides are halved down to 1 and then rounded up to whole blocks: 6 x 6 in DXT1 is a 2 x 2 grid,
// 32 bytes, and its 3 x 3 level 1 is one block of 8.
uint64_t CrunchContainerLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t level)
{
    const uint64_t w = std::max<uint64_t>(1, width >> level);
    const uint64_t h = std::max<uint64_t>(1, height >> level);
    return ((w + 3) / 4) * ((h + 3) / 4) * CrunchBlockBytes(format);
}

uint64_t CrunchContainerSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces)
{
    uint64_t size = kCrunchContainerHeaderSize;
    for (uint32_t level = 0; level < levels; ++level)
        size += CrunchContainerLevelBytes(format, width, height, level) * faces;
    return size;
}

// `out` must have room for CrunchContainerSize bytes, and `blocks`, when given, must hold that
// many less the 24 of the header.
void WriteCrunchContainer(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
    const uint8_t* blocks, uint8_t* out)
{
    std::memcpy(out, "QCRN", 4);
    WriteCrunchWord(out + 4, format);
    WriteCrunchWord(out + 8, width);
    WriteCrunchWord(out + 12, height);
    WriteCrunchWord(out + 16, levels);
    WriteCrunchWord(out + 20, faces);
    const uint64_t body = CrunchContainerSize(format, width, height, levels, faces) - kCrunchContainerHeaderSize;
    if (blocks != nullptr)
        std::memcpy(out + kCrunchContainerHeaderSize, blocks, body);
    else
        std::memset(out + kCrunchContainerHeaderSize, 0, body);
}

void* CrunchContainerKit::BeginUnpack(const void* payload, size_t size)
{
    CrunchTextureInfo info;
    if (!ParseCrunchContainer(payload, size, info))
        return nullptr;
    void* memory = AllocateMemory(sizeof(CrunchContainerContext), 16, kMemTempAlloc);
    return new (memory) CrunchContainerContext {kCrunchContextMagic, info, static_cast<const uint8_t*>(payload), size};
}

bool CrunchContainerKit::IsValidContext(const void* context) const
{
    return context != nullptr && static_cast<const CrunchContainerContext*>(context)->magic == kCrunchContextMagic;
}

bool CrunchContainerKit::GetTextureInfo(const void* payload, size_t size, CrunchTextureInfo& info)
{
    // The caller states the size of the structure it passes; a mismatch is refused before anything
    // is written to it.
    if (info.structSize != sizeof(CrunchTextureInfo))
        return false;
    return ParseCrunchContainer(payload, size, info);
}

bool CrunchContainerKit::UnpackLevel(void* context, uint8_t* const* faceDestinations, uint32_t faceCount,
    uint32_t rowPitch, uint32_t level)
{
    if (!IsValidContext(context))
        return false;
    const CrunchContainerContext& unpack = *static_cast<const CrunchContainerContext*>(context);
    const CrunchTextureInfo& info = unpack.info;
    if (level >= info.levels || faceCount == 0 || faceCount > info.faces)
        return false;
    const uint32_t blockBytes = info.bytesPerBlock;
    const uint32_t w = std::max(1u, info.width >> level);
    const uint32_t h = std::max(1u, info.height >> level);
    const uint32_t rowBytes = ((w + 3) / 4) * blockBytes;
    const uint32_t rows = (h + 3) / 4;
    // A pitch wider than a row is fine and leaves the gap bytes untouched; a narrower one would
    // make rows overwrite each other.
    if (rowPitch < rowBytes)
        return false;
    uint64_t offset = kCrunchContainerHeaderSize;
    // Earlier levels are skipped with all the faces the container holds, not just the `faceCount`
    // asked for. With six DXT1 faces of 8 x 8, level 1 starts at 24 + 6 x 32 = 216.
    for (uint32_t previous = 0; previous < level; ++previous)
        offset += CrunchContainerLevelBytes(info.format, info.width, info.height, previous) * info.faces;
    const uint64_t levelBytes = CrunchContainerLevelBytes(info.format, info.width, info.height, level);
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        const uint8_t* source = unpack.payload + offset + face * levelBytes;
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(faceDestinations[face] + uint64_t(row) * rowPitch, source + uint64_t(row) * rowBytes, rowBytes);
    }
    return true;
}

bool CrunchContainerKit::EndUnpack(void* context)
{
    if (!IsValidContext(context))
        return false;
    CrunchContainerContext* unpack = static_cast<CrunchContainerContext*>(context);
    // The mark is cleared before the memory goes back, so the bytes of a finished context no
    // longer carry it.
    unpack->magic = 0;
    FreeMemory(unpack, kMemTempAlloc);
    return true;
}
