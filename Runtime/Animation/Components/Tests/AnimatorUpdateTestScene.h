#pragma once
// Test support of the Animator update tests: the object model with the physics and a time manager
// of the test's own, and Animators on GameObjects playing a real controller asset of one state
// that plays nothing (so the Animator binds, gathers and runs its passes without any curve).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

class AnimatorController;
class GameManager;
class GameObject;
class PhysicsManager;
class TimeManager;

class AnimatorUpdateTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A GameObject (under `parent` when given) with an Animator playing the test's controller.
    Animator& AddAnimator(const char* name, GameObject* parent = nullptr);
    GameObject& AddGameObject(const char* name, GameObject* parent = nullptr);
    /// Replaces the test's controller with one state playing a clip whose only curve is the root
    /// motion's forward translation ("MotionT.z") with `keys` (time, value, in slope, out slope).
    void UseRootMotionClip(const std::vector<float>& keys, bool loop);
    /// The outputs whose target is `animator` (its own first).
    static dynamic_array<PlayableOutput*> OutputsOf(const Animator& animator);
    void CallEntry(int32_t entry);

    std::unique_ptr<PlayablesTestScope> m_Playables;
    PlayerLoopSlots m_SavedSlots{};
    PlayerLoopState m_SavedState{};
    GameManager* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Physics = nullptr;
    ChainedBlobAllocator m_ControllerBlobs{kMemTempAlloc};
    std::unique_ptr<BuiltController> m_Built;
    AnimatorController* m_Controller = nullptr;
    class AnimationClip* m_Clip = nullptr;
    std::vector<GameObject*> m_Roots;
};
