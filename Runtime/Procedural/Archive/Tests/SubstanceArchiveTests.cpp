// Substance archives through the binary write and read and the type-tree build, and the package
// data they share: its stored linked binaries, their order and its lifetime past the archive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Owns the archives a test makes and checks that the test leaves no memory behind under the
// substance label.
class SubstanceArchiveTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // Taken before the test makes an archive, so only what the test itself leaves allocated
        // shows up as a difference.
        m_LiveBefore = GetMemoryLabelLiveBytes(kMemSubstance);
    }
    void TearDown() override
    {
        // The archives must go before the comparison, since each holds a reference to package data
        // counted under this label.
        for (SubstanceArchive* archive : m_Archives)
            DestroyObjectInstance(archive);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSubstance), m_LiveBefore);
    }

    // Makes an archive through the type record and fills its package directly, without a read. The
    // reference stays valid until TearDown unless the test destroys the archive itself.
    SubstanceArchive& Make(const std::vector<uint8_t>& package)
    {
        SubstanceArchive* archive = static_cast<SubstanceArchive*>(CreateObjectOfType(SubstanceArchive::GetClassTypeRecord()));
        m_Archives.push_back(archive);
        dynamic_array<uint8_t>& bytes = archive->GetPackageData()->m_PackageData;
        bytes.resize_uninitialized(package.size());
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!package.empty())
            std::memcpy(bytes.data(), package.data(), package.size());
        return *archive;
    }

    static std::vector<uint8_t> Write(SubstanceArchive& archive)
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter target(bytes);
        BinaryStreamWriteTransfer transfer;
        transfer.Init(0, -2, 0).Init(target);
        archive.TransferBinaryWrite(transfer);
        // The writer has to be finished before the bytes are copied out below.
        transfer.GetCache().Finish();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    static bool Read(SubstanceArchive& archive, const std::vector<uint8_t>& stored)
    {
        dynamic_array<uint8_t> bytes;
        bytes.resize_uninitialized(stored.size());
        std::copy(stored.begin(), stored.end(), bytes.begin());
        MemoryCacheReader source(bytes);
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, 0, bytes.size());
        archive.TransferBinaryRead(transfer);
        // Reading too little counts as failure as well: a read that skipped the padding would stop
        // at 13 of 16 bytes for a package of five.
        return !reader.IsOutOfRange() && reader.GetPosition() == bytes.size();
    }

    std::vector<SubstanceArchive*> m_Archives;
    int64_t m_LiveBefore = 0;
};

// Copies into a standard vector, so that the expectations can compare the contents with a literal
// list and print both on failure.
std::vector<uint8_t> BytesOf(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
}

TEST_F(SubstanceArchiveTest, ThePackageIsWrittenAsCountBytesAndPaddingAndReadBackUnchanged)
{
    struct Case
    {
        std::vector<uint8_t> package;
        size_t padding;
    };
    const Case cases[] = {
        {{}, 0},               // an empty package: a count of 0 and nothing after it
        {{1, 2, 3, 4, 5}, 3},  // five bytes and three of padding
        {{9, 8, 7, 6}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.package.size());
        const std::vector<uint8_t> bytes = Write(Make(c.package));
        StoredBytes expected(false);
        // The first count is the empty name's, the second the package's. Five bytes thus give 4 +
        // 4 + 5 + 3 = 16 bytes, four give 12 and none gives 8.
        expected.I32(0).I32(int32_t(c.package.size())).Raw(reinterpret_cast<const char*>(c.package.data()), c.package.size());
        for (size_t i = 0; i < c.padding; ++i)
            expected.U8(0);
        EXPECT_EQ(bytes, expected.Bytes());
        // The copy starts with a byte of its own, so the read must replace the old content, also
        // when the stored package is empty.
        SubstanceArchive& copy = Make({42});
        EXPECT_TRUE(Read(copy, bytes));
        EXPECT_EQ(BytesOf(copy.GetPackageData()->m_PackageData), c.package);
    }
}

TEST_F(SubstanceArchiveTest, ACountPastTheDataIsRefused)
{
    StoredBytes stored(false);
    // The count claims 1073741824 bytes where four follow, so the read has to report that it ran
    // out of range.
    stored.I32(0).I32(1 << 30).Raw("abcd", 4);
    EXPECT_FALSE(Read(Make({}), stored.Bytes()));
}

TEST_F(SubstanceArchiveTest, ThePackageIsDescribedAsAnAlignedVectorOfBytesAfterTheName)
{
    SubstanceArchive& archive = Make({1});
    TypeTree tree;
    TypeTreeBuildTransfer transfer;
    transfer.Init(&tree, 0, &archive, sizeof(SubstanceArchive));
    transfer.BeginField("Base", "SubstanceArchive", &archive, 0);
    archive.TransferTypeTreeBuild(transfer);
    transfer.EndField();
    core::string text;
    TypeTreeIterator::DumpText(tree.Root(), text, 0);
    const std::string dump(text.c_str());
    // 0x4000 (aligned after the field) and 0x8000 (a node below is aligned).
    const size_t field = dump.find("\tm_PackageData Type:vector ByteSize:-1 MetaFlag:49152");
    ASSERT_NE(field, std::string::npos) << dump;
    // A missing name fails here too, because npos is larger than every real position.
    EXPECT_LT(dump.find("\tm_Name Type:string"), field) << dump;
    // The search starts at the package field, so the match has to come after it in the dump and
    // not from the name's own nodes.
    EXPECT_NE(dump.find("\t\t\tdata Type:UInt8 ByteSize:1", field), std::string::npos) << dump;
}

