// Texture2D's stored form: round trips in both byte orders, the zero header of a texture without
// pixels, the version-1 mip flag, and headers that do not fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Rendering/Textures/Compression/CrunchContainer.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/StoredTextureForm.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

using Texture2DStoredForm = TextureTestBase;

// Each row writes a texture, reads it into a new one and writes that again. Equal bytes in the
// second write show that no stored field was lost or altered, including those the test does not
// look at one by one.
TEST_F(Texture2DStoredForm, FixturesRoundTripByteIdenticallyInBothByteOrders)
{
    struct Row
    {
        int32_t format;
        bool swapped;
    };
    const Row rows[] = {{4, false}, {4, true}, {7, false}, {7, true}, {10, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.format << (row.swapped ? " swapped" : ""));
        Texture2D* source = MakeTexture2D();
        source->SetName("fixture");
        ASSERT_TRUE(source->CreatePixelStorage(8, 4, row.format, kTexCreateMipMaps, 1, -1, 0));
        SharedPixelData& data = *source->GetPixelData();
        // Steps of 7 make neighbouring bytes differ, so a swapped or shifted byte shows up in the
        // comparisons.
        for (uint64_t i = 0; i < data.m_ImageSize; ++i)
            data.GetBytes()[i] = uint8_t(i * 7 + 1);
        // A sampler setting is changed from the test, so that the settings are seen to travel
        // along with the pixels.
        source->SetWrapModeV(2);
        const std::vector<uint8_t> stored = row.swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*source)
                                                        : WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        Texture2D* read = MakeTexture2D();
        LogCapture capture;
        const StoredReadResult result = row.swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, *read)
                                                    : ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
        EXPECT_TRUE(capture.Empty());
        EXPECT_FALSE(result.outOfRange);
        // The read has to stop exactly at the end: stopping earlier would mean that the reader and
        // the writer disagree about the layout.
        EXPECT_EQ(result.endPosition, stored.size());
        EXPECT_EQ(StoredPixelBytes(*read), StoredPixelBytes(*source));
        // 8 x 4 halves to 4 x 2, 2 x 1 and 1 x 1: four levels.
        EXPECT_EQ(read->GetMipmapCount(), 4);
        EXPECT_EQ(read->GetSettings().m_WrapV, 2);
        EXPECT_STREQ(read->GetName(), "fixture");
        const std::vector<uint8_t> again = row.swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*read)
                                                       : WriteStoredBytes<BinaryStreamWriteTransfer>(*read);
        EXPECT_EQ(again, stored);
        if (row.swapped)
        {
            // On the wire, 16-bit pixels are swapped one by one; 32-bit colours keep their bytes.
            const std::vector<uint8_t> native = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
            ASSERT_EQ(native.size(), stored.size());
            // The position is counted back from the end, past the 12 bytes that follow the pixels,
            // so the check does not depend on the length of the name and the header before them.
            const size_t pixelsAt = native.size() - 12 - size_t(data.m_ImageSize);
            for (size_t i = 0; i < 4; ++i)
            {
                // XOR with 1 exchanges the two bytes of a 16-bit pixel: 0 with 1, and 2 with 3.
                // Format 4 is compared at the same index.
                const size_t swappedIndex = row.format == 7 ? (i ^ 1) : i;
                EXPECT_EQ(stored[pixelsAt + i], native[pixelsAt + swappedIndex]) << i;
            }
        }
    }
}

// The expected bytes are spelled out by hand in stream order, so a field that is added, moved or
// resized fails here even if the reader and the writer were changed together.
TEST_F(Texture2DStoredForm, ATextureWithoutPixelsWritesTheZeroHeader)
{
    Texture2D* texture = MakeTexture2D();
    // The filter mode is set to show that settings are written for a texture without pixels too.
    // It is the 2 in the bytes below.
    texture->GetSettingsForWrite().m_FilterMode = 2;
    const std::vector<uint8_t> expected = StoredBytes(false)
                                              .Text("")
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .I32(1)
                                              .U8(1)
                                              .Pad()
                                              .I32(0)
                                              .I32(0)
                                              .I32(2)
                                              .I32(1)
                                              .Value(0.0f)
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .I32(0)
                                              .Bytes();
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*texture), expected);
    // Read back, the zero header is an empty texture without a message.
    Texture2D* read = MakeTexture2D();
    LogCapture capture;
    ReadStoredBytes<BinaryStreamReadTransfer>(expected, *read);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(read->GetPixelData(), nullptr);
    // Writing the texture that was read gives the same bytes, so the filter mode survived although
    // there were no pixels to store it with.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), expected);
}

