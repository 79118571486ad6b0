// The stored forms of Texture2DArray and CubemapArray: round trips in both byte orders and under
// the type-checked read, records whose geometry, "m_DataSize" or "image data" length disagree,
// streamed pixels from a resource file against inline ones, and the fuzz target's seeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/FileSystem/LocalFileSystemHandler.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Rendering/Textures/Streaming/AsyncUploadManager.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/CubemapArray.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Rendering/Textures/Tests/StoredTextureForm.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// The stored fields of either array kind, any values allowed: what a file may hold. A cubemap
// array stores its cubemap count where a 2D array stores height and depth.
struct StoredArrayRecord
{
    // The defaults make a valid 2D array record: 4 x 4 texels of 4 bytes are 64 bytes a layer, and
    // two layers give the 128 of dataSize and pixels. With `cube` set the same count means twelve
    // layers, 768 bytes, so the cases that set it choose their own sizes.
    bool cube = false;
    core::string name;
    int32_t width = 4, height = 4, depth = 2, format = 4, mipCount = 1;
    uint32_t dataSize = 128;
    GLTextureSettings settings;
    int32_t colorSpace = 1;
    bool readable = true;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(128, 0x5A);
    StreamingInfo stream;

    // Being static, the name is the same for a cube record; the type-checked case therefore passes
    // the kind's name to ReadTypeChecked itself.
    static const char* GetTypeString() { return "Texture2DArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The sequence below has to match what the two kinds transfer: the binary streams are read
        // by position, the type-checked read by field name.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name", kTransferMetaHidden);
        transfer.Transfer(width, "m_Width", 16);
        if (cube)
            transfer.Transfer(depth, "m_CubemapCount", 16);
        else
        {
            transfer.Transfer(height, "m_Height", 16);
            transfer.Transfer(depth, "m_Depth", 16);
        }
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(mipCount, "m_MipCount", 16);
        transfer.Transfer(dataSize, "m_DataSize", 16);
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        transfer.Transfer(readable, "m_IsReadable", kTransferMetaAlignBytes);
        transfer.Align();
        // Length and bytes come from the vector and not from dataSize, so a case can make the two
        // disagree.
        uint32_t count = uint32_t(pixels.size());
        transfer.TransferTypelessData(count, "image data", 1);
        transfer.TransferTypelessDataBytes(count, pixels.data(), 1);
        transfer.TransferStreamingInfo("m_StreamData", stream);
    }
};

// Either kind behind one set of calls, so each case runs on both.
struct ArrayKindUnderTest
{
    // MakeArrayKind sets `texture` and exactly one of the typed pointers to the same object. The
    // calls below choose by `array` being null, so a default-constructed value must not be used.
    Texture* texture = nullptr;
    Texture2DArray* array = nullptr;
    CubemapArray* cube = nullptr;

    const ArrayTextureStorage& Storage() const { return array != nullptr ? array->GetStorage() : cube->GetStorage(); }
    // Returns a copy. An absent block and a block of zero bytes both come back empty, so cases
    // that care about the difference look at the storage itself.
    std::vector<uint8_t> Pixels() const
    {
        const ArrayTextureStorage& storage = Storage();
        if (storage.data == nullptr)
            return {};
        return std::vector<uint8_t>(storage.data, storage.data + storage.dataSize);
    }
    // The count is slices for a 2D array and cubemaps for a cube array, which therefore gets six
    // times as many layers.
    bool Create(int32_t size, int32_t count, int32_t format, bool mipmap)
    {
        return array != nullptr ? array->CreatePixelStorage(size, size, count, format, mipmap)
                                : cube->CreatePixelStorage(size, size, count, format, mipmap);
    }
    bool Read32(ColorRGBA32* out, int32_t count) const
    {
        // The zeros address the first layer, or the first face of the first cubemap, at level 0.
        return array != nullptr ? array->GetPixels32(count, out, 0, 0) : cube->GetPixels32(count, out, 0, 0, 0);
    }
    template<class Kind>
    std::vector<uint8_t> Write() const
    {
        return array != nullptr ? WriteStoredBytes<Kind>(*array) : WriteStoredBytes<Kind>(*cube);
    }
    // Reads into the object already held, so its storage and settings can be inspected afterwards
    // through the same pointers.
    template<class Kind>
    StoredReadResult Read(const std::vector<uint8_t>& bytes, uint32_t options = 0) const
    {
        return array != nullptr ? ReadStoredBytes<Kind>(bytes, *array, options) : ReadStoredBytes<Kind>(bytes, *cube, options);
    }
};

