// The billboard asset: sizes and bounds, listeners told of changes and destruction, copy-on-write
// of its block, its shader properties, and its stored form (version 2 round trip, version 1
// rotated images, counts past the data).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/Tests/StoredBillboardLayouts.h"
#include "Runtime/Rendering/Renderers/BillboardCameraParams.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
/// A listener that writes what it hears, with its name, into a shared log.
class BillboardRecordingListener : public BillboardAssetListener
{
public:
    // The node carries a pointer back to this object, which is how the asset reaches the listener,
    // so the object must stay where it is while its node is linked. The log is kept by reference
    // and must outlive the listener. Sharing one log between listeners is what lets a test check
    // the order in which they were told.
    BillboardRecordingListener(const char* name, std::vector<std::string>& log) : m_Name(name), m_Log(log) { m_Node.listener = this; }
    void OnAssetDestroyed() override { m_Log.push_back(m_Name + " destroyed"); }
    void OnAssetChanged() override { m_Log.push_back(m_Name + " changed"); }

    BillboardAssetListenerNode m_Node;

private:
    std::string m_Name;
    std::vector<std::string>& m_Log;
};

class BillboardAssetTest : public RendererTest
{
protected:
    // The asset is reset right after it is made, so a test starts from zero sizes and empty
    // arrays.
    BillboardAsset& MakeAsset()
    {
        BillboardAsset* asset = Make<BillboardAsset>();
        asset->Reset();
        return *asset;
    }
    // Fills in a unit square cut into two triangles along the diagonal from vertex 0 to vertex 2.
    // The counts matter to callers: 4 vertices and 6 indices are what the copy, destruction and
    // stored-size checks below expect.
    static void SetQuad(BillboardAsset& asset)
    {
        const Vector2f vertices[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        asset.SetVertices(vertices, 4);
        asset.SetIndices(indices, 6);
    }
    // Find gives a negative index for a missing property, which must not be passed on to
    // GetVectorAt. The expectation does not stop the test, so a vector of NaN is returned instead:
    // NaN equals nothing, so the caller's comparisons fail as well.
    static Vector4f VectorOf(const ShaderParameterSheet& sheet, int32_t name)
    {
        const int32_t index = sheet.Find(kShaderParamVector, name);
        EXPECT_GE(index, 0);
        return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(NAN, NAN, NAN, NAN);
    }
};

/// The stored form of an asset: its type tree and its bytes.
StoredObject StoreBillboardAsset(BillboardAsset& asset)
{
    // Tree and bytes are both taken from the same asset, so the tree describes exactly the layout
    // that a type-checked read of these bytes will walk.
    StoredObject stored;
    TypeTreeBuildTransfer build;
    build.Init(&stored.tree, 0, &asset, int32_t(sizeof(BillboardAsset)));
    build.TransferRoot(asset, "BillboardAsset");
    stored.bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(asset);
    return stored;
}

// Compares with the few-ulp tolerance of EXPECT_FLOAT_EQ, because some expected values are
// computed from pi and need not match bit for bit.
void ExpectBillboardVector(const Vector4f& actual, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
    EXPECT_FLOAT_EQ(actual.w, w);
}
} // namespace

