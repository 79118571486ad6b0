/*
 * Exercises joining, ordering and changes during an update through recording behaviours whose
 * calls land in a shared journal, then checks the stored form of the enabled flag. The tests clear
 * the journal just before the calls they measure and compare what it holds afterwards. One test
 * drives the manager directly with a behaviour's node and recreates the managers it destroys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
using BehaviourTest = GameObjectTest;

// Keeps journal order and repeats, so comparing the result checks who ran, how often and in which
// sequence.
std::vector<int32_t> UpdatedInstances()
{
    std::vector<int32_t> ids;
    for (const JournalEntry& entry : GetTestJournal())
    {
        if (entry.what == "Update")
            ids.push_back(entry.instanceID);
    }
    return ids;
}

TEST_F(BehaviourTest, EnablingJoinsOnlyOnAnActiveGameObjectAndRepeatsCallNothing)
{
    GameObject* gameObject = MakeGameObject("Node");
    RecordingBehaviour* behaviour = AddComponent<RecordingBehaviour>(*gameObject);
    EXPECT_TRUE(behaviour->HasEnabledFlag());
    EXPECT_TRUE(behaviour->GetEnabled()) << "a behaviour is made switched on";
    EXPECT_FALSE(behaviour->IsAddedToManager()) << "but joins nothing on an inactive GameObject";
    // Drops whatever creation recorded, so the emptiness check below covers just the two switches.
    GetTestJournal().clear();

    // On an inactive GameObject the flag changes but there is no list to leave or join, hence no
    // journal entry.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_TRUE(GetTestJournal().empty());

    // The activation joins the behaviour, as its flag is on; the SetEnabled(true) after it finds
    // it already added and records nothing.
    gameObject->Activate();
    behaviour->SetEnabled(true);
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    // Deactivating the GameObject takes the behaviour out, so the direct Deactivate that follows
    // has nothing left to remove.
    gameObject->SetActive(false);
    behaviour->Deactivate(0);
    const int32_t id = behaviour->GetInstanceID();
    const std::vector<JournalEntry> expected = {
        {id, "AddToManager", 0},
        {id, "RemoveFromManager", 0},
        {id, "AddToManager", 0},
        {id, "RemoveFromManager", 0},
    };
    // Seven calls leave four entries: activation, first disable, second enable and deactivation.
    // The other three repeat a state already reached.
    EXPECT_EQ(GetTestJournal(), expected);

    // The enabled state follows an activity given from outside.
    GetTestJournal().clear();
    behaviour->UpdateEnabledState(true);
    behaviour->UpdateEnabledState(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    behaviour->UpdateEnabledState(false);
    // One join and one removal; the second UpdateEnabledState(true) adds no entry.
    EXPECT_EQ(GetTestJournal().size(), 2u);

    // Without a GameObject a behaviour never joins.
    RecordingBehaviour* loose = Make<RecordingBehaviour>();
    loose->SetEnabled(true);
    loose->ApplyLoadedState(8);
    EXPECT_FALSE(loose->IsAddedToManager());
}

TEST_F(BehaviourTest, KeysRunInSignedOrderAndEqualKeysInJoiningOrder)
{
    // Keyed while the GameObject is inactive; the activation joins them in component order.
    GameObject* gameObject = MakeGameObject("Node");
    std::vector<RecordingBehaviour*> behaviours;
    // The two zeros test joining order within a key, and -1 tests that keys compare as signed
    // numbers.
    for (int32_t key : {100, 0, -1, 0})
    {
        RecordingBehaviour* behaviour = AddComponent<RecordingBehaviour>(*gameObject);
        behaviour->m_Key = key;
        behaviours.push_back(behaviour);
    }
    gameObject->Activate();
    GetTestJournal().clear();
    GetUpdateBehaviourManager()->Update();
    // Keys 100, 0, -1, 0 at indices 0 to 3 run as indices 2, 1, 3, 0.
    EXPECT_EQ(UpdatedInstances(), (std::vector<int32_t>{behaviours[2]->GetInstanceID(), behaviours[1]->GetInstanceID(),
        behaviours[3]->GetInstanceID(), behaviours[0]->GetInstanceID()}));

    // Disabling and enabling again moves a behaviour to the end of its key.
    behaviours[1]->SetEnabled(false);
    behaviours[1]->SetEnabled(true);
    // Without this the first pass's four updates would still be in the result.
    GetTestJournal().clear();
    GetUpdateBehaviourManager()->Update();
    // Index 1 rejoined through the added list of key 0 and was appended behind index 3, giving 2,
    // 3, 1, 0.
    EXPECT_EQ(UpdatedInstances(), (std::vector<int32_t>{behaviours[2]->GetInstanceID(), behaviours[3]->GetInstanceID(),
        behaviours[1]->GetInstanceID(), behaviours[0]->GetInstanceID()}));

    // The other two managers call other operations, and an empty manager does nothing.
    GetTestJournal().clear();
    GetFixedUpdateBehaviourManager()->Update();
    GetLateUpdateBehaviourManager()->Update();
    EXPECT_TRUE(GetTestJournal().empty());
}

TEST_F(BehaviourTest, ChangesDuringAnUpdateTakeEffectAtOnceAndJoinersWaitForTheNextPass)
{
    GameObject* gameObject = MakeGameObject("Node");
    gameObject->Activate();
    // The key is changed while the behaviour is out of the lists, because a node stays under the
    // key it joined with. With `enabled` false the behaviour ends up in no list.
    auto add = [&](int32_t key, bool enabled) {
        RecordingBehaviour* behaviour = AddComponent<RecordingBehaviour>(*gameObject);
        // Made switched on, it joined under the default key: it joins again under its own.
        behaviour->SetEnabled(false);
        behaviour->m_Key = key;
        behaviour->SetEnabled(enabled);
        return behaviour;
    };
    RecordingBehaviour* selfDisabling = add(0, true);
    RecordingBehaviour* disabler = add(0, true);
    RecordingBehaviour* victim = add(0, true);
    RecordingBehaviour* enabler = add(0, true);
    RecordingBehaviour* late = add(10, false);
    RecordingBehaviour* destroyed = add(5, true);
    // Leaves from inside its own call, which works because its node is already back in the active
    // list by then.
    selfDisabling->m_OnUpdate = [](RecordingBehaviour& self) { self.SetEnabled(false); };
    // The victim joined after the disabler under the same key, so it is still waiting when it gets
    // disabled.
    disabler->m_OnUpdate = [victim](RecordingBehaviour&) { victim->SetEnabled(false); };
    // Reaches forward to two later keys in one call. Nothing in this test has joined key 10
    // before, so enabling `late` can add a key to the map while the pass walks it; `destroyed`
    // waits under key 5.
    enabler->m_OnUpdate = [&, late, destroyed](RecordingBehaviour&) {
        late->SetEnabled(true);
        DestroyNow(destroyed);
    };
    // Read now, since the object is gone after the first pass.
    const int32_t destroyedID = destroyed->GetInstanceID();

    GetTestJournal().clear();
    GetUpdateBehaviourManager()->Update();
    std::vector<int32_t> updated = UpdatedInstances();
    // The victim and the destroyed behaviour were removed before their turn. `late` missed the
    // pass although key 10 came after key 0, because joiners are integrated just once, at the
    // start.
    EXPECT_EQ(updated, (std::vector<int32_t>{selfDisabling->GetInstanceID(), disabler->GetInstanceID(), enabler->GetInstanceID()}));

    // The callback must not run again: it holds a pointer to the behaviour that it destroyed.
    enabler->m_OnUpdate = nullptr;
    GetTestJournal().clear();
    GetUpdateBehaviourManager()->Update();
    // The disabler's callback runs again, but its victim is already disabled. `late` now runs,
    // last because of key 10.
    EXPECT_EQ(UpdatedInstances(), (std::vector<int32_t>{disabler->GetInstanceID(), enabler->GetInstanceID(), late->GetInstanceID()}));
    EXPECT_EQ(std::count(updated.begin(), updated.end(), destroyedID), 0);
    EXPECT_EQ(GetUpdateBehaviourManager()->CountBehaviours(), 3u);
}

TEST_F(BehaviourTest, TheManagersNodesLeaveAndRejoinExplicitly)
{
    BehaviourManager& manager = *GetUpdateBehaviourManager();
    RecordingBehaviour* behaviour = Make<RecordingBehaviour>();
    manager.AddBehaviour(behaviour->m_UpdateNode, 3);
    // The second call takes the node out of key 3 before putting it under key 7, so the count
    // stays at one.
    manager.AddBehaviour(behaviour->m_UpdateNode, 7);
    EXPECT_EQ(manager.CountBehaviours(), 1u);
    manager.IntegrateNewBehaviours();
    EXPECT_EQ(manager.CountBehaviours(), 1u);
    manager.RemoveBehaviour(behaviour->m_UpdateNode);
    // Removing a node that is in no list is allowed and changes nothing.
    manager.RemoveBehaviour(behaviour->m_UpdateNode);
    EXPECT_FALSE(behaviour->m_UpdateNode.IsInList());
    EXPECT_EQ(manager.CountBehaviours(), 0u);

    // Destroying the managers cuts the remaining nodes loose.
    manager.AddBehaviour(behaviour->m_UpdateNode, 1);
    // The `manager` reference is dead from here on; just the behaviour's own node may be examined.
    DestroyBehaviourManagers();
    EXPECT_FALSE(behaviour->m_UpdateNode.IsInList());
    // Makes the three managers again, since the getters answer null until then.
    CreateBehaviourManagers();
}

TEST_F(BehaviourTest, TheEnabledFlagIsStoredAsAByteAlignedToFour)
{
    RecordingBehaviour* behaviour = Make<RecordingBehaviour>();
    behaviour->SetEnabled(true);
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(*behaviour);
    // A four-byte and an eight-byte zero for the component's reference, the flag byte, then three
    // bytes of padding: 4 + 8 + 1 + 3 = 16.
    const std::vector<uint8_t> expected = StoredBytes(false).I32(0).Value<int64_t>(0).U8(1).Raw({0, 0, 0}).Bytes();
    EXPECT_EQ(stored, expected);

    RecordingBehaviour* read = Make<RecordingBehaviour>();
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, *read);
    EXPECT_TRUE(read->GetEnabled());
    // Reading the flag as on does not join a list, as this behaviour has no GameObject.
    EXPECT_FALSE(read->IsAddedToManager());

    // The layout names the byte after the component's reference, with its flags and alignment.
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, behaviour, 64);
    build.TransferRoot(*behaviour, "NavMeshObstacle");
    // The component's reference comes first.
    const TypeTreeIterator enabled = tree.Root().FirstChild().Next();
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ(enabled.Name(), "m_Enabled");
    EXPECT_STREQ(enabled.Type(), "UInt8");
    EXPECT_EQ(enabled.GetNode().m_MetaFlag & 0xFFFu, 0x101u);
    EXPECT_NE(enabled.GetNode().m_MetaFlag & kTransferMetaAlignBytes, 0u);
    // The flag is the last field; anything serialised after it would change the stored layout and
    // fail here.
    EXPECT_TRUE(enabled.Next().IsNull());
}
}