const char* ArrayKindName(bool cube)
{
    return cube ? "CubemapArray" : "Texture2DArray";
}

} // namespace

class ArrayTextureStoredForm : public TextureTestBase
{
protected:
    ArrayKindUnderTest MakeArrayKind(bool cube)
    {
        ArrayKindUnderTest kind;
        if (cube)
            kind.texture = kind.cube = MakeTexture<CubemapArray>();
        else
            kind.texture = kind.array = MakeTexture<Texture2DArray>();
        return kind;
    }
};

// Makes three passes per kind: 0 in native byte order, 1 swapped, 2 through the type-checked read.
// The first two also write the read texture again and compare the bytes; the third starts from a
// hand-built record and relies on the checks at the end of the loop, which all three passes share.
TEST_F(ArrayTextureStoredForm, FixturesRoundTripByteIdenticallyInBothByteOrdersAndTypeChecked)
{
    for (bool cube : {false, true})
    {
        for (int swapped = 0; swapped < 3; ++swapped)
        {
            SCOPED_TRACE(std::string(ArrayKindName(cube)) + (swapped == 1 ? " swapped" : swapped == 2 ? " type-checked" : ""));
            ArrayKindUnderTest source = MakeArrayKind(cube);
            source.texture->SetName("fixture");
            // A side of 8 with mips gives levels of 8, 4, 2 and 1, the count of 4 expected below.
            // One layer takes (64 + 16 + 4 + 1) x 4 = 340 bytes.
            ASSERT_TRUE(source.Create(8, 2, 4, true));
            // The pattern goes straight into the block, past the pixel calls. Stepping by the odd
            // number 7 yields 256 different bytes before it repeats, and 340 is no multiple of
            // 256, so neighbouring layers differ and a swapped or shifted layer shows.
            ArrayTextureStorage& storage = const_cast<ArrayTextureStorage&>(source.Storage());
            for (uint64_t i = 0; i < storage.dataSize; ++i)
                storage.data[i] = uint8_t(i * 7 + 1);
            source.texture->SetWrapModeV(1);
            source.texture->SetStoredColorSpace(0);
            ArrayKindUnderTest read = MakeArrayKind(cube);
            LogCapture capture;
            std::vector<uint8_t> stored;
            if (swapped == 2)
            {
                // The layout a file's type tree gives, read by field name.
                StoredArrayRecord record;
                // The record has to describe the source by hand: the size, the four levels, the
                // settings and the colour space, which differs from the record's default of 1. A
                // field forgotten here would fail the comparisons below.
                record.cube = cube;
                record.name.assign("fixture");
                record.width = record.height = 8;
                record.mipCount = 4;
                record.pixels = source.Pixels();
                record.dataSize = uint32_t(record.pixels.size());
                record.settings = source.texture->GetSettings();
                record.colorSpace = 0;
                StoredObject object = StoreObject(record);
                if (cube)
                    ReadTypeChecked(object.tree, object.bytes, *read.cube, 0, nullptr, "CubemapArray");
                else
                    ReadTypeChecked(object.tree, object.bytes, *read.array, 0, nullptr, "Texture2DArray");
            }
            else
            {
                // Here `swapped` is 0 or 1, as pass 2 took the other branch, so it can serve as a
                // plain condition.
                stored = swapped ? source.Write<SwappedBinaryStreamWriteTransfer>() : source.Write<BinaryStreamWriteTransfer>();
                const StoredReadResult result = swapped ? read.Read<SwappedBinaryStreamReadTransfer>(stored)
                                                        : read.Read<BinaryStreamReadTransfer>(stored);
                EXPECT_FALSE(result.outOfRange);
                // Ending exactly at the last byte shows that the read consumed what the write
                // produced, with no field skipped or read twice.
                EXPECT_EQ(result.endPosition, stored.size());
                // Writing the result again also covers stored fields that have no expectation of
                // their own below.
                EXPECT_EQ(swapped ? read.Write<SwappedBinaryStreamWriteTransfer>() : read.Write<BinaryStreamWriteTransfer>(), stored);
            }
            EXPECT_TRUE(capture.Empty());
            EXPECT_EQ(read.Pixels(), source.Pixels());
            EXPECT_EQ(read.Storage().layerSize, source.Storage().layerSize);
            EXPECT_EQ(read.texture->GetSliceCount(), source.texture->GetSliceCount());
            EXPECT_EQ(read.texture->GetMipmapCount(), 4);
            EXPECT_EQ(read.texture->GetSettings().m_WrapV, 1);
            EXPECT_EQ(read.texture->GetStoredColorSpace(), 0);
            EXPECT_STREQ(read.texture->GetName(), "fixture");
            // No stream is named in these records, so the upload comes from the block. The
            // device's list grows from pass to pass, hence the look at its last entry.
            read.texture->ApplyLoadedState(3);
            ASSERT_FALSE(m_Device.arrayUploads.empty());
            EXPECT_EQ(m_Device.arrayUploads.back().bytes, source.Pixels());
        }
    }
}

