#pragma once
// Decoders of block-compressed texture levels into plain pixels: DXT1, DXT3, DXT5, BC4, BC5 and
// BC7 into RGBA32, BC6H into RGBAHalf, RGBAFloat or RGBA32. Every decoder writes whole 4 x 4
// blocks, so the destination holds blocks across x 4 pixels per row and blocks down x 4 rows.
// No allocation, no state: any thread.
#include <cstdint>

/// Decodes one level of width x height texels (blocks across = (width + 3) / 4, down likewise)
/// into rows of `destinationRowPixels` pixels. False, writing nothing, for a format without a
/// decoder.
bool DecodeCompressedBlocksToPixels(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
    const void* source, int32_t destinationRowPixels, int32_t destinationHeight, void* destination);
/// Whether DecodeCompressedBlocksToPixels decodes the format. (The device layer reaches the decoder
/// as DecodeCompressedBlocksToRGBA through its conversion seam.)
bool CanDecodeCompressedBlocks(int32_t sourceFormat);

void DecodeDXT1Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source, uint8_t* destination);
void DecodeDXT3Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source, uint8_t* destination);
void DecodeDXT5Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source, uint8_t* destination);
void DecodeBC4BC5Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source,
    uint8_t* destination, bool twoChannels);
void DecodeBC7Blocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source, uint8_t* destination);
void DecodeBC6HBlocks(int32_t blocksAcross, int32_t blocksDown, int32_t rowPixels, const uint8_t* source,
    uint8_t* destination, int32_t destinationFormat);

/// 16 pixels of four floats (R, G, B, A), row by row.
void DecodeBC7Block(const uint8_t* block, float (&pixels)[16][4]);
void DecodeBC6HBlock(const uint8_t* block, float (&pixels)[16][4]);
/// The eight entries of a DXT5 alpha (or BC4/BC5 channel) palette.
void BuildDXT5AlphaPalette(uint8_t a0, uint8_t a1, uint8_t (&palette)[8]);
