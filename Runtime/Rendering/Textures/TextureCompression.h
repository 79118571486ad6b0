#pragma once
// DXT block compression of RGBA32 pixels with stb_dxt, for Texture2D::Compress and images loaded
// into DXT textures. Any thread.
#include <cstdint>

/// The compressor's modes, combinable: error diffusion, and the slower high-quality endpoint search.
enum DXTCompressionMode : int32_t
{
    kDXTCompressNormal = 0,
    kDXTCompressDither = 1,
    kDXTCompressHighQuality = 2,
};

/// Compresses width x height RGBA32 pixels (rows of width x 4 bytes) into DXT5 blocks (alpha) or
/// DXT1 blocks, block rows of (width + 3) / 4 blocks; texels past the edges repeat the last
/// column and row. `mode` is a DXTCompressionMode set.
void CompressRGBA32ToDXT(const uint8_t* pixels, int32_t width, int32_t height, bool alpha, int32_t mode, uint8_t* blocks);