// Takes each row through both kinds and expects the same outcome: a single log entry that names
// the object and the failed check, no pixels, no size, no stream and no upload.
TEST_F(ArrayTextureStoredForm, RecordsThatDisagreeLoadWithoutPixelsAndNameWhatDisagreed)
{
    struct Row
    {
        const char* what;
        int32_t width, height, depth, format, mipCount;
        // Both byte counts are those of the 2D array; the loop multiplies them by six for the cube
        // array.
        uint32_t dataSize;
        size_t pixelBytes;
        // A piece of the message that tells which check refused the record.
        const char* named;
    };
    // 4 x 4 RGBA32 layers of 64 bytes; a cube array's count is of cubemaps (6 layers each).
    const Row rows[] = {
        {"too wide", 20000, 4, 2, 4, 1, 128, 128, "size"},
        {"no width", 0, 4, 2, 4, 1, 128, 128, "size"},
        {"negative depth", 4, 4, -2, 4, 1, 128, 128, "depth"},
        {"more slices than the device has", 4, 4, 5000, 4, 1, 128, 128, "depth"},
        {"invalid format", 4, 4, 2, 99, 1, 128, 128, "format"},
        {"more levels than the size has", 4, 4, 2, 4, 4, 128, 128, "mip count"},
        {"no levels", 4, 4, 2, 4, 0, 128, 128, "mip count"},
        // Creation makes one level or the whole chain; a mip rebuild fills the whole chain.
        {"part of the chain", 8, 8, 2, 4, 2, 640, 640, "mip count"},
        {"element size not the chain", 4, 4, 2, 4, 1, 100, 128, "m_DataSize"},
        {"chain of three levels, data of one", 4, 4, 2, 4, 3, 128, 128, "m_DataSize"},
        {"image data shorter", 4, 4, 2, 4, 1, 128, 127, "image data length"},
        {"image data longer", 4, 4, 2, 4, 1, 128, 192, "image data length"},
        {"image data without m_DataSize", 4, 4, 2, 4, 1, 0, 128, "image data length"},
        {"over 2GB", 16384, 16384, 2, 4, 1, 0x80000000u, 0, "size over 2GB"},
    };
    for (bool cube : {false, true})
    {
        // Rows are built so that the named check is the one to fail. In "part of the chain" 640
        // bytes are right for two levels of 8 x 8, (64 + 16) x 4 x 2 layers, leaving only the
        // level count wrong. In "chain of three levels" the count suits a side of 4, but the data
        // would have to be (16 + 4 + 1) x 4 x 2 = 168 bytes and not 128.
        for (const Row& row : rows)
        {
            SCOPED_TRACE(std::string(ArrayKindName(cube)) + " " + row.what);
            StoredArrayRecord stored;
            stored.cube = cube;
            stored.name.assign("broken");
            stored.width = row.width;
            // A cube record stores one side only, so the row's own height has no place in it.
            stored.height = cube ? row.width : row.height;
            stored.depth = row.depth;
            stored.format = row.format;
            stored.mipCount = row.mipCount;
            const uint32_t layers = cube ? 6 : 1;
            // The 2^31 row is left unscaled: six times 0x80000000 is a multiple of 2^32 and would
            // wrap to 0 in 32 bits, turning the row into a different case.
            stored.dataSize = row.dataSize == 0x80000000u ? row.dataSize : row.dataSize * layers;
            stored.pixels.assign(row.pixelBytes * layers, 0x77);
            // Gives the refused record a stream to lose, which the check on the empty path below
            // needs.
            stored.stream.path.assign("after.resS");
            stored.colorSpace = 0;
            const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
            ArrayKindUnderTest read = MakeArrayKind(cube);
            LogCapture capture;
            const StoredReadResult result = read.Read<BinaryStreamReadTransfer>(bytes);
            // Exactly one entry is wanted, so a record that breaks several rules at once is still
            // reported once. The assertion also stops the case before the entry is indexed.
            ASSERT_EQ(capture.Entries().size(), 1u);
            const std::string message = capture.Entries()[0].message;
            EXPECT_NE(message.find(std::string(ArrayKindName(cube)) + " 'broken'"), std::string::npos) << message;
            EXPECT_NE(message.find(row.named), std::string::npos) << message;
            EXPECT_EQ(capture.Entries()[0].instanceID, read.texture->GetInstanceID());
            EXPECT_EQ(read.Storage().data, nullptr);
            EXPECT_EQ(read.Storage().layerSize, 0u);
            // The stored size must go together with the pixels; otherwise the texture would
            // describe texels it does not hold.
            EXPECT_EQ(read.texture->GetWidth(), 0);
            // The fields after the pixels still read in place; the stream goes with the pixels.
            EXPECT_EQ(result.endPosition, bytes.size());
            EXPECT_TRUE(read.texture->GetStreamData().path.empty());
            // Loading and reading are tried on the refused texture too: both have to cope with the
            // absent block.
            read.texture->ApplyLoadedState(3);
            ColorRGBA32 color;
            EXPECT_FALSE(read.Read32(&color, 1));
        }
    }
    EXPECT_TRUE(m_Device.arrayUploads.empty());
}

