// Texture3D: the creation limits and what a refused creation keeps, the 0xCD storage with its
// spare texel, whole-level pixel calls over the slices, mip rebuilds, uploads on devices with and
// without volume textures, and the stored form (round trips, the version-1 mip flag, records that
// disagree with their geometry, streamed pixels through the upload manager); and the fuzz seeds
// of the volume and sparse kinds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/Tests/StoredTextureForm.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// The stored fields of a Texture3D, any values allowed: what a file may hold. Version 1 stores
// "m_MipMap" in place of "m_MipCount".
struct StoredVolumeRecord
{
    // The defaults agree with one another: 4 x 4 x 2 texels of 4 bytes in one level are 128 bytes,
    // the same as dataSize and the length of pixels. A test therefore changes only the fields
    // whose disagreement it wants to show.
    int32_t version = 2;
    core::string name;
    int32_t width = 4, height = 4, depth = 2, format = 4, mipCount = 1;
    bool mipMap = false;
    // Kept apart from the length of pixels, so a record can state one size and carry another, as a
    // streamed one does: full dataSize, no pixels.
    uint32_t dataSize = 128;
    GLTextureSettings settings;
    bool readable = true;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(128, 0x3C);
    StreamingInfo stream;

    static const char* GetTypeString() { return "Texture3D"; }
    // Binary reads take the fields by position and type-checked reads by name, so both the order
    // here and the names have to match what Texture3D stores. A field moved or added here shifts
    // everything after it in the binary form.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name", kTransferMetaHidden);
        transfer.Transfer(width, "m_Width", 16);
        transfer.Transfer(height, "m_Height", 16);
        transfer.Transfer(depth, "m_Depth", 16);
        transfer.Transfer(format, "m_Format");
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount", 16 | kTransferMetaAlignBytes);
        // The version-1 flag is a single byte, so the stream has to be padded before the 4-byte
        // size that follows.
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize", 16);
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(readable, "m_IsReadable", kTransferMetaAlignBytes);
        transfer.Align();
        // The length written is that of pixels and not dataSize. With 127 bytes in pixels the
        // stream says 127 whatever the geometry asks for, which is how the disagreeing records are
        // made.
        uint32_t count = uint32_t(pixels.size());
        transfer.TransferTypelessData(count, "image data", 1);
        transfer.TransferTypelessDataBytes(count, pixels.data(), 1);
        transfer.TransferStreamingInfo("m_StreamData", stream);
    }
};

// Copies dataSize bytes, which leaves out the spare texel behind the chain, and gives an empty
// vector when the texture has no block.
std::vector<uint8_t> VolumePixels(const Texture3D& texture)
{
    const ArrayTextureStorage& storage = texture.GetStorage();
    if (storage.data == nullptr)
        return {};
    return std::vector<uint8_t>(storage.data, storage.data + storage.dataSize);
}
} // namespace

using Texture3DTest = TextureTestBase;

