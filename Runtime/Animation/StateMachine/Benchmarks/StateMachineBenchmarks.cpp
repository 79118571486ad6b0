// State machine stepping against plain peers in the same run, as ratios of processor time:
// - 10,000 state machines (8 states, 2 motion sets, a 1D tree of 3 clips per state and motion set,
//   4 float and 2 trigger parameters) stepped through the controller driver, against a bare loop
//   that reads the same parameters from flat arrays, tests the same conditions and exit times and
//   computes the same 1D weights and times;
// - the same machines split into jobs on 0, 1, 3 and 7 workers (each run's time against the
//   inline one);
// - a freeform cartesian node of 9 children evaluated 100,000 times against a plain scalar form of
//   its formula over flat arrays.
// Each engine run reports the heap allocations of its steps once warm.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Benchmarks/EngineBenchmarkMain.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Has to stay a multiple of kJobChunk: 10,000 / 250 gives 40 whole jobs, while a remainder would
// leave the last machines unstepped on workers.
constexpr uint32_t kMachines = 10000;
constexpr uint32_t kStates = 8;
constexpr uint32_t kFloats = 4;
constexpr float kStep = 1.0f / 30.0f;
// Read by the controller's trees and by PlainMachines::Weight; ascending and distinct, which
// Weight needs for its division.
constexpr float kThresholds[3] = {0.0f, 0.5f, 1.0f};
// State s goes to s + 1 at exit time 0.9 while float 1 is above -1, and on trigger 0 from any state
// to state 0; the tree of motion set m reads float m.
constexpr float kExitTime = 0.9f;

// Floats get ids 1 to 4 with defaults 0, 0.25, 0.5 and 0.75, and the triggers ids 5 and 6. An id
// is therefore one above the zero-based number that the comment above and the plain loop use.
ControllerBuild BenchmarkController()
{
    ControllerBuild build;
    for (uint32_t f = 0; f < kFloats; ++f)
        build.parameters.push_back(ParameterDescription{f + 1, kValueTypeFloat, 0.25f * static_cast<float>(f)});
    build.parameters.push_back(ParameterDescription{kFloats + 1, kValueTypeTrigger, 0.0f});
    build.parameters.push_back(ParameterDescription{kFloats + 2, kValueTypeTrigger, 0.0f});
    StateMachineBuild machine;
    machine.motionSetCount = 2;
    for (uint32_t s = 0; s < kStates; ++s)
    {
        StateBuild state;
        state.state.nameId = 100 + s;
        state.state.loop = true;
        for (uint32_t m = 0; m < 2; ++m)
        {
            MotionDescription motion;
            NodeDescription root;
            root.parameterId = m + 1;
            // Indices into motion.nodes: the root is pushed first as node 0, the three leaves
            // after it as 1 to 3.
            root.children = {1, 2, 3};
            root.thresholds = {kThresholds[0], kThresholds[1], kThresholds[2]};
            motion.nodes.push_back(root);
            for (int32_t c = 0; c < 3; ++c)
            {
                NodeDescription leaf;
                leaf.clip = c;
                motion.nodes.push_back(leaf);
            }
            state.motions.push_back(motion);
        }
        machine.states.push_back(state);
        TransitionBuild next;
        next.from = static_cast<int32_t>(s);
        // Wraps round, so state 7 leads back to state 0 and the machines keep changing state for
        // as long as they are stepped.
        next.transition.destination = (s + 1) % kStates;
        next.transition.duration = 0.25f;
        next.transition.hasExitTime = true;
        next.transition.exitTime = kExitTime;
        // Id 2 is float 1. It keeps its default of 0.25, above −1, since Machines sets no float
        // but id 1; the exit time alone decides when this transition starts.
        next.conditions = {{3, 2, -1.0f}};
        machine.transitions.push_back(next);
    }
    TransitionBuild reset;
    reset.from = -1;
    reset.transition.destination = 0;
    reset.transition.duration = 0.1f;
    reset.conditions = {{1, kFloats + 1, 0.0f}};
    machine.transitions.push_back(reset);
    build.stateMachines.push_back(machine);
    build.layers = {{0, 0, 1.0f, false}, {0, 1, 0.5f, true}};
    return build;
}

struct Machines
{
    // Declared first and so destroyed last: the controller and the drivers are built from it and
    // go before it.
    ChainedBlobAllocator blobs{kMemAnimation};
    AnimationSet* clips = nullptr;
    std::unique_ptr<BuiltController> controller;
    std::vector<std::unique_ptr<ControllerDriver>> drivers;

