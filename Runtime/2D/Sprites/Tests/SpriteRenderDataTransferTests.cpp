// The stored form of a sprite's render data: byte-identical round trips in both byte orders, the
// version-1 lists converted into one triangle sub-mesh, and stored geometry that would reach past
// its buffers refused with one error.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/Sprites/SpriteRenderDataTransfer.h"
#include "Runtime/2D/Sprites/Tests/SpriteTestFixture.h"
#include "Runtime/2D/Sprites/Tests/StoredSpriteRenderDataVersion1.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Builds the tree by running the object's own Transfer function, so it describes the layout and
// version that T writes. The root name "Base" is the one ReadTypeChecked passes as well.
template<class T>
TypeTree BuildTree(T& object)
{
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, int32_t(sizeof(T)));
    build.TransferRoot(object, "Base");
    return tree;
}

// Reads bytes against a tree that need not come from T. The version-1 tests rely on this: tree and
// bytes come from an old struct, while the object filled is the current type.
template<class T>
void ReadTypeChecked(const TypeTree& tree, const std::vector<uint8_t>& stored, T& object, uint32_t options = 0)
{
    // The reader takes a dynamic_array, so the vector is copied. The array and the source must
    // both outlive the End call below, because the reader works on them until then.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), options, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, "Base");
    reader.End();
}

// A version-1 sub-mesh, which stored strips as a flag.
struct OldSubMesh
{
    // The defaults describe one quad, six indices over four vertices. The strip flag is 5 and not
    // 1, so a reader that compared it with 1 would miss the strip.
    uint32_t firstByte = 0, indexCount = 6;
    int32_t topology = 0;
    uint32_t firstVertex = 0, vertexCount = 4;
    AABB localAABB = AABB::zero;
    uint32_t isTriStrip = 5;
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version and the order of the calls below are the stored layout: the bytes carry no
        // names, and only the tree built from this function tells a reader what they are.
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
        transfer.Transfer(isTriStrip, "isTriStrip");
    }
};

class SpriteRenderDataStoredForm : public SpriteTest
{
protected:
    // Gives the record one sub-mesh with 4 vertices and 6 indices, which is 12 index bytes. The
    // spoiled rows further down are chosen against exactly these counts.
    static void FillQuad(SpriteRenderData& data)
    {
        data.GenerateQuad(Rectf(3.0f, 7.0f, 100.0f, 50.0f), Vector2f(10.0f, 0.0f), 100.0f);
        data.m_Texture = 0;
        data.m_TextureRect = Rectf(3.0f, 7.0f, 100.0f, 50.0f);
        data.m_SettingsRaw = 0x80000045u;  // packed, rotation 1, tight, and a bit kept unread
        data.m_DownscaleMultiplier = 0.5f;
    }
};
} // namespace

TEST_F(SpriteRenderDataStoredForm, WriteReadWriteGivesTheSameBytesInEitherByteOrder)
{
    SpriteRenderData source;
    FillQuad(source);
    const std::vector<uint8_t> native = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    const std::vector<uint8_t> swapped = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(source);
    // Written again after the swapped write: if that one reversed vertex or index bytes in place
    // without restoring them, this result would differ from the first.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(source), native) << "writing swapped leaves the geometry as it was";

    SpriteRenderData read;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(native, read);
    EXPECT_FALSE(result.outOfRange);
    // Comparing rewritten bytes covers every stored field at once, where field-by-field checks
    // could leave one out.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), native);
    EXPECT_EQ(read.m_SettingsRaw, 0x80000045u);
    EXPECT_TRUE(read.m_UVDirty) << "reading leaves the flags alone";

    SpriteRenderData readSwapped;
    // The byte order is stated both by the transfer type and by the option. The result is then
    // written in native order so that it can be compared with the same reference bytes.
    ReadStoredBytes<SwappedBinaryStreamReadTransfer>(swapped, readSwapped, kTransferSwapByteOrder);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(readSwapped), native);

    // The type tree names the fields in their stored order, settingsRaw before uvTransform.
    SpriteRenderData typed;
    ReadTypeChecked(BuildTree(source), native, typed);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(typed), native);
}

TEST_F(SpriteRenderDataStoredForm, WritingASharedGeometryGivesTheWrittenRecordItsOwn)
{
    SpriteRenderData source;
    FillQuad(source);
    // The copy has to be made before the write, so that both records start on one geometry and the
    // write is what separates them.
    const SpriteRenderData copy(source);
    WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    EXPECT_NE(&source.GetGeometry(), &copy.GetGeometry());
    EXPECT_EQ(copy.GetGeometry().m_VertexData.GetVertexCount(), 4u);
}

