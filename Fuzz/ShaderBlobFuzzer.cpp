// The platform program blob (a stored shader's platform table and LZ4 slices, unpacked for the
// executing device, and the entry table of the unpacked blob; not the entries themselves, which
// SubProgramBlobFuzzer covers, nor the Vulkan device's program blob of ProgramBlobFuzzer).
// Checked on every input:
// - every entry handed out lies inside the unpacked blob (its bytes are read, in a block of
//   exactly the blob's size, so the sanitizer reports any byte past it);
// - an unpacked blob has exactly the stated length of the slice picked for the device;
// - after the blob is released no entry is handed out.
//
// Input: byte 0 picks the device (bits 0-1: null, OpenGL core, Vulkan, OpenGL ES 3) and bit 7
// packs the data: the target then compresses it as one LZ4 block and the slice records are XORed
// onto that block's true offset and lengths (records of zeros describe it exactly); without bit 7
// the data is the stored compressed array itself. Byte 1 is the slice count (mod 8), then 16 bytes
// per slice {platform, offset, compressed length, unpacked length}, then the data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Compressor.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"

namespace
{
class FuzzRendererDevice : public NullGfxDevice
{
public:
    explicit FuzzRendererDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

GfxDevice* FuzzDevice(uint8_t choice)
{
    static FuzzRendererDevice* devices[4] = {};
    static const GfxDeviceRenderer renderers[4] = {kGfxRendererNull, kGfxRendererOpenGLCore, kGfxRendererVulkan,
        kGfxRendererOpenGLES3x};
    FuzzRendererDevice*& device = devices[choice & 3];
    if (device == nullptr)
        device = new FuzzRendererDevice(renderers[choice & 3]);
    return device;
}

// Keeps the entry reads from being optimised away.
volatile uint32_t g_ShaderBlobFuzzSink = 0;

uint32_t ReadFuzzWord(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

std::vector<uint8_t> CompressAsOneBlock(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    if (compressor == nullptr)
        return out;
    uint64_t produced = compressor->GetMaxCompressedSize(uint32_t(size));
    out.resize(produced);
    if (!compressor->Compress(data, size, out.data(), produced, 0))
        produced = 0;
    out.resize(produced);
    DestroyCompressor(compressor, kMemTempAlloc);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const size_t sliceCount = data[1] % 8;
    if (size < 2 + 16 * sliceCount)
        return 0;
    const uint8_t* records = data + 2;
    const uint8_t* rest = records + 16 * sliceCount;
    const size_t restSize = size - 2 - 16 * sliceCount;

    std::vector<uint32_t> platforms;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedLengths;
    std::vector<uint32_t> decompressedLengths;
    std::vector<uint8_t> compressed;
    const bool pack = (mode & 0x80) != 0;
    if (pack)
        compressed = CompressAsOneBlock(rest, restSize);
    else
        compressed.assign(rest, rest + restSize);
    for (size_t i = 0; i < sliceCount; ++i)
    {
        const uint8_t* record = records + 16 * i;
        platforms.push_back(ReadFuzzWord(record));
        offsets.push_back(ReadFuzzWord(record + 4)); // the packed block starts at 0
        compressedLengths.push_back(ReadFuzzWord(record + 8) ^ (pack ? uint32_t(compressed.size()) : 0u));
        decompressedLengths.push_back(ReadFuzzWord(record + 12) ^ (pack ? uint32_t(restSize) : 0u));
    }

    SetExecutingGfxDevice(FuzzDevice(mode));
    ShaderProgramBlob blob;
    const ShaderPlatformSlices slices {platforms, offsets, compressedLengths, decompressedLengths, compressed};
    UnpackShaderPlatformSlices(slices, blob);
    if (!blob.IsEmpty())
    {
        const size_t picked = SelectShaderPlatformIndex(platforms);
        QUELT_FUZZ_CHECK(picked < decompressedLengths.size() && blob.GetSize() == decompressedLengths[picked],
            "the unpacked blob is not the stated length of the picked slice");
    }
    SetExecutingGfxDevice(nullptr);

    // A copy in a block of exactly the blob's size, so that reading an entry past it is reported.
    ShaderProgramBlob exact;
    if (!blob.IsEmpty() && exact.Resize(blob.GetSize()))
        std::memcpy(exact.GetWritableData(), blob.GetData(), blob.GetSize());
    const uint32_t count = exact.GetSize() >= 4 ? ReadFuzzWord(exact.GetData()) : 0;
    const uint32_t tries = count < 4096 ? count + 2 : 4096;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < tries; ++i)
    {
        const uint8_t* entry = nullptr;
        uint32_t entrySize = 0;
        if (!GetShaderBlobEntry(exact, i, entry, entrySize))
        {
            QUELT_FUZZ_CHECK(entry == nullptr && entrySize == 0, "a failed lookup handed something out");
            continue;
        }
        QUELT_FUZZ_CHECK(entry >= exact.GetData() && uint64_t(entry - exact.GetData()) + entrySize <= exact.GetSize(),
            "an entry passes the end of the unpacked blob");
        for (uint32_t b = 0; b < entrySize; ++b)
            sum += entry[b];
    }
    // An entry past 2^29 is where 4 + 8i wraps in 32 bits.
    const uint8_t* entry = nullptr;
    uint32_t entrySize = 0;
    if (GetShaderBlobEntry(exact, 0x20000000u, entry, entrySize))
        QUELT_FUZZ_CHECK(uint64_t(entry - exact.GetData()) + entrySize <= exact.GetSize(), "a wrapped entry passes the end");
    exact.Release();
    for (uint32_t i = 0; i < 4; ++i)
        QUELT_FUZZ_CHECK(!GetShaderBlobEntry(exact, i, entry, entrySize), "a released blob handed out an entry");
    g_ShaderBlobFuzzSink = sum;
    return 0;
}
