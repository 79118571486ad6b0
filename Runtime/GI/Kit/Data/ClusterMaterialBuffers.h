#pragma once
// The per-cluster working buffers of a system's materials: the albedo and emissive buffers (one
// RGBA float per cluster of the input workspace) that the engine's rendered albedo and emission
// images are averaged into, and the dynamic material workspace (one RGBA float per cluster of the
// albedo workspace) that holds per-cluster dynamic emissive colours. Each lives in one block the
// caller allocates (16-byte aligned, of the size the Calc function answers) and frees with the
// kit's free; the Create functions lay the buffer out in it, zeroed.
#include <cstdint>

namespace Enlighten
{
struct InputWorkspace;
struct ClusterAlbedoWorkspaceMaterialData;

struct ClusterColourBuffer
{
    uint32_t m_ClusterCount = 0;
    /// m_ClusterCount RGBA values, inside the same block.
    float (*m_Colours)[4] = nullptr;
};

struct AlbedoBuffer : ClusterColourBuffer
{
};
struct EmissiveBuffer : ClusterColourBuffer
{
};
struct DynamicMaterialWorkspace : ClusterColourBuffer
{
};

/// Bytes of each buffer; 0 without its source.
uint64_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
uint64_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
uint64_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData);

/// The buffer laid out in `memory` (a block of the Calc size); null without a source or memory.
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* memory);

/// Each cluster's albedo as the mean of the albedo image texels it references (8-bit RGBA or RGBX,
/// `rowBytes` apart; alpha is not read), each channel / 255, alpha 1. False, changing nothing, when
/// the image is not of the material data's albedo size, its rows are shorter than its width or
/// the buffer's cluster count differs.
bool InitialiseAlbedoBufferFromTexture(const ClusterAlbedoWorkspaceMaterialData& materialData, const uint8_t* texels,
    uint32_t width, uint32_t height, uint32_t rowBytes, AlbedoBuffer& albedo);
/// The same for emission from an image of four half floats a texel (8 bytes): the mean of each
/// channel, a non-finite or negative half counting as 0, alpha 1.
bool InitialiseEmissiveBufferFromTexture(const ClusterAlbedoWorkspaceMaterialData& materialData, const uint8_t* texels,
    uint32_t width, uint32_t height, uint32_t rowBytes, EmissiveBuffer& emission);
} // namespace Enlighten