TEST_F(Texture3DTest, CreationRefusesWhatTheRulesDoNotAllowWithItsMessage)
{
    struct Row
    {
        const char* what;
        // With 0 the 3 x 4 x 4 volume is refused even without mips, with 1 only when mips are
        // asked for. The other rows use 2, so that their sizes are judged by the remaining checks
        // alone.
        int32_t npotSupport;
        // A side of 0 is accepted and a negative one is refused. The upper limit is tested on each
        // axis by itself, with the others at 1, so a check left out for one axis would show.
        int32_t width, height, depth, format;
        bool mipmap;
        const char* message;
    };
    const Row rows[] = {
        {"2048 a side", 2, 2048, 1, 1, 4, false, nullptr},
        {"2049 wide", 2, 2049, 1, 1, 4, false,
            "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"},
        {"2049 high", 2, 1, 2049, 1, 4, false,
            "Texture3D has out of range width / height / depth (1x2049x1, max allowed 2048)"},
        {"2049 deep", 2, 1, 1, 2049, 4, false,
            "Texture3D has out of range width / height / depth (1x1x2049, max allowed 2048)"},
        {"negative depth", 2, 4, 4, -4, 4, false,
            "Texture3D has out of range width / height / depth (4x4x-4, max allowed 2048)"},
        {"a side of 0", 2, 0, 4, 4, 4, false, nullptr},
        {"non-power-of-two without support", 0, 3, 4, 4, 4, false, "NPOT Texture3D is not supported (3x4x4)"},
        {"non-power-of-two restricted, no mips", 1, 3, 4, 4, 4, false, nullptr},
        {"non-power-of-two restricted, mips", 1, 3, 4, 4, 4, true, "NPOT Texture3D is not supported (3x4x4)"},
        {"invalid format", 2, 4, 4, 4, 99, false, "Invalid texture format (99) for Texture3D"},
        {"compressed format", 2, 4, 4, 4, 10, false, "Texture3D does not support compressed formats (format 10)"},
        // 32 GiB, and 2 GiB exactly: one byte over the limit.
        {"2048 cubed", 2, 2048, 2048, 2048, 4, false, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
        {"2 GiB", 2, 1024, 1024, 512, 4, false, "Texture3D (1024x1024x512) is too large, currently up to 2GB is allowed"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Set again for each row, since the fixture's capabilities carry over from one row to the
        // next.
        Caps().npotSupport = row.npotSupport;
        Texture3D* texture = MakeTexture<Texture3D>();
        LogCapture capture;
        const bool created = texture->CreatePixelStorage(row.width, row.height, row.depth, row.format, row.mipmap);
        EXPECT_EQ(created, row.message == nullptr);
        if (row.message == nullptr)
        {
            EXPECT_TRUE(capture.Empty());
            EXPECT_EQ(texture->GetStorage().dataSize,
                ComputeVolumeChainSize(row.width, row.height, row.depth, row.format, texture->GetMipmapCount()));
            continue;
        }
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].message, row.message);
        EXPECT_EQ(capture.Entries()[0].instanceID, texture->GetInstanceID());
        EXPECT_EQ(texture->GetStorage().data, nullptr);
    }
}

TEST_F(Texture3DTest, NewStorageIsTheChainAndASpareTexelOf0xCDAndTheLoadedStateUploadsIt)
{
    Texture3D* texture = MakeTexture<Texture3D>();
    // Taken after the texture object exists, so the difference is what creation itself allocates:
    // 256 bytes of pixels and 4 for the spare texel. The lower bound leaves room for whatever the
    // allocator adds.
    const int64_t before = GetMemoryLabelLiveBytes(kMemTexture);
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 4, false));
    const ArrayTextureStorage& storage = texture->GetStorage();
    EXPECT_EQ(storage.dataSize, 256u);
    EXPECT_EQ(texture->GetReservedSize(), 256);
    EXPECT_GE(GetMemoryLabelLiveBytes(kMemTexture) - before, 260);
    // The spare texel is part of the block: reading it is inside the allocation.
    EXPECT_EQ(std::vector<uint8_t>(storage.data, storage.data + 260), std::vector<uint8_t>(260, 0xCD));
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_EQ(texture->GetDimension(), 3);
    texture->ApplyLoadedState(4);
    ASSERT_EQ(m_Device.volumeUploads.size(), 1u);
    const RecordedVolumeUpload& upload = m_Device.volumeUploads[0];
    EXPECT_EQ(upload.texture, texture->GetTextureID());
    EXPECT_EQ(upload.bytes, std::vector<uint8_t>(256, 0xCD));
    EXPECT_EQ(upload.depth, 4);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(Texture::LookupByTextureID(texture->GetTextureID()), texture);

    // With mips every level counts: 8 x 4 x 2, then 4 x 2 x 1, 2 x 1 x 1 and 1 x 1 x 1.
    Texture3D* mipped = MakeTexture<Texture3D>();
    ASSERT_TRUE(mipped->CreatePixelStorage(8, 4, 2, 4, true));
    EXPECT_EQ(mipped->GetMipmapCount(), 4);
    // All three sides are halved from level to level and stop at 1, so the sum is 75 texels or 300
    // bytes. An array texture would keep its slice count instead.
    EXPECT_EQ(mipped->GetStorage().dataSize, uint64_t(4 * (64 + 8 + 2 + 1)));
}

