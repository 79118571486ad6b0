// The stored forms of the bundle object and the manifest: their binary bytes field by field and
// the type trees that describe them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleManifest.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

namespace
{
// Little-endian stored values, spelled out.
struct BundleStoredBytes
{
    std::vector<uint8_t> bytes;

    // Returns the builder, as the other methods do, so that calls chain in the order the fields
    // are stored.
    BundleStoredBytes& Int(int32_t value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    BundleStoredBytes& Long(int64_t value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 8);
        return *this;
    }
    // A reference takes 12 bytes: the 4-byte instance ID and 8 zero bytes.
    BundleStoredBytes& Reference(int32_t instanceID) { return Int(instanceID).Long(0); }
    // Writes the length, the characters without a terminator, then zeros up to a multiple of 4.
    // "b" becomes 01 00 00 00 62 00 00 00. The padding is counted from the start of the buffer,
    // not of the text.
    BundleStoredBytes& Text(const std::string& text)
    {
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // Adds no padding, so a single stored bool needs Align after it, while the 16 hash bytes of
    // the manifest need none.
    BundleStoredBytes& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    BundleStoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

// "type name" lines of a tree's fields, indented by depth, with the alignment flag.
void TreeLines(TypeTreeIterator node, int depth, std::string& text)
{
    // Visits the children of the node and not the node itself, so the root's own type and name
    // never appear in the text.
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
    {
        text += std::string(size_t(depth) * 2, ' ') + child.Type() + " " + child.Name();
        if ((child.GetNode().m_MetaFlag & kTransferMetaAlignBytes) != 0)
            text += " (aligned)";
        text += "\n";
        // Only two levels are listed: the fields at depth 0 and their direct children at depth 1.
        // What lies below an "Array" or a PPtr is left out.
        if (depth < 1)
            TreeLines(child, depth + 1, text);
    }
}

// The caller owns the object and must end it with DestroyObjectInstance.
template<class T>
T* Make()
{
    return static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
}
} // namespace

using StoredFormTest = BundleTest;

TEST_F(StoredFormTest, ABundleIsStoredFieldByFieldInItsTableOrder)
{
    AssetBundle* bundle = Make<AssetBundle>();
    // This is the object's own name, stored first. m_AssetBundleName is a separate field further
    // on, so the two get different texts.
    bundle->SetName("b");
    ObjectReference reference;
    reference.m_InstanceID = 7;
    bundle->m_PreloadTable.push_back(reference);
    AssetInfo info{0, 1, reference};
    bundle->m_Container.emplace(core::string("k", kMemString), info);
    bundle->m_MainAsset = info;
    bundle->m_RuntimeCompatibility = 5;
    bundle->m_AssetBundleName.AssignText("name", kMemString);
    bundle->m_Dependencies.emplace_back("dep");
    bundle->m_IsStreamedSceneAssetBundle = true;
    bundle->m_PathFlags = 2;

    BundleStoredBytes expected;
    expected.Text("b");
    // A vector is its element count followed by the elements.
    expected.Int(1).Reference(7);
    // A map is its count, then key and value for each entry. The value is an AssetInfo: preload
    // index 0, size 1, then the reference.
    expected.Int(1).Text("k").Int(0).Int(1).Reference(7);
    // The main asset is a single AssetInfo, so no count precedes it.
    expected.Int(0).Int(1).Reference(7);
    expected.Int(5);
    expected.Text("name");
    expected.Int(1).Text("dep");
    // The bool lands at offset 100, and three zero bytes bring the path flags to offset 104. The
    // whole object takes 108 bytes.
    expected.Byte(1).Align();
    expected.Int(2);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*bundle);
    EXPECT_EQ(written, expected.bytes);

    AssetBundle* read = Make<AssetBundle>();
    ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    // Writing the object that was read must give the same bytes again, which checks all the stored
    // fields without comparing them one by one.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), expected.bytes);
    // RebuildLookups is not called here, so a name query has to work straight after the read.
    EXPECT_TRUE(read->Contains("k"));
    DestroyObjectInstance(read);
    DestroyObjectInstance(bundle);
}

TEST_F(StoredFormTest, TheBundlesTypeTreeNamesItsFieldsAndVersion3)
{
    AssetBundle* bundle = Make<AssetBundle>();
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, bundle, int32_t(sizeof(AssetBundle)));
    build.TransferRoot(*bundle, "AssetBundle");
    // One above the version 2 layout, which lacks m_RuntimeCompatibility. A change to the stored
    // fields shows up in the list below and may need a new version here.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
    std::string text;
    TreeLines(tree.Root(), 0, text);
    // Containers carry the alignment on their "Array" node, as every container of the transfer
    // machinery does.
    EXPECT_EQ(text,
        "string m_Name\n"
        "  Array Array (aligned)\n"
        "vector m_PreloadTable\n"
        "  Array Array (aligned)\n"
        "map m_Container\n"
        "  Array Array (aligned)\n"
        "AssetInfo m_MainAsset\n"
        "  int preloadIndex\n"
        "  int preloadSize\n"
        "  PPtr<Object> asset\n"
        "unsigned int m_RuntimeCompatibility\n"
        "string m_AssetBundleName\n"
        "  Array Array (aligned)\n"
        "vector m_Dependencies\n"
        "  Array Array (aligned)\n"
        "bool m_IsStreamedSceneAssetBundle (aligned)\n"
        "int m_PathFlags\n");
    DestroyObjectInstance(bundle);
}

TEST_F(StoredFormTest, AManifestIsStoredAsItsThreeTablesWithoutPadding)
{
    AssetBundleManifest* manifest = Make<AssetBundleManifest>();
    // The tables refer to a bundle by number: 0 is the key of the name "ab", the one entry among
    // the variants and the key of the info below.
    manifest->m_Names.emplace_back(0, ConstantString("ab"));
    manifest->m_Variants.push_back(0);
    std::pair<int32_t, AssetBundleInfo> info;
    info.first = 0;
    // Sixteen different byte values, so a swapped or reordered hash would show.
    for (uint8_t i = 0; i < 16; ++i)
        info.second.hash.hashData.bytes[i] = i;
    info.second.dependencies.push_back(3);
    manifest->m_Infos.push_back(info);

    BundleStoredBytes expected;
    expected.Text("");
    expected.Int(1).Int(0).Text("ab");
    expected.Int(1).Int(0);
    // The info table starts with its count and the key 0. The hash follows as 16 raw bytes with no
    // length, then the dependencies as a count and the number 3.
    expected.Int(1).Int(0);
    for (uint8_t i = 0; i < 16; ++i)
        expected.Byte(i);
    expected.Int(1).Int(3);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*manifest);
    EXPECT_EQ(written, expected.bytes);

    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, manifest, int32_t(sizeof(AssetBundleManifest)));
    build.TransferRoot(*manifest, "AssetBundleManifest");
    std::string text;
    // The two levels show the tables' container types but not the element types inside them, so
    // the element layout is checked by the bytes above alone.
    TreeLines(tree.Root(), 0, text);
    EXPECT_EQ(text,
        "string m_Name\n"
        "  Array Array (aligned)\n"
        "map AssetBundleNames\n"
        "  Array Array (aligned)\n"
        "set AssetBundlesWithVariant\n"
        "  Array Array (aligned)\n"
        "map AssetBundleInfos\n"
        "  Array Array (aligned)\n");
    DestroyObjectInstance(manifest);
}
