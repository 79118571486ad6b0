// The write of an optimised hierarchy: its exposed transforms take their nodes' poses relative to
// the Animator, and the scale only where a scale curve drives the node; an exposed transform no
// scale curve reaches keeps the scale it has.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Clips/Tests/AnimationClipTestSupport.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
// Builds the whole chain behind one scale curve and plays it on a rig whose Animator has its
// transform hierarchy switched off. MakeScaleClip writes a clip in stored form, reads it into an
// AnimationClip and wraps that in a controller with a single state. The test builds the avatar
// from the live rig, binds, runs one manual update and reads the Transforms back. The fixture
// keeps what was made in members, because the pieces point at one another and TearDown has to
// release them in order.
class AnimatorExposedWriteTest : public AnimatorUpdateTest
{
protected:
    // Users go before what they use: the Animator drops the controller, the controller drops the
    // constant, and only then are the constant and the clip destroyed. The null checks cover a
    // test that stopped at an assertion before everything was made.
    void TearDown() override
    {
        if (m_Animator != nullptr)
            m_Animator->SetRuntimeAnimatorController(nullptr);
        if (m_Clips != nullptr)
        {
            // The constant belongs to m_Built, so the controller must let go of it before either
            // is destroyed.
            m_Clips->SetControllerConstant(nullptr, 0);
            DestroyObjectInstance(m_Clips);
        }
        m_Built.reset();
        if (m_Clip != nullptr)
            DestroyObjectInstance(m_Clip);
        if (m_Avatar != nullptr)
            DestroyObjectInstance(m_Avatar);
        AnimatorUpdateTest::TearDown();
    }

    // A clip of three constant curves: the local scale of the transform at `path`.
    void MakeScaleClip(const char* path, const Vector3f& scale)
    {
        m_Clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
        m_Clip->SetLegacy(false);
        StoredMuscleClip stored;
        // Constructed in the stored clip's own blob allocator, which provides the memory; it must
        // not be deleted separately.
        Clip* curves = new (stored.blobs.Allocate(sizeof(Clip), 8)) Clip();
        stored.muscle->m_Clip = curves;
        const float values[] = {scale.x, scale.y, scale.z};
        AllocateBlobArray(curves->m_ConstantClip.data, 3, stored.blobs);
        for (uint32_t i = 0; i < 3; ++i)
            curves->m_ConstantClip.data[i] = values[i];
        // One entry for each of the three constant curves, so the array matches the clip's value
        // count.
        AllocateBlobArray(stored.muscle->m_ValueArrayDelta, 3, stored.blobs);
        GenericBinding binding;
        // The binding holds a CRC-32 of the path's characters without the terminator. The path is
        // relative to the Animator, so a child of the root is just "Hips".
        binding.path = Crc32End(Crc32Update(Crc32Begin(), path, uint32_t(std::char_traits<char>::length(path))));
        binding.attribute = kBindTransformScale;
        binding.typeID = kClipTransformClassID;
        // A single scale binding stands for three curves, taking values 0, 1 and 2 as x, y and z.
        stored.bindings.genericBindings.push_back(binding);
        StoredObject object = StoreObject(stored);
        // Goes through the reader instead of setting fields, so the clip gets its muscle clip as
        // loaded data would give it.
        ReadTypeChecked(object.tree, object.bytes, *m_Clip, 0, nullptr, "AnimationClip");
        // A fatal assertion here leaves only this method, so callers need ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_NE(m_Clip->GetMuscleClip(), nullptr);

        ControllerBuild build;
        StateMachineBuild machine;
        StateBuild state;
        state.name = "Grow";
        state.state.nameId = 103;
        state.state.fullPathId = 203;
        state.state.loop = true;
        // Index 0 refers to the controller's clip list, whose first entry is added below.
        state.motions = {ClipMotion(0)};
        machine.states = {state};
        build.stateMachines = {machine};
        m_Built = std::make_unique<BuiltController>(build, m_Blobs);
        m_Clips = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
        m_Clips->SetControllerConstant(&m_Built->Constant(), 0);
        // The list holds instance IDs, not pointers, so the clip must stay alive while the
        // controller uses it.
        m_Clips->EditAnimationClips().push_back(m_Clip->GetInstanceID());
        // Comes last, when both the constant and the clip list are in place.
        m_Clips->ApplyLoadedState(0);
    }

    // Declared before m_Built, which is built from it: members are destroyed in reverse order, so
    // the allocator outlives its user.
    ChainedBlobAllocator m_Blobs{kMemTempAlloc};
    std::unique_ptr<BuiltController> m_Built;
    AnimatorController* m_Clips = nullptr;
    AnimationClip* m_Clip = nullptr;
    Avatar* m_Avatar = nullptr;
    Animator* m_Animator = nullptr;
};
} // namespace

TEST_F(AnimatorExposedWriteTest, AScaleCurveScalesItsExposedTransformAndLeavesTheOthersScale)
{
    GameObject& rig = AddGameObject("Rig");
    GameObject& hips = AddGameObject("Hips", &rig);
    GameObject& other = AddGameObject("Other", &rig);
    // The two children are offset along different axes, so poses written to the wrong child would
    // show.
    hips.GetTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    other.GetTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    for (GameObject* gameObject : {&rig, &hips, &other})
        gameObject->Activate();
    m_Avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
    // The rest pose is taken from the rig as it stands now, so the positions have to be set before
    // this call.
    ASSERT_EQ(std::string(AvatarBuilder::BuildAvatar(*m_Avatar, rig, HumanDescription(), AvatarBuilderOptions{}).c_str()), "");
    ASSERT_NO_FATAL_FAILURE(MakeScaleClip("Hips", Vector3f(2.0f, 3.0f, 4.0f)));
    // Set after the avatar took its rest pose: a write of the rest scale would undo it.
    other.GetTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));

    m_Animator = static_cast<Animator*>(rig.AddComponentByName("Animator", nullptr));
    ASSERT_NE(m_Animator, nullptr);
    // Set before the avatar and the controller, so that Prepare binds exposed transforms and not a
    // full hierarchy.
    m_Animator->SetHasTransformHierarchy(false);
    m_Animator->SetAvatar(m_Avatar);
    m_Animator->SetRuntimeAnimatorController(m_Clips);
    ASSERT_TRUE(m_Animator->Prepare());
    const BoundTransformSet* bound = m_Animator->GetEvaluation().m_BoundTransforms;
    ASSERT_NE(bound, nullptr);
    // Three objects, but only two are exposed: the root carrying the Animator is not counted.
    ASSERT_EQ(bound->m_ExposedCount, 2u) << "both children stand for nodes of the avatar";

    // The curves are constant, so the size of the step has no bearing on the expected scale.
    m_Animator->UpdateManually(0.1f);
    EXPECT_EQ(hips.GetTransform()->GetLocalScale(), Vector3f(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(other.GetTransform()->GetLocalScale(), Vector3f(0.5f, 0.5f, 0.5f)) << "no scale curve reaches it";
    const Vector3f hipsAt = hips.GetTransform()->GetLocalPosition();
    EXPECT_NEAR(hipsAt.y, 1.0f, 1e-5f) << "the rest position, relative to the Animator";
    EXPECT_NEAR(other.GetTransform()->GetLocalPosition().x, 1.0f, 1e-5f);
}
