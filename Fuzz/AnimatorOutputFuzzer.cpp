// The Animator's output passes and its recorder driven by untrusted bytes: a value layout with
// defaults, up to six outputs (weights 0, 1, negative, NaN, infinite or drawn; live and released
// playables, some with inputs to prepare) run through the root-motion and pose passes a few times,
// then a recorder script (Init counts around the limit, frames of avatar memories and of controller
// memories built with the state machine builders, seeks including NaN and both infinities).
// Checked on every input:
// - nothing is read or written out of bounds and nothing hangs;
// - every "TempJobAlloc" block and every recorder block is returned;
// - a seek gives a stored frame (timed as the recorder's current time) or, with nothing recorded,
//   nothing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzCountingBlobAllocator.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Avatar/AnimatorOutputPlayable.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Recorder/AnimatorRecorder.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A draw uses one byte for a special value and two for an ordinary one, so changing a single input
// byte can shift everything read after it.
float Drawn(FuzzByteReader& reader)
{
    static const float kSpecial[] = {0.0f, 1.0f, -1.0f, kNaN, 0.5f, kInfinity, -kInfinity, 0.25f};
    const uint8_t pick = reader.Byte();
    // A quarter of the byte values lead to the table. 64 is a multiple of its eight entries, so
    // each gets an equal share: 3, 11 and 19, for instance, all give NaN.
    if (pick < 64)
        return kSpecial[pick % 8];
    // Steps of 1/16 from -8 to 7.9375: a second byte of 200 gives (200 - 128) / 16 = 4.5.
    return (float(reader.Byte()) - 128.0f) / 16.0f;
}

// Writes drawn values into the entries it was given, within the layout.
class FuzzPlayable final : public AnimatorOutputPlayable
{
public:
    void EvaluatePose(const AnimatorEvaluationSettings&, AnimatorPassContext&, AnimatorNodeResult& target) override { Write(target); }
    void EvaluateRootMotion(const AnimatorEvaluationSettings&, AnimatorPassContext&, AnimatorNodeResult& target) override
    {
        Write(target);
        // The root motion record may be absent from an output, so it is tested before the write.
        // The values in Write have no such test and must be there in both passes.
        if (!target.output->rootMotion.IsNull())
        {
            target.output->rootMotion->velocity = BlobFloat4{velocity, 0.0f, velocity * 0.5f, 0.0f};
            target.output->rootMotion->angularVelocity = BlobFloat4{0.0f, velocity, 0.0f, 0.0f};
        }
    }
    int32_t GetInputCount() const override { return int32_t(inputs.size()); }
    // May return null, since RunOutputs puts null entries among the inputs. The index is not
    // checked, so callers have to stay below GetInputCount.
    AnimatorOutputPlayable* GetInput(int32_t index) const override { return inputs[size_t(index)]; }

    // Pairs of entry index and value. An index may lie past the end of the layout; Write drops
    // those.
    std::vector<std::pair<uint32_t, float>> floats;
    std::vector<std::pair<uint32_t, float>> positions;
    float velocity = 0.0f;
    // Borrowed pointers: the playables vector in RunOutputs owns the objects and has to outlive
    // every pass.
    std::vector<AnimatorOutputPlayable*> inputs;

private:
    // Shared by both passes. Each value stored also sets its mask entry to 1, so the mask tells
    // which entries this playable wrote. When an index occurs twice, the later pair wins.
    void Write(AnimatorNodeResult& target) const
    {
        ValueArray& values = *target.output->values;
        ValueArrayMask& mask = *target.output->valueMask;
        for (const auto& [index, value] : floats)
            if (index < values.m_Floats.size())
            {
                values.m_Floats[index] = value;
                mask.m_Floats[index] = 1;
            }
        for (const auto& [index, value] : positions)
            if (index < values.m_Positions.size())
            {
                values.m_Positions[index] = BlobFloat4{value, value, value, 0.0f};
                mask.m_Positions[index] = 1;
            }
    }
};