TEST_F(SpriteRenderDataStoredForm, VersionOneListsBecomeOneTriangleSubMesh)
{
    OldSpriteRenderData old;
    // The corners run top left, top right, bottom left, bottom right, and each u equals its vertex
    // number, so a vertex that ends up in the wrong place shows in its u.
    const Vector3f corners[4] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    for (int i = 0; i < 4; ++i)
        old.vertices.push_back(OldSpriteVertex{corners[i], Vector2f(float(i), 0.5f)});
    for (uint16_t index : {0, 1, 2, 2, 1, 3})
        old.indices.push_back(index);
    const TypeTree tree = BuildTree(old);
    SpriteRenderData read;
    ReadTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(old), read);
    const SharedMeshGeometry& geometry = read.GetGeometry();
    EXPECT_EQ(geometry.m_VertexData.GetVertexCount(), 4u);
    // The index buffer counts bytes: six 16-bit indices make 12.
    EXPECT_EQ(geometry.m_IndexBuffer.size(), 12u);
    ASSERT_EQ(geometry.m_SubMeshes.size(), 1u);
    EXPECT_EQ(geometry.m_SubMeshes[0].indexCount, 6u);
    EXPECT_EQ(geometry.m_SubMeshes[0].vertexCount, 4u);
    EXPECT_EQ(geometry.m_SubMeshes[0].topology, kPrimitiveTriangles);
    Vector2f uv3;
    // Vertex 3 lies three strides past the channel's start. The value is copied out because the
    // vertex data is plain bytes.
    std::memcpy(&uv3, read.GetGeometry().m_VertexData.GetChannelDataPtr(kVertexChannelTexCoord0) +
        3 * read.GetGeometry().m_VertexData.GetChannelStride(kVertexChannelTexCoord0), sizeof(uv3));
    EXPECT_EQ(uv3.x, 3.0f);
    // This test sets neither value on the old record, so both expectations depend on what a fresh
    // OldSpriteRenderData stores.
    EXPECT_EQ(read.m_SettingsRaw, 0x41u);
    EXPECT_EQ(read.m_TextureRectOffset.y, 6.0f);

    // Vertices without indices keep the geometry the record had (none).
    old.indices.clear();
    // The four vertices are still stored; only the index list is empty. A fresh record is read
    // into, so zero vertices means that the conversion did not take them over alone.
    SpriteRenderData kept;
    ReadTypeChecked(BuildTree(old), WriteStoredBytes<BinaryStreamWriteTransfer>(old), kept);
    EXPECT_EQ(kept.GetGeometry().m_VertexData.GetVertexCount(), 0u);
    EXPECT_TRUE(kept.GetGeometry().m_SubMeshes.empty());
}

TEST_F(SpriteRenderDataStoredForm, GeometryReachingPastItsBuffersIsRefusedWithOneError)
{
    struct Row
    {
        // Serves as the trace label and as the text searched for in the log, so it has to match
        // the wording of the error.
        const char* fault;
        void (*spoil)(SharedMeshGeometry& geometry);
    };
    // Against the quad's 12 index bytes and 4 vertices: one more byte makes 13, 7 indices need 14
    // bytes, first vertex 1 plus 4 ends at 5, and byte 10 is the low byte of the sixth index,
    // which becomes 4 where 3 is the highest allowed.
    const Row rows[] = {
        {"odd byte count", [](SharedMeshGeometry& g) { g.m_IndexBuffer.push_back(0); }},
        {"range passes the index buffer", [](SharedMeshGeometry& g) { g.m_SubMeshes[0].indexCount = 7; }},
        {"vertex range passes", [](SharedMeshGeometry& g) { g.m_SubMeshes[0].firstVertex = 1; }},
        {"index reaches the vertex count", [](SharedMeshGeometry& g) { g.m_IndexBuffer[10] = 4; }},
        {"topology", [](SharedMeshGeometry& g) { g.m_SubMeshes[0].topology = 9; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fault);
        SpriteRenderData source;
        FillQuad(source);
        row.spoil(source.GetGeometry());
        const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
        // Opened after the write, so only messages logged by the read are counted.
        LogCapture capture;
        SpriteRenderData read;
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, read);
        EXPECT_EQ(capture.CountContaining("SpriteRenderData: loaded geometry is invalid"), 1u);
        EXPECT_EQ(capture.CountContaining(row.fault), 1u);
        // One fault empties the whole geometry: vertices, indices and sub-meshes go together, so
        // no part is left that refers to another.
        EXPECT_EQ(read.GetGeometry().m_VertexData.GetVertexCount(), 0u);
        EXPECT_TRUE(read.GetGeometry().m_IndexBuffer.empty());
        EXPECT_TRUE(read.GetGeometry().m_SubMeshes.empty());
    }
}

TEST_F(SpriteRenderDataStoredForm, AnOldSubMeshWithAStripFlagReadsAsAStrip)
{
    // The sub-mesh reader is the meshes' own; sprites meet it in version-1 files too.
    for (uint32_t flag : {5u, 0u})
    {
        SCOPED_TRACE(flag);
        OldSubMesh old;
        old.isTriStrip = flag;
        // Both passes store the same topology, so the difference in the result can only come from
        // the flag.
        old.topology = 1;
        SubMesh read;
        ReadTypeChecked(BuildTree(old), WriteStoredBytes<BinaryStreamWriteTransfer>(old), read);
        EXPECT_EQ(read.topology, flag != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles);
    }
}
