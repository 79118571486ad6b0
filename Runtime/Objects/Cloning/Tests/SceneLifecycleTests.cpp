// A scene's whole life through the engine's own operations: built, cloned, edited (re-parented,
// components added and destroyed, a delayed destroy), destroyed and cleaned up at shutdown. After
// the clean-up the instance-ID registry holds no entry at all, and a second life gives back every
// byte it took under every memory label (compared where the memory manager counts per label: the
// pass-through builds).
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseLevels/Tests/BaseLevelTestClasses.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Cloning/Tests/CloneTestSupport.h"
#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallClock.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Shutdown/ObjectCleanup.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
DelayedCallClockReading s_SceneLifecycleClock;

DelayedCallClockReading ReadSceneLifecycleClock()
{
    return s_SceneLifecycleClock;
}

/// The bytes handed out under every label (the custom labels counted together), kept off the
/// heap so that taking them changes none. Only the pass-through build keeps these counters.
struct SceneMemoryFigures
{
    std::array<size_t, size_t(kMemLabelCount) + 1> perLabel{};
};

SceneMemoryFigures TakeSceneMemoryFigures()
{
    MemoryManager& manager = GetMemoryManager();
    SceneMemoryFigures figures;
    for (int32_t label = 0; label <= kMemLabelCount; ++label)
        figures.perLabel[size_t(label)] = manager.GetPassThroughAllocatedMemory(MemLabelIdentifier(label));
    return figures;
}

size_t CountSceneObjects()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(Object::GetClassTypeRecord(), ids);
    return ids.size();
}

// Every entry of the instance-ID map, also one that names no object (which the count above skips).
size_t CountRegistryEntries()
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr ? map->GetLiveCount() : 0;
}

std::vector<std::string> SceneComponentClasses(const GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(gameObject.GetComponentAtIndex(i).GetTypeRecord()->className);
    return names;
}

