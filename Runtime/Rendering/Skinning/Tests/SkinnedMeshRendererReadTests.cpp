// The skinned renderer's stored form: the binary fields after the Renderer part, the round trip,
// the type tree, the type-checked read of an old layout through the field renames, the remap order
// and records cut short or with counts past their bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Rendering/Meshes/MeshTransferTypes.h"
#include "Runtime/Rendering/Renderers/MeshReference.h"
#include "Runtime/Rendering/Skinning/Tests/SkinnedRendererTestFixture.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

namespace
{
/// The skinned fields as the record spells them.
struct SpelledSkinnedFields
{
    // These defaults describe a freshly made renderer, and the round-trip test compares them with
    // the bytes such a renderer writes. A changed default in the component has to be changed here
    // too. Motion vectors and the dirty flag start at 1, the rest at zero or empty.
    int32_t quality = 0;
    uint8_t updateWhenOffscreen = 0;
    uint8_t skinnedMotionVectors = 1;
    int32_t mesh = 0;
    // Object references are held as plain instance IDs, with 0 for none. A 0 among the bones still
    // takes up its slot.
    std::vector<int32_t> bones;
    std::vector<float> weights;
    int32_t rootBone = 0;
    float aabb[6] = {0, 0, 0, 0, 0, 0};
    uint8_t dirtyAABB = 1;
};

// Spells the expected bytes by hand instead of through the renderer's own transfer, so a field
// that moves, changes width or loses its padding shows up as a mismatch. With both arrays empty
// the tail is 8 + 12 + 4 + 4 + 12 + 24 + 4 = 68 bytes.
std::vector<uint8_t> SpellSkinnedTail(const SpelledSkinnedFields& f)
{
    StoredBytes bytes(false);
    // Quality takes 4 bytes and the two flags 2 more; the padding then brings the mesh reference
    // to offset 8. The test of cut records counts on this when it works out where the bone count
    // lies.
    bytes.I32(f.quality).U8(f.updateWhenOffscreen).U8(f.skinnedMotionVectors).Pad();
    // A stored reference is 12 bytes: a 4-byte file ID, which carries the instance ID here, and an
    // 8-byte path ID left at zero.
    bytes.I32(f.mesh).Value(int64_t(0));
    bytes.I32(int32_t(f.bones.size()));
    for (int32_t bone : f.bones)
        bytes.I32(bone).Value(int64_t(0));
    // The bones are 12 bytes long, so the padding adds nothing here; it marks the place where the
    // layout aligns.
    bytes.Pad();
    bytes.I32(int32_t(f.weights.size()));
    for (float weight : f.weights)
        bytes.Value(weight);
    bytes.Pad();
    bytes.I32(f.rootBone).Value(int64_t(0));
    for (float value : f.aabb)
        bytes.Value(value);
    // One flag byte and three bytes of padding end the record. Those three bytes are why the test
    // of cut records stops its cuts short of the full length.
    bytes.U8(f.dirtyAABB).Pad();
    return bytes.Bytes();
}

// Walks the tree depth first, parent before children, and adds one line per node: a space for each
// level, the type, the name, the flags in hex if there are any, and the byte size. A file ID two
// levels down becomes "  int m_FileID 0x1 4".
void DescribeSkinnedLayout(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    const TypeTreeNode& data = node.GetNode();
    // Stays an empty string for a node without flags, so that its line has no flag column at all.
    // The longest text, \" 0x\" with eight digits and the terminator, needs 12 of the 32
    // characters.
    char flags[32] = "";
    if (data.m_MetaFlag != 0)
        std::snprintf(flags, sizeof(flags), " 0x%x", data.m_MetaFlag);
    lines.push_back(std::string(size_t(depth), ' ') + node.Type() + " " + node.Name() + flags + " " +
        std::to_string(data.m_ByteSize));
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        DescribeSkinnedLayout(child, depth + 1, lines);
}

/// A layout of an older writer: the mesh under its old name, a quality, no other skinned field.
struct StoredSkinnedRendererWithLodMesh
{
    int32_t quality = 0;
    StoredReference<MeshReferenceNames> lodMesh;