// A run without graphics keeps every layer in memory and uploads nothing: the null device's
// limits are the storage's, so arrays deeper than any real device allows load with their pixels
// (a real device's limit still refuses them, as the rows above show).
TEST_F(ArrayTextureStoredForm, TheNullDeviceLoadsStoredArraysOfAnyDepthWithTheirPixels)
{
    for (bool cube : {false, true})
    {
        // The count of 5000 is the one refused above as more slices than the device has; 4 is the
        // ordinary case beside it.
        for (int32_t count : {4, 5000})
        {
            SCOPED_TRACE(std::string(ArrayKindName(cube)) + " " + std::to_string(count));
            UseCaps(GpuCapabilitiesPreset::kLlvmpipeLike);
            // Raises the limit to 65536 so that the source can be created at all: 5000 cubemaps
            // are 30000 layers.
            Caps().maxTextureArraySlices = 1 << 16;
            ArrayKindUnderTest source = MakeArrayKind(cube);
            ASSERT_TRUE(source.Create(4, count, 4, false));
            ArrayTextureStorage& storage = const_cast<ArrayTextureStorage&>(source.Storage());
            for (uint64_t i = 0; i < storage.dataSize; ++i)
                storage.data[i] = uint8_t(i * 13 + 5);
            const std::vector<uint8_t> stored = source.Write<BinaryStreamWriteTransfer>();

            // From here on the null device's limits apply, so the read below is judged by them.
            // The source keeps the block it was created with and can still be compared.
            GpuCapabilities nullCaps;
            FillNullGpuCapabilities(nullCaps);
            m_Device.SetCaps(nullCaps);
            ArrayKindUnderTest read = MakeArrayKind(cube);
            LogCapture capture;
            read.Read<BinaryStreamReadTransfer>(stored);
            EXPECT_TRUE(capture.Empty());
            EXPECT_EQ(read.texture->GetSliceCount(), source.texture->GetSliceCount());
            EXPECT_EQ(read.Pixels(), source.Pixels());
        }
    }
}

