// Scripts that take the root motion over, on the real managed runtime: a script's OnAnimatorMove
// that does nothing stops the Animator's root motion although it applies root motion, and one
// that calls ApplyBuiltinRootMotion from it gets the default motion back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Tests/AnimationSceneTest.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// Holds the root motion controller that the walkers of a test play. Walkers are made in the test
// bodies and stepped one at a time with UpdateManually, so no frame phases of the graph manager
// are called here.
class AnimatorRootMotionScriptTest : public AnimationSceneTest
{
protected:
    void SetUp() override
    {
        AnimationSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Clip = MakeRootMotionClipController(kRootMotionKeys, false);
        ASSERT_NE(m_Clip->Controller(), nullptr);
        TakeBehaviourLog();
    }
    void TearDown() override
    {
        m_Clip.reset();
        AnimationSceneTest::TearDown();
    }

    std::unique_ptr<NamedCurveController> m_Clip;
};

TEST_F(AnimatorRootMotionScriptTest, AnEmptyOnAnimatorMoveStopsTheRootMotionAndApplyBuiltinRootMotionRestoresIt)
{
    struct Case
    {
        // Null means a walker without a script, the baseline that shows the default motion.
        const char* script;
        bool moves;
        const char* log;
    };
    // Three steps give three OnAnimatorMove entries, joined by spaces, whether or not the script
    // lets the walker move. The log thus proves that the empty script was called, not merely that
    // the motion was missing.
    const Case cases[] = {
        {nullptr, true, ""},
        {"EmptyAnimatorMove", false, "OnAnimatorMove OnAnimatorMove OnAnimatorMove"},
        {"BuiltinAnimatorMove", true, "OnAnimatorMove OnAnimatorMove OnAnimatorMove"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script != nullptr ? c.script : "no script");
        // A new walker for each case, so z starts from 0 and carries nothing over from the case
        // before.
        GameObject& walker = m_Scene.MakeGameObject("Walker");
        Animator* animator = static_cast<Animator*>(walker.AddComponentByName("Animator", nullptr));
        ASSERT_NE(animator, nullptr);
        animator->SetApplyRootMotion(true);
        animator->SetRuntimeAnimatorController(m_Clip->Controller());
        if (c.script != nullptr)
            m_Scene.AddScript(walker, c.script);
        // Empties the log after the script is added, leaving only the calls made by the three
        // steps.
        TakeBehaviourLog();
        for (int frame = 0; frame < 3; ++frame)
            animator->UpdateManually(0.1f);
        const float z = walker.GetTransform()->GetPosition().z;
        if (c.moves)
        {
            // The distance covered is the curve's value at 0.3 s less its value at 0 s, so a curve
            // that does not start at 0 still gives the right expectation.
            EXPECT_NEAR(z, RootMotionHermiteZ(0.3) - RootMotionHermiteZ(0.0), 1e-4);
        }
        else
        {
            // Compared exactly: with the motion suppressed the position is not written, so there
            // is no rounding to allow for.
            EXPECT_EQ(z, 0.0f);
        }
        EXPECT_EQ(TakeBehaviourLog(), c.log);
    }
}
// Immediate destruction is allowed in "OnAnimatorMove": the step stops touching the Animator it
// destroyed.
TEST_F(AnimatorRootMotionScriptTest, AnOnAnimatorMoveThatDestroysItsAnimatorEndsItsStep)
{
    GameObject& walker = m_Scene.MakeGameObject("Walker");
    // Taken before the step, because the walker reference dangles once the script has destroyed
    // its object. After UpdateManually neither walker nor animator may be used, and the id is the
    // only way left to ask about it.
    const int32_t id = walker.GetInstanceID();
    Animator* animator = static_cast<Animator*>(walker.AddComponentByName("Animator", nullptr));
    ASSERT_NE(animator, nullptr);
    animator->SetApplyRootMotion(true);
    animator->SetRuntimeAnimatorController(m_Clip->Controller());
    m_Scene.AddScript(walker, "AnimatorMoveDestroyer");
    TakeBehaviourLog();
    animator->UpdateManually(0.1f);
    EXPECT_EQ(TakeBehaviourLog(), "OnAnimatorMove");
    // The id is the GameObject's, so this checks that the whole walker has already gone when the
    // step returns, not just its Animator.
    EXPECT_EQ(FindRegisteredObject(id), nullptr);
}
} // namespace
