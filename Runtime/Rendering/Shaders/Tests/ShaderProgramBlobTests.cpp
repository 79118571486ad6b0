// The platform program blob: which slice each device unpacks, slices that must leave the blob
// empty, and entry lookups that must fail.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Compression/Decompressor.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramBlob.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderBlobTestWriter.h"

namespace
{
// A device that reports the renderer the test wants; the null device until set.
class RendererStandInDevice : public NullGfxDevice
{
public:
    explicit RendererStandInDevice(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
};

class ShaderProgramBlobTest : public testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the registry never keeps a pointer to a
    // device that is gone.
    void TearDown() override { SetExecutingGfxDevice(nullptr); }
    void UseRenderer(GfxDeviceRenderer renderer)
    {
        // The fixture owns the device and the registry is handed a bare pointer, so the device has
        // to live until another is set or the teardown clears it.
        m_Device = std::make_unique<RendererStandInDevice>(renderer);
        SetExecutingGfxDevice(m_Device.get());
    }
    std::unique_ptr<RendererStandInDevice> m_Device;
};

std::vector<uint8_t> BlobOfText(const std::string& text)
{
    // Makes a blob with one entry that holds the characters of the text without a terminating
    // zero.
    return WriteShaderProgramBlob({std::vector<uint8_t>(text.begin(), text.end())});
}

std::string FirstEntryText(const ShaderProgramBlob& blob)
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // The marker keeps a failed lookup apart from an entry that is empty, which gives an empty
    // string.
    if (!GetShaderBlobEntry(blob, 0, data, size))
        return "<none>";
    return std::string(reinterpret_cast<const char*>(data), size);
}

// 18 is the platform that the Vulkan renderer maps to, so this message is expected only when
// Vulkan finds no slice of its own.
constexpr const char* kMissingVulkan = "Desired shader compiler platform 18 is not available in shader blob";

TEST(ShaderCompilerPlatform, RenderersMapToTheirPlatforms)
{
    // Each pair is a renderer and its platform. Numbers as different as -1, 0, 4 and 23 all give
    // 20, so a renderer without a platform of its own still gets an answer.
    const std::pair<int32_t, uint32_t> rows[] = {
        {17, 15}, {21, 18}, {11, 9}, {8, 5}, {4, 20}, {0, 20}, {2, 4}, {22, 19}, {-1, 20}, {23, 20},
    };
    for (const auto& [renderer, platform] : rows)
        EXPECT_EQ(GetShaderCompilerPlatform(renderer), platform) << renderer;
}