TEST_F(ArrayTextureStoredForm, AnEmptyBlockIsNeverUploadedNorAddressed)
{
    // Written without pixels (no m_DataSize), or a readable record whose pixels were streamed: the
    // block is empty either way, whatever layer size the record describes.
    for (bool cube : {false, true})
    {
        for (bool describesStream : {false, true})
        {
            SCOPED_TRACE(std::string(ArrayKindName(cube)) + (describesStream ? " with m_DataSize" : ""));
            StoredArrayRecord stored;
            stored.cube = cube;
            // With 128 bytes over two layers, or 768 over twelve, the record describes 64 bytes a
            // layer although it holds no pixels; with 0 the layer size stays 0.
            stored.dataSize = describesStream ? (cube ? 768 : 128) : 0;
            stored.pixels.clear();
            const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
            ArrayKindUnderTest read = MakeArrayKind(cube);
            LogCapture capture;
            read.Read<BinaryStreamReadTransfer>(bytes);
            EXPECT_TRUE(capture.Empty());
            // The pointer is set while the size is 0, so code that tests the pointer alone cannot
            // tell whether there are pixels. This is the state the calls below are tried on.
            ASSERT_NE(read.Storage().data, nullptr);
            EXPECT_EQ(read.Storage().dataSize, 0u);
            EXPECT_EQ(read.Storage().layerSize, describesStream ? 64u : 0u);
            read.texture->ApplyLoadedState(3);
            // After the loaded state, the script Apply with a mip rebuild is the second way to the
            // device; neither may produce an upload.
            if (read.array != nullptr)
                read.array->UpdateImageData(true);
            else
                read.cube->UpdateImageData(true);
            EXPECT_TRUE(m_Device.arrayUploads.empty());
            ColorRGBA32 colors[16];
            EXPECT_FALSE(read.Read32(colors, 16));
            // The list holds the message of the failed read and nothing else, so the load and the
            // Apply before it must stay silent on an empty block.
            EXPECT_EQ(capture.Messages(), std::vector<std::string> {std::string(ArrayKindName(cube)) + " has no data"});
        }
    }
}

// Reads the same bytes twice. Without options the texture gets no block at all; with the built-in
// file option it gets one of zero bytes, so the pointer is what separates the two results.
TEST_F(ArrayTextureStoredForm, ANonReadableStreamedTextureKeepsNoPixelMemoryUnlessABuiltinFile)
{
    for (bool cube : {false, true})
    {
        SCOPED_TRACE(ArrayKindName(cube));
        StoredArrayRecord stored;
        stored.cube = cube;
        stored.readable = false;
        stored.dataSize = cube ? 768 : 128;
        stored.pixels.clear();
        stored.stream.path.assign("textures.resS");
        // The stream's length equals the described data size, as it would for a complete set of
        // layers.
        stored.stream.size = stored.dataSize;
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
        ArrayKindUnderTest read = MakeArrayKind(cube);
        read.Read<BinaryStreamReadTransfer>(bytes);
        EXPECT_EQ(read.Storage().data, nullptr);
        // The element size still describes the streamed data.
        EXPECT_EQ(read.Storage().layerSize, 64u);
        ArrayKindUnderTest builtin = MakeArrayKind(cube);
        builtin.Read<BinaryStreamReadTransfer>(bytes, kTransferBuiltinResourceFile);
        EXPECT_NE(builtin.Storage().data, nullptr);
        EXPECT_EQ(builtin.Storage().dataSize, 0u);
    }
}

