/*
 * Tests how an LODGroup passes through the serialization transfers: type tree building, plain and
 * byte-swapped binary writing, binary reading, type-checked reading and reference remapping. Most
 * tests fill a group through its setters, run it through a transfer and compare the bytes, tree
 * nodes or values read back with figures worked out by hand. The version-1 structs stand in for an
 * older stored layout; their Transfer methods produce both the tree and the bytes, which the
 * type-checked reader then converts into a current LODGroup. A type-checked read therefore needs a
 * tree and bytes made from the same object in the same state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/FindTypeTreeNodeByPath.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
// Builds one level in a single expression. The renderer IDs keep the order given, which the byte
// layout and remap tests depend on, and an empty list gives a level with no renderers.
LOD LODGroupTransferLevel(float height, float width, std::initializer_list<int32_t> renderers)
{
    LOD lod;
    lod.screenRelativeHeight = height;
    lod.fadeTransitionWidth = width;
    for (int32_t id : renderers)
        lod.renderers.push_back(id);
    return lod;
}

// Renderer references of version-1 data.
struct LODGroupTransferOldRendererNames
{
    static constexpr const char* kTypeString = "PPtr<Renderer>";
};
// Wraps a single reference in a node of its own, so a stored path runs through "renderer" below
// each array element. The current layout keeps the same nesting and the same type string, although
// LOD::renderers holds plain integer IDs in memory.
struct LODGroupTransferOldRenderer
{
    StoredReference<LODGroupTransferOldRendererNames> renderer;
    static const char* GetTypeString() { return "LODRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

// A version-1 level. It differs from the current one in its type string and in carrying a fade
// mode of its own, stored between the two floats. The order of the Transfer calls is the stored
// order, so moving one changes both the tree and the bytes.
struct LODGroupTransferOldLevel
{
    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODGroupTransferOldRenderer> renderers{kMemDynamicArray};
    static const char* GetTypeString() { return "LODStruct50"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
        transfer.Align();
    }
};

} // namespace

// The specialization has to appear before anything instantiates the trait for this type, and it
// can't sit inside the unnamed namespace. That is why the namespace closes here and reopens before
// the struct that holds an array of these levels.
template<>
struct IsByteRelocatable<LODGroupTransferOldLevel> : std::true_type
{
};

namespace
{
struct LODGroupTransferGameObjectNames
{
    static constexpr const char* kTypeString = "PPtr<GameObject>";
};

// A stored LODGroup of version 1; the group-wide fade mode is left out when `hasGroupFadeMode`
// is false.
struct LODGroupTransferVersionOne
{
    bool hasGroupFadeMode = false;
    int32_t groupFadeMode = 0;
    float size = 3.0f;
    dynamic_array<LODGroupTransferOldLevel> levels{kMemDynamicArray};

    static const char* GetTypeString() { return "LODGroup"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The reference, the point and the enabled flag are locals with fixed values, so this
        // struct suits writing and tree building: anything read into them would be lost. The tests
        // expect the point (1, 2, 3) back from the converted group.
        StoredReference<LODGroupTransferGameObjectNames> gameObject;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.SetVersion(1);
        Vector3f point(1.0f, 2.0f, 3.0f);
        transfer.Transfer(point, "m_LocalReferencePoint");
        transfer.Transfer(size, "m_Size");
        // This branch changes the tree as well as the bytes, because both come from this method.
        // The flag must be set before either is produced and must not change between the two.
        if (hasGroupFadeMode)
            transfer.Transfer(groupFadeMode, "m_FadeMode");
        transfer.Transfer(levels, "m_LODs");
        transfer.Align();
        bool enabled = true;
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
    }
};

// Reads `object` type-checked from `stored`, laid out as `tree` says.
template<class T>
void LODGroupTransferReadTypeChecked(const TypeTree& tree, const std::vector<uint8_t>& stored, T& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(stored.size());
    std::memcpy(bytes.data(), stored.data(), stored.size());
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemDefault);
    reader.Init(source, 0, bytes.size());
    transfer.TransferRoot(object, "LODGroup");
    reader.End();
}

template<class T>
void LODGroupTransferBuildTree(TypeTree& tree, T& object)
{
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &object, int32_t(sizeof(object)));
    build.TransferRoot(object, "LODGroup");
}

// Answers each reference's ID plus 1000 and records what it was handed.
class LODGroupTransferRecordingRemap : public RemapFunctor
{
public:
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        // Zero stays zero, so a null reference is still recorded but never turns into the ID 1000.
        return instanceID == 0 ? 0 : instanceID + 1000;
    }
    std::vector<std::pair<int32_t, uint32_t>> seen;
};

// File references as (7, 10 x ID) and back.
void LODGroupTransferToFile(int32_t instanceID, uint32_t, int32_t& fileID, int64_t& pathID)
{
    fileID = instanceID == 0 ? 0 : 7;
    pathID = int64_t(instanceID) * 10;
}
int32_t LODGroupTransferFromFile(int32_t fileID, int64_t pathID, uint32_t)
{
    return fileID == 7 ? int32_t(pathID / 10) : 0;
}

using LODGroupTransferTest = RendererTest;
} // namespace

TEST_F(LODGroupTransferTest, TypeTreeNamesEveryFieldWithItsTypeFlagsAndAlignment)
{
    LODGroup* group = Make<LODGroup>();
    TypeTree tree(kMemTempAlloc);
    LODGroupTransferBuildTree(tree, *group);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);

    // Every bit in flagsSet must be present in the node's meta flags and every bit in flagsClear
    // must be absent. A row with zero in both columns checks only that the path exists and has the
    // given type.
    struct Row
    {
        const char* path;
        const char* type;
        uint32_t flagsSet;
        uint32_t flagsClear;
    };
    const Row rows[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x41, 0},
        {"m_LocalReferencePoint", "Vector3f", 0x200000, 0},
        {"m_LocalReferencePoint.x", "float", 0, 0x200000},
        {"m_Size", "float", 0, 0x4000},
        {"m_FadeMode", "int", 0, 0x4000},
        {"m_AnimateCrossFading", "bool", 0x4000, 0},
        {"m_LODs", "vector", 0x4000, 0},
        {"m_LODs.Array.data", "LOD", 0, 0},
        {"m_LODs.Array.data.screenRelativeHeight", "float", 0, 0},
        {"m_LODs.Array.data.fadeTransitionWidth", "float", 0, 0},
        {"m_LODs.Array.data.renderers", "vector", 0x4000, 0},
        {"m_LODs.Array.data.renderers.Array.data", "LODRenderer", 0, 0},
        {"m_LODs.Array.data.renderers.Array.data.renderer", "PPtr<Renderer>", 0, 0},
        {"m_LODs.Array.data.renderers.Array.data.renderer.m_FileID", "int", 0x1, 0},
        {"m_LODs.Array.data.renderers.Array.data.renderer.m_PathID", "SInt64", 0x1, 0},
        {"m_Enabled", "bool", 0x4001, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        const TypeTreeIterator node = FindTypeTreeNodeByPath(tree.Root(), row.path);
        // Stops before the node is dereferenced if the path wasn't found.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(node.Type(), row.type);
        EXPECT_EQ(node.GetNode().m_MetaFlag & row.flagsSet, row.flagsSet);
        EXPECT_EQ(node.GetNode().m_MetaFlag & row.flagsClear, 0u);
    }
    // The path lookups above say nothing about sibling order, so the root's children are walked
    // separately. Stored data follows this order.
    std::vector<std::string> order;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        order.push_back(child.Name());
    EXPECT_EQ(order, (std::vector<std::string>{"m_GameObject", "m_LocalReferencePoint", "m_Size", "m_FadeMode",
                         "m_AnimateCrossFading", "m_LODs", "m_Enabled"}));
}

TEST_F(LODGroupTransferTest, BinaryWriteLaysOutEveryFieldWithItsPaddingAndReadsBack)
{
    LODGroup* group = Make<LODGroup>();
    group->SetLocalReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
    group->SetSize(4.5f);
    group->SetFadeMode(2);
    group->SetAnimateCrossFading(true);
    const LOD levels[] = {LODGroupTransferLevel(0.5f, 0.25f, {11, 12}), LODGroupTransferLevel(0.125f, 0.0f, {})};
    group->SetLODs(levels, 2);

    StoredBytes expected(false);
    // The group has no GameObject, so its reference is a zero file ID and a zero path ID, 12 bytes
    // with no gap between them.
    expected.I32(0).Value(int64_t(0));
    expected.Value(1.0f).Value(2.0f).Value(3.0f).Value(4.5f).I32(2).U8(1).Pad();
    expected.I32(2);
    // Without the file-reference option a renderer's instance ID goes straight into the 4-byte
    // file ID slot and the 8-byte path ID stays zero. Two renderers thus take 24 bytes after the
    // 12 bytes of floats and count.
    expected.Value(0.5f).Value(0.25f).I32(2).I32(11).Value(int64_t(0)).I32(12).Value(int64_t(0)).Pad();
    expected.Value(0.125f).Value(0.0f).I32(0).Pad();
    expected.Pad().U8(1).Pad();
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*group);
    EXPECT_EQ(written, expected.Bytes());

    LODGroup* read = Make<LODGroup>();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(written, *read);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(read->GetLocalReferencePoint(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(read->GetSize(), 4.5f);
    EXPECT_EQ(read->GetFadeMode(), 2);
    EXPECT_TRUE(read->GetAnimateCrossFading());
    ASSERT_EQ(read->GetLODCount(), 2);
    EXPECT_EQ(read->GetLOD(0).fadeTransitionWidth, 0.25f);
    ASSERT_EQ(read->GetLOD(0).renderers.size(), 2u);
    EXPECT_EQ(read->GetLOD(0).renderers[1], 12);
    EXPECT_TRUE(read->GetLOD(1).renderers.empty());
    // Writing the copy again compares every stored field at once, including those not checked one
    // by one above, such as the screen heights.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*read), written);
    // The byte-swapping write spells the same fields in the other order.
    EXPECT_EQ(WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*group).size(), written.size());
}

TEST_F(LODGroupTransferTest, FileReferencesOptionWritesTheRenderersStoredLocations)
{
    const ObjectReferenceServices* previous = &GetObjectReferenceServices();
    // Starts from a copy of the current services so that only the two reference conversions are
    // replaced.
    ObjectReferenceServices services = *previous;
    services.InstanceIDToFileReference = &LODGroupTransferToFile;
    services.FileReferenceToInstanceID = &LODGroupTransferFromFile;
    SetObjectReferenceServices(&services);

    LODGroup* group = Make<LODGroup>();
    const LOD level = LODGroupTransferLevel(0.5f, 0.0f, {42});
    group->SetLODs(&level, 1);
    const std::vector<uint8_t> written = WriteStoredBytes<BinaryStreamWriteTransfer>(*group, kTransferFileReferences);
    // After the component part (12 bytes), five values and the padded flag (24), the level count
    // (4), the two floats and the renderer count (12): the reference.
    ASSERT_GE(written.size(), 64u);
    int32_t fileID = 0;
    int64_t pathID = 0;
    std::memcpy(&fileID, written.data() + 52, 4);
    std::memcpy(&pathID, written.data() + 56, 8);
    EXPECT_EQ(fileID, 7);
    EXPECT_EQ(pathID, 420);

    LODGroup* read = Make<LODGroup>();
    // Reading needs the same option as writing, so that the stored pair (7, 420) goes through the
    // reverse conversion and gives 42 again.
    ReadStoredBytes<BinaryStreamReadTransfer>(written, *read, kTransferFileReferences);
    ASSERT_EQ(read->GetLODCount(), 1);
    ASSERT_EQ(read->GetLOD(0).renderers.size(), 1u);
    EXPECT_EQ(read->GetLOD(0).renderers[0], 42);
    SetObjectReferenceServices(previous);
}

TEST_F(LODGroupTransferTest, RemapVisitsTheGameObjectThenEveryRendererInOrderAndWritesBack)
{
    GameObject* gameObject = MakeNode("Group");
    LODGroup* group = Make<LODGroup>();
    // The zero in the first level shows that null renderers are visited too: the functor should
    // see the GameObject, then 5, 0 and 6, four calls in all.
    const LOD levels[] = {LODGroupTransferLevel(0.5f, 0.0f, {5, 0}), LODGroupTransferLevel(0.2f, 0.0f, {6})};
    group->SetLODs(levels, 2);
    gameObject->AppendComponent(*group);

    // The pass without write-back must come first. It leaves the IDs as they were, so the second
    // pass sees the same 5, 0 and 6 and then turns 5 into 1005 and 6 into 1006.
    for (bool writeBack : {false, true})
    {
        SCOPED_TRACE(writeBack);
        LODGroupTransferRecordingRemap functor;
        PPtrRemapTransfer transfer;
        transfer.Init(kNoTransferOptions, writeBack);
        transfer.SetRemapFunctor(&functor);
        transfer.TransferRoot(*group, "LODGroup");
        ASSERT_EQ(functor.seen.size(), 4u);
        EXPECT_EQ(functor.seen[0].first, gameObject->GetInstanceID());
        EXPECT_EQ(functor.seen[1].first, 5);
        EXPECT_EQ(functor.seen[2].first, 0);
        EXPECT_EQ(functor.seen[3].first, 6);
        EXPECT_EQ(functor.seen[1].second, 0u) << "the levels add no meta flags of their own";
        const int32_t expected = writeBack ? 1005 : 5;
        EXPECT_EQ(group->GetLOD(0).renderers[0], expected);
        EXPECT_EQ(group->GetLOD(1).renderers[0], writeBack ? 1006 : 6);
    }
    // The GameObject reference was rewritten too: put it back before the fixture destroys it.
    group->SetGameObjectInternal(gameObject);
}

TEST_F(LODGroupTransferTest, VersionOneLevelsConvertAndTheFirstFadeModeSwapsOneAndTwo)
{
    struct Row
    {
        const char* name;
        bool hasGroupFadeMode;
        int32_t groupFadeMode;
        int32_t firstLevelFadeMode;
        int32_t expectedFadeMode;
    };
    // The first level's mode decides when it is 1 or 2, and the two are exchanged. With 0 there, a
    // stored group mode of 2 is taken as it is. In the last row the stored group mode 0 replaces
    // the preset 1, and the first level's 3 doesn't alter it.
    const Row rows[] = {
        {"old 1 reads 2", false, 0, 1, 2},
        {"old 2 reads 1", false, 0, 2, 1},
        {"old 0 keeps the stored group mode", true, 2, 0, 2},
        {"old 0 without a group mode keeps the current one", false, 0, 0, 1},
        {"a later level's mode is dropped", true, 0, 3, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LODGroupTransferVersionOne old;
        old.hasGroupFadeMode = row.hasGroupFadeMode;
        old.groupFadeMode = row.groupFadeMode;
        LODGroupTransferOldLevel first;
        first.screenRelativeHeight = 0.4f;
        first.fadeMode = row.firstLevelFadeMode;
        first.fadeTransitionWidth = 0.3f;
        LODGroupTransferOldRenderer renderer;
        renderer.renderer.m_InstanceID = 77;
        first.renderers.push_back(renderer);
        LODGroupTransferOldLevel second;
        second.screenRelativeHeight = 0.1f;
        // The second level has mode 1 in every row. Were it used, the last row would end with 2
        // instead of 0.
        second.fadeMode = 1;
        old.levels.push_back(first);
        old.levels.push_back(second);
        TypeTree tree(kMemTempAlloc);
        LODGroupTransferBuildTree(tree, old);

        LODGroup* group = Make<LODGroup>();
        // A preset value shows whether the read touched the mode. In the fourth row no group mode
        // is stored and the first level holds 0, so this 1 has to survive.
        group->SetFadeMode(1);
        LODGroupTransferReadTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(old), *group);
        EXPECT_EQ(group->GetFadeMode(), row.expectedFadeMode);
        EXPECT_EQ(group->GetSize(), 3.0f);
        EXPECT_EQ(group->GetLocalReferencePoint(), Vector3f(1.0f, 2.0f, 3.0f));
        ASSERT_EQ(group->GetLODCount(), 2);
        EXPECT_EQ(group->GetLOD(0).screenRelativeHeight, 0.4f);
        EXPECT_EQ(group->GetLOD(0).fadeTransitionWidth, 0.3f);
        ASSERT_EQ(group->GetLOD(0).renderers.size(), 1u);
        EXPECT_EQ(group->GetLOD(0).renderers[0], 77);
        EXPECT_EQ(group->GetLOD(1).screenRelativeHeight, 0.1f);
    }
}

TEST_F(LODGroupTransferTest, AnEmptyVersionOneListLeavesTheLevelsAndCurrentDataReadsTypeChecked)
{
    LODGroupTransferVersionOne old;
    TypeTree oldTree(kMemTempAlloc);
    LODGroupTransferBuildTree(oldTree, old);
    LODGroup* group = Make<LODGroup>();
    // Resetting gives the group three levels. The version-1 object stores an empty list, which
    // must not clear them, while the size of 3 is still taken from the stored data.
    group->Reset();
    group->PostReset();
    LODGroupTransferReadTypeChecked(oldTree, WriteStoredBytes<BinaryStreamWriteTransfer>(old), *group);
    EXPECT_EQ(group->GetLODCount(), 3);
    EXPECT_EQ(group->GetSize(), 3.0f);

    // Current data through its own tree.
    LODGroup* source = Make<LODGroup>();
    const LOD levels[] = {LODGroupTransferLevel(0.7f, 0.1f, {9}), LODGroupTransferLevel(0.2f, 0.0f, {})};
    source->SetLODs(levels, 2);
    source->SetFadeMode(1);
    TypeTree tree(kMemTempAlloc);
    LODGroupTransferBuildTree(tree, *source);
    LODGroup* read = Make<LODGroup>();
    LODGroupTransferReadTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(*source), *read);
    EXPECT_EQ(read->GetFadeMode(), 1);
    ASSERT_EQ(read->GetLODCount(), 2);
    EXPECT_EQ(read->GetLOD(0).screenRelativeHeight, 0.7f);
    ASSERT_EQ(read->GetLOD(0).renderers.size(), 1u);
    EXPECT_EQ(read->GetLOD(0).renderers[0], 9);
}

TEST_F(LODGroupTransferTest, StoredListsLongerThanEightAreCutBeforeTheGroupJoins)
{
    // Ten stored levels (written through a plain list, past what SetLODs would keep).
    StoredBytes stored(false);
    stored.I32(0).Value(int64_t(0));
    stored.Value(0.0f).Value(0.0f).Value(0.0f).Value(1.0f).I32(0).U8(0).Pad();
    stored.I32(10);
    // Heights fall from 1.0 in steps of 0.09 down to about 0.19. Each level has no fade width and
    // no renderers, so it takes 12 bytes.
    for (int32_t i = 0; i < 10; ++i)
        stored.Value(1.0f - 0.09f * float(i)).Value(0.0f).I32(0).Pad();
    stored.Pad().U8(1).Pad();
    LODGroup* group = Make<LODGroup>();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), *group);
    EXPECT_FALSE(result.outOfRange);
    // Reading alone keeps all ten levels; the cut to eight happens in CheckConsistency.
    EXPECT_EQ(group->GetLODCount(), 10);
    group->CheckConsistency();
    EXPECT_EQ(group->GetLODCount(), 8);
    // Index 7 still holds the eighth stored height, about 0.37, so the levels are dropped from the
    // end of the list. Exact comparison works because the value comes from the same float
    // expression that was stored.
    EXPECT_EQ(group->GetLOD(7).screenRelativeHeight, 1.0f - 0.09f * 7.0f);
}