    Machines()
    {
        clips = CreateAnimationSet(3, blobs);
        for (uint32_t c = 0; c < 3; ++c)
        {
            ClipMuscleConstant* muscle = CreateClipMuscleConstant(blobs);
            // Stop times 0.8, 1.0 and 1.2, which have to match PlainMachines::lengths for both
            // sides to compute the same durations.
            muscle->m_StopTime = 0.8f + 0.2f * static_cast<float>(c);
            clips->m_Clips[c].m_Clip = muscle;
        }
        controller = std::make_unique<BuiltController>(BenchmarkController(), blobs);
        for (uint32_t k = 0; k < kMachines; ++k)
        {
            drivers.push_back(std::make_unique<ControllerDriver>(controller->Constant(), clips, blobs));
            // Spreads the first parameter over 0 to 0.9999, so the machines cover the range of
            // blend weights: in motion set 0, machine 2,500 mixes clips 0 and 1 evenly and machine
            // 5,000 has clip 1 alone.
            drivers.back()->SetFloat(1, 0.0001f * static_cast<float>(k));
            for (uint32_t m = 0; m < 2; ++m)
                drivers.back()->Mixer(0, m).m_Logging = false;
            drivers.back()->Prepare();
        }
    }
    void Step(uint32_t begin, uint32_t end)
    {
        for (uint32_t k = begin; k < end; ++k)
            drivers[k]->Step(kStep);
    }
};

// Built on the first call and kept to the end of the run. The inline and worker benchmarks step
// the same machines, so each carries on from the state the previous one left.
Machines& SharedMachines()
{
    static Machines machines;
    return machines;
}