// The old form stores a flag where the present one stores a level count, so the reader has to
// derive the count. For 256 x 128 a set flag means nine levels, 256 down to 1, and a cleared one
// means a single level of 131,072 bytes.
TEST_F(Texture2DStoredForm, VersionOneMipFlagGivesTheFullChainOrOneLevel)
{
    for (bool mipMap : {true, false})
    {
        SCOPED_TRACE(mipMap);
        StoredTexture2D old;
        old.version = 1;
        old.width = 256;
        old.height = 128;
        old.mipMap = mipMap;
        // The size has to agree with the flag, because a header whose image size differs from the
        // recomputed one is refused.
        old.completeImageSize = int32_t(mipMap ? ComputeMipLevelOffset(256, 128, 4, 9) : 256 * 128 * 4);
        old.pixels.assign(size_t(old.completeImageSize), 0x12);
        // The object is stored together with its type tree, and the type-checked read uses that
        // tree to find the old field, which the plain stream read of the present layout could not
        // do.
        StoredObject stored = StoreObject(old);
        Texture2D* read = MakeTexture2D();
        LogCapture capture;
        ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "Texture2D");
        EXPECT_TRUE(capture.Empty());
        EXPECT_EQ(read->GetMipmapCount(), mipMap ? 9 : 1);
        ASSERT_NE(read->GetPixelData(), nullptr);
        EXPECT_EQ(read->GetPixelData()->GetBytes()[0], 0x12);
    }
}

// A bad header must not spoil the load of what comes after it. The read logs one error, leaves the
// texture empty, and still consumes the whole record, so the next object in the file starts at the
// right place.
TEST_F(Texture2DStoredForm, HeadersThatDoNotFitLoadAnEmptyTextureNamedInTheError)
{
    struct Row
    {
        const char* what;
        int32_t width, height, completeImageSize, format, mipCount, imageCount;
        size_t pixelBytes;
    };
    // A valid 4 x 4 image in format 4 has 64 bytes, and most rows depart from that. In the
    // overflow row, 6 x 1,073,741,824 is 6,442,450,944, which needs more than 32 bits; it carries
    // no pixel bytes, so the test stays small. The last row has sizes that agree, 6 x 64 = 384,
    // and is refused for its image count alone.
    const Row rows[] = {
        {"too wide", 20000, 4, 64, 4, 1, 1, 64},
        {"negative height", 4, -4, 64, 4, 1, 1, 64},
        {"invalid format", 4, 4, 64, 99, 1, 1, 64},
        {"more levels than the size has", 4, 4, 64, 4, 9, 1, 64},
        {"no levels", 4, 4, 64, 4, 0, 1, 64},
        {"no images", 4, 4, 64, 4, 1, 0, 64},
        {"image size not the recomputed one", 4, 4, 1000000, 4, 1, 1, 64},
        {"pixels shorter than the images", 4, 4, 64, 4, 1, 1, 63},
        {"pixels longer than the images", 4, 4, 64, 4, 1, 1, 128},
        {"image count overflowing 32 bits", 16384, 16384, 1073741824, 4, 1, 6, 0},
        {"six images of a 2D texture", 4, 4, 64, 4, 1, 6, 384},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StoredTexture2D stored = StoredTexture2DHeader("broken", row.width, row.height, row.completeImageSize,
            row.format, row.mipCount, row.imageCount);
        stored.pixels.assign(row.pixelBytes, 0x77);
        // The path and the lightmap format get values of their own, so the checks below can tell a
        // field that was read in place from one that was dropped.
        stored.stream.path.assign("after.resS");
        stored.lightmapFormat = 3;
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
        Texture2D* read = MakeTexture2D();
        LogCapture capture;
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
        // Exactly one error is expected, even where several values are wrong at once, as with a
        // width of 20000 and an image size of 64.
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_NE(capture.Entries()[0].message.find("Texture2D 'broken'"), std::string::npos);
        EXPECT_EQ(capture.Entries()[0].instanceID, read->GetInstanceID());
        EXPECT_EQ(read->GetPixelData(), nullptr);
        EXPECT_EQ(read->GetWidth(), 0);
        // The rest of the record still reads in place; the stream is dropped with the pixels.
        EXPECT_EQ(result.endPosition, bytes.size());
        EXPECT_EQ(read->GetLightmapFormat(), 3);
        EXPECT_TRUE(read->GetStreamData().path.empty());
        // Applying the state of an empty texture has to be harmless as well: the check after the
        // loop finds no upload from any row.
        read->ApplyLoadedState(0);
    }
    EXPECT_TRUE(m_Device.uploads.empty());
}

