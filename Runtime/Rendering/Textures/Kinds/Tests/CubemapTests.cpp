// The cubemap on the recording device: creation rules, its stored form (inline and streamed, both
// byte orders) and refusals, the cube upload with its clamp, mip rebuilds and edge smoothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Rendering/Textures/Compression/CrunchContainer.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Tests/StoredTextureForm.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

namespace
{
// A stored cubemap as a file may hold it: Texture2D's fields, then the source textures.
struct StoredCubemapForm
{
    // Pixels, size and stream reference as stored for a plain 2D texture; the refusal test fills
    // them with combinations that a Cubemap would not create itself.
    StoredTexture2D texture;
    // Starts empty, unlike a real cubemap's list of six. A test that wants six null references
    // stored must size it first, as the streamed test does.
    dynamic_array<CubemapSourceTexture> sources {kMemTempAlloc};

    static const char* GetTypeString() { return "Cubemap"; }
    // The order of the two calls is the stored order. The texture's own Transfer is called
    // directly instead of being passed as a named field, so its fields lie flat at the cubemap's
    // level and the source textures come last.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        texture.Transfer(transfer);
        transfer.Transfer(sources, "m_SourceTextures");
    }
};

class CubemapTest : public TextureTestBase
{
protected:
    // The cast relies on the class record given to CreateObjectOfType being Cubemap's own. The
    // object goes into the fixture's list, so callers use the pointer without deleting it. It has
    // no pixels until CreatePixelStorage succeeds.
    Cubemap* MakeCubemap()
    {
        Cubemap* cubemap = static_cast<Cubemap*>(CreateObjectOfType(Cubemap::GetClassTypeRecord()));
        m_Objects.push_back(cubemap);
        return cubemap;
    }
    // A cubemap whose bytes are a pattern that differs per face and level.
    Cubemap* MakePatternCubemap(int32_t size, int32_t format, bool mips)
    {
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions returning void. A failed creation is reported here, but the function still
        // goes on to the pixel data.
        Cubemap* cubemap = MakeCubemap();
        EXPECT_TRUE(cubemap->CreatePixelStorage(size, size, format, mips ? kTexCreateMipMaps : 0u, 6, -1, 0));
        SharedPixelData& data = *cubemap->GetPixelData();
        // m_ImageSize is one face with all its levels, so six of them cover the whole buffer. The
        // index runs on across faces: with 8 x 8 RGBA and mips a face is 340 bytes, so face 0
        // starts with 3 and face 1 with 340 * 29 + 3, which is 135 in eight bits.
        for (uint64_t i = 0; i < data.m_ImageSize * 6; ++i)
            data.GetBytes()[i] = uint8_t(i * 29 + 3);
        return cubemap;
    }
    // Takes a stored form through a whole load: written to bytes, read into a new cubemap, then
    // the threaded step followed by the final one. Both steps run even when the cubemap was
    // refused, so a test can check that nothing is uploaded afterwards. Messages are only seen by
    // a LogCapture opened before the call.
    Cubemap* LoadStoredCubemap(StoredCubemapForm& stored, bool swapped = false)
    {
        const std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(stored)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
        Cubemap* cubemap = MakeCubemap();
        if (swapped)
            ReadStoredBytes<SwappedBinaryStreamReadTransfer>(bytes, *cubemap);
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *cubemap);
        cubemap->ApplyLoadedStateThreaded();
        cubemap->ApplyLoadedState(0);
        return cubemap;
    }
};
} // namespace

