// The stored form of a custom render texture: the fifteen fields after the render texture's, with
// their types, node flags and alignment; the binary write and read byte for byte; and truncated or
// oversized data refused without a crash.
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

// Several tests share the one filled texture made here, so the expected bytes, the truncated
// copies and the fuzz seeds rest on the same values. Changing a value in MakeFilledTexture means
// changing the hand-written bytes of the layout test, and adding or removing a zone moves
// everything stored after the zones.
class CustomRenderTextureTransferTest : public RenderTextureTest
{
protected:
    // The object is made from the class's own type record, which is what makes the static_cast
    // valid. It then goes to Adopt, and the tests that call this never delete it themselves.
    CustomRenderTexture* MakeCustomTexture()
    {
        auto* texture = static_cast<CustomRenderTexture*>(CreateObjectOfType(CustomRenderTexture::GetClassTypeRecord()));
        Adopt(texture);
        return texture;
    }
    /// A texture with every field away from its default and two zones.
    CustomRenderTexture* MakeFilledTexture()
    {
        CustomRenderTexture* texture = MakeCustomTexture();
        texture->SetRenderTextureDesc(Desc(256, 128));
        texture->SetMaterialID(0);
        texture->SetInitializationSource(1);
        texture->SetInitializationColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        texture->SetUpdateMode(1);
        texture->SetInitializationMode(0);
        texture->SetUpdatePeriod(0.5f);
        texture->SetShaderPass(3);
        // Bits 0 and 2, so the value differs from the default of -1, in which every bit is set.
        texture->SetCubemapFaceMask(0b101);
        texture->SetDoubleBuffered(true);
        texture->SetWrapUpdateZones(true);
        // Members not set here keep the record's defaults, which the layout test spells out:
        // centre 0.5, size 1, rotation 0, pass -1 and no swap.
        CustomRenderTextureUpdateZoneRecord zones[2];
        zones[0].center[0] = 0.25f;
        zones[0].rotation = 45.0f;
        zones[1].pass = 1;
        zones[1].needsSwap = 1;
        texture->SetUpdateZones(zones, 2);
        return texture;
    }
    // Gives the bytes that stand before the class's own fields by writing a plain render texture
    // with the same descriptor. Their count is the offset of m_Material, to which the tests add
    // fixed offsets. This works only while the two objects differ in no stored render texture
    // value outside the descriptor.
    static std::vector<uint8_t> RenderTexturePart(const CustomRenderTexture& texture)
    {
        RenderTexture plain(kMemTempAlloc, kCreateObjectDefault);
        plain.SetRenderTextureDesc(texture.GetDescriptor());
        return WriteStoredBytes<BinaryStreamWriteTransfer>(plain);
    }
};

