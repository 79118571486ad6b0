/*
 * Picks the slice of compressed programs that fits the executing device, unpacks it into a
 * ShaderProgramBlob and looks up single entries in the result. UnpackShaderPlatformSlices drives
 * the first half: it selects an index, checks it against the number arrays and hands that slice's
 * numbers to DecompressPlatformBlob. GetShaderBlobEntry then works on the unpacked bytes alone and
 * returns pointers into them, so the blob has to outlive every entry taken from it.
 */
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Decompressor.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Indexed by renderer id, so the order of the values matters: renderer 21 gives 18. Several
// renderers may share a platform, as 2 and 18 do with 4.
constexpr uint32_t kRendererShaderPlatforms[] = {
    20, 1, 4, 20, 20, 20, 20, 20, // 0-7
    5, 20, 20, 9, 10, 11, 12, 20, // 8-15: 8 OpenGL ES 2, 11 OpenGL ES 3
    14, 15, 4, 16, 17, 18, 19,    // 16-22: 17 OpenGL core, 21 Vulkan
};
static_assert(sizeof(kRendererShaderPlatforms) / sizeof(kRendererShaderPlatforms[0]) == kGfxRendererCount);

// Copies the bytes instead of casting the pointer, so `at` needs no alignment. The caller must
// have checked that four bytes are there.
uint32_t ReadBlobWord(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}
} // namespace

bool ShaderProgramBlob::Resize(size_t size)
{
    // Releasing first means a failed allocation leaves the blob empty, not holding the old
    // content. Size 0 succeeds with null data.
    Release();
    if (size == 0)
        return true;
    m_Data = static_cast<uint8_t*>(AllocateMemory(size, 4, m_Label));
    if (m_Data == nullptr)
        return false;
    m_Size = size;
    return true;
}

void ShaderProgramBlob::Release()
{
    if (m_Data != nullptr)
        FreeMemory(m_Data, m_Label);
    // Clearing the pointer makes a second call harmless, such as the destructor's after an
    // explicit release.
    m_Data = nullptr;
    m_Size = 0;
}

uint32_t GetShaderCompilerPlatform(int32_t renderer)
{
    if (renderer < 0 || renderer >= kGfxRendererCount)
        return kShaderCompilerPlatformNone;
    return kRendererShaderPlatforms[renderer];
}

size_t SelectShaderPlatformIndex(std::span<const uint32_t> platforms)
{
    // Without a device there is no platform to need: take the first as the null device does.
    const GfxDevice* device = GetExecutingGfxDevice();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
        return 0;
    const uint32_t wanted = GetShaderCompilerPlatform(device->GetRenderer());
    // With wanted 18 and platforms {4, 18, 18} this returns 1.
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == wanted)
            return i;
    ReportError(FormatString("Desired shader compiler platform %u is not available in shader blob", wanted).c_str());
    return 0;
}

void DecompressPlatformBlob(const Decompressor& decompressor, std::span<const uint8_t> compressedBlob,
    ShaderProgramBlob& blob, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    // In 64 bits: offset + length wraps in 32 on a crafted file.
    if (offset >= compressedBlob.size() || compressedLength == 0 || decompressedLength == 0 ||
        compressedLength > compressedBlob.size() - offset)
        return;
    // The range checks above return before this point and so keep the blob's old content; every
    // failure from here on leaves it empty.
    blob.Release();
    // Checked before allocating, so an overstated length costs no memory. A slice of 10 bytes may
    // state at most 10 * 255 = 2550; the product is taken in 64 bits because it can exceed 32.
    if (decompressedLength > kMaxShaderProgramBlobLength || decompressedLength > uint64_t(compressedLength) * kMaxLz4ExpansionRatio)
    {
        ReportError(FormatString("Shader program blob: a slice of %u bytes states %u bytes unpacked, more than it can hold; the shader has no programs.",
            compressedLength, decompressedLength).c_str());
        return;
    }
    if (!blob.Resize(decompressedLength))
    {
        ReportError(FormatString("Shader program blob: no memory for %u unpacked bytes; the shader has no programs.", decompressedLength).c_str());
        return;
    }
    // destinationSize goes in as the room available and is compared afterwards as the count of
    // bytes produced, so a short result is refused too.
    uint64_t sourceSize = compressedLength;
    uint64_t destinationSize = decompressedLength;
    const bool unpacked = decompressor.Decompress(compressedBlob.data() + offset, sourceSize, blob.GetWritableData(), destinationSize);
    if (!unpacked || destinationSize != decompressedLength)
    {
        // Bytes the decoder never wrote must not be read as entries.
        blob.Release();
        ReportError(FormatString("Shader program blob: a slice did not unpack to its stated %u bytes; the shader has no programs.",
            decompressedLength).c_str());
    }
}

void UnpackShaderPlatformSlices(const ShaderPlatformSlices& slices, ShaderProgramBlob& blob)
{
    if (slices.platforms.empty())
        return;
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    const size_t index = SelectShaderPlatformIndex(slices.platforms);
    // The arrays may differ in length, and index 0 can also be the fallback of the selection, so
    // each one is checked.
    if (index < slices.offsets.size() && index < slices.compressedLengths.size() && index < slices.decompressedLengths.size())
        DecompressPlatformBlob(*decompressor, slices.compressedBlob, blob, slices.decompressedLengths[index],
            slices.compressedLengths[index], slices.offsets[index]);
    DestroyDecompressor(decompressor, kMemTempAlloc);
}

bool GetShaderBlobEntry(const ShaderProgramBlob& blob, uint32_t index, const uint8_t*& data, uint32_t& size)
{
    // Cleared first, so that every false return leaves null and 0.
    data = nullptr;
    size = 0;
    const uint64_t length = blob.GetSize();
    if (length < 4)
        return false;
    const uint8_t* bytes = blob.GetData();
    const uint32_t count = ReadBlobWord(bytes);
    // In 64 bits: 4 + 8i wraps in 32 for a crafted count.
    if (index >= count || 4u + 8u * uint64_t(index) + 8u > length)
        return false;
    const uint32_t offset = ReadBlobWord(bytes + 4 + 8 * uint64_t(index));
    const uint32_t entrySize = ReadBlobWord(bytes + 8 + 8 * uint64_t(index));
    // Testing the offset first keeps length - offset from wrapping. In a blob of 100 bytes, offset
    // 96 with size 8 fails because only 4 bytes remain; offset 100 with size 0 passes as an empty
    // entry.
    if (offset > length || entrySize > length - offset)
        return false;
    // A view into the blob, not a copy: Release or Resize invalidates it.
    data = bytes + offset;
    size = entrySize;
    return true;
}
