// Sampling a clip that is not legacy through an Animator: its transform curve is written into the
// hierarchy without touching the frame update's record; legacy clips, an Animator without a
// controller and a clip without compiled curves write nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Tests/PlayingAnimatorTest.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace
{
// Samples a small in-memory clip through a playing Animator and checks the return value, the
// written hierarchy and the Animator's two evaluation records. SetUp hangs a Hips child under the
// holder, and PositionClip makes a clip whose one binding addresses that child by path hash. The
// test then calls SampleClip without a controller, with one, with the clip turned legacy and with
// a clip that has no curves; only the second call may move the child.
class AnimatorSamplingTest : public PlayingAnimatorTest
{
protected:
    void SetUp() override
    {
        PlayingAnimatorTest::SetUp();
        m_Hips = &m_Scene.MakeGameObject("Hips");
        m_Hips->GetTransform()->SetParent(m_Holder->GetTransform(), 0);
    }

    // A clip that is not legacy with three constant curves: the position of "Hips".
    AnimationClip& PositionClip(const Vector3f& position)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        m_Objects.push_back(clip);
        clip->SetLegacy(false);
        StoredMuscleClip stored;
        // The Clip lives in the blob allocator's memory through placement new, so nothing here
        // deletes it; it has to last until StoreObject has run.
        Clip* curves = new (stored.blobs.Allocate(sizeof(Clip), 8)) Clip();
        stored.muscle->m_Clip = curves;
        const float values[] = {position.x, position.y, position.z};
        AllocateBlobArray(curves->m_ConstantClip.data, 3, stored.blobs);
        for (uint32_t i = 0; i < 3; ++i)
            curves->m_ConstantClip.data[i] = values[i];
        // Sized to the same three values as the constant curves; the entries are not filled in
        // here.
        AllocateBlobArray(stored.muscle->m_ValueArrayDelta, 3, stored.blobs);
        GenericBinding binding;
        // The path is matched by its CRC-32 over the four letters without the terminator, so it
        // has to be spelt exactly as the child made in SetUp.
        binding.path = Crc32End(Crc32Update(Crc32Begin(), "Hips", 4));
        binding.attribute = 1;
        binding.typeID = kClipTransformClassID;
        // This single binding covers all three floats: values 1, 2, 3 arrive as x, y, z of the
        // local position.
        stored.bindings.genericBindings.push_back(binding);
        StoredObject object = StoreObject(stored);
        // The clip is filled by reading serialised bytes, so its muscle data arrives through the
        // type-checked read and not through a setter.
        ReadTypeChecked(object.tree, object.bytes, *clip, 0, nullptr, "AnimationClip");
        EXPECT_NE(clip->GetMuscleClip(), nullptr);
        return *clip;
    }

    GameObject* m_Hips = nullptr;
};
} // namespace

TEST_F(AnimatorSamplingTest, AClipIsWrittenThroughTheSecondRecordAndLeavesTheFrameRecordAlone)
{
    AnimationClip& clip = PositionClip(Vector3f(1.0f, 2.0f, 3.0f));
    // Without a controller the Animator samples nothing.
    EXPECT_FALSE(m_Animator->SampleClip(clip, 0.0f));
    EXPECT_EQ(m_Hips->GetTransform()->GetLocalPosition(), Vector3f());

    {
        LogCapture log;
        m_Animator->SetRuntimeAnimatorController(m_Controller);
    }
    const AnimatorBindingSet* frameBindings = m_Animator->GetEvaluation().m_CurveBindings;
    // A fresh capture starts after the controller is set, so messages from that assignment cannot
    // fail the check that sampling logs nothing.
    LogCapture log;
    EXPECT_TRUE(m_Animator->SampleClip(clip, 0.5f));
    EXPECT_EQ(m_Hips->GetTransform()->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m_Animator->GetEvaluation().m_CurveBindings, frameBindings) << "the frame update's bindings stay";
    EXPECT_EQ(m_Animator->GetSamplingEvaluation().m_CurveBindings, nullptr) << "nothing of the sampling is kept";
    EXPECT_FALSE(m_Animator->HasStateFlag(kAnimatorSamplingClip));
    EXPECT_TRUE(log.Entries().empty()) << "sampling never logs";

    // A legacy clip is the legacy sampler's.
    m_Hips->GetTransform()->SetLocalPosition(Vector3f());
    // This is the clip that wrote the position a moment ago, so the legacy flag alone accounts for
    // the refusal.
    clip.SetLegacy(true);
    EXPECT_FALSE(m_Animator->SampleClip(clip, 0.5f));
    EXPECT_EQ(m_Hips->GetTransform()->GetLocalPosition(), Vector3f());

    // A clip without compiled curves writes nothing.
    AnimationClip* empty = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    m_Objects.push_back(empty);
    empty->SetLegacy(false);
    EXPECT_FALSE(m_Animator->SampleClip(*empty, 0.0f));
    EXPECT_EQ(m_Hips->GetTransform()->GetLocalPosition(), Vector3f());
}
