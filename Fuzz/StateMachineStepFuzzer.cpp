// A controller description from untrusted bytes (parameters with defaults, states with clip, 1D,
// 2D and direct motions in up to two motion sets, transitions with exit times, interruption
// settings and conditions, selectors), built with the state machine builders and checked by the
// controller validation pass; a controller that passes is stepped 200 times through the
// controller driver, with time steps, parameter changes, triggers and goto requests drawn from
// the input. Checked on every input:
// - nothing is read or written out of bounds (blend-tree outputs and workspaces included) and no
//   step hangs;
// - every block the builders and records took is returned when the controller goes.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzCountingBlobAllocator.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/StateMachine/ControllerValidation.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/Values/ValueArray.h"

namespace
{
// Size of the clip set. Run fills slots 0 to 2 with clips and assigns nothing to slot 3, so a
// motion can also name a slot that Run gave no clip.
constexpr uint32_t kClipCount = 4;

// Maps one byte to a signed value centred on 128, so byte 128 gives exactly zero. With scale 1/32
// the range is -4 to 3.96875: byte 0 gives -4 and byte 160 gives 1.
float Small(FuzzByteReader& reader, float scale)
{
    return (static_cast<float>(reader.Byte()) - 128.0f) * scale;
}

// Declared ids run from 1 to parameterCount, matching the i + 1 that ReadController assigns. At
// most 8 parameters exist, so 999 can never be one of them.
uint32_t ParameterId(FuzzByteReader& reader, uint32_t parameterCount)
{
    // Now and then an id the layout lacks.
    const uint32_t index = reader.Below(parameterCount + 1);
    return index == parameterCount ? 999u : index + 1;
}

std::vector<ConditionDescription> ReadConditions(FuzzByteReader& reader, uint32_t parameterCount)
{
    std::vector<ConditionDescription> conditions(reader.Below(3));
    for (ConditionDescription& condition : conditions)
    {
        // The mode is drawn without regard to the type of the parameter picked below, so
        // mismatched pairs reach the builder too.
        condition.mode = reader.Below(9);
        condition.parameterId = ParameterId(reader, parameterCount);
        condition.threshold = Small(reader, 1.0f / 32.0f);
    }
    return conditions;
}

// Makes either no nodes, one clip leaf, or a blend tree one level deep: the root at node 0 and its
// leaves from node 1 on. Kind 2 is the 1D tree, kind 3 one of the 2D types and kind 4 the direct
// tree.
MotionDescription ReadMotion(FuzzByteReader& reader, uint32_t parameterCount)
{
    MotionDescription motion;
    const uint32_t kind = reader.Below(5);
    if (kind == 0)
        return motion;
    auto leaf = [&]() {
        NodeDescription node;
        // Yields 0 to kClipCount inclusive; the top value is one past the last slot of the clip
        // set.
        node.clip = static_cast<int32_t>(reader.Below(kClipCount + 1));
        // Durations run from -2 to just under 2, so zero and negative ones occur.
        node.duration = Small(reader, 1.0f / 64.0f);
        node.cycleOffset = Small(reader, 1.0f / 128.0f);
        node.mirror = reader.Byte() & 1;
        return node;
    };
    if (kind == 1)
    {
        motion.nodes.push_back(leaf());
        return motion;
    }
    // The 1 added here keeps a blend root from being childless. Kind 3 gets up to six children,
    // the others up to four.
    const uint32_t n = 1 + reader.Below(kind == 3 ? 6 : 4);
    NodeDescription root;
    root.parameterId = ParameterId(reader, parameterCount);
    root.parameterYId = ParameterId(reader, parameterCount);
    float threshold = Small(reader, 1.0f / 64.0f);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Child indices are positions in motion.nodes. They are written before the leaves exist,
        // and hold because the root is pushed first and exactly n leaves follow it.
        root.children.push_back(i + 1);
        // Only non-negative amounts are added, so thresholds never decrease, but a zero byte makes
        // two neighbours equal.
        threshold += static_cast<float>(reader.Byte()) / 64.0f;
        root.thresholds.push_back(threshold);
        root.positions.push_back(BlendPoint{Small(reader, 1.0f / 64.0f), Small(reader, 1.0f / 64.0f)});
        // Thresholds, positions and direct ids are filled for every tree type, so each array has
        // one entry per child whichever type is chosen below.
        root.directIds.push_back(ParameterId(reader, parameterCount));
    }
    root.type = kind == 2 ? kBlendTree1D : kind == 3 ? 1 + reader.Below(3) : kBlendTreeDirect;
    root.normalized = reader.Byte() & 1;
    motion.nodes.push_back(root);
    for (uint32_t i = 0; i < n; ++i)
        motion.nodes.push_back(leaf());
    return motion;
}