// The names are compared from the end of the list, so the test doesn't depend on how many fields
// the render texture stores before them.
TEST_F(CustomRenderTextureTransferTest, TheTypeTreeListsTheFifteenFieldsAfterTheRenderTexturesWithTheirFlags)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, texture, int32_t(sizeof(*texture)));
    build.TransferRoot(*texture, "CustomRenderTexture");

    std::vector<std::string> order;
    // Next moves between siblings, so nested names such as m_FileID stay out of the list.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        order.push_back(child.Name());
    // Fatal, because stepping back 15 from the end of a shorter list would be undefined.
    ASSERT_GE(order.size(), 15u);
    EXPECT_EQ(std::vector<std::string>(order.end() - 15, order.end()),
        (std::vector<std::string>{"m_Material", "m_InitSource", "m_InitMaterial", "m_InitColor", "m_InitTexture",
            "m_UpdateMode", "m_InitializationMode", "m_UpdateZoneSpace", "m_CurrentUpdateZoneSpace", "m_UpdateZones",
            "m_UpdatePeriod", "m_ShaderPass", "m_CubemapFaceMask", "m_DoubleBuffered", "m_WrapUpdateZones"}));
    EXPECT_EQ(order[order.size() - 16], "m_VolumeDepth") << "the render texture's fields come first";

    // Every bit in flagsSet must be present and every bit in flagsClear absent; zero in both
    // checks the type alone. For example, m_InitColor must carry 0x200000 while its children r and
    // a must not. Bits named in neither column are not checked.
    const struct
    {
        const char* path;
        const char* type;
        uint32_t flagsSet;
        uint32_t flagsClear;
    } rows[] = {
        {"m_Material", "PPtr<Material>", 0, 0},
        {"m_Material.m_FileID", "int", 0, 0},
        {"m_Material.m_PathID", "SInt64", 0, 0},
        {"m_InitSource", "int", 0, 0},
        {"m_InitMaterial", "PPtr<Material>", 0, 0},
        {"m_InitColor", "ColorRGBA", 0x200000, 0},
        {"m_InitColor.r", "float", 0, 0x200000},
        {"m_InitColor.a", "float", 0, 0x200000},
        {"m_InitTexture", "PPtr<Texture>", 0, 0},
        {"m_UpdateMode", "int", 0, 0},
        {"m_InitializationMode", "int", 0, 0},
        {"m_UpdateZoneSpace", "int", 0, 0},
        {"m_CurrentUpdateZoneSpace", "int", 0, 0x4000},
        {"m_UpdateZones", "vector", 0x4000, 0},
        {"m_UpdateZones.Array.data", "UpdateZoneInfo", 0, 0},
        {"m_UpdateZones.Array.data.updateZoneCenter", "Vector3f", 0x200000, 0},
        {"m_UpdateZones.Array.data.updateZoneCenter.x", "float", 0, 0x200000},
        {"m_UpdateZones.Array.data.updateZoneSize", "Vector3f", 0x200000, 0},
        {"m_UpdateZones.Array.data.rotation", "float", 0, 0},
        {"m_UpdateZones.Array.data.passIndex", "int", 0, 0},
        {"m_UpdateZones.Array.data.needSwap", "bool", 0x4000, 0},
        {"m_UpdatePeriod", "float", 0x4000, 0},
        {"m_ShaderPass", "unsigned int", 0, 0x4000},
        {"m_CubemapFaceMask", "unsigned int", 0, 0x4000},
        {"m_DoubleBuffered", "bool", 0x4000, 0},
        {"m_WrapUpdateZones", "bool", 0x4000, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path);
        // The texture has no zones, yet the paths below m_UpdateZones.Array.data must resolve: the
        // tree describes the element type, not the elements held.
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        EXPECT_EQ(node.GetNode().m_MetaFlag & row.flagsSet, row.flagsSet);
        EXPECT_EQ(node.GetNode().m_MetaFlag & row.flagsClear, 0u);
    }
}