// The engine state a player has while a scene lives: numbered classes, the active lists, the
// update lists, the message table with the RectTransform handler, the transform classes, the
// global manager table and the delayed calls' clock.
class SceneLifecycleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TypeRegistry& registry = EnsureAllClassesRegistered();
        CreateActiveGameObjectLists();
        CreateBehaviourManagers();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(registry, *Object::GetClassTypeRecord());
        RectTransform::InitializeClass();
        table.Build();
        Transform::InitializeClass();
        FillGlobalManagerTableTypes();
        m_PreviousClock = GetDelayedCallClockHook();
        SetDelayedCallClockHook(&ReadSceneLifecycleClock);
        s_SceneLifecycleClock = DelayedCallClockReading{};
    }

    void TearDown() override
    {
        SetDelayedCallClockHook(m_PreviousClock);
        Transform::CleanupClass();
        RectTransform::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyBehaviourManagers();
        DestroyActiveGameObjectLists();
        GetTestJournal().clear();
        CloneTest::Awakened().clear();
    }

    // One life of the scene; every step checks what it must have done.
    void LiveOnce()
    {
        StandInComponentScope standIns({"Rigidbody2D", "HingeJoint2D", "BoxCollider", "MeshRenderer", "AudioSource"});
        s_SceneLifecycleClock = DelayedCallClockReading{};
        DelayedCallManager* delayedCalls =
            static_cast<DelayedCallManager*>(CreateObjectOfType(DelayedCallManager::GetClassTypeRecord()));
        ASSERT_NE(delayedCalls, nullptr);
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerDelayedCallManager, delayedCalls));

        // The scene: a world with a player, an enemy with two children and a user-interface
        // branch, and an asset that the enemy refers to.
        Object* stone = CreateObjectOfType(TestNamedAsset::GetClassTypeRecord());
        stone->SetName("Stone");
        GameObject& world = CreateGameObject("World", {"Transform"});
        GameObject& player = CreateGameObject("Player", {"Transform", "BoxCollider"});
        ASSERT_TRUE(player.GetTransform()->SetParent(world.GetTransform(), Transform::kWorldPositionStays));
        GameObject& enemy = CreateGameObject("Enemy", {"Transform", "MeshRenderer", "WorldParticleCollider"});
        enemy.GetTransform()->SetLocalPosition(Vector3f(5, 0, 0));
        GameObject& eyes = CreateGameObject("Eyes", {"Transform"});
        ASSERT_TRUE(eyes.GetTransform()->SetParent(enemy.GetTransform(), 0));
        GameObject& tail = CreateGameObject("Tail", {"Transform", "AudioSource"});
        ASSERT_TRUE(tail.GetTransform()->SetParent(enemy.GetTransform(), 0));
        GameObject& canvas = CreateGameObject("Canvas", {"RectTransform"});
        GameObject& panel = CreateGameObject("Panel", {"RectTransform"});
        ASSERT_TRUE(panel.GetTransform()->SetParent(canvas.GetTransform(), 0));
        RectTransform& canvasRect = static_cast<RectTransform&>(*canvas.GetTransform());
        canvasRect.SetSizeDelta(Vector2f(400, 300));
        static_cast<RectTransform&>(*panel.GetTransform()).SetSizeDelta(Vector2f(40, 20));

        auto* link = static_cast<CloneLinkComponent*>(FindComponentOfType(enemy, *CloneLinkComponent::GetClassTypeRecord()));
        ASSERT_NE(link, nullptr);
        link->m_Value = 3;
        link->m_Target.m_InstanceID = eyes.GetInstanceID();
        link->m_Asset.m_InstanceID = stone->GetInstanceID();
        link->m_Others.push_back(TestReference{tail.GetTransform()->GetInstanceID()});
        link->m_Others.push_back(TestReference{player.GetInstanceID()});
        const size_t sceneObjects = CountSceneObjects();

        // Cloned: the enemy alone, and the panel into the canvas.
        GameObject* enemyCopy = static_cast<GameObject*>(CloneObject(enemy));
        ASSERT_NE(enemyCopy, nullptr);
        EXPECT_STREQ(enemyCopy->GetName(), "Enemy(Clone)");
        EXPECT_TRUE(enemyCopy->IsActiveInHierarchy());
        Transform& enemyCopyTransform = *enemyCopy->GetTransform();
        ASSERT_EQ(enemyCopyTransform.GetChildren().size(), 2u);
        GameObject& eyesCopy = *enemyCopyTransform.GetChildren()[0]->GetGameObjectPtr();
        GameObject& tailCopy = *enemyCopyTransform.GetChildren()[1]->GetGameObjectPtr();
        EXPECT_STREQ(eyesCopy.GetName(), "Eyes");
        EXPECT_STREQ(tailCopy.GetName(), "Tail");
        auto* linkCopy =
            static_cast<CloneLinkComponent*>(FindComponentOfType(*enemyCopy, *CloneLinkComponent::GetClassTypeRecord()));
        ASSERT_NE(linkCopy, nullptr);
        EXPECT_EQ(linkCopy->m_Value, 3);
        EXPECT_EQ(linkCopy->m_Target.m_InstanceID, eyesCopy.GetInstanceID());
        EXPECT_EQ(linkCopy->m_Asset.m_InstanceID, stone->GetInstanceID());
        ASSERT_EQ(linkCopy->m_Others.size(), 2u);
        EXPECT_EQ(linkCopy->m_Others[0].m_InstanceID, tailCopy.GetTransform()->GetInstanceID());
        EXPECT_EQ(linkCopy->m_Others[1].m_InstanceID, player.GetInstanceID());
        EXPECT_EQ(DescribeHierarchyFaults(enemyCopyTransform), "");
        // Three GameObjects with six components.
        EXPECT_EQ(CountSceneObjects(), sceneObjects + 9);

        Object* panelCopy = CloneObjectWithParent(panel, canvasRect, true);
        ASSERT_NE(panelCopy, nullptr);
        EXPECT_STREQ(panelCopy->GetName(), "Panel(Clone)");
        ASSERT_EQ(canvasRect.GetChildren().size(), 2u);
        EXPECT_EQ(canvasRect.GetChildren()[1]->GetGameObjectPtr(), panelCopy);
        EXPECT_EQ(DescribeHierarchyFaults(canvasRect), "");

        // Edited: the copy goes under the world, gains a hinge (its body first), loses its
        // renderer, and its tail is destroyed a little later.
        ASSERT_TRUE(enemyCopyTransform.SetParent(world.GetTransform(), Transform::kWorldPositionStays));
        EXPECT_EQ(enemyCopyTransform.GetPosition(), Vector3f(5, 0, 0));
        core::string error;
        ASSERT_NE(enemyCopy->AddComponentInternal(FindTypeByName("HingeJoint2D"), nullptr, &error), nullptr) << error.c_str();
        EXPECT_EQ(SceneComponentClasses(*enemyCopy), (std::vector<std::string>{"Transform", "MeshRenderer",
                                                         "WorldParticleCollider", "Rigidbody2D", "HingeJoint2D"}));
        DestroyObject(FindComponentOfType(*enemyCopy, *FindTypeByName("MeshRenderer")));
        EXPECT_EQ(SceneComponentClasses(*enemyCopy),
            (std::vector<std::string>{"Transform", "WorldParticleCollider", "Rigidbody2D", "HingeJoint2D"}));
        const int32_t tailCopyID = tailCopy.GetInstanceID();
        DestroyObjectDelayed(&tailCopy, 0.5f);
        delayedCalls->Update(kDelayedCallFrameUpdate);
        EXPECT_EQ(ResolveInstanceID(tailCopyID), &tailCopy);
        s_SceneLifecycleClock.frameTime = s_SceneLifecycleClock.currentTime = s_SceneLifecycleClock.fixedTime = 1.0;
        delayedCalls->Update(kDelayedCallFrameUpdate);
        EXPECT_EQ(ResolveInstanceID(tailCopyID), nullptr);
        EXPECT_EQ(enemyCopyTransform.GetChildren().size(), 1u);
        EXPECT_EQ(DescribeHierarchyFaults(*world.GetTransform()), "");

        // Destroyed: the source enemy now, everything else at shutdown.
        const int32_t eyesID = eyes.GetInstanceID();
        DestroyObject(&enemy);
        EXPECT_EQ(ResolveInstanceID(eyesID), nullptr);
        EXPECT_NE(ResolveInstanceID(eyesCopy.GetInstanceID()), nullptr);

        CleanupAllObjects();
        EXPECT_EQ(CountSceneObjects(), 0u);
        EXPECT_EQ(CountRegistryEntries(), 0u);
        EXPECT_EQ(GetDelayedCallManager(), nullptr);
    }

    DelayedCallClockHook m_PreviousClock = nullptr;
};

