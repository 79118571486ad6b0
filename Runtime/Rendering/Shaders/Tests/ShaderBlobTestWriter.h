/*
 * Turns plain descriptions into bytes in three layers: an entry writer for one sub-program, a blob
 * writer that puts entries behind an offset table, and a slice writer that compresses one blob per
 * platform. The output of each layer is the input of the next. The first two share a byte writer
 * that keeps its length a multiple of 4 after each call, and the offset table relies on that
 * padding. Values are written as described, without checks, so a test can also describe
 * inconsistent data.
 */
#pragma once
// Test support: writes program blob entries, program blobs and LZ4 platform slices in the layout
// the shader readers take, from plain descriptions, so that tests, fuzz seeds and fixtures build
// their bytes one way.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Compressor.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"
#include "Runtime/Rendering/Shaders/Programs/SubProgramBlobReader.h"

// The defaults describe a single four-component vector: one row, four columns, neither a matrix
// nor an array.
struct SubProgramBlobParam
{
    std::string name;
    uint32_t type = 0;
    uint32_t rowCount = 1;
    uint32_t columnCount = 4;
    uint32_t isMatrix = 0;
    uint32_t arraySize = 0;
    uint32_t index = 0;
};

struct SubProgramBlobGroup
{
    std::string name;
    uint32_t size = 0;
    std::vector<SubProgramBlobParam> params;
};

struct SubProgramBlobBinding
{
    std::string name;
    uint32_t kind = 0;
    uint32_t index = 0;
    uint32_t extra = 0;
};

/// What one program blob entry says.
struct SubProgramBlobDescription
{
    uint32_t type = 0;
    std::vector<std::string> keywords;
    std::vector<uint8_t> code;
    // Written as given and not derived from `channels`, so the two may disagree.
    uint32_t sourceMask = 0;
    std::vector<std::pair<uint32_t, uint32_t>> channels;
    std::vector<SubProgramBlobGroup> groups;
    std::vector<SubProgramBlobBinding> bindings;
};

/// Little-endian words and padded strings, padding counted from the first byte.
class ShaderBlobByteWriter
{
public:
    void Word(uint32_t value)
    {
        // The position is remembered and the destination taken from data() only after the resize,
        // which may move the storage.
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + 4);
        std::memcpy(m_Bytes.data() + at, &value, 4);
    }
    // Appends the data, then zeros up to the next multiple of 4: 5 bytes added at offset 8 end at
    // 13 and are padded to 16. A size of zero adds nothing.
    void Bytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    // The length word holds the unpadded size and no terminator is written. "Color" takes 12
    // bytes: 4 for the length, 5 for the text and 3 of padding.
    void String(const std::string& text)
    {
        Word(uint32_t(text.size()));
        Bytes(text.data(), text.size());
    }
    std::vector<uint8_t>& Result() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// The order of the writes is the format, as nothing in the bytes labels a field. Each list is
// preceded by its count, so an empty list still takes one word.
inline std::vector<uint8_t> WriteSubProgramBlobEntry(const SubProgramBlobDescription& entry)
{
    ShaderBlobByteWriter out;
    out.Word(kSubProgramBlobMagic);
    out.Word(entry.type);
    for (int i = 0; i < 4; ++i)
        out.Word(0);
    out.Word(uint32_t(entry.keywords.size()));
    for (const std::string& keyword : entry.keywords)
        out.String(keyword);
    out.Word(uint32_t(entry.code.size()));
    out.Bytes(entry.code.data(), entry.code.size());
    out.Word(entry.sourceMask);
    out.Word(uint32_t(entry.channels.size()));
    for (const auto& [source, target] : entry.channels)
    {
        out.Word(source);
        out.Word(target);
    }
    out.Word(uint32_t(entry.groups.size()));
    for (const SubProgramBlobGroup& group : entry.groups)
    {
        out.String(group.name);
        out.Word(group.size);
        out.Word(uint32_t(group.params.size()));
        for (const SubProgramBlobParam& param : group.params)
        {
            out.String(param.name);
            // These words follow the name in exactly this order; two swapped ones would still
            // compile and give a well-formed entry with wrong values.
            for (uint32_t word : {param.type, param.rowCount, param.columnCount, param.isMatrix, param.arraySize, param.index})
                out.Word(word);
        }
    }
    out.Word(uint32_t(entry.bindings.size()));
    for (const SubProgramBlobBinding& binding : entry.bindings)
    {
        out.String(binding.name);
        out.Word(binding.kind);
        out.Word(binding.index);
        out.Word(binding.extra);
    }
    // Result() returns a reference to the member, so without the move the whole buffer would be
    // copied.
    return std::move(out.Result());
}

/// A program blob holding `entries` in order, each 4-aligned after the entry table.
inline std::vector<uint8_t> WriteShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    ShaderBlobByteWriter out;
    out.Word(uint32_t(entries.size()));
    // Offsets count from the start of the blob. The table takes one count word and 8 bytes per
    // entry, so with two entries the first one starts at 20.
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const std::vector<uint8_t>& entry : entries)
    {
        out.Word(offset);
        out.Word(uint32_t(entry.size()));
        // The table stores the exact size, but the offset advances by the padded one, matching
        // what Bytes() appends below. A 10-byte entry at 20 takes 12 bytes, so the next starts at
        // 32.
        offset += (uint32_t(entry.size()) + 3u) & ~3u;
    }
    for (const std::vector<uint8_t>& entry : entries)
        out.Bytes(entry.data(), entry.size());
    return std::move(out.Result());
}

/// The five stored arrays of a shader's slices, owning their storage.
struct ShaderPlatformSliceArrays
{
    // Element i of the four number arrays describes slice i; the compressed bytes of the slices
    // are joined in the fifth.
    std::vector<uint32_t> platforms;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedLengths;
    std::vector<uint32_t> decompressedLengths;
    std::vector<uint8_t> compressedBlob;

    // Passed by position, and the first four have the same type, so a swapped pair would still
    // compile.
    ShaderPlatformSlices View() const { return {platforms, offsets, compressedLengths, decompressedLengths, compressedBlob}; }
};

/// Compresses each (platform, program blob) as one LZ4 block, one after another (the reader asks for codec 3, which decodes plain LZ4 blocks).
inline ShaderPlatformSliceArrays WriteShaderPlatformSlices(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& slices)
{
    ShaderPlatformSliceArrays arrays;
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    for (const auto& [platform, blob] : slices)
    {
        const size_t at = arrays.compressedBlob.size();
        // Makes room for the worst case first; the second resize cuts the blob back to what was
        // really written. `size` goes in as the capacity and comes out as the compressed length.
        uint64_t size = compressor->GetMaxCompressedSize(uint32_t(blob.size()));
        arrays.compressedBlob.resize(at + size);
        if (!compressor->Compress(blob.data(), blob.size(), arrays.compressedBlob.data() + at, size, 9))
            size = 0;
        arrays.compressedBlob.resize(at + size);
        arrays.platforms.push_back(platform);
        arrays.offsets.push_back(uint32_t(at));
        arrays.compressedLengths.push_back(uint32_t(size));
        // A plain LZ4 block does not record its decompressed size, so it has to be stored beside
        // it.
        arrays.decompressedLengths.push_back(uint32_t(blob.size()));
    }
    DestroyCompressor(compressor, kMemTempAlloc);
    return arrays;
}
