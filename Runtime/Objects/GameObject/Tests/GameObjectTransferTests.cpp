/*
 * Checks how a GameObject is written to stored bytes, read back, remapped and described by a type
 * tree. Most tests start from MakeEnemy, then compare written bytes with a hand-built StoredBytes
 * or read bytes into a GameObject without components. Transfer options change the form: object
 * copies leave out the component list, and file references convert instance IDs on the way out and
 * back. The type-checked reads go through a tree describing the stored layout, which is how older
 * versions and missing fields are handled.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/StoredGameObjectLayout.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{

// A stored layout with the name alone.
struct StoredName
{
    core::string name;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 5 is the current layout, so no conversion of an older version takes part and the
        // missing fields are the sole difference.
        transfer.SetVersion(5);
        // The stored field name has to equal the GameObject's own, because the type-checked read
        // matches fields through it.
        transfer.Transfer(name, "m_Name");
    }
};

// Adds one well-known GameObject to the transform fixture. A test calls MakeEnemy before it uses
// the three pointers, which are null until then.
class GameObjectTransferTest : public TransformTest
{
protected:
    // "Enemy": a Transform and a bare component, layer 5, tag 3, active.
    void MakeEnemy()
    {
        // The Transform comes with its GameObject and is component 0, and the bare component
        // appended below is component 1. The expected lists in the tests rely on this order.
        m_Transform = &MakeTransform("Enemy");
        m_Enemy = m_Transform->GetGameObjectPtr();
        m_Extra = static_cast<Component*>(CreateObjectOfType(Component::GetClassTypeRecord()));
        // Objects created directly here are entered in m_Objects by hand, as the fixture's own
        // makers do not see them.
        m_Objects.push_back(m_Extra);
        m_Enemy->AppendComponent(*m_Extra);
        m_Enemy->SetLayer(5);
        m_Enemy->SetTag(3);
        m_Enemy->Activate();
    }
    GameObject& MakeEmptyGameObject()
    {
        // Created without a Transform, so whatever its component list holds after a read came from
        // the stored bytes.
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        m_Objects.push_back(gameObject);
        return *gameObject;
    }
    static std::vector<Component*> ComponentsOf(const GameObject& gameObject)
    {
        // Empty slots are kept as null, so a test also sees the position of a reference that did
        // not resolve.
        std::vector<Component*> components;
        for (const ComponentPair& pair : gameObject.GetComponentPairs())
            components.push_back(pair.component);
        return components;
    }
    static std::vector<RuntimeTypeIndex> IndicesOf(const GameObject& gameObject)
    {
        // Read from the pairs and not from the components, because a slot can be empty or carry an
        // index taken from storage.
        std::vector<RuntimeTypeIndex> indices;
        for (const ComponentPair& pair : gameObject.GetComponentPairs())
            indices.push_back(pair.typeIndex);
        return indices;
    }
    // The fields after the component list, as stored.
    static StoredBytes& Tail(StoredBytes& bytes, uint32_t layer, const char* name, uint16_t tag, bool active)
    {
        // The argument types fix the stored widths: four bytes for the layer, two for the tag and
        // one for the flag.
        return bytes.Value(layer).Text(name).Value(tag).U8(active ? 1 : 0);
    }

    Transform* m_Transform = nullptr;
    GameObject* m_Enemy = nullptr;
    Component* m_Extra = nullptr;
};
} // namespace

TEST_F(GameObjectTransferTest, TheBinaryFormIsTheComponentListThenLayerNameTagAndActiveFlag)
{
    MakeEnemy();
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // The expected bytes are built in the same byte order as the writer chosen below.
        StoredBytes expected(swapped);
        // The list starts with its count. Each reference is then a 32-bit and a 64-bit number, and
        // without file references the first holds the instance ID and the second is 0.
        expected.I32(2);
        expected.I32(m_Transform->GetInstanceID()).Value<int64_t>(0);
        expected.I32(m_Extra->GetInstanceID()).Value<int64_t>(0);
        Tail(expected, 5, "Enemy", 3, true);
        const std::vector<uint8_t> written = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(*m_Enemy)
                                                     : WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Enemy);
        EXPECT_EQ(written, expected.Bytes());
    }
}

TEST_F(GameObjectTransferTest, ReadingResolvesComponentsAndDropsEverythingElse)
{
    MakeEnemy();
    // The list names the Transform, a GameObject, an ID nobody has and the bare component.
    StoredBytes stored(false);
    stored.I32(4);
    for (const int32_t id : {m_Transform->GetInstanceID(), m_Enemy->GetInstanceID(), -999999, m_Extra->GetInstanceID()})
        stored.I32(id).Value<int64_t>(0);
    Tail(stored, 7, "Loaded", 2, true);
    GameObject& loaded = MakeEmptyGameObject();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), loaded);
    EXPECT_FALSE(result.outOfRange);
    // The read has to stop exactly at the end, so unresolved references still consume their 12
    // bytes each.
    EXPECT_EQ(result.endPosition, stored.Bytes().size());
    // Four references give four slots. The unknown ID and the GameObject, which exists but is no
    // component, both become null in place, so the bare component stays at index 3.
    EXPECT_EQ(ComponentsOf(loaded), (std::vector<Component*>{m_Transform, nullptr, nullptr, m_Extra}));
    // An empty slot that was read has type index 0, unlike ComponentPair::FromComponent(nullptr),
    // which gives -1.
    EXPECT_EQ(IndicesOf(loaded), (std::vector<RuntimeTypeIndex>{Transform::GetClassTypeRecord()->runtimeTypeIndex, 0, 0,
                                     Component::GetClassTypeRecord()->runtimeTypeIndex}));
    EXPECT_EQ(loaded.GetLayer(), 7u);
    EXPECT_STREQ(loaded.GetName(), "Loaded");
    EXPECT_EQ(loaded.GetTag(), 2u);
    EXPECT_TRUE(loaded.IsSelfActive());
}

TEST_F(GameObjectTransferTest, ObjectCopiesLeaveTheComponentListAlone)
{
    MakeEnemy();
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Enemy, kTransferObjectCopy);
    StoredBytes expected(false);
    // Not even a count of 0 is written for the list: the bytes begin with the layer.
    Tail(expected, 5, "Enemy", 3, true);
    EXPECT_EQ(bytes, expected.Bytes());

    // The target has a Transform of its own, which must still be its one component after the read.
    Transform& copyTransform = MakeTransform("Copy");
    GameObject& copy = *copyTransform.GetGameObjectPtr();
    // Reading takes the same option as writing. Without it the first four bytes, layer 5, would be
    // taken for a component count of 5.
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, copy, kTransferObjectCopy);
    EXPECT_FALSE(result.outOfRange);
    EXPECT_EQ(ComponentsOf(copy), (std::vector<Component*>{&copyTransform}));
    EXPECT_EQ(copy.GetLayer(), 5u);
    EXPECT_STREQ(copy.GetName(), "Enemy");
    EXPECT_EQ(copy.GetTag(), 3u);
    EXPECT_TRUE(copy.IsSelfActive());
}

TEST_F(GameObjectTransferTest, FileReferencesConvertBothWays)
{
    MakeEnemy();
    // Declared ahead of the write and alive until the test ends, so the write and the read convert
    // under the same scope.
    FileReferenceScope files;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Enemy, kTransferFileReferences);
    StoredBytes expected(false);
    expected.I32(2);
    // In this scope an instance ID becomes file 1 with the negated ID as path: 12 would be stored
    // as 1 and -12. The read turns that back into the same components.
    expected.I32(1).Value<int64_t>(-int64_t(m_Transform->GetInstanceID()));
    expected.I32(1).Value<int64_t>(-int64_t(m_Extra->GetInstanceID()));
    Tail(expected, 5, "Enemy", 3, true);
    EXPECT_EQ(bytes, expected.Bytes());
    GameObject& loaded = MakeEmptyGameObject();
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes, loaded, kTransferFileReferences);
    EXPECT_EQ(ComponentsOf(loaded), (std::vector<Component*>{m_Transform, m_Extra}));
}

TEST_F(GameObjectTransferTest, RemappingRedirectsComponentsAndKeepsOnlyComponents)
{
    MakeEnemy();
    Transform& other = MakeTransform("Other");
    // The Transform is redirected to another Transform, but the bare component to a GameObject,
    // which a component slot cannot hold.
    TableRemap remap({{m_Transform->GetInstanceID(), other.GetInstanceID()},
        {m_Extra->GetInstanceID(), other.GetGameObjectPtr()->GetInstanceID()}});
    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, false);
    transfer.SetRemapFunctor(&remap);
    m_Enemy->TransferReferenceRemap(transfer);
    EXPECT_EQ(remap.m_Seen, (std::vector<int32_t>{m_Transform->GetInstanceID(), m_Extra->GetInstanceID()}));
    // These are the flags that the type tree shows for the component list, and the functor
    // receives them with each reference.
    EXPECT_EQ(remap.m_MetaFlags, (std::vector<uint32_t>{0x41, 0x41}));
    // Without write-back nothing changes.
    EXPECT_EQ(ComponentsOf(*m_Enemy), (std::vector<Component*>{m_Transform, m_Extra}));

    GameObject& remapped = MakeEmptyGameObject();
    // The write-back goes to a second GameObject filled from the Enemy's bytes, so the Enemy keeps
    // its list for the last step.
    ReadStoredBytes<BinaryStreamReadTransfer>(WriteStoredBytes<BinaryStreamWriteTransfer>(*m_Enemy), remapped);
    transfer.Init(kNoTransferOptions, true);
    transfer.SetRemapFunctor(&remap);
    remapped.TransferReferenceRemap(transfer);
    // The first slot now holds the other Transform. The second was redirected to a GameObject, so
    // it turns null with type index 0, and the slot itself stays.
    EXPECT_EQ(ComponentsOf(remapped), (std::vector<Component*>{&other, nullptr}));
    EXPECT_EQ(IndicesOf(remapped), (std::vector<RuntimeTypeIndex>{Transform::GetClassTypeRecord()->runtimeTypeIndex, 0}));

    TableRemap copies({});
    transfer.Init(kTransferObjectCopy, true);
    transfer.SetRemapFunctor(&copies);
    // For an object copy the list is not transferred, so the functor is never asked.
    m_Enemy->TransferReferenceRemap(transfer);
    EXPECT_TRUE(copies.m_Seen.empty());
}

TEST_F(GameObjectTransferTest, TheTypeTreeNamesTheFieldsTypesSizesAndFlags)
{
    MakeEnemy();
    struct Row
    {
        const char* field;
        const char* type;
        int32_t byteSize;
        uint32_t metaFlags;
    };
    // The rows are in stored order, and a size of -1 marks a field whose length depends on its
    // content.
    const Row rows[] = {
        {"m_Component", "vector", -1, 0x41},
        {"m_Layer", "unsigned int", 4, 0},
        {"m_Name", "string", -1, 0},
        {"m_Tag", "UInt16", 2, 0},
        {"m_IsActive", "bool", 1, 0},
    };
    TypeTree tree;
    BuildStoredTree(tree, *m_Enemy, "GameObject");
    EXPECT_STREQ(tree.Root().Type(), "GameObject");
    EXPECT_EQ(tree.Root().GetNode().m_Version, GameObject::kStoredVersion);
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.field);
        // Stops the test before a missing field is dereferenced. The null check after the loop is
        // the counterpart that catches additional fields.
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.Name(), row.field);
        EXPECT_STREQ(field.Type(), row.type);
        EXPECT_EQ(field.GetNode().m_ByteSize, row.byteSize);
        // The two bits of 0xC000 are left out of the comparison.
        EXPECT_EQ(field.GetNode().m_MetaFlag & ~0xC000u, row.metaFlags);
        field = field.Next();
    }
    EXPECT_TRUE(field.IsNull());
    const TypeTreeIterator array = FindStoredChild(FindStoredChild(tree.Root(), "m_Component"), "Array");
    const TypeTreeIterator element = FindStoredChild(array, "data");
    EXPECT_STREQ(element.Type(), "ComponentPair");
    const TypeTreeIterator reference = FindStoredChild(element, "component");
    EXPECT_STREQ(reference.Type(), "PPtr<Component>");
    // Nested nodes inherit the list's flags on top of their own.
    EXPECT_EQ(FindStoredChild(reference, "m_FileID").GetNode().m_MetaFlag & ~0xC000u, 0x41u);
    EXPECT_EQ(FindStoredChild(reference, "m_PathID").GetNode().m_ByteSize, 8);
    // Bit 0 is set on the string's inner array although m_Name itself shows flags 0, so it is the
    // array's own.
    EXPECT_EQ(FindStoredChild(FindStoredChild(tree.Root(), "m_Name"), "Array").GetNode().m_MetaFlag & 1u, 1u);

    TypeTree copyTree;
    BuildStoredTree(copyTree, *m_Enemy, "GameObject", kTransferObjectCopy);
    EXPECT_TRUE(FindStoredChild(copyTree.Root(), "m_Component").IsNull());
    // Five fields without m_Component leave four.
    EXPECT_EQ(copyTree.Root().ChildCount(), 4u);
}

TEST_F(GameObjectTransferTest, TheTypeCheckedReadTakesEveryStoredVersion)
{
    MakeEnemy();
    const RuntimeTypeIndex transformIndex = Transform::GetClassTypeRecord()->runtimeTypeIndex;
    const RuntimeTypeIndex componentIndex = Component::GetClassTypeRecord()->runtimeTypeIndex;
    struct Row
    {
        const char* what;
        int32_t version;
        bool persistent;
        uint32_t options;
        // Every row stores the flag as false, so true here means that the read replaced the stored
        // value.
        bool expectedActive;
        // True where the loaded pairs keep the type numbers found in storage, false where the
        // index comes from the class of the resolved component.
        bool expectStoredIndices;
    };
    // The active flag is forced on in one case: version 3 read into a persistent GameObject. The
    // last row shows that a stored pair list is read even for an object copy, whereas the current
    // layout leaves the list out.
    const Row rows[] = {
        {"the current layout", 5, true, 0, false, false},
        {"the current layout swapped", 5, false, kTransferSwapByteOrder, false, false},
        {"the pair layout", 4, true, 0, false, true},
        {"the pair layout of a persistent GameObject before version 4", 3, true, 0, true, true},
        {"the pair layout of a scene GameObject before version 4", 3, false, 0, false, true},
        {"the pair layout read for an object copy", 4, false, kTransferObjectCopy, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StoredGameObjectLayout stored;
        stored.version = row.version;
        // Up to version 4 a type number is stored beside each reference, and from version 5 the
        // reference stands alone.
        if (row.version <= 4)
        {
            stored.indexedPairs.resize_initialized(2);
            stored.indexedPairs[0] = {4, {m_Transform->GetInstanceID()}};
            stored.indexedPairs[1] = {114, {m_Extra->GetInstanceID()}};
        }
        else
        {
            stored.pairs.resize_initialized(2);
            stored.pairs[0].component.m_InstanceID = m_Transform->GetInstanceID();
            stored.pairs[1].component.m_InstanceID = m_Extra->GetInstanceID();
        }
        stored.layer = 9;
        stored.name = "Stored";
        stored.tag = 4;
        stored.active = false;
        TypeTree tree;
        BuildStoredTree(tree, stored, "GameObject");
        const bool swapped = (row.options & kTransferSwapByteOrder) != 0;
        const std::vector<uint8_t> bytes = swapped ? WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(stored)
                                                   : WriteStoredBytes<BinaryStreamWriteTransfer>(stored);

        GameObject& loaded = MakeEmptyGameObject();
        // Set before the read, because the version 3 rule looks at it, and taken back straight
        // after.
        loaded.SetIsPersistent(row.persistent);
        const StoredReadResult result = ReadTypeChecked(tree, bytes, loaded, row.options, nullptr, "GameObject");
        loaded.SetIsPersistent(false);
        EXPECT_FALSE(result.outOfRange);
        EXPECT_EQ(ComponentsOf(loaded), (std::vector<Component*>{m_Transform, m_Extra}));
        EXPECT_EQ(IndicesOf(loaded), row.expectStoredIndices ? (std::vector<RuntimeTypeIndex>{4, 114})
                                                             : (std::vector<RuntimeTypeIndex>{transformIndex, componentIndex}));
        EXPECT_EQ(loaded.GetLayer(), 9u);
        EXPECT_STREQ(loaded.GetName(), "Stored");
        EXPECT_EQ(loaded.GetTag(), 4u);
        EXPECT_EQ(loaded.IsSelfActive(), row.expectedActive);
    }
}

TEST_F(GameObjectTransferTest, FieldsTheStoredLayoutLacksKeepTheirValues)
{
    MakeEnemy();
    // The read goes into the filled Enemy and not into an empty GameObject: layer 5 and tag 3
    // differ from the default 0, so kept values can be told from reset ones.
    StoredName stored;
    stored.name = "Renamed";
    TypeTree tree;
    BuildStoredTree(tree, stored, "GameObject");
    ReadTypeChecked(tree, WriteStoredBytes<BinaryStreamWriteTransfer>(stored), *m_Enemy, 0, nullptr, "GameObject");
    EXPECT_STREQ(m_Enemy->GetName(), "Renamed");
    EXPECT_EQ(ComponentsOf(*m_Enemy), (std::vector<Component*>{m_Transform, m_Extra}));
    EXPECT_EQ(m_Enemy->GetLayer(), 5u);
    EXPECT_EQ(m_Enemy->GetTag(), 3u);
}
