/*
 * Drives the state machines of a controller constant through whole updates, with fake mixers and a
 * fake dispatcher in place of real playables. The constructor allocates the run-time records and
 * wires the mixers and one shared array of consumed-trigger bytes into the outputs and workspaces.
 * Prepare and Step both fill an input from the memory and the requests and hand it to the
 * evaluation code. The setters and RequestGoto only write into those records, so their changes are
 * picked up by the next Prepare or Step.
 */
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"

#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/ControllerWorkspace.h"
#include "Runtime/Animation/StateMachine/StateMachineBuilders.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineEvaluation.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/StateMachine/StateParameters.h"
#include "Runtime/Animation/Values/ValueArray.h"

// The constant, the clips and the allocator are kept by reference or pointer and must outlive the
// driver, whose destructor still uses the allocator.
ControllerDriver::ControllerDriver(const ControllerConstant& constant, const AnimationSet* clips, BlobAllocator& allocator)
    : m_Constant(constant), m_Clips(clips), m_Allocator(allocator)
{
    m_Memory = CreateControllerMemory(constant, allocator);
    m_Workspace = CreateControllerWorkspace(constant, allocator);
    m_Requests = CreateControllerRequests(constant, allocator);
    m_LayerMixerWeights.assign(constant.m_LayerCount, 0.0f);
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        const StateMachineConstant& stateMachine = *constant.GetStateMachine(i);
        // A side holds one input per node at most, and the fallback.
        const uint32_t sideInputs = GetLargestBlendTreeNodeCount(stateMachine) + 1;
        m_Mixers.emplace_back();
        m_MixerPointers.emplace_back();
        for (uint32_t m = 0; m < stateMachine.m_MotionSetCount; ++m)
        {
            m_Mixers.back().push_back(std::make_unique<FakeStateMixer>(sideInputs));
            m_MixerPointers.back().push_back(m_Mixers.back().back().get());
        }
        m_TimingWeights.emplace_back(stateMachine.m_MotionSetCount, 0.0f);
        // Taken only after the inner vector is full, since a push_back could move its buffer.
        // Later growth of the outer vector moves the inner vectors but leaves their buffers where
        // they are, so the address stays good.
        m_Workspace->m_StateMachineOutputs[i]->mixers = m_MixerPointers.back().data();
        m_Workspace->m_StateMachineWorkspaces[i]->valueConstant = constant.m_Values.Get();
        m_Workspace->m_StateMachineWorkspaces[i]->consumedTriggers = m_Workspace->m_ConsumedTriggers;
    }
}

ControllerDriver::~ControllerDriver()
{
    DestroyControllerRequests(m_Requests, m_Allocator);
    DestroyControllerWorkspace(m_Workspace, m_Allocator);
    DestroyControllerMemory(m_Memory, m_Allocator);
}

StateMachineMemory& ControllerDriver::StateMachine(uint32_t index)
{
    return *m_Memory->GetStateMachineMemory(index);
}

StateMachineOutput& ControllerDriver::Output(uint32_t index)
{
    return *m_Workspace->m_StateMachineOutputs[index];
}

// Finds the first layer that runs the state machine with motion set 0; layers on its other motion
// sets are passed over. Gives -1 when there is none, and FillInput then passes no goto request.
int32_t ControllerDriver::OwningLayer(uint32_t stateMachine) const
{
    for (uint32_t l = 0; l < m_Constant.m_LayerCount; ++l)
    {
        const LayerConstant* layer = m_Constant.GetLayer(l);
        if (layer->m_StateMachineIndex == stateMachine && layer->m_StateMachineMotionSetIndex == 0)
            return static_cast<int32_t>(l);
    }
    return -1;
}

void ControllerDriver::FillInput(uint32_t stateMachine, float deltaTime, StateMachineInput& input)
{
    std::vector<float>& timing = m_TimingWeights[stateMachine];
    for (uint32_t l = 0; l < m_Constant.m_LayerCount; ++l)
    {
        const LayerConstant* layer = m_Constant.GetLayer(l);
        if (layer->m_StateMachineIndex != stateMachine || layer->m_StateMachineMotionSetIndex >= timing.size())
            continue;
        // Motion set 0 times at full weight whatever its layer weighs, and a synced layer counts
        // only if it affects timing. Layers of weight 0.25, 0.5 (affecting timing) and 0.125 (not)
        // on sets 0, 1 and 2 give 1, 0.5 and 0.
        timing[layer->m_StateMachineMotionSetIndex] = layer->m_StateMachineMotionSetIndex == 0 ? 1.0f
                                                      : layer->m_SyncedLayerAffectsTiming != 0 ? m_Memory->m_LayerWeights[l]
                                                                                              : 0.0f;
    }
    const int32_t owner = OwningLayer(stateMachine);
    input.deltaTime = deltaTime;
    input.clipTable = m_Clips;
    input.speed = m_Requests->m_Speed;
    input.values = m_Memory->m_Values.Get();
    input.motionSetTimingWeights = timing.data();
    input.gotoRequest = owner >= 0 && m_Requests->m_GotoRequests != nullptr ? &m_Requests->m_GotoRequests[owner] : nullptr;
    input.firstEval = m_Memory->m_FirstEval;
    input.dispatcher = &m_Dispatcher;
    input.layerIndex = owner;
}