// Each row breaks at most one rule, so the message expected shows which check refused it. 64 x 32,
// for example, has two power-of-two sides and full support, which leaves only the squareness to
// object to.
TEST_F(CubemapTest, FacesMustBeSquareAndNonPowerOfTwoSidesNeedTheDevicesSupport)
{
    struct Row
    {
        // Support of 0 is none, 1 is restricted and 2 leaves the llvmpipe preset as it is.
        int32_t width, height, mipCount, npotSupport;
        const char* message; // null: accepted
    };
    // A 48 x 48 face has six levels: 48, 24, 12, 6, 3 and 1. Under restricted support a count of 1
    // or -1 is accepted and 7 is refused, while full support takes the six.
    const Row rows[] = {
        {64, 32, 1, 2, "Cubemap faces must be square"},
        {64, 64, -1, 0, nullptr},
        {48, 48, 1, 0, "NPOT Cubemaps are not supported"},
        {48, 48, 1, 1, nullptr},
        {48, 48, -1, 1, nullptr},
        {48, 48, 7, 1, "NPOT Cubemaps are not supported"},
        {48, 48, 6, 2, nullptr},
        {20000, 20000, 1, 2, "Texture has out of range width / height"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height << ", mips " << row.mipCount << ", npot "
                                        << row.npotSupport);
        // Restricted support is the preset's; none is the llvmpipe record without it.
        UseCaps(row.npotSupport == 1 ? GpuCapabilitiesPreset::kRestrictedNonPowerOfTwo : GpuCapabilitiesPreset::kLlvmpipeLike);
        // The override has to follow UseCaps, which picks the capability record for the row.
        // Choosing the preset again for each row also keeps this zero from reaching the rows after
        // it.
        if (row.npotSupport == 0)
            Caps().npotSupport = 0;
        Cubemap* cubemap = MakeCubemap();
        // Opened after the cubemap is made, so the exact comparison below sees only what the
        // creation logs.
        LogCapture capture;
        // The image count given is ignored: a cubemap always has six.
        const bool created = cubemap->CreatePixelStorage(row.width, row.height, 4, 0, 1, row.mipCount, 0);
        EXPECT_EQ(created, row.message == nullptr);
        if (row.message != nullptr)
        {
            // One message and no more: a refusal stops at the first rule broken.
            EXPECT_EQ(capture.Messages(), std::vector<std::string> {row.message});
            // The EXPECT above lets the test run on after a failure, so this guards the access to
            // entry 0.
            ASSERT_FALSE(capture.Entries().empty());
            EXPECT_EQ(capture.Entries()[0].instanceID, cubemap->GetInstanceID());
            // A refused creation leaves no half-made storage behind.
            EXPECT_EQ(cubemap->GetPixelData(), nullptr);
            continue;
        }
        EXPECT_TRUE(capture.Empty());
        ASSERT_NE(cubemap->GetPixelData(), nullptr);
        EXPECT_EQ(cubemap->GetPixelData()->m_ImageCount, 6);
        EXPECT_EQ(cubemap->GetDimension(), int32_t(kTexDimCube));
        EXPECT_EQ(cubemap->GetSliceCount(), 6);
    }
}

// The stored source list is compared byte by byte, since a change in its length or in the width of
// a reference would shift whatever is read after it.
TEST_F(CubemapTest, ANewCubemapStoresSixNullSourceTextures)
{
    Cubemap* cubemap = MakeCubemap();
    ASSERT_EQ(cubemap->GetSourceTextures().size(), 6u);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*cubemap);
    // The array is its count followed by its elements. Each null reference is a 32-bit zero and a
    // 64-bit zero, 12 bytes, so the tail is 4 + 6 * 12 = 76 bytes.
    std::vector<uint8_t> tail = StoredBytes(false).I32(6).Bytes();
    for (int i = 0; i < 6; ++i)
    {
        const std::vector<uint8_t> null = StoredBytes(false).I32(0).Value(int64_t(0)).Bytes();
        tail.insert(tail.end(), null.begin(), null.end());
    }
    // Without this check a shorter output would put the start of the range below before the
    // beginning of the buffer.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - long(tail.size()), bytes.end()), tail);
}

// Tree and bytes are made from the same cubemap and then read back together, so a field described
// differently from how it is written shows up as a message or as wrong pixels.
TEST_F(CubemapTest, TheSourceTexturesFollowTexture2DsFieldsAlignedInTheTypeTree)
{
    Cubemap* cubemap = MakePatternCubemap(4, 4, false);
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, cubemap, int32_t(sizeof(Cubemap)));
    build.TransferRoot(*cubemap, "Cubemap");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*cubemap);
    const TypeTreeIterator root = stored.tree.Root();
    ASSERT_FALSE(root.IsNull());
    // The source textures must be the last child of the root, so the loop walks the siblings until
    // there is no next one. The assertion before it keeps Next from being called on a null
    // iterator.
    TypeTreeIterator last = root.FirstChild();
    ASSERT_FALSE(last.IsNull());
    while (!last.Next().IsNull())
        last = last.Next();
    EXPECT_STREQ(last.Name(), "m_SourceTextures");
    // Alignment is marked at three places: on the field, on its Array node, and as a child-aligned
    // mark passed up to the root. Each is checked, because a reader of the tree learns only from
    // these flags where padding was written.
    EXPECT_NE(last.GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
    EXPECT_NE(last.GetNode().m_MetaFlag & kTransferMetaAnyChildAligned, 0u);
    EXPECT_NE(root.GetNode().m_MetaFlag & kTransferMetaAnyChildAligned, 0u);
    const TypeTreeIterator array = last.FirstChild();
    ASSERT_FALSE(array.IsNull());
    EXPECT_STREQ(array.Name(), "Array");
    EXPECT_NE(array.GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
    // The type-checked read of that tree gives the same pixels.
    Cubemap* read = MakeCubemap();
    LogCapture capture;
    ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "Cubemap");
    EXPECT_TRUE(capture.Empty());
    // The pixels lie before the source list, so equal pixels show the earlier fields were read in
    // step, and the count of six covers the part after them.
    EXPECT_EQ(StoredPixelBytes(*read), StoredPixelBytes(*cubemap));
    EXPECT_EQ(read->GetSourceTextures().size(), 6u);
}

