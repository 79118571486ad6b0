// The stored form of animator controllers (class 91) and avatar masks (class 319) from untrusted
// bytes, read by the binary read or type-checked under the current layout, then loaded as a player
// loads them (ApplyLoadedState: the blob checked, the clips linked, the binding set built; the
// mask's users told) and used (the mask's two converted masks). Checked on every input:
// - no read runs past its bytes or leaves a field open, and no stored count or size reaches an
//   allocation larger than the input could fill;
// - a blob that survives the load is one whose every index is in range: each layer's state
//   machine and motion set, each state machine's default state, every transition and selector
//   destination, every blend tree's node children and leaf clips, every parameter's value slot
//   (walked here independently of the validation pass);
// - "Animation" and "TempAlloc" are back where they were once the controller is destroyed.
//
// Input: byte 0 picks the read (bit 0: type-checked) and the class (bit 1: a mask); the rest is the
// object's bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Components/AvatarMask.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Skeleton/SkeletonMask.h"
#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Takes one object per input through its whole life: it is created, read, given its loaded state,
// inspected, destroyed, and the memory counts are compared. The entry point fetches the shared
// layouts before it counts memory, then sends masks to ReadAndUseMask and controllers to
// WalkConstant, which goes down from layers to machines, states, transitions and blend trees. The
// walkers change nothing in the blob. A refused blob is a normal result, while a kept blob with a
// bad index fails a check. With the seed folder named in the environment, the entry point writes
// starting inputs instead and ends the process.
struct ControllerFuzzState
{
    ControllerFuzzState()
        : layout(BuildFuzzClassLayout<AnimatorController>("AnimatorController")),
          maskLayout(BuildFuzzClassLayout<AvatarMask>("AvatarMask"))
    {
    }
    // Both trees stay alive as long as the state does; the type-checked reads are handed them by
    // reference and must leave them usable for the next input.
    TypeTree* layout;
    TypeTree* maskLayout;
};

// The caller owns the controller and has to pass it to DestroyObjectInstance, or the memory
// comparison at the end of the input fails.
AnimatorController* NewController()
{
    AnimatorController* controller =
        static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(controller != nullptr, "a controller to read into could not be made");
    return controller;
}

// Destinations share one number space: below kSelectorStateBase they index the states, from there
// up the selectors. In a machine with two states and one selector, 0, 1 and kSelectorStateBase
// pass, while 2 and kSelectorStateBase + 1 fail.
bool IsDestination(const StateMachineConstant& machine, uint32_t destination)
{
    // The all-ones value is accepted as no destination. It has to be tested first, since further
    // down it would count as a selector far past the list.
    if (destination == 0xFFFFFFFFu)
        return true;
    if (destination < kSelectorStateBase)
        return destination < machine.m_StateConstantArray.m_Count;
    // The subtraction cannot wrap, because smaller numbers have already returned.
    return destination - kSelectorStateBase < machine.m_SelectorStateConstantArray.m_Count;
}

// Serves both a state's own list and the machine's any-state list. Destinations are numbered
// within one machine, so the machine passed must be the one that holds the list.
void WalkTransitions(const StateMachineConstant& machine, const BlobPointerArray<TransitionConstant>& transitions)
{
    for (uint32_t t = 0; t < transitions.m_Count; ++t)
    {
        const TransitionConstant* transition = transitions[t].Get();
        QUELT_FUZZ_CHECK(transition != nullptr, "a kept blob holds a null transition");
        QUELT_FUZZ_CHECK(IsDestination(machine, transition->m_DestinationState), "a kept transition leads nowhere");
        for (uint32_t c = 0; c < transition->m_ConditionConstantArray.m_Count; ++c)
            QUELT_FUZZ_CHECK(transition->m_ConditionConstantArray[c].Get() != nullptr, "a kept blob holds a null condition");
    }
}

// Goes through the nodes as a flat list, not by following children, so it ends after m_NodeCount
// steps whatever the links say.
void WalkTree(const BlendTreeConstant& tree, uint32_t clipCount)
{
    for (uint32_t n = 0; n < tree.m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant* node = tree.GetNode(n);
        QUELT_FUZZ_CHECK(node != nullptr, "a kept blob holds a null node");
        // A leaf's clip number is a position in the controller's clip list: with two clips listed
        // 0 and 1 pass, and with an empty list no leaf can.
        if (node->IsLeaf())
            QUELT_FUZZ_CHECK(node->m_ClipID < clipCount, "a kept leaf plays a clip past the list");
        for (uint32_t c = 0; c < node->m_ChildCount; ++c)
        {
            const uint32_t child = node->m_ChildIndices[c];
            // A child must come after its parent, which rules out self-links and cycles, so
            // following children downward always ends. Node 0 with children 1 and 2 passes; node 2
            // naming child 1 fails although 1 is in range.
            QUELT_FUZZ_CHECK(child > n && child < tree.m_NodeCount, "a kept node names a child out of order or range");
        }
        // Each child of a 1D node needs a threshold, so two children need at least two; spare
        // thresholds are accepted. A node without children needs none.
        if (node->m_ChildCount != 0 && node->m_BlendType == kBlendTree1D)
        {
            // The null test stands first because the count is read through that pointer.
            QUELT_FUZZ_CHECK(!node->m_Blend1dData.IsNull() &&
                                 node->m_Blend1dData->m_ChildThresholdArray.m_Count >= node->m_ChildCount,
                "a kept 1D node lacks thresholds");
        }
    }
}

