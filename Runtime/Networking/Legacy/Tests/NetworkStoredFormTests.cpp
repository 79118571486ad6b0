// The stored forms of the network manager and the network view, through files of the project's
// writer in both byte orders: the fields, their order and types, the prefab map with its
// references and reverse lookup, and the view ID stored without its level prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Objects/BaseLevels/Tests/StoredFormTestSupport.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Round-trip helpers on top of the file-opening fixture. Objects made through Make belong to
// m_Objects until TearDown, so the tests hand raw pointers around and destroy nothing themselves.
class NetworkStoredFormTest : public OpenedFileTest
{
protected:
    void TearDown() override
    {
        // Newest first: a loaded object goes before the source it was read from, and both before
        // the objects they refer to, which the tests create earlier.
        for (auto object = m_Objects.rbegin(); object != m_Objects.rend(); ++object)
            DestroyObjectInstance(*object);
        m_Objects.clear();
        OpenedFileTest::TearDown();
    }

    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        m_Objects.push_back(object);
        return object;
    }

    /// `source` written by the writer and read into a fresh object; `tree` gets the stored layout.
    template<class T>
    T* ThroughFile(T& source, bool bigEndian, TypeTree& tree, const std::vector<int32_t>& references = {})
    {
        SerializedFileFixture fixture;
        fixture.bigEndian = bigEndian;
        // References are stored as (1, -instance ID), which the reading scope turns back.
        for (int32_t instanceID : references)
            fixture.MapReference(instanceID, 1, -int64_t(instanceID));
        // Identifier 1 is the one ReadObject asks for below; the two must agree.
        fixture.AddObject(source, 1);
        // The fixture holds a single object, so its first type entry describes T.
        tree = fixture.types[0].tree;
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        // A second object rather than `source` itself, so a value the file did not carry shows up
        // as a difference in the caller's comparisons.
        T* loaded = Make<T>();
        // Has to be alive while ReadObject runs. A reference to instance ID 40 is stored as (1,
        // -40) and becomes 40 again within this scope, so it finds the live object it was written
        // from.
        FileReferenceScope scope;
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        return loaded;
    }

    /// "name:type" of every child of the root, in order.
    static std::vector<std::string> Fields(const TypeTree& tree)
    {
        std::vector<std::string> fields;
        TypeTreeIterator root = tree.Root();
        for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.Next())
            fields.push_back(std::string(child.Name()) + ":" + child.Type());
        return fields;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(NetworkStoredFormTest, TheManagerKeepsItsLevelRateAndPrefabMapInEitherByteOrder)
{
    // Made once, outside the loop, so both byte orders refer to the same two live objects.
    GameObject* first = Make<GameObject>();
    GameObject* second = Make<GameObject>();
    for (bool bigEndian : {false, true})
    {
        NetworkManager* source = Make<NetworkManager>();
        source->SetDebugLevel(2);
        source->SetSendRate(30.0f);
        NetworkPrefabMap prefabs;
        // The two keys are chosen to tell comparison orders apart. By first word 1 sorts before 7,
        // so {1, 9, 9, 9} leads the loaded map; comparing from the last word, 3 before 9, would
        // put {7, 1, 2, 3} first.
        prefabs[GUID{{7, 1, 2, 3}}].m_InstanceID = first->GetInstanceID();
        prefabs[GUID{{1, 9, 9, 9}}].m_InstanceID = second->GetInstanceID();
        source->SetAssetToPrefab(prefabs);
        TypeTree tree;
        NetworkManager* loaded = ThroughFile(*source, bigEndian, tree, {first->GetInstanceID(), second->GetInstanceID()});
        EXPECT_EQ(Fields(tree), (std::vector<std::string>{"m_DebugLevel:int", "m_Sendrate:float", "m_AssetToPrefab:map"}));
        EXPECT_EQ(loaded->GetDebugLevel(), 2) << bigEndian;
        EXPECT_EQ(loaded->GetSendRate(), 30.0f) << bigEndian;
        // Reading fills the fields only. The reverse lookup that FindPrefabGUID uses below depends
        // on this call, so it has to come first.
        loaded->ApplyLoadedState(0);
        ASSERT_EQ(loaded->GetAssetToPrefab().size(), 2u) << bigEndian;
        EXPECT_EQ(loaded->GetAssetToPrefab().begin()->first, (GUID{{1, 9, 9, 9}})) << "word by word, the first word first";
        GUID guid;
        ASSERT_TRUE(loaded->FindPrefabGUID(first->GetInstanceID(), guid)) << "the reverse map is rebuilt as the state applies";
        EXPECT_EQ(guid, (GUID{{7, 1, 2, 3}}));
        // The manager's own instance ID is in no map entry, which gives the lookup something it
        // must not find.
        EXPECT_FALSE(loaded->FindPrefabGUID(loaded->GetInstanceID(), guid));
    }
}

TEST_F(NetworkStoredFormTest, AViewKeepsItsSynchronisationObservedAndIDButNotTheLevelPrefix)
{
    Transform* observed = Make<Transform>();
    for (bool bigEndian : {false, true})
    {
        NetworkView* source = Make<NetworkView>();
        source->SetStateSynchronization(kNetworkStateSyncUnreliable);
        source->SetObserved(observed);
        NetworkViewID id = NetworkViewID::MakeSceneID(7);
        // A prefix other than zero, so that losing it in the file is visible after loading.
        id.SetLevelPrefix(3);
        source->SetViewID(id);
        TypeTree tree;
        NetworkView* loaded = ThroughFile(*source, bigEndian, tree, {observed->GetInstanceID()});
        const std::vector<std::string> fields = Fields(tree);
        ASSERT_GE(fields.size(), 3u);
        // Only the last three fields are compared; the number of fields before them is left open,
        // and the size check above keeps `end() - 3` within the vector.
        EXPECT_EQ(std::vector<std::string>(fields.end() - 3, fields.end()),
            (std::vector<std::string>{"m_StateSynchronization:int", "m_Observed:PPtr<Component>", "m_ViewID:NetworkViewID"}));
        TypeTreeIterator viewID = FindStoredChild(tree.Root(), "m_ViewID");
        ASSERT_FALSE(viewID.IsNull());
        EXPECT_EQ(viewID.GetNode().m_MetaFlag & 16u, 16u);
        std::vector<std::string> idFields;
        for (TypeTreeIterator child = viewID.FirstChild(); !child.IsNull(); child = child.Next())
            idFields.push_back(std::string(child.Name()) + ":" + child.Type());
        // Two stored fields, neither of them the prefix: this is why the loaded ID below equals a
        // plain MakeSceneID(7) although the source carried prefix 3.
        EXPECT_EQ(idFields, (std::vector<std::string>{"m_ID:unsigned int", "m_Type:unsigned int"}));

        EXPECT_EQ(loaded->GetStateSynchronization(), kNetworkStateSyncUnreliable) << bigEndian;
        EXPECT_EQ(loaded->GetViewID(), NetworkViewID::MakeSceneID(7)) << "the prefix is the loading level's";
        // Pointer equality holds because the observed transform's instance ID was passed to
        // ThroughFile as a reference.
        EXPECT_EQ(loaded->GetObserved(), observed) << bigEndian;
    }
}
} // namespace