// The same bytes are read twice, and only the transfer flag differs. Normally the pixels stay in
// the resource file and just the stream record is kept. With the builtin flag, pixel memory is
// allocated although the texture is not readable.
TEST_F(Texture2DStoredForm, ANonReadableStreamedTextureKeepsNoPixelMemoryUnlessABuiltinFile)
{
    StoredTexture2D stored;
    stored.readable = false;
    stored.pixels.clear();
    stored.stream.path.assign("textures.resS");
    stored.stream.size = 64;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    Texture2D* read = MakeTexture2D();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    EXPECT_EQ(read->GetPixelData(), nullptr);
    EXPECT_EQ(read->GetStreamData().path, core::string("textures.resS"));
    Texture2D* builtin = MakeTexture2D();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *builtin, kTransferBuiltinResourceFile);
    ASSERT_NE(builtin->GetPixelData(), nullptr);
    // This is the 64 bytes of the image and one slack texel of 4.
    EXPECT_EQ(builtin->GetPixelData()->GetByteSize(), 68u);
}

// The texture read fuzz target's seeds are written by the fixture writer: run this case with
// QUELT_WRITE_TEXTURE_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/TextureReadFuzzer).
TEST_F(Texture2DStoredForm, FuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_TEXTURE_FUZZ_SEEDS");
    // Ordinary runs skip this case, so they do not write any files.
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    // Each seed file starts with its selector byte, whose lowest bit chooses the byte order; the
    // stored texture follows.
    struct Seed
    {
        const char* name;
        int32_t width, height, format;
        uint32_t flags;
        uint8_t selector;
    };
    const Seed seeds[] = {
        {"binary-rgba32-mips", 8, 4, 4, kTexCreateMipMaps, 0},
        {"swapped-rgb565-mips", 8, 8, 7, kTexCreateMipMaps, 1},
        {"binary-dxt1-30x30", 30, 30, 10, 0, 0},
        {"binary-alpha8-npot", 5, 3, 1, 0, 0},
        {"binary-crunched-dxt1-6x6", 6, 6, 28, 0, 0},
    };
    for (const Seed& seed : seeds)
    {
        Texture2D* texture = MakeTexture2D();
        ASSERT_TRUE(texture->CreatePixelStorage(seed.width, seed.height, seed.format, seed.flags, 1, -1, 0));
        std::vector<uint8_t> bytes = (seed.selector & 1) ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*texture)
                                                         : WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);
        // The selector goes in front of the finished bytes, so it does not move any alignment
        // inside the stored form.
        bytes.insert(bytes.begin(), seed.selector);
        // Freshly created storage for format 28 does not hold a crunch container, so one is built
        // to size and loaded as raw data. The texture is then written again, which replaces the
        // bytes made above, and the selector has to be put in front a second time.
        if (seed.format == 28)
        {
            std::vector<uint8_t> payload(size_t(CrunchContainerSize(kCrunchKitDXT1, uint32_t(seed.width),
                uint32_t(seed.height), 1, 1)));
            WriteCrunchContainer(kCrunchKitDXT1, uint32_t(seed.width), uint32_t(seed.height), 1, 1, nullptr, payload.data());
            ASSERT_TRUE(texture->LoadRawTextureData(payload.data(), payload.size()));
            bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);
            bytes.insert(bytes.begin(), seed.selector);
        }
        const std::string path = std::string(folder) + "/" + seed.name;
        // Binary mode keeps Windows from turning newline bytes in the data into two bytes.
        FILE* file = std::fopen(path.c_str(), "wb");
        // fopen does not create folders, so a wrong folder name ends the case here with the path
        // in the message.
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