TEST_F(BillboardAssetTest, BoundsFollowWidthHeightAndBottom)
{
    BillboardAsset& asset = MakeAsset();
    AABB bounds = asset.GetBounds();
    EXPECT_EQ(bounds.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(asset.GetImageCount(), 0);
    EXPECT_EQ(asset.GetVertexCount(), 0);
    EXPECT_EQ(asset.GetIndexCount(), 0);
    EXPECT_EQ(asset.GetMaterial(), 0);
    // Width 2 gives a half extent of 1 on both x and z. Height 4 gives a half extent of 2 on y,
    // and with the bottom at 1 the centre lies at 1 + 2 = 3.
    asset.SetWidth(2.0f);
    asset.SetHeight(4.0f);
    asset.SetBottom(1.0f);
    bounds = asset.GetBounds();
    EXPECT_EQ(bounds.m_Center, Vector3f(0, 3, 0));
    EXPECT_EQ(bounds.m_Extent, Vector3f(1, 2, 1));
}

TEST_F(BillboardAssetTest, SizeChangesTellEveryListenerOnceOldestFirstAndTheSameValueTellsNobody)
{
    BillboardAsset& asset = MakeAsset();
    std::vector<std::string> log;
    BillboardRecordingListener first("first", log), second("second", log);
    asset.AddListener(first.m_Node);
    asset.AddListener(second.m_Node);
    // Setting the value already stored must be silent; the width is 0 after the reset.
    asset.SetWidth(0.0f);
    EXPECT_TRUE(log.empty()) << "width is already 0";
    asset.SetWidth(3.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"first changed", "second changed"}));
    log.clear();
    // The setter compares the new value with the stored one, and NaN differs even from itself.
    // Both calls therefore count as changes: 2 calls times 2 listeners make 4 entries.
    asset.SetHeight(NAN);
    asset.SetHeight(NAN);
    EXPECT_EQ(log.size(), 4u) << "NaN never equals the stored value";
    log.clear();
    // No size changes here, yet the listeners are told: this call is what announces freshly loaded
    // data, since reading itself stays silent.
    asset.ApplyLoadedState(0);
    EXPECT_EQ(log, (std::vector<std::string>{"first changed", "second changed"}));
    log.clear();

    // Arrays, the material and a reset tell nobody; a reset keeps material and listeners.
    SetQuad(asset);
    asset.SetMaterial(42);
    asset.Reset();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(asset.GetMaterial(), 42);
    EXPECT_EQ(asset.GetWidth(), 0.0f);
    EXPECT_EQ(asset.GetVertexCount(), 0);
    // Capacity is checked and not just size, because clearing an array could leave its memory
    // allocated.
    EXPECT_EQ(asset.GetData().vertices.capacity(), 0u) << "a reset frees the arrays";
    asset.SetBottom(1.0f);
    EXPECT_EQ(log.size(), 2u) << "the listeners stay after a reset";

    // A listener that leaves is told nothing more.
    log.clear();
    first.m_Node.Unlink();
    EXPECT_FALSE(first.m_Node.IsLinked());
    asset.SetBottom(2.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"second changed"}));
    // The asset is still alive while the listeners are about to go out of scope, so the remaining
    // node leaves its list first.
    second.m_Node.Unlink();
}

TEST_F(BillboardAssetTest, DestroyingTellsBothListenersInOrderAndLeavesThemUnlinked)
{
    BillboardAsset& asset = MakeAsset();
    std::vector<std::string> log;
    BillboardRecordingListener first("first", log), second("second", log);
    asset.AddListener(first.m_Node);
    asset.AddListener(second.m_Node);
    // Takes a reference to the still empty block. The block is now shared, so the next setter must
    // move the asset to a block of its own instead of writing into this one.
    BillboardAssetData* held = asset.GetSharedData();
    SetQuad(asset);  // the held block stays empty
    // A second reference, this time to the block that holds the quad. The two blocks show that
    // both the one dropped by copying and the one dropped by destruction survive for their holder.
    BillboardAssetData* last = asset.GetSharedData();
    // From here on the asset must not be touched; the checks go through the listeners and the two
    // block pointers alone.
    DestroyNow(&asset);
    EXPECT_EQ(log, (std::vector<std::string>{"first destroyed", "second destroyed"}));
    EXPECT_FALSE(first.m_Node.IsLinked());
    EXPECT_FALSE(second.m_Node.IsLinked());
    // Holders keep the blocks the asset dropped.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->vertices.size(), 0u);
    EXPECT_EQ(last->GetRefCount(), 1);
    EXPECT_EQ(last->vertices.size(), 4u);
    // Each block is down to the test's own reference, so these calls give up the last ones.
    held->Release();
    last->Release();
}

