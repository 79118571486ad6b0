#pragma once
// Test support: an Animator on an active GameObject of a playing world of the animation scene,
// with a test controller over the main controller fixture's constant (not yet assigned).
// The tear-down drops the controller and flushes the Animator's graph while the runtime still
// runs, so the controller playable and its behaviour copies go first.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Controllers/StateMachineBehaviourPlayer.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"

class PlayingAnimatorTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        RegisterStateMachineBehaviourMethodSlots();
        AnimationSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        PlayWorld();
        m_Clips = std::make_unique<TestClips>(m_Blobs, std::vector<float>{1.0f, 0.8f, 1.25f});
        m_Bindings.curveMaps = m_Clips->set;
        m_Built = std::make_unique<BuiltController>(MainController(), m_Blobs);
        m_Controller = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
        m_Controller->m_Constant = &m_Built->Constant();
        m_Controller->m_Bindings = &m_Bindings;
        m_Holder = &m_Scene.MakeGameObject("Character");
        m_Animator = static_cast<Animator*>(m_Holder->AddComponentByName("Animator", nullptr));
        ASSERT_NE(m_Animator, nullptr);
    }
    void TearDown() override
    {
        if (m_Animator != nullptr)
        {
            m_Animator->SetRuntimeAnimatorController(nullptr);
            if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Animator->GetGraphHandle()))
                graph->FlushPendingDestroys();
        }
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        DestroyObjectInstance(m_Controller);
        AnimationSceneTest::TearDown();
    }

    LabelBlobAllocator m_Blobs{kMemAnimation};
    std::unique_ptr<TestClips> m_Clips;
    AnimationSetBindings m_Bindings;
    std::unique_ptr<BuiltController> m_Built;
    TestAnimatorController* m_Controller = nullptr;
    GameObject* m_Holder = nullptr;
    Animator* m_Animator = nullptr;
    /// Destroyed by the tear-down.
    std::vector<Object*> m_Objects;
};