TEST_F(Texture3DTest, ARefusedCreationKeepsTheOldGeometryAndBlock)
{
    Texture3D* texture = MakeTexture<Texture3D>();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 2, 2, 4, true));
    const std::vector<ColorRGBA32> colors(16, ColorRGBA32(9, 8, 7, 6));
    texture->SetPixels32(16, colors.data(), 0);
    // A side of 2048 is in range and fails on its total size, 2049 fails on the range, so two
    // different checks have to refuse before anything is changed.
    for (int32_t side : {2048, 2049})
    {
        SCOPED_TRACE(side);
        LogCapture capture;
        EXPECT_FALSE(texture->CreatePixelStorage(side, side, side, 4, true));
        EXPECT_EQ(texture->GetWidth(), 4);
        EXPECT_EQ(texture->GetSliceCount(), 2);
        EXPECT_EQ(texture->GetMipmapCount(), 3);
        std::vector<ColorRGBA32> read(16);
        // This call takes no buffer size, unlike the array texture's, so the caller has to bring
        // room for the whole level: 16 texels for level 0.
        EXPECT_TRUE(texture->GetPixels32(read.data(), 0));
        EXPECT_EQ(read[15].a, 6);
        EXPECT_TRUE(texture->GetPixels32(read.data(), 2));
    }
}