TEST_F(SubstanceArchiveTest, LoadingRecordsTheArchiveAsItsPackagesOwner)
{
    SubstanceArchive& archive = Make({});
    archive.ApplyLoadedState(0);
    EXPECT_EQ(archive.GetPackageData()->m_OwnerInstanceID, archive.GetInstanceID());
}

TEST_F(SubstanceArchiveTest, ThePackageDataOutlivesTheArchiveWhileAMaterialHoldsIt)
{
    SubstanceArchive& archive = Make({5, 6, 7});
    SubstancePackageData* data = archive.GetPackageData();
    // The test plays the material: its reference raises the count to 2, and destroying the archive
    // brings it back to 1.
    data->Retain();
    const uint8_t linked[3] = {1, 2, 3};
    ASSERT_TRUE(data->SaveLinkedData(core::string("proto"), linked, 3));
    DestroyObjectInstance(&archive);
    // Without this, TearDown would destroy the same archive a second time.
    m_Archives.clear();
    EXPECT_EQ(data->GetRefCount(), 1);
    EXPECT_EQ(BytesOf(data->m_PackageData), (std::vector<uint8_t>{5, 6, 7}));
    const SubstanceLinkedBinary* stored = data->FindLinkedData(core::string("proto"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->size, 3u);
    EXPECT_EQ(0, std::memcmp(stored->data, linked, 3));
    // The last reference frees the record, the package bytes and the stored binary; if one stayed,
    // TearDown's comparison would fail.
    data->Release();
}

TEST_F(SubstanceArchiveTest, SavingLinkedDataTwiceKeepsTheFirstAndWarnsEachTime)
{
    SubstancePackageData* data = Make({}).GetPackageData();
    // The two binaries differ in size and content, so the checks at the end can tell which one was
    // kept.
    const uint8_t first[2] = {1, 1}, second[4] = {2, 2, 2, 2};
    ASSERT_TRUE(data->SaveLinkedData(core::string("a"), first, 2));
    // Capturing starts after the first, successful save, so the entries come from the two refused
    // ones.
    LogCapture capture;
    EXPECT_FALSE(data->SaveLinkedData(core::string("a"), second, 4));
    EXPECT_FALSE(data->SaveLinkedData(core::string("a"), second, 4));
    size_t warnings = 0;
    // Each comparison adds 1 or 0, which counts the entries with exactly this text and ignores
    // others.
    for (const CapturedLogEntry& entry : capture.Entries())
        warnings += entry.message == "Trying to save linked substance data to a package that already has it";
    EXPECT_EQ(warnings, 2u);
    const SubstanceLinkedBinary* stored = data->FindLinkedData(core::string("a"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->size, 2u);
    EXPECT_EQ(static_cast<const uint8_t*>(stored->data)[0], 1);
}

TEST_F(SubstanceArchiveTest, PrototypeNamesAreDistinctKeysInByteOrder)
{
    SubstancePackageData* data = Make({}).GetPackageData();
    const uint8_t bytes[1] = {0};
    // "\xC3" sorts after "z" as an unsigned byte; a name sorts before the same name with a digit.
    for (const char* name : {"wood1", "\xC3" "bc", "wood", "z"})
        ASSERT_TRUE(data->SaveLinkedData(core::string(name), bytes, 1));
    std::vector<std::string> order;
    for (const SubstanceLinkedBinary& binary : data->GetLinkedData())
        order.emplace_back(binary.prototypeName.c_str());
    // The names were saved out of order, so this also covers insertion at the front and in the
    // middle. With signed bytes 0xC3 would be -61 and come first. The literal is split because "b"
    // and "c" are hex digits and would otherwise join the escape.
    EXPECT_EQ(order, (std::vector<std::string>{"wood", "wood1", "z", "\xC3" "bc"}));
    EXPECT_TRUE(data->HasLinkedData(core::string("wood")));
    // The search for "woo" ends at "wood", the first larger name, so only the equality check
    // rejects it.
    EXPECT_FALSE(data->HasLinkedData(core::string("woo")));

    data->AddPackedPrototype(core::string("wood1"));
    EXPECT_TRUE(data->IsPrototypePacked(core::string("wood1")));
    // "wood" sorts before the packed "wood1", so the search lands on that entry and must not take
    // the prefix for a match.
    EXPECT_FALSE(data->IsPrototypePacked(core::string("wood")));
    // Set by hand, so that ResetPacking has both parts of a packing run to clear.
    data->m_AssemblyPushed = true;
    data->ResetPacking();
    EXPECT_FALSE(data->m_AssemblyPushed);
    EXPECT_FALSE(data->IsPrototypePacked(core::string("wood1")));
}
