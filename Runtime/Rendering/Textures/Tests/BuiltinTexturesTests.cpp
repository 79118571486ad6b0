/*
 * Creates the engine's built-in textures against a recording test device and checks names, sizes,
 * formats, sampler settings, texels and the uploads the device received. Many cases start from a
 * shader property index, read the binding the device holds for it and look the texture up by its
 * ID, so they test the binding and the texture together. Creation makes nothing new while the
 * textures exist, so cases that try several device capabilities set them, create, check and
 * destroy in each round. The last case uses no device and checks how a texture binding reports a
 * dimension mismatch.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Textures/TextureDefaults.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Textures/Kinds/Cubemap.h"
#include "Runtime/Rendering/Textures/Kinds/Texture3D.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
// Built-in texture property indices the cases read.
constexpr int32_t kBuiltinPropWhite = 0;
// These index the device's built-in texture parameters. The binding test below writes the same
// indices as plain numbers in its rows, so a renumbering has to change both places.
constexpr int32_t kBuiltinPropBlack = 1;
constexpr int32_t kBuiltinPropRed = 2;
constexpr int32_t kBuiltinPropGrey = 3;
constexpr int32_t kBuiltinPropGrayscaleRamp = 5;
constexpr int32_t kBuiltinPropBump = 7;
constexpr int32_t kBuiltinPropBlackCube = 8;
constexpr int32_t kBuiltinPropDitherMask = 16;
constexpr int32_t kBuiltinPropDitherMask2D = 17;
constexpr int32_t kBuiltinPropRandomRotation = 18;
constexpr int32_t kBuiltinPropNHxRoughness = 19;
constexpr int32_t kBuiltinPropSpecCube0 = 20;
constexpr int32_t kBuiltinPropSpecCube1 = 21;

// Gives the cases a route from a property index to its texture, that texture's CPU texels and the
// upload the device recorded for it.
class BuiltinTexturesTest : public TextureTestBase
{
protected:
    // The built-in textures go first, while the base fixture's state is still up; destroying them
    // also clears the device's property bindings.
    void TearDown() override
    {
        DestroyBuiltinTextures();
        TextureTestBase::TearDown();
    }

    // Returns a reference into the device's parameter values, so read it again after creating or
    // destroying textures instead of keeping the old one.
    const BuiltinTexParam& Bound(int32_t property) { return m_Device.GetBuiltinParamValues().GetTexParam(property); }
    // Goes from property to bound ID to registered texture. The result is null when nothing is
    // registered under the ID or when the texture is not a Texture2D, so callers assert on it
    // before use.
    Texture2D* BoundTexture2D(int32_t property)
    {
        return dynamic_cast<Texture2D*>(Texture::LookupByTextureID(Bound(property).m_TextureID));
    }
    // Gives the CPU copy of the texels, starting at level 0, with any further mip levels after it.
    // It is null if the cast fails or there is no pixel data. The default cubemap is read through
    // it too, so that cast has to succeed for cubemaps as well.
    static const uint8_t* Level0(const Texture* texture)
    {
        const Texture2D* texture2D = dynamic_cast<const Texture2D*>(texture);
        return texture2D != nullptr && texture2D->GetPixelData() != nullptr ? texture2D->GetPixelData()->GetBytes() : nullptr;
    }
    // Returns the first recorded upload with the texture's ID, or null if there is none. Cube and
    // array uploads are recorded in separate lists and are not searched here.
    const RecordedUpload* UploadOf(const Texture* texture) const
    {
        for (const RecordedUpload& upload : m_Device.uploads)
            if (upload.texture == texture->GetTextureID())
                return &upload;
        return nullptr;
    }
};

TEST_F(BuiltinTexturesTest, NothingExistsBeforeCreationAndASecondCreationMakesNothingNew)
{
    EXPECT_EQ(GetBuiltinWhiteTexture(), nullptr);
    EXPECT_EQ(GetBuiltinHaloTexture(), nullptr);
    EXPECT_EQ(GetBuiltinAttenuationTexture(), nullptr);
    EXPECT_EQ(GetBuiltinBlackTextureID(), 0u);
    EXPECT_EQ(GetBuiltinBlackCubeTextureID(), 0u);
    // Before creation each dimension from 0 to 6 gives ID 0, and its binding still declares
    // dimension 1, the "any" value that accepts every texture.
    for (int32_t dimension = 0; dimension <= 6; ++dimension)
    {
        EXPECT_EQ(GetDefaultTextureID(dimension), 0u) << dimension;
        EXPECT_EQ(GetDefaultTextureBinding(dimension).m_TextureID, 0u) << dimension;
        EXPECT_EQ(GetDefaultTextureBinding(dimension).GetDeclaredDimension(), 1) << dimension;
    }

    CreateBuiltinTextures();
    ASSERT_NE(GetBuiltinWhiteTexture(), nullptr);
    // The upload counts and the white texture's pointer are taken after the first creation. If the
    // second call rebuilt anything and uploaded it, a count would grow even if the pointer
    // happened to stay the same.
    const size_t uploads = m_Device.uploads.size();
    const size_t cubeUploads = m_Device.cubeUploads.size();
    Texture* white = GetBuiltinWhiteTexture();
    CreateBuiltinTextures();
    EXPECT_EQ(GetBuiltinWhiteTexture(), white);
    EXPECT_EQ(m_Device.uploads.size(), uploads);
    EXPECT_EQ(m_Device.cubeUploads.size(), cubeUploads);
}

// Each named texture's shape, colour space, hide flags, sampler and texels, as the properties that
// bind them hand them out; the device received the same texels.
TEST_F(BuiltinTexturesTest, NamedTexturesHaveTheirShapesSettingsAndContents)
{
    CreateBuiltinTextures();
    struct Row
    {
        // The expected values for one texture; texel holds the first four bytes of level 0, and
        // clamp selects wrap mode 1 over 0.
        int32_t property;
        const char* name;
        int32_t width, height, colorSpace, mipCount;
        bool clamp;
        uint8_t texel[4];
    };
    // Red is the only row with a mip chain: 4x4, 2x2 and 1x1 make its 3 levels. The normal map and
    // the ramp hold data rather than colours to convert, and both expect a stored colour space of
    // 0.
    const Row rows[] = {
        {kBuiltinPropWhite, "QueltWhite", 4, 4, 1, 1, false, {255, 255, 255, 255}},
        {kBuiltinPropBlack, "QueltBlack", 4, 4, 1, 1, false, {0, 0, 0, 0}},
        {kBuiltinPropRed, "QueltRed", 4, 4, 1, 3, false, {255, 0, 0, 0}},
        {kBuiltinPropGrey, "QueltGrey", 4, 4, 1, 1, false, {127, 127, 127, 127}},
        {kBuiltinPropBump, "QueltNormalMap", 4, 4, 0, 1, false, {127, 127, 255, 255}},
        {kBuiltinPropGrayscaleRamp, "QueltGrayscaleRamp", 256, 2, 0, 1, true, {0, 0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Texture2D* texture = BoundTexture2D(row.property);
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->GetName(), row.name);
        EXPECT_EQ(texture->GetWidth(), row.width);
        EXPECT_EQ(texture->GetHeight(), row.height);
        EXPECT_EQ(texture->GetTextureFormat(), 4);
        EXPECT_EQ(texture->GetStoredColorSpace(), row.colorSpace);
        EXPECT_EQ(texture->GetMipmapCount(), row.mipCount);
        EXPECT_EQ(texture->GetHideFlags(), 125u);
        EXPECT_EQ(texture->GetSettings().m_Aniso, 0);
        EXPECT_EQ(texture->GetSettings().m_WrapU, row.clamp ? 1 : 0);
        EXPECT_EQ(texture->GetSettings().m_WrapW, row.clamp ? 1 : 0);
        EXPECT_EQ(Bound(row.property).m_Dimension, 2);
        const uint8_t* level0 = Level0(texture);
        ASSERT_NE(level0, nullptr);
        // Byte offset of the last level 0 texel at 4 bytes a texel: (4 * 4 - 1) * 4 = 60 for the
        // small textures and (256 * 2 - 1) * 4 = 2044 for the ramp.
        const size_t last = size_t(row.width * row.height - 1) * 4;
        EXPECT_EQ(std::memcmp(level0, row.texel, 4), 0);
        // The other textures are one solid colour, so first and last texel match. The ramp runs
        // from 0 to 255 and ends on a different texel than it starts with.
        if (row.property != kBuiltinPropGrayscaleRamp)
        {
            EXPECT_EQ(std::memcmp(level0 + last, row.texel, 4), 0);
        }
        const RecordedUpload* upload = UploadOf(texture);
        ASSERT_NE(upload, nullptr);
        EXPECT_EQ(upload->mipCount, row.mipCount);
        // Only level 0 is compared with the upload. The red upload may be longer, since its mips
        // follow: 16 + 4 + 1 texels are 84 bytes, of which the first 64 are checked.
        ASSERT_GE(upload->bytes.size(), last + 4);
        EXPECT_EQ(std::memcmp(upload->bytes.data(), level0, last + 4), 0);
    }
    // The ramp's column x is (x, x, x, x) on both rows; the red mips were rebuilt from level 0.
    const uint8_t* ramp = Level0(BoundTexture2D(kBuiltinPropGrayscaleRamp));
    // Column 200 catches a ramp that has the right ends but the wrong slope. The second row starts
    // 256 texels in, so column x of it is texel 256 + x.
    for (const int32_t x : {1, 200, 255})
        for (int32_t channel = 0; channel < 4; ++channel)
        {
            EXPECT_EQ(ramp[x * 4 + channel], x);
            EXPECT_EQ(ramp[(256 + x) * 4 + channel], x);
        }
    const uint8_t* red = Level0(BoundTexture2D(kBuiltinPropRed));
    const uint8_t kRedTexel[4] = {255, 0, 0, 0};
    // Levels are stored back to back: level 0 takes 16 texels, so level 1 starts at texel 16, and
    // its 4 texels put level 2 at texel 20.
    EXPECT_EQ(std::memcmp(red + 16 * 4, kRedTexel, 4), 0) << "level 1";
    EXPECT_EQ(std::memcmp(red + 20 * 4, kRedTexel, 4), 0) << "level 2";

    Texture* cube = GetBuiltinBlackCubeTexture();
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "QueltBlackCube");
    EXPECT_EQ(cube->GetHideFlags(), 61u);
    EXPECT_EQ(cube->GetStoredColorSpace(), 1);
    EXPECT_EQ(cube->GetSettings().m_WrapV, 1);
    EXPECT_EQ(GetBuiltinBlackCubeTextureID(), cube->GetTextureID());
    EXPECT_EQ(GetBuiltinBlackTextureID(), GetBuiltinBlackTexture()->GetTextureID());
    // Without this flag the loop would pass silently if the cube had never been uploaded.
    bool cubeUploaded = false;
    for (const RecordedCubeUpload& upload : m_Device.cubeUploads)
        if (upload.texture == cube->GetTextureID())
        {
            cubeUploaded = true;
            EXPECT_EQ(upload.width, 1);
            // Faces lie one after another, faceSize bytes apart, and byte 3 is the last byte of a
            // face's first texel. The size check keeps the reads for face 5 inside the buffer.
            ASSERT_GE(upload.bytes.size(), 6 * upload.faceSize);
            for (int32_t face = 0; face < 6; ++face)
                EXPECT_EQ(upload.bytes[face * upload.faceSize + 3], 0) << face;
        }
    EXPECT_TRUE(cubeUploaded);
}

TEST_F(BuiltinTexturesTest, RandomRotationsStartWithTheKnownTexelsAndEveryCreationMakesTheSameTable)
{
    CreateBuiltinTextures();
    Texture2D* rotation = BoundTexture2D(kBuiltinPropRandomRotation);
    ASSERT_NE(rotation, nullptr);
    EXPECT_STREQ(rotation->GetName(), "QueltRandomRotation");
    EXPECT_EQ(rotation->GetWidth(), 16);
    EXPECT_EQ(rotation->GetStoredColorSpace(), 0);
    // Four texels of four bytes. The first two are equal, so a check for variation has to look
    // further into the table than its second texel.
    const uint8_t kFirstTexels[16] = {17, 192, 63, 17, 17, 192, 63, 17, 69, 241, 14, 69, 141, 254, 1, 141};
    EXPECT_EQ(std::vector<uint8_t>(Level0(rotation), Level0(rotation) + 16),
        std::vector<uint8_t>(kFirstTexels, kFirstTexels + 16));
    // This is a copy of the whole 16 x 16 table, because the texture's own bytes do not outlive
    // the destruction below.
    const std::vector<uint8_t> first(Level0(rotation), Level0(rotation) + 16 * 16 * 4);
    // Alpha repeats red, and the table is not one rotation over and over.
    bool varies = false;
    for (size_t i = 0; i < first.size(); i += 4)
    {
        EXPECT_EQ(first[i + 3], first[i]) << i;
        varies = varies || first[i] != first[0];
    }
    EXPECT_TRUE(varies);

    // Destroying first forces the table to be computed again; creating alone would leave the old
    // texture in place and prove nothing. The texture pointer is looked up afresh for the same
    // reason.
    DestroyBuiltinTextures();
    CreateBuiltinTextures();
    rotation = BoundTexture2D(kBuiltinPropRandomRotation);
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(Level0(rotation), Level0(rotation) + first.size()), first);
}

// The lookup tables with and without 16-bit single-channel textures on the device.
TEST_F(BuiltinTexturesTest, HaloAttenuationAndRoughnessTablesHoldTheirFalloffs)
{
    for (const bool r16 : {true, false})
    {
        SCOPED_TRACE(r16 ? "with R16" : "without R16");
        // The capability has to be set before creation, which picks the format from it. Entry 9 is
        // the same number the tables report as their format when it is supported; otherwise they
        // fall back to format 1.
        Caps().supportsTextureFormat[9] = r16;
        CreateBuiltinTextures();

        Texture2D* halo = static_cast<Texture2D*>(GetBuiltinHaloTexture());
        ASSERT_NE(halo, nullptr);
        EXPECT_STREQ(halo->GetName(), "QueltHalo");
        EXPECT_EQ(halo->GetTextureFormat(), 1);
        EXPECT_EQ(halo->GetSettings().m_WrapU, 1);
        const uint8_t* haloTexels = Level0(halo);
        struct HaloTexel
        {
            int32_t x, y;
            uint8_t value;
        };
        // The centre of the 64 x 64 halo lies between texels 31 and 32, so both are full. (0, 32)
        // and (32, 0) must match because the falloff is the same along both axes, and the corners
        // lie beyond its reach.
        for (const HaloTexel& texel : {HaloTexel {31, 31, 255}, HaloTexel {32, 32, 255}, HaloTexel {16, 16, 135},
                 HaloTexel {0, 32, 8}, HaloTexel {32, 0, 8}, HaloTexel {0, 0, 0}, HaloTexel {63, 63, 0}})
            EXPECT_EQ(haloTexels[texel.y * 64 + texel.x], texel.value) << texel.x << ", " << texel.y;
        const RecordedUpload* haloUpload = UploadOf(halo);
        ASSERT_NE(haloUpload, nullptr);
        // Format 1 takes one byte a texel, so the whole halo is 4096 bytes and a texel is found at
        // y * 64 + x.
        ASSERT_GE(haloUpload->bytes.size(), 64u * 64u);
        EXPECT_EQ(std::memcmp(haloUpload->bytes.data(), haloTexels, 64 * 64), 0);

        Texture2D* attenuation = static_cast<Texture2D*>(GetBuiltinAttenuationTexture());
        ASSERT_NE(attenuation, nullptr);
        EXPECT_STREQ(attenuation->GetName(), "QueltAttenuation");
        EXPECT_EQ(attenuation->GetWidth(), 1024);
        EXPECT_EQ(attenuation->GetTextureFormat(), r16 ? 9 : 1);
        EXPECT_EQ(attenuation->GetStoredColorSpace(), 0);
        EXPECT_EQ(attenuation->GetSettings().m_WrapV, 1);
        Texture2D* roughness = BoundTexture2D(kBuiltinPropNHxRoughness);
        ASSERT_NE(roughness, nullptr);
        EXPECT_STREQ(roughness->GetName(), "QueltNHxRoughness");
        EXPECT_EQ(roughness->GetTextureFormat(), r16 ? 9 : 1);
        EXPECT_EQ(roughness->GetSettings().m_WrapU, 1);
        // Attenuation falls from full at the light to 0 at the range; roughness row 0's last column is 0.
        if (r16)
        {
            // The starting values differ from the expected ones, so no expectation below can pass
            // on an initial value.
            uint16_t first = 0, middle = 0, last = 1, roughLast = 1, roughRow1 = 0;
            std::memcpy(&first, Level0(attenuation), 2);
            // Two bytes a texel, so column 512 of 1024, half the range, starts at byte 1024.
            std::memcpy(&middle, Level0(attenuation) + 2 * 512, 2);
            std::memcpy(&last, Level0(attenuation) + 2 * 1023, 2);
            std::memcpy(&roughLast, Level0(roughness) + 2 * 255, 2);
            std::memcpy(&roughRow1, Level0(roughness) + 2 * (256 + 255), 2);
            EXPECT_EQ(first, 65535);
            EXPECT_EQ(middle, 4854); // 1 / (1 + 25 x 0.5) of 65535
            // The falloff formula alone would still give about 2523 in column 1023, so the 0 here
            // is a separate cut at the end of the range. Without it, light would stop with a
            // visible step.
            EXPECT_EQ(last, 0);
            EXPECT_EQ(roughLast, 0);
            // Roughness row 1 starts at texel 256, so its last column is texel 511. It being above
            // 0 shows that the zero in row 0 is not a zeroed column.
            EXPECT_GT(roughRow1, 0);
        }
        else
        {
            EXPECT_EQ(Level0(attenuation)[0], 255);
            // The same falloff in 8 bits: 255 / 13.5 is 18.9, which is stored as 19.
            EXPECT_EQ(Level0(attenuation)[512], 19);
            EXPECT_EQ(Level0(attenuation)[1023], 0);
            EXPECT_EQ(Level0(roughness)[255], 0);
            EXPECT_GT(Level0(roughness)[256 + 255], 0);
        }
        // The second round needs the textures gone, or creation would keep the 16-bit ones and the
        // 8-bit branch would read the wrong layout.
        DestroyBuiltinTextures();
    }
}

TEST_F(BuiltinTexturesTest, DefaultTexturesExistPerDimensionTheDeviceSupports)
{
    struct Row
    {
        const char* what;
        GpuCapabilitiesPreset preset;
        bool arrays, volumes;
    };
    // Each preset takes away at most one kind of texture, so a missing default can be traced to
    // the capability that was removed.
    for (const Row& row : {Row {"llvmpipe", GpuCapabilitiesPreset::kLlvmpipeLike, true, true},
             Row {"no arrays", GpuCapabilitiesPreset::kNoArrayTextures, false, true},
             Row {"no volumes", GpuCapabilitiesPreset::kNoVolumeTextures, true, false}})
    {
        SCOPED_TRACE(row.what);
        UseCaps(row.preset);
        CreateBuiltinTextures();
        const TextureID id2D = GetDefaultTextureID(2);
        ASSERT_NE(id2D, 0u);
        // Dimension 1, "any", shares the 2D default. Dimension 0 and values outside the table,
        // such as 7 and -1, give ID 0.
        EXPECT_EQ(GetDefaultTextureID(1), id2D);
        EXPECT_EQ(GetDefaultTextureID(0), 0u);
        EXPECT_EQ(GetDefaultTextureID(7), 0u);
        EXPECT_EQ(GetDefaultTextureID(-1), 0u);
        // The "any" binding was filled before entry 1 took the 2D texture.
        EXPECT_EQ(GetDefaultTextureBinding(1).m_TextureID, 0u);
        EXPECT_EQ(GetDefaultTextureBinding(1).m_Dimension, 1);

        Texture2D* default2D = dynamic_cast<Texture2D*>(Texture::LookupByTextureID(id2D));
        ASSERT_NE(default2D, nullptr);
        EXPECT_STREQ(default2D->GetName(), "QueltDefault2D");
        EXPECT_EQ(default2D->GetWidth(), 16);
        EXPECT_EQ(Level0(default2D)[0], 128);
        Texture* cube = Texture::LookupByTextureID(GetDefaultTextureID(4));
        ASSERT_NE(cube, nullptr);
        EXPECT_STREQ(cube->GetName(), "QueltDefaultCube");
        // Each face is a single 4-byte texel, so byte 1 of face 5 is byte 21 of the data.
        for (int32_t face = 0; face < 6; ++face)
            EXPECT_EQ(Level0(cube)[face * 4 + 1], 128) << face;

        for (const int32_t dimension : {3, 5, 6})
        {
            const TextureID id = GetDefaultTextureID(dimension);
            // The ID must be nonzero exactly when the device supports the kind: dimension 3
            // follows volumes, while 5 and 6 both follow arrays.
            EXPECT_EQ(id != 0, dimension == 3 ? row.volumes : row.arrays) << dimension;
            // The binding is checked before the skip below, because even with no texture it must
            // carry its own dimension.
            EXPECT_EQ(GetDefaultTextureBinding(dimension).m_TextureID, id);
            EXPECT_EQ(GetDefaultTextureBinding(dimension).m_Dimension, dimension);
            if (id == 0)
                continue;
            Texture* texture = Texture::LookupByTextureID(id);
            ASSERT_NE(texture, nullptr);
            // Indexed by dimension - 3. The empty name fills the slot for dimension 4, which this
            // loop does not visit.
            const char* const kDefaultNames[] = {"QueltDefault3D", "", "QueltDefault2DArray", "QueltDefaultCubeArray"};
            EXPECT_STREQ(texture->GetName(), kDefaultNames[dimension - 3]);
            EXPECT_EQ(texture->GetDimension(), dimension);
            EXPECT_EQ(texture->GetHideFlags(), 61u);
        }
        for (const int32_t dimension : {2, 4})
        {
            EXPECT_EQ(GetDefaultTextureBinding(dimension).m_TextureID, GetDefaultTextureID(dimension));
            EXPECT_EQ(GetDefaultTextureBinding(dimension).m_Dimension, dimension);
        }
        // The array defaults reached the device as one grey texel a layer.
        size_t arrayUploads = 0;
        for (const RecordedArrayUpload& upload : m_Device.arrayUploads)
            if (upload.texture == GetDefaultTextureID(5) || upload.texture == GetDefaultTextureID(6))
            {
                ++arrayUploads;
                // One 4-byte texel for each layer, so a 6-layer upload would be 24 bytes.
                ASSERT_EQ(upload.bytes.size(), size_t(upload.layers) * 4);
                for (uint8_t byte : upload.bytes)
                    EXPECT_EQ(byte, 128);
            }
        EXPECT_EQ(arrayUploads, row.arrays ? 2u : 0u);
        DestroyBuiltinTextures();
        EXPECT_EQ(GetDefaultTextureID(2), 0u);
        // Drops this round's records so that the next preset counts only its own uploads.
        m_Device.arrayUploads.clear();
    }
}

TEST_F(BuiltinTexturesTest, BuiltinPropertiesAreBoundToTheirTextures)
{
    // The round without volumes runs first, while the dither mask property has never been bound.
    // That is what lets the check below expect a dimension of 0 for it.
    for (const bool volumes : {false, true})
    {
        SCOPED_TRACE(volumes ? "with volume textures" : "without volume textures");
        UseCaps(volumes ? GpuCapabilitiesPreset::kLlvmpipeLike : GpuCapabilitiesPreset::kNoVolumeTextures);
        // Clearing the flag first means that a dirty state afterwards can only come from creating
        // the textures.
        m_Device.GetBuiltinParamValues().ClearDirty();
        CreateBuiltinTextures();
        EXPECT_TRUE(m_Device.GetBuiltinParamValues().IsDirty());
        struct Row
        {
            int32_t property;
            const char* texture;
        };
        // Several properties share a texture, such as 3 and 4 or 5 and 6. Index 16 is left out
        // because its texture depends on volume support and is checked separately.
        const Row rows[] = {{0, "QueltWhite"}, {1, "QueltBlack"}, {2, "QueltRed"}, {3, "QueltGrey"}, {4, "QueltGrey"},
            {5, "QueltGrayscaleRamp"}, {6, "QueltGrayscaleRamp"}, {7, "QueltNormalMap"}, {8, "QueltBlackCube"},
            {9, "QueltBlack"}, {10, "QueltBlack"}, {11, "QueltBlack"}, {12, "QueltWhite"}, {13, "QueltBlack"},
            {14, "QueltBlack"}, {15, "QueltBlack"}, {17, "QueltDitherMask2D"}, {18, "QueltRandomRotation"},
            {19, "QueltNHxRoughness"}, {20, "QueltBlackCube"}};
        for (const Row& row : rows)
        {
            const BuiltinTexParam& bound = Bound(row.property);
            Texture* texture = Texture::LookupByTextureID(bound.m_TextureID);
            ASSERT_NE(texture, nullptr) << row.property;
            EXPECT_STREQ(texture->GetName(), row.texture) << row.property;
            // The bound dimension is compared with the texture's own, so a cubemap property that
            // was bound as 2D would fail even with the right ID.
            EXPECT_EQ(bound.m_Dimension, texture->GetDimension()) << row.property;
        }
        EXPECT_EQ(Bound(kBuiltinPropSpecCube0).m_Dimension, 4);
        // Without volume textures "_DitherMaskLOD" holds no texture; the last two properties are not set here.
        for (const int32_t property : {kBuiltinPropDitherMask, kBuiltinPropSpecCube1, kBuiltinPropSpecCube1 + 1})
        {
            if (property == kBuiltinPropDitherMask && volumes)
                continue;
            EXPECT_EQ(Bound(property).m_TextureID, 0u) << property;
            EXPECT_EQ(Bound(property).m_Dimension, 0) << property;
        }
        if (volumes)
        {
            // The 3D mask's slices are the 2D mask's levels.
            Texture3D* mask3D = dynamic_cast<Texture3D*>(Texture::LookupByTextureID(Bound(kBuiltinPropDitherMask).m_TextureID));
            ASSERT_NE(mask3D, nullptr);
            EXPECT_STREQ(mask3D->GetName(), "QueltDitherMask3D");
            EXPECT_EQ(Bound(kBuiltinPropDitherMask).m_Dimension, 3);
            EXPECT_EQ(mask3D->GetSliceCount(), 16);
            EXPECT_EQ(mask3D->GetSettings().m_FilterMode, 0);
            // The 16 slices hold 16 texels each, which makes 256. Texel i of slice k is at k * 16
            // + i, the same position as its byte in the one-byte-a-texel 2D mask.
            std::vector<ColorRGBA32> texels(256);
            ASSERT_TRUE(mask3D->GetPixels32(texels.data(), 0));
            const uint8_t* mask2D = Level0(BoundTexture2D(kBuiltinPropDitherMask2D));
            // The mask value is read from alpha, the channel in which GetPixels32 hands out this
            // texture's coverage.
            for (size_t i = 0; i < texels.size(); ++i)
                EXPECT_EQ(texels[i].a, mask2D[i]) << i;
        }
        else
        {
            EXPECT_EQ(GetDefaultTextureID(3), 0u);
        }

        // Destroying them leaves the device's properties naming no freed texture.
        DestroyBuiltinTextures();
        // Covers the whole parameter table, including properties that creation never set.
        for (int32_t property = 0; property < kBuiltinTexParamCount; ++property)
            EXPECT_EQ(Bound(property).m_TextureID, 0u) << property;
    }
}

// The 16 dither levels of the 2D mask: level k is rows 4k to 4k + 3; level 15 - k is the
// complement of level k; levels 0-7 add one byte each, and no level has exactly 8 bytes.
TEST_F(BuiltinTexturesTest, TheDitherMaskHoldsSixteenNestedLevels)
{
    CreateBuiltinTextures();
    Texture2D* mask = BoundTexture2D(kBuiltinPropDitherMask2D);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetWidth(), 4);
    EXPECT_EQ(mask->GetHeight(), 64);
    EXPECT_EQ(mask->GetTextureFormat(), 1);
    EXPECT_EQ(mask->GetHideFlags(), 61u);
    EXPECT_EQ(mask->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(mask->GetSettings().m_Aniso, 0);
    const uint8_t* bytes = Level0(mask);
    // Level 7 has 7 set bytes and level 8 is its complement, 16 - 7 = 9, which is why the counts
    // step over 8.
    const int32_t kExpectedCounts[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int32_t level = 0; level < 16; ++level)
    {
        int32_t set = 0;
        for (int32_t i = 0; i < 16; ++i)
        {
            const uint8_t byte = bytes[level * 16 + i];
            EXPECT_TRUE(byte == 0 || byte == 255);
            set += byte == 255;
            // For level 3 this compares bytes 48 to 63 with bytes 192 to 207 of level 12: where
            // one is 255 the other must be 0.
            EXPECT_EQ(byte ^ 255, bytes[(15 - level) * 16 + i]) << level << " byte " << i;
            // A byte set in one level must stay set in the next. Checking levels 1 to 7 is enough,
            // as the complement rule carries the nesting over to levels 8 to 15.
            if (level > 0 && level < 8 && bytes[(level - 1) * 16 + i] == 255)
            {
                EXPECT_EQ(byte, 255) << level << " keeps byte " << i;
            }
        }
        EXPECT_EQ(set, kExpectedCounts[level]) << level;
    }
    // Level 3 is bytes 0, 8 and 10: texels (0, 0), (0, 2) and (2, 2) of rows 12-15.
    EXPECT_EQ(bytes[3 * 16 + 0], 255);
    EXPECT_EQ(bytes[3 * 16 + 8], 255);
    EXPECT_EQ(bytes[3 * 16 + 10], 255);
    EXPECT_EQ(bytes[3 * 16 + 2], 0);
    const RecordedUpload* upload = UploadOf(mask);
    ASSERT_NE(upload, nullptr);
    ASSERT_GE(upload->bytes.size(), 256u);
    EXPECT_EQ(std::memcmp(upload->bytes.data(), bytes, 256), 0);
}

// A binding reports a texture its declared dimension does not take, names both dimensions and the
// property, and binds it anyway; no texture and "any" never report.
TEST(TextureBindingAssign, ReportsADimensionMismatchAndStillBinds)
{
    struct Row
    {
        int32_t declared;
        TextureID texture;
        int32_t dimension;
        const char* message;
    };
    // The texture IDs are arbitrary, because Assign is judged on dimensions alone. In the last row
    // the ID is 0 but the dimension is 2, and it still reports: what keeps the row above it silent
    // is its dimension of 0.
    const Row rows[] = {
        {2, 41, 4, "Error assigning cubemap texture to 2D texture property '_BindingProp': Dimensions must match"},
        {4, 42, 2, "Error assigning 2D texture to cubemap texture property '_BindingProp': Dimensions must match"},
        {2, 43, 2, nullptr},
        {1, 44, 4, nullptr},
        {2, 0, 0, nullptr},
        {3, 0, 2, "Error assigning 2D texture to 3D texture property '_BindingProp': Dimensions must match"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.texture);
        TextureBinding binding;
        binding.SetDeclaredDimension(row.declared);
        // A value other than 0 is planted here so that the check after Assign can show it was
        // reset.
        binding.m_Reserved[1] = 7;
        // The capture has to exist before Assign runs in order to collect its message.
        LogCapture capture;
        binding.Assign(row.texture, row.dimension, "_BindingProp");
        if (row.message != nullptr)
            EXPECT_EQ(capture.Messages(), std::vector<std::string> {row.message});
        else
            EXPECT_TRUE(capture.Messages().empty());
        EXPECT_EQ(binding.m_TextureID, row.texture);
        EXPECT_EQ(binding.m_Dimension, row.dimension);
        // Assign stores the texture's dimension separately; the declared one must survive a
        // mismatch, or the next assignment would be judged against the wrong dimension.
        EXPECT_EQ(binding.GetDeclaredDimension(), row.declared);
        EXPECT_EQ(binding.m_Reserved[1], 0);
        EXPECT_EQ(binding.m_Reserved[2], -1);
    }
}
} // namespace