TEST_F(SceneLifecycleTest, ASceneIsClonedEditedDestroyedAndCleanedUpWithoutLeavingAnything)
{
    ASSERT_EQ(CountSceneObjects(), 0u) << "the scene's clean-up deletes every object of the process";
    // The first lives also settle what the process keeps until it ends: tables made on first use,
    // pools, the test journal's storage, and the instance-ID map, which shrinks from its start-up
    // size to what a scene needs once it has emptied. A later life must give back all it takes.
    for (int32_t life = 0; life < 2; ++life)
    {
        LiveOnce();
        ASSERT_FALSE(HasFatalFailure());
        GetTestJournal().clear();
        CloneTest::Awakened().clear();
    }
    const SceneMemoryFigures before = TakeSceneMemoryFigures();

    LiveOnce();
    ASSERT_FALSE(HasFatalFailure());
    GetTestJournal().clear();
    CloneTest::Awakened().clear();

    const SceneMemoryFigures after = TakeSceneMemoryFigures();
    EXPECT_EQ(CountSceneObjects(), 0u);
    EXPECT_EQ(CountRegistryEntries(), 0u);
    if constexpr (!kMemoryPassThrough)
    {
        // The other builds' allocators keep no count per label (and their totals include caches).
        std::printf("Per-label memory counters exist only in pass-through builds; not compared here.\n");
        return;
    }
    for (size_t label = 0; label < after.perLabel.size(); ++label)
        EXPECT_EQ(after.perLabel[label], before.perLabel[label])
            << "label " << (label < size_t(kMemLabelCount) ? GetLabelName(MemLabelIdentifier(label)) : "custom");
}
}