    // Gives the same type name as the real renderer, because the field renames are registered
    // under that class name.
    static const char* GetTypeString() { return "SkinnedMeshRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(quality, "m_Quality");
        // The current layout calls this field m_Mesh. A type-checked read can fill the mesh from
        // it only through the registered rename.
        transfer.Transfer(lodMesh, "m_LodMesh");
    }
};
} // namespace

class SkinnedRendererReadTest : public SkinnedRendererTestFixture
{
protected:
    /// A renderer with every skinned field away from its default.
    SkinnedMeshRenderer& MakeFilledRenderer(SpelledSkinnedFields& spelled)
    {
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
        Mesh& mesh = MakeCubeMesh(false);
        std::vector<Vector3f> deltas(mesh.GetVertexCount(), Vector3f(0.0f, 0.1f, 0.0f));
        // Two channels are needed so that weight index 1, set further down, is inside the mesh's
        // channels.
        for (const char* name : {"A", "B"})
            mesh.AddBlendShapeFrame(name, 100.0f, std::span<const Vector3f>(deltas.data(), deltas.size()),
                std::span<const Vector3f>(), std::span<const Vector3f>());
        // The mesh has to be set before the blend-shape weight: the setter refuses an index
        // outside the channels of the current mesh.
        renderer.SetMesh(&mesh);
        Transform& root = MakeTransformNode("Root", nullptr);
        Transform& bone = MakeTransformNode("Bone", &root);
        // The empty middle bone checks that a missing bone is written as a zero reference and not
        // dropped, which would shift the bones after it.
        const int32_t bones[3] = {root.GetInstanceID(), 0, bone.GetInstanceID()};
        renderer.SetBones(bones, 3);
        renderer.SetRootBone(&root);
        renderer.SetQuality(4);
        renderer.SetUpdateWhenOffscreen(true);
        renderer.SetSkinnedMotionVectors(false);
        renderer.SetBlendShapeWeight(1, 33.5f);
        // Setting the bounds also clears the dirty flag, hence the 0 spelled for it below.
        renderer.SetLocalAABB(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)));

        spelled.quality = 4;
        spelled.updateWhenOffscreen = 1;
        spelled.skinnedMotionVectors = 0;
        spelled.mesh = mesh.GetInstanceID();
        spelled.bones = {root.GetInstanceID(), 0, bone.GetInstanceID()};
        // Setting weight 1 alone grew the array to both channels, so a zero for channel 0 comes
        // first.
        spelled.weights = {0.0f, 33.5f};
        spelled.rootBone = root.GetInstanceID();
        const float aabb[6] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
        std::copy(aabb, aabb + 6, spelled.aabb);
        spelled.dirtyAABB = 0;
        return renderer;
    }
};

TEST_F(SkinnedRendererReadTest, TheSkinnedFieldsFollowTheRendererPartAndSurviveARoundTrip)
{
    SkinnedMeshRenderer& fresh = MakeSkinnedRenderer();
    const std::vector<uint8_t> defaults = WriteStoredBytes<BinaryStreamWriteTransfer>(fresh);
    const std::vector<uint8_t> defaultTail = SpellSkinnedTail(SpelledSkinnedFields{});
    ASSERT_GE(defaults.size(), defaultTail.size());
    // The Renderer part in front has no spelled form here, so the tail is compared from the end of
    // the record backwards.
    EXPECT_EQ(std::vector<uint8_t>(defaults.end() - long(defaultTail.size()), defaults.end()), defaultTail);
    // The length of the Renderer part is measured once on the fresh renderer and used again for
    // the filled one. This holds as long as the filling changes nothing that alters the length of
    // that part.
    const size_t rendererPart = defaults.size() - defaultTail.size();

    SpelledSkinnedFields spelled;
    SkinnedMeshRenderer& source = MakeFilledRenderer(spelled);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    const std::vector<uint8_t> tail = SpellSkinnedTail(spelled);
    // The filled tail is 112 bytes against 68 for the defaults: three bones add 36 and two weights
    // add 8.
    ASSERT_EQ(written.size(), rendererPart + tail.size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + long(rendererPart), written.end()), tail);

    SkinnedMeshRenderer& read = MakeSkinnedRenderer();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(written, read);
    EXPECT_FALSE(result.outOfRange);
    // The read has to end exactly at the record's end, the closing padding included.
    EXPECT_EQ(result.endPosition, written.size());
    EXPECT_EQ(read.GetQuality(), 4);
    EXPECT_TRUE(read.GetUpdateWhenOffscreen());
    EXPECT_FALSE(read.GetSkinnedMotionVectors());
    EXPECT_EQ(read.GetMeshID(), spelled.mesh);
    EXPECT_EQ(std::vector<int32_t>(read.GetBones().begin(), read.GetBones().end()), spelled.bones);
    EXPECT_EQ(std::vector<float>(read.GetBlendShapeWeights().begin(), read.GetBlendShapeWeights().end()),
        spelled.weights);
    EXPECT_EQ(read.GetRootBoneID(), spelled.rootBone);
    ExpectBoundsNear(read.GetAABB(), AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)), 0.0f);
    EXPECT_FALSE(read.IsAABBDirty());
    // Nothing is recomputed by the read: the mesh is not resolved until the loaded state is applied.
    EXPECT_EQ(read.GetCachedMesh(), nullptr);
    // Writing the read renderer again compares the whole record, so it also covers the Renderer
    // fields that have no check of their own above.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), written);

    // The type-checked read of the current layout gives the same renderer.
    TypeTree tree;
    BuildStoredTree(tree, source, "SkinnedMeshRenderer");
    SkinnedMeshRenderer& checked = MakeSkinnedRenderer();
    // No rename registry is passed: the tree comes from the current layout, so the names match as
    // they are.
    EXPECT_FALSE(ReadTypeChecked(tree, written, checked, 0, nullptr, "SkinnedMeshRenderer").outOfRange);
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(checked), written);
}