// Writing and reading use the same byte order in each pass. The pixel bytes must come out the same
// in both, since single bytes have no order to swap.
TEST_F(CubemapTest, InlineFixturesRoundTripInBothByteOrdersAndUploadAsOneCube)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        Cubemap* source = MakePatternCubemap(8, 4, true);
        // A name of three characters puts a string whose length is no multiple of four ahead of
        // the other fields.
        source->SetName("sky");
        const std::vector<uint8_t> stored = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*source)
                                                    : WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        Cubemap* read = MakeCubemap();
        // A new cubemap already has six entries. Emptying the list first means the six found after
        // the read can only come from the stored data.
        read->GetSourceTextures().clear();
        LogCapture capture;
        const StoredReadResult result = swapped ? ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, *read)
                                                : ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
        EXPECT_TRUE(capture.Empty());
        // The read has to end exactly at the last byte. Stopping earlier or later would mean that
        // the reading and writing sides disagree about a field.
        EXPECT_EQ(result.endPosition, stored.size());
        EXPECT_EQ(StoredPixelBytes(*read), StoredPixelBytes(*source));
        EXPECT_EQ(read->GetSourceTextures().size(), 6u);
        EXPECT_EQ(read->GetMipmapCount(), 4);
        EXPECT_EQ(read->GetDimension(), int32_t(kTexDimCube));

        // The device keeps its records across both passes, so the list is emptied for the count of
        // one to hold in the second pass too.
        m_Device.cubeUploads.clear();
        // Values other than clamp, which is 1, so the checks after the upload can tell that the
        // upload changed them.
        read->GetSettingsForWrite().m_WrapU = 0;
        read->GetSettingsForWrite().m_WrapV = 2;
        read->ApplyLoadedState(0);
        ASSERT_EQ(m_Device.cubeUploads.size(), 1u);
        const RecordedCubeUpload& upload = m_Device.cubeUploads[0];
        const uint64_t imageSize = read->GetPixelData()->m_ImageSize;
        EXPECT_EQ(upload.texture, read->GetOwnTextureID());
        // 8 x 8 RGBA with four levels is 256 + 64 + 16 + 4 = 340 bytes a face and 2,040 for the
        // cube, sent as one upload with the faces one after another.
        EXPECT_EQ(upload.dataSize, 6 * imageSize);
        EXPECT_EQ(upload.faceSize, imageSize);
        EXPECT_EQ(upload.width, 8);
        EXPECT_EQ(upload.mipCount, 4);
        // The copy flag is set for pixels that the cubemap holds itself; the crunched payload test
        // below expects 0 instead.
        EXPECT_EQ(upload.flags, 1u);
        EXPECT_EQ(upload.bytes, StoredPixelBytes(*source));
        // Clamp on every axis after the upload, whatever was set before.
        EXPECT_EQ(read->GetSettings().m_WrapU, 1);
        EXPECT_EQ(read->GetSettings().m_WrapV, 1);
        EXPECT_EQ(read->GetSettings().m_WrapW, 1);
        // The sampler state must have been sent for this texture as well. Changing the settings in
        // memory alone would leave the device with the old wrap modes.
        EXPECT_EQ(m_Device.samplers.back().texture, read->GetOwnTextureID());
        EXPECT_TRUE(read->IsUploaded());
        EXPECT_EQ(Texture::LookupByTextureID(read->GetOwnTextureID()), read);
    }
}