TEST_F(ShaderProgramBlobTest, EachDeviceUnpacksItsOwnSlice)
{
    const ShaderPlatformSliceArrays both = WriteShaderPlatformSlices({{15, BlobOfText("gl")}, {18, BlobOfText("vk")}});
    const ShaderPlatformSliceArrays glOnly = WriteShaderPlatformSlices({{15, BlobOfText("gl")}});
    struct Row
    {
        const char* what;
        bool device;
        GfxDeviceRenderer renderer;
        const ShaderPlatformSliceArrays* slices;
        const char* entry;
        bool missingMessage;
    };
    // With only the GL slice present, Vulkan looks for 18, finds just 15, falls back to slice 0
    // and reports it. The null device and no device take slice 0 too, but without a message.
    const Row rows[] = {
        {"OpenGL core, both", true, kGfxRendererOpenGLCore, &both, "gl", false},
        {"Vulkan, both", true, kGfxRendererVulkan, &both, "vk", false},
        {"OpenGL core, GL only", true, kGfxRendererOpenGLCore, &glOnly, "gl", false},
        {"Vulkan, GL only: the first slice and the error", true, kGfxRendererVulkan, &glOnly, "gl", true},
        {"null device: slice 0, no message", true, kGfxRendererNull, &both, "gl", false},
        {"no device: slice 0, no message", false, kGfxRendererNull, &both, "gl", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        if (row.device)
            UseRenderer(row.renderer);
        else
            SetExecutingGfxDevice(nullptr);
        // The count of entries is checked along with the text, so any other message logged while
        // unpacking fails the row as well.
        LogCapture capture;
        ShaderProgramBlob blob;
        UnpackShaderPlatformSlices(row.slices->View(), blob);
        EXPECT_EQ(FirstEntryText(blob), row.entry);
        EXPECT_EQ(capture.Contains(kMissingVulkan), row.missingMessage);
        EXPECT_EQ(capture.Entries().size(), row.missingMessage ? 1u : 0u);
    }
}

TEST_F(ShaderProgramBlobTest, DamagedSlicesLeaveTheBlobEmpty)
{
    UseRenderer(kGfxRendererNull);
    const std::vector<uint8_t> program = BlobOfText(std::string(300, 'x'));
    const ShaderPlatformSliceArrays good = WriteShaderPlatformSlices({{15, program}});
    const uint32_t stored = good.compressedLengths[0];
    const uint32_t unpacked = good.decompressedLengths[0];
    struct Row
    {
        const char* what;
        uint32_t offset;
        uint32_t compressedLength;
        uint32_t decompressedLength;
        bool corrupt;
        bool reported;
    };
    // Lengths that the block cannot meet are reported, while ranges outside the blob and zero
    // lengths are refused silently. An LZ4 length byte adds at most 255 bytes of output, so stored
    // * 255 + 1 is more than the slice can hold. In the wrapping row, 8 + 0xFFFFFFFC is 4 in 32
    // bits, which would pass for a range inside the blob.
    const Row rows[] = {
        {"stated length one longer", 0, stored, unpacked + 1, false, true},
        {"stated length one shorter", 0, stored, unpacked - 1, false, true},
        {"corrupt block", 0, stored, unpacked, true, true},
        {"more than the slice can hold", 0, stored, stored * 255 + 1, false, true},
        {"past the fixed limit", 0, stored, kMaxShaderProgramBlobLength + 1, false, true},
        {"offset past the blob", uint32_t(good.compressedBlob.size()), stored, unpacked, false, false},
        {"offset plus length wraps in 32 bits", 8, 0xFFFFFFFCu, unpacked, false, false},
        {"stored length 0", 0, 0, unpacked, false, false},
        {"unpacked length 0", 0, stored, 0, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row damages a fresh copy, so no damage carries over to the next.
        ShaderPlatformSliceArrays slices = good;
        slices.offsets[0] = row.offset;
        slices.compressedLengths[0] = row.compressedLength;
        slices.decompressedLengths[0] = row.decompressedLength;
        // Only the block is overwritten and its lengths stay right, so the range checks pass and
        // the fault has to be found while decompressing.
        if (row.corrupt)
            std::memset(slices.compressedBlob.data(), 0xFF, slices.compressedBlob.size());
        LogCapture capture;
        ShaderProgramBlob blob;
        UnpackShaderPlatformSlices(slices.View(), blob);
        EXPECT_TRUE(blob.IsEmpty());
        EXPECT_EQ(capture.Entries().size(), row.reported ? 1u : 0u);
    }
}

TEST_F(ShaderProgramBlobTest, SliceIndexMustLieInEveryNumberArray)
{
    UseRenderer(kGfxRendererVulkan);
    ShaderPlatformSliceArrays slices = WriteShaderPlatformSlices({{15, BlobOfText("gl")}, {18, BlobOfText("vk")}});
    // Vulkan wants slice 1. The offsets and compressed lengths still have two elements but the
    // unpacked lengths only one, so checking a single array would not be enough.
    slices.decompressedLengths.pop_back();
    ShaderProgramBlob blob;
    UnpackShaderPlatformSlices(slices.View(), blob);
    EXPECT_TRUE(blob.IsEmpty());

    ShaderPlatformSliceArrays none;
    UnpackShaderPlatformSlices(none.View(), blob);
    EXPECT_TRUE(blob.IsEmpty());
}

TEST(ShaderProgramBlob, FailedUnpackDropsEarlierContent)
{
    Decompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    ASSERT_NE(decompressor, nullptr);
    const ShaderPlatformSliceArrays slices = WriteShaderPlatformSlices({{15, BlobOfText("first")}});
    ShaderProgramBlob blob;
    DecompressPlatformBlob(*decompressor, slices.compressedBlob, blob, slices.decompressedLengths[0],
        slices.compressedLengths[0], 0);
    // The blob must hold something first, or finding it empty after the failed unpack would prove
    // nothing.
    EXPECT_EQ(FirstEntryText(blob), "first");
    {
        LogCapture capture;
        // Asks for 4 bytes more than the block yields, so the unpack fails; the capture takes in
        // the message.
        DecompressPlatformBlob(*decompressor, slices.compressedBlob, blob, slices.decompressedLengths[0] + 4,
            slices.compressedLengths[0], 0);
    }
    EXPECT_TRUE(blob.IsEmpty());
    DestroyDecompressor(decompressor, kMemTempAlloc);
}

// Entry table cases on crafted blobs: each row is the blob's words and the entry asked for.
TEST(ShaderProgramBlob, EntryLookupsStayInsideTheBlob)
{
    struct Row
    {
        const char* what;
        std::vector<uint32_t> words;
        uint32_t index;
        bool found;
        uint32_t offset;
        uint32_t size;
    };
    // The words are a count, then an offset and a size for each entry, so one entry's data starts
    // at 4 + 8 = 12. A count of 3 needs a table of 28 bytes, more than the 16 there are. Index
    // 0x20000000 times 8 wraps to 0 and would read entry 0, and 0xFFFFFFF0 + 0x20 wraps to 16,
    // exactly the blob's size. Sums in 32 bits would let both through.
    const Row rows[] = {
        {"the one entry", {1, 12, 4, 0xAABBCCDDu}, 0, true, 12, 4},
        {"an empty entry at the end", {1, 12, 0}, 0, true, 12, 0},
        {"index equal to the count", {1, 12, 4, 0}, 1, false, 0, 0},
        {"a count whose table passes the end", {3, 12, 4, 0}, 1, false, 0, 0},
        {"a count past 2^29 (4 + 8i wraps)", {0xFFFFFFFFu, 12, 4, 0}, 0x20000000u, false, 0, 0},
        {"size one past the end", {1, 12, 5, 0}, 0, false, 0, 0},
        {"offset plus size wraps in 32 bits", {1, 0xFFFFFFF0u, 0x20, 0}, 0, false, 0, 0},
        {"offset past the end", {1, 17, 0, 0}, 0, false, 0, 0},
        {"a bare count", {1}, 0, false, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ShaderProgramBlob blob;
        ASSERT_TRUE(blob.Resize(row.words.size() * 4));
        std::memcpy(blob.GetWritableData(), row.words.data(), blob.GetSize());
        // The made-up pointer and size show that a failed lookup overwrites both outputs, with
        // null and 0.
        const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
        uint32_t size = 77;
        EXPECT_EQ(GetShaderBlobEntry(blob, row.index, data, size), row.found);
        EXPECT_EQ(data, row.found ? blob.GetData() + row.offset : nullptr);
        EXPECT_EQ(size, row.size);
    }
}

TEST(ShaderProgramBlob, ShortOrReleasedBlobsHaveNoEntries)
{
    ShaderProgramBlob blob;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(GetShaderBlobEntry(blob, 0, data, size));
    // Three bytes cannot even hold the count, which takes four.
    ASSERT_TRUE(blob.Resize(3));
    std::memset(blob.GetWritableData(), 0, 3);
    EXPECT_FALSE(GetShaderBlobEntry(blob, 0, data, size));

    const std::vector<uint8_t> bytes = WriteShaderProgramBlob({{1, 2, 3}, {4, 5}});
    ASSERT_TRUE(blob.Resize(bytes.size()));
    std::memcpy(blob.GetWritableData(), bytes.data(), bytes.size());
    // This success leaves real values in both outputs, so the null and 0 after the release must
    // come from the failed lookups.
    EXPECT_TRUE(GetShaderBlobEntry(blob, 1, data, size));
    EXPECT_EQ(size, 2u);
    blob.Release();
    // Index 2 was never valid, while 0 and 1 were until the release.
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(GetShaderBlobEntry(blob, i, data, size)) << i;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
}
} // namespace