TEST_F(CustomRenderTextureTransferTest, TheBinaryFormLaysOutEveryFieldAndReadsBackByteForByte)
{
    CustomRenderTexture* texture = MakeFilledTexture();
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);

    // The expected bytes are the render texture's part followed by the block built below.
    std::vector<uint8_t> bytes = RenderTexturePart(*texture);
    // With two zones this block is 168 bytes. Its padding is counted from its own start, so it
    // agrees with the written data only if the render texture's part ends on a four-byte boundary.
    StoredBytes own(false);
    // Two references of 4 + 8 bytes with the initialization source between them: 28 bytes.
    own.I32(0).Value(int64_t(0)).I32(1).I32(0).Value(int64_t(0));
    own.Value(0.25f).Value(0.5f).Value(0.75f).Value(1.0f);
    // The texture reference, update mode 1, initialization mode 0 and the two zone spaces. They
    // end at byte 72, where the zone count stands.
    own.I32(0).Value(int64_t(0)).I32(1).I32(0).I32(0).I32(0);
    own.I32(2);
    // A zone takes 36 bytes: seven floats, the pass, and a bool padded to four bytes.
    own.Value(0.25f).Value(0.5f).Value(0.5f).Value(1.0f).Value(1.0f).Value(1.0f).Value(45.0f).I32(-1).U8(0).Pad();
    own.Value(0.5f).Value(0.5f).Value(0.5f).Value(1.0f).Value(1.0f).Value(1.0f).Value(0.0f).I32(1).U8(1).Pad();
    // The two bools are padded separately, so each takes four bytes instead of sharing them.
    own.Value(0.5f).Value(uint32_t(3)).Value(uint32_t(0b101)).U8(1).Pad().U8(1).Pad();
    bytes.insert(bytes.end(), own.Bytes().begin(), own.Bytes().end());
    EXPECT_EQ(written, bytes);

    CustomRenderTexture* read = MakeCustomTexture();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_FALSE(result.outOfRange);
    // The end position includes the last padding; a read that stopped right after the last bool
    // would fail here.
    EXPECT_EQ(result.endPosition, written.size());
    EXPECT_EQ(read->GetInitSource(), 1);
    EXPECT_EQ(read->GetInitColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(read->GetUpdatePeriod(), 0.5f);
    EXPECT_EQ(read->GetCubemapFaceMask(), 0b101);
    ASSERT_EQ(read->GetUpdateZones().size(), 2u);
    EXPECT_EQ(read->GetUpdateZones()[1].needsSwap, 1);
    // Writing the read texture again covers the fields without a check above, such as the update
    // mode, the shader pass and the two bools.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), written);
}

TEST_F(CustomRenderTextureTransferTest, TruncatedOrOversizedDataIsRefusedWithoutACrash)
{
    CustomRenderTexture* texture = MakeFilledTexture();
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);
    const size_t headSize = RenderTexturePart(*texture).size();
    // The last three bytes are the final padding.
    for (size_t size = headSize; size + 3 < written.size(); ++size)
    {
        SCOPED_TRACE(size);
        // A new texture for each length, so zones kept from an earlier read can't affect the
        // check.
        CustomRenderTexture* read = MakeCustomTexture();
        // The cuts keep 0 to 164 bytes of the 168-byte block. The last bool is at offset 164, so
        // even the longest cut lacks a value.
        const std::vector<uint8_t> cut(written.begin(), written.begin() + size);
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, *read).outOfRange);
        EXPECT_LE(read->GetUpdateZones().size(), 2u);
    }
    // The zone count after the 72 bytes of references, colour and modes.
    for (const int32_t count : {INT32_MAX, -1, 3})
    {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bad = written;
        // Only the count changes; the data still holds two zones. With a count of 3, the zones
        // need 108 bytes but 92 follow the count, so the third takes the 20 bytes of the later
        // fields and then runs past the end.
        std::memcpy(bad.data() + headSize + 72, &count, sizeof(count));
        CustomRenderTexture* read = MakeCustomTexture();
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(bad, *read).outOfRange);
        EXPECT_LE(read->GetUpdateZones().size(), 3u);
    }
}

// Zones are written under space 1, the stored current space is patched to 0, and CheckConsistency
// must then bring the zones, the current space and the period into line.
TEST_F(CustomRenderTextureTransferTest, TheConsistencyCheckConvertsZonesAFileLeftInTheOtherSpaceAndClampsThePeriod)
{
    CustomRenderTexture* texture = MakeCustomTexture();
    texture->SetRenderTextureDesc(Desc(256, 128));
    texture->SetUpdateZoneSpace(1);
    CustomRenderTextureUpdateZoneRecord zone;
    zone.size[0] = 0.25f;
    texture->SetUpdateZones(&zone, 1);
    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);
    const size_t headSize = RenderTexturePart(*texture).size();
    // The current space after the references, the colour and three ints; the period after the zone.
    const int32_t current = 0;
    const float period = -3.0f;
    // 68 is 28 bytes up to the colour, 16 for the colour, 12 for the texture reference and 12 for
    // three ints.
    std::memcpy(bytes.data() + headSize + 68, &current, sizeof(current));
    // 112 is the 72 bytes before the count, 4 for the count and 36 for the single zone; a second
    // zone would move the period to 148.
    std::memcpy(bytes.data() + headSize + 112, &period, sizeof(period));

    CustomRenderTexture* read = MakeCustomTexture();
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read).outOfRange);
    EXPECT_EQ(read->GetUpdatePeriod(), -3.0f) << "reading only stores";
    EXPECT_EQ(read->GetUpdateZones()[0].center[0], 0.5f);
    // Cleared first, so that the flag checked at the end can only come from CheckConsistency.
    read->ClearUpdateZonesChanged();
    read->CheckConsistency();
    // Going from space 0 to space 1 multiplies by the width: 0.5 * 256 = 128 for the centre and
    // 0.25 * 256 = 64 for the size.
    EXPECT_EQ(read->GetUpdateZones()[0].center[0], 128.0f);
    EXPECT_EQ(read->GetUpdateZones()[0].size[0], 64.0f);
    EXPECT_EQ(read->GetCurrentUpdateZoneSpace(), 1);
    EXPECT_EQ(read->GetUpdatePeriod(), 0.0f);
    EXPECT_TRUE(read->AreUpdateZonesChanged());
}