// Loads equal pixels once from the record and once from a resource file and compares what the
// device received, then checks that a streamed record without a data size is refused.
TEST_F(ArrayTextureStoredForm, StreamedAndInlinePixelsEndWithTheSameDeviceContents)
{
    for (int run = 0; run < 4; ++run)
    {
        // Bit 0 of the run picks the kind and bit 1 the byte order: run 1 is the cube array in
        // native order, run 2 the swapped 2D array, run 3 the swapped cube array.
        const bool cube = (run & 1) != 0;
        const bool swapped = (run & 2) != 0;
        SCOPED_TRACE(std::string(ArrayKindName(cube)) + (swapped ? " swapped" : ""));
        const auto write = [swapped](StoredArrayRecord& record) {
            return swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(record)
                           : WriteStoredBytes<BinaryStreamWriteTransfer>(record);
        };
        const auto read = [swapped](ArrayKindUnderTest& kind, const std::vector<uint8_t>& bytes) {
            return swapped ? kind.Read<SwappedBinaryStreamReadTransfer>(bytes) : kind.Read<BinaryStreamReadTransfer>(bytes);
        };
        // The expectations below count the uploads of one run and index them from 0.
        m_Device.arrayUploads.clear();
        const uint32_t layers = cube ? 12 : 2;
        // The offset of level 3 is the size of levels 0 to 2: (16 + 4 + 1) x 4 = 84 bytes a layer,
        // so 168 bytes for two layers and 1008 for twelve.
        std::vector<uint8_t> pixels(size_t(ComputeMipLevelOffset(4, 4, 4, 3)) * layers);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 13 + 5);
        // A hundred filler bytes stand before the pixels, so a read that ignored the stream's
        // offset would deliver 0xEE bytes and fail the comparison.
        std::vector<uint8_t> file(100, 0xEE);
        file.insert(file.end(), pixels.begin(), pixels.end());
        ResourceFile resource(file, "quelt-array-stream-test.resS");

        StoredArrayRecord inlineForm;
        inlineForm.cube = cube;
        inlineForm.mipCount = 3;
        inlineForm.dataSize = uint32_t(pixels.size());
        inlineForm.pixels = pixels;
        // Not readable, so the block has to be gone after the upload; the last storage checks of
        // both textures rest on this. The streamed record inherits the setting through the copy.
        inlineForm.readable = false;
        ArrayKindUnderTest inlineRead = MakeArrayKind(cube);
        read(inlineRead, write(inlineForm));
        inlineRead.texture->ApplyLoadedStateThreaded();
        inlineRead.texture->ApplyLoadedState(3);

        StoredArrayRecord streamedForm = inlineForm;
        // Only the bytes leave the record. The data size copied from the inline form stays, since
        // the layer size is worked out from it.
        streamedForm.pixels.clear();
        streamedForm.stream.offset = 100;
        streamedForm.stream.size = uint32_t(pixels.size());
        streamedForm.stream.path.assign(resource.path.c_str());
        ArrayKindUnderTest streamed = MakeArrayKind(cube);
        LogCapture capture;
        read(streamed, write(streamedForm));
        // The threaded call queues the read and the second call must see it through: the upload is
        // expected to be there, and done, as soon as it returns.
        streamed.texture->ApplyLoadedStateThreaded();
        streamed.texture->ApplyLoadedState(3);
        EXPECT_TRUE(capture.Empty());
        // One upload per texture, the inline one first. Were the streamed pixels sent both by the
        // queue and by ApplyLoadedState, there would be three.
        ASSERT_EQ(m_Device.arrayUploads.size(), 2u);
        EXPECT_EQ(m_Device.arrayUploads[1].bytes, m_Device.arrayUploads[0].bytes);
        EXPECT_EQ(m_Device.arrayUploads[1].bytes, pixels);
        EXPECT_EQ(m_Device.arrayUploads[1].mipCount, 3);
        EXPECT_EQ(m_Device.arrayUploads[1].texture, streamed.texture->GetTextureID());
        EXPECT_TRUE(streamed.texture->GetPendingUpload().IsDone());
        EXPECT_EQ(streamed.Storage().data, nullptr);
        EXPECT_EQ(inlineRead.Storage().data, nullptr);

        // Streamed pixels with no "m_DataSize" have no element size to be laid out by: the record
        // is refused rather than sent to the device with layers of no bytes.
        StoredArrayRecord unsized = streamedForm;
        unsized.name.assign("unsized");
        unsized.dataSize = 0;
        ArrayKindUnderTest unsizedRead = MakeArrayKind(cube);
        LogCapture refused;
        read(unsizedRead, write(unsized));
        unsizedRead.texture->ApplyLoadedStateThreaded();
        unsizedRead.texture->ApplyLoadedState(3);
        ASSERT_EQ(refused.Entries().size(), 1u);
        EXPECT_NE(refused.Entries()[0].message.find(std::string(ArrayKindName(cube)) + " 'unsized'"), std::string::npos)
            << refused.Entries()[0].message;
        EXPECT_NE(refused.Entries()[0].message.find("m_DataSize"), std::string::npos) << refused.Entries()[0].message;
        // Still the two uploads from before, so the refused record added none.
        EXPECT_EQ(m_Device.arrayUploads.size(), 2u);
        EXPECT_TRUE(unsizedRead.texture->GetStreamData().path.empty());
    }
}