// Counts are read before the records that refer to them, because ParameterId and destination need
// them to tell existing targets from absent ones. Changing the order of reads changes what stored
// inputs mean.
ControllerBuild ReadController(FuzzByteReader& reader)
{
    ControllerBuild build;
    const uint32_t parameterCount = 1 + reader.Below(8);
    for (uint32_t i = 0; i < parameterCount; ++i)
    {
        static const uint32_t kTypes[] = {kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypeTrigger};
        build.parameters.push_back(ParameterDescription{i + 1, kTypes[reader.Below(4)], Small(reader, 1.0f / 32.0f)});
    }
    StateMachineBuild machine;
    machine.motionSetCount = 1 + reader.Below(2);
    const uint32_t stateCount = 1 + reader.Below(8);
    const uint32_t selectorCount = reader.Below(3);
    // With 3 states and 2 selectors, picks 0 to 2 are states, 3 and 4 become kSelectorStateBase +
    // 0 and + 1, and 5 becomes 12, which is past the last state.
    auto destination = [&]() {
        const uint32_t pick = reader.Below(stateCount + selectorCount + 1);
        // The last pick names something that does not exist.
        return pick < stateCount ? pick : pick < stateCount + selectorCount ? kSelectorStateBase + pick - stateCount : pick + 7;
    };
    for (uint32_t s = 0; s < stateCount; ++s)
    {
        StateBuild state;
        // States, their full paths and selectors take ids from 100, 200 and 300. With at most 8
        // states these ranges cannot overlap.
        state.state.nameId = state.state.pathId = 100 + s;
        state.state.fullPathId = 200 + s;
        state.state.speed = Small(reader, 1.0f / 32.0f);
        const uint8_t flags = reader.Byte();
        state.state.mirror = flags & 1;
        state.state.writeDefaultValues = flags & 2;
        state.state.loop = flags & 4;
        state.state.ikOnFeet = flags & 8;
        // Each of the upper four flag bits makes ParameterId read more input, so flipping one
        // shifts the meaning of everything after it.
        if (flags & 16)
            state.state.speedParamId = ParameterId(reader, parameterCount);
        if (flags & 32)
            state.state.cycleOffsetParamId = ParameterId(reader, parameterCount);
        if (flags & 64)
            state.state.mirrorParamId = ParameterId(reader, parameterCount);
        if (flags & 128)
            state.state.timeParamId = ParameterId(reader, parameterCount);
        // One motion per motion set, which is why motionSetCount has to be settled before the
        // states are read.
        for (uint32_t m = 0; m < machine.motionSetCount; ++m)
            state.motions.push_back(ReadMotion(reader, parameterCount));
        machine.states.push_back(state);
    }
    const uint32_t transitionCount = reader.Below(12);
    for (uint32_t t = 0; t < transitionCount; ++t)
    {
        TransitionBuild transition;
        // Ranges from -1 to stateCount - 1; -1 is a source that is no single state's index.
        transition.from = static_cast<int32_t>(reader.Below(stateCount + 1)) - 1;
        transition.transition.destination = destination();
        const uint8_t flags = reader.Byte();
        transition.transition.hasExitTime = flags & 1;
        transition.transition.hasFixedDuration = flags & 2;
        transition.transition.orderedInterruption = flags & 4;
        transition.transition.canTransitionToSelf = flags & 8;
        transition.transition.interruptionSource = static_cast<int32_t>(reader.Below(6));
        transition.transition.duration = static_cast<float>(reader.Byte()) / 128.0f;
        transition.transition.offset = static_cast<float>(reader.Byte()) / 255.0f;
        transition.transition.exitTime = static_cast<float>(reader.Byte()) / 64.0f;
        transition.conditions = ReadConditions(reader, parameterCount);
        machine.transitions.push_back(transition);
    }
    for (uint32_t i = 0; i < selectorCount; ++i)
    {
        SelectorBuild selector;
        selector.isEntry = reader.Byte() & 1;
        selector.fullPathId = 300 + i;
        const uint32_t count = reader.Below(3);
        // Braced initialisers are evaluated left to right, so the destination is read before the
        // conditions. Parentheses would leave that order to the compiler.
        for (uint32_t t = 0; t < count; ++t)
            selector.transitions.push_back(SelectorTransitionBuild{destination(), ReadConditions(reader, parameterCount)});
        machine.selectors.push_back(selector);
    }
    // The default may be a state, a selector or an absent target.
    machine.defaultState = destination();
    build.stateMachines.push_back(machine);
    build.layers.push_back(LayerBuild{0, 0, 1.0f, false});
    // The second layer uses index 1, so it is added only when the machine has a second motion set.
    if (machine.motionSetCount > 1)
        build.layers.push_back(LayerBuild{0, 1, static_cast<float>(reader.Byte()) / 255.0f, (reader.Byte() & 1) != 0});
    return build;
}