TEST_F(SkinnedRendererReadTest, TheTypeTreeListsTheSkinnedFieldsWithTheirFlags)
{
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    TypeTree tree;
    BuildStoredTree(tree, renderer, "SkinnedMeshRenderer");
    std::vector<std::string> lines;
    DescribeSkinnedLayout(tree.Root(), 0, lines);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    std::vector<std::string> tail;
    bool started = false;
    for (const std::string& line : lines)
    {
        // Tests for a line that starts with this text. The single leading space ties it to a
        // direct child of the root, and once found, all later lines are kept, so an extra field
        // after the last expected one fails too.
        started = started || line.rfind(" int m_Quality", 0) == 0;
        if (started)
            tail.push_back(line);
    }
    // The fields that carry 0x4000 at the top level are the ones the spelled tail pads after. A
    // size of -1 stands on the arrays and the vectors around them, whose length varies with their
    // content.
    const std::vector<std::string> expected = {
        " int m_Quality 4",
        " bool m_UpdateWhenOffscreen 1",
        " bool m_SkinnedMotionVectors 0x4000 1",
        " PPtr<Mesh> m_Mesh 12",
        "  int m_FileID 0x1 4",
        "  SInt64 m_PathID 0x1 8",
        " vector m_Bones 0xc001 -1",
        "  Array Array 0x4001 -1",
        "   int size 0x1 4",
        "   PPtr<Transform> data 0x1 12",
        "    int m_FileID 0x1 4",
        "    SInt64 m_PathID 0x1 8",
        " vector m_BlendShapeWeights 0xc000 -1",
        "  Array Array 0x4000 -1",
        "   int size 4",
        "   float data 4",
        " PPtr<Transform> m_RootBone 12",
        "  int m_FileID 0x1 4",
        "  SInt64 m_PathID 0x1 8",
        " AABB m_AABB 24",
        "  Vector3f m_Center 0x200000 12",
        "   float x 4",
        "   float y 4",
        "   float z 4",
        "  Vector3f m_Extent 0x200000 12",
        "   float x 4",
        "   float y 4",
        "   float z 4",
        " bool m_DirtyAABB 0x4001 1",
    };
    EXPECT_EQ(tail, expected);
}