// The inline cubemap is uploaded first and its record, cubeUploads[0], is the reference that both
// streamed loads are compared with.
TEST_F(CubemapTest, StreamedFacesInBothByteOrdersReachTheDeviceAsTheInlineOnesDo)
{
    Cubemap* inlineCubemap = MakePatternCubemap(8, 4, true);
    const std::vector<uint8_t> pixels = StoredPixelBytes(*inlineCubemap);
    inlineCubemap->UploadAllMips();
    // Filler ahead of the pixels, so that a read which ignores the stream offset of 64 picks up
    // 0xEE bytes and fails the comparison.
    std::vector<uint8_t> file(64, 0xEE);
    file.insert(file.end(), pixels.begin(), pixels.end());
    ResourceFile resource(file, "quelt-cubemap-stream-test.resS");

    StoredCubemapForm stored;
    stored.texture.name.assign("streamed sky");
    stored.texture.width = stored.texture.height = 8;
    stored.texture.mipCount = 4;
    stored.texture.imageCount = 6;
    stored.texture.dimension = kTexDimCube;
    // This size is for one face with its levels, 2,040 / 6 = 340, whereas the stream size below
    // covers all six faces.
    stored.texture.completeImageSize = int32_t(pixels.size() / 6);
    stored.texture.readable = false;
    // No inline pixels: the only source left is the stream reference.
    stored.texture.pixels.clear();
    stored.texture.stream.offset = 64;
    stored.texture.stream.size = uint32_t(pixels.size());
    stored.texture.stream.path.assign(resource.path.c_str());
    stored.sources.resize_initialized(6);
    // Declared outside the loop because the request check at the end uses the cubemap of the last
    // pass.
    Cubemap* streamed = nullptr;
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        LogCapture capture;
        streamed = LoadStoredCubemap(stored, swapped);
        EXPECT_TRUE(capture.Empty()) << (capture.Empty() ? "" : capture.Messages()[0]);
        // The list is not cleared here, since entry 0 is the reference. It holds two records after
        // the native pass and three after the swapped one.
        ASSERT_EQ(m_Device.cubeUploads.size(), swapped ? 3u : 2u);
        EXPECT_EQ(m_Device.cubeUploads.back().bytes, m_Device.cubeUploads[0].bytes);
        EXPECT_EQ(m_Device.cubeUploads.back().texture, streamed->GetOwnTextureID());
        EXPECT_EQ(m_Device.cubeUploads.back().mipCount, 4);
        // Stored as not readable, so no CPU copy is left after the load.
        EXPECT_EQ(streamed->GetPixelData(), nullptr);
        EXPECT_EQ(streamed->GetSettings().m_WrapU, 1);
    }

    // The request a streamed cubemap fills: six faces' bytes in one read, one image, clamp.
    AsyncUploadRequest request;
    streamed->FillAsyncUploadRequest(request, 2);
    // Here byteSize is 2,040 and faceSize 340. Both are needed, because the device finds a face's
    // start from the second while the read covers the first.
    EXPECT_EQ(request.byteSize, pixels.size());
    EXPECT_EQ(request.faceSize, pixels.size() / 6);
    EXPECT_EQ(request.imageCount, 1);
    EXPECT_EQ(request.fileOffset, 64u);
    EXPECT_EQ(request.uploadWidth, 8);
    EXPECT_EQ(request.wrapU, 1u);
    EXPECT_EQ(request.hasMips, 1);
}