TEST_F(Texture3DTest, PixelCallsWriteWholeLevelsSliceAfterSliceAndCheckMipsAndCounts)
{
    Texture3D* texture = MakeTexture<Texture3D>();
    ASSERT_TRUE(texture->CreatePixelStorage(8, 4, 2, 4, true));
    // Level 1 is 4 x 2 x 1: exactly 8 colours, written after level 0's 256 bytes.
    std::vector<ColorRGBA32> colors;
    for (uint8_t i = 0; i < 8; ++i)
        colors.push_back(ColorRGBA32(i, uint8_t(i + 1), uint8_t(i + 2), 255));
    texture->SetPixels32(8, colors.data(), 1);
    const uint8_t* level1 = texture->GetStorage().data + 256;
    EXPECT_EQ(level1[4 * 7], 7);
    // Eight colours fill bytes 0 to 31. Byte 32 is the start of level 2 and must keep the fill
    // value of new storage.
    EXPECT_EQ(level1[32], 0xCD);
    std::vector<ColorRGBA32> read(8);
    EXPECT_TRUE(texture->GetPixels32(read.data(), 1));
    EXPECT_EQ(read[5].g, 6);
    std::vector<ColorRGBAf> floats(8);
    EXPECT_TRUE(texture->GetPixels(floats.data(), 1));
    EXPECT_FLOAT_EQ(floats[3].r, 3.0f / 255.0f);

    // Level 0's second slice starts 4 rows down the level seen as a 8 x 8 image.
    std::vector<ColorRGBAf> slices(64, ColorRGBAf(0, 0, 0, 1));
    for (size_t i = 32; i < 64; ++i)
        slices[i] = ColorRGBAf(1, 1, 1, 1);
    texture->SetPixels(64, slices.data(), 0);
    // The last red of slice 0 and the first red of slice 1 belong to neighbouring texels in the
    // block: slices follow one another in order and without a gap.
    EXPECT_EQ(texture->GetStorage().data[4 * 31], 0);
    EXPECT_EQ(texture->GetStorage().data[4 * 32], 255);

    struct Row
    {
        // A null message has another sense here than in the creation rows: the call is ignored
        // without a log entry. Null pointers are treated that way, while wrong counts and levels
        // are reported.
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const std::vector<ColorRGBA32> nine(9);
    std::vector<ColorRGBA32> out(64);
    const Row rows[] = {
        {"one colour too many", [&] { texture->SetPixels32(9, nine.data(), 1); },
            "SetPixels32 called with invalid number of pixels in the array"},
        {"mip past the chain", [&] { texture->SetPixels32(8, colors.data(), 4); }, "Invalid mip level"},
        {"negative mip", [&] { texture->GetPixels32(out.data(), -1); }, "Invalid mip level"},
        {"null buffer", [&] { texture->GetPixels32(nullptr, 0); }, nullptr},
        {"null colours", [&] { texture->SetPixels32(8, nullptr, 0); }, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        LogCapture capture;
        row.call();
        if (row.message == nullptr)
            EXPECT_TRUE(capture.Empty());
        else
            EXPECT_EQ(capture.Messages(), std::vector<std::string> {row.message});
    }
    Texture3D* empty = MakeTexture<Texture3D>();
    LogCapture capture;
    EXPECT_FALSE(empty->GetPixels32(out.data(), 0));
    EXPECT_EQ(capture.Messages(), std::vector<std::string> {"Texture has no data"});
}

TEST_F(Texture3DTest, ApplyRebuildsTheVolumeChainAndUploadsOnlyWithVolumeTextures)
{
    Texture3D* texture = MakeTexture<Texture3D>();
    ASSERT_TRUE(texture->CreatePixelStorage(2, 2, 2, 1, true));
    // Slice 0 has alpha 0.2 and slice 1 has 0.6, stored as 51 and 153. Averaging inside one slice
    // would give one of these, averaging across both gives 102.
    const std::vector<ColorRGBAf> alpha = {{0, 0, 0, 0.2f}, {0, 0, 0, 0.2f}, {0, 0, 0, 0.2f}, {0, 0, 0, 0.2f},
        {0, 0, 0, 0.6f}, {0, 0, 0, 0.6f}, {0, 0, 0, 0.6f}, {0, 0, 0, 0.6f}};
    texture->SetPixels(8, alpha.data(), 0);
    texture->UpdateImageData(true);
    ASSERT_EQ(m_Device.volumeUploads.size(), 1u);
    // Level 1 (1 x 1 x 1) averages both slices.
    ASSERT_EQ(m_Device.volumeUploads[0].bytes.size(), 9u);
    // Level 0 takes bytes 0 to 7 at one byte a texel, so byte 8 is the single texel of level 1.
    // The tolerance of 1 leaves the rounding open.
    EXPECT_NEAR(m_Device.volumeUploads[0].bytes[8], 102, 1);

    UseCaps(GpuCapabilitiesPreset::kNoVolumeTextures);
    Texture3D* noVolumes = MakeTexture<Texture3D>();
    LogCapture capture;
    // Creation does not ask the device; only the uploads do.
    ASSERT_TRUE(noVolumes->CreatePixelStorage(4, 4, 4, 4, true));
    noVolumes->ApplyLoadedState(4);
    noVolumes->UpdateImageData(true);
    noVolumes->UploadPixelsToDevice();
    // The missing device support is passed over in silence on all three routes, unlike the array
    // texture, whose creation already reports it.
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(m_Device.volumeUploads.size(), 1u);
    EXPECT_FALSE(noVolumes->IsUploaded());
}

TEST_F(Texture3DTest, ADeviceCopyOnlyTextureFreesItsBlockAndKeepsTheDeviceTextureUnlessForced)
{
    Texture3D* texture = MakeTexture<Texture3D>();
    ASSERT_TRUE(texture->CreatePixelStorage(4, 4, 4, 4, false));
    texture->MakeDeviceCopyOnly();
    texture->UpdateImageData(false);
    EXPECT_EQ(texture->GetStorage().data, nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    texture->UploadPixelsToDevice();
    EXPECT_EQ(m_Device.volumeUploads.size(), 1u);
    texture->ReleaseDeviceTexture(false);
    // Releasing here would lose the pixels, whose only copy is on the device; passing true does it
    // all the same.
    EXPECT_TRUE(texture->IsUploaded());
    texture->ReleaseDeviceTexture(true);
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_EQ(m_Device.deleted, std::vector<TextureID> {texture->GetTextureID()});
}

using Texture3DStoredForm = TextureTestBase;

// Each pass writes a new source and reads it into a second texture, in native order, in swapped
// order or by field name. The passes share the checks after the branch, so all three ways must
// give the same pixels, settings, name and upload.
TEST_F(Texture3DStoredForm, FixturesRoundTripInBothByteOrdersAndTypeChecked)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind == 1 ? "swapped" : kind == 2 ? "type-checked" : "native");
        Texture3D* source = MakeTexture<Texture3D>();
        source->SetName("volume");
        ASSERT_TRUE(source->CreatePixelStorage(8, 4, 2, 4, true));
        // The pattern goes straight into the block and so covers all four levels. Its step of 11
        // is odd, so values repeat only after 256 bytes and a shifted or swapped run of pixels is
        // noticed.
        uint8_t* data = const_cast<uint8_t*>(source->GetStorage().data);
        for (uint64_t i = 0; i < source->GetStorage().dataSize; ++i)
            data[i] = uint8_t(i * 11 + 3);
        source->SetWrapModeW(1);
        Texture3D* read = MakeTexture<Texture3D>();
        LogCapture capture;
        if (kind == 2)
        {
            // The layout a file's type tree gives, read by field name.
            StoredVolumeRecord record;
            record.name.assign("volume");
            // Only what differs from the record's defaults is set; height 4, depth 2 and format 4
            // already match the source.
            record.width = 8;
            record.mipCount = 4;
            record.pixels = VolumePixels(*source);
            record.dataSize = uint32_t(record.pixels.size());
            record.settings = source->GetSettings();
            const StoredObject object = StoreObject(record);
            const StoredReadResult result = ReadTypeChecked(object.tree, object.bytes, *read, 0, nullptr, "Texture3D");
            EXPECT_FALSE(result.outOfRange);
        }
        else
        {
            const std::vector<uint8_t> stored = kind == 1 ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*source)
                                                          : WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
            const StoredReadResult result = kind == 1 ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, *read)
                                                      : ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
            EXPECT_FALSE(result.outOfRange);
            // The reader must stop exactly at the end, and writing the result once more must give
            // the same bytes, padding included.
            EXPECT_EQ(result.endPosition, stored.size());
            EXPECT_EQ(kind == 1 ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*read)
                                : WriteStoredBytes<BinaryStreamWriteTransfer>(*read),
                stored);
        }
        EXPECT_TRUE(capture.Empty());
        EXPECT_EQ(VolumePixels(*read), VolumePixels(*source));
        EXPECT_EQ(read->GetSliceCount(), 2);
        EXPECT_EQ(read->GetMipmapCount(), 4);
        EXPECT_EQ(read->GetSettings().m_WrapW, 1);
        EXPECT_STREQ(read->GetName(), "volume");
        read->ApplyLoadedState(3);
        ASSERT_FALSE(m_Device.volumeUploads.empty());
        EXPECT_EQ(m_Device.volumeUploads.back().bytes, VolumePixels(*source));
        std::vector<ColorRGBA32> level(1);
        EXPECT_TRUE(read->GetPixels32(level.data(), 3));
    }
}

