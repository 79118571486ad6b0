/*
 * Turns a plain description of a controller into the linked constants that the runtime reads,
 * working from the inside out because a container is created from pointers to finished elements.
 * The constructor handles parameters first, then for each machine its states, any-state
 * transitions and selectors, and finally the layers and the controller itself. Each record is
 * stored in a member as soon as it is made, and the destructor releases from those members. Local
 * vectors only gather the pointers that one create call needs. The allocator is held by reference,
 * so it must outlive the built controller.
 */
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"

#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/StateParameters.h"
#include "Runtime/Animation/Values/ValueArray.h"

// A motion of a single leaf needs no blend node, so the leaf itself is the root. Cycle offset and
// mirroring keep their defaults.
MotionDescription ClipMotion(uint32_t clip, float duration)
{
    MotionDescription motion;
    NodeDescription leaf;
    leaf.clip = static_cast<int32_t>(clip);
    leaf.duration = duration;
    motion.nodes.push_back(leaf);
    return motion;
}

// Relies on the defaults of the description structs: state 0 is the default state, there is one
// motion set, which the single entry in `motions` fills, and the empty layer list makes the
// constructor add one layer.
ControllerBuild OneLoopingClipState(float duration)
{
    StateBuild walk;
    walk.name = "Walk";
    walk.state.nameId = 102;
    walk.state.fullPathId = 202;
    walk.state.loop = true;
    walk.motions = {ClipMotion(0, duration)};
    StateMachineBuild machine;
    machine.states = {walk};
    ControllerBuild build;
    build.stateMachines = {machine};
    return build;
}

// Shared by state, any-state and selector transitions. Recording the condition here gives it one
// owner, so callers may let their pointer lists go after the transition is created.
ConditionConstant* BuiltController::BuildCondition(const ConditionDescription& condition)
{
    ConditionConstant* built = CreateConditionConstant(condition.mode, condition.parameterId, condition.threshold, m_Allocator);
    m_Conditions.push_back(built);
    return built;
}

// Builds the nodes in description order, which must be kept because children are given as indices
// into that list. Only the tree is recorded, as destroying it releases its nodes too.
BlendTreeConstant* BuiltController::BuildTree(const MotionDescription& motion)
{
    // Null marks a motion set without a motion in this state, and nothing is recorded for it.
    if (motion.nodes.empty())
        return nullptr;
    std::vector<BlendTreeNodeConstant*> nodes;
    for (const NodeDescription& node : motion.nodes)
    {
        // This is the only count passed for a blend node, so the thresholds, positions or direct
        // ids that go with its type need an entry for each child.
        const uint32_t n = static_cast<uint32_t>(node.children.size());
        // The clip is tested first, so the type of a leaf does not matter, even though it defaults
        // to 1D. A type that is neither 1D nor direct ends in the last branch, which passes it on
        // as the 2D variant to use.
        if (node.clip >= 0)
            nodes.push_back(CreateLeafNodeConstant(static_cast<uint32_t>(node.clip), node.duration, node.cycleOffset, node.mirror,
                m_Allocator));
        else if (node.type == kBlendTree1D)
            nodes.push_back(CreateBlend1DNodeConstant(node.parameterId, n, node.children.data(), node.thresholds.data(), m_Allocator));
        else if (node.type == kBlendTreeDirect)
            nodes.push_back(CreateDirectNodeConstant(n, node.children.data(), node.directIds.data(), node.normalized, m_Allocator));
        else
            nodes.push_back(CreateBlend2DNodeConstant(node.parameterId, node.parameterYId, node.type, n, node.children.data(),
                node.positions.data(), m_Allocator));
    }
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes.data(), static_cast<uint32_t>(nodes.size()), m_Allocator);
    m_Trees.push_back(tree);
    return tree;
}