// Both rows are valid 2D textures, so nothing but the cubemap's own demand for six square faces
// can refuse them. Each is tried inline and streamed, because the pixels come from a different
// place in the two cases.
TEST_F(CubemapTest, AStoredCubemapWithoutSixSquareFacesIsRefusedBeforeAnyUpload)
{
    struct Row
    {
        const char* what;
        int32_t width, height, imageCount, dimension;
    };
    const Row rows[] = {{"one image", 8, 8, 1, kTexDim2D}, {"not square", 8, 4, 1, kTexDim2D}};
    for (const Row& row : rows)
    {
        for (bool streamed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << row.what << (streamed ? ", streamed" : ", inline"));
            StoredCubemapForm stored;
            stored.texture.name.assign("odd");
            stored.texture.width = row.width;
            stored.texture.height = row.height;
            stored.texture.imageCount = row.imageCount;
            stored.texture.dimension = row.dimension;
            // Four bytes a texel and one level: 256 bytes for the 8 x 8 row and 128 for the 8 x 4
            // one.
            stored.texture.completeImageSize = row.width * row.height * 4;
            stored.texture.pixels.assign(size_t(row.width * row.height * 4 * row.imageCount), 0x55);
            if (streamed)
            {
                // The test makes no file called odd.resS. The refusal still has to be the first
                // message, ahead of any complaint about the stream.
                stored.texture.pixels.clear();
                stored.texture.readable = false;
                stored.texture.stream.size = uint32_t(row.width * row.height * 4);
                stored.texture.stream.path.assign("odd.resS");
            }
            LogCapture capture;
            Cubemap* cubemap = LoadStoredCubemap(stored);
            ASSERT_FALSE(capture.Empty());
            EXPECT_EQ(capture.Messages()[0],
                "Cubemap 'odd' was stored with 1 images of " + std::to_string(row.width) + "x" + std::to_string(row.height) +
                    "; a cubemap needs six square faces, it is loaded without pixels");
            EXPECT_EQ(cubemap->GetPixelData(), nullptr);
            // Dropping the pixels is not enough: a stream path left in place could bring the
            // refused data back on a later load.
            EXPECT_TRUE(cubemap->GetStreamData().path.empty());
        }
    }
    // Both lists are checked, so the single image must not slip through as an ordinary 2D upload
    // either.
    EXPECT_TRUE(m_Device.cubeUploads.empty());
    EXPECT_TRUE(m_Device.uploads.empty());
}

TEST_F(CubemapTest, AnUploadWithoutSixSquareFacesReportsItAndSendsNothing)
{
    // Texture2D's own storage gives the cubemap one image: what a caller of the base can do.
    Cubemap* oneImage = MakeCubemap();
    // The qualified call bypasses the cubemap's own CreatePixelStorage, which would have raised
    // the image count to six.
    ASSERT_TRUE(oneImage->Texture2D::CreatePixelStorage(8, 8, 4, 0, 1, 1, 0));
    // No storage at all. It has no six images either, so it takes the same way out as the
    // one-image cubemap.
    Cubemap* empty = MakeCubemap();
    for (Cubemap* cubemap : {oneImage, empty})
    {
        LogCapture capture;
        cubemap->UploadAllMips();
        EXPECT_EQ(capture.Messages(), std::vector<std::string> {"GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"});
        ASSERT_FALSE(capture.Entries().empty());
        // This report carries no object, unlike the creation refusals, which name the cubemap.
        EXPECT_EQ(capture.Entries()[0].instanceID, 0);
    }
    EXPECT_TRUE(m_Device.cubeUploads.empty());
}

TEST_F(CubemapTest, ANonReadableCubemapDropsItsPixelsAfterTheUpload)
{
    Cubemap* cubemap = MakePatternCubemap(4, 4, false);
    // Has to be set before the upload, because it is the upload that drops the CPU copy of a
    // cubemap that is not readable.
    cubemap->SetIsReadable(false);
    cubemap->UploadAllMips();
    ASSERT_EQ(m_Device.cubeUploads.size(), 1u);
    EXPECT_EQ(cubemap->GetPixelData(), nullptr);
    // Losing the CPU copy does not make the cubemap count as not uploaded.
    EXPECT_TRUE(cubemap->IsUploaded());
}