void RunOutputs(FuzzByteReader& reader, FuzzCountingBlobAllocator& allocator)
{
    static const uint32_t kTypes[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeInt,
        kValueTypeBool};
    std::vector<uint32_t> types;
    // One to ten entries, so the layout is never empty, though a given type may well be missing
    // from it. The same type can be drawn several times.
    const uint32_t typeCount = 1 + reader.Below(10);
    for (uint32_t i = 0; i < typeCount; ++i)
        types.push_back(kTypes[reader.Below(6)]);
    // The defaults and the output values are both created from this layout, so it is made first
    // and destroyed last.
    ValueArrayConstant* constant = CreateValueArrayConstantFromTypes(types.data(), typeCount, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    AvatarOutput output;
    AvatarOutputCreateValues(output, true, *constant, allocator);
    AvatarInput input;
    AvatarMemory memory;
    AnimatorRootMotionResults results;
    bool allOutputs = false;

    AnimatorEvaluationSettings settings;
    settings.values = constant;
    settings.defaultValues = defaults;
    const uint8_t flags = reader.Byte();
    settings.rootTransform = (flags & 1) != 0;
    settings.hasRootMotion = (flags & 2) != 0;
    // The pointer is either null or the address of a local that is false, which covers both the
    // absent and the present case.
    settings.allOutputs = (flags & 4) != 0 ? &allOutputs : nullptr;
    // Indices within the layout or −1; the layout's own FindValueIndex would give these.
    const uint32_t positions = defaults->m_Positions.size();
    const uint32_t quaternions = defaults->m_Quaternions.size();
    const uint32_t scales = defaults->m_Scales.size();
    const uint32_t floatCount = defaults->m_Floats.size();
    // The count is tested before the draw, so Below is never asked for a value under 0. One flag
    // bit governs position, rotation and scale together, yet each still falls back to -1 on its
    // own when the layout has no such entry.
    settings.rootPositionIndex = positions != 0 && (flags & 8) ? int32_t(reader.Below(positions)) : -1;
    settings.rootRotationIndex = quaternions != 0 && (flags & 8) ? int32_t(reader.Below(quaternions)) : -1;
    settings.rootScaleIndex = scales != 0 && (flags & 8) ? int32_t(reader.Below(scales)) : -1;
    settings.gravityWeightIndex = floatCount != 0 && (flags & 16) ? int32_t(reader.Below(floatCount)) : -1;
    input.deltaTime = Drawn(reader);
    input.linearVelocityBlending = (flags & 32) != 0 ? 1 : 0;

    std::vector<std::unique_ptr<FuzzPlayable>> playables;
    std::vector<AnimatorOutputEntry> entries;
    // All entries point at this one counter, which stays at 10. A live entry carries 10 as its own
    // version and a released one carries 9, so the mismatch alone marks it as released while its
    // playable object still exists.
    uint32_t slotVersion = 10;
    const uint32_t outputCount = reader.Below(7);
    for (uint32_t i = 0; i < outputCount; ++i)
    {
        auto playable = std::make_unique<FuzzPlayable>();
        const uint32_t writes = reader.Below(4);
        for (uint32_t w = 0; w < writes; ++w)
        {
            // Drawing below the count plus 2 allows two indices past the end: with three floats, 3
            // and 4 reach the range test in Write. The addition also keeps the bound above zero
            // when the layout has no floats.
            playable->floats.emplace_back(reader.Below(floatCount + 2), Drawn(reader));
            playable->positions.emplace_back(reader.Below(positions + 2), Drawn(reader));
        }
        playable->velocity = Drawn(reader);
        playable->SetFlags(reader.Byte() & 0x0F);
        // Only the playable made just before can become an input, so the links form chains that
        // run backwards and never a cycle. The raw pointer stays good when the vector grows,
        // because the vector moves the owning pointers and not the objects.
        if (!playables.empty() && (reader.Byte() & 1))
            playable->inputs.push_back(playables.back().get());
        if (reader.Byte() & 1)
            playable->inputs.push_back(nullptr);
        const bool released = (reader.Byte() & 3) == 0;
        entries.push_back(AnimatorOutputEntry{Drawn(reader), playable.get(), &slotVersion, released ? slotVersion - 1 : slotVersion});
        playables.push_back(std::move(playable));
    }

    AnimatorOutputJob job;
    // Taken only after the last push_back, since growth of the vector would move the entries and
    // leave this pointer dangling.
    job.outputs = entries.data();
    job.outputCount = int32_t(entries.size());
    job.settings = &settings;
    job.input = &input;
    job.memory = &memory;
    job.output = &output;
    job.results = &results;
    const uint32_t frames = 1 + reader.Below(4);
    // Every frame reuses the same job, so the memory, output values and results left by one frame
    // are what the next one starts from.
    for (uint32_t frame = 0; frame < frames; ++frame)
    {
        AnimatorEvaluateRootMotionOutputs(job);
        AnimatorEvaluatePoseOutputs(job);
    }
    AvatarOutputDestroyValues(&output, allocator);
    BlobFree(defaults, allocator);
    DestroyValueArrayConstant(constant, allocator);
}

void RunRecorder(FuzzByteReader& reader, FuzzCountingBlobAllocator& allocator)
{
    ControllerBuild build;
    build.parameters = {{1, kValueTypeFloat, 0.5f}, {2, kValueTypeTrigger, 0.0f}};
    StateMachineBuild machine;
    // The bound is drawn again before each pass. It is at least 1 and at most 3, so there is
    // always a first state and never a fourth.
    for (uint32_t i = 0; i < 1 + reader.Below(3); ++i)
    {
        StateBuild state;
        state.name = "S";
        state.state.nameId = 100 + i;
        state.motions = {ClipMotion(i % 2)};
        machine.states.push_back(state);
    }
    machine.motionSetCount = 1 + reader.Below(2);
    // Gives every state one motion per motion set: with two sets, a default motion is added after
    // the clip. This has to precede the copy of the machine into the build below.
    for (StateBuild& state : machine.states)
        state.motions.resize(machine.motionSetCount);
    build.stateMachines = {machine};
    BuiltController controller(build, allocator);
    ControllerMemory* controllerMemory = CreateControllerMemory(controller.Constant(), allocator);

    AnimatorRecorder recorder(kMemAnimation);
    AvatarMemory avatar;
    static const int32_t kCounts[] = {-5, 0, 1, 3, 10000, 10001, 20000};
    // At most 63 steps. Nothing forces an Init first, so frames and seeks also reach a recorder
    // that was never initialised, and a later Init can hit one that already holds frames.
    const uint32_t steps = reader.Below(64);
    for (uint32_t step = 0; step < steps && !reader.AtEnd(); ++step)
    {
        const uint8_t op = reader.Byte() % 4;
        if (op == 0)
            recorder.Init(kCounts[reader.Below(7)]);
        else if (op == 1 || op == 2)
        {
            avatar.m_PivotWeight = Drawn(reader);
            // The first layer's weight is changed only if the array exists; otherwise no byte is
            // drawn for it. The void casts give both arms of the conditional the same type.
            controllerMemory->m_LayerWeights.IsNull() ? void() : void(controllerMemory->m_LayerWeights[0] = Drawn(reader));
            recorder.RecordFrame(avatar, op == 1 ? controllerMemory : nullptr, Drawn(reader));
        }
        else
        {
            const AnimatorRecorder::SeekResult found = recorder.Seek(Drawn(reader));
            const bool recorded = recorder.GetRecordedFrameCount() > 0;
            // Holds in both directions: a frame must come back for any sought time, NaN included,
            // once something is recorded, and none before that.
            QUELT_FUZZ_CHECK((found.avatarMemory != nullptr) == recorded, "a seek gave a frame of an empty recorder or none of a full one");
            if (found.avatarMemory != nullptr)
            {
                const float current = recorder.GetCurrentTime();
                // Frames can be recorded with a NaN time, and NaN never compares equal to itself,
                // so two NaNs are accepted as a match.
                QUELT_FUZZ_CHECK(found.time == current || (std::isnan(found.time) && std::isnan(current)),
                    "a seek gave a frame that is not the current one");
            }
        }
    }
    // Freed while the controller it was created from is still alive; that local goes only when the
    // function returns.
    DestroyControllerMemory(controllerMemory, allocator);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The levels are compared with those at entry, not with zero, so memory the process already
    // holds under these labels does not fail the check.
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    {
        FuzzCountingBlobAllocator allocator;
        FuzzByteReader reader(data, size);
        // The outputs read first and the recorder script gets whatever bytes remain, so a short
        // input may leave it few or no steps.
        RunOutputs(reader, allocator);
        RunRecorder(reader, allocator);
        QUELT_FUZZ_CHECK(allocator.m_Live == 0, "a block of the passes' records was not returned");
    }
    // Checked after the inner scope has closed, when the allocator and all locals of both runs,
    // the recorder among them, have been destroyed.
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == tempJobBytes, "a TempJobAlloc block was not returned");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAnimation) == animationBytes, "a recorder frame block was not returned");
    return 0;
}