// A streamed array stored with a relative path reads the file's native path, the one bundle
// unloading names: closing it while the read is in flight is refused, and the pixels still arrive.
TEST_F(ArrayTextureStoredForm, ClosingTheFileOfAStreamedArrayIsRefusedWhileItIsRead)
{
    for (bool cube : {false, true})
    {
        SCOPED_TRACE(ArrayKindName(cube));
        m_Device.arrayUploads.clear();
        // One level of 4 x 4 texels is 64 bytes a layer, 128 bytes for the 2D array and 768 for
        // the two cubemaps.
        std::vector<uint8_t> pixels(size_t(ComputeMipLevelOffset(4, 4, 4, 1)) * (cube ? 12 : 2));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 11 + 1);
        ResourceFile resource(pixels, "quelt-array-close-test.resS");
        const std::string folder = resource.path.substr(0, resource.path.rfind('/'));
        core::string previous;
        // The record below names the file without a folder, so the working directory has to be the
        // file's own folder while it is read. The old directory is kept and put back after the
        // load.
        ASSERT_TRUE(SetLocalCurrentDirectory(folder.c_str(), previous));
        StoredArrayRecord stored;
        stored.cube = cube;
        stored.dataSize = uint32_t(pixels.size());
        stored.pixels.clear();
        stored.readable = false;
        stored.stream.size = uint32_t(pixels.size());
        stored.stream.path.assign("quelt-array-close-test.resS");
        ArrayKindUnderTest streamed = MakeArrayKind(cube);
        streamed.Read<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(stored));
        streamed.texture->ApplyLoadedStateThreaded();
        GetFrameRenderingServices().ProcessAsyncUploads(); // the read starts
        const AssetBundleUnloadServices* unloading = GetAssetBundleUnloadServices();
        ASSERT_NE(unloading, nullptr);
        LogCapture log;
        // The closing notice gives the full path while the record holds the bare name, so the
        // refusal comes about only when both lead to the same file.
        unloading->m_NotifyFileClosing(resource.path.c_str());
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("Failed to close file " + resource.path), std::string::npos) << log.Messages()[0];
        // The refused closing must not have cancelled the read: this call completes it, and the
        // checks below find the upload done with its bytes intact.
        streamed.texture->ApplyLoadedState(3);
        SetLocalCurrentDirectory(previous.c_str(), previous);
        EXPECT_TRUE(streamed.texture->GetPendingUpload().IsDone());
        ASSERT_EQ(m_Device.arrayUploads.size(), 1u);
        EXPECT_EQ(m_Device.arrayUploads[0].bytes, pixels);
        GetFrameRenderingServices().ProcessAsyncUploads(); // the idle point
        // An empty ring buffer after the idle pass shows that the upload's memory was given back.
        EXPECT_EQ(GetAsyncUploadManager()->GetRingBufferSize(), 0u);
    }
}

TEST_F(ArrayTextureStoredForm, AMissingOrShortResourceFileIsReportedAndLeavesNoPixels)
{
    // Holds 40 bytes where the records ask for 128 or 768, so this file can be opened but ends too
    // soon. The other path in the loop does not exist, and both failures have to end in the same
    // report.
    ResourceFile resource(std::vector<uint8_t>(40, 0x11), "quelt-array-short-test.resS");
    for (bool cube : {false, true})
    {
        for (const std::string& path : {std::string("/nonexistent/quelt-missing.resS"), resource.path})
        {
            SCOPED_TRACE(std::string(ArrayKindName(cube)) + " " + path);
            StoredArrayRecord stored;
            stored.cube = cube;
            stored.name.assign("streamed");
            stored.dataSize = cube ? 768 : 128;
            stored.pixels.clear();
            stored.readable = false;
            stored.stream.size = stored.dataSize;
            stored.stream.path.assign(path.c_str());
            ArrayKindUnderTest read = MakeArrayKind(cube);
            // Captures console text and not log entries, because the expectation is about an exact
            // line and its place at the end of the output.
            ConsoleCapture console;
            read.Read<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(stored));
            read.texture->ApplyLoadedStateThreaded();
            read.texture->ApplyLoadedState(3);
            // One line of its own, whatever the reader reported about the file before it.
            const std::string line = "async texture load: failed to load streamed from " + path + "\n";
            const std::string text = console.Text();
            // The subtraction below is unsigned: with less text than the line it would wrap, so
            // the case stops here first.
            ASSERT_GE(text.size(), line.size());
            EXPECT_EQ(text.substr(text.size() - line.size()), line);
            // find gives the first occurrence; when that is also the start of the last line, the
            // report was printed once.
            EXPECT_EQ(text.find("async texture load"), text.size() - line.size());
            EXPECT_TRUE(read.texture->GetPendingUpload().IsDone());
            EXPECT_EQ(read.Storage().data, nullptr);
        }
    }
    // Checked once after the loops, so it covers both kinds and both paths.
    EXPECT_TRUE(m_Device.arrayUploads.empty());
}