TEST_F(Texture3DStoredForm, AVersion1MipFlagGivesTheFullVolumeChainOrOneLevel)
{
    // With the flag, 16 x 8 x 4 goes through 8 x 4 x 2, 4 x 2 x 1 and 2 x 1 x 1 to 1 x 1 x 1, five
    // levels, so the count follows the longest side. Without it the count is 1.
    for (bool mipMap : {true, false})
    {
        SCOPED_TRACE(mipMap);
        StoredVolumeRecord record;
        record.version = 1;
        record.width = 16;
        record.height = 8;
        record.depth = 4;
        record.mipMap = mipMap;
        // A record without pixels and without a stream path loads with no complaint, which leaves
        // the geometry as the only thing tested.
        record.pixels.clear();
        record.dataSize = 0;
        const StoredObject object = StoreObject(record);
        Texture3D* read = MakeTexture<Texture3D>();
        LogCapture capture;
        ReadTypeChecked(object.tree, object.bytes, *read, 0, nullptr, "Texture3D");
        EXPECT_TRUE(capture.Empty());
        EXPECT_EQ(read->GetMipmapCount(), mipMap ? 5 : 1);
    }
}

TEST_F(Texture3DStoredForm, RecordsThatDisagreeLoadWithoutPixelsAndNameWhatDisagreed)
{
    struct Row
    {
        const char* what;
        int32_t width, height, depth, format, mipCount;
        // A 4 x 4 x 2 volume has three levels of 128, 16 and 4 bytes. So 128 bytes are too few for
        // a chain of three, which needs 148, and a mip count of 4 is one more than the volume can
        // have.
        size_t pixelBytes;
        const char* named;
    };
    // 4 x 4 x 2 RGBA32: a chain of one level is 128 bytes.
    const Row rows[] = {
        {"image data shorter than the chain", 4, 4, 2, 4, 1, 127, "image data length"},
        {"image data of one level, chain of three", 4, 4, 2, 4, 3, 128, "image data length"},
        {"a deeper volume than the data", 4, 4, 4, 4, 1, 128, "image data length"},
        {"a compressed format with pixels", 4, 4, 2, 10, 1, 128, "image data length"},
        {"2049 deep", 4, 4, 2049, 4, 1, 128, "size"},
        {"negative width", -4, 4, 2, 4, 1, 128, "size"},
        {"invalid format", 4, 4, 2, 99, 1, 128, "format"},
        {"more levels than the volume has", 4, 4, 2, 4, 4, 128, "mip count"},
        {"no levels", 4, 4, 2, 4, 0, 128, "mip count"},
        {"over 2GB", 2048, 2048, 2048, 4, 1, 0, "size over 2GB"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StoredVolumeRecord stored;
        stored.name.assign("broken");
        stored.width = row.width;
        stored.height = row.height;
        stored.depth = row.depth;
        stored.format = row.format;
        stored.mipCount = row.mipCount;
        stored.pixels.assign(row.pixelBytes, 0x21);
        // The path lies behind the pixels in the stream. It gives the reader something to read
        // after the disagreement, and is itself expected to be dropped with the rest.
        stored.stream.path.assign("after.resS");
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
        Texture3D* read = MakeTexture<Texture3D>();
        LogCapture capture;
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
        ASSERT_EQ(capture.Entries().size(), 1u);
        const std::string message = capture.Entries()[0].message;
        EXPECT_NE(message.find("Texture3D 'broken'"), std::string::npos) << message;
        EXPECT_NE(message.find(row.named), std::string::npos) << message;
        EXPECT_EQ(read->GetStorage().data, nullptr);
        // The geometry is reset together with the pixels, so later calls cannot compute offsets
        // for a block that does not exist.
        EXPECT_EQ(read->GetWidth(), 0);
        // Even a rejected record is read to its end, so whatever is stored after it would start at
        // the right position.
        EXPECT_EQ(result.endPosition, bytes.size());
        EXPECT_TRUE(read->GetStreamData().path.empty());
        read->ApplyLoadedState(3);
        std::vector<ColorRGBA32> out(1);
        EXPECT_FALSE(read->GetPixels32(out.data(), 0));
    }
    // A volume goes to the device even without pixels; then it gets no data.
    for (const RecordedVolumeUpload& upload : m_Device.volumeUploads)
    {
        EXPECT_FALSE(upload.hasData);
        EXPECT_EQ(upload.dataSize, 0u);
    }
}

TEST_F(Texture3DStoredForm, StreamedAndInlinePixelsEndWithTheSameDeviceContents)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // The checks below count two uploads and address them by index, so those of the other byte
        // order have to go first.
        m_Device.volumeUploads.clear();
        const auto write = [swapped](StoredVolumeRecord& record) {
            return swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(record)
                           : WriteStoredBytes<BinaryStreamWriteTransfer>(record);
        };
        const auto read = [swapped](Texture3D& texture, const std::vector<uint8_t>& bytes) {
            return swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, texture)
                           : ReadStoredBytes<BinaryStreamReadTransfer>(bytes, texture);
        };
        std::vector<uint8_t> pixels(size_t(ComputeVolumeChainSize(4, 4, 2, 4, 3)));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 17 + 2);
        // Sixty bytes of filler stand before the pixels, so a reader that ignored the offset would
        // upload 0xEE and fail the comparison.
        std::vector<uint8_t> file(60, 0xEE);
        file.insert(file.end(), pixels.begin(), pixels.end());
        ResourceFile resource(file, "quelt-volume-stream-test.resS");

        StoredVolumeRecord inlineForm;
        inlineForm.mipCount = 3;
        inlineForm.dataSize = uint32_t(pixels.size());
        inlineForm.pixels = pixels;
        // With this cleared, neither texture keeps its block after the upload, as the last two
        // checks of the pass show.
        inlineForm.readable = false;
        Texture3D* inlineRead = MakeTexture<Texture3D>();
        read(*inlineRead, write(inlineForm));
        inlineRead->ApplyLoadedStateThreaded();
        inlineRead->ApplyLoadedState(3);

        // A copy of the inline form in which only the place of the pixels changes. dataSize still
        // states all 128 + 16 + 4 = 148 bytes although the record carries none.
        StoredVolumeRecord streamedForm = inlineForm;
        streamedForm.pixels.clear();
        streamedForm.stream.offset = 60;
        streamedForm.stream.size = uint32_t(pixels.size());
        streamedForm.stream.path.assign(resource.path.c_str());
        Texture3D* streamed = MakeTexture<Texture3D>();
        LogCapture capture;
        read(*streamed, write(streamedForm));
        streamed->ApplyLoadedStateThreaded();
        streamed->ApplyLoadedState(3);
        EXPECT_TRUE(capture.Empty());
        ASSERT_EQ(m_Device.volumeUploads.size(), 2u);
        EXPECT_EQ(m_Device.volumeUploads[0].bytes, pixels);
        EXPECT_EQ(m_Device.volumeUploads[1].bytes, pixels);
        EXPECT_EQ(m_Device.volumeUploads[1].mipCount, 3);
        EXPECT_EQ(m_Device.volumeUploads[1].depth, 2);
        EXPECT_EQ(m_Device.volumeUploads[1].texture, streamed->GetTextureID());
        // The streamed read has to be finished by the time ApplyLoadedState returns.
        EXPECT_TRUE(streamed->GetPendingUpload().IsDone());
        EXPECT_EQ(streamed->GetStorage().data, nullptr);
        EXPECT_EQ(inlineRead->GetStorage().data, nullptr);
    }
}

