#pragma once
// Test support of the Animator update tests: the object model with the physics and a time manager
// of the test's own, and Animators on GameObjects playing a real controller asset of one state
// that plays nothing (so the Animator binds, gathers and runs its passes without any curve).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

class AnimatorController;
class RuntimeAnimatorController;
class GameManager;
class GameObject;
class PhysicsManager;
class TimeManager;

/// The root curve the root-motion tests play: key 0 (0, 0) leaves with slope 1, key 1 (1, 2)
/// arrives with slope 3 (unequal tangents), evaluated with the cubic Hermite formula.
inline const std::vector<float> kRootMotionKeys = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f, 3.0f, 0.5f};
inline double RootMotionHermiteZ(double t)
{
    const double h10 = t * t * t - 2 * t * t + t, h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
    return h10 * 1.0 + h01 * 2.0 + h11 * 3.0;
}

/// A controller asset of one looping state playing a clip "Walk" whose only curve is the root
/// motion's forward translation ("MotionT.z") with `keys` (time, value, in slope, out slope, per
/// key). The clip and the controller go with it.
std::unique_ptr<NamedCurveController> MakeRootMotionClipController(const std::vector<float>& keys, bool loop);

class AnimatorUpdateTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A GameObject (under `parent` when given) with an Animator playing the test's controller.
    Animator& AddAnimator(const char* name, GameObject* parent = nullptr);
    GameObject& AddGameObject(const char* name, GameObject* parent = nullptr);
    /// Replaces the test's controller with a MakeRootMotionClipController one.
    void UseRootMotionClip(const std::vector<float>& keys, bool loop);
    /// The controller new Animators play.
    RuntimeAnimatorController* Controller() const;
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
    std::unique_ptr<NamedCurveController> m_RootMotion;
    std::vector<GameObject*> m_Roots;
};
