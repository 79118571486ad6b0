// ProceduralTexture on the recording device: the placeholder, baked and generated uploads, the
// engine format, GetPixels32 with its refusals, the output records, clones and the stored form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

namespace
{
// Compares whole messages, so a text that merely contains the expected one does not count. Tests
// can thus demand exactly one report.
size_t CountMessages(const LogCapture& capture, const std::string& message)
{
    size_t count = 0;
    for (const CapturedLogEntry& entry : capture.Entries())
        count += entry.message == message;
    return count;
}

class ProceduralTextureTest : public TextureTestBase
{
protected:
    ProceduralTexture* Make() { return MakeTexture<ProceduralTexture>(); }
    // The name matters because GetPixels32 puts it into its warnings, and the readable setting
    // because it decides whether an upload keeps a CPU copy.
    ProceduralMaterial* MakeMaterial(const char* name, bool readable)
    {
        ProceduralMaterial* material =
            static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
        material->SetName(name);
        m_Objects.push_back(material);
        material->SetReadable(readable);
        return material;
    }
    // A generated output as the kit hands it over: `levels` levels of RGBA8, byte i of the whole
    // chain = i * 7.
    struct Generated
    {
        // The texture's buffer points into these bytes, so both must live together. Moving the
        // struct keeps the pointer valid, as a moved vector hands over its storage; a copy's
        // buffer would still point into the original.
        std::vector<uint8_t> bytes;
        SubstanceTexture texture;
    };
    // The bytes are sized at 4 per pixel whatever kitFormat says: 8 x 4 with 4 levels gives 128 +
    // 32 + 8 + 4 = 172.
    static Generated MakeGenerated(uint16_t width, uint16_t height, uint8_t mipCount, uint8_t kitFormat = 0)
    {
        Generated generated;
        size_t size = 0;
        // A count of 0 still gets bytes for the full chain, while the struct keeps the 0, so the
        // upload has to work out the count itself.
        const int levels = mipCount == 0 ? CountMipLevels(width, height, 1) : mipCount;
        for (int level = 0; level < levels; ++level)
            size += size_t(std::max(1, width >> level)) * size_t(std::max(1, height >> level)) * 4;
        generated.bytes.resize(size);
        for (size_t i = 0; i < size; ++i)
            generated.bytes[i] = uint8_t(i * 7);
        generated.texture.buffer = generated.bytes.data();
        generated.texture.width = width;
        generated.texture.height = height;
        generated.texture.mipCount = mipCount;
        generated.texture.pixelFormat = kitFormat;
        return generated;
    }
};
} // namespace

TEST_F(ProceduralTextureTest, ATextureLoadedWithoutBakedPixelsShowsTheRedPlaceholder)
{
    ProceduralTexture* texture = Make();
    // Without baked parameters the width is 0, which sends the load to the placeholder branch.
    texture->ApplyLoadedState(0);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    const RecordedUpload& upload = m_Device.uploads[0];
    EXPECT_EQ(upload.texture, texture->GetOwnTextureID());
    EXPECT_EQ(upload.width, 1);
    EXPECT_EQ(upload.height, 1);
    EXPECT_EQ(upload.format, 85);
    // The device format keeps alpha first; read through the image converter as RGBA the texel
    // is opaque red, as the missing-texture colour is everywhere else.
    ASSERT_EQ(upload.bytes.size(), 4u);
    std::vector<uint8_t> source = upload.bytes;
    uint8_t rgba[4] = {};
    CopyConverted(MakeImageView(1, 1, 4, kTexFormatARGB32, source.data()), MakeImageView(1, 1, 4, kTexFormatRGBA32, rgba),
        kImageCopyNoScale);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(texture->GetUploadState(), kProceduralPlaceholderUploaded);
    EXPECT_NE(texture->GetFlags() & kProceduralTextureOnDevice, 0u);
    // The upload also registers the ID, so the texture can be found from it.
    EXPECT_EQ(Texture::LookupByTextureID(texture->GetOwnTextureID()), texture);
    // Loading again keeps the placeholder that is there.
    texture->ApplyLoadedState(0);
    EXPECT_EQ(m_Device.uploads.size(), 1u);

    // The release has to undo both marks, the state and the flag, and delete exactly one device
    // texture.
    texture->ReleaseDeviceTexture(false);
    EXPECT_EQ(texture->GetUploadState(), kProceduralNothingUploaded);
    EXPECT_EQ(texture->GetFlags() & kProceduralTextureOnDevice, 0u);
    ASSERT_EQ(m_Device.deleted.size(), 1u);
    EXPECT_EQ(m_Device.deleted[0], texture->GetOwnTextureID());
}