TEST_F(CubemapTest, MipRebuildsRunPerFaceAndRefuseCompressedOrIncompleteCubemaps)
{
    Cubemap* cubemap = MakeCubemap();
    ASSERT_TRUE(cubemap->CreatePixelStorage(4, 4, 4, kTexCreateMipMaps, 6, -1, 0));
    SharedPixelData& data = *cubemap->GetPixelData();
    // Only level 0, the first 4 * 4 * 4 = 64 bytes of each face, gets its value: 10, 20 and so on
    // up to 60. The smaller levels must get theirs from the rebuild.
    for (int32_t face = 0; face < 6; ++face)
        std::memset(data.GetBytes() + uint64_t(face) * data.m_ImageSize, 10 * (face + 1), 4 * 4 * 4);
    LogCapture capture;
    cubemap->RegenerateMips();
    EXPECT_TRUE(capture.Empty());
    for (int32_t face = 0; face < 6; ++face)
    {
        // Level 2 starts after 64 + 16 = 80 bytes of its face. The average of equal texels is the
        // same value, so anything else here means that texels of another face were mixed in.
        const uint8_t* last = data.GetBytes() + uint64_t(face) * data.m_ImageSize + ComputeMipLevelOffset(4, 4, 4, 2);
        EXPECT_EQ(last[0], 10 * (face + 1)) << face;
    }

    // Faces with fewer levels than the full chain (8 x 8 with two of its four) are rebuilt too,
    // without touching the next face.
    Cubemap* partial = MakeCubemap();
    ASSERT_TRUE(partial->CreatePixelStorage(8, 8, 4, kTexCreateMipMaps, 6, 2, 0));
    SharedPixelData& partialData = *partial->GetPixelData();
    // Two levels are 256 + 64 = 320 bytes. If the storage held more, the offsets used below would
    // not meet the start of the next face.
    ASSERT_EQ(partialData.m_ImageSize, ComputeMipLevelOffset(8, 8, 4, 2));
    for (int32_t face = 0; face < 6; ++face)
    {
        uint8_t* image = partialData.GetBytes() + uint64_t(face) * partialData.m_ImageSize;
        std::memset(image, 10 * (face + 1), 8 * 8 * 4);
        // Level 1 is zeroed, so a rebuild that skips it cannot pass on leftover values.
        std::memset(image + 8 * 8 * 4, 0, 4 * 4 * 4);
    }
    partial->RegenerateMips();
    EXPECT_TRUE(capture.Empty());
    for (int32_t face = 0; face < 6; ++face)
    {
        const uint8_t* image = partialData.GetBytes() + uint64_t(face) * partialData.m_ImageSize;
        // A third level would land at byte 320, which is the next face's first byte, so this check
        // catches a rebuild running past the stored levels. The other two look at the first and
        // last byte of level 1.
        EXPECT_EQ(image[0], 10 * (face + 1)) << face;
        EXPECT_EQ(image[8 * 8 * 4], 10 * (face + 1)) << face;
        EXPECT_EQ(image[8 * 8 * 4 + 4 * 4 * 4 - 1], 10 * (face + 1)) << face;
    }

    Cubemap* compressed = MakeCubemap();
    ASSERT_TRUE(compressed->CreatePixelStorage(8, 8, 10, kTexCreateMipMaps, 6, -1, 0));
    Cubemap* oneImage = MakeCubemap();
    // Again the base class's creation, this time with mips, so that only the number of faces can
    // cause the refusal.
    ASSERT_TRUE(oneImage->Texture2D::CreatePixelStorage(8, 8, 4, kTexCreateMipMaps, 1, -1, 0));
    struct Row
    {
        Cubemap* cubemap;
        const char* message;
    };
    for (const Row& row : {Row {compressed, "Rebuilding mipmaps of compressed textures is not supported"},
             Row {oneImage, "Cubemap must have 6 faces"}})
    {
        // Taken before the call, to show that a refusal changes none of the bytes, not even in the
        // first face.
        const std::vector<uint8_t> before = StoredPixelBytes(*row.cubemap);
        LogCapture refused;
        row.cubemap->RegenerateMips();
        EXPECT_EQ(refused.Messages(), std::vector<std::string> {row.message});
        EXPECT_EQ(StoredPixelBytes(*row.cubemap), before);
    }
}

