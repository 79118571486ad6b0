/*
 * Checks the records behind the animator controller: how the builders and create functions fill
 * them, how a controller memory survives a blob copy and the stored forms, and which damage to a
 * controller constant the fault finder reports. Apart from the builder and rename tests, they
 * start from SmallController, built directly or through a StateMachineRig whose driver can be
 * stepped into a transition. The holders give single records a type name and a Transfer method, so
 * that the reading and writing helpers can take them. Several tests compare the allocator's live
 * block count at the end, so a missed destroy call shows up as a failure.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/StateMachine/ControllerValidation.h"
#include "Runtime/Animation/StateMachine/ControllerWorkspace.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineRig.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferReadCorruption.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

namespace
{
// Two state machines and four layers. The first machine has one motion set and a transition on
// trigger 2; the second has three motion sets, the middle one without a motion, and a layer for
// each set. Trigger 2 and bool 4 share the bool array, as slots 0 and 1.
ControllerBuild SmallController()
{
    ControllerBuild build;
    build.parameters = {{1, kValueTypeFloat, 0.75f}, {2, kValueTypeTrigger, 0.0f}, {3, kValueTypeInt, 4.0f}, {4, kValueTypeBool, 1.0f}};
    StateMachineBuild one;
    one.states = {ClipState("A", 0, 100), ClipState("B", 1, 200)};
    one.transitions = {Transition(0, 1, {{1, 2, 0}}, 0.5f)};
    StateMachineBuild three;
    three.motionSetCount = 3;
    StateBuild state = ClipState("C", 2, 300);
    state.motions = {ClipMotion(0), MotionDescription{}, ClipMotion(1)};
    three.states = {state};
    build.stateMachines = {one, three};
    build.layers = {{0, 0, 1.0f, false}, {1, 0, 0.25f, false}, {1, 1, 0.5f, true}, {1, 2, 0.125f, false}};
    return build;
}

// A stored object holding one controller memory (or one state machine memory), its arrays and
// records from the holder's allocator.
template<typename Memory>
struct StoredMemoryHolder
{
    // Reads take the memory's arrays from it, so the test must free them through the same
    // allocator. A holder that is only written leaves it null.
    BlobAllocator* blobs = nullptr;
    Memory memory;
    bool corrupt = false;

    static const char* GetTypeString() { return "MemoryHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetBlobAllocator(blobs);
        transfer.Transfer(memory, "m_Memory");
        transfer.SetBlobAllocator(nullptr);
        if constexpr (TransferFunction::kIsReading)
            corrupt = TransferReadWasCorrupt(transfer);
    }
};

// Walks two memories field by field (the pointers compared through what they reach).
void ExpectSameMemory(const ControllerMemory& a, const ControllerMemory& b)
{
    // The counts are asserted because the loops below index both memories by the counts of the
    // first. A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_EQ(a.m_StateMachineCount, b.m_StateMachineCount);
    ASSERT_EQ(a.m_LayerCount, b.m_LayerCount);
    EXPECT_EQ(a.m_FirstEval, b.m_FirstEval);
    EXPECT_EQ(a.m_InPlayback, b.m_InPlayback);
    for (uint32_t l = 0; l < a.m_LayerCount; ++l)
    {
        EXPECT_EQ(a.m_LayerWeights[l], b.m_LayerWeights[l]);
    }
    for (uint32_t i = 0; i < a.m_StateMachineCount; ++i)
    {
        const StateMachineMemory& x = *a.GetStateMachineMemory(i);
        const StateMachineMemory& y = *b.GetStateMachineMemory(i);
        // Compared apart from the rest because the weights sit behind a pointer, whose bytes may
        // differ between two equal memories. The memcmp below takes the plain fields to start 16
        // bytes into the record, so a field added ahead of m_CurrentStateIndex changes that
        // number. It also compares bits, so 0.0 and -0.0 count as different.
        ASSERT_EQ(x.m_MotionSetCount, y.m_MotionSetCount);
        for (uint32_t m = 0; m < x.m_MotionSetCount; ++m)
        {
            EXPECT_EQ(x.m_MotionSetAutoWeightArray[m], y.m_MotionSetAutoWeightArray[m]);
        }
        // Everything after the auto-weight pointer is plain values.
        EXPECT_EQ(std::memcmp(&x.m_CurrentStateIndex, &y.m_CurrentStateIndex, sizeof(StateMachineMemory) - 16), 0) << i;
    }
    const ValueArray& u = *a.m_Values.Get();
    const ValueArray& v = *b.m_Values.Get();
    ASSERT_EQ(u.m_Floats.size(), v.m_Floats.size());
    ASSERT_EQ(u.m_Ints.size(), v.m_Ints.size());
    ASSERT_EQ(u.m_Bools.size(), v.m_Bools.size());
    for (uint32_t k = 0; k < u.m_Floats.size(); ++k)
    {
        EXPECT_EQ(u.m_Floats[k], v.m_Floats[k]);
    }
    for (uint32_t k = 0; k < u.m_Ints.size(); ++k)
    {
        EXPECT_EQ(u.m_Ints[k], v.m_Ints[k]);
    }
    for (uint32_t k = 0; k < u.m_Bools.size(); ++k)
    {
        EXPECT_EQ(u.m_Bools[k], v.m_Bools[k]);
    }
}
}

TEST(StateMachineConstruction, BuildersStoreWhatTheirModesKeep)
{
    CountingBlobAllocator blobs;
    {
        BlendTreeConstant* a = CreateSingleClipBlendTree(0, blobs);
        BlendTreeConstant* b = CreateSingleClipBlendTree(1, blobs);
        // The gap for motion set 1 is not stored as a tree: the index array becomes 0, -1, 1 and
        // the tree array holds just a and b. Looking up set 2 goes through index 1 to b, and set 1
        // yields null through the -1.
        BlendTreeConstant* trees[] = {a, nullptr, b};
        StateConstant* state = CreateStateConstant(nullptr, 0, StateDescription{}, trees, 3, blobs);
        ASSERT_EQ(state->m_BlendTreeConstantIndexArray.size(), 3u);
        EXPECT_EQ(state->m_BlendTreeConstantIndexArray[0], 0);
        EXPECT_EQ(state->m_BlendTreeConstantIndexArray[1], -1);
        EXPECT_EQ(state->m_BlendTreeConstantIndexArray[2], 1);
        ASSERT_EQ(state->m_BlendTreeConstantArray.size(), 2u);
        EXPECT_EQ(GetStateBlendTree(*state, 2), b);
        EXPECT_EQ(GetStateBlendTree(*state, 1), nullptr);
        // The state refers to the trees it was given and leaves them to the caller, so each is
        // destroyed on its own.
        DestroyStateConstant(state, blobs);
        DestroyBlendTreeConstant(a, blobs);
        DestroyBlendTreeConstant(b, blobs);
    }
    {
        TransitionDescription description;
        description.hasExitTime = false;
        description.exitTime = 0.6f;
        TransitionConstant* transition = CreateTransitionConstant(nullptr, 0, description, blobs);
        EXPECT_EQ(transition->m_ExitTime, 0.6f) << "kept without m_HasExitTime";
        DestroyTransitionConstant(transition, blobs);
    }
    struct Case
    {
        uint32_t mode;
        uint32_t storedId;
        float storedThreshold;
    };
    // Modes 1 and 2 keep the id but store a zero threshold, 3 and 6 keep both, and 5 and 8 keep
    // neither, although each call passes id 9 and threshold 2.5.
    for (const Case& c : {Case{1, 9, 0.0f}, Case{2, 9, 0.0f}, Case{3, 9, 2.5f}, Case{6, 9, 2.5f}, Case{5, 0, 0.0f}, Case{8, 0, 0.0f}})
    {
        ConditionConstant* condition = CreateConditionConstant(c.mode, 9, 2.5f, blobs);
        EXPECT_EQ(condition->m_EventID, c.storedId) << c.mode;
        EXPECT_EQ(condition->m_EventThreshold, c.storedThreshold) << c.mode;
        EXPECT_EQ(condition->m_ExitTime, 0.0f);
        DestroyConditionConstant(condition, blobs);
    }
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}

TEST(ControllerRecords, MemoryStartsFromTheLayersAndTheDefaults)
{
    CountingBlobAllocator blobs;
    {
        BuiltController controller(SmallController(), blobs);
        ControllerMemory* memory = CreateControllerMemory(controller.Constant(), blobs);
        ASSERT_EQ(memory->m_LayerCount, 4u);
        EXPECT_EQ(memory->m_LayerWeights[1], 0.25f);
        EXPECT_EQ(memory->m_LayerWeights[3], 0.125f);
        EXPECT_EQ(memory->m_Values->m_Floats[0], 0.75f);
        EXPECT_EQ(memory->m_Values->m_Ints[0], 4);
        // Slot 1 is bool 4 with its default of 1; trigger 2 comes first in the layout and takes
        // slot 0.
        EXPECT_EQ(memory->m_Values->m_Bools[1], 1);
        EXPECT_EQ(memory->GetStateMachineMemory(1)->m_MotionSetCount, 3u);
        EXPECT_EQ(memory->GetStateMachineMemory(0)->m_TransitionIndex, -1);
        EXPECT_EQ(memory->GetStateMachineMemory(0)->m_TransitionType, 1u);
        ControllerWorkspace* workspace = CreateControllerWorkspace(controller.Constant(), blobs);
        EXPECT_NE(workspace->m_ConsumedTriggers, nullptr);
        EXPECT_NE(workspace->m_MotionSetScratch, nullptr);
        ControllerRequests* requests = CreateControllerRequests(controller.Constant(), blobs);
        EXPECT_EQ(requests->m_Speed, 1.0f);
        EXPECT_NE(requests->m_GotoRequests, nullptr);
        DestroyControllerRequests(requests, blobs);
        DestroyControllerWorkspace(workspace, blobs);
        DestroyControllerMemory(memory, blobs);

        // With no state machine, layer or parameter, the goto requests and layer weights stay null
        // instead of being allocated empty. FillInput in the driver tests m_GotoRequests for this
        // case.
        ControllerConstant* empty = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, blobs);
        ControllerRequests* none = CreateControllerRequests(*empty, blobs);
        EXPECT_EQ(none->m_GotoRequests, nullptr);
        ControllerMemory* bare = CreateControllerMemory(*empty, blobs);
        EXPECT_TRUE(bare->m_LayerWeights.IsNull());
        DestroyControllerMemory(bare, blobs);
        DestroyControllerRequests(none, blobs);
        DestroyControllerConstant(empty, blobs);
    }
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}

TEST(ControllerRecords, BlobCopyOfAMemoryInTransitionEqualsIt)
{
    StateMachineRig rig(SmallController());
    rig.driver->Step(0.1f);
    // Parameter 2 is the trigger in the condition of the A to B transition, so the next step
    // starts it. The assertion on m_InTransition guards the rest of the test.
    rig.driver->SetBool(2, true);
    rig.driver->Step(0.1f);
    ControllerMemory& memory = rig.driver->Memory();
    StateMachineMemory& machine = *memory.GetStateMachineMemory(0);
    ASSERT_TRUE(machine.m_InTransition);
    // These values differ from those of a fresh memory, so a field the copy dropped would show.
    // The reset flag has to be set by hand, as the driver clears it after each step; nothing steps
    // the machine after this.
    machine.m_TransitionIndex = 2;
    machine.m_ResetPlayableGraph = true;
    memory.m_InPlayback = 1;
    memory.GetStateMachineMemory(1)->m_MotionSetAutoWeightArray[2] = 0.5f;

    dynamic_array<uint8_t> block(kMemTempAlloc);
    WriteControllerMemoryBlob(memory, block);
    ASSERT_GE(block.size(), sizeof(ControllerMemory));
    // The controller memory record lies at the start of the block and its pointers resolve inside
    // the block, so it can be read in place. The copy lives only as long as the block.
    const ControllerMemory& copy = *reinterpret_cast<const ControllerMemory*>(block.data());
    EXPECT_EQ(copy.GetStateMachineMemory(0)->m_MotionSetCount, 1u);
    EXPECT_EQ(copy.GetStateMachineMemory(1)->m_MotionSetCount, 3u);
    ExpectSameMemory(memory, copy);
    // Every pointer of the copy lies inside the block.
    const uint8_t* begin = block.data();
    const uint8_t* end = begin + block.size();
    for (uint32_t i = 0; i < copy.m_StateMachineCount; ++i)
    {
        const auto* machineCopy = reinterpret_cast<const uint8_t*>(copy.GetStateMachineMemory(i));
        EXPECT_TRUE(machineCopy >= begin && machineCopy + sizeof(StateMachineMemory) <= end);
    }
    BlobSizeTransfer size;
    ControllerMemorySizePass(memory, size);
    EXPECT_EQ(BlobSizeTransfer::Measure(memory).size, sizeof(ControllerMemory));
}

TEST(ControllerRecords, StoredFormsOfAMemoryInTransitionReadBackEqual)
{
    StateMachineRig rig(SmallController());
    rig.driver->Step(0.1f);
    rig.driver->SetBool(2, true);
    rig.driver->Step(0.1f);
    ControllerMemory& memory = rig.driver->Memory();
    StateMachineMemory& machine = *memory.GetStateMachineMemory(0);
    ASSERT_TRUE(machine.m_InTransition);
    machine.m_TransitionIndex = 2;
    machine.m_FixedTransition = true;
    memory.m_InPlayback = true;

    StoredMemoryHolder<ControllerMemory> source;
    source.memory = memory;
    const std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // Both ways of reading must give the same memory: the plain one relies on the order of the
    // fields, while the type-checked one gets the stored type tree along with the bytes.
    for (bool typeChecked : {false, true})
    {
        SCOPED_TRACE(typeChecked);
        StoredMemoryHolder<ControllerMemory> read;
        read.blobs = &rig.blobs;
        // The rig's own blocks are live in this allocator too, so the test compares with the count
        // before the read instead of with zero.
        const size_t before = rig.blobs.GetLiveBlocks();
        if (typeChecked)
        {
            StoredObject stored = StoreObject(source);
            ReadTypeChecked(stored.tree, stored.bytes, read);
        }
        else
            ReadStoredBytes<BinaryStreamReadTransfer>(bytes, read);
        EXPECT_FALSE(read.corrupt);
        ASSERT_EQ(read.memory.m_StateMachineCount, 2u);
        EXPECT_EQ(read.memory.GetStateMachineMemory(1)->m_MotionSetCount, 3u) << "the auto-weight vector's size";
        ExpectSameMemory(memory, read.memory);
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(read), bytes);
        DestroyStoredControllerMemory(read.memory, rig.blobs);
        EXPECT_EQ(rig.blobs.GetLiveBlocks(), before);
    }

    // One state machine memory of one motion set: the vector (4 + 4), seven 4-byte indices and
    // codes, seventeen floats, and the seven bools padded to 8.
    StoredMemoryHolder<StateMachineMemory> single;
    single.memory = machine;
    // The parts add up to 112 bytes. Storing another field of StateMachineMemory changes this sum
    // and the name count below.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(single).size(), 8u + 28u + 68u + 8u);
    StoredObject stored = StoreObject(single);
    // The first child of the tree's root is m_Memory, so the loop lists the direct fields of the
    // state machine memory; the elements of the vector lie deeper and are not counted.
    TypeTreeIterator root = stored.tree.Root().FirstChild();
    ASSERT_FALSE(root.IsNull());
    std::vector<std::string> names;
    for (TypeTreeIterator field = root.FirstChild(); !field.IsNull(); field = field.Next())
        names.push_back(field.Name());
    ASSERT_EQ(names.size(), 32u) << "the vector, seven indices and codes, seventeen floats and seven bools";
    EXPECT_EQ(names.front(), "m_MotionSetAutoWeightArray") << "the count is the vector's size";
    EXPECT_EQ(names.back(), "m_ResetPlayableGraph");
}

namespace
{
// The layer fields of a controller constant under their old or their new names (the layer
// records stand in as 32-bit entries).
struct LayerFieldsHolder
{
    bool oldNames = false;
    BlobAllocator* blobs = nullptr;
    uint32_t count = 0;
    float retired = 0.0f;
    BlobArray<uint32_t> layers;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetBlobAllocator(blobs);
        // Older data also held a field the new layout lacks, so the read goes by name.
        if (oldNames)
            transfer.Transfer(retired, "m_HumanPoseMaskCount");
        transfer.Transfer(count, oldNames ? "m_HumanLayerCount" : "m_LayerCount");
        TransferBlobArray(transfer, layers, oldNames ? "m_HumanLayerArray" : "m_LayerArray");
        transfer.SetBlobAllocator(nullptr);
    }
};
} // namespace

TEST(ControllerRecords, AStoredCountPastTheDataIsRefused)
{
    StateMachineRig rig(SmallController());
    StoredMemoryHolder<ControllerMemory> source;
    source.memory = rig.driver->Memory();
    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(source);
    // The state machine count, then the first memory's auto-weight count: both past the data.
    const char* fields[] = {"m_StateMachineMemory", "m_MotionSetAutoWeightArray"};
    // Offset 0 is the state machine count. Right after it comes the first memory, which begins
    // with its own vector count at offset 4, so at / 4 picks the matching field name.
    for (size_t at : {size_t(0), size_t(4)})
    {
        std::vector<uint8_t> damaged = bytes;
        // 1073741825 elements of 4 bytes are 4294967300 bytes, which cut to 32 bits is 4. A size
        // check done in 32 bits would let this count through.
        const uint32_t huge = 0x40000001u;
        std::memcpy(damaged.data() + at, &huge, 4);
        StoredMemoryHolder<ControllerMemory> read;
        read.blobs = &rig.blobs;
        const size_t before = rig.blobs.GetLiveBlocks();
        LogCapture log;
        ReadStoredBytes<BinaryStreamReadTransfer>(damaged, read);
        EXPECT_TRUE(read.corrupt) << at;
        const std::string expected =
            std::string("Animator controller data is truncated: field ") + fields[at / 4] + " holds 1073741825 elements";
        EXPECT_TRUE(log.Contains(expected.c_str())) << at;
        EXPECT_FALSE(log.Contains("more than the data left")) << "reported once";
        // A refused read still leaves a memory that can be destroyed, and the block count shows
        // that nothing stays behind.
        DestroyStoredControllerMemory(read.memory, rig.blobs);
        EXPECT_EQ(rig.blobs.GetLiveBlocks(), before) << at;
    }
}

TEST(ControllerRecords, OldLayerFieldNamesLoadIntoTheNewFields)
{
    CountingBlobAllocator blobs;
    uint32_t stored[] = {7, 9};
    LayerFieldsHolder older;
    older.oldNames = true;
    older.count = 2;
    older.layers.m_Count = 2;
    // Points at the local array, so this holder owns nothing and is not freed; the array read back
    // is allocated from blobs and is.
    older.layers.m_Data.Set(stored);
    StoredObject written = StoreObject(older);

    // The renames must be in the registry before the read, which asks for m_LayerCount and
    // m_LayerArray while the data holds the m_Human names.
    RegisterControllerConstantRenames();
    LayerFieldsHolder read;
    read.blobs = &blobs;
    ReadTypeChecked(written.tree, written.bytes, read, 0, GetFieldRenameRegistry());
    EXPECT_EQ(read.count, 2u);
    ASSERT_EQ(read.layers.size(), 2u);
    EXPECT_EQ(read.layers[1], 9u);
    BlobArrayFreeData(read.layers, blobs);

    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}

TEST(ControllerValidation, RefusesIndicesTheEvaluationWouldFollow)
{
    struct Case
    {
        const char* what;
        void (*damage)(ControllerConstant&);
        const char* fault;
    };
    static const Case cases[] = {
        {"a layer's state machine", [](ControllerConstant& c) { const_cast<LayerConstant*>(c.GetLayer(1))->m_StateMachineIndex = 7; },
            "layer 1 runs state machine 7 of 2"},
        {"a default state", [](ControllerConstant& c) { const_cast<StateMachineConstant*>(c.GetStateMachine(0))->m_DefaultState = 2; },
            "state machine 0: default state 2 is neither a state nor a selector"},
        {"a destination",
            [](ControllerConstant& c) {
                // 30000 is the first selector number, and this machine has no selector, so even
                // the base is out of range.
                c.GetStateMachine(0)->m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = kSelectorStateBase;
            },
            "state machine 0: transition 0 of state 0 leads to 30000, neither a state nor a selector"},
        {"a child before its parent",
            [](ControllerConstant& c) {
                BlendTreeConstant* tree = c.GetStateMachine(0)->m_StateConstantArray[1]->m_BlendTreeConstantArray[0].Get();
                // Node 1 then names itself. A child must have a higher index than its parent,
                // which rules out cycles; here only 2 would be valid.
                tree->m_NodeArray[1].Get()->m_ChildIndices[0] = 1;
            },
            "state machine 0: state 1: blend tree node 1 names child 1 (children follow their parent among 3 nodes)"},
        {"a leaf's children",
            [](ControllerConstant& c) {
                // The tree's analyses walk every node's children, a leaf's too: a cycle among
                // leaves would multiply the walk at every level.
                BlendTreeNodeConstant* node =
                    c.GetStateMachine(0)->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[1].Get();
                node->m_ClipID = 0;
                node->m_ChildIndices[0] = 0;
            },
            "state machine 0: state 1: blend tree node 1 names child 0 (children follow their parent among 3 nodes)"},
        {"a leaf's clip",
            [](ControllerConstant& c) {
                BlendTreeConstant* tree = c.GetStateMachine(0)->m_StateConstantArray[0]->m_BlendTreeConstantArray[0].Get();
                // Six clips are passed to the check, so 0 to 5 are valid and 6 is one too many.
                tree->m_NodeArray[0].Get()->m_ClipID = 6;
            },
            "state machine 0: state 0: blend tree node 0 plays clip 6 of 6"},
        {"motion sets", [](ControllerConstant& c) { const_cast<StateMachineConstant*>(c.GetStateMachine(0))->m_MotionSetCount = 0; },
            "state machine 0: state 0 has blend trees but the state machine has no motion set"},
        {"default values", [](ControllerConstant& c) { c.m_DefaultValues->m_Floats.m_Count = 2; },
            "its default values do not match its parameter layout"},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new controller, because the damage is not undone.
        CountingBlobAllocator blobs;
        ControllerBuild build = SmallController();
        // State B of the first state machine plays a 1D tree whose second node is a blend node.
        MotionDescription nested;
        NodeDescription root;
        root.parameterId = 1;
        root.children = {1};
        root.thresholds = {0.0f};
        NodeDescription inner = root;
        inner.children = {2};
        NodeDescription leaf;
        leaf.clip = 1;
        nested.nodes = {root, inner, leaf};
        // The nodes form a chain, 0 to 1 to 2, so node 1 has both a parent and a child for the two
        // child cases to damage.
        build.stateMachines[0].states[1].motions = {nested};
        BuiltController controller(build, blobs);
        EXPECT_EQ(FindControllerConstantFault(controller.Constant(), 6), "") << "undamaged";
        c.damage(controller.Constant());
        EXPECT_EQ(FindControllerConstantFault(controller.Constant(), 6), c.fault) << c.what;
        LogCapture log;
        EXPECT_FALSE(ValidateControllerConstant(controller.Constant(), 6, "Locomotion"));
        EXPECT_TRUE(log.Contains((std::string("Animator controller 'Locomotion' is invalid: ") + c.fault).c_str())) << c.what;
    }
}

TEST(ControllerValidation, RefusesDamaged2DArraysAndSelectorDestinations)
{
    CountingBlobAllocator blobs;
    ControllerBuild build = SmallController();
    MotionDescription plane;
    NodeDescription root;
    root.type = kBlendTreeFreeformCartesian2D;
    root.parameterId = 1;
    root.parameterYId = 1;
    root.children = {1, 2, 3};
    root.positions = {{0, 0}, {1, 0}, {0, 1}};
    NodeDescription leaf;
    leaf.clip = 0;
    plane.nodes = {root, leaf, leaf, leaf};
    build.stateMachines[0].states[1].motions = {plane};
    build.stateMachines[0].selectors = {SelectorBuild{true, 5, {{1, {}}}}};
    BuiltController controller(build, blobs);
    ASSERT_EQ(FindControllerConstantFault(controller.Constant(), 6), "");
    const StateMachineConstant& machine = *controller.Constant().GetStateMachine(0);
    Blend2dDataConstant& data = *machine.m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend2dData.Get();
    // Three children need 3 elements in a per-child array and 3 x 3 = 9 in a per-pair array, so a
    // count of 8 is refused.
    data.m_ChildPairAvgMagInvArray.m_Count = 8;
    EXPECT_EQ(FindControllerConstantFault(controller.Constant(), 6),
        "state machine 0: state 1: blend tree node 0: its 2D arrays do not hold 3 or 3 x 3 elements");
    // Put back before the next damage, so that the next check reports the new fault alone.
    data.m_ChildPairAvgMagInvArray.m_Count = 9;
    // Neighbours are child positions, 0 to 2 here, so 3 is one past the end.
    data.m_ChildNeighborListArray[2].m_NeighborArray[0] = 3;
    EXPECT_EQ(FindControllerConstantFault(controller.Constant(), 6),
        "state machine 0: state 1: blend tree node 0: child 2 names neighbour 3 of 3");
    data.m_ChildNeighborListArray[2].m_NeighborArray[0] = 0;
    SelectorTransitionConstant& exit = *machine.m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0].Get();
    // With one selector, 30000 is the only selector number and 30001 is refused.
    exit.m_Destination = kSelectorStateBase + 1;
    EXPECT_EQ(FindControllerConstantFault(controller.Constant(), 6),
        "state machine 0: transition 0 of selector 0 leads to 30001, neither a state nor a selector");
}

// No parameter has id 999, yet the controller counts as valid: a condition stores its parameter's
// id, not an index to follow, so an unknown id is not reported as a fault.
TEST(ControllerValidation, KeepsConditionsOnMissingParameters)
{
    CountingBlobAllocator blobs;
    ControllerBuild build = SmallController();
    build.stateMachines[0].transitions[0].conditions = {{1, 999, 0.0f}};
    BuiltController controller(build, blobs);
    EXPECT_EQ(FindControllerConstantFault(controller.Constant(), 6), "");
}
