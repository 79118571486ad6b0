#pragma once
// The engine's stand-in for the crunch kit: a plain container of DXT blocks per level and face.
//   bytes 0-3   "QCRN"
//   4-7         kit format (0 DXT1, 1 DXT3, 2 DXT5), little-endian like every field
//   8-11, 12-15 width, height of level 0
//   16-19       level count (1..16), 20-23 face count (1..6)
//   then for each level from 0, for each face, the level's blocks row after row.
// A payload whose header, sizes or length disagree is not recognised. Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Rendering/Textures/Compression/CrunchKit.h"

constexpr size_t kCrunchContainerHeaderSize = 24;

/// Bytes of one face of one level in the container.
uint64_t CrunchContainerLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t level);
/// The container bytes for `blocks` (levels x faces in the order above; null writes zero blocks);
/// the fixtures and tests write their crunched textures with it.
void WriteCrunchContainer(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
    const uint8_t* blocks, uint8_t* out);
/// Header plus every level's blocks.
uint64_t CrunchContainerSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces);

class CrunchContainerKit final : public CrunchKit
{
public:
    void* BeginUnpack(const void* payload, size_t size) override;
    bool IsValidContext(const void* context) const override;
    bool GetTextureInfo(const void* payload, size_t size, CrunchTextureInfo& info) override;
    bool UnpackLevel(void* context, uint8_t* const* faceDestinations, uint32_t faceCount, uint32_t rowPitch,
        uint32_t level) override;
    bool EndUnpack(void* context) override;
};
