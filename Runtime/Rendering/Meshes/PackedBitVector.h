#pragma once
// Packed bit vectors: values quantised to a bit size and packed back to back, the storage of
// compressed meshes and of compressed rotation curves ("PackedBitVector", float, integer and
// rotation forms). Item i takes stream bits i·b to i·b + b − 1, bit k of the stream being bit
// (k mod 8) of byte k / 8, each value least significant bit first. The unpackers trust the vector:
// their callers check it with PackedDataHolds first. A vector's data carries its owner's label.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Floats quantised over [start, start + range].
struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0;
    float m_Start = 0;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    explicit PackedFloatVector(MemLabelIdentifier label = kMemVertexData) : m_Data(label) {}

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

/// Unsigned integers of a bit size.
struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    explicit PackedIntVector(MemLabelIdentifier label = kMemVertexData) : m_Data(label) {}

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

/// Quaternions at 32 bits each (the curves of compressed animation clips).
struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    explicit PackedQuatVector(MemLabelIdentifier label = kMemDynamicArray) : m_Data(label) {}

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

/// The bytes `numItems` items of `bitSize` bits take: ceil(numItems · bitSize / 8), in 64 bits.
constexpr uint64_t PackedDataSize(uint32_t numItems, uint32_t bitSize)
{
    return (uint64_t(numItems) * bitSize + 7) / 8;
}
/// Whether `dataSize` bytes hold `numItems` items of `bitSize` bits, with `bitSize` at most
/// `mostBits`: what an unpacker may read.
constexpr bool PackedDataHolds(uint64_t dataSize, uint32_t numItems, uint32_t bitSize, uint32_t mostBits)
{
    return bitSize <= mostBits && PackedDataSize(numItems, bitSize) <= dataSize;
}

/// Quantises chunkCount × itemsPerChunk floats (chunk c at c × chunkStride bytes from `source`).
void PackFloats(PackedFloatVector& vector, const float* source, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t chunkCount, int32_t bitSize, bool adjustBitSize);
/// Writes chunkCount × itemsPerChunk floats from item `firstItem`; chunkCount -1 takes every item.
/// The caller has checked the vector (its data holds its items).
void UnpackFloats(const PackedFloatVector& vector, float* destination, uint32_t itemsPerChunk, uint32_t chunkStride,
    uint32_t firstItem, int32_t chunkCount);
void PackInts16(PackedIntVector& vector, const uint16_t* source, uint32_t count);
void PackInts32(PackedIntVector& vector, const uint32_t* source, uint32_t count);
void UnpackInts16(const PackedIntVector& vector, uint16_t* destination);
void UnpackInts32(const PackedIntVector& vector, uint32_t* destination);
/// Source and destination are (x, y, z, w) floats.
void PackQuats(PackedQuatVector& vector, const float* source, uint32_t count);
void UnpackQuats(const PackedQuatVector& vector, float* destination);

/// The quantised form of a mesh's vertices, indices and skin.
struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

    /// Whether every vector holds the bytes its items need, bit sizes are at most 32 and the
    /// counts agree with the vertex count: normals, tangents, signs, colours, uv sets, the weight
    /// walk with its bone indices, and triangle values below the vertex count.
    bool IsValid() const;
};

/// Bits per value of one compression level (vertex, normal, uv, colour).
struct MeshCompressionSettings
{
    int32_t vertexBits;
    int32_t normalBits;
    int32_t uvBits;
    int32_t colorBits;
};
/// Row `level` (0-3; higher levels take row 3).
MeshCompressionSettings GetMeshCompressionSettings(uint32_t level);

class Mesh;
/// Fills every vector of `compressed` from the mesh.
void CompressMesh(CompressedMesh& compressed, Mesh& mesh, const MeshCompressionSettings& settings);
/// Rebuilds the mesh's indices, vertex data and skin; "Corrupt compressed mesh" and nothing
/// changed when the record is not valid. Answers whether it decoded.
bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);