void Run(FuzzByteReader& reader, FuzzCountingBlobAllocator& allocator)
{
    const ControllerBuild build = ReadController(reader);
    AnimationSet* clips = CreateAnimationSet(kClipCount, allocator);
    std::vector<ClipMuscleConstant*> muscles;
    for (uint32_t i = 0; i + 1 < kClipCount; ++i)
    {
        muscles.push_back(CreateClipMuscleConstant(allocator));
        // Stop times are 0, 0.5 and 1, so a clip of zero length is among those played.
        muscles.back()->m_StopTime = static_cast<float>(i) * 0.5f;
        clips->m_Clips[i].m_Clip = muscles.back();
    }
    {
        // This scope destroys the driver and then the controller before the clips they use are
        // freed below.
        BuiltController controller(build, allocator);
        // An empty fault text means the controller passed. A refused one is not stepped, but its
        // blocks still have to come back.
        if (FindControllerConstantFault(controller.Constant(), kClipCount).empty())
        {
            ControllerDriver driver(controller.Constant(), clips, allocator);
            driver.Prepare();
            const uint32_t parameterCount = static_cast<uint32_t>(build.parameters.size());
            for (int step = 0; step < 200; ++step)
            {
                const uint8_t op = reader.Byte();
                // Always a declared id, unlike ParameterId, though the setters below may not match
                // the parameter's type. Several can act on one id in the same step.
                const uint32_t id = 1 + reader.Below(parameterCount);
                const float value = Small(reader, 1.0f / 32.0f);
                if (op & 1)
                    driver.SetFloat(id, value);
                // The cast drops the fraction towards zero: 3.9 becomes 3 and -0.5 becomes 0.
                if (op & 2)
                    driver.SetInt(id, static_cast<int32_t>(value));
                if (op & 4)
                    driver.SetBool(id, value > 0.0f);
                // All three bits must be set, so one op value in eight asks for a goto. Ids 100 to
                // 109 reach past the at most eight states, so some requests name no state.
                if ((op & 0x38) == 0x38)
                    driver.RequestGoto(0, static_cast<int32_t>(100 + reader.Below(10)), value, value * 0.5f, op & 0x40);
                // Bit 7 gives a step of no time and reads no byte for it; otherwise the step is at
                // most 255/1024, about a quarter.
                driver.Step((op & 0x80) ? 0.0f : static_cast<float>(reader.Byte()) / 1024.0f);
            }
        }
    }
    // The muscle constants were allocated one by one here, so they are returned one by one, apart
    // from the set that points to them.
    for (ClipMuscleConstant* muscle : muscles)
        allocator.Deallocate(muscle);
    DestroyAnimationSet(clips, allocator);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Local to the call, so the live count covers this input alone.
    FuzzCountingBlobAllocator allocator;
    FuzzByteReader reader(data, size);
    Run(reader, allocator);
    // Run has returned by now, so its scoped controller and driver are already destroyed when the
    // count is taken.
    QUELT_FUZZ_CHECK(allocator.m_Live == 0, "a state machine block was not returned");
    return 0;
}
