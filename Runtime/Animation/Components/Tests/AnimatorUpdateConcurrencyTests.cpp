// The Animators' job waves on workers against the inline run: the same poses, bit for bit, with
// nested Animators sharing hierarchies (so the write jobs are batched by hierarchy).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"

namespace
{
class AnimatorUpdateConcurrencyTest : public AnimatorUpdateTest
{
protected:
    Animator& RootMotionAnimator(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = AddGameObject(name);
        gameObject.GetTransform()->SetPosition(position);
        Animator& animator = *static_cast<Animator*>(gameObject.AddComponentByName("Animator", nullptr));
        animator.SetApplyRootMotion(true);
        animator.SetRuntimeAnimatorController(Controller());
        EXPECT_TRUE(animator.Prepare());
        return animator;
    }
};

// Ten Animators, two pairs of them sharing a hierarchy, stepped together as one batch: the job
// waves on 1, 3 and 7 workers leave every Transform bit for bit where the inline run does.
TEST_F(AnimatorUpdateConcurrencyTest, TheWavesOnWorkersGiveTheInlineRunsPosesBitForBit)
{
    UseRootMotionClip(kRootMotionKeys, true);
    auto run = [&](int32_t workers) {
        if (workers > 0)
            CreateJobQueue("Animator Test Jobs", "Animator Test Worker", workers);
        std::vector<Animator*> animators;
        for (int i = 0; i < 8; ++i)
        {
            Animator& animator = RootMotionAnimator("Walker", Vector3f(float(i), 0, 0));
            animator.SetSpeed(0.5f + 0.25f * float(i));
            animators.push_back(&animator);
        }
        // Riders: a second Animator below the first and the fifth.
        for (int i : {0, 4})
        {
            GameObject& rider = AddGameObject("Rider", animators[size_t(i)]->GetGameObjectPtr());
            Animator& animator = *static_cast<Animator*>(rider.AddComponentByName("Animator", nullptr));
            animator.SetApplyRootMotion(true);
            animator.SetRuntimeAnimatorController(Controller());
            EXPECT_TRUE(animator.Prepare());
            animators.push_back(&animator);
        }
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        for (Animator* animator : animators)
            outputs.push_back(ResolvePlayableOutputHandle(animator->GetOutputHandle()));
        std::vector<float> poses;
        for (int frame = 0; frame < 12; ++frame)
        {
            for (Animator* animator : animators)
                if (PlayableGraph* graph = ResolvePlayableGraphHandle(animator->GetGraphHandle()))
                    graph->PrepareFrame(3, 0, 0, 1.0 / 30.0, false);
            Animator::UpdateAnimators(outputs, true, true, false);
            for (Animator* animator : animators)
            {
                const Vector3f p = animator->GetGameObjectPtr()->GetTransform()->GetPosition();
                poses.insert(poses.end(), {p.x, p.y, p.z});
            }
        }
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyGameObject(**it);
        m_Roots.clear();
        if (workers > 0)
            DestroyJobQueue();
        return poses;
    };
    const std::vector<float> inline_ = run(0);
    ASSERT_FALSE(inline_.empty());
    EXPECT_NE(inline_[size_t(inline_.size() - 1)], 0.0f) << "the last rider moved";
    for (int32_t workers : {1, 3, 7})
    {
        const std::vector<float> threaded = run(workers);
        ASSERT_EQ(threaded.size(), inline_.size());
        EXPECT_EQ(std::memcmp(threaded.data(), inline_.data(), inline_.size() * sizeof(float)), 0) << workers << " workers";
    }
}
} // namespace