namespace
{
// Reads `stored` into a new texture and applies its loaded state as the loader does: the read,
// AfterRead on the reading thread, then the loaded state.
Texture2D* LoadStored(TextureTestBase& test, Texture2D* texture, StoredTexture2D& stored)
{
    // The form is written in native byte order, and its record is read without judging the result.
    // Callers place their captures before this call, so they see the messages of every stage.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *texture);
    // The order matters: a streamed texture has its request queued by the end of this step, and
    // ApplyLoadedState comes back with the upload finished or given up. Callers can therefore
    // check the device without running upload passes themselves.
    texture->ApplyLoadedStateThreaded();
    texture->ApplyLoadedState(0);
    return texture;
}
} // namespace

// One image is loaded twice, first with its pixels in the record and then from a resource file.
// The device has to receive the same bytes both times.
TEST_F(Texture2DStoredForm, StreamedAndInlinePixelsEndWithTheSameDeviceContents)
{
    // An 8 x 8 chain of four levels has 64 + 16 + 4 + 1 = 85 texels, 340 bytes.
    std::vector<uint8_t> pixels(size_t(ComputeMipLevelOffset(8, 8, 4, 4)));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 + 5);
    // The 100 bytes of filler in front make the stream offset count: a read from the start of the
    // file would bring 0xEE into the upload.
    std::vector<uint8_t> file(100, 0xEE);
    file.insert(file.end(), pixels.begin(), pixels.end());
    ResourceFile resource(file, "quelt-texture-stream-test.resS");

    StoredTexture2D inlineForm;
    inlineForm.width = inlineForm.height = 8;
    inlineForm.mipCount = 4;
    inlineForm.completeImageSize = int32_t(pixels.size());
    inlineForm.pixels = pixels;
    inlineForm.readable = false;
    LoadStored(*this, MakeTexture2D(), inlineForm);

    // Copying the inline form keeps every header field equal, so the two loads differ only in
    // where the pixels are.
    StoredTexture2D streamedForm = inlineForm;
    streamedForm.pixels.clear();
    streamedForm.stream.offset = 100;
    streamedForm.stream.size = uint32_t(pixels.size());
    streamedForm.stream.path.assign(resource.path.c_str());
    LogCapture capture;
    Texture2D* streamed = LoadStored(*this, MakeTexture2D(), streamedForm);
    EXPECT_TRUE(capture.Empty());
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    // Upload 0 is the inline texture and upload 1 the streamed one, in the order they were loaded.
    EXPECT_EQ(m_Device.uploads[1].bytes, m_Device.uploads[0].bytes);
    EXPECT_EQ(m_Device.uploads[1].mipCount, 4);
    EXPECT_EQ(m_Device.uploads[1].texture, streamed->GetFirstTextureID());
    EXPECT_TRUE(streamed->GetPendingUpload().IsDone());
    // The texture is not readable, so it must not hold on to the streamed pixels once they are on
    // the device.
    EXPECT_EQ(streamed->GetPixelData(), nullptr);
}