void BM_StateMachineStep(benchmark::State& state)
{
    Machines& machines = SharedMachines();
    // One step outside the timed loop lets first-use allocations happen before the count is taken.
    machines.Step(0, kMachines);
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    for (auto _ : state)
        machines.Step(0, kMachines);
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
    // Time divided by iterations times machines: an iteration of 5 ms gives 0.5 µs per machine.
    state.counters["us_per_machine"] = benchmark::Counter(double(kMachines), benchmark::Counter::kIsIterationInvariantRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_StateMachineStep)->Unit(benchmark::kMillisecond);

// The bare form: per machine its parameters, state, time and transition in flat arrays.
struct PlainMachines
{
    std::vector<float> floats = std::vector<float>(size_t(kMachines) * kFloats);
    std::vector<uint8_t> triggers = std::vector<uint8_t>(size_t(kMachines) * 2);
    std::vector<uint32_t> current = std::vector<uint32_t>(kMachines);
    std::vector<uint32_t> next = std::vector<uint32_t>(kMachines);
    std::vector<float> time = std::vector<float>(kMachines);
    // Progress from 0 to 1; −1 means no transition is running, and next then holds no target.
    std::vector<float> transition = std::vector<float>(kMachines, -1.0f);
    // Six per machine, indexed k * 6 + m * 3 + c for motion set m and clip c.
    std::vector<float> weights = std::vector<float>(size_t(kMachines) * 6);
    float lengths[3] = {0.8f, 1.0f, 1.2f};

    PlainMachines()
    {
        for (uint32_t k = 0; k < kMachines; ++k)
            for (uint32_t f = 0; f < kFloats; ++f)
                floats[size_t(k) * kFloats + f] = f == 0 ? 0.0001f * static_cast<float>(k) : 0.25f * static_cast<float>(f);
    }

    // Scalar counterpart of Blend1DChildWeight for the three fixed thresholds; v has to be clamped
    // to their range already. For v = 0.25 child 0 gives (0.25 − 0.5) / (0 − 0.5) = 0.5, child 1
    // gives 0.25 / 0.5 = 0.5 and child 2 returns 0, because the threshold below it, 0.5, is above
    // v.
    static float Weight(uint32_t i, float v)
    {
        float e;
        if (v >= kThresholds[i])
        {
            if (i == 2)
                return 1.0f;
            e = kThresholds[i + 1];
            if (v > e)
                return 0.0f;
        }
        else
        {
            if (i == 0)
                return 1.0f;
            e = kThresholds[i - 1];
            if (e > v)
                return 0.0f;
        }
        return (v - e) / (kThresholds[i] - e);
    }

    void Step()
    {
        for (uint32_t k = 0; k < kMachines; ++k)
        {
            // Becomes the mean of the two sets' blended lengths, in seconds. Machine 5,000 has 1.0
            // from float 0 at 0.5 and 0.9 from float 1 at 0.25, so 0.95.
            float duration = 0.0f;
            for (uint32_t m = 0; m < 2; ++m)
            {
                const float v = std::fmin(std::fmax(floats[size_t(k) * kFloats + m], kThresholds[0]), kThresholds[2]);
                float sum = 0.0f, length = 0.0f;
                for (uint32_t c = 0; c < 3; ++c)
                {
                    const float w = Weight(c, v);
                    weights[size_t(k) * 6 + m * 3 + c] = w;
                    sum += w;
                    length += lengths[c] * w;
                }
                duration += (sum < 1.0f ? length / sum : length) * (m == 0 ? 0.5f : 0.5f);
            }
            // Time counts loops, not seconds, and is not wrapped: 2.9 is 0.9 into the third loop.
            // The value before the step is kept for the crossing test below.
            const float before = time[k];
            time[k] += kStep / duration;
            if (transition[k] >= 0.0f)
            {
                // The transition lasts a quarter of a loop: with a duration of 1 s a step adds
                // 0.0333 / 0.25 = 0.133, so it ends on the eighth step. No new transition is
                // looked for meanwhile.
                transition[k] += kStep / duration / 0.25f;
                if (transition[k] >= 1.0f)
                {
                    current[k] = next[k];
                    transition[k] = -1.0f;
                }
                continue;
            }
            // Tested before the exit time, so a set trigger wins over it; the transition it starts
            // consumes it.
            if (triggers[size_t(k) * 2] != 0)
            {
                triggers[size_t(k) * 2] = 0;
                next[k] = 0;
                transition[k] = 0.0f;
                continue;
            }
            // The exit fires on the step that crosses 0.9 in a loop, not on the steps after it.
            // From 2.88 to 2.92, wb is 2, 0.88 is below 0.9 and 0.92 is not, so it fires. The
            // second half covers a step that enters a new loop and passes 0.9 there: 2.95 to 3.92
            // fails the first half, as 0.95 is already past, but passes with wn = 3.
            const float wb = std::trunc(before), wn = std::trunc(time[k]);
            const bool exit = (kExitTime > before - wb && time[k] - wb >= kExitTime) ||
                              (wb != wn && kExitTime > before - wn && time[k] - wn >= kExitTime);
            if (exit && floats[size_t(k) * kFloats + 1] > -1.0f)
            {
                next[k] = (current[k] + 1) % kStates;
                transition[k] = 0.0f;
            }
        }
    }
};

void BM_StateMachinePlainLoop(benchmark::State& state)
{
    PlainMachines machines;
    for (auto _ : state)
    {
        machines.Step();
        benchmark::DoNotOptimize(machines.time.data());
    }
}
BENCHMARK(BM_StateMachinePlainLoop)->Unit(benchmark::kMillisecond);

constexpr uint32_t kJobChunk = 250;

void StepChunk(void* userData, uint32_t index)
{
    static_cast<Machines*>(userData)->Step(index * kJobChunk, (index + 1) * kJobChunk);
}

void BM_StateMachineStepOnWorkers(benchmark::State& state)
{
    Machines& machines = SharedMachines();
    const int32_t workers = static_cast<int32_t>(state.range(0));
    // The queue is made before the timed loop and destroyed after it, so neither is timed.
    // Argument 0 makes none.
    if (workers > 0)
        CreateJobQueue("State Machine Benchmark Jobs", "State Machine Worker", workers);
    for (auto _ : state)
    {
        // Each iteration waits for its jobs, so the next can't step a machine that is still being
        // stepped.
        JobFence fence;
        ScheduleJobForEach(fence, StepChunk, &machines, kMachines / kJobChunk);
        SyncFence(fence);
    }
    if (workers > 0)
        DestroyJobQueue();
}
// Wall time: the work is spread over the workers.
BENCHMARK(BM_StateMachineStepOnWorkers)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t kTreeEvaluations = 100000;

struct CartesianTree
{
    ChainedBlobAllocator blobs{kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    ValueArray* values = nullptr;
    BlendTreeConstant* tree = nullptr;
    BlendTreeInput* input = nullptr;
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;
    std::vector<BlendPoint> positions;

    CartesianTree()
    {
        const uint32_t types[] = {kValueTypeFloat, kValueTypeFloat};
        layout = CreateValueArrayConstantFromTypes(types, 2, blobs);
        layout->m_ValueArray[0].m_ID = 1;
        layout->m_ValueArray[1].m_ID = 2;
        values = CreateValueArray(*layout, blobs);
        std::vector<uint32_t> children;
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x)
            {
                // Row by row from (−1, −1), with the centre child fifth. A child's node index is
                // one past its place here, as the root takes slot 0.
                positions.push_back(BlendPoint{float(x), float(y)});
                children.push_back(static_cast<uint32_t>(children.size() + 1));
            }
        std::vector<BlendTreeNodeConstant*> nodes{
            CreateBlend2DNodeConstant(1, 2, kBlendTreeFreeformCartesian2D, 9, children.data(), positions.data(), blobs)};
        for (uint32_t c = 0; c < 9; ++c)
            nodes.push_back(CreateLeafNodeConstant(c, 1.0f, 0.0f, false, blobs));
        tree = CreateBlendTreeConstant(nodes.data(), 10, blobs);
        input = CreateBlendTreeInput(blobs);
        // The input points at layout and values, so a benchmark just writes m_Floats before an
        // evaluation.
        input->m_ValueConstant = layout;
        input->m_Values = values;
        output = CreateBlendTreeOutput(GetMaxBlendedClipCount(*tree), blobs);
        workspace = CreateBlendTreeWorkspace(10, blobs);
    }
    // Sweeps within ±0.9 at two frequencies, so the points stay inside the children's square. Both
    // cartesian benchmarks use the same ones.
    static float X(uint32_t i) { return std::sin(0.001f * static_cast<float>(i)) * 0.9f; }
    static float Y(uint32_t i) { return std::cos(0.0013f * static_cast<float>(i)) * 0.9f; }
};

void BM_FreeformCartesianTree(benchmark::State& state)
{
    CartesianTree tree;
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    for (auto _ : state)
        for (uint32_t i = 0; i < kTreeEvaluations; ++i)
        {
            tree.values->m_Floats[0] = CartesianTree::X(i);
            tree.values->m_Floats[1] = CartesianTree::Y(i);
            EvaluateBlendTree(*tree.tree, *tree.input, *tree.output, *tree.workspace, nullptr);
            benchmark::DoNotOptimize(tree.output->m_Clips[0].m_Weight);
        }
    state.counters["allocations"] = double(GetThreadAllocationCount() - allocationsBefore);
}
BENCHMARK(BM_FreeformCartesianTree)->Unit(benchmark::kMillisecond);

// The formula in its plain scalar form: every child limited by every other one.
void BM_FreeformCartesianPlain(benchmark::State& state)
{
    CartesianTree tree;
    const std::vector<BlendPoint>& p = tree.positions;
    float weights[9];
    for (auto _ : state)
        for (uint32_t i = 0; i < kTreeEvaluations; ++i)
        {
            const float x = CartesianTree::X(i), y = CartesianTree::Y(i);
            float sum = 0.0f;
            for (uint32_t a = 0; a < 9; ++a)
            {
                float w = 1.0f;
                for (uint32_t b = 0; b < 9; ++b)
                {
                    if (a == b)
                        continue;
                    const float vx = p[b].x - p[a].x, vy = p[b].y - p[a].y;
                    // 1 at child a, falling to 0 at child b along the line between them: with a at
                    // (0, 0), b at (1, 0) and the point at (0.25, 0), h is 0.75.
                    const float h = 1.0f - ((x - p[a].x) * vx + (y - p[a].y) * vy) / (vx * vx + vy * vy);
                    if (h < 0.0f)
                    {
                        w = 0.0f;
                        break;
                    }
                    w = std::fmin(w, h);
                }
                weights[a] = w;
                sum += w;
            }
            // The sum is above 0 here: for the child nearest to the point, h is about 0.5 or more
            // against each other child.
            for (float& w : weights)
                w /= sum;
            benchmark::DoNotOptimize(weights[0]);
        }
}
BENCHMARK(BM_FreeformCartesianPlain)->Unit(benchmark::kMillisecond);

class StateMachineReporter final : public BenchmarkTimesReporter
{
    void PrintRatios() override {}
};

// Initialising the constant does the registration; its value is not read, hence maybe_unused. The
// names have to match the BENCHMARK functions.
[[maybe_unused]] const bool kStepRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_StateMachineStep", "BM_StateMachinePlainLoop");
[[maybe_unused]] const bool kCartesianRatio =
    BenchmarkTimesReporter::RegisterCpuRatio("BM_FreeformCartesianTree", "BM_FreeformCartesianPlain");
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks<StateMachineReporter>(argc, argv);
}