TEST_F(ProceduralTextureTest, BakedPixelsAreUploadedOnceAtLoadAndThenGivenUp)
{
    ProceduralTexture* texture = Make();
    // The levels take 32, 8 and 4 bytes, 44 together, which is just what LevelsByteSize asks for
    // with these parameters.
    std::vector<uint8_t> pixels(4 * 2 * 4 + 2 * 1 * 4 + 4);  // 4 x 2 with its two smaller levels
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i);
    const ProceduralTextureParameters baked {4, 2, 3, 4};
    texture->SetBakedData(pixels.data(), pixels.size(), baked);
    texture->ApplyLoadedState(0);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].width, 4);
    EXPECT_EQ(m_Device.uploads[0].height, 2);
    EXPECT_EQ(m_Device.uploads[0].mipCount, 3);
    // Compares all 44 bytes, so a missing smaller level would fail here as well as a wrong first
    // one.
    EXPECT_EQ(m_Device.uploads[0].bytes, pixels);
    EXPECT_EQ(texture->GetUploadState(), kProceduralBakedUploaded);
    // Only the bytes are given up. The size now comes from m_TextureParameters, which the upload
    // copied from the baked ones.
    EXPECT_TRUE(texture->GetBakedData().empty());
    EXPECT_EQ(texture->GetTextureParameters(), baked);
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_TRUE(texture->HasMipMap());
}

TEST_F(ProceduralTextureTest, BakedPixelsShorterThanTheirParametersAreRefusedForThePlaceholder)
{
    struct Case
    {
        const char* what;
        size_t bytes;
        ProceduralTextureParameters parameters;
    };
    // The first case has 63 bytes where 64 are needed, and the second 64 where three levels need
    // 64 + 16 + 4 = 84. The negative width makes the needed size 0, which is refused however many
    // bytes there are.
    const Case cases[] = {
        {"one byte short of level 0", 4 * 4 * 4 - 1, {4, 4, 1, 4}},
        {"level 0 only of three levels", 4 * 4 * 4, {4, 4, 3, 4}},
        {"a negative width", 64, {-4, 4, 1, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases share one recording device, so earlier uploads must go before this case's are
        // counted.
        m_Device.uploads.clear();
        ProceduralTexture* texture = Make();
        const std::vector<uint8_t> pixels(c.bytes, 9);
        texture->SetBakedData(pixels.data(), pixels.size(), c.parameters);
        LogCapture capture;
        texture->ApplyLoadedState(0);
        EXPECT_EQ(CountMessages(capture, "Texture data not accessible."), 1u);
        // A single upload, of the placeholder's format, shows that the refused pixels never
        // reached the device.
        ASSERT_EQ(m_Device.uploads.size(), 1u);
        EXPECT_EQ(m_Device.uploads[0].format, 85);
        EXPECT_EQ(texture->GetUploadState(), kProceduralPlaceholderUploaded);
    }
}

TEST_F(ProceduralTextureTest, GeneratedOutputsReuseTheDeviceTextureOnlyWhileTheirShapeStays)
{
    ProceduralTexture* texture = Make();
    texture->ApplyLoadedState(0);  // the placeholder
    m_Device.deleted.clear();
    // With a count of 0 the helper supplies all levels of 256 x 128, and the upload must turn the
    // 0 into a real count.
    Generated first = MakeGenerated(256, 128, 0);
    texture->UploadSubstanceTexture(first.texture);
    // A full chain is asked for by a count of 0: 256 x 128 has 9 levels.
    EXPECT_EQ(first.texture.mipCount, 9);
    EXPECT_EQ(texture->GetTextureParameters(), (ProceduralTextureParameters {256, 128, 9, 4}));
    ASSERT_EQ(m_Device.uploads.size(), 2u);
    EXPECT_EQ(m_Device.uploads[1].mipCount, 9);
    EXPECT_EQ(m_Device.uploads[1].bytes, first.bytes);
    // The placeholder was on the device with m_Generated still false, so it is deleted whatever
    // its parameters are.
    EXPECT_EQ(m_Device.deleted.size(), 1u) << "the placeholder goes before the first generated upload";
    EXPECT_TRUE(texture->HasBeenGenerated());
    EXPECT_TRUE(texture->GetRecord().hasGeneratedContent);

    // An explicit 9 equals the count worked out for the first output, so the two parameter sets
    // compare equal and nothing is deleted.
    Generated same = MakeGenerated(256, 128, 9);
    texture->UploadSubstanceTexture(same.texture);
    EXPECT_EQ(m_Device.deleted.size(), 1u) << "same size, levels and format: uploaded in place";
    // Width and level count both differ from the last upload, so the old texture has to go. With
    // one level left, HasMipMap turns false.
    Generated smaller = MakeGenerated(128, 128, 1);
    texture->UploadSubstanceTexture(smaller.texture);
    EXPECT_EQ(m_Device.deleted.size(), 2u);
    EXPECT_EQ(m_Device.uploads.back().bytes, smaller.bytes);
    EXPECT_FALSE(texture->HasMipMap());
}

TEST_F(ProceduralTextureTest, AnUnknownKitFormatIsReportedAndUploadedAsRGBA32)
{
    ProceduralTexture* texture = Make();
    // Kit code 99 has no engine format. The helper still supplies 4 x 4 pixels of 4 bytes, so the
    // fallback format finds the 64 bytes it needs.
    Generated generated = MakeGenerated(4, 4, 1, 99);
    LogCapture capture;
    texture->UploadSubstanceTexture(generated.texture);
    EXPECT_EQ(CountMessages(capture, "Substance output format 99 is not supposed to be generated by the Substance engine"), 1u);
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].bytes.size(), 64u);
    EXPECT_EQ(texture->GetTextureParameters().textureFormat, 4);
}