// Two ways for a read to fail: the file does not exist, or it has 40 bytes where the record asks
// for 64. Both have to end the same way, with one line on the console, no pixels, no upload and a
// request that counts as done.
TEST_F(Texture2DStoredForm, AMissingOrShortResourceFileIsReportedAndLeavesNoPixels)
{
    std::vector<uint8_t> shortFile(40, 0x11);
    ResourceFile resource(shortFile, "quelt-texture-short-test.resS");
    struct Row
    {
        const char* what;
        std::string path;
    };
    const Row rows[] = {{"missing", "/nonexistent/quelt-missing.resS"}, {"short", resource.path}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StoredTexture2D stored;
        stored.name.assign("streamed");
        stored.pixels.clear();
        stored.readable = false;
        stored.stream.offset = 0;
        stored.stream.size = 64;
        stored.stream.path.assign(row.path.c_str());
        LogCapture capture;
        ConsoleCapture console;
        Texture2D* texture = LoadStored(*this, MakeTexture2D(), stored);
        // One line of its own, whatever the reader reported about the file before it.
        const std::string line = "async texture load: failed to load streamed from " + row.path + "\n";
        const std::string text = console.Text();
        // The subtraction below is unsigned and would wrap round if the console text were shorter
        // than the line.
        ASSERT_GE(text.size(), line.size());
        EXPECT_EQ(text.substr(text.size() - line.size()), line);
        // The first match also sits at the end of the text, so the line was printed once and not
        // repeated.
        EXPECT_EQ(text.find("async texture load"), text.size() - line.size());
        // A failed read still completes its request; otherwise anything waiting for this texture
        // would wait for ever.
        EXPECT_TRUE(texture->GetPendingUpload().IsDone());
        EXPECT_EQ(texture->GetPixelData(), nullptr);
    }
    EXPECT_TRUE(m_Device.uploads.empty());
}

// A stored size of no texels passes the read (such a texture simply has nothing to upload), but a
// stream record on it must not reach the device as a streamed upload of that size: it is refused
// with an error naming the texture, and nothing is uploaded, as with the same size inline.
TEST_F(Texture2DStoredForm, AStreamRecordOnATextureOfNoTexelsIsRefusedBeforeItsUpload)
{
    // The file is long enough for the record, 16 + 64 of its 256 bytes, so a refusal cannot come
    // from the read and has to come from the texture's size.
    ResourceFile resource(std::vector<uint8_t>(256, 0x3C), "quelt-texture-no-texels-test.resS");
    struct Row
    {
        const char* what;
        int32_t width, height, format, mipCount, imageCount;
        bool readable;
    };
    // The rows vary what is zero: both sides, one side with or without mips, and a header whose
    // image count is zero as well. One of them is readable, since that choice must not open
    // another way to the device.
    const Row rows[] = {
        {"no width or height", 0, 0, 12, 1, 1, false},
        {"no width, readable", 0, 4, 4, 1, 1, true},
        {"no height, with mips", 8, 0, 4, 4, 1, false},
        {"the zero header of a texture without pixels", 0, 0, 0, 1, 0, false},
    };
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The image size is computed the way the reader recomputes it. A header that did not match
        // would be refused for that reason before the stream record was looked at.
        const int32_t imageSize = row.mipCount > 1
            ? int32_t(ComputeMipLevelOffset(row.width, row.height, row.format, row.mipCount))
            : int32_t(ComputeImageByteSize(row.width, row.height, row.format));
        StoredTexture2D stored =
            StoredTexture2DHeader("flat", row.width, row.height, imageSize, row.format, row.mipCount, row.imageCount);
        stored.readable = row.readable;
        stored.pixels.clear();
        stored.stream.offset = 16;
        stored.stream.size = 64;
        stored.stream.path.assign(resource.path.c_str());
        m_Device.uploads.clear();
        LogCapture capture;
        Texture2D* texture = LoadStored(*this, MakeTexture2D(), stored);
        EXPECT_TRUE(m_Device.uploads.empty());
        EXPECT_TRUE(texture->GetPendingUpload().IsDone());
        // The path is cleared, so a later step finds no stream to load from.
        EXPECT_TRUE(texture->GetStreamData().path.empty());
        // Nothing may be left in the queue either, where a later pass could still carry it to the
        // device.
        EXPECT_EQ(manager.GetRequestsQueued(), 0u);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        // One error and no more, and the copy of the entries can be indexed once this has passed.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NE(entries[0].message.find("Texture2D 'flat'"), std::string::npos) << entries[0].message;
        EXPECT_EQ(entries[0].instanceID, texture->GetInstanceID());
    }
}

