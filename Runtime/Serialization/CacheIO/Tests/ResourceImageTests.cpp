// Companion files loaded whole, and the block reader's access to them by kind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/ResourceImage.h"
#include "Runtime/Serialization/CacheIO/Tests/OutOfBoundsMessage.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"

namespace
{
// Checks how a companion file becomes a ResourceImage and how a BlockCacheReader hands out
// pointers into one. The first two tests build images from files in the fixture's scratch folder
// and look at size, data and log. The third gives a reader one image through a ResourceImageGroup
// and asks for ranges by kind; the last asks a reader that was given no group. Both readers are
// opened with Init over a memory source and closed with End, and the expected messages are read
// from a LogCapture declared before the call under test.
constexpr const char* kResourceImageIncompleteMessage = "Resource image couldn't be loaded completely";

using ResourceImageTest = ScratchFileTest;

TEST_F(ResourceImageTest, ACompanionFileIsLoadedWhole)
{
    // Pattern adds i / 251 to i * 13, so it does not repeat every 256 bytes: byte 0 is 0 but byte
    // 256 is (3328 + 1) & 0xFF = 1. A chunk loaded to the wrong place therefore fails the memcmp.
    const std::vector<uint8_t> bytes = Pattern(5000);
    LogCapture capture;
    ResourceImage image(core::string(WriteScratchFile("data.resS", bytes).c_str()));
    ASSERT_EQ(image.GetSize(), 5000u);
    ASSERT_NE(image.GetData(), nullptr);
    // The loaded block has to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.GetData()) % 16, 0u);
    EXPECT_EQ(std::memcmp(image.GetData(), bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(capture.Empty());
}

TEST_F(ResourceImageTest, OnlyAFileThatCannotBeLoadedWholeIsReported)
{
    struct Row
    {
        const char* name;
        bool exists;
        // Used only when the row's file exists.
        uint64_t sparseLength;
        bool reported;
    };
    const Row rows[] = {
        {"missing", false, 0, true},
        {"empty", true, 0, false},
        // Objects address an image with 32-bit offsets: 4 GiB cannot be used whole.
        {"four gibibytes", true, 0x100000000ull, true},
        {"larger", true, 0x100000010ull, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::string path = ScratchPath(row.name);
        if (row.exists)
            path = WriteSparseFile(row.name, row.sparseLength);
        LogCapture capture;
        ResourceImage image(core::string(path.c_str()));
        // An empty file also ends with size 0, so the log alone tells it from a failed load.
        EXPECT_EQ(capture.CountContaining(kResourceImageIncompleteMessage), row.reported ? 1u : 0u);
        // Cut to 32 bits, 0x100000010 would be 16, so a truncated length would show here as a
        // 16-byte image.
        EXPECT_EQ(image.GetSize(), 0u);
    }
}

TEST_F(ResourceImageTest, TheBlockReaderAddressesAnImageByKindAndOffsetInsideIt)
{
    // The object data is longer than the 10-byte image, so offset 11 lies inside the source but
    // outside the image: ranges must be checked against the image.
    dynamic_array<uint8_t> objectBytes;
    objectBytes.resize_initialized(64, 0);
    MemoryCacheReader source(objectBytes);
    BlockCacheReader reader;
    reader.Init(source, 0, objectBytes.size());
    ResourceImage image(core::string(WriteScratchFile("data.res", Pattern(10)).c_str()));
    ASSERT_EQ(image.GetSize(), 10u);

    ResourceImageGroup group;
    // The group stores a pointer, so the image must outlive the reader's use of it. The streamed
    // slot stays unset for the row that expects no image.
    group.images[kResourceImageDefault] = &image;
    reader.SetResourceImages(group);

    struct Row
    {
        const char* name;
        int32_t kind;
        uint64_t offset;
        uint64_t size;
        bool found;
        const char* message;
    };
    // A range fits while offset plus size is at most 10: 4 + 3 and 10 + 0 pass, 8 + 3 = 11 does
    // not. In 64 bits 2 + ~0 wraps to 1, so comparing the plain sum would wrongly accept the last
    // row.
    const Row rows[] = {
        {"the start", kResourceImageDefault, 0, 10, true, nullptr},
        {"inside", kResourceImageDefault, 4, 3, true, nullptr},
        {"the end", kResourceImageDefault, 10, 0, true, nullptr},
        {"a kind without image", kResourceImageStreamed, 0, 0, false,
            "Resource image for 'MemoryStream' couldn't be loaded!"},
        {"a kind outside the group", 3, 0, 0, false, "Resource image for 'MemoryStream' couldn't be loaded!"},
        {"a negative kind", -1, 0, 0, false, "Resource image for 'MemoryStream' couldn't be loaded!"},
        {"a range past the end", kResourceImageDefault, 8, 3, false, kCorruptedMessage},
        {"an offset past the end", kResourceImageDefault, 11, 0, false, kCorruptedMessage},
        {"a range that wraps", kResourceImageDefault, 2, ~0ull, false, kCorruptedMessage},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        const uint8_t* data = reader.GetResourceImageData(row.kind, row.offset, row.size);
        if (row.found)
        {
            // The answer points into the image itself, not to a copy.
            EXPECT_EQ(data, image.GetData() + row.offset);
            EXPECT_TRUE(capture.Empty());
        }
        else
        {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(capture.Messages(), std::vector<std::string>{row.message});
        }
    }
    reader.End();
}

TEST(BlockCacheReaderResourceImages, AReaderHoldsNoImageUntilTheOwnerSetsThem)
{
    dynamic_array<uint8_t> objectBytes;
    objectBytes.resize_initialized(16, 0);
    MemoryCacheReader source(objectBytes);
    BlockCacheReader reader;
    reader.Init(source, 0, objectBytes.size());
    for (int32_t kind = 0; kind < kResourceImageKindCount; ++kind)
    {
        SCOPED_TRACE(kind);
        LogCapture capture;
        EXPECT_EQ(reader.GetResourceImageData(kind, 0), nullptr);
        EXPECT_EQ(capture.CountContaining("Resource image for 'MemoryStream' couldn't be loaded!"), 1u);
    }
    reader.End();
}
} // namespace