void ControllerDriver::Prepare()
{
    for (uint32_t i = 0; i < m_Constant.m_StateMachineCount; ++i)
    {
        StateMachineInput input;
        FillInput(i, 0.0f, input);
        PrepareStateMachine(*m_Constant.GetStateMachine(i), input, Output(i), StateMachine(i), *m_Workspace->m_StateMachineWorkspaces[i]);
    }
}

void ControllerDriver::Step(float deltaTime)
{
    // Done before the inputs are filled, so the state machines see stage 1 in the first update
    // with a non-zero time step. The end of Step moves it to 2, and a zero step leaves stage 0 as
    // it is.
    if (m_Memory->m_FirstEval == 0 && deltaTime != 0.0f)
        m_Memory->m_FirstEval = 1;
    ValueArray* values = m_Memory->m_Values.Get();
    const ValueArrayConstant* layout = m_Constant.m_Values.Get();
    const uint32_t boolCount = values != nullptr ? values->m_Bools.size() : 0;
    for (uint32_t b = 0; b < boolCount && m_Workspace->m_ConsumedTriggers != nullptr; ++b)
        m_Workspace->m_ConsumedTriggers[b] = 0;
    m_StepsRun = 0;
    for (uint32_t i = 0; i < m_Constant.m_StateMachineCount; ++i)
    {
        StateMachineInput input;
        FillInput(i, deltaTime, input);
        EvaluateStateMachine(*m_Constant.GetStateMachine(i), input, Output(i), StateMachine(i), *m_Workspace->m_StateMachineWorkspaces[i]);
        StateMachine(i).m_ResetPlayableGraph = false;
        ++m_StepsRun;
        // The machines after this one are not stepped, yet the trigger reset, the layer weights
        // and the stage change below still run. m_StepsRun includes the step that ended the loop.
        if (!m_Dispatcher.IsValid())
            break;
    }
    // Waits until the loop is over, so a trigger used by one state machine is still set for those
    // after it. Bools and triggers share m_Bools, hence the type check.
    if (layout != nullptr && values != nullptr && m_Workspace->m_ConsumedTriggers != nullptr)
        for (const ValueConstant& value : layout->m_ValueArray)
            if (value.m_Type == kValueTypeTrigger && value.m_Index < boolCount && m_Workspace->m_ConsumedTriggers[value.m_Index] != 0)
                values->m_Bools[value.m_Index] = 0;
    for (uint32_t l = 0; l < m_Constant.m_LayerCount; ++l)
    {
        const LayerConstant* layer = m_Constant.GetLayer(l);
        const StateMachineMemory* memory = m_Memory->GetStateMachineMemory(layer->m_StateMachineIndex);
        const float* autoWeights = memory->m_MotionSetAutoWeightArray.Get();
        const float autoWeight =
            autoWeights != nullptr && layer->m_StateMachineMotionSetIndex < memory->m_MotionSetCount
                ? autoWeights[layer->m_StateMachineMotionSetIndex]
                : 0.0f;
        // Layer 0 ignores its own layer weight. For the other layers, a weight of 0.5 and an auto
        // weight of 0.5 give 0.25.
        m_LayerMixerWeights[l] = l == 0 ? autoWeight : m_Memory->m_LayerWeights[l] * autoWeight;
    }
    if (m_Memory->m_FirstEval == 1)
        m_Memory->m_FirstEval = 2;
}

// Fills the layer's slot and flags its state machine. FillInput passes the slot of the owning
// layer, so `layer` must be the first one on motion set 0 of that machine for the evaluation to
// receive the request, and the controller must have layers.
void ControllerDriver::RequestGoto(uint32_t layer, int32_t stateId, float normalizedOffset, float duration, bool fixedDuration)
{
    GotoStateRequest& request = m_Requests->m_GotoRequests[layer];
    request.stateId = stateId;
    request.normalizedOffset = normalizedOffset;
    request.transitionDuration = duration;
    request.transitionTime = 0.0f;
    request.fixedDuration = fixedDuration;
    StateMachine(m_Constant.GetLayer(layer)->m_StateMachineIndex).m_ActiveGotoState = true;
}

bool ControllerDriver::SetFloat(uint32_t id, float value)
{
    StateParameter parameter;
    ValueArray* values = m_Memory->m_Values.Get();
    if (values == nullptr || !FindStateParameter(m_Constant.m_Values.Get(), id, parameter) || parameter.type != kValueTypeFloat)
        return false;
    values->m_Floats[parameter.index] = value;
    return true;
}

bool ControllerDriver::SetInt(uint32_t id, int32_t value)
{
    StateParameter parameter;
    ValueArray* values = m_Memory->m_Values.Get();
    if (values == nullptr || !FindStateParameter(m_Constant.m_Values.Get(), id, parameter) || parameter.type != kValueTypeInt)
        return false;
    values->m_Ints[parameter.index] = value;
    return true;
}

// Takes triggers as well as bools, since both live in m_Bools; setting a trigger to true is how a
// test fires it.
bool ControllerDriver::SetBool(uint32_t id, bool value)
{
    StateParameter parameter;
    ValueArray* values = m_Memory->m_Values.Get();
    if (values == nullptr || !FindStateParameter(m_Constant.m_Values.Get(), id, parameter) ||
        (parameter.type != kValueTypeBool && parameter.type != kValueTypeTrigger))
        return false;
    values->m_Bools[parameter.index] = value ? 1 : 0;
    return true;
}

bool ControllerDriver::GetBool(uint32_t id, bool& value) const
{
    return ReadStateBool(m_Constant.m_Values.Get(), m_Memory->m_Values.Get(), id, value);
}