// Layers are checked before machines, and each machine is then walked once however many layers
// share it. clipCount must be the length of the clip list the blob was loaded with, since leaves
// are measured against it.
void WalkConstant(const ControllerConstant& constant, uint32_t clipCount)
{
    // Being volatile, it keeps the reads that feed it from being optimised away, so every mask
    // entry is really touched.
    volatile uint32_t sink = 0;
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        const LayerConstant* layer = constant.GetLayer(l);
        QUELT_FUZZ_CHECK(layer != nullptr, "a kept blob holds a null layer");
        // The index is checked before it is used to fetch the machine on the next line.
        QUELT_FUZZ_CHECK(layer->m_StateMachineIndex < constant.m_StateMachineCount, "a kept layer runs no state machine");
        const StateMachineConstant* machine = constant.GetStateMachine(layer->m_StateMachineIndex);
        QUELT_FUZZ_CHECK(machine != nullptr, "a kept blob holds a null state machine");
        // A machine with no motion sets accepts any set index. With two sets, 0 and 1 pass and 2
        // fails.
        QUELT_FUZZ_CHECK(layer->m_StateMachineMotionSetIndex < machine->m_MotionSetCount || machine->m_MotionSetCount == 0,
            "a kept layer plays a motion set its machine lacks");
        if (const SkeletonMask* mask = layer->m_SkeletonMask.Get())
            for (uint32_t e = 0; e < mask->m_Count; ++e)
                sink = sink + mask->m_Data[e].m_PathHash;
    }
    for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
    {
        const StateMachineConstant& machine = *constant.GetStateMachine(m);
        const uint32_t states = machine.m_StateConstantArray.m_Count;
        if (states != 0)
            QUELT_FUZZ_CHECK(IsDestination(machine, machine.m_DefaultState), "a kept default state is none");
        WalkTransitions(machine, machine.m_AnyStateTransitionConstantArray);
        for (uint32_t s = 0; s < states; ++s)
        {
            const StateConstant* state = machine.m_StateConstantArray[s].Get();
            QUELT_FUZZ_CHECK(state != nullptr, "a kept blob holds a null state");
            WalkTransitions(machine, state->m_TransitionConstantArray);
            for (uint32_t i = 0; i < state->m_BlendTreeConstantIndexArray.m_Count; ++i)
            {
                const int32_t tree = state->m_BlendTreeConstantIndexArray[i];
                // The count is cast to signed so that a negative index passes here; compared as
                // unsigned, -1 would become the largest number and fail.
                QUELT_FUZZ_CHECK(tree < int32_t(state->m_BlendTreeConstantArray.m_Count), "a kept state names a tree past its list");
                // A negative index means no tree in this place, so there is nothing to walk.
                if (tree >= 0)
                    WalkTree(*state->m_BlendTreeConstantArray[uint32_t(tree)], clipCount);
            }
        }
        for (uint32_t s = 0; s < machine.m_SelectorStateConstantArray.m_Count; ++s)
        {
            const SelectorStateConstant* selector = machine.m_SelectorStateConstantArray[s].Get();
            QUELT_FUZZ_CHECK(selector != nullptr, "a kept blob holds a null selector");
            for (uint32_t t = 0; t < selector->m_TransitionConstantArray.m_Count; ++t)
            {
                const SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[t].Get();
                QUELT_FUZZ_CHECK(transition != nullptr, "a kept selector holds a null choice");
                // Selectors use the same numbering as transitions, so a choice may lead to a state
                // or to another selector.
                QUELT_FUZZ_CHECK(IsDestination(machine, transition->m_Destination), "a kept selector leads nowhere");
            }
        }
    }
    if (const ValueArrayConstant* values = constant.m_Values.Get())
    {
        const ValueArray* defaults = constant.m_DefaultValues.Get();
        for (uint32_t v = 0; v < values->m_ValueArray.m_Count; ++v)
        {
            const ValueConstant& value = values->m_ValueArray[v];
            // Without default values there are no arrays to measure the slots against.
            if (defaults == nullptr)
                continue;
            // Stays at the maximum for a type the switch does not list, and the check below then
            // passes whatever the index is.
            uint32_t limit = UINT32_MAX;
            // m_Index counts within the array of the value's own type, not over all parameters:
            // with two floats and one int, index 1 is good for a float and bad for an int.
            switch (value.m_Type)
            {
                case kValueTypeFloat: limit = defaults->m_Floats.m_Count; break;
                case kValueTypeInt: limit = defaults->m_Ints.m_Count; break;
                case kValueTypeBool:
                // Triggers are stored among the bools, so both types share one limit.
                case kValueTypeTrigger: limit = defaults->m_Bools.m_Count; break;
                case kValueTypePosition: limit = defaults->m_Positions.m_Count; break;
                case kValueTypeQuaternion: limit = defaults->m_Quaternions.m_Count; break;
                case kValueTypeScale: limit = defaults->m_Scales.m_Count; break;
                default: break;
            }
            QUELT_FUZZ_CHECK(limit == UINT32_MAX || value.m_Index < limit, "a kept parameter names a slot past its array");
        }
    }
}