// Destroying a texture whose streamed upload is queued withdraws the request while its read has
// not started, and otherwise waits for the upload: nothing reaches the device under the freed id.
TEST_F(Texture2DStoredForm, DestroyingATextureSettlesItsQueuedUploadFirst)
{
    // A single 8 x 8 level in format 4 is 256 bytes.
    std::vector<uint8_t> pixels(size_t(ComputeImageByteSize(8, 8, 4)), 0x5A);
    ResourceFile resource(pixels, "quelt-texture-destroy-test.resS");
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    struct Row
    {
        const char* what;
        bool readStarted;
        size_t uploads;
    };
    const Row rows[] = {{"withdrawn before its read", false, 0}, {"waited for after its read", true, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        m_Device.uploads.clear();
        StoredTexture2D stored;
        stored.width = stored.height = 8;
        stored.mipCount = 1;
        stored.completeImageSize = int32_t(pixels.size());
        stored.pixels.clear();
        stored.readable = false;
        stored.stream.size = uint32_t(pixels.size());
        stored.stream.path.assign(resource.path.c_str());
        Texture2D* texture = MakeTexture2D();
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *texture);
        texture->ApplyLoadedStateThreaded();
        // The ID is noted now, because the texture cannot be asked for it after it is destroyed.
        const TextureID id = texture->GetFirstTextureID();
        // This pass starts the read, after which the request can no longer be withdrawn and
        // destruction has to wait for it.
        if (row.readStarted)
            manager.ProcessUploads(m_Device, 0, 4, 0);
        // The test destroys this texture itself, so Forget has to come first, while the pointer is
        // still valid.
        Forget(texture);
        DestroyObjectInstance(texture);
        // The count is checked before any further pass, so in the second row the upload must have
        // happened inside the destruction, while the texture's ID was still its own.
        ASSERT_EQ(m_Device.uploads.size(), row.uploads);
        if (row.uploads != 0)
        {
            EXPECT_EQ(m_Device.uploads[0].texture, id);
        }
        // The queue is drained to bring out a late upload. The bound of 100 rounds turns a request
        // that gets stuck into a failed check and not a test that hangs.
        for (int32_t round = 0; round < 100 && manager.GetRequestsQueued() != 0; ++round)
        {
            manager.ProcessUploads(m_Device, 2, 4, 0);
            manager.WaitForOldestRead();
        }
        EXPECT_EQ(manager.GetRequestsQueued(), 0u);
        // The count has not moved since the destruction, so no pass sent anything for the dead
        // texture.
        EXPECT_EQ(m_Device.uploads.size(), row.uploads);
    }
}