// Two ways of doing nothing are told apart: no mips or a width of 0 returns silently, while a
// cubemap that has mips but cannot be drawn into reports it for each level.
TEST_F(CubemapTest, SmoothingOnlyTouchesMipMappedCubemapsItCanDrawInto)
{
    struct Row
    {
        const char* what;
        int32_t format;
        bool mips;
        int32_t width;
        // A 4 x 4 face has the levels 4, 2 and 1, which makes three reports for each of the last
        // two rows.
        int32_t messages; // "Can't draw into cubemap" reports
    };
    const Row rows[] = {
        {"one level", 4, false, 4, 0},
        {"width 0", 4, true, 0, 0},
        {"DXT1 with three levels", 10, true, 2, 3},
        {"no CPU copy", 4, true, 2, 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Cubemap* cubemap = MakeCubemap();
        ASSERT_TRUE(cubemap->CreatePixelStorage(4, 4, row.format, row.mips ? kTexCreateMipMaps : 0u, 6, -1, 0));
        // Not to be used after the upload further down: in the row without a CPU copy GetPixelData
        // returns null from then on.
        SharedPixelData& data = *cubemap->GetPixelData();
        for (uint64_t i = 0; i < data.m_ImageSize * 6; ++i)
            data.GetBytes()[i] = uint8_t(i * 31 + 7);
        // Compared as a std::string, since == on two char pointers would compare addresses and not
        // the text.
        if (std::string(row.what) == "no CPU copy")
        {
            cubemap->SetIsReadable(false);
            cubemap->UploadAllMips();
            ASSERT_EQ(cubemap->GetPixelData(), nullptr);
        }
        const std::vector<uint8_t> before = StoredPixelBytes(*cubemap);
        LogCapture capture;
        cubemap->SmoothEdges(row.width);
        // A count of 0 builds an empty list, so this one line also checks that the silent rows log
        // nothing.
        EXPECT_EQ(capture.Messages(), std::vector<std::string>(size_t(row.messages), "Can't draw into cubemap"));
        EXPECT_EQ(StoredPixelBytes(*cubemap), before);
    }
}

TEST_F(CubemapTest, SmoothingAveragesTheSmallestLevelAndKeepsContinuousSRGBFaces)
{
    // Faces of one grey each: every level's seams differ, the 1 x 1 level becomes the mean.
    Cubemap* grey = MakeCubemap();
    ASSERT_TRUE(grey->CreatePixelStorage(4, 4, 4, kTexCreateMipMaps, 6, -1, 0));
    SharedPixelData& greyData = *grey->GetPixelData();
    // All levels of a face are filled, not just the first, because smoothing works on the levels
    // as they stand and does not rebuild them from level 0.
    for (int32_t face = 0; face < 6; ++face)
        std::memset(greyData.GetBytes() + uint64_t(face) * greyData.m_ImageSize, 30 * face, size_t(greyData.m_ImageSize));
    grey->SmoothEdges(1);
    for (int32_t face = 0; face < 6; ++face)
    {
        const uint8_t* last = greyData.GetBytes() + uint64_t(face) * greyData.m_ImageSize + ComputeMipLevelOffset(4, 4, 4, 2);
        EXPECT_EQ(last[0], 75) << face; // (0 + 30 + ... + 150) / 6
    }

    // sRGB faces that already agree stay as they are; 255 survives both conversions exactly.
    Cubemap* srgb = MakeCubemap();
    ASSERT_TRUE(srgb->CreatePixelStorage(8, 8, 4, kTexCreateMipMaps, 6, -1, 0));
    // Marks the bytes as sRGB, so smoothing converts each colour to linear and back. Equal
    // neighbours average to themselves, which leaves rounding in the conversions as the only thing
    // that could move a byte.
    srgb->StoreColorSpace(1);
    SharedPixelData& srgbData = *srgb->GetPixelData();
    // The step of 4 is one RGBA texel, and the loop covers all levels of all six faces, so no seam
    // has two different sides.
    for (uint64_t i = 0; i < srgbData.m_ImageSize * 6; i += 4)
    {
        const uint8_t texel[4] = {200, 255, 17, 128};
        std::memcpy(srgbData.GetBytes() + i, texel, 4);
    }
    const std::vector<uint8_t> before = StoredPixelBytes(*srgb);
    LogCapture capture;
    srgb->SmoothEdges(3);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(StoredPixelBytes(*srgb), before);
}

// Catches changes in results that the tests with uniform faces cannot see, such as a different
// rounding or fade.
TEST_F(CubemapTest, SmoothingGivesTheSameBytesForEveryFormatColourSpaceAndWidth)
{
    // Fingerprints of the smoothed bytes of patterned 16 x 16 cubemaps with their mips: seams,
    // fades and every texel away from the seams, which a round trip through floats may move.
    struct Row
    {
        int32_t format;
        bool sRGB;
        int32_t width;
        // Covers the bytes of all faces and levels in order. Any intended change to the smoothing
        // or to the pattern of MakePatternCubemap means new values here.
        uint64_t fingerprint;
    };
    // A width of 100 is larger than the whole 16 x 16 face and so tests the limit. Format 4
    // appears with equal widths in linear and sRGB, and the two fingerprints differ because the
    // averages are taken in different spaces.
    const Row rows[] = {
        {4, false, 1, 0xd5a6fc2e761ff5full}, {4, true, 1, 0x7ff1d126dedb6522ull}, {4, false, 3, 0x11d43daa87521514ull}, {4, true, 3, 0x106e55b98aac4f2aull}, {4, true, 100, 0x4e357c64eb251b05ull},
        {5, true, 2, 0xa745477655fddfa2ull}, {14, false, 2, 0x8452e366214e48a5ull}, {3, true, 1, 0x417499c062a24fa3ull}, {8, false, 4, 0x8c4e29dfefbc9e25ull}, {6, true, 1, 0xcad66ab33e11bee4ull},
        {1, true, 2, 0xf6518df798d2b9bbull}, {2, false, 1, 0xf8faff40faac3806ull}, {13, true, 3, 0xdb274baecc20418eull}, {7, true, 2, 0x77253b7fc7851ae3ull}, {7, false, 1, 0x64eb2b588f944189ull},
        {17, false, 2, 0x576a96b3e2b119c7ull}, {17, true, 1, 0xa6f636463ffb0105ull}, {20, true, 2, 0x6f328c64dd8eb09full}, {22, false, 1, 0xf75955eef31ad0faull},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.format << (row.sRGB ? " sRGB" : " linear") << " width " << row.width);
        Cubemap* cubemap = MakePatternCubemap(16, row.format, true);
        if (row.sRGB)
            cubemap->StoreColorSpace(1);
        LogCapture capture;
        cubemap->SmoothEdges(row.width);
        EXPECT_TRUE(capture.Empty());
        // FNV-1a with its 64-bit start value and prime: XOR the byte in, then multiply, with
        // unsigned overflow wrapping as intended. The result depends on the order of the bytes, so
        // swapped texels show as well.
        uint64_t fingerprint = 14695981039346656037ull;
        for (const uint8_t byte : StoredPixelBytes(*cubemap))
            fingerprint = (fingerprint ^ byte) * 1099511628211ull;
        // On a mismatch the new value is printed in hexadecimal, the form used in the table.
        EXPECT_EQ(fingerprint, row.fingerprint) << std::hex << "0x" << fingerprint;
    }
}