// Describes a small controller that reaches most branches of the walk: plain clips, a 1D tree, an
// empty motion, an any-state transition and a selector.
ControllerBuild SeedController()
{
    ControllerBuild build;
    build.parameters = {{0xCEE7D1F2u, 1, 0.5f}, {11, 3, 2.0f}, {12, 4, 1.0f}, {0x0781A928u, 9, 0.0f}};
    StateMachineBuild machine;
    machine.motionSetCount = 2;
    StateBuild idle;
    // Each state lists two motions to match motionSetCount.
    idle.motions = {ClipMotion(0), ClipMotion(1)};
    StateBuild move;
    NodeDescription root;
    root.parameterId = 0xCEE7D1F2u;
    // Children are positions in the node list given to move.motions below, where root is 0, walk 1
    // and run 2. Root has to stay first for its children to have higher numbers.
    root.children = {1, 2};
    root.thresholds = {0.0f, 1.0f};
    NodeDescription walk;
    walk.clip = 0;
    NodeDescription run;
    run.clip = 1;
    move.motions = {MotionDescription{{root, walk, run}}, MotionDescription{}};
    machine.states = {idle, move};
    TransitionBuild toMove;
    toMove.from = 0;
    // State numbers follow the order in machine.states, so 0 is idle and 1 is move.
    toMove.transition.destination = 1;
    toMove.conditions = {{3, 0xCEE7D1F2u, 0.1f}};
    TransitionBuild any;
    any.transition.destination = 30000;
    any.conditions = {{1, 0x0781A928u, 0.0f}};
    machine.transitions = {toMove, any};
    SelectorBuild entry;
    entry.transitions = {{1, {{1, 12, 0.0f}}}};
    machine.selectors = {entry};
    build.stateMachines = {machine};
    build.layers = {{0, 0, 1.0f, false}, {0, 1, 0.5f, true}};
    return build;
}

