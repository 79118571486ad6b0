#pragma once
// Test and tool support: builds a whole controller constant (parameters with defaults, state
// machines of states with clip or 1D/2D/direct motions, transitions with conditions, selectors,
// layers) with the builders, owns every record it made and frees them all, containers and
// elements, when it goes.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/StateMachineBuilders.h"

class BlobAllocator;
struct ControllerConstant;
struct LayerConstant;
struct ValueArray;
struct ValueArrayConstant;

struct ParameterDescription
{
    uint32_t id = 0;
    uint32_t type = 1;
    float defaultValue = 0.0f;
};

struct ConditionDescription
{
    uint32_t mode = 0;
    uint32_t parameterId = 0;
    float threshold = 0.0f;
};

/// A blend tree node in array order: a leaf (clip ≥ 0) or a blend node over `children`.
struct NodeDescription
{
    int32_t clip = -1;
    float duration = 1.0f;
    float cycleOffset = 0.0f;
    bool mirror = false;
    uint32_t type = kBlendTree1D;
    uint32_t parameterId = kBlendTreeNoParameter;
    uint32_t parameterYId = kBlendTreeNoParameter;
    std::vector<uint32_t> children;
    /// 1D thresholds, 2D positions (x, y pairs) or direct parameter ids.
    std::vector<float> thresholds;
    std::vector<BlendPoint> positions;
    std::vector<uint32_t> directIds;
    bool normalized = false;
};

struct MotionDescription
{
    /// Empty: the motion set has no motion in this state.
    std::vector<NodeDescription> nodes;
};

struct StateBuild
{
    std::string name;
    StateDescription state;
    /// One per motion set.
    std::vector<MotionDescription> motions;
};

struct TransitionBuild
{
    /// −1: the any-state list.
    int32_t from = -1;
    TransitionDescription transition;
    std::vector<ConditionDescription> conditions;
};

struct SelectorTransitionBuild
{
    uint32_t destination = 0;
    std::vector<ConditionDescription> conditions;
};

struct SelectorBuild
{
    bool isEntry = true;
    uint32_t fullPathId = 0;
    std::vector<SelectorTransitionBuild> transitions;
};

struct StateMachineBuild
{
    std::vector<StateBuild> states;
    std::vector<TransitionBuild> transitions;
    std::vector<SelectorBuild> selectors;
    uint32_t defaultState = 0;
    uint32_t motionSetCount = 1;
};

struct LayerBuild
{
    uint32_t stateMachine = 0;
    uint32_t motionSet = 0;
    float defaultWeight = 1.0f;
    bool syncedAffectsTiming = false;
};

struct ControllerBuild
{
    std::vector<ParameterDescription> parameters;
    std::vector<StateMachineBuild> stateMachines;
    /// Empty: one layer per state machine.
    std::vector<LayerBuild> layers;
};

/// A single-clip motion for a state.
MotionDescription ClipMotion(uint32_t clip, float duration = 1.0f);
/// A controller of one state machine whose only state, "Walk" (name id 102, full path id 202),
/// loops over clip 0 of `duration` seconds.
ControllerBuild OneLoopingClipState(float duration = 1.0f);

class BuiltController
{
public:
    BuiltController(const ControllerBuild& build, BlobAllocator& allocator);
    ~BuiltController();
    BuiltController(const BuiltController&) = delete;
    BuiltController& operator=(const BuiltController&) = delete;

    ControllerConstant& Constant() { return *m_Constant; }

private:
    BlendTreeConstant* BuildTree(const MotionDescription& motion);
    ConditionConstant* BuildCondition(const ConditionDescription& condition);

    BlobAllocator& m_Allocator;
    ControllerConstant* m_Constant = nullptr;
    ValueArrayConstant* m_Values = nullptr;
    ValueArray* m_Defaults = nullptr;
    std::vector<LayerConstant*> m_Layers;
    std::vector<StateMachineConstant*> m_StateMachines;
    std::vector<StateConstant*> m_States;
    std::vector<TransitionConstant*> m_Transitions;
    std::vector<ConditionConstant*> m_Conditions;
    std::vector<SelectorStateConstant*> m_Selectors;
    std::vector<SelectorTransitionConstant*> m_SelectorTransitions;
    std::vector<BlendTreeConstant*> m_Trees;
};
