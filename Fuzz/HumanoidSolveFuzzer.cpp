// A humanoid rig, a muscle pose, goals and look-at requests from untrusted bytes, run through the
// humanoid solvers and the avatar steps: the procedural figure with the optional bones the input
// keeps, each node's offset scaled and turned by input numbers (raw float bits: NaN, infinities
// and zero-length rotations included), set up as the avatar builder does it; then the muscle pose
// turned into a skeleton pose, the look-at and goal pass, the measure back into muscles, and one
// avatar frame with foot goals (retarget, IK, the skeleton pose write). Checked on every input:
// - nothing is read or written outside a pose (every block is its own heap block under the
//   address sanitizer) and every loop ends (the solvers' passes are bounded; libFuzzer's timeout
//   catches one that is not);
// - every block taken is returned ("Animation" live bytes end where they started).
//
// Input: one byte of flags (chest, upper chest, neck, shoulders, fingers, extra nodes), then per
// node one byte (odd: three scale factors of its offset and four rotation lanes follow), then the
// 55 body and 2 × 20 finger muscle values, per goal its position, rotation, both weights, hint
// and hint weight, the look-at position and weights, and a time step.
#include <cstdint>
#include <cstring>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Runtime/Animation/Avatar/AvatarEvaluation.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Humanoid/Tests/HumanoidRig.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/HumanSolveIK.h"
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
float Float(FuzzByteReader& reader)
{
    const uint32_t bits = reader.U32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

BlobFloat3 Float3(FuzzByteReader& reader)
{
    const float x = Float(reader), y = Float(reader), z = Float(reader);
    return BlobFloat3{x, y, z, 0.0f};
}

BlobFloat4 Float4(FuzzByteReader& reader)
{
    const float x = Float(reader), y = Float(reader), z = Float(reader), w = Float(reader);
    return BlobFloat4{x, y, z, w};
}

// One heap block per record, so that the address sanitizer sees the end of every pose.
class HeapBlobAllocator final : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        return AllocateMemory(size == 0 ? 1 : size, alignment, kMemAnimation, kAllocateOptionReturnNullIfOutOfMemory,
            __FILE__, __LINE__);
    }
    void Deallocate(void* pointer) override
    {
        if (pointer != nullptr)
            FreeMemory(pointer, kMemAnimation);
    }
};

HumanoidRigNodes ReadRig(FuzzByteReader& reader)
{
    const uint8_t flags = reader.Byte();
    ProceduralHumanoidOptions options;
    options.chest = (flags & 1) == 0;
    options.upperChest = (flags & 2) == 0;
    options.neck = (flags & 4) == 0;
    options.shoulders = (flags & 8) == 0;
    options.fingers = (flags & 16) == 0;
    options.extraNodes = (flags & 32) != 0;
    HumanoidRigNodes nodes = ProceduralRigNodes(options);
    for (Xform& x : nodes.locals)
    {
        if ((reader.Byte() & 1) == 0)
            continue;
        const BlobFloat3 k = Float3(reader);
        x.t = BlobFloat3{x.t.x * k.x, x.t.y * k.y, x.t.z * k.z, 0.0f};
        x.q = Float4(reader);
    }
    return nodes;
}

void ReadPose(FuzzByteReader& reader, HumanPose& pose)
{
    HumanPoseClear(pose);
    for (float& v : pose.m_DoFArray)
        v = Float(reader);
    for (float& v : pose.m_LeftHandPose.m_DoFArray)
        v = Float(reader);
    for (float& v : pose.m_RightHandPose.m_DoFArray)
        v = Float(reader);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = Float3(reader);
        goal.m_X.q = Float4(reader);
        goal.m_WeightT = Float(reader);
        goal.m_WeightR = Float(reader);
        goal.m_HintT = Float3(reader);
        goal.m_HintWeightT = Float(reader);
    }
    pose.m_LookAtPosition = Float3(reader);
    pose.m_LookAtWeight = Float4(reader);
}

