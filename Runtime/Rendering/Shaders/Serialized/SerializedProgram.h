#pragma once
// The stored form of one program stage of a pass ("SerializedProgram": "m_SubPrograms", one
// "SerializedSubProgram" per compiled variant) and how every transfer kind stores a sub-program and
// its parameter tables (the sub-program record itself is Programs/SerializedSubProgram.h).
//
// Stored layout of a sub-program (version 2; every other record version 1): "m_BlobIndex",
// "m_Channels" (count, two signed bytes per channel, padding, "m_SourceMap"), "m_KeywordIndices"
// (UInt16, padding), tier and program type as signed bytes and padding, then the lists
// "m_VectorParams", "m_MatrixParams", "m_TextureParams" (16 bytes an element, padded each),
// "m_BufferParams", "m_ConstantBuffers" (name index, its matrices, its vectors, size),
// "m_ConstantBufferBindings", "m_UAVParams", "m_Samplers" (8, 12 and 8 bytes, no padding), each list
// padded after, and "m_ShaderRequirements". One-byte fields of 32-bit members are sign-extended on
// reading; a vector's dimension and a matrix's row count are bytes in memory and kept as stored.
// Every list read from storage ends with exactly its stored count of entries and no spare capacity
// (a list that grows to exactly its reserved capacity keeps it); the binary reads put all lists of
// a sub-program but its constant buffers' own in a block that the program's sub-programs share
// (m_TableBlock, SubProgramTableBlock.h), each list viewing its run. Names are never stored: the pass fills them from its name table after the
// read.
#include <cstddef>
#include <cstdint>
#include <utility>  // entries moved into exact storage

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Shaders/Programs/SerializedSubProgram.h"

struct SerializedProgram
{
    dynamic_array<SerializedSubProgram> m_SubPrograms {kMemShader};

    static const char* GetTypeString() { return "SerializedProgram"; }
    static constexpr size_t kTransferMinimumBytes = 4;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

/// Runs the stored field list of one sub-program through a transfer kind (the element transfer of
/// "m_SubPrograms", also for tests and tools that store a sub-program on its own).
template<class TransferFunction>
void TransferSerializedSubProgram(TransferFunction& transfer, SerializedSubProgram& subProgram);

/// The binary read (either byte order) of one sub-program with every list in memory of its own, as
/// the binary reads were before they kept a sub-program's lists in one block: the reference the
/// tests hold those reads against.
template<class BinaryReadTransfer>
void ReadSerializedSubProgramListByList(BinaryReadTransfer& transfer, SerializedSubProgram& subProgram);

/// Sets `list` to exactly `count` entries: a list whose capacity is exactly `count` grows in place,
/// any other change of length moves the kept entries into storage of exactly `count`, and new
/// entries are default-constructed.
template<class T>
void ResizeExact(dynamic_array<T>& list, size_t count);

template<class T>
void ResizeExact(dynamic_array<T>& list, size_t count)
{
    if (count == list.size())
        return;
    if (count > list.size() && count == list.capacity())
    {
        list.resize_initialized(count);
        return;
    }
    dynamic_array<T> exact(list.GetMemoryLabel());
    if (!exact.reserve(count))
        return;
    const size_t kept = count < list.size() ? count : list.size();
    for (size_t i = 0; i < kept; ++i)
        exact.push_back(std::move(list[i]));
    exact.resize_initialized(count);
    list.swap(exact);
}