// The texture read fuzz target's custom render texture seeds (selector bits 2 and 3, bit 0 the
// swapped order) come from this writer: run this case with QUELT_WRITE_TEXTURE_FUZZ_SEEDS naming the
// corpus folder (Fuzz/Corpus/TextureReadFuzzer).
TEST_F(CustomRenderTextureTransferTest, FuzzSeedsComeFromTheFixtureWriterWhenAsked)
{
    const char* folder = std::getenv("QUELT_WRITE_TEXTURE_FUZZ_SEEDS");
    if (folder == nullptr)
        GTEST_SKIP() << "no seed folder asked for";
    CustomRenderTexture* texture = MakeFilledTexture();
    // 12 is bits 2 and 3 alone; 13 adds bit 0, which also picks the swapped writer in the loop.
    const struct
    {
        const char* name;
        uint8_t selector;
    } seeds[] = {{"custom-binary-zones", 12}, {"custom-swapped-zones", 13}};
    for (const auto& seed : seeds)
    {
        std::vector<uint8_t> bytes = (seed.selector & 1) ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*texture)
                                                         : WriteStoredBytes<BinaryStreamWriteTransfer>(*texture);
        // The selector is the first byte of the seed, so the texture's data starts at the second.
        bytes.insert(bytes.begin(), seed.selector);
        const std::string path = std::string(folder) + "/" + seed.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        // Opening with "wb" replaces an existing seed but creates no folder, so the folder must be
        // there already.
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// The tree describes what the data holds, so the read can tell which of the class's fields are
// absent instead of taking bytes in order as the binary read does.
TEST_F(CustomRenderTextureTransferTest, ATypeCheckedReadOfDataWithoutTheClassesFieldsKeepsTheDefaults)
{
    // Data stored as a plain render texture: the render texture's fields alone.
    RenderTexture plain(kMemTempAlloc, kCreateObjectDefault);
    plain.SetRenderTextureDesc(Desc(48, 24));
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &plain, int32_t(sizeof(plain)));
    // The plain texture's root is given the custom class's name, the same one the read below
    // passes.
    build.TransferRoot(plain, "CustomRenderTexture");
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(plain);

    CustomRenderTexture* texture = MakeCustomTexture();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    // The reader comes from Init and must be attached to the source before TransferRoot pulls data
    // through it; End closes it afterwards.
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(*texture, "CustomRenderTexture");
    reader.End();

    // The width shows that the stored part was really read; the values below are the ones a new
    // custom render texture starts with.
    EXPECT_EQ(texture->GetWidth(), 48);
    EXPECT_EQ(texture->GetInitializationMode(), 2);
    EXPECT_EQ(texture->GetCubemapFaceMask(), -1);
    EXPECT_EQ(texture->GetInitColor(), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(texture->GetShaderPass(), 0);
    EXPECT_TRUE(texture->GetUpdateZones().empty());
}