void Run(const uint8_t* data, size_t size)
{
    FuzzByteReader reader(data, size);
    HeapBlobAllocator heap;
    HumanoidRig rig;
    std::string error;
    const HumanoidRigNodes nodes = ReadRig(reader);
    QUELT_FUZZ_CHECK(rig.Build(nodes, heap, error), "the procedural rig was refused");
    HumanPose pose, work, back;
    ReadPose(reader, pose);
    const float dt = Float(reader);
    const Human& human = rig.human;
    const Skeleton& skeleton = *rig.skeleton;
    SkeletonPose* scratch[5];
    for (SkeletonPose*& p : scratch)
        p = CreateSkeletonPose(skeleton, heap);

    // Muscles to a skeleton pose, the goals solved on it, and measured back into muscles.
    HumanPoseToSkeletonPose(human, pose, nullptr, IdentityXform(), work, *scratch[0], *scratch[1]);
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        work.m_GoalArray[g].m_X = pose.m_GoalArray[g].m_X;
        work.m_GoalArray[g].m_WeightT = pose.m_GoalArray[g].m_WeightT;
        work.m_GoalArray[g].m_WeightR = pose.m_GoalArray[g].m_WeightR;
        work.m_GoalArray[g].m_HintT = pose.m_GoalArray[g].m_HintT;
        work.m_GoalArray[g].m_HintWeightT = pose.m_GoalArray[g].m_HintWeightT;
    }
    work.m_LookAtPosition = pose.m_LookAtPosition;
    work.m_LookAtWeight = pose.m_LookAtWeight;
    SkeletonPoseComputeGlobal(skeleton, *scratch[0], *scratch[1]);
    HumanSolveIK(human, work, *scratch[0], *scratch[1], *scratch[2]);
    HumanPoseClear(back);
    SkeletonPoseToHumanPose(human, *scratch[0], back, *scratch[1], *scratch[2], *scratch[3], *scratch[4], nullptr);

    // One avatar frame over the same rig, its skeleton the avatar's too.
    AvatarConstant* constant =
        CreateAvatarConstant(rig.skeleton, rig.local, rig.local, &rig.human, nullptr, -1, IdentityXform(), heap);
    AvatarInput* input = CreateAvatarInput(heap);
    AvatarMemory* memory = CreateAvatarMemory(heap);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, heap);
    AvatarOutput* output = CreateAvatarOutput(*constant, false, heap);
    output->rootMotion.Set(CreateRootMotionOutput(heap));
    input->stabilizeFeet = 1;
    input->ikOnFeet = 1;
    for (int frame = 0; frame < 2; ++frame)
    {
        input->deltaTime = dt;
        output->rootMotion->deltaTime = BlobFloat4{dt, 0.0f, 0.0f, 0.0f};
        output->rootMotion->velocity = BlobFloat4{pose.m_LookAtPosition.x, 0.0f, pose.m_LookAtPosition.z, 0.0f};
        AvatarEvaluateFeetPivot(*constant, *input, *memory, *workspace, *output);
        AvatarAccumulateRootMotion(*constant, *input, *output, *memory, *workspace);
        *output->humanPose = pose;
        *output->humanPoseBase = back;
        AvatarRetargetHumanPose(*constant, *input, *output, *memory, *workspace, frame == 1);
        output->humanPose->m_LookAtWeight = pose.m_LookAtWeight;
        output->humanPose->m_LookAtPosition = pose.m_LookAtPosition;
        AvatarEvaluateIK(*constant, *input, *output, *memory, *workspace, true);
        AvatarWriteSkeletonPose(*constant, *input, *output, *memory, *workspace);
        memory->UpdateFirstEval(dt);
    }
    DestroyAvatarOutput(output, heap);
    DestroyAvatarWorkspace(workspace, heap);
    DestroyAvatarMemory(memory, heap);
    DestroyAvatarInput(input, heap);
    DestroyAvatarConstant(constant, heap);
    for (SkeletonPose* p : scratch)
        DestroySkeletonPose(p, heap);
    rig.Destroy();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t before = GetMemoryManager().GetLiveBytes(kMemAnimation);
    Run(data, size);
    QUELT_FUZZ_CHECK(GetMemoryManager().GetLiveBytes(kMemAnimation) == before, "an animation block was not returned");
    return 0;
}