TEST_F(CubemapTest, ACrunchedPayloadIsDecrunchedIntoSixFacesAndSentWithoutTheCopyFlag)
{
    // Room for the header and the DXT1 blocks of four levels and six faces. Taking the header off
    // again gives the number of block bytes to fill.
    std::vector<uint8_t> payload(size_t(CrunchContainerSize(kCrunchKitDXT1, 8, 8, 4, 6)));
    std::vector<uint8_t> blocks(payload.size() - kCrunchContainerHeaderSize);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 3 + 1);
    WriteCrunchContainer(kCrunchKitDXT1, 8, 8, 4, 6, blocks.data(), payload.data());
    // The free function is called directly, with no Cubemap object involved. It is given the flag
    // value 1, and the upload recorded below must carry 0.
    ASSERT_TRUE(UploadCubemapPixels(7, payload.data(), payload.size(), payload.size(), 8, 8, 4, 28, 1u, 0, m_Device));
    ASSERT_EQ(m_Device.cubeUploads.size(), 1u);
    const RecordedCubeUpload& upload = m_Device.cubeUploads[0];
    // DXT1 takes 8 bytes for a 4 x 4 block, and smaller levels still need one block: 32 + 8 + 8 +
    // 8 = 56 bytes a face, 336 for the cube.
    const uint64_t chain = ComputeMipLevelOffset(8, 8, 10, 4);
    EXPECT_EQ(upload.dataSize, 6 * chain);
    EXPECT_EQ(upload.faceSize, chain);
    EXPECT_EQ(upload.flags, 0u);
    // Face 1's level 0 follows face 0's whole chain.
    ASSERT_EQ(upload.bytes.size(), 6 * chain);
    // The container stores a level for all faces before the next level, so face 1's level 0 is at
    // byte 32. The device wants whole faces, which moves it to byte 56.
    EXPECT_EQ(std::memcmp(upload.bytes.data() + chain, blocks.data() + 32, 32), 0);

    // A payload the kit does not recognise is refused with nothing sent.
    payload[0] = 'X';
    EXPECT_FALSE(UploadCubemapPixels(7, payload.data(), payload.size(), payload.size(), 8, 8, 4, 28, 1u, 0, m_Device));
    EXPECT_EQ(m_Device.cubeUploads.size(), 1u);
}