// The texture-kinds fuzz target's seeds are written by the fixture writer: run this case with
// QUELT_WRITE_TEXTURE_KINDS_FUZZ_SEEDS naming the corpus folder (Fuzz/Corpus/TextureKindsReadFuzzer).
// Byte 0 of a seed picks the kind (see the target).
TEST_F(ArrayTextureStoredForm, FuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_TEXTURE_KINDS_FUZZ_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    struct Seed
    {
        const char* name;
        bool cube;
        int32_t size, count, format;
        bool mipmap;
        uint8_t selector;
    };
    // Selector: bits 0-2 the kind (0 a cubemap, 1 a 2D array, 2 a cubemap array), bit 3 the
    // other byte order, bit 4 the type-checked read.
    const Seed seeds[] = {
        {"array-rgba32-mips", false, 8, 3, 4, true, 1},
        {"array-swapped-rgb565", false, 4, 2, 7, false, 1 | 8},
        {"array-dxt1-mips", false, 8, 2, 10, true, 1},
        {"cubearray-rgba32-mips", true, 4, 2, 4, true, 2},
        {"cubearray-swapped-alpha8", true, 2, 1, 1, false, 2 | 8},
        {"array-typechecked-rgbahalf", false, 4, 2, 17, true, 1 | 16},
    };
    // The selectors combine bits: 1 | 8 = 9 is a swapped 2D array, 2 | 8 = 10 a swapped cube
    // array, and 1 | 16 = 17 a 2D array for the type-checked read.
    for (const Seed& seed : seeds)
    {
        ArrayKindUnderTest texture = MakeArrayKind(seed.cube);
        ASSERT_TRUE(texture.Create(seed.size, seed.count, seed.format, seed.mipmap));
        // Bit 3 also picks the writer, so the seed's bytes are in the order its selector
        // announces. Bit 4 changes nothing here: the type-checked seed is written in native order.
        EXPECT_TRUE(WriteTextureKindsFuzzSeed(folder, seed.name, seed.selector,
            (seed.selector & 8) ? texture.Write<SwappedBinaryStreamWriteTransfer>() : texture.Write<BinaryStreamWriteTransfer>()))
            << seed.name;
    }
    // A cubemap has a different creation call and does not fit ArrayKindUnderTest, so its seeds
    // have a smaller description of their own.
    struct CubemapSeed
    {
        const char* name;
        int32_t size, format;
        uint8_t selector;
    };
    // Selector 0 is a cubemap in native order; 8 sets just bit 3 and makes it the swapped one.
    for (const CubemapSeed& seed : {CubemapSeed {"cubemap-rgba32-mips", 8, 4, 0}, CubemapSeed {"cubemap-swapped-dxt5", 8, 12, 8}})
    {
        Cubemap* cubemap = MakeTexture<Cubemap>();
        ASSERT_TRUE(cubemap->CreatePixelStorage(seed.size, seed.size, seed.format, kTexCreateMipMaps, 6, -1, 0));
        EXPECT_TRUE(WriteTextureKindsFuzzSeed(folder, seed.name, seed.selector,
            (seed.selector & 8) ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*cubemap)
                                : WriteStoredBytes<BinaryStreamWriteTransfer>(*cubemap)))
            << seed.name;
    }
}
