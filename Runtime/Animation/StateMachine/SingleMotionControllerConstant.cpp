/*
 * Builds a complete controller constant around one clip from the bottom up: blend tree, state,
 * state machine, layer, then the controller that ties them together. The value layout and defaults
 * are duplicated from the source controller, so the result owns all its parts. The destroy
 * function walks the same structure back down through the first entry of each array, so both
 * functions must change together.
 */
#include "Runtime/Animation/StateMachine/SingleMotionControllerConstant.h"

#include <cstring>

#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineBuilders.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Object/Object.h"

ControllerConstant* CreateSingleMotionControllerConstant(const Object& motion, const ControllerConstant& source,
    BlobAllocator& allocator)
{
    const char* name = motion.GetName();
    const uint32_t nameId = Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name)));

    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    StateDescription description;
    // Parameter id 0 means no speed parameter, so the state runs at its own speed of 1.
    description.speedParamId = 0;
    description.ikOnFeet = true;
    description.writeDefaultValues = true;
    description.mirror = false;
    description.speed = 1.0f;
    description.cycleOffset = 0.0f;
    description.nameId = description.pathId = description.fullPathId = nameId;
    description.tagId = 0;
    description.loop = true;
    StateConstant* state = CreateStateConstant(nullptr, 0, description, &tree, 1, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);

    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    const HumanPoseMask full = HumanPoseMaskFull();
    layer->m_BodyMaskWord0 = full.word0;
    layer->m_BodyMaskWord1 = full.word1;
    layer->m_BodyMaskWord2 = full.word2;
    layer->m_SkeletonMask.Set(nullptr);

    // A source without parameters has no value layout: the copy has none either.
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    if (const ValueArrayConstant* sourceValues = source.m_Values.Get())
    {
        values = CloneValueArrayConstant(*sourceValues, allocator);
        // The defaults are laid out from the cloned layout, so the clone must exist first; the
        // source's default values are then copied over them.
        defaults = CreateValueArray(*values, allocator);
        if (const ValueArray* sourceDefaults = source.m_DefaultValues.Get())
            ValueArrayCopy(*sourceDefaults, *defaults);
    }
    return CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
}

void DestroySingleMotionControllerConstant(ControllerConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // Children are reachable only through their parents, so the machine and state pointers are
    // taken first and each child is freed before the block that points to it. The controller goes
    // last because its arrays lead to everything else.
    StateMachineConstant* machine = constant->m_StateMachineArray.Get()[0].Get();
    StateConstant* state = machine->m_StateConstantArray[0].Get();
    DestroyBlendTreeConstant(state->m_BlendTreeConstantArray[0].Get(), allocator);
    DestroyStateConstant(state, allocator);
    DestroyStateMachineConstant(machine, allocator);
    DestroyLayerConstant(constant->m_LayerArray.Get()[0].Get(), allocator);
    BlobFree(constant->m_DefaultValues.Get(), allocator);
    DestroyValueArrayConstant(constant->m_Values.Get(), allocator);
    DestroyControllerConstant(constant, allocator);
}