BuiltController::BuiltController(const ControllerBuild& build, BlobAllocator& allocator) : m_Allocator(allocator)
{
    std::vector<uint32_t> types;
    for (const ParameterDescription& parameter : build.parameters)
        types.push_back(parameter.type);
    // Without parameters both value records stay null and are handed to the controller that way.
    if (!types.empty())
    {
        m_Values = CreateValueArrayConstantFromTypes(types.data(), static_cast<uint32_t>(types.size()), allocator);
        // The layout is created from the types alone, so the ids are filled in afterwards, in the
        // same order.
        for (uint32_t i = 0; i < types.size(); ++i)
            m_Values->m_ValueArray[i].m_ID = build.parameters[i].id;
        m_Defaults = CreateValueArray(*m_Values, allocator);
        for (uint32_t i = 0; i < types.size(); ++i)
        {
            // m_Index is a slot in the array for the value's own type, so it can differ from the
            // parameter's position i.
            const ValueConstant& value = m_Values->m_ValueArray[i];
            const float d = build.parameters[i].defaultValue;
            if (value.m_Type == kValueTypeFloat)
                m_Defaults->m_Floats[value.m_Index] = d;
            else if (value.m_Type == kValueTypeInt)
                m_Defaults->m_Ints[value.m_Index] = static_cast<int32_t>(d);
            else if (value.m_Type == kValueTypeBool || value.m_Type == kValueTypeTrigger)
                m_Defaults->m_Bools[value.m_Index] = d != 0.0f ? 1 : 0;
        }
    }
    for (const StateMachineBuild& machine : build.stateMachines)
    {
        std::vector<StateConstant*> states;
        for (uint32_t s = 0; s < machine.states.size(); ++s)
        {
            const StateBuild& state = machine.states[s];
            std::vector<TransitionConstant*> transitions;
            // Transitions are listed per machine, so each state picks out its own by index and
            // keeps their relative order. A `from` that is neither negative nor the index of a
            // state matches nothing and is not built.
            for (const TransitionBuild& transition : machine.transitions)
                if (transition.from == static_cast<int32_t>(s))
                {
                    std::vector<ConditionConstant*> conditions;
                    for (const ConditionDescription& condition : transition.conditions)
                        conditions.push_back(BuildCondition(condition));
                    m_Transitions.push_back(CreateTransitionConstant(conditions.data(), static_cast<uint32_t>(conditions.size()),
                        transition.transition, allocator));
                    transitions.push_back(m_Transitions.back());
                }
            // Starts with one null per motion set, so the array always has the length passed
            // below. With three motion sets and one motion it becomes tree, null, null; motions
            // beyond the count are ignored.
            std::vector<BlendTreeConstant*> trees(machine.motionSetCount, nullptr);
            for (uint32_t m = 0; m < machine.motionSetCount && m < state.motions.size(); ++m)
                trees[m] = BuildTree(state.motions[m]);
            m_States.push_back(CreateStateConstant(transitions.data(), static_cast<uint32_t>(transitions.size()), state.state,
                trees.data(), machine.motionSetCount, allocator));
            states.push_back(m_States.back());
        }
        std::vector<TransitionConstant*> anyState;
        // A negative `from` selects the any-state list. The state loop compares against indices
        // from 0 up, so no transition is built in both places.
        for (const TransitionBuild& transition : machine.transitions)
            if (transition.from < 0)
            {
                std::vector<ConditionConstant*> conditions;
                for (const ConditionDescription& condition : transition.conditions)
                    conditions.push_back(BuildCondition(condition));
                m_Transitions.push_back(CreateTransitionConstant(conditions.data(), static_cast<uint32_t>(conditions.size()),
                    transition.transition, allocator));
                anyState.push_back(m_Transitions.back());
            }
        std::vector<SelectorStateConstant*> selectors;
        for (const SelectorBuild& selector : machine.selectors)
        {
            std::vector<SelectorTransitionConstant*> transitions;
            for (const SelectorTransitionBuild& transition : selector.transitions)
            {
                std::vector<ConditionConstant*> conditions;
                for (const ConditionDescription& condition : transition.conditions)
                    conditions.push_back(BuildCondition(condition));
                m_SelectorTransitions.push_back(CreateSelectorTransitionConstant(conditions.data(),
                    static_cast<uint32_t>(conditions.size()), transition.destination, allocator));
                transitions.push_back(m_SelectorTransitions.back());
            }
            m_Selectors.push_back(CreateSelectorStateConstant(transitions.data(), static_cast<uint32_t>(transitions.size()),
                selector.fullPathId, selector.isEntry, allocator));
            selectors.push_back(m_Selectors.back());
        }
        m_StateMachines.push_back(CreateStateMachineConstant(states.data(), static_cast<uint32_t>(states.size()), machine.defaultState,
            anyState.data(), static_cast<uint32_t>(anyState.size()), selectors.data(), static_cast<uint32_t>(selectors.size()),
            machine.motionSetCount, allocator));
    }
    // Works on a copy because the description is const and default layers may have to be added.
    // Two machines without layers give two layers, for machines 0 and 1, each with motion set 0
    // and weight 1.
    std::vector<LayerBuild> layers = build.layers;
    if (layers.empty())
        for (uint32_t i = 0; i < build.stateMachines.size(); ++i)
            layers.push_back(LayerBuild{i, 0, 1.0f, false});
    for (const LayerBuild& layer : layers)
    {
        LayerConstant* built = CreateLayerConstant(layer.stateMachine, layer.motionSet, allocator);
        built->m_DefaultWeight = layer.defaultWeight;
        // A layer without an avatar mask takes the whole human body, goals included.
        const HumanPoseMask full = HumanPoseMaskFull();
        built->m_BodyMaskWord0 = full.word0;
        built->m_BodyMaskWord1 = full.word1;
        built->m_BodyMaskWord2 = full.word2;
        built->m_SyncedLayerAffectsTiming = layer.syncedAffectsTiming ? 1 : 0;
        m_Layers.push_back(built);
    }
    // Comes last because it needs the finished layers and machines. The reference returned by
    // Constant() is valid only as long as this object lives.
    m_Constant = CreateControllerConstant(static_cast<uint32_t>(m_Layers.size()), m_Layers.data(),
        static_cast<uint32_t>(m_StateMachines.size()), m_StateMachines.data(), m_Values, m_Defaults, allocator);
}