void ReadAndUseMask(ControllerFuzzState& state, uint8_t selector, const uint8_t* data, size_t size)
{
    AvatarMask* mask = static_cast<AvatarMask*>(CreateObjectOfType(AvatarMask::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(mask != nullptr, "a mask to read into could not be made");
    // The result of the read is not looked at: a mask left by a refused read goes through the same
    // load and use.
    if ((selector & 1) == 0)
        ReadFuzzRoot(*mask, "AvatarMask", data, size);
    else
        ReadTypeCheckedFuzzRoot(*state.maskLayout, *mask, "AvatarMask", data, size, 0);
    mask->ApplyLoadedState(0);
    volatile uint32_t sink = mask->GetHumanPoseMask().word2;
    for (int32_t part = 0; part < kAvatarMaskBodyPartCount; ++part)
        sink = sink + (mask->GetBodyPart(part) ? 1u : 0u);
    ChainedBlobAllocator scratch(kMemTempAlloc);
    if (const SkeletonMask* skeleton = mask->GetSkeletonMask(scratch))
    {
        // Each transform must give one skeleton entry, so the seed's two paths have to come back
        // as two.
        QUELT_FUZZ_CHECK(int64_t(skeleton->m_Count) == mask->GetTransformCount(), "a skeleton mask lost an entry");
        for (uint32_t e = 0; e < skeleton->m_Count; ++e)
            sink = sink + skeleton->m_Data[e].m_PathHash;
    }
    // The skeleton mask was built with scratch, so this waits until its last entry has been read,
    // and it must happen before the caller compares TempAlloc.
    scratch.Release();
    DestroyObjectInstance(mask);
}

void WriteSeeds(const std::string& folder)
{
    AvatarMask* mask = static_cast<AvatarMask*>(CreateObjectOfType(AvatarMask::GetClassTypeRecord()));
    mask->SetName("UpperBody");
    mask->SetBodyPart(3, false);
    mask->SetBodyPart(kAvatarMaskLeftFootIK, false);
    mask->SetTransformCount(2);
    mask->SetTransformPath(0, "Hips");
    mask->SetTransformWeight(0, 1.0f);
    mask->SetTransformPath(1, "Hips/Spine");
    mask->SetTransformWeight(1, 0.5f);
    const std::vector<uint8_t> maskBytes = WriteFuzzRoot(*mask, "AvatarMask");
    // The number is the input's first byte: 2 sets the mask bit alone, for the binary read, and 3
    // adds the type-checked bit.
    WriteFuzzSeedFile(folder, "mask-binary", 2, maskBytes);
    WriteFuzzSeedFile(folder, "mask-type-checked", 3, maskBytes);
    DestroyObjectInstance(mask);

    AnimatorController* controller = NewController();
    controller->SetName("Empty");
    const std::vector<uint8_t> empty = WriteFuzzRoot(*controller, "AnimatorController");
    WriteFuzzSeedFile(folder, "empty-binary", 0, empty);
    WriteFuzzSeedFile(folder, "empty-type-checked", 1, empty);
    DestroyObjectInstance(controller);

    ChainedBlobAllocator arena(kMemTempAlloc);
    BuiltController built(SeedController(), arena);
    controller = NewController();
    controller->SetName("Locomotion");
    controller->SetControllerConstant(&built.Constant(), 512);
    // Two entries because the seed's leaves play clips 0 and 1; the length of the list is what
    // counts here, not what the entries refer to.
    controller->EditAnimationClips().push_back(0);
    controller->EditAnimationClips().push_back(0);
    controller->EditStringTable()[0xCEE7D1F2u] = "Speed";
    controller->EditStringTable()[0x0781A928u] = "Jump";
    controller->EditBehaviourDescription().ranges.push_back({7, 0, 0, 1});
    controller->EditBehaviourDescription().ranges.push_back({3, 0, 1, 1});
    controller->EditBehaviourDescription().indices.push_back(0);
    controller->EditBehaviourDescription().indices.push_back(1);
    controller->EditStateMachineBehaviours().push_back(0);
    controller->EditStateMachineBehaviours().push_back(0);
    const std::vector<uint8_t> main = WriteFuzzRoot(*controller, "AnimatorController");
    WriteFuzzSeedFile(folder, "main-binary", 0, main);
    WriteFuzzSeedFile(folder, "main-type-checked", 1, main);
    // The same blob with one clip listed: its second leaf plays past the list and is refused.
    controller->EditAnimationClips().pop_back();
    WriteFuzzSeedFile(folder, "clip-index-past-the-list", 0, WriteFuzzRoot(*controller, "AnimatorController"));
    // The blob was built in arena, outside the controller, so the controller lets go of it before
    // it is destroyed.
    controller->SetControllerConstant(nullptr, 0);
    DestroyObjectInstance(controller);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ControllerFuzzState& state = FuzzObjectState<ControllerFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        // Ends the process at once, without running static destructors or returning to the fuzzing
        // loop.
        std::_Exit(0);
    }
    // The first byte is read below and size - 1 would wrap to a huge length for an empty input.
    // One byte alone is fine and gives an object with no bytes.
    if (size == 0)
        return 0;
    // Counted after the state is fetched, because its layouts outlive this call and would
    // otherwise look like memory left behind on the input that builds them.
    const int64_t animationBefore = GetMemoryLabelLiveBytes(kMemAnimation);
    const int64_t tempBefore = GetMemoryLabelLiveBytes(kMemTempAlloc);
    if ((data[0] & 2) != 0)
    {
        ReadAndUseMask(state, data[0], data + 1, size - 1);
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAnimation) == animationBefore, "a mask left Animation memory behind");
        QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempAlloc) == tempBefore, "a mask left TempAlloc memory behind");
        return 0;
    }
    AnimatorController* controller = NewController();
    if ((data[0] & 1) == 0)
        ReadFuzzRoot(*controller, "AnimatorController", data + 1, size - 1);
    else
        ReadTypeCheckedFuzzRoot(*state.layout, *controller, "AnimatorController", data + 1, size - 1, 0);
    // Runs after a refused read too, so the load also has to cope with what such a read leaves in
    // the controller.
    controller->ApplyLoadedState(0);
    // Null means no blob was kept, which is an accepted outcome. The clip count is taken after the
    // load, from the same controller as the blob.
    if (const ControllerConstant* constant = controller->GetControllerConstant(true))
        WalkConstant(*constant, static_cast<uint32_t>(controller->GetAnimationClips().size()));
    // Must come before the two comparisons, since a live controller still holds its memory.
    DestroyObjectInstance(controller);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAnimation) == animationBefore, "a controller left Animation memory behind");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempAlloc) == tempBefore, "a controller left TempAlloc memory behind");
    return 0;
}