// Through the frames' passes (no wait), in both byte orders, streamed pixels reach the device as the
// same pixels stored inline do: plain, crunched (a decrunch job) and 6 x 6 blocks the device takes
// only as device-sized copies (a conversion job, crunched or not).
TEST_F(Texture2DStoredForm, StreamedPixelsThroughTheFramesMatchInlinePixelsInBothByteOrders)
{
    struct Row
    {
        const char* what;
        int32_t side, format, mipCount;
        bool swapped;
    };
    // The rows cover the ways from file to device: plain bytes in both byte orders, crunched data
    // with mips, and 6 x 6 images, which are off the block size and need converted copies. The
    // last row needs both decrunching and conversion.
    const Row rows[] = {{"rgba32 mips", 8, 4, 4, false}, {"rgba32 mips swapped", 8, 4, 4, true},
        {"crunched dxt1 mips", 8, 28, 2, true}, {"dxt1 6x6", 6, 10, 1, false}, {"crunched dxt1 6x6", 6, 28, 1, false}};
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> payload;
        if (row.format == 28)
        {
            payload.resize(size_t(CrunchContainerSize(kCrunchKitDXT1, uint32_t(row.side), uint32_t(row.side),
                uint32_t(row.mipCount), 1)));
            // The container size includes its header, so the block data is what remains after
            // taking the header off.
            std::vector<uint8_t> blocks(payload.size() - kCrunchContainerHeaderSize);
            for (size_t i = 0; i < blocks.size(); ++i)
                blocks[i] = uint8_t(i * 13 + 1);
            WriteCrunchContainer(kCrunchKitDXT1, uint32_t(row.side), uint32_t(row.side), uint32_t(row.mipCount), 1,
                blocks.data(), payload.data());
        }
        else
        {
            payload.resize(size_t(ComputeMipLevelOffset(row.side, row.side, row.format, row.mipCount)));
            for (size_t i = 0; i < payload.size(); ++i)
                payload[i] = uint8_t(i * 7 + 3);
        }
        // The filler puts the payload at offset 40, so an ignored offset would show in the
        // uploaded bytes. The payload itself is the same for both byte orders; only the record
        // around it is swapped.
        std::vector<uint8_t> file(40, 0xEE);
        file.insert(file.end(), payload.begin(), payload.end());
        ResourceFile resource(file, "quelt-texture-frames-test.resS");
        StoredTexture2D inlineForm;
        inlineForm.width = inlineForm.height = row.side;
        inlineForm.format = row.format;
        inlineForm.mipCount = row.mipCount;
        inlineForm.completeImageSize = int32_t(payload.size());
        inlineForm.pixels = payload;
        inlineForm.readable = false;
        StoredTexture2D streamedForm = inlineForm;
        streamedForm.pixels.clear();
        streamedForm.stream.offset = 40;
        streamedForm.stream.size = uint32_t(payload.size());
        streamedForm.stream.path.assign(resource.path.c_str());
        // The lambda writes and reads the form in the row's byte order and stops after the
        // threaded step. ApplyLoadedState is left to the caller, because it would wait for the
        // streamed upload, which the passes below are meant to finish.
        auto read = [&](StoredTexture2D& stored) {
            Texture2D* texture = MakeTexture2D();
            if (row.swapped)
                ReadStoredBytes<SwappedBinaryStreamReadTransfer>(WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(stored),
                    *texture);
            else
                ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(stored), *texture);
            texture->ApplyLoadedStateThreaded();
            return texture;
        };
        m_Device.uploads.clear();
        read(inlineForm)->ApplyLoadedState(0);
        // This has to be a copy, since the device's list is cleared on the next line and filled
        // again by the streamed texture.
        const std::vector<RecordedUpload> inlineUploads = m_Device.uploads;
        m_Device.uploads.clear();
        LogCapture capture;
        Texture2D* streamed = read(streamedForm);
        // Each round runs one pass and then lets the oldest read finish, so reads, jobs and
        // uploads move on in turn. After 1000 rounds the loop gives up and the check below fails.
        for (int32_t round = 0; round < 1000 && !streamed->GetPendingUpload().IsDone(); ++round)
        {
            manager.ProcessUploads(m_Device, 2, 4, 0);
            manager.WaitForOldestRead();
        }
        EXPECT_TRUE(streamed->GetPendingUpload().IsDone());
        // The upload is already done, so this call must not send the texture again; the equal
        // upload counts below would show it.
        streamed->ApplyLoadedState(0);
        EXPECT_TRUE(capture.Empty());
        // Without this check, two empty lists would compare equal and the row would prove nothing.
        ASSERT_FALSE(inlineUploads.empty());
        // The loop indexes both lists with one counter, so their lengths have to agree first.
        ASSERT_EQ(m_Device.uploads.size(), inlineUploads.size());
        for (size_t index = 0; index < inlineUploads.size(); ++index)
        {
            SCOPED_TRACE(index);
            EXPECT_EQ(m_Device.uploads[index].width, inlineUploads[index].width);
            EXPECT_EQ(m_Device.uploads[index].height, inlineUploads[index].height);
            EXPECT_EQ(m_Device.uploads[index].format, inlineUploads[index].format);
            EXPECT_EQ(m_Device.uploads[index].mipCount, inlineUploads[index].mipCount);
            EXPECT_EQ(m_Device.uploads[index].bytes, inlineUploads[index].bytes);
        }
        manager.ProcessUploads(m_Device, 2, 4, 0); // the idle point
    }
}