TEST_F(SkinnedRendererReadTest, AnOldLayoutWithTheLodMeshFillsTheMeshAndKeepsTheAbsentFields)
{
    Mesh& mesh = MakeCubeMesh(false);
    StoredSkinnedRendererWithLodMesh old;
    old.quality = 2;
    old.lodMesh.m_InstanceID = mesh.GetInstanceID();
    const StoredObject stored = StoreObject(old);

    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    // This flag and the bone below are set before the read, so that a read which reset absent
    // fields to their defaults would be noticed.
    renderer.SetUpdateWhenOffscreen(true);
    const int32_t bones[1] = {-77};
    renderer.SetBones(bones, 1);
    // The registry is what leads m_LodMesh to m_Mesh; the stored tree holds no field under the
    // current name.
    const StoredReadResult result = ReadTypeChecked(stored.tree, stored.bytes, renderer, 0, GetFieldRenameRegistry(),
        "SkinnedMeshRenderer");
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(renderer.GetMeshID(), mesh.GetInstanceID());
    EXPECT_EQ(renderer.GetQuality(), 2);
    EXPECT_TRUE(renderer.GetUpdateWhenOffscreen()) << "absent: kept";
    ASSERT_EQ(renderer.GetBones().size(), 1u) << "absent: kept";
    EXPECT_EQ(renderer.GetBones()[0], -77);
    EXPECT_TRUE(renderer.IsAABBDirty());
}

TEST_F(SkinnedRendererReadTest, TheRemapVisitsMeshBonesAndRootAfterTheRendererReferences)
{
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    Mesh& mesh = MakeCubeMesh(false);
    renderer.SetMesh(&mesh);
    const int32_t meshID = mesh.GetInstanceID();
    const int32_t bones[2] = {-90, -92};
    renderer.SetBones(bones, 2);
    // The visiting pass has to come first, since the write-back pass replaces the IDs that both
    // passes start from.
    for (const bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack ? "write-back" : "visit");
        // The root is set by ID through a read-like path: the remap does not resolve it.
        TableRemap remap({{meshID, -180}, {-90, -190}, {-92, -192}, {0, 0}});
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&remap);
        renderer.TransferReferenceRemap(transfer);
        ASSERT_GE(remap.m_Seen.size(), 4u);
        // The references of the Renderer part come first and their number is left open, so the
        // check takes the last four: mesh, two bones and the root, which was not set and is seen
        // as 0.
        const std::vector<int32_t> last(remap.m_Seen.end() - 4, remap.m_Seen.end());
        if (!writeBack)
        {
            EXPECT_EQ(last, (std::vector<int32_t>{meshID, -90, -92, 0}));
        }
        EXPECT_EQ(renderer.GetMeshID(), writeBack ? -180 : meshID);
        EXPECT_EQ(renderer.GetBones()[0], writeBack ? -190 : -90);
        EXPECT_EQ(renderer.GetBones()[1], writeBack ? -192 : -92);
    }
}

TEST_F(SkinnedRendererReadTest, RecordsCutShortOrWithCountsPastTheirBytesAreRefused)
{
    SpelledSkinnedFields spelled;
    SkinnedMeshRenderer& source = MakeFilledRenderer(spelled);
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // The last field's padding is skipped without a read, so cuts stop before it.
    for (size_t length = 0; length + 3 < bytes.size(); length += 5)
    {
        SCOPED_TRACE(length);
        SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
        // The loop's bound leaves out the last three bytes, so even the longest cut lacks the
        // final flag byte and has to run out of range.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
        EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(cut, renderer).outOfRange);
        // A partial read may have filled the arrays already, but never beyond the counts in the
        // record.
        EXPECT_LE(renderer.GetBones().size(), spelled.bones.size());
        EXPECT_LE(renderer.GetBlendShapeWeights().size(), spelled.weights.size());
    }
    // A bone count far beyond the bytes left.
    std::vector<uint8_t> huge = bytes;
    const size_t tailStart = bytes.size() - SpellSkinnedTail(spelled).size();
    // Skips the quality (4), the two flags with their padding (4) and the mesh reference (12) to
    // reach the bone count.
    const size_t boneCountOffset = tailStart + 4 + 4 + 12;
    // Sets the top byte of the little-endian count, which turns 3 into 0x40000003, about a billion
    // bones of 12 bytes. The read has to refuse it before it sizes the array, so the bones stay
    // empty.
    huge[boneCountOffset + 3] = 0x40;
    SkinnedMeshRenderer& renderer = MakeSkinnedRenderer();
    EXPECT_TRUE(ReadStoredBytes<BinaryStreamReadTransfer>(huge, renderer).outOfRange);
    EXPECT_TRUE(renderer.GetBones().empty());
}
