#pragma once
// The controller playable's update protocol over the fake playables: per update it fills each
// state machine's input, clears the consumed-trigger bytes, steps the state machines in order
// (stopping once the dispatcher is invalid), clears each memory's rebind flag after its step,
// resets the consumed triggers' values, weights the layer mixers and advances the first-evaluation
// stage. Owns the controller's memory, workspace, requests and mixers; one thread per driver.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Animation/StateMachine/Tests/StateMachineFakes.h"

class BlobAllocator;
struct AnimationSet;
struct ControllerConstant;
struct ControllerMemory;
struct ControllerRequests;
struct ControllerWorkspace;
struct StateMachineMemory;
struct StateMachineOutput;

class ControllerDriver
{
public:
    ControllerDriver(const ControllerConstant& constant, const AnimationSet* clips, BlobAllocator& allocator);
    ~ControllerDriver();
    ControllerDriver(const ControllerDriver&) = delete;
    ControllerDriver& operator=(const ControllerDriver&) = delete;

    /// The once-only preparation after the graph is built (a zero time step).
    void Prepare();
    void Step(float deltaTime);
    /// Asks layer `layer` to cross-fade to the state of `stateId`.
    void RequestGoto(uint32_t layer, int32_t stateId, float normalizedOffset, float duration, bool fixedDuration);

    ControllerMemory& Memory() { return *m_Memory; }
    ControllerRequests& Requests() { return *m_Requests; }
    StateMachineMemory& StateMachine(uint32_t index);
    StateMachineOutput& Output(uint32_t index);
    FakeStateMixer& Mixer(uint32_t stateMachine, uint32_t motionSet) { return *m_Mixers[stateMachine][motionSet]; }
    FakeBehaviourDispatcher& Dispatcher() { return m_Dispatcher; }
    /// The weight last given to each layer's mixer input.
    float LayerMixerWeight(uint32_t layer) const { return m_LayerMixerWeights[layer]; }
    /// Sets a parameter by id; false when the layout has no such parameter.
    bool SetFloat(uint32_t id, float value);
    bool SetInt(uint32_t id, int32_t value);
    bool SetBool(uint32_t id, bool value);
    bool GetBool(uint32_t id, bool& value) const;
    /// Number of state machine steps run by the last update.
    uint32_t StepsRun() const { return m_StepsRun; }

private:
    void FillInput(uint32_t stateMachine, float deltaTime, struct StateMachineInput& input);
    int32_t OwningLayer(uint32_t stateMachine) const;

    const ControllerConstant& m_Constant;
    const AnimationSet* m_Clips;
    BlobAllocator& m_Allocator;
    ControllerMemory* m_Memory = nullptr;
    ControllerWorkspace* m_Workspace = nullptr;
    ControllerRequests* m_Requests = nullptr;
    FakeBehaviourDispatcher m_Dispatcher;
    std::vector<std::vector<std::unique_ptr<FakeStateMixer>>> m_Mixers;
    std::vector<std::vector<StateMixerPlayable*>> m_MixerPointers;
    std::vector<std::vector<float>> m_TimingWeights;
    std::vector<float> m_LayerMixerWeights;
    uint32_t m_StepsRun = 0;
};
