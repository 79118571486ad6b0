/*
 * Checks how a Transform is written, described, read back and remapped. Each test starts from a
 * root with children A and B, and the byte tests compare the transfer output with a sequence put
 * together by hand. Reading fills the local copies and raw links of a Transform without building a
 * block. Such a Transform then shares children or a GameObject with the tree, so several tests cut
 * these links before they end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
class TransformTransferTest : public TransformTest
{
protected:
    // Root with children A and B, each on a GameObject; the pose of the root is (1, 2, 3),
    // rotation (0, 0, 0, 1), scale (4, 5, 6).
    void MakeTree()
    {
        m_Root = &MakeTransform("Root");
        m_A = &MakeTransform("A");
        m_B = &MakeTransform("B");
        LinkChild(*m_Root, *m_A);
        LinkChild(*m_Root, *m_B);
        // Attaching gave each Transform a block of its own. This build moves all three into one
        // block and frees the old ones, so it has to follow the linking.
        BuildTransformHierarchy(*m_Root);
        m_Root->SetLocalPositionRotationScale(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(4, 5, 6));
    }

    // The stored bytes of a Transform without GameObject: the Component part, the pose, then the
    // links as (instance ID, 0) references.
    static StoredBytes PoseBytes(bool swapped, const Quaternionf& q, const Vector3f& p, const Vector3f& s)
    {
        // What comes out is the pose alone, ten floats with the rotation first, then position and
        // scale. That is what a write with kTransferObjectCopy must produce.
        StoredBytes bytes(swapped);
        for (float value : {q.x, q.y, q.z, q.w, p.x, p.y, p.z, s.x, s.y, s.z})
            bytes.Value(value);
        return bytes;
    }
    static StoredBytes& Reference(StoredBytes& bytes, int32_t instanceID)
    {
        // A 32-bit ID followed by a 64-bit 0; ID 0 means no object. The same object is returned,
        // so calls can be chained.
        return bytes.I32(instanceID).Value<int64_t>(0);
    }

    // Set by MakeTree and null before it. The objects themselves are destroyed through m_Objects.
    Transform* m_Root = nullptr;
    Transform* m_A = nullptr;
    Transform* m_B = nullptr;
};
} // namespace

TEST_F(TransformTransferTest, TheBinaryFormIsTheComponentPartThePoseAndTheLinksInEitherByteOrder)
{
    MakeTree();
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // Built with the same byte order as the writer, so one list of values serves both passes.
        StoredBytes expected(swapped);
        Reference(expected, m_Root->GetGameObjectPtr()->GetInstanceID());
        for (float value : {0.f, 0.f, 0.f, 1.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f})
            expected.Value(value);
        // The number of children comes before their references.
        expected.I32(2);
        Reference(expected, m_A->GetInstanceID());
        Reference(expected, m_B->GetInstanceID());
        // The root has no father, yet the reference is still stored, as ID 0.
        Reference(expected, 0);
        const std::vector<uint8_t> written = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*m_Root)
                                                     : WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Root);
        EXPECT_EQ(written, expected.Bytes());
    }
}

TEST_F(TransformTransferTest, WritingTakesThePoseFromTheBlockNotTheStaleCopies)
{
    MakeTree();
    m_A->SetLocalPosition(Vector3f(7, 8, 9));
    // The test depends on this: if the copy had followed the block, the bytes could not show which
    // of the two was written.
    ASSERT_EQ(m_A->GetLocalPositionCopy(), Vector3f(0, 0, 0));
    // The object copy option leaves out the links, so ten floats are enough to compare with.
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_A, kTransferObjectCopy);
    EXPECT_EQ(bytes, PoseBytes(false, Quaternionf(0, 0, 0, 1), Vector3f(7, 8, 9), Vector3f(1, 1, 1)).Bytes());
}

TEST_F(TransformTransferTest, ObjectCopiesStoreOnlyThePose)
{
    MakeTree();
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Root, kTransferObjectCopy);
    EXPECT_EQ(bytes, PoseBytes(false, Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 3), Vector3f(4, 5, 6)).Bytes());

    // Reading a copy leaves the links as they were.
    Transform& copy = MakeBareTransform();
    // B's father becomes the copy, but B also stays in the root's child list. That does no harm
    // here, since only the copy's children are looked at and TearDown clears both lists.
    LinkChild(copy, *m_B);
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, copy, kTransferObjectCopy);
    EXPECT_FALSE(result.outOfRange);
    // The read has to stop exactly where the pose ends; one that expected links would want more
    // bytes.
    EXPECT_EQ(result.endPosition, bytes.size());
    // The copy has no block, so its local copies are where the pose must arrive.
    EXPECT_EQ(copy.GetLocalPositionCopy(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy.GetLocalScaleCopy(), Vector3f(4, 5, 6));
    ASSERT_EQ(copy.GetChildren().size(), 1u);
    EXPECT_EQ(copy.GetChildren()[0], m_B);
}

TEST_F(TransformTransferTest, ReadingFillsTheCopiesAndKeepsOnlyTransformReferences)
{
    MakeTree();
    const int32_t gameObjectID = m_A->GetGameObjectPtr()->GetInstanceID();
    // Children: A, a GameObject, an ID nobody has, B; father: the root.
    std::vector<uint8_t> bytes;
    {
        StoredBytes full(false);
        Reference(full, 0);
        for (float value : {0.f, 1.f, 0.f, 0.f, 1.f, 2.f, 3.f, 2.f, 2.f, 2.f})
            full.Value(value);
        // Counts stored entries, not usable ones: two of the four do not lead to a Transform.
        full.I32(4);
        Reference(full, m_A->GetInstanceID());
        Reference(full, gameObjectID);
        Reference(full, -999999);
        Reference(full, m_B->GetInstanceID());
        Reference(full, m_Root->GetInstanceID());
        bytes = full.Bytes();
    }
    Transform& loaded = MakeBareTransform();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, loaded);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(result.endPosition, bytes.size());
    // Reading alone makes no block. ApplyLoadedState asks for one later, when it finds the pointer
    // null.
    EXPECT_EQ(loaded.GetHierarchy(), nullptr);
    EXPECT_EQ(loaded.GetLocalRotationCopy(), Quaternionf(0, 1, 0, 0));
    EXPECT_EQ(loaded.GetLocalPositionCopy(), Vector3f(1, 2, 3));
    EXPECT_EQ(loaded.GetLocalScaleCopy(), Vector3f(2, 2, 2));
    // References that lead to no Transform become null in place instead of being dropped, so the
    // list keeps its length and order: A, null, null, B.
    EXPECT_EQ(std::vector<Transform*>(loaded.GetChildren().begin(), loaded.GetChildren().end()),
        (std::vector<Transform*>{m_A, nullptr, nullptr, m_B}));
    EXPECT_EQ(loaded.GetParent(), m_Root);
    // The links are read as stored; the repair after loading sorts them out.
    loaded.GetChildrenInternal().clear();
    loaded.SetParentInternal(nullptr);
}

TEST_F(TransformTransferTest, FileReferencesConvertBothWays)
{
    MakeTree();
    // Stays alive over both the write and the read, which convert in opposite directions.
    FileReferenceScope files;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Root, kTransferFileReferences);
    StoredBytes expected(false);
    // A file reference is 1 followed by the negated instance ID, so ID 20 would be stored as (1,
    // -20). The ID is widened to 64 bits before the minus, so even the lowest 32-bit value can be
    // negated.
    expected.I32(1).Value<int64_t>(-int64_t(m_Root->GetGameObjectPtr()->GetInstanceID()));
    for (float value : {0.f, 0.f, 0.f, 1.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f})
        expected.Value(value);
    expected.I32(2);
    expected.I32(1).Value<int64_t>(-int64_t(m_A->GetInstanceID()));
    expected.I32(1).Value<int64_t>(-int64_t(m_B->GetInstanceID()));
    // No object stays (0, 0) and is not given file number 1.
    expected.I32(0).Value<int64_t>(0);
    EXPECT_EQ(bytes, expected.Bytes());

    Transform& loaded = MakeBareTransform();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, loaded, kTransferFileReferences);
    // Getting A and B back, not null, shows that the read undoes the negation.
    EXPECT_EQ(std::vector<Transform*>(loaded.GetChildren().begin(), loaded.GetChildren().end()),
        (std::vector<Transform*>{m_A, m_B}));
    EXPECT_EQ(loaded.GetParent(), nullptr);
    EXPECT_EQ(loaded.GetGameObjectPtr(), m_Root->GetGameObjectPtr());
    loaded.GetChildrenInternal().clear();
    // The loaded Transform names the root's GameObject without having been appended to it, so the
    // pointer is cut before TearDown destroys both.
    loaded.SetGameObjectInternal(nullptr);
}

TEST_F(TransformTransferTest, TheTypeTreeNamesThePoseAndTheLinksWithTheirFlags)
{
    MakeTree();
    struct Row
    {
        const char* field;
        const char* type;
        uint32_t metaFlags;
    };
    // In stored order: the loop below walks the sibling nodes and the rows together, so a moved
    // field fails as well as a missing one.
    const Row rows[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x41},
        {"m_LocalRotation", "Quaternionf", 0x200000},
        {"m_LocalPosition", "Vector3f", 0x200000},
        {"m_LocalScale", "Vector3f", 0x200000},
        {"m_Children", "vector", 0x41},
        {"m_Father", "PPtr<Transform>", 0x1},
    };
    TypeTree tree;
    BuildStoredTree(tree, *m_Root, "Transform");
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "Transform");
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.field);
        // Has to stop the test, because the lines below read the node.
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), row.field);
        EXPECT_STREQ(field.Type(), row.type);
        // The bits 0xC000 are masked out first, so a node with 0x4041 also matches a row of 0x41.
        EXPECT_EQ(field.GetNode().m_MetaFlag & ~0xC000u, row.metaFlags);
        field = field.Next();
    }
    // No field may follow the six in the table.
    EXPECT_TRUE(field.IsNull());
    // The pose nodes alone carry their flag, not their components.
    EXPECT_EQ(FindStoredChild(FindStoredChild(tree.Root(), "m_LocalScale"), "x").GetNode().m_MetaFlag & 0x200000u, 0u);
    // The elements sit two levels below the field: m_Children holds Array, and Array holds data.
    const TypeTreeIterator element = FindStoredChild(FindStoredChild(FindStoredChild(tree.Root(), "m_Children"), "Array"), "data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ(element.Type(), "PPtr<Transform>");
    EXPECT_STREQ(element.FirstChild().Name(), "m_FileID");

    // Object copies describe only the pose.
    TypeTree copyTree;
    BuildStoredTree(copyTree, *m_Root, "Transform", kTransferObjectCopy);
    // Rotation, position and scale. The GameObject reference is gone too, so the rotation comes
    // first.
    EXPECT_EQ(copyTree.Root().ChildCount(), 3u);
    EXPECT_STREQ(copyTree.Root().FirstChild().Name(), "m_LocalRotation");
}

TEST_F(TransformTransferTest, TheTypeCheckedReadTakesTheCurrentLayoutInEitherByteOrder)
{
    MakeTree();
    m_B->SetLocalPosition(Vector3f(0, 0, 5));
    TypeTree tree;
    // The tree describes B, which has no children, while the bytes come from the root, which has
    // two. The read must take the child count from the data, not from the object the tree was
    // built from.
    BuildStoredTree(tree, *m_B, "Transform");
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*m_Root)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Root);
        Transform& loaded = MakeBareTransform();
        // The swap option has to agree with the writer chosen above, since the byte order is
        // passed in here.
        const StoredReadResult result = ReadTypeChecked(tree, bytes, loaded,
            swapped ? uint32_t(kTransferSwapByteOrder) : 0u, nullptr, "Transform");
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(loaded.GetLocalPositionCopy(), Vector3f(1, 2, 3));
        EXPECT_EQ(loaded.GetLocalScaleCopy(), Vector3f(4, 5, 6));
        EXPECT_EQ(std::vector<Transform*>(loaded.GetChildren().begin(), loaded.GetChildren().end()),
            (std::vector<Transform*>{m_A, m_B}));
        EXPECT_EQ(loaded.GetGameObjectPtr(), m_Root->GetGameObjectPtr());
        // Cut in each pass, because both passes load a Transform that refers to the same children
        // and GameObject.
        loaded.GetChildrenInternal().clear();
        loaded.SetGameObjectInternal(nullptr);
    }
}

TEST_F(TransformTransferTest, RemappingVisitsTheChildrenThenTheFatherAndKeepsOnlyTransforms)
{
    MakeTree();
    Transform& other = MakeTransform("Other");
    const int32_t a = m_A->GetInstanceID();
    const int32_t b = m_B->GetInstanceID();
    // A becomes Other, B a GameObject (not a Transform), the root's father stays none.
    TableRemap remap({{a, other.GetInstanceID()}, {b, other.GetGameObjectPtr()->GetInstanceID()}});
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&remap);
    m_Root->TransferReferenceRemap(transfer);
    // The GameObject comes first, then the children in list order, then the father. The missing
    // father is still shown to the functor, as ID 0.
    EXPECT_EQ(remap.m_Seen, (std::vector<int32_t>{m_Root->GetGameObjectPtr()->GetInstanceID(), a, b, 0}));
    EXPECT_EQ(remap.m_MetaFlags, (std::vector<uint32_t>{0x41, 0x41, 0x41, 0x1}));
    // B's new ID belongs to a GameObject, so its entry turns null and keeps its place.
    EXPECT_EQ(std::vector<Transform*>(m_Root->GetChildren().begin(), m_Root->GetChildren().end()),
        (std::vector<Transform*>{&other, nullptr}));
    // The list now holds a null and no longer matches the root's block, so it is emptied before
    // later code can walk it.
    m_Root->GetChildrenInternal().clear();

    TableRemap copies({});
    // The same transfer object is set up again, now for an object copy. Copies leave out the
    // links, so the functor must not be called even once.
    transfer.Init(kTransferObjectCopy, true);
    transfer.SetRemapFunctor(&copies);
    m_A->TransferReferenceRemap(transfer);
    EXPECT_TRUE(copies.m_Seen.empty());
}
