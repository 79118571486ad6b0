/*
 * Sizes, lays out and fills per-cluster colour buffers, each a small record followed by its RGBA
 * floats in one block supplied by the caller. The albedo, emissive and dynamic buffers share one
 * size formula and one layout template, and differ in type and in where the cluster count comes
 * from. A buffer has to be created before it is filled. Both fill functions run the same averaging
 * loop and pass it a texel size and a small decoder for their image format.
 */
#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/Math/HalfFloat.h"

namespace Enlighten
{
namespace
{
// The colours start on a 16-byte boundary after the record.
constexpr uint64_t kColourBufferHeaderBytes = 16;
// With 8-byte pointers the record takes 4 bytes of count, 4 of padding and 8 of pointer, which
// fills the 16 exactly. Only the base record is measured here, so the derived buffers must not
// gain fields of their own.
static_assert(sizeof(ClusterColourBuffer) <= kColourBufferHeaderBytes, "the record fits before the colours");

uint64_t ColourBufferSize(uint32_t clusters)
{
    // Ten clusters need 16 + 10 * 16 = 176 bytes, and zero clusters still need 16 for the record.
    // The count is widened first so that a large one cannot wrap.
    return kColourBufferHeaderBytes + uint64_t(clusters) * 4 * sizeof(float);
}

// Builds the record in place at the start of the block. The clear has to come before the fields
// are set, or it would erase them, and it leaves every alpha at 0, which
// DynamicMaterialEmission.cpp reads as "not dynamic".
template <class Buffer>
Buffer* LayOutColourBuffer(uint32_t clusters, void* memory)
{
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, size_t(ColourBufferSize(clusters)));
    Buffer* buffer = new (memory) Buffer();
    buffer->m_ClusterCount = clusters;
    // This is an absolute address into the same block, so a block copied elsewhere would still
    // point at the old colours.
    buffer->m_Colours = reinterpret_cast<float(*)[4]>(static_cast<uint8_t*>(memory) + kColourBufferHeaderBytes);
    return buffer;
}
} // namespace

uint64_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    return workspace != nullptr ? ColourBufferSize(workspace->m_ClusterCount) : 0;
}

uint64_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
{
    return CalcAlbedoBufferSize(workspace);
}

uint64_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    // The count comes from the material data here, not from an input workspace;
    // UpdateEmissiveBuffer later requires the two to agree.
    return materialData != nullptr ? ColourBufferSize(materialData->m_ClusterCount) : 0;
}

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
{
    return workspace != nullptr ? LayOutColourBuffer<AlbedoBuffer>(workspace->m_ClusterCount, memory) : nullptr;
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
{
    return workspace != nullptr ? LayOutColourBuffer<EmissiveBuffer>(workspace->m_ClusterCount, memory) : nullptr;
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* memory)
{
    return materialData != nullptr ? LayOutColourBuffer<DynamicMaterialWorkspace>(materialData->m_ClusterCount, memory)
                                   : nullptr;
}

namespace
{
// Each cluster's mean of `read` over the texels it references: `texelBytes` a texel, rows
// `rowBytes` apart. False, changing nothing, for an image that does not match the material data.
template <class ReadTexel>
bool AverageClusterTexels(const ClusterAlbedoWorkspaceMaterialData& materialData, const uint8_t* texels, uint32_t width,
    uint32_t height, uint32_t rowBytes, uint32_t texelBytes, ClusterColourBuffer& buffer, ReadTexel read)
{
    // These tests come before the first write, which is what leaves the buffer unchanged on
    // failure. Rows may be longer than width * texelBytes, so padded images are accepted.
    if (texels == nullptr || width != materialData.m_AlbedoWidth || height != materialData.m_AlbedoHeight ||
        uint64_t(rowBytes) < uint64_t(width) * texelBytes || buffer.m_ClusterCount != materialData.m_ClusterCount)
        return false;
    for (uint32_t k = 0; k < materialData.m_ClusterCount; ++k)
    {
        const FormFactorRange& range = materialData.m_ClusterTexels[k];
        float sum[3] = {};
        // The 32-bit end of the range cannot wrap for data from the reader, which keeps first +
        // count within the reference count.
        for (uint32_t r = range.m_First; r < range.m_First + range.m_Count; ++r)
        {
            // The reader keeps every reference below width x height.
            const uint32_t texel = materialData.m_TexelReferences[r];
            float colour[3];
            // Turns the flat texel index into a row and a column. For width 8, texel 19 is row 2,
            // column 3; with rows 40 bytes apart and 4 bytes a texel it starts at byte 2 * 40 + 3
            // * 4 = 92.
            read(texels + uint64_t(texel / width) * rowBytes + uint64_t(texel % width) * texelBytes, colour);
            for (int c = 0; c < 3; ++c)
                sum[c] += colour[c];
        }
        // A cluster that references no texels becomes black instead of dividing by zero.
        const float scale = range.m_Count > 0 ? 1.0f / float(range.m_Count) : 0.0f;
        for (int c = 0; c < 3; ++c)
            buffer.m_Colours[k][c] = sum[c] * scale;
        buffer.m_Colours[k][3] = 1.0f;
    }
    return true;
}
} // namespace

bool InitialiseAlbedoBufferFromTexture(const ClusterAlbedoWorkspaceMaterialData& materialData, const uint8_t* texels,
    uint32_t width, uint32_t height, uint32_t rowBytes, AlbedoBuffer& albedo)
{
    // The stored bytes are averaged as they are, with no gamma conversion: 255 gives 1.0 and 51
    // gives 0.2.
    return AverageClusterTexels(materialData, texels, width, height, rowBytes, 4, albedo, [](const uint8_t* bytes, float* colour) {
        for (int c = 0; c < 3; ++c)
            colour[c] = float(bytes[c]) / 255.0f;
    });
}

bool InitialiseEmissiveBufferFromTexture(const ClusterAlbedoWorkspaceMaterialData& materialData, const uint8_t* texels,
    uint32_t width, uint32_t height, uint32_t rowBytes, EmissiveBuffer& emission)
{
    return AverageClusterTexels(materialData, texels, width, height, rowBytes, 8, emission, [](const uint8_t* bytes, float* colour) {
        for (int c = 0; c < 3; ++c)
        {
            uint16_t half;
            // Copying the two bytes avoids reading a uint16_t through a byte pointer that may not
            // be aligned for it.
            std::memcpy(&half, bytes + c * 2, sizeof(half));
            const float value = HalfToFloat(half);
            // One NaN or infinity would otherwise spoil the whole cluster's mean. The replaced
            // texel still counts in the divisor, so values 3 and NaN average to 1.5.
            colour[c] = std::isfinite(value) && value > 0.0f ? value : 0.0f;
        }
    });
}
} // namespace Enlighten