TEST_F(BillboardAssetTest, ChangingAHeldBlockGivesTheAssetAPrivateCopyOfExactSize)
{
    BillboardAsset& asset = MakeAsset();
    SetQuad(asset);
    asset.SetWidth(5.0f);
    // The third rectangle has negative sizes, so the check on the copy also shows that signs are
    // kept.
    const Vector4f images[3] = {Vector4f(0, 0, 1, 1), Vector4f(1, 0, 1, 1), Vector4f(2, 0, -1, -1)};
    asset.SetImageTexCoords(images, 3);
    // The count is 2: one reference for the asset and one for the test, which stands in for a
    // render node.
    BillboardAssetData* node = asset.GetSharedData();
    EXPECT_EQ(node->GetRefCount(), 2);

    const Vector2f triangle[3] = {Vector2f(-1, 0), Vector2f(1, 0), Vector2f(0, 2)};
    // The setter replaces the vertices alone. Width, indices and rectangles must come over from
    // the shared block, which is why the new block has 3 vertices but still 6 indices.
    asset.SetVertices(triangle, 3);
    EXPECT_NE(&asset.GetData(), node);
    EXPECT_EQ(node->GetRefCount(), 1) << "the asset dropped its reference to the shared block";
    ASSERT_EQ(node->vertices.size(), 4u) << "the node's geometry is unchanged";
    EXPECT_EQ(node->vertices[2], Vector2f(1, 1));
    const BillboardAssetData& copy = asset.GetData();
    EXPECT_EQ(copy.GetRefCount(), 1);
    EXPECT_EQ(copy.width, 5.0f);
    EXPECT_EQ(copy.vertices.size(), 3u);
    EXPECT_EQ(copy.indices.size(), 6u);
    EXPECT_EQ(copy.indices.capacity(), 6u) << "a copy holds exactly its elements";
    EXPECT_EQ(copy.imageTexCoords.capacity(), 3u);
    EXPECT_EQ(copy.imageTexCoords[2], Vector4f(2, 0, -1, -1));
    node->Release();

    // Any counts and index values are kept as given; the draws check them.
    const uint16_t outside[3] = {7, 8, 65535};
    asset.SetIndices(outside, 3);
    EXPECT_EQ(asset.GetIndexCount(), 3);
    // A null pointer is accepted together with a count of 0 and empties the array.
    asset.SetIndices(nullptr, 0);
    EXPECT_EQ(asset.GetIndexCount(), 0);
}

TEST_F(BillboardAssetTest, ShaderPropertiesCarryImageCountSizeRectanglesAndTheCameraBasis)
{
    BillboardAsset& asset = MakeAsset();
    const BillboardPropertyNames& names = GetBillboardPropertyNames();
    ShaderParameterSheet sheet(kMemTempAlloc);
    SetBillboardAssetProperties(sheet, asset.GetData());
    ExpectBillboardVector(VectorOf(sheet, names.info), 0, 0, 0, 0);
    EXPECT_LT(sheet.Find(kShaderParamVector, names.imageTexCoords), 0) << "no images, no array";

    Vector4f images[8];
    for (int i = 0; i < 8; ++i)
        images[i] = Vector4f(float(i) / 8, 0, 0.125f, i == 3 ? -1.0f : 1.0f);
    // With 8 images the second part of the info vector is 8 / (2 pi), about 1.27 images per
    // radian, so half a turn spans 4 images. Image 3 was given a negative last component to show
    // that signs reach the sheet.
    asset.SetImageTexCoords(images, 8);
    asset.SetWidth(2.0f);
    asset.SetHeight(3.0f);
    asset.SetBottom(-1.0f);
    sheet.SetVector(names.tangent + 1000, Vector4f(9, 9, 9, 9));  // cleared by the call below
    asset.MakeMaterialProperties(sheet, Matrix4x4f::identity, Vector3f(4, 5, 6));
    EXPECT_FALSE(sheet.HasProperty(names.tangent + 1000));
    ExpectBillboardVector(VectorOf(sheet, names.info), 8, 8 / (2 * std::numbers::pi_v<float>), 0, 0);
    ExpectBillboardVector(VectorOf(sheet, names.size), 2, 3, -1, 0);
    const int32_t array = sheet.Find(kShaderParamVector, names.imageTexCoords);
    ASSERT_GE(array, 0);
    ASSERT_EQ(sheet.GetArraySize(array), 8);
    // The rectangles are compared as raw bytes, so the sheet must hold them in order, tightly
    // packed and unaltered.
    EXPECT_EQ(std::memcmp(sheet.GetValueData(array), images, sizeof(images)), 0);
    // The identity camera looks down +z: tangent (-1, 0, 0), normal (0, 0, 1), heading pi/2.
    ExpectBillboardVector(VectorOf(sheet, names.tangent), -1, 0, 0, 0);
    ExpectBillboardVector(VectorOf(sheet, names.normal), 0, 0, 1, 0);
    ExpectBillboardVector(VectorOf(sheet, names.cameraParams), 4, 5, 6, std::numbers::pi_v<float> / 2);
    // The hash must already match the contents when the call returns. Computing it again from the
    // same contents gives the same value only if it was up to date.
    const uint32_t hash = sheet.GetHash();
    sheet.ComputeHash();
    EXPECT_EQ(sheet.GetHash(), hash) << "the hash was recomputed";
}

