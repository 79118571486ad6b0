/*
 * Tests the levels between Object and the concrete classes: their registration, names, stored
 * form, remapping, manager slots and links to a GameObject. Objects made with the fixture's Make
 * are destroyed when the test ends; a test that destroys an object itself creates it by another
 * route, so that it is not destroyed twice. Stored forms are checked against hand-built bytes and
 * by reading them into a second object. Expected texts hold catalogue names such as MeshFilter,
 * because the test classes are registered in the place of those classes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Text/ConstantString.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
using BaseLevelsTest = ObjectTestFixture;

// Answers a fixed ID for every reference and records what it was given.
class RecordingRemap : public RemapFunctor
{
public:
    explicit RecordingRemap(int32_t answer) : m_Answer(answer) {}
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override
    {
        m_Seen.push_back(instanceID);
        m_MetaFlags.push_back(metaFlags);
        // The answer does not depend on the ID, so whether a link changes after a transfer shows
        // whether the answer was written back.
        return m_Answer;
    }

    int32_t m_Answer;
    std::vector<int32_t> m_Seen;
    std::vector<uint32_t> m_MetaFlags;
};
}

TEST_F(BaseLevelsTest, TheLevelsRegisterWithTheirIDsBasesAndFlags)
{
    struct Row
    {
        const char* name;
        PersistentTypeID id;
        const char* nameSpace;
        const char* base;
        bool isAbstract;
        int32_t size;
    };
    // The sizes come from sizeof, so a row stays right when a class gains a field. Component is
    // the one row with a namespace, and it is concrete although other classes derive from it.
    const Row rows[] = {
        {"EditorExtension", 18, "", "Object", true, int32_t(sizeof(EditorExtension))},
        {"Component", 2, "Quelt", "EditorExtension", false, int32_t(sizeof(Component))},
        {"NamedObject", 130, "", "EditorExtension", true, int32_t(sizeof(NamedObject))},
        {"GameManager", 9, "", "Object", true, int32_t(sizeof(GameManager))},
        {"LevelGameManager", 3, "", "GameManager", true, int32_t(sizeof(LevelGameManager))},
        {"GlobalGameManager", 6, "", "GameManager", true, int32_t(sizeof(GlobalGameManager))},
        {"TagManager", 78, "", "GlobalGameManager", false, int32_t(sizeof(TagManager))},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const TypeRecord* type = FindTypeByPersistentID(row.id);
        ASSERT_NE(type, nullptr);
        // Looking up by name and by ID must reach the same record, compared by address and not by
        // content.
        EXPECT_EQ(FindTypeByName(row.name), type);
        EXPECT_STREQ(type->className, row.name);
        EXPECT_STREQ(type->classNamespace, row.nameSpace);
        ASSERT_NE(type->base, nullptr);
        EXPECT_STREQ(type->base->className, row.base);
        EXPECT_EQ(type->isAbstract, row.isAbstract);
        EXPECT_EQ(type->size, row.size);
        // Abstract classes need a factory pointer too, although creating them gives null. A
        // factory that is set therefore does not tell that a class can be made; isAbstract does.
        ASSERT_NE(type->factory, nullptr);
        Object* made = CreateObjectOfType(type);
        EXPECT_EQ(made == nullptr, row.isAbstract);
        if (made != nullptr)
        {
            EXPECT_EQ(made->GetTypeRecord(), type);
            // This object was not made through Make, so the fixture does not know it and the test
            // has to destroy it.
            DestroyObjectInstance(made);
        }
    }
    // Managers are plain objects: neither components nor named assets.
    const TypeRecord* gameManager = FindTypeByPersistentID(9);
    // 9 is GameManager, 18 is EditorExtension and 78 is TagManager, which reaches 9 through
    // GlobalGameManager.
    EXPECT_FALSE(gameManager->IsDerivedFrom(*FindTypeByPersistentID(18)));
    EXPECT_TRUE(FindTypeByPersistentID(78)->IsDerivedFrom(*gameManager));
}

TEST_F(BaseLevelsTest, AComponentWithoutGameObjectIsNamedAfterItsClassAndIgnoresRenaming)
{
    Component* bare = Make<Component>();
    TestComponent* derived = Make<TestComponent>();
    EXPECT_EQ(bare->GetGameObjectPtr(), nullptr);
    EXPECT_STREQ(bare->GetName(), "Component");
    EXPECT_STREQ(derived->GetName(), "MeshFilter");
    // There is no GameObject to take the new name, so the call leaves the class name in place.
    bare->SetName("Renamed");
    EXPECT_STREQ(bare->GetName(), "Component");
    EXPECT_EQ(bare->GetGameObjectInstanceID(), 0);
}

TEST_F(BaseLevelsTest, RenamingAComponentRenamesItsOwnerForEveryComponentOnIt)
{
    GameObject* owner = Make<GameObject>();
    owner->SetName("Player");
    Component* first = Make<Component>();
    TestComponent* second = Make<TestComponent>();
    // SetGameObjectInternal sets the component's own link and does not list the component on the
    // owner. The shared name is therefore found through the link, without help from the owner's
    // component list.
    first->SetGameObjectInternal(owner);
    second->SetGameObjectInternal(owner);
    EXPECT_STREQ(second->GetName(), "Player");
    first->SetName("Hero");
    EXPECT_STREQ(owner->GetName(), "Hero");
    EXPECT_STREQ(second->GetName(), "Hero");
    EXPECT_EQ(first->GetGameObjectInstanceID(), owner->GetInstanceID());
}

TEST_F(BaseLevelsTest, AComponentWithoutEnabledFlagRefusesSetEnabledWithAWarning)
{
    TestComponent* component = Make<TestComponent>();
    EXPECT_FALSE(component->HasEnabledFlag());
    EXPECT_TRUE(component->GetEnabled());
    // The capture starts after the component is made, so the single expected entry belongs to
    // SetEnabled alone.
    LogCapture capture;
    component->SetEnabled(false);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message,
        "Component of class 'MeshFilter' does not support SetEnabled calls. Do not call SetEnabled on this class.");
    EXPECT_EQ(entries[0].mode, static_cast<uint32_t>(kLogModeWarning));
    // The warning is tied to no object: its instance ID is 0, and the text names the class
    // instead.
    EXPECT_EQ(entries[0].instanceID, 0);
    EXPECT_TRUE(component->GetEnabled());
    EXPECT_EQ(component->GetMessageInterestMask(), 0u);
}

TEST_F(BaseLevelsTest, AComponentStoresItsGameObjectReferenceUnlessObjectsAreCopied)
{
    Component* component = Make<Component>();
    // Without file references the reference is the instance ID and eight zero bytes.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*component),
        StoredBytes(false).I32(0).Value<int64_t>(0).Bytes());
    GameObject* owner = Make<GameObject>();
    component->SetGameObjectInternal(owner);
    // Four bytes of ID and eight of zeros make 12, which is the minimum size StoredReference
    // declares for a reference.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(*component),
        StoredBytes(false).I32(owner->GetInstanceID()).Value<int64_t>(0).Bytes());
    // An object copy leaves the field out altogether; it does not write a zero reference in its
    // place.
    EXPECT_TRUE(WriteStoredBytes<BinaryStreamWriteTransfer>(*component, kTransferObjectCopy).empty());

    // Copies leave the link as it is.
    const std::vector<uint8_t> zero = StoredBytes(false).I32(0).Value<int64_t>(0).Bytes();
    // Empty input is enough here, because a copying read takes no bytes for the link. The owner
    // set above has to survive it.
    ReadStoredBytes<BinaryStreamReadTransfer>(std::vector<uint8_t>(), *component, kTransferObjectCopy);
    EXPECT_EQ(component->GetGameObjectInstanceID(), owner->GetInstanceID());
    // The same component read with plain options takes the stored 0 and loses its link, which
    // shows that the copy option is what kept it before.
    ReadStoredBytes<BinaryStreamReadTransfer>(zero, *component);
    EXPECT_EQ(component->GetGameObjectPtr(), nullptr);
}

TEST_F(BaseLevelsTest, AReadGameObjectReferenceKeepsOnlyGameObjects)
{
    Component* component = Make<Component>();
    TestNamedAsset* notAGameObject = Make<TestNamedAsset>();
    GameObject* previous = Make<GameObject>();
    struct Row
    {
        const char* what;
        int32_t storedID;
    };
    // The rows match the three ways to null in ResolveReferenceOfClass: 0 returns before any
    // lookup, the second ID resolves to nothing, and the third resolves to an object that fails
    // the class check.
    const Row rows[] = {
        {"no object", 0},
        {"an unregistered run-time ID", -999998},
        {"an object of another class", notAGameObject->GetInstanceID()},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The link is set afresh for each row. Without this, the second and third rows would start
        // from null and pass even if the read did nothing.
        component->SetGameObjectInternal(previous);
        ReadStoredBytes<BinaryStreamReadTransfer>(StoredBytes(false).I32(row.storedID).Value<int64_t>(0).Bytes(),
            *component);
        EXPECT_EQ(component->GetGameObjectPtr(), nullptr);
    }
}

TEST_F(BaseLevelsTest, RemappingAComponentVisitsItsGameObjectUnderItsMetaFlags)
{
    Component* component = Make<Component>();
    GameObject* owner = Make<GameObject>();
    component->SetGameObjectInternal(owner);
    RecordingRemap remap(0);
    PPtrRemapTransfer transfer;
    // With false as the second argument the functor is asked but its answer is dropped, so the
    // component still points to its owner afterwards although the answer was 0.
    transfer.Init(kNoTransferOptions, false);
    transfer.SetRemapFunctor(&remap);
    transfer.TransferRoot(*component, "Component");
    ASSERT_EQ(remap.m_Seen.size(), 1u);
    EXPECT_EQ(remap.m_Seen[0], owner->GetInstanceID());
    // The layout test below expects the same flags, 0x41, on m_GameObject in the type tree.
    EXPECT_EQ(remap.m_MetaFlags[0], 0x41u);
    EXPECT_EQ(component->GetGameObjectPtr(), owner);

    // Written back, an answer that is no GameObject leaves the component without one.
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&remap);
    transfer.TransferRoot(*component, "Component");
    EXPECT_EQ(component->GetGameObjectPtr(), nullptr);

    RecordingRemap skipped(0);
    // Write-back is on here as well, so it is the copy option that keeps the reference from being
    // visited. A new recorder is needed because the first one already holds an ID from the passes
    // above.
    transfer.Init(kTransferObjectCopy, true);
    transfer.SetRemapFunctor(&skipped);
    transfer.TransferRoot(*component, "Component");
    EXPECT_TRUE(skipped.m_Seen.empty());
}

TEST_F(BaseLevelsTest, ANamedObjectAssignsOnlyANameThatDiffers)
{
    TestNamedAsset* asset = Make<TestNamedAsset>();
    EXPECT_STREQ(asset->GetName(), "");
    const char* longName = "A name too long for the common strings";
    asset->SetName(longName);
    EXPECT_STREQ(asset->GetName(), longName);
    // Assigned under the object's own label.
    EXPECT_EQ(GetConstantStringBlockLabel(asset->GetNameString()), asset->GetMemoryLabel());
    // This pointer is compared again after the next SetName. It stays usable for that because no
    // different name is assigned in between.
    const char* kept = asset->GetNameString().GetText();
    std::string sameText = longName;
    // The text is equal but lies at another address. An unchanged text pointer afterwards shows
    // that SetName compares characters and skips the assignment, so it neither copies nor
    // allocates again.
    asset->SetName(sameText.c_str());
    EXPECT_EQ(asset->GetNameString().GetText(), kept);
    asset->SetName("Other");
    EXPECT_STREQ(asset->GetName(), "Other");
    // A null name is accepted and empties the name.
    asset->SetName(nullptr);
    EXPECT_STREQ(asset->GetName(), "");
}

TEST_F(BaseLevelsTest, ANamedObjectStoresItsNameAsAString)
{
    TestNamedAsset* written = Make<TestNamedAsset>();
    written->SetName("Crate of many bolts");
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*written);
    EXPECT_EQ(bytes, StoredBytes(false).Text("Crate of many bolts").Bytes());

    TestNamedAsset* read = Make<TestNamedAsset>();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, *read);
    EXPECT_FALSE(result.outOfRange);
    // Ending at the size of the input shows that the read used up exactly what the write produced,
    // with nothing left over.
    EXPECT_EQ(result.endPosition, bytes.size());
    EXPECT_STREQ(read->GetName(), "Crate of many bolts");
    // A name that was read lies under kMemString, unlike one given through SetName, which lies
    // under the object's own label.
    EXPECT_EQ(GetConstantStringBlockLabel(read->GetNameString()), kMemString);

    // The swapped bytes are compared with their own expected form before they are read back. A
    // round trip alone would pass if the writer and the reader shared the same mistake.
    const std::vector<uint8_t> swapped = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*written);
    EXPECT_EQ(swapped, StoredBytes(true).Text("Crate of many bolts").Bytes());
    TestNamedAsset* readSwapped = Make<TestNamedAsset>();
    ReadStoredBytes<SwappedBinaryStreamReadTransfer>(swapped, *readSwapped);
    EXPECT_STREQ(readSwapped->GetName(), "Crate of many bolts");
}

TEST_F(BaseLevelsTest, ConcreteManagersAreNamedAfterTheirClassTheManagerLevelAloneIsNot)
{
    EXPECT_STREQ(Make<TestGlobalManager>()->GetName(), "TimeManager");
    EXPECT_STREQ(Make<TestLevelManager>()->GetName(), "RenderSettings");
    TagManager* tags = Make<TagManager>();
    EXPECT_STREQ(tags->GetName(), "TagManager");
    // The qualified call bypasses the override and reaches the manager level itself, whose name is
    // empty.
    EXPECT_STREQ(tags->GameManager::GetName(), "");
    TestGlobalManager* manager = Make<TestGlobalManager>();
    manager->SetName("ignored");
    EXPECT_STREQ(manager->GetName(), "TimeManager");
    EXPECT_TRUE(manager->HasContent());
}

TEST_F(BaseLevelsTest, ADestroyedManagerLeavesEverySlotHoldingIt)
{
    GlobalManagerTable& table = GetGlobalManagerTable();
    // The table is shared by the whole process. It is copied before the slot types are changed and
    // put back at the end, so later tests find it as it was.
    const GlobalManagerTable saved = table;
    const TypeRecord* type = TestGlobalManager::GetClassTypeRecord();
    table.types[3] = table.types[19] = table.types[20] = type;
    // MakeTestObject is used in place of Make because the test destroys both managers itself; the
    // fixture would destroy them a second time.
    TestGlobalManager* manager = MakeTestObject<TestGlobalManager>();
    TestGlobalManager* other = MakeTestObject<TestGlobalManager>();
    // One manager goes into slots 3 and 20, with another of the same class between them in 19.
    // Destroying the first must clear both of its slots, so a search that stops at the first match
    // fails, and must pass over 19, so a search by type fails too.
    ASSERT_TRUE(SetGlobalManagerByIndex(3, manager));
    ASSERT_TRUE(SetGlobalManagerByIndex(19, other));
    ASSERT_TRUE(SetGlobalManagerByIndex(20, manager));

    DestroyObjectInstance(manager);
    EXPECT_FALSE(IsGlobalManagerSlotSet(3));
    EXPECT_FALSE(IsGlobalManagerSlotSet(20));
    EXPECT_EQ(GetGlobalManagerByIndex(19), other);
    DestroyObjectInstance(other);
    EXPECT_FALSE(IsGlobalManagerSlotSet(19));
    table = saved;
}

TEST_F(BaseLevelsTest, TheStoredLayoutsNameTheirFieldsTypesAndFlags)
{
    struct Row
    {
        const char* what;
        Object* object;
        const char* field;
        const char* type;
        uint32_t metaFlags;
        const char* firstChild;
        const char* firstChildType;
    };
    const Row rows[] = {
        {"a component", Make<Component>(), "m_GameObject", "PPtr<GameObject>", 0x41, "m_FileID", "int"},
        {"a named object", Make<TestNamedAsset>(), "m_Name", "string", 0x1, "Array", "Array"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TypeTree tree;
        TypeTreeBuildTransfer build;
        build.Init(&tree, 0, row.object, 64);
        // The field list is run directly, without TransferRoot, so the field itself is the root of
        // the tree and not a child of a Base node.
        row.object->TransferTypeTreeBuild(build);
        const TypeTreeIterator field = tree.Root();
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), row.field);
        EXPECT_STREQ(field.Type(), row.type);
        // The low twelve bits are compared, which covers the expected 0x41 and 0x1. Flags above
        // them may differ without failing the test.
        EXPECT_EQ(field.GetNode().m_MetaFlag & 0xFFFu, row.metaFlags);
        ASSERT_FALSE(field.FirstChild().IsNull());
        EXPECT_STREQ(field.FirstChild().Name(), row.firstChild);
        EXPECT_STREQ(field.FirstChild().Type(), row.firstChildType);
        // No sibling follows, so the level stores this one field and nothing else.
        EXPECT_TRUE(field.Next().IsNull());
    }
    // Object copies describe no link either.
    TypeTree copyTree;
    TypeTreeBuildTransfer copyBuild;
    Component* component = Make<Component>();
    copyBuild.Init(&copyTree, kTransferObjectCopy, component, 64);
    component->TransferTypeTreeBuild(copyBuild);
    // With its link left out the component may describe no field at all, so the name can be null
    // and is checked before strcmp sees it.
    const char* described = copyTree.Root().Name();
    EXPECT_TRUE(described == nullptr || std::strcmp(described, "m_GameObject") != 0);
}

TEST_F(BaseLevelsTest, AComponentItsGameObjectDoesNotListIsAppendedAndAttached)
{
    GameObject* owner = Make<GameObject>();
    // The flags are set before any component is attached, so that the value 4 can later be
    // recognised on the component that CheckConsistency attaches.
    owner->SetHideFlags(4);
    Component* listed = Make<Component>();
    TestComponent* unlisted = Make<TestComponent>();
    Component* alone = Make<Component>();
    owner->AppendComponent(*listed);
    // This builds the broken state: the component points to the owner, but the owner's list does
    // not hold it. The component listed above was added through AppendComponent and needs no
    // repair.
    unlisted->SetGameObjectInternal(owner);

    LogCapture capture;
    // A listed component and one without any GameObject are both consistent, so neither check may
    // log.
    listed->CheckConsistency();
    alone->CheckConsistency();
    EXPECT_TRUE(capture.Empty());
    unlisted->CheckConsistency();
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "CheckConsistency: GameObject does not reference component MeshFilter. Fixing.");
    EXPECT_EQ(entries[0].type, kLogTypeError);
    // The error is logged against the GameObject, whose list was incomplete, and not against the
    // component.
    EXPECT_EQ(entries[0].instanceID, owner->GetInstanceID());
    // The repair appends: the listed component keeps index 0 and the repaired one takes index 1.
    ASSERT_EQ(owner->GetComponentCount(), 2);
    EXPECT_EQ(owner->GetComponentPtrAtIndex(1), unlisted);
    // The list keeps a type index beside each pointer. It must be that of the component's own
    // class, TestComponent, and not that of the Component base.
    EXPECT_EQ(owner->GetComponentTypeIndexAtIndex(1), TestComponent::GetClassTypeRecord()->runtimeTypeIndex);
    // Attached: it took the GameObject's hide flags.
    EXPECT_EQ(unlisted->GetHideFlags(), 4u);
    EXPECT_EQ(alone->GetGameObjectPtr(), nullptr);
    // Checked again, it is found.
    capture.Clear();
    unlisted->CheckConsistency();
    EXPECT_TRUE(capture.Empty());
}

TEST_F(BaseLevelsTest, TheTypeCheckedReadTakesTheComponentAndNamedObjectFieldsInEitherByteOrder)
{
    GameObject* owner = Make<GameObject>();
    Component* written = Make<Component>();
    written->SetGameObjectInternal(owner);
    TestNamedAsset* named = Make<TestNamedAsset>();
    named->SetName("Stored name");
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // The option tells the type-checked read that the bytes are swapped. It has to agree with
        // the writer chosen below, or the IDs and the string length would be read in the wrong
        // order.
        const uint32_t options = swapped ? uint32_t(kTransferSwapByteOrder) : 0u;

        TypeTree componentTree;
        // The tree is built from the same object that is written, so it describes exactly the
        // fields found in the bytes.
        BuildStoredTree(componentTree, *written, "Component");
        const std::vector<uint8_t> componentBytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*written)
                                                            : WriteStoredBytes<BinaryStreamWriteTransfer>(*written);
        Component* read = Make<Component>();
        EXPECT_FALSE(ReadTypeChecked(componentTree, componentBytes, *read, options, nullptr, "Component").outOfRange);
        // Owner is still registered, so the stored ID resolves to the very same object and not to
        // a copy of it.
        EXPECT_EQ(read->GetGameObjectPtr(), owner);

        TypeTree nameTree;
        BuildStoredTree(nameTree, *named, "TextAsset");
        const std::vector<uint8_t> nameBytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*named)
                                                       : WriteStoredBytes<BinaryStreamWriteTransfer>(*named);
        TestNamedAsset* readName = Make<TestNamedAsset>();
        EXPECT_FALSE(ReadTypeChecked(nameTree, nameBytes, *readName, options, nullptr, "TextAsset").outOfRange);
        EXPECT_STREQ(readName->GetName(), "Stored name");
    }
}
