#pragma once
// A stored shader carries the compiled programs of several shader compiler platforms, each
// platform's programs compressed into one LZ4 slice of a shared byte array. Reading a shader
// unpacks only the slice the executing device needs into the shader's program blob; variant
// creation then takes entries out of it by index, and the shader releases it once parsed.
//
// Program blob, little-endian: an entry count n, then n (offset, size) pairs from the blob's
// start, then the entries' data. Every offset, size and length comes from the file: a slice that
// does not unpack to exactly its stated length leaves the blob empty with an error, and an entry
// that passes the blob's end is never handed out. Main thread (the shader's read and parse).
#include <cstddef>
#include <cstdint>
#include <span>

#include "Runtime/Memory/MemoryLabels.h"

class Decompressor;

/// The shader compiler platform of each renderer id 0-22; renderers without one of their own get this.
constexpr uint32_t kShaderCompilerPlatformNone = 20;
/// The most bytes one unpacked slice may take.
constexpr uint32_t kMaxShaderProgramBlobLength = 512u * 1024u * 1024u;
/// An LZ4 block yields at most this many bytes per stored byte: a slice stating more is damaged.
constexpr uint64_t kMaxLz4ExpansionRatio = 255;

/// The five stored arrays that describe the slices, as the shader's read has them.
struct ShaderPlatformSlices
{
    std::span<const uint32_t> platforms;
    std::span<const uint32_t> offsets;
    std::span<const uint32_t> compressedLengths;
    std::span<const uint32_t> decompressedLengths;
    std::span<const uint8_t> compressedBlob;
};

/// The unpacked slice a shader holds until it is parsed.
class ShaderProgramBlob
{
public:
    explicit ShaderProgramBlob(MemLabelIdentifier label = kMemShader) : m_Label(label) {}
    ~ShaderProgramBlob() { Release(); }
    ShaderProgramBlob(const ShaderProgramBlob&) = delete;
    ShaderProgramBlob& operator=(const ShaderProgramBlob&) = delete;

    bool IsEmpty() const { return m_Size == 0; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

    /// Room for `size` bytes, 4-aligned, under the blob's label; the old content is dropped.
    /// False (and empty) when the memory could not be had.
    bool Resize(size_t size);
    uint8_t* GetWritableData() { return m_Data; }
    /// Frees the content: every entry lookup fails afterwards.
    void Release();

private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    MemLabelIdentifier m_Label;
};

/// The platform of `renderer`; kShaderCompilerPlatformNone for renderers outside the table.
uint32_t GetShaderCompilerPlatform(int32_t renderer);

/// The slice to unpack for the executing device: 0 on the null device (or without a device);
/// else the first slice of the device's platform, or 0 after the error "Desired shader compiler
/// platform %u is not available in shader blob".
size_t SelectShaderPlatformIndex(std::span<const uint32_t> platforms);

/// Unpacks one slice into `blob`. Nothing happens when the slice is empty or does not lie in
/// `compressedBlob`; a stated length past what the slice can hold, or a slice that does not
/// unpack to exactly that length, leaves the blob empty and reports an error.
void DecompressPlatformBlob(const Decompressor& decompressor, std::span<const uint8_t> compressedBlob,
    ShaderProgramBlob& blob, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset);

/// The whole read: with any slices, picks the executing device's and unpacks it through an LZ4
/// decompressor of the codec factory. The slice is used only when its index lies in all three
/// number arrays.
void UnpackShaderPlatformSlices(const ShaderPlatformSlices& slices, ShaderProgramBlob& blob);

/// Entry `index` of the blob: false (data null, size 0) when the blob is empty, the index is not
/// below the entry count, or the entry's pair or bytes pass the blob's end.
bool GetShaderBlobEntry(const ShaderProgramBlob& blob, uint32_t index, const uint8_t*& data, uint32_t& size);
