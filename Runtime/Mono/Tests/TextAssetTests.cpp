// Text assets through the binary write and read and the type-tree build: the length, the bytes
// (zero bytes included) and the padding, the empty text, and the field's description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Write and Read are the two halves of a round trip through memory. Assets come from Make and
// belong to the fixture, which destroys them after each test.
class TextAssetTest : public testing::Test
{
protected:
    void SetUp() override { EnsureAllClassesRegistered(); }
    void TearDown() override
    {
        for (TextAsset* asset : m_Assets)
            DestroyObjectInstance(asset);
    }

    // The reference stays valid until TearDown, even when more assets are made, because the list
    // holds pointers.
    TextAsset& Make(const std::string& text)
    {
        TextAsset* asset = static_cast<TextAsset*>(CreateObjectOfType(TextAsset::GetClassTypeRecord()));
        m_Assets.push_back(asset);
        // The size is passed along so that a zero byte does not end the text.
        asset->SetScript(core::string(text.data(), text.size(), kMemString));
        return *asset;
    }

    static std::vector<uint8_t> Write(TextAsset& asset)
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter target(bytes);
        BinaryStreamWriteTransfer transfer;
        transfer.Init(0, -2, 0).Init(target);
        asset.TransferBinaryWrite(transfer);
        // The cached write is finished before the bytes are copied out.
        transfer.GetCache().Finish();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    static bool Read(TextAsset& asset, const std::vector<uint8_t>& stored)
    {
        dynamic_array<uint8_t> bytes;
        bytes.resize_uninitialized(stored.size());
        std::copy(stored.begin(), stored.end(), bytes.begin());
        MemoryCacheReader source(bytes);
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, 0, bytes.size());
        asset.TransferBinaryRead(transfer);
        // Both halves are needed: the first catches reading past the end, the second catches bytes
        // left unread. True therefore means the asset took exactly what was stored.
        return !reader.IsOutOfRange() && reader.GetPosition() == bytes.size();
    }

    std::vector<TextAsset*> m_Assets;
};
} // namespace

TEST_F(TextAssetTest, TheTextIsWrittenAsLengthBytesAndPaddingAndReadBackUnchanged)
{
    // Built with its length of 6; from the literal alone the string would end at the first zero
    // byte and hold just "a".
    const std::string withZeros("a\0b\0\0c", 6);
    struct Case
    {
        std::string text;
        // Zero bytes needed to bring the text to a multiple of four: 5 bytes take 3, 6 take 2, and
        // 0 and 4 take none.
        size_t padding;
    };
    const Case cases[] = {{"hello", 3}, {withZeros, 2}, {"", 0}, {"four", 0}};
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> bytes = Write(Make(c.text));
        // The empty name comes first: its length and nothing else.
        StoredBytes expected(false);
        // For "hello" this makes 4 bytes of name length, 4 of text length, 5 of text and 3 of
        // padding, 16 in all.
        expected.I32(0).I32(int32_t(c.text.size())).Raw(c.text.data(), c.text.size());
        for (size_t i = 0; i < c.padding; ++i)
            expected.U8(0);
        EXPECT_EQ(bytes, expected.Bytes()) << c.text.size();

        // Starts with another text, so that equality below shows the read replaced it, also for
        // the empty case.
        TextAsset& copy = Make("something else");
        EXPECT_TRUE(Read(copy, bytes));
        EXPECT_EQ(std::string(copy.GetScript().data(), copy.GetScript().size()), c.text);
    }
}

TEST_F(TextAssetTest, ALengthPastTheDataIsRefused)
{
    StoredBytes stored(false);
    // The text claims 1000 bytes and only 4 follow.
    stored.I32(0).I32(1000).Raw("abcd", 4);
    EXPECT_FALSE(Read(Make(""), stored.Bytes()));
}

TEST_F(TextAssetTest, TheTextIsDescribedAsAHiddenStringAfterTheName)
{
    TextAsset& asset = Make("text");
    TypeTree tree;
    TypeTreeBuildTransfer transfer;
    transfer.Init(&tree, 0, &asset, sizeof(TextAsset));
    transfer.BeginField("Base", "TextAsset", &asset, 0);
    asset.TransferTypeTreeBuild(transfer);
    transfer.EndField();
    core::string text;
    TypeTreeIterator::DumpText(tree.Root(), text, 0);
    const std::string dump(text.c_str());
    // 0x4000001, and 0x8000 for the aligned "Array" below it (which carries 0x4000 and, like every
    // node below, the flags of its parent).
    const size_t script = dump.find("\tm_Script Type:string ByteSize:-1 MetaFlag:67141633");
    // 67141633 is 0x4008001, the field's 0x4000001 with 0x8000 added. The array's 67125249 is
    // 0x4004001, the same flags with 0x4000.
    ASSERT_NE(script, std::string::npos) << dump;
    // A missing name fails here as well, since find then answers npos, the largest size_t.
    EXPECT_LT(dump.find("\tm_Name Type:string"), script) << dump;
    // The search starts at the script's line, so an array under m_Name cannot match.
    EXPECT_NE(dump.find("\t\tArray Type:Array ByteSize:-1 MetaFlag:67125249 IsArray", script), std::string::npos) << dump;
    EXPECT_NE(dump.find("\t\t\tdata Type:char ByteSize:1 ", script), std::string::npos) << dump;
}