TEST_F(BillboardAssetTest, TheStoredFormIsVersion2WithWidthBottomHeightAndFlaggedVectorElements)
{
    BillboardAsset& asset = MakeAsset();
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &asset, int32_t(sizeof(BillboardAsset)));
    build.TransferRoot(asset, "BillboardAsset");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    // One expected node of the type tree, found by its path below the root. The flag fields are
    // masks, so bits named in neither are not checked, and a row with 0 in both checks just the
    // path and type.
    struct Row
    {
        const char* path;
        const char* type;
        uint32_t flags;  // expected among the node's meta flags
        uint32_t absent; // expected not among them
    };
    const Row rows[] = {
        {"m_Name", "string", 0, 0},
        {"width", "float", 0, 0},
        {"bottom", "float", 0, 0},
        {"height", "float", 0, 0},
        {"imageTexCoords", "vector", 0x4000, 0x200000},
        {"imageTexCoords.Array", "Array", 0, 0x200000},
        {"imageTexCoords.Array.data", "Vector4f", 0x200000, 0},
        {"imageTexCoords.Array.data.w", "float", 0, 0x200000},
        {"vertices", "vector", 0x4000, 0x200000},
        {"vertices.Array.data", "Vector2f", 0x200000, 0},
        {"vertices.Array.data.y", "float", 0, 0x200000},
        {"indices", "vector", 0x4000, 0},
        {"indices.Array.data", "UInt16", 0, 0x200000},
        {"material", "PPtr<Material>", 0, 0},
        {"material.m_FileID", "int", 0, 0},
        {"material.m_PathID", "SInt64", 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        // A missing node ends the test here, because the lines below read from it.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        // All the required bits must be present, hence the comparison with the mask itself and not
        // merely with nonzero. A mask of 0 passes for any node.
        EXPECT_EQ(node.GetNode().m_MetaFlag & row.flags, row.flags);
        EXPECT_EQ(node.GetNode().m_MetaFlag & row.absent, 0u);
    }
    // This field belongs to the version 1 layout and must not be written any more.
    EXPECT_TRUE(FindTypeTreeNodeByPath(tree.Root(), "rotated").IsNull());
    // Stored in the order width, bottom, height, then the arrays.
    std::vector<std::string> order;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        order.push_back(child.Name());
    EXPECT_EQ(order, (std::vector<std::string>{"m_Name", "width", "bottom", "height", "imageTexCoords", "vertices",
                         "indices", "material"}));
}

TEST_F(BillboardAssetTest, TheStoredFormRoundTripsByteForByte)
{
    BillboardAsset& stored = MakeAsset();
    stored.SetName("Tree");
    SetQuad(stored);
    const uint16_t odd[3] = {0, 1, 2};  // an odd index count is padded
    stored.SetIndices(odd, 3);
    const Vector4f images[2] = {Vector4f(0, 0, 0.5f, 1), Vector4f(0.5f, 0, -0.5f, -1)};
    stored.SetImageTexCoords(images, 2);
    stored.SetWidth(2.0f);
    stored.SetHeight(4.0f);
    stored.SetBottom(0.5f);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    // Name 4 + 4, three floats 12, images 4 + 32, vertices 4 + 32, indices 4 + 6 + 2, material 12.
    ASSERT_EQ(bytes.size(), 116u);
    // The name takes 8 bytes, its 4-byte length and the 4 letters of "Tree", so the floats lie at
    // 8, 12 and 16. Reading them straight from the bytes catches a swap of bottom and height that
    // a round trip through the same code would hide.
    float width = 0, bottom = 0, height = 0;
    std::memcpy(&width, &bytes[8], 4);
    std::memcpy(&bottom, &bytes[12], 4);
    std::memcpy(&height, &bytes[16], 4);
    EXPECT_EQ(width, 2.0f);
    EXPECT_EQ(bottom, 0.5f);
    EXPECT_EQ(height, 4.0f);

    BillboardAsset& read = MakeAsset();
    // Holding the block makes it shared, so the read has to copy before it fills anything in;
    // otherwise the holder would see its geometry change.
    BillboardAssetData* held = read.GetSharedData();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read).outOfRange);
    EXPECT_EQ(held->vertices.size(), 0u) << "reading into a block a node holds copies it first";
    held->Release();
    EXPECT_STREQ(read.GetName(), "Tree");
    EXPECT_EQ(read.GetVertexCount(), 4);
    EXPECT_EQ(read.GetIndexCount(), 3);
    EXPECT_EQ(read.GetData().imageTexCoords[1], Vector4f(0.5f, 0, -0.5f, -1));
    // Writing the asset that was read compares every stored field at once, including the ones not
    // checked singly above.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);

    // Type-checked against its own tree, the same bytes read the same.
    const StoredObject typed = StoreBillboardAsset(stored);
    BillboardAsset& checked = MakeAsset();
    EXPECT_FALSE(ReadTypeChecked(typed.tree, typed.bytes, checked, 0, nullptr, "BillboardAsset").outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), bytes);
}