// Keeping and reading follow different rules. An upload keeps level 0 when the owner is readable
// and the uploaded format has 4 bytes per pixel; reading asks in addition for output format 1.
TEST_F(ProceduralTextureTest, GetPixels32GivesTheKeptLevelZeroOfAReadableRawMaterialOnly)
{
    struct Case
    {
        const char* what;
        int32_t format;
        bool readable;
        bool ownedByMaterial;
        bool read;
        const char* message;
    };
    // The second and third cases do keep pixels, as the kit delivers RGBA8 in every case, but
    // reading is refused for their output format. Format 3 is refused like format 0, since only 1
    // is accepted.
    const Case cases[] = {
        {"RAW and readable", 1, true, true, true, nullptr},
        {"compressed", 0, true, true, false, "Substance Mat should be set to RAW in order to use GetPixels32 on its texture outputs."},
        {"RAW without alpha", 3, true, true, false, "Substance Mat should be set to RAW in order to use GetPixels32 on its texture outputs."},
        {"not readable", 1, false, true, false,
            "The isReadable property of Substance Mat should be set to true in order to use GetPixels32 on its texture outputs."},
        // Without an owner nothing is kept to read; nothing is said either.
        {"no owner", 1, false, false, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProceduralMaterial* material = MakeMaterial("Mat", c.readable);
        ProceduralTexture* texture = Make();
        texture->SetOutputFormat(c.format);
        if (c.ownedByMaterial)
            texture->SetOwnerMaterial(material->GetInstanceID());
        Generated generated = MakeGenerated(8, 4, 4);
        texture->UploadSubstanceTexture(generated.texture);
        // Of the 172 uploaded bytes only the 128 of level 0 are kept, and none without a readable
        // owner.
        EXPECT_EQ(texture->GetBakedData().size(), c.readable && c.ownedByMaterial ? 8u * 4u * 4u : 0u);
        std::vector<ColorRGBA32> pixels(32);
        // Starts after the upload, so only what GetPixels32 itself reports is captured.
        LogCapture capture;
        EXPECT_EQ(texture->GetPixels32(pixels.data(), pixels.size()), c.read);
        if (c.message != nullptr)
        {
            EXPECT_EQ(CountMessages(capture, c.message), 1u);
        }
        else
        {
            // Without an owner the readable check is skipped and the empty pixel array ends the
            // call without a message.
            EXPECT_TRUE(capture.Entries().empty());
        }
        if (c.read)
        {
            EXPECT_EQ(0, std::memcmp(pixels.data(), generated.bytes.data(), 8 * 4 * 4));
        }
    }
}

TEST_F(ProceduralTextureTest, GetPixels32RefusesADestinationOrKeptPixelsTooSmallForTheImage)
{
    // The owner is readable and the format RAW, so both settings checks pass and the size check
    // alone decides.
    ProceduralMaterial* material = MakeMaterial("Mat", true);
    ProceduralTexture* texture = Make();
    texture->SetOutputFormat(1);
    texture->SetOwnerMaterial(material->GetInstanceID());
    // Kept pixels as a file may hold them: parameters of 4 x 4 over 8 bytes.
    const std::vector<uint8_t> shortPixels(8, 1);
    // 4 x 4 pixels need 64 bytes, so the 8 given here would be read past their end.
    texture->SetBakedData(shortPixels.data(), shortPixels.size(), {4, 4, 1, 4});
    std::vector<ColorRGBA32> pixels(16);
    LogCapture capture;
    EXPECT_FALSE(texture->GetPixels32(pixels.data(), pixels.size()));
    const std::vector<uint8_t> fullPixels(64, 1);
    texture->SetBakedData(fullPixels.data(), fullPixels.size(), {4, 4, 1, 4});
    // The kept pixels are now complete, but 15 entries are one short of the 16 to be written.
    EXPECT_FALSE(texture->GetPixels32(pixels.data(), 15));
    // One message for each refusal, counted before the call that succeeds with exactly 16 entries.
    EXPECT_EQ(CountMessages(capture, "Texture data not accessible."), 2u);
    EXPECT_TRUE(texture->GetPixels32(pixels.data(), 16));
}

TEST_F(ProceduralTextureTest, KeptARGBPixelsAreConvertedToRGBA)
{
    ProceduralMaterial* material = MakeMaterial("Mat", true);
    ProceduralTexture* texture = Make();
    texture->SetOutputFormat(1);
    texture->SetOwnerMaterial(material->GetInstanceID());
    const uint8_t argb[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    // Format 5 stores alpha first, so two pixels of 2 x 1 fill the 8 bytes exactly.
    texture->SetBakedData(argb, sizeof(argb), {2, 1, 1, 5});
    ColorRGBA32 pixels[2];
    ASSERT_TRUE(texture->GetPixels32(pixels, 2));
    // Alpha moves from the front of each pixel to its end: 10, 20, 30, 40 becomes 20, 30, 40, 10.
    const uint8_t rgba[8] = {20, 30, 40, 10, 60, 70, 80, 50};
    EXPECT_EQ(0, std::memcmp(pixels, rgba, 8));
}

// Each row calls the computation twice, because the first call sees the usage from before and
// stores the new one for the second.
TEST_F(ProceduralTextureTest, EngineFormatFollowsTheOutputFormatAndTheUsageSeenBefore)
{
    struct Row
    {
        int32_t format;
        int32_t usage;
        int32_t first, second;
    };
    // Of the normal map rows only those with format 2 change, from 10 to 12. Format 1 already
    // gives 4, which the usage leaves alone.
    const Row rows[] = {
        {0, 0, 12, 12},
        {1, 0, 4, 4},
        {2, 0, 10, 10},
        {3, 0, 4, 4},
        // A normal map compressed without alpha keeps its alpha, from the call after the usage was seen.
        {2, 3, 10, 12},
        {2, 4, 10, 12},
        {1, 3, 4, 4},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.format << " usage " << row.usage);
        // A new texture for each row, since the stored usage of an earlier row would change the
        // first result of the next.
        ProceduralTexture* texture = Make();
        texture->SetOutputFormat(row.format);
        texture->StoreLightmapFormat(row.usage);
        texture->UpdateEngineFormat();
        EXPECT_EQ(texture->GetEngineFormat(), row.first);
        texture->UpdateEngineFormat();
        EXPECT_EQ(texture->GetEngineFormat(), row.second);
    }
}

TEST_F(ProceduralTextureTest, OutputRecordsCarryTheDescriptionButNotTheDeviceState)
{
    ProceduralTexture* texture = Make();
    texture->ApplyLoadedState(0);
    SubstanceOutputRecord record;
    // A null texture resets the record to its defaults, of which two are checked.
    ProceduralTexture::FillOutputRecord(record, nullptr);
    EXPECT_TRUE(record.alphaSourceIsGrayscale);
    EXPECT_EQ(record.textureID, 0);

    ASSERT_EQ(texture->GetRecord().textureID, texture->GetInstanceID()) << "taken at load";
    record.type = 3;
    record.format = 1;
    record.substanceTextureUID = 0x1111111122222222ull;
    // These three values contradict the texture's real state on purpose: it holds a placeholder
    // and has generated nothing. The checks after the apply show that none of them gets through.
    record.flags = 0;
    record.uploadState = kProceduralGeneratedUploaded;
    record.hasGeneratedContent = true;
    texture->ApplyOutputRecord(record);
    EXPECT_EQ(texture->GetOutputType(), 3);
    EXPECT_EQ(texture->GetSubstanceTextureUID(), 0x1111111122222222ull);
    EXPECT_EQ(texture->GetUploadState(), kProceduralPlaceholderUploaded);
    EXPECT_NE(texture->GetFlags() & kProceduralTextureOnDevice, 0u);
    EXPECT_FALSE(texture->GetRecord().hasGeneratedContent) << "nothing generated yet";

    // Replaces the low half and keeps the high one. It changes just the record passed in, not the
    // texture it was applied to.
    ProceduralTexture::SetOutputUID(record, 0x33u);
    EXPECT_EQ(record.substanceTextureUID, 0x1111111100000033ull);
    // No engine format is computed after this, so the 2 can reach the record only from the
    // texture's current usage, not from the stored previous one.
    texture->StoreLightmapFormat(2);
    SubstanceOutputRecord filled;
    ProceduralTexture::FillOutputRecord(filled, texture);
    EXPECT_EQ(filled.lastUsageMode, 2);
    // uploadState travels out with the record, although ApplyOutputRecord does not take it in.
    EXPECT_EQ(filled.uploadState, kProceduralPlaceholderUploaded);
    // The record names the texture it was applied with: the material's copy decides which texture it is.
    EXPECT_EQ(filled.textureID, 0);
}

TEST_F(ProceduralTextureTest, AnOwnerThatStillResolvesIsKept)
{
    ProceduralMaterial* first = MakeMaterial("A", false);
    ProceduralMaterial* second = MakeMaterial("B", false);
    ProceduralTexture* texture = Make();
    texture->SetOwnerMaterial(first->GetInstanceID());
    // Has no effect, because the first owner still resolves.
    texture->SetOwnerMaterial(second->GetInstanceID());
    EXPECT_EQ(texture->GetOwnerMaterialID(), first->GetInstanceID());
    // Taken before the destruction, since the object may not be read afterwards.
    const int32_t gone = first->GetInstanceID();
    DestroyObjectInstance(first);
    Forget(first);
    // The stored ID is still not 0 but no longer resolves, so this call may replace it.
    texture->SetOwnerMaterial(second->GetInstanceID());
    EXPECT_NE(gone, second->GetInstanceID());
    EXPECT_EQ(texture->GetOwnerMaterialID(), second->GetInstanceID());
}

TEST_F(ProceduralTextureTest, AClonedTextureStartsOnThePlaceholderWithTheSourcesDescription)
{
    ProceduralMaterial* material = MakeMaterial("Clone", false);
    ProceduralTexture* source = Make();
    // Every value set here differs from what a new texture starts with or is checked on the clone
    // below, so a field left out of the copy shows.
    source->SetName("Diffuse");
    source->SetOutputType(1);
    source->SetOutputFormat(3);
    source->SetSubstanceTextureUID(0x0000000500000007ull);
    source->StoreLightmapFormat(3);
    source->StoreColorSpace(1);
    m_Device.uploads.clear();
    ProceduralTexture* clone = ProceduralTexture::CloneForMaterial(*source, material);
    ASSERT_NE(clone, nullptr);
    m_Objects.push_back(clone);
    // The one upload is the clone's placeholder, as the source was never loaded and has no pixels
    // to pass on.
    ASSERT_EQ(m_Device.uploads.size(), 1u);
    EXPECT_EQ(m_Device.uploads[0].texture, clone->GetOwnTextureID());
    EXPECT_EQ(m_Device.uploads[0].format, 85);
    EXPECT_EQ(clone->GetUploadState(), kProceduralPlaceholderUploaded);
    EXPECT_STREQ(clone->GetName(), "Diffuse");
    EXPECT_EQ(clone->GetOutputType(), 1);
    EXPECT_EQ(clone->GetOutputFormat(), 3);
    EXPECT_EQ(clone->GetSubstanceTextureUID(), 0x0000000500000007ull);
    // The source's record holds textureID 0, so this fails if the clone does not put its own ID
    // back after taking the record.
    EXPECT_EQ(clone->GetRecord().textureID, clone->GetInstanceID());
    EXPECT_EQ(clone->GetOwnerMaterialID(), material->GetInstanceID());
    EXPECT_EQ(clone->GetSubstanceMaterialID(), material->GetInstanceID());
    // A device texture ID and not an instance ID, because that is what the later rebind compares.
    EXPECT_EQ(clone->GetReplacedTextureID(), source->GetOwnTextureID());
    EXPECT_NE(clone->GetFlags() & kProceduralTextureRebindPending, 0u);
    EXPECT_EQ(clone->GetLightmapFormat(), 3);
    EXPECT_EQ(clone->GetStoredColorSpace(), 1);
    // The source is left as it was.
    EXPECT_EQ(source->GetRecord().textureID, 0);
    EXPECT_EQ(source->GetUploadState(), kProceduralNothingUploaded);
}

TEST_F(ProceduralTextureTest, TheStoredFormListsItsFieldsInOrderAndRoundTrips)
{
    ProceduralTexture* texture = Make();
    texture->SetName("Out");
    texture->SetOutputType(2);
    texture->SetOutputFormat(1);
    texture->SetSubstanceTextureUID(0xAABBCCDD00112233ull);
    // An odd number of bytes leaves the stream unaligned, so the alignment step after m_BakedData
    // has padding to write and to skip.
    const uint8_t baked[7] = {1, 2, 3, 4, 5, 6, 7};
    texture->SetBakedData(baked, sizeof(baked), {1, 1, 1, 4});
    texture->StoreLightmapFormat(3);
    texture->StoreColorSpace(1);

    StoredObject stored;
    TypeTreeBuildTransfer build;
    // The type tree is built from the same Transfer method that writes the bytes, so the
    // type-checked read below can use it to interpret them.
    build.Init(&stored.tree, 0, texture, int32_t(sizeof(ProceduralTexture)));
    build.BeginField("Base", "ProceduralTexture", texture, 0);
    texture->TransferTypeTreeBuild(build);
    build.EndField();
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);
    core::string text;
    TypeTreeIterator::DumpText(stored.tree.Root(), text, 0);
    const std::string dump(text.c_str());
    const char* order[] = {"m_Name", "m_SubstanceMaterial Type:PPtr<ProceduralMaterial>", "m_SubstanceTextureUID Type:UInt64",
        "Type Type:int", "AlphaSource Type:int", "m_AlphaSourceUID Type:UInt64", "AlphaSourceIsGrayscale Type:bool",
        "m_AlphaSourceIsInverted Type:bool", "m_Mipmaps Type:int", "Format Type:int", "m_TextureSettings Type:GLTextureSettings",
        "m_BakedData Type:vector", "m_BakedParameters Type:TextureParameters", "m_TextureParameters Type:TextureParameters",
        "m_LightmapFormat Type:int", "m_ColorSpace Type:int"};
    size_t at = 0;
    for (const char* field : order)
    {
        // Each search starts at the previous hit, which makes this a check of order and not just
        // of presence. The leading tab ties the match to the start of a name, so "Format" does not
        // match inside "m_LightmapFormat".
        const size_t found = dump.find(std::string("\t") + field, at);
        ASSERT_NE(found, std::string::npos) << field << "\n" << dump;
        at = found;
    }

    for (const bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked ? "type-checked" : "binary");
        ProceduralTexture* read = Make();
        const StoredReadResult result = typeChecked ? ReadTypeChecked(stored.tree, stored.bytes, *read, 0, nullptr, "ProceduralTexture")
                                                    : ReadStoredBytes<BinaryStreamReadTransfer>(stored.bytes, *read);
        EXPECT_FALSE(result.outOfRange);
        // Ending exactly at the last byte shows that the reader consumed every field and all
        // padding.
        EXPECT_EQ(result.endPosition, stored.bytes.size());
        EXPECT_STREQ(read->GetName(), "Out");
        EXPECT_EQ(read->GetOutputType(), 2);
        EXPECT_EQ(read->GetOutputFormat(), 1);
        EXPECT_EQ(read->GetSubstanceTextureUID(), 0xAABBCCDD00112233ull);
        EXPECT_EQ(read->GetBakedData().size(), 7u);
        EXPECT_EQ(read->GetLightmapFormat(), 3);
        EXPECT_EQ(read->GetStoredColorSpace(), 1);
        // Writing the read object again covers the fields that have no check of their own, such as
        // the alpha source and the baked parameters.
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored.bytes);
    }
}