// The texture-kinds fuzz target's volume and sparse seeds are written by the fixture writer: run
// this case with QUELT_WRITE_TEXTURE_KINDS_FUZZ_SEEDS naming the corpus folder
// (Fuzz/Corpus/TextureKindsReadFuzzer). Byte 0 of a seed picks the kind (see the target).
TEST_F(Texture3DStoredForm, VolumeAndSparseFuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    // Without the variable the case is skipped, so a normal test run writes no files.
    const char* folder = std::getenv("QUELT_WRITE_TEXTURE_KINDS_FUZZ_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    // Selector: bits 0-2 the kind (3 a volume texture, 4 a sparse texture), bit 3 the other byte
    // order, bit 4 the type-checked read.
    struct VolumeSeed
    {
        const char* name;
        int32_t width, height, depth, format;
        bool mipmap;
        uint8_t selector;
    };
    const VolumeSeed volumes[] = {
        {"volume-rgba32-mips", 8, 4, 4, 4, true, 3},
        {"volume-swapped-alpha8", 4, 4, 2, 1, false, 3 | 8},
        {"volume-typechecked-rgbahalf", 4, 2, 2, 17, true, 3 | 16},
    };
    for (const VolumeSeed& seed : volumes)
    {
        Texture3D* texture = MakeTexture<Texture3D>();
        ASSERT_TRUE(texture->CreatePixelStorage(seed.width, seed.height, seed.depth, seed.format, seed.mipmap));
        // Only bit 3 changes how the bytes are written. Bit 4 goes into the selector alone, so the
        // type-checked seed holds plain native bytes.
        EXPECT_TRUE(WriteTextureKindsFuzzSeed(folder, seed.name, seed.selector,
            (seed.selector & 8) ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*texture)
                                : WriteStoredBytes<BinaryStreamWriteTransfer>(*texture)))
            << seed.name;
    }
    UseCaps(GpuCapabilitiesPreset::kSparseTextures);
    // 4 and 4 | 8 = 12 stand for the same sparse texture in the two byte orders; the comparison
    // with 4 picks the seed's name, bit 3 the writer.
    for (uint8_t selector : {uint8_t(4), uint8_t(4 | 8)})
    {
        SparseTexture* texture = MakeTexture<SparseTexture>();
        ASSERT_TRUE(texture->Create(1000, 300, 4, -1, 0));
        EXPECT_TRUE(WriteTextureKindsFuzzSeed(folder,
            selector == 4 ? "sparse-rgba32-full-chain" : "sparse-swapped-rgba32-full-chain", selector,
            (selector & 8) ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*texture)
                           : WriteStoredBytes<BinaryStreamWriteTransfer>(*texture)));
    }
}
