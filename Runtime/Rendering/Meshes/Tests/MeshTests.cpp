/*
 * Exercises Mesh objects in memory and across their stored form, comparing raw bytes, counts and
 * captured log messages. The lifecycle tests cover creation, clearing, shared geometry,
 * instancing, bounds, skins and ids. The stored-form tests write a source to a byte vector, in
 * some cases patch it or swap its byte order, and read it into another object; older layouts come
 * from small structs declared here, whose type tree tells the type-checked reader how the bytes
 * are laid out. Each LogCapture is created after the setup, so it counts the messages of the step
 * under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Meshes/MeshTransfer.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Returns a copy, not a view, so a snapshot taken before an edit or a read stays comparable
// afterwards. A null data pointer with size 0 gives an empty vector.
std::vector<uint8_t> MeshVertexBytes(const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    return std::vector<uint8_t>(data.GetDataPtr(), data.GetDataPtr() + data.GetDataSize());
}
}

using MeshLifecycle = MeshTestBase;

namespace
{
// The variable exists so that the registration runs during static initialization, before the tests
// start. Googletest takes ownership of the environment, so it must not be deleted here.
testing::Environment* const g_MeshLabelEnvironment = testing::AddGlobalTestEnvironment(new MeshLabelEnvironment());
}

TEST_F(MeshLifecycle, NewMeshHasOneEmptySubMeshAndPendingChanges)
{
    Mesh* mesh = MakeMesh();
    ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
    const SubMesh& subMesh = mesh->GetSubMesh(0);
    // The fields are OR-ed together, so the result is 0 only if every one of them is 0; a single
    // non-zero field fails the check.
    EXPECT_EQ(subMesh.firstByte | subMesh.indexCount | uint32_t(subMesh.topology) | subMesh.firstVertex | subMesh.vertexCount, 0u);
    EXPECT_TRUE(mesh->IsReadable());
    // Masking with both flags and comparing with both requires the two bits together; a plain
    // non-zero test would pass with just one of them set.
    EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), kMeshVertexDataChanged | kMeshIndicesChanged);
    EXPECT_EQ(mesh->GetMeshID(), 0u);
    EXPECT_EQ(mesh->GetSubMeshIndexPointer(0), nullptr);
}

TEST_F(MeshLifecycle, IndexPointerIsNullPastTheBufferAndPrimitiveCountsFollowTopology)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    EXPECT_NE(mesh->GetSubMeshIndexPointer(1), nullptr);
    // The cube's 72 index bytes are 36 16-bit indices, which make 12 triangles over its two
    // sub-meshes.
    EXPECT_EQ(mesh->GetPrimitiveCount(), 12u);
    dynamic_array<SubMesh> subMeshes;
    SubMesh past;
    // 72 is the size of the index buffer, so this is the first offset with no index behind it. The
    // bytes themselves are handed back unchanged, which leaves the sub-mesh record as the only
    // cause of the null pointer.
    past.firstByte = 72;
    subMeshes.push_back(past);
    dynamic_array<uint8_t> indices(mesh->GetGeometry().m_IndexBuffer);
    mesh->SetIndexData(indices, subMeshes);
    EXPECT_EQ(mesh->GetSubMeshIndexPointer(0), nullptr);
    // The limit is exclusive: the cube's highest index is 23, so 24 passes and 23 fails.
    EXPECT_TRUE(mesh->AreIndicesBelow(24));
    EXPECT_FALSE(mesh->AreIndicesBelow(23));
}

TEST_F(MeshLifecycle, ClearKeepsTheChannelsOnlyWhenAskedAndLeavesTheBounds)
{
    for (bool keepLayout : {true, false})
    {
        SCOPED_TRACE(keepLayout);
        Mesh* mesh = MakeMesh();
        MakeCube(*mesh);
        const AABB bounds = mesh->GetBounds();
        mesh->Clear(keepLayout);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        // 0x0B has bits 0, 1 and 3 set: position, normal and first texture coordinate. With
        // keepLayout the mask outlives the vertices, although the data pointer is null in both
        // cases.
        EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), keepLayout ? 0x0Bu : 0u);
        EXPECT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
        // Clearing goes back to one empty sub-mesh, not to none, which matches what a new mesh
        // has.
        ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0u);
        EXPECT_TRUE(mesh->GetGeometry().m_IndexBuffer.empty());
        EXPECT_EQ(mesh->GetBounds().m_Extent.x, bounds.m_Extent.x);
    }
}

TEST_F(MeshLifecycle, EditsCopySharedGeometryAndLeaveTheOtherHolderIntact)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    // The acquired reference belongs to the test and is given back by the Release at the end.
    // While it is held the geometry has two holders, which is what forces the next edit to work on
    // a separate object.
    SharedMeshGeometry* held = mesh->AcquireSharedGeometry();
    const std::vector<uint8_t> before = MeshVertexBytes(*mesh);
    mesh->Clear(false);
    EXPECT_NE(&mesh->GetGeometry(), held);
    // A count of 1 shows that the mesh gave up its own reference when it moved to new geometry;
    // the one left is the test's.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->m_VertexData.GetVertexCount(), 24u);
    EXPECT_EQ(std::memcmp(held->m_VertexData.GetDataPtr(), before.data(), before.size()), 0);
    EXPECT_EQ(held->m_SubMeshes.size(), 2u);
    held->Release();
}

TEST_F(MeshLifecycle, InstantiatingForAnOwnerCopiesOnceAndTakesEmptyMeshesOver)
{
    Mesh* shared = MakeMesh();
    shared->SetName("Crate");
    MakeCube(*shared);
    Mesh* ownerObject = MakeMesh();
    ownerObject->SetName("Owner");

    LogCapture capture;
    Mesh* own = InstantiateMeshForOwner(shared, ownerObject);
    Adopt(own);
    ASSERT_NE(own, shared);
    EXPECT_STREQ(own->GetName(), "Crate Instance");
    EXPECT_EQ(own->GetOwnerInstanceID(), ownerObject->GetInstanceID());
    EXPECT_EQ(MeshVertexBytes(*own), MeshVertexBytes(*shared));
    EXPECT_EQ(own->GetSubMeshCount(), 2u);
    // The message depends on the play state, so the expected count is chosen at run time: none
    // while the world is playing, otherwise exactly one for this call.
    EXPECT_EQ(capture.CountContaining("Instantiating mesh due to calling MeshFilter.mesh during edit mode."),
        IsWorldPlaying() ? 0u : 1u);
    // The instance already carries this owner's id, so asking again returns the same object
    // instead of a copy of the copy.
    EXPECT_EQ(InstantiateMeshForOwner(own, ownerObject), own);

    Mesh* empty = MakeMesh();
    // An empty mesh has nothing to copy, so the same object comes back and takes the owner's name
    // without the \" Instance\" suffix.
    EXPECT_EQ(InstantiateMeshForOwner(empty, ownerObject), empty);
    EXPECT_STREQ(empty->GetName(), "Owner");
}

TEST_F(MeshLifecycle, AbnormalBoundsClearTheMeshEvenWhenEveryValueIsFinite)
{
    Mesh* mesh = MakeMesh();
    mesh->SetName("Far");
    MakeCube(*mesh);
    // 1e20 is a finite float, so a check for infinity or NaN alone would let it through. Its
    // square, 1e40, is beyond the float maximum of about 3.4e38, whereas the square of the 1e18
    // used below, 1e36, still fits.
    mesh->SetBounds(AABB(Vector3f(1e20f, 0, 0), Vector3f(1, 1, 1)));
    LogCapture capture;
    EXPECT_FALSE(mesh->ValidateBounds());
    EXPECT_EQ(capture.CountContaining("Mesh 'Far': abnormal mesh bounds - most likely it has some invalid vertices"), 1u);
    // A failed validation resets the bounds and removes the vertices but keeps the channel layout,
    // as the unchanged mask 0x0B shows.
    EXPECT_EQ(mesh->GetBounds().m_Center.x, 0.0f);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetVertexData().GetChannelMask(), 0x0Bu);

    // The same mesh is used again, now without vertices: the verdict rests on the bounds that were
    // just set, not on the vertex data.
    mesh->SetBounds(AABB(Vector3f(1e18f, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_TRUE(mesh->ValidateBounds());
}

TEST_F(MeshLifecycle, SkinsDeriveTwoAndOneBoneFormsWithoutDividingByZero)
{
    Mesh* mesh = MakeMesh();
    mesh->ResizeVertices(3, 0x01);
    dynamic_array<BoneWeights4>& skin = mesh->GetGeometry().m_Skin;
    skin.resize_initialized(3);
    // The three entries cover the cases of the reduction to two bones. In the first, 0.25 and 0.25
    // are divided by their sum 0.5 and become 0.5 each. In the second the first two weights sum to
    // 0, so the whole weight goes to the first bone, index 4. The third already has a single full
    // weight.
    skin[0] = {{0.25f, 0.25f, 0.5f, 0}, {1, 2, 3, 0}};
    skin[1] = {{0.0f, 0.0f, 1.0f, 0}, {4, 5, 6, 0}};
    skin[2] = {{1.0f, 0.0f, 0, 0}, {7, 0, 0, 0}};
    const BoneWeights2* two = static_cast<const BoneWeights2*>(mesh->GetSkinForBoneCount(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.5f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.5f);
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[1].boneIndex[0], 4);
    const int32_t* one = static_cast<const int32_t*>(mesh->GetSkinForBoneCount(1));
    EXPECT_EQ(one[2], 7);
    // Only the forms with one, two and four bones are asked for elsewhere in this test; a count of
    // 3 has no form and yields null.
    EXPECT_EQ(mesh->GetSkinForBoneCount(3), nullptr);

    // The argument is a bone count, so the highest index, 7, needs at least 8 bones.
    EXPECT_TRUE(mesh->CheckBoneIndices(8));
    EXPECT_FALSE(mesh->CheckBoneIndices(7));
    skin[2].boneIndex[3] = -1;
    EXPECT_TRUE(mesh->CheckBoneIndices(8));  // cached until the derived data goes
    // Changing the skin in place does not refresh what was derived from it, so this call is needed
    // before the new index is noticed. After it, the -1 fails whatever the bone count, even though
    // its weight is 0.
    mesh->ReleaseDerivedSkinData();
    EXPECT_FALSE(mesh->CheckBoneIndices(100));
    EXPECT_FALSE(mesh->CheckBoneIndices(1000));

    Mesh* unskinned = MakeMesh();
    // Without a skin the mesh behaves as if it used bone 0 alone: no bones at all is too few, one
    // is enough.
    EXPECT_FALSE(unskinned->CheckBoneIndices(0));
    EXPECT_TRUE(unskinned->CheckBoneIndices(1));
    EXPECT_EQ(unskinned->GetSkinForBoneCount(4), nullptr);
}

using MeshStoredForm = MeshTestBase;

TEST_F(MeshStoredForm, RawMeshRoundTripsAndEmptyParts)
{
    Mesh* source = MakeMesh();
    source->SetName("Cube");
    MakeCube(*source);
    source->GetGeometry().m_BindPoses.resize_initialized(1, Matrix4x4f::identity);
    source->GetBoneNameHashes().push_back(0xABCD);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);

    Mesh* read = MakeMesh();
    LogCapture capture;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_FALSE(result.outOfRange);
    // Ending exactly at the last byte shows that the reader consumed what the writer produced. A
    // field missing on one side would leave the two positions apart.
    EXPECT_EQ(result.endPosition, stored.size());
    EXPECT_TRUE(capture.Empty());
    EXPECT_STREQ(read->GetName(), "Cube");
    EXPECT_EQ(MeshVertexBytes(*read), MeshVertexBytes(*source));
    ASSERT_EQ(read->GetSubMeshCount(), 2u);
    // The second sub-mesh begins at byte 36, halfway into the 72-byte index buffer, after the 18
    // two-byte indices of the first.
    EXPECT_EQ(read->GetSubMesh(1).firstByte, 36u);
    EXPECT_EQ(read->GetSubMesh(1).localAABB.m_Extent.x, source->GetSubMesh(1).localAABB.m_Extent.x);
    EXPECT_EQ(read->GetGeometry().m_IndexBuffer.size(), 72u);
    EXPECT_EQ(std::memcmp(read->GetGeometry().m_IndexBuffer.data(), source->GetGeometry().m_IndexBuffer.data(), 72), 0);
    EXPECT_EQ(read->GetGeometry().m_BindPoses.size(), 1u);
    EXPECT_EQ(read->GetBoneNameHashes()[0], 0xABCDu);
    EXPECT_EQ(read->GetBounds().m_Extent.y, 0.5f);
    // Written again, the read mesh gives the same bytes.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored);

    // What an empty mesh stores: 16 bytes of blend shapes, 48 of vertex data, 164 of compressed mesh.
    BlendShapeData shapes;
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(shapes).size(), 16u);
    CompressedMesh compressed;
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(compressed).size(), 164u);
    // Name 4, the one default sub-mesh 4 + 44, shapes 16, bind poses 4, hashes 4, root hash 4, four
    // flag bytes 4, index buffer 4, skin 4, vertex data 48, compressed 164, bounds 24, usage 4, two
    // baked arrays 8: 340 (296 of them without the sub-mesh element).
    Mesh* empty = MakeMesh();
    // The 44 bytes of a sub-mesh are five 4-byte fields and a 24-byte box. A field added to the
    // stored mesh changes this total, so the sum above has to be kept in step with it.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*empty).size(), 340u);
}

TEST_F(MeshStoredForm, LoadedGeometryThatFailsItsChecksIsReportedOnceAndCleared)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // breaks a single rule, so the reported fault can be tied to its row.
        void (*spoil)(SharedMeshGeometry&);
        const char* fault;
    };
    // The values sit just past a limit or well beyond it. With 19 indices the second sub-mesh ends
    // at 36 + 19 * 2 = 74, past the 72 bytes. Byte 70 is the low byte of the last 16-bit index,
    // and setting it to 24 names a vertex one past the last, 23. A skin of 23 entries is one short
    // of the 24 vertices.
    const Case cases[] = {
        {"a sub-mesh past the index buffer", [](SharedMeshGeometry& g) { g.m_SubMeshes[1].indexCount = 19; },
            "a sub-mesh range passes the index buffer"},
        {"an index equal to the vertex count", [](SharedMeshGeometry& g) { g.m_IndexBuffer[70] = 24; },
            "an index reaches the vertex count"},
        {"a skin shorter than the vertices", [](SharedMeshGeometry& g) { g.m_Skin.resize_initialized(23); },
            "the skin count is neither 0 nor the vertex count"},
        {"a sub-mesh vertex range past the vertices", [](SharedMeshGeometry& g) { g.m_SubMeshes[0].vertexCount = 100; },
            "a sub-mesh vertex range passes the vertex count"},
        {"a sub-mesh topology past points", [](SharedMeshGeometry& g) { g.m_SubMeshes[1].topology = 6; },
            "a sub-mesh topology is not one of"},
        {"a negative sub-mesh topology", [](SharedMeshGeometry& g) { g.m_SubMeshes[0].topology = -1; },
            "a sub-mesh topology is not one of"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        Mesh* source = MakeMesh();
        source->SetName("Bad");
        MakeCube(*source);
        // The geometry is spoiled in the source and written as it stands; the checks happen on the
        // reading side.
        row.spoil(source->GetGeometry());
        const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
        Mesh* read = MakeMesh();
        LogCapture capture;
        ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
        // Counting all entries as well as the matching one catches a second message about the same
        // mesh, such as one from a later check running on geometry already rejected.
        EXPECT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.CountContaining(std::string("Mesh 'Bad': loaded geometry is invalid (") + row.fault), 1u);
        EXPECT_EQ(read->GetVertexCount(), 0u);
        EXPECT_EQ(read->GetSubMeshCount(), 1u);
        EXPECT_TRUE(read->GetGeometry().m_IndexBuffer.empty());
        EXPECT_TRUE(read->GetGeometry().m_Skin.empty());
        EXPECT_EQ(read->GetBounds().m_Extent.x, 0.0f);
    }
}

TEST_F(MeshStoredForm, BlendShapeChannelsWithBadRangesAreDropped)
{
    // Four deltas (the last names vertex 24 of the cube's 24) and six frames; each row names a
    // channel's frame run and, by its name, the fault it has.
    struct ChannelRow
    {
        const char* name;
        int32_t frameIndex;
        int32_t frameCount;
        const char* fault;
    };
    // Traced through the arrays below: \"frames\" needs frames 5 and 6 of six, \"deltas\" uses
    // frame 2, which ends at 2 + 3 = 5 of four deltas, \"vertex\" uses frame 3, whose deltas 1 to
    // 3 include the one naming vertex 24, and \"weights\" has 100 followed by 100. \"good\" uses
    // deltas 0 to 2 and weights 50 then 100.
    const ChannelRow rows[] = {
        {"good", 0, 2, nullptr},
        {"frames", 5, 2, "its frames pass the frame arrays"},
        {"deltas", 2, 1, "a frame's deltas pass the delta array"},
        {"vertex", 3, 1, "a delta names a vertex past the mesh's vertex count"},
        {"weights", 4, 2, "its full weights do not increase"},
    };
    Mesh* source = MakeMesh();
    MakeCube(*source);
    BlendShapeData& shapes = source->GetBlendShapeData();
    shapes.vertices.resize_initialized(4);
    // The mesh has vertices 0 to 23, so 24 is the smallest index out of range. The other three
    // deltas must stay in range, or the good channel would be dropped too.
    shapes.vertices[3].index = 24;
    const uint32_t frames[6][2] = {{0, 2}, {0, 3}, {2, 3}, {1, 3}, {0, 1}, {0, 1}};  // firstVertex, vertexCount
    const float weights[6] = {50, 100, 100, 100, 100, 100};
    for (int f = 0; f < 6; ++f)
    {
        MeshBlendShape frame;
        frame.firstVertex = frames[f][0];
        frame.vertexCount = frames[f][1];
        shapes.shapes.push_back(frame);
        shapes.fullWeights.push_back(weights[f]);
    }
    for (const ChannelRow& row : rows)
    {
        MeshBlendShapeChannel channel;
        channel.name = row.name;
        channel.frameIndex = row.frameIndex;
        channel.frameCount = row.frameCount;
        shapes.channels.push_back(channel);
    }
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);

    Mesh* read = MakeMesh();
    LogCapture capture;
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    const dynamic_array<MeshBlendShapeChannel>& channels = read->GetBlendShapeData().channels;
    // Asserted, not merely expected, because the next line reads element 0.
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_STREQ(channels[0].name.c_str(), "good");
    for (const ChannelRow& row : rows)
    {
        // A null fault marks the row that must survive, so it has no message to look for.
        if (row.fault == nullptr)
            continue;
        SCOPED_TRACE(row.name);
        EXPECT_EQ(capture.CountContaining(std::string("Blend shape channel '") + row.name + "' dropped: " + row.fault), 1u);
    }
    // The mesh itself is sound and keeps its geometry.
    EXPECT_EQ(read->GetVertexCount(), 24u);
}

TEST_F(MeshStoredForm, TheOtherByteOrderReadsBackTheSameCube)
{
    Mesh* source = MakeMesh();
    MakeCube(*source);
    const std::vector<uint8_t> native = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    const std::vector<uint8_t> swapped = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*source);
    // Guards the rest of the test: if both writers gave the same bytes, reading them back would
    // say nothing about swapping.
    EXPECT_NE(native, swapped);
    // The writer leaves the mesh as it was.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*source), native);

    Mesh* read = MakeMesh();
    LogCapture capture;
    // The bytes carry the opposite order, so the reader has to be the swapping one as well.
    // Comparing vertex and index bytes shows that multi-byte values came back in native order.
    ReadStoredBytes<SwappedBinaryStreamReadTransfer>(swapped, *read);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(MeshVertexBytes(*read), MeshVertexBytes(*source));
    EXPECT_EQ(std::memcmp(read->GetGeometry().m_IndexBuffer.data(), source->GetGeometry().m_IndexBuffer.data(), 72), 0);
    EXPECT_EQ(read->GetSubMesh(1).firstByte, 36u);
}

namespace
{
// The oldest stored sub-mesh: version 1, with the strip flag after the other fields.
struct VersionOneSubMesh
{
    uint32_t firstByte = 0, indexCount = 6, topology = 0, firstVertex = 0, vertexCount = 4;
    AABB localAABB = AABB::zero;
    // The topology above is stored as 0, so a strip in the result can come only from this flag. A
    // value of 7 shows that the flag need not be exactly 1.
    uint32_t isTriStrip = 7;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes in ahead of the fields. The order of the calls after it is the stored
        // order, both in the type tree and in the written bytes, so it must not be rearranged.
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

// Reads `object` type-checked from `stored`, laid out as `tree` says.
template<class T>
void ReadTypeChecked(const TypeTree& tree, const std::vector<uint8_t>& stored, T& object, const char* rootName,
    uint32_t options)
{
    // The bytes are copied into a dynamic_array for the MemoryCacheReader, and the array is
    // declared first so that it outlives the reader and the transfer that use it.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    // Init ties the transfer to the tree and returns its block reader, which must be attached to
    // the byte source before TransferRoot pulls data through it. End closes the reader once the
    // object is complete.
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), options, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, rootName);
    reader.End();
}
}

TEST_F(MeshStoredForm, TypeCheckedReadsTakeOldSubMeshesAndTheOtherByteOrder)
{
    VersionOneSubMesh old;
    TypeTree oldTree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    // The build transfer walks the object's own Transfer method and records names and types, so
    // the tree matches the bytes written from the same struct.
    build.Init(&oldTree, 0, &old, int32_t(sizeof(old)));
    build.TransferRoot(old, "SubMesh");
    SubMesh subMesh;
    ReadTypeChecked(oldTree, WriteStoredBytes<BinaryStreamWriteTransfer>(old), subMesh, "SubMesh", 0);
    // The old record held topology 0 and a non-zero strip flag; the two together become the strip
    // topology, while the counts come over unchanged.
    EXPECT_EQ(subMesh.topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(subMesh.indexCount, 6u);
    EXPECT_EQ(subMesh.vertexCount, 4u);

    Mesh* source = MakeMesh();
    MakeCube(*source);
    TypeTree meshTree(kMemTempAlloc);
    TypeTreeBuildTransfer meshBuild;
    meshBuild.Init(&meshTree, 0, source, int32_t(sizeof(Mesh)));
    meshBuild.TransferRoot(*source, "Mesh");
    Mesh* read = MakeMesh();
    LogCapture capture;
    // The tree describes fields, not byte order, so one built from the native mesh also fits the
    // swapped bytes. The option is what tells the reader to swap them.
    ReadTypeChecked(meshTree, WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*source), *read, "Mesh",
        kTransferSwapByteOrder);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(MeshVertexBytes(*read), MeshVertexBytes(*source));
    ASSERT_EQ(read->GetGeometry().m_IndexBuffer.size(), 72u);
    EXPECT_EQ(std::memcmp(read->GetGeometry().m_IndexBuffer.data(), source->GetGeometry().m_IndexBuffer.data(), 72), 0);
    EXPECT_EQ(read->GetSubMesh(1).firstByte, 36u);
}

namespace
{
// A compressed mesh as stored by a writer that had no compressed record.
struct CompressedMeshWithoutRecord
{
    core::string m_Name{kMemString};
    // A non-zero value marks the mesh as compressed, which makes the reader look for the
    // compressed record that this struct does not store.
    uint8_t m_MeshCompression = 2;

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(8);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_MeshCompression, "m_MeshCompression");
    }
};
}

// Without a stored "m_CompressedMesh" there is nothing to decompress: the mesh keeps the geometry
// it had instead of taking an empty one.
TEST_F(MeshStoredForm, ATypeCheckedCompressedMeshWithoutItsRecordKeepsTheGeometry)
{
    CompressedMeshWithoutRecord stored;
    stored.m_Name = "Kept";
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &stored, int32_t(sizeof(stored)));
    build.TransferRoot(stored, "Mesh");

    Mesh* read = MakeMesh();
    // The target is filled first, because on an empty mesh keeping the old geometry and taking an
    // empty one would look the same.
    MakeCube(*read);
    const std::vector<uint8_t> before = MeshVertexBytes(*read);
    LogCapture capture;
    ReadTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(stored), *read, "Mesh", 0);
    EXPECT_TRUE(capture.Empty());
    // The name and the compression value prove that the read took place, so the unchanged geometry
    // is not merely the result of nothing being read.
    EXPECT_STREQ(read->GetName(), "Kept");
    EXPECT_EQ(read->GetMeshCompression(), 2);
    ASSERT_EQ(read->GetVertexCount(), 24u);
    EXPECT_EQ(MeshVertexBytes(*read), before);
    EXPECT_EQ(read->GetGeometry().m_IndexBuffer.size(), 72u);
    EXPECT_EQ(read->GetSubMeshCount(), 2u);
}

namespace
{
// A mesh as stored at version 5: per-channel arrays instead of the vertex data.
struct VersionFiveMesh
{
    core::string m_Name{kMemString};
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<Vector2f> m_UV;
    dynamic_array<Vector3f> m_Normals;
    // Extents of 1 differ from the zero extents of a cleared mesh, so the bounds check in the
    // first test using this struct shows that the stored box was taken.
    AABB m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_SubMeshes, "m_SubMeshes");
        transfer.Transfer(m_IndexBuffer, "m_IndexBuffer");
        // Each channel is an array with its own length, so the lengths may differ from each other;
        // the tests use an empty and a short one.
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_LocalAABB, "m_LocalAABB");
    }
};
}

TEST_F(MeshStoredForm, VersionFiveChannelArraysBecomeVertexData)
{
    VersionFiveMesh old;
    old.m_Name = "Old";
    old.m_Vertices.push_back(Vector3f(1, 2, 3));
    old.m_Vertices.push_back(Vector3f(4, 5, 6));
    old.m_Vertices.push_back(Vector3f(7, 8, 9));
    // Two coordinates for three vertices, and no normals at all, cover a short and an absent
    // channel in one mesh.
    old.m_UV.push_back(Vector2f(0.25f, 0.5f));
    old.m_UV.push_back(Vector2f(0.75f, 1.0f));
    SubMesh subMesh;
    subMesh.indexCount = 3;
    subMesh.vertexCount = 3;
    old.m_SubMeshes.push_back(subMesh);
    // Read as little-endian 16-bit values, the six bytes are the indices 0, 1 and 2.
    for (uint8_t byte : {0, 0, 1, 0, 2, 0})
        old.m_IndexBuffer.push_back(byte);
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &old, int32_t(sizeof(old)));
    build.TransferRoot(old, "Mesh");

    Mesh* read = MakeMesh();
    LogCapture capture;
    ReadTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(old), *read, "Mesh", 0);
    EXPECT_TRUE(capture.Empty());
    EXPECT_STREQ(read->GetName(), "Old");
    ASSERT_EQ(read->GetVertexCount(), 3u);
    // 0x09 is bits 0 and 3, position and first texture coordinate. The empty normal array adds no
    // channel, so bit 1 stays clear.
    EXPECT_EQ(read->GetVertexData().GetChannelMask(), 0x09u);
    VertexData& data = read->GetGeometry().m_VertexData;
    float position[3];
    // Steps two strides from the channel's start to reach the third vertex, whose z was stored as
    // 9. Copying with memcpy avoids reading floats through a byte pointer.
    std::memcpy(position, data.GetChannelDataPtr(kVertexChannelVertex) + 2 * data.GetChannelStride(0), 12);
    EXPECT_EQ(position[2], 9.0f);
    float uv[2];
    std::memcpy(uv, data.GetChannelDataPtr(kVertexChannelTexCoord0) + data.GetChannelStride(3), 8);
    EXPECT_EQ(uv[0], 0.75f);
    // The third vertex has no stored coordinate and keeps what the resize gave it.
    std::memcpy(uv, data.GetChannelDataPtr(kVertexChannelTexCoord0) + 2 * data.GetChannelStride(3), 8);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(read->GetBounds().m_Extent.x, 1.0f);
}

TEST_F(MeshLifecycle, LoadCompletionGivesDistinctIdsThatReleaseReturns)
{
    Mesh* first = MakeMesh();
    Mesh* second = MakeMesh();
    EXPECT_EQ(first->GetMeshID(), 0u);
    // An id is given on load completion, not on construction; 0 means the mesh has none.
    first->ApplyLoadedState(0);
    second->ApplyLoadedState(0);
    const uint32_t firstID = first->GetMeshID();
    EXPECT_NE(firstID, 0u);
    EXPECT_NE(second->GetMeshID(), firstID);
    // Completing a load a second time must keep the id, or users holding the first one would refer
    // to nothing.
    first->ApplyLoadedState(0);
    EXPECT_EQ(first->GetMeshID(), firstID);
    first->ReleaseBeforeDestroy();
    EXPECT_EQ(first->GetMeshID(), 0u);
    Mesh* third = MakeMesh();
    third->ApplyLoadedState(0);
    // The second mesh still holds its id, so the one handed out here can only be the id the first
    // mesh gave back.
    EXPECT_EQ(third->GetMeshID(), firstID);
}

TEST_F(MeshStoredForm, CollisionUsageWithoutAPhysicsModuleWarnsOnce)
{
    Mesh* source = MakeMesh();
    source->SetName("Collider");
    MakeCube(*source);
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    // The usage flags are the last word before the two empty baked arrays.
    const int32_t convexAndTriangles = 2 | 4;
    // Each empty array is a 4-byte count of 0, so the flags begin 4 + 4 + 4 = 12 bytes before the
    // end. A field stored after them would move this offset. Both usages are set at once, yet a
    // single warning is expected.
    std::memcpy(stored.data() + stored.size() - 12, &convexAndTriangles, 4);
    Mesh* read = MakeMesh();
    LogCapture capture;
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.CountContaining("Mesh 'Collider': no physics module, collision meshes are not created"), 1u);
    EXPECT_EQ(read->GetVertexCount(), 24u);
}

TEST_F(MeshStoredForm, ABlendShapedMeshRoundTripsItsShapes)
{
    Mesh* source = MakeMesh();
    MakeCube(*source);
    BlendShapeData& shapes = source->GetBlendShapeData();
    for (uint32_t i = 0; i < 3; ++i)
    {
        BlendShapeVertex delta;
        delta.vertex = Vector3f(float(i), 0.5f, -1.0f);
        delta.normal = Vector3f(0, float(i), 0);
        // Gives the vertex indices 0, 7 and 14, all below the cube's 24, so the load checks have
        // no reason to drop the channel.
        delta.index = i * 7;
        shapes.vertices.push_back(delta);
    }
    // First delta and delta count of each frame: the first takes delta 0, the second takes deltas
    // 1 and 2, so the three are used up without overlap.
    const uint32_t frames[2][2] = {{0, 1}, {1, 2}};
    for (const auto& range : frames)
    {
        MeshBlendShape frame;
        frame.firstVertex = range[0];
        frame.vertexCount = range[1];
        frame.hasNormals = true;
        shapes.shapes.push_back(frame);
    }
    // The full weights have to increase from frame to frame within a channel; 40 then 100 does,
    // and equal values would get the channel dropped.
    shapes.fullWeights.push_back(40.0f);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    channel.name = "Smile";
    channel.nameHash = 0x1234;
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);

    Mesh* read = MakeMesh();
    LogCapture capture;
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(MeshVertexBytes(*read), MeshVertexBytes(*source));
    const BlendShapeData& back = read->GetBlendShapeData();
    ASSERT_EQ(back.vertices.size(), 3u);
    ASSERT_EQ(back.shapes.size(), 2u);
    ASSERT_EQ(back.channels.size(), 1u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(back.vertices[i].vertex, shapes.vertices[i].vertex);
        EXPECT_EQ(back.vertices[i].normal, shapes.vertices[i].normal);
        EXPECT_EQ(back.vertices[i].index, shapes.vertices[i].index);
    }
    EXPECT_EQ(back.shapes[1].firstVertex, 1u);
    EXPECT_EQ(back.shapes[1].vertexCount, 2u);
    EXPECT_TRUE(back.shapes[1].hasNormals);
    EXPECT_STREQ(back.channels[0].name.c_str(), "Smile");
    EXPECT_EQ(back.channels[0].nameHash, 0x1234u);
    EXPECT_EQ(back.channels[0].frameCount, 2);
    // The extra parentheses around the second argument keep the preprocessor from splitting the
    // macro call at the comma inside the braces.
    EXPECT_EQ(std::vector<float>(back.fullWeights.begin(), back.fullWeights.end()), (std::vector<float>{40.0f, 100.0f}));
    // Written again, the read mesh gives the same bytes.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), stored);
}

TEST_F(MeshStoredForm, ASixChannelVertexDataRecordReadsAsTheCube)
{
    // The cube with a tangent, stored, then its vertex data rewritten in the six-record form: the
    // records of texcoord2 and texcoord3 left out, so the sixth record is the tangent.
    Mesh* source = MakeMesh();
    MakeCube(*source);
    // 0x8B is the cube's 0x0B plus bit 7, the tangent. The vertex count stays 24.
    source->ResizeVertices(24, 0x8B);
    VertexData& data = source->GetGeometry().m_VertexData;
    const float tangent[4] = {1, 0, 0, -1};
    for (uint32_t v = 0; v < 24; ++v)
        std::memcpy(data.GetChannelDataPtr(kVertexChannelTangent) + v * data.GetChannelStride(7), tangent, 16);
    std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*source);
    // The vertex data starts with the channel mask, the vertex count and the number of channel
    // records. The three words together serve as a search pattern, which spares the test from
    // computing the size of everything stored before them.
    const uint32_t head[3] = {0x8B, 24, 8};
    size_t at = 0;
    for (; at + sizeof(head) <= stored.size(); at += 4)
        if (std::memcmp(stored.data() + at, head, sizeof(head)) == 0)
            break;
    // If the pattern is not found, the loop ends with too few bytes left and this stops the test
    // before anything is patched.
    ASSERT_LT(at + sizeof(head), stored.size());
    const uint32_t six = 6;
    std::memcpy(stored.data() + at + 8, &six, 4);
    const size_t records = at + 12;
    // Records are 4 bytes each and follow the three header words. Removing numbers 5 and 6,
    // counted from 0, takes out 8 bytes and moves the tangent from place 7 to place 5, in line
    // with the count of 6 written above.
    stored.erase(stored.begin() + std::ptrdiff_t(records + 5 * 4), stored.begin() + std::ptrdiff_t(records + 7 * 4));

    Mesh* read = MakeMesh();
    LogCapture capture;
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(read->GetVertexData().GetChannelMask(), 0x8Bu);
    EXPECT_EQ(read->GetVertexData().GetChannel(kVertexChannelTangent).dimension, 4);
    EXPECT_EQ(MeshVertexBytes(*read), MeshVertexBytes(*source));
    EXPECT_EQ(read->GetSubMeshCount(), 2u);
}

TEST_F(MeshStoredForm, TheCubeStoredAsVersionFiveArraysReadsAsTheRawCube)
{
    Mesh* cube = MakeMesh();
    MakeCube(*cube);
    VersionFiveMesh old;
    // The arrays may stay uninitialized here because GetVertices and the loop below fill all 24
    // elements.
    old.m_Vertices.resize_uninitialized(24);
    cube->GetVertices(old.m_Vertices.data());
    old.m_Normals.resize_uninitialized(24);
    old.m_UV.resize_uninitialized(24);
    const VertexData& data = cube->GetVertexData();
    for (uint32_t v = 0; v < 24; ++v)
    {
        // The cube's vertices are interleaved with a stride of 32 bytes: 12 for the position, 12
        // for the normal and 8 for the coordinate. The channel offset selects the field within one
        // vertex.
        std::memcpy(&old.m_Normals[v], data.GetDataPtr() + v * 32 + data.GetChannel(1).offset, 12);
        std::memcpy(&old.m_UV[v], data.GetDataPtr() + v * 32 + data.GetChannel(3).offset, 8);
    }
    old.m_SubMeshes = dynamic_array<SubMesh>(cube->GetGeometry().m_SubMeshes, kMemDynamicArray);
    old.m_IndexBuffer = dynamic_array<uint8_t>(cube->GetGeometry().m_IndexBuffer, kMemDynamicArray);
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &old, int32_t(sizeof(old)));
    build.TransferRoot(old, "Mesh");

    Mesh* read = MakeMesh();
    LogCapture capture;
    ReadTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(old), *read, "Mesh", 0);
    EXPECT_TRUE(capture.Empty());
    EXPECT_EQ(read->GetVertexData().GetChannelMask(), 0x0Bu);
    // With all three arrays at full length, the rebuilt vertex data must equal the interleaved
    // original byte for byte, layout included.
    EXPECT_EQ(MeshVertexBytes(*read), MeshVertexBytes(*cube));
    ASSERT_EQ(read->GetSubMeshCount(), 2u);
    EXPECT_EQ(std::memcmp(read->GetGeometry().m_IndexBuffer.data(), cube->GetGeometry().m_IndexBuffer.data(), 72), 0);
}
