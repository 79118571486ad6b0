// The pose handler's SetHumanPose then GetHumanPose on the procedural humanoid's GameObjects
// against the bare conversions of the same pose on the same rig (muscles to a skeleton pose, the
// twist shared out, the pose measured back): the difference is the handler's own work, the
// transforms read and written and the root chain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/Tests/ProceduralHumanoidDescription.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/HumanPoseHandler.h"
#include "Runtime/Animation/Humanoid/HumanBoneTwist.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// The engine's seed is fixed at 7, so every call returns the same pose and both benchmarks work on
// identical input. The draws come from one sequence, so reordering the loops gives different
// muscle values.
HumanPose ModeratePose()
{
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    HumanPose pose;
    // The lines below set only the muscles and the root translation; the rest of the pose keeps
    // what this clear gives it.
    HumanPoseClear(pose);
    for (float& muscle : pose.m_DoFArray)
        muscle = value(engine);
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        // Left and right take turns drawing, so the two hands get different values.
        pose.m_LeftHandPose.m_DoFArray[i] = value(engine);
        pose.m_RightHandPose.m_DoFArray[i] = value(engine);
    }
    pose.m_RootX.t = BlobFloat3{0.0f, 0.9f, 0.0f, 0.0f};
    return pose;
}

// The rig's GameObjects and the avatar built from them, for the length of one benchmark.
struct BuiltRig
{
    // Holds each node's GameObject and Transform. The avatar is kept apart, and the destructor
    // destroys it by its own call.
    std::vector<Object*> objects;
    // Indexed like the rig's names, parents and locals, so a parent index from the rig can be used
    // here directly.
    std::vector<Transform*> nodes;
    Avatar* avatar = nullptr;

    BuiltRig()
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Transform::InitializeClass();
        table.Build();
        const HumanoidRigNodes rig = ProceduralRigNodes(RigOptions());
        for (size_t i = 0; i < rig.names.size(); ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
            gameObject->Reset();
            gameObject->SetName(rig.names[i].c_str());
            Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
            transform->Reset();
            gameObject->AppendComponent(*transform);
            // A negative parent marks a root. Parents must come before their children in the rig,
            // because nodes holds only the transforms made so far: node 5 can name parents 0 to 4.
            if (rig.parents[i] >= 0)
                transform->SetParent(nodes[rig.parents[i]], 0);
            const BlobFloat3& t = rig.locals[i].t;
            // Only the translation is taken from the rig's local transform; rotation and scale
            // stay as Reset left them.
            transform->SetLocalPosition(Vector3f(t.x, t.y, t.z));
            nodes.push_back(transform);
            objects.push_back(gameObject);
            objects.push_back(transform);
        }
        avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
        // Needs the whole hierarchy in place, and takes node 0 as its root.
        AvatarBuilder::BuildAvatar(*avatar, *nodes[0]->GetGameObjectPtr(), DescribeRig(rig), AvatarBuilderOptions{kAvatarTypeHuman, true});
    }
    ~BuiltRig()
    {
        // Teardown mirrors the constructor: the avatar made last goes first, then the rig's
        // objects, then the Transform class and the object model they depend on.
        DestroyObjectInstance(avatar);
        DestroyObjectsMadeForTest(objects);
        Transform::CleanupClass();
        TearDownObjectModelForTest();
    }
};

void BM_HumanPoseHandlerSetGet(benchmark::State& state)
{
    BuiltRig built;
    HumanPoseHandler* handler = HumanPoseHandler::Create(built.avatar, built.nodes[0]);
    const HumanPose pose = ModeratePose();
    float muscles[HumanPoseHandler::kMuscleCount];
    // The flat array holds the body muscles, then the left hand, then the right. Left muscle 0
    // lands at kHumanMuscleCount and right muscle 0 at kHumanMuscleCount + kHandMuscleCount.
    for (int i = 0; i < kHumanMuscleCount; ++i)
        muscles[i] = pose.m_DoFArray[i];
    for (int i = 0; i < kHandMuscleCount; ++i)
    {
        muscles[kHumanMuscleCount + i] = pose.m_LeftHandPose.m_DoFArray[i];
        muscles[kHumanMuscleCount + kHandMuscleCount + i] = pose.m_RightHandPose.m_DoFArray[i];
    }
    Vector3f position(0.0f, 0.9f, 0.0f);
    Quaternionf rotation;
    for (auto _ : state)
    {
        handler->SetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount);
        // Reads back into the variables that SetHumanPose takes, so a later pass starts from the
        // pose measured by the one before.
        handler->GetHumanPose(position, rotation, muscles, HumanPoseHandler::kMuscleCount);
        benchmark::DoNotOptimize(muscles[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    // Runs before built is destroyed at the end of the function, while the avatar and transforms
    // given to the handler still exist.
    HumanPoseHandler::Destroy(handler);
}
BENCHMARK(BM_HumanPoseHandlerSetGet)->Unit(benchmark::kMicrosecond);

void BM_HumanPoseBareConversions(benchmark::State& state)
{
    BuiltRig built;
    // Refers into the avatar's asset, so built has to outlive every use of human and skeleton.
    const Human& human = *built.avatar->GetAsset()->m_Human.Get();
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    ChainedBlobAllocator blocks(kMemTempAlloc);
    SkeletonPose* poses[5];
    // All five poses are sized for the same skeleton and made before the timed loop, so their
    // allocation is not measured.
    for (SkeletonPose*& each : poses)
        each = CreateSkeletonPose(skeleton, blocks);
    const HumanPose pose = ModeratePose();
    HumanPose work, back;
    for (auto _ : state)
    {
        HumanPoseToSkeletonPose(human, pose, nullptr, IdentityXform(), work, *poses[0], *poses[1]);
        // The twist and the measurement below both work on poses[1], so this copy has to come
        // before them. The buffers are shared between the steps, and poses[0] is handed on again
        // in the last call.
        SkeletonPoseCopy(*poses[0], *poses[1]);
        HumanApplyTwist(human, *poses[1], *poses[2]);
        // Cleared in every pass, so no measurement starts from the previous result; the clear
        // counts towards the bare time.
        HumanPoseClear(back);
        SkeletonPoseToHumanPose(human, *poses[1], back, *poses[2], *poses[3], *poses[4], *poses[0], nullptr);
        benchmark::DoNotOptimize(back.m_DoFArray[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HumanPoseBareConversions)->Unit(benchmark::kMicrosecond);

// Initialising this constant registers the ratio before main runs; the value itself is not read.
// The strings must match the benchmark function names, so a rename has to be repeated here.
[[maybe_unused]] const bool kHandlerRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_HumanPoseHandlerSetGet", "BM_HumanPoseBareConversions");
} // namespace