TEST_F(BillboardAssetTest, StoredCountsThatAreNegativeOrPastTheDataAreRefused)
{
    BillboardAsset& stored = MakeAsset();
    SetQuad(stored);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(stored);
    // Name 4 (empty), three floats, then the image count at 16 and the vertex count at 20.
    struct Row
    {
        const char* name;
        size_t at;
        int32_t count;
    };
    // The large counts are chosen with overflow in mind. 0x10000000 rectangles of 16 bytes come to
    // 2^32 bytes, which is 0 in 32 bits, so a size computed in 32 bits would seem to fit. A
    // negative count must likewise not turn into a huge unsigned one.
    const Row rows[] = {
        {"a negative image count", 16, -1},
        {"an image count past the data", 16, 0x10000000},
        {"a vertex count one past the data", 20, 12},
        {"a vertex count near the int32 limit", 20, 0x7FFFFFFF},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row damages a fresh copy, so exactly one count is wrong at a time.
        std::vector<uint8_t> bad = bytes;
        std::memcpy(&bad[row.at], &row.count, 4);
        BillboardAsset& read = MakeAsset();
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(bad, read).outOfRange);
        // A refused count must not size an array: at most the four stored vertices may be there.
        // The image array must be empty in every row, since its count is either bad or the
        // original 0.
        EXPECT_LE(read.GetData().vertices.size(), 4u);
        EXPECT_LE(read.GetData().imageTexCoords.size(), 0u);
    }
}

TEST_F(BillboardAssetTest, Version1RotatedBytesNegateTheRectanglesTheyCover)
{
    StoredBillboardAssetVersion1 old = StoredRotatedQuadVersion1();
    // The old object is stored with its own tree, which is how the read below can recognise the
    // older layout; the bytes alone do not describe it.
    const StoredObject stored = StoreObject(old);
    BillboardAsset& read = MakeAsset();
    std::vector<std::string> log;
    BillboardRecordingListener listener("listener", log);
    read.AddListener(listener.m_Node);
    EXPECT_FALSE(ReadTypeChecked(stored.tree, stored.bytes, read, 0, nullptr, "BillboardAsset").outOfRange);
    EXPECT_TRUE(log.empty()) << "reading tells nobody; the loaded state does";
    EXPECT_STREQ(read.GetName(), "OldTree");
    EXPECT_EQ(read.GetWidth(), 2.0f);
    EXPECT_EQ(read.GetBottom(), -0.5f);
    EXPECT_EQ(read.GetHeight(), 3.0f);
    ASSERT_EQ(read.GetImageCount(), 2);
    // The byte covering this rectangle is set, so its sizes 0.5 and 0.25 are negated while its
    // corner stays. The next rectangle keeps positive sizes.
    EXPECT_EQ(read.GetData().imageTexCoords[0], Vector4f(0.0f, 0.0f, -0.5f, -0.25f));
    EXPECT_EQ(read.GetData().imageTexCoords[1], Vector4f(0.5f, 0.0f, 0.5f, 0.25f));
    EXPECT_EQ(read.GetVertexCount(), 4);
    EXPECT_EQ(read.GetIndexCount(), 6);
    // The listener is a local and the asset lives on, so it is unlinked once the log has been
    // checked.
    listener.m_Node.Unlink();

    // Written back, it is current data.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(read);
    BillboardAsset& again = MakeAsset();
    EXPECT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, again).outOfRange);
    EXPECT_EQ(again.GetData().imageTexCoords[0], Vector4f(0.0f, 0.0f, -0.5f, -0.25f));
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(again), bytes);

    // Version 2 data carries no rotated bytes: a second read keeps the signs.
    const StoredObject current = StoreBillboardAsset(again);
    // The target already holds negative sizes. If the conversion ran again for current data, -0.5
    // would come back as 0.5.
    EXPECT_FALSE(ReadTypeChecked(current.tree, current.bytes, again, 0, nullptr, "BillboardAsset").outOfRange);
    EXPECT_EQ(again.GetData().imageTexCoords[0], Vector4f(0.0f, 0.0f, -0.5f, -0.25f));
}