TEST_F(ProceduralTextureTest, AnOutputFormatOutsideTheFourReadsAndWritesAsZero)
{
    ProceduralTexture* zero = Make();
    const std::vector<uint8_t> zeroBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*zero);
    // 4 is the first value past the valid ones. -1 is caught by the same comparison, because as an
    // unsigned number it becomes 4294967295.
    for (const int32_t stored : {7, 4, -1})
    {
        SCOPED_TRACE(stored);
        ProceduralTexture* texture = Make();
        texture->SetOutputFormat(stored);
        // The write stores the value as it is and clamps the field after its work.
        const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);
        // Differs from the bytes of a texture with format 0, so the raw value was written before
        // the field was reset.
        EXPECT_NE(bytes, zeroBytes);
        EXPECT_EQ(texture->GetOutputFormat(), 0);
        ProceduralTexture* read = Make();
        // Starts from a valid 2, so the 0 checked below must come from the read and not from the
        // new object's default.
        read->SetOutputFormat(2);
        ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
        EXPECT_EQ(read->GetOutputFormat(), 0);
    }
}

TEST_F(ProceduralTextureTest, AClonesFirstGeneratedUploadTakesTheSourcesPlaceInItsMaterial)
{
    ProceduralMaterial* material = MakeMaterial("Copy", false);
    ProceduralTexture* source = Make();
    ProceduralTexture* other = Make();
    QueltTexEnv shown;
    shown.m_Texture = source->GetInstanceID();
    material->GetSavedProperties().m_TexEnvs[5] = shown;
    // Two entries show the source and a third shows another texture: the rebind has to find both
    // matches and leave the third alone.
    material->GetSavedProperties().m_TexEnvs[6] = shown;
    shown.m_Texture = other->GetInstanceID();
    material->GetSavedProperties().m_TexEnvs[7] = shown;
    ProceduralTexture* clone = ProceduralTexture::CloneForMaterial(*source, material);
    ASSERT_NE(clone, nullptr);
    m_Objects.push_back(clone);
    // Cloning only sets the pending flag, so the material still names the source here.
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs[5].m_Texture, source->GetInstanceID()) << "not before it is generated";

    Generated generated = MakeGenerated(4, 4, 1);
    // Runs the rebind as part of the upload, which also clears the pending flag.
    clone->UploadSubstanceTexture(generated.texture);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs[5].m_Texture, clone->GetInstanceID());
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs[6].m_Texture, clone->GetInstanceID());
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs[7].m_Texture, other->GetInstanceID());
    EXPECT_EQ(clone->GetFlags() & kProceduralTextureRebindPending, 0u);
    // Once bound, later uploads leave the properties alone.
    material->GetSavedProperties().m_TexEnvs[6].m_Texture = other->GetInstanceID();
    // Entry 6 was pointed elsewhere by hand. With the pending flag gone, this upload skips
    // BindToMaterial and does not take the entry back.
    clone->UploadSubstanceTexture(generated.texture);
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs[6].m_Texture, other->GetInstanceID());
}