// Releases a container before the records it points to, so nothing alive refers to freed memory on
// the way. States go before their transitions and trees, and conditions wait until both kinds of
// transition are gone. Every element has its own entry in a member list, so a new kind of record
// needs both a list and a loop here.
BuiltController::~BuiltController()
{
    DestroyControllerConstant(m_Constant, m_Allocator);
    for (LayerConstant* layer : m_Layers)
        DestroyLayerConstant(layer, m_Allocator);
    for (StateMachineConstant* machine : m_StateMachines)
        DestroyStateMachineConstant(machine, m_Allocator);
    for (StateConstant* state : m_States)
        DestroyStateConstant(state, m_Allocator);
    for (TransitionConstant* transition : m_Transitions)
        DestroyTransitionConstant(transition, m_Allocator);
    for (SelectorStateConstant* selector : m_Selectors)
        DestroySelectorStateConstant(selector, m_Allocator);
    for (SelectorTransitionConstant* transition : m_SelectorTransitions)
        DestroySelectorTransitionConstant(transition, m_Allocator);
    for (ConditionConstant* condition : m_Conditions)
        DestroyConditionConstant(condition, m_Allocator);
    for (BlendTreeConstant* tree : m_Trees)
        DestroyBlendTreeConstant(tree, m_Allocator);
    // The defaults were laid out from m_Values, so they are released before it.
    BlobFree(m_Defaults, m_Allocator);
    DestroyValueArrayConstant(m_Values, m_Allocator);
}
