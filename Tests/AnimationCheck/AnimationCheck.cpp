// QueltAnimationCheck: animation evaluation from the command line, for checking by hand and by
// the tests.
//
//   QueltAnimationCheck clip-sample FIXTURE T0 T1
//   QueltAnimationCheck humanoid [--rig FILE]... [--muscles FILE] [--seed N] [--pose-only]
//   QueltAnimationCheck state-trace CONTROLLER SCRIPT   (StateTrace.cpp)
//   QueltAnimationCheck animator-run SCENARIO           (AnimatorRun.cpp)
//
// reads a text clip (per curve a line "NAME: time value inSlope outSlope ..." naming one of the
// 161 muscle curve slots; flag lines "loop 1", "mirror 1", "loopBlend 1", "cycleOffset 0.25";
// "#" starts a comment; "event TIME NAME [float V] [int N] [string S]" lines are the clip's events,
// which only animator-run uses), builds it into a streamed clip, and prints, one value per line with nine
// significant digits: the 161 slot values sampled at the normalized time T1, the root motion from
// T0 to T1, and the human pose at T1. The humanoid sub-command is described in HumanoidCheck.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Tests/AnimationCheck/HumanoidCheck.h"
#include "Tests/AnimationCheck/AnimatorRun.h"
#include "Tests/AnimationCheck/StateTrace.h"

namespace
{
// What ReadTextClip gathers from one file. `slots`, `names` and `curves` run in parallel: entry i
// of each comes from the same curve line, and ClipSample uses i as the curve's index in the built
// clip.
struct TextClip
{
    std::vector<int32_t> slots;
    std::vector<std::string> names;
    std::vector<NamedClipEvent> events;
    std::vector<AnimationCurveFloat> curves;
    bool loop = false;
    bool loopBlend = false;
    bool mirror = false;
    float cycleOffset = 0.0f;
};

// Takes the whole line, so the first word read is "event" itself. The options may come in any
// order, and a repeated one overwrites the earlier value. An unknown option or a missing value
// fails the line, and the event is added only after everything has parsed.
bool ReadClipEvent(std::istringstream& words, TextClip& clip)
{
    std::string kind, option;
    NamedClipEvent event;
    if (!(words >> kind >> event.time >> event.name) || !std::isfinite(event.time))
        return false;
    while (words >> option)
    {
        if (option == "float" && words >> event.floatParameter)
            continue;
        if (option == "int" && words >> event.intParameter)
            continue;
        if (option == "string" && words >> event.stringParameter)
            continue;
        return false;
    }
    clip.events.push_back(event);
    return true;
}

// Stops at the first bad line, with its number on stderr. `clip` may then be partly filled, so
// callers must drop it when this returns false.
bool ReadTextClip(const char* path, TextClip& clip)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "clip-sample: cannot read '%s'\n", path);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        // Counted before blank and comment lines are skipped, so the numbers in messages match the
        // file.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        // Counting "\r" as blank lets files with Windows line ends pass.
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        const size_t colon = line.find(':');
        // The colon alone decides the kind of line: with one it is a curve, without one a flag or
        // an event. Flag and event lines therefore must not contain a colon.
        if (colon == std::string::npos)
        {
            std::istringstream flag(line);
            std::string name;
            float value = 0.0f;
            // The blank-line test above guarantees a non-blank character, so the start position is
            // valid. The six characters include the space after "event", which keeps a longer word
            // with the same beginning from matching.
            if (line.compare(line.find_first_not_of(" \t"), 6, "event ") == 0)
            {
                if (!ReadClipEvent(flag, clip))
                {
                    std::fprintf(stderr, "clip-sample: line %d: event TIME NAME [float V] [int N] [string S]\n", number);
                    return false;
                }
                continue;
            }
            if (!(flag >> name >> value))
            {
                std::fprintf(stderr, "clip-sample: line %d: a flag needs a value\n", number);
                return false;
            }
            // The three switches are on for any number other than 0; cycleOffset keeps its number
            // as written.
            if (name == "loop")
                clip.loop = value != 0.0f;
            else if (name == "loopBlend")
                clip.loopBlend = value != 0.0f;
            else if (name == "mirror")
                clip.mirror = value != 0.0f;
            else if (name == "cycleOffset")
                clip.cycleOffset = value;
            else
            {
                std::fprintf(stderr, "clip-sample: line %d: no flag '%s'\n", number, name.c_str());
                return false;
            }
            continue;
        }
        // The name is taken from the start of the line without trimming. A leading blank would
        // become part of the hash and the slot would not be found.
        const std::string name = line.substr(0, colon);
        // Slots are looked up by the CRC-32 of the name's bytes, so spelling and case must match
        // exactly.
        const int32_t slot = FindMuscleBindingSlot(Crc32End(Crc32Update(Crc32Begin(), name.data(), name.size())));
        if (slot < 0)
        {
            std::fprintf(stderr, "clip-sample: line %d: '%s' names no muscle curve slot\n", number, name.c_str());
            return false;
        }
        std::istringstream keys(line.substr(colon + 1));
        AnimationCurveFloat curve;
        float t, v, in, out;
        while (keys >> t >> v >> in >> out)
            curve.GetKeys().push_back(Keyframe<float>(t, v, in, out));
        // Running out of text sets eof, while stopping at a word that is no number does not: "0 1
        // 0 0 x" fails here. The count test rejects a curve without keys, which lets later code
        // read the first and last key unchecked.
        if (!keys.eof() || curve.GetKeyCount() == 0)
        {
            std::fprintf(stderr, "clip-sample: line %d: keys are four numbers each\n", number);
            return false;
        }
        // The keys were appended straight to the curve's array, so anything the curve had cached
        // must be dropped before it is evaluated.
        curve.InvalidateCache();
        // All three are added together, and only for a line that parsed, which keeps their indices
        // in step.
        clip.slots.push_back(slot);
        clip.names.push_back(name);
        clip.curves.push_back(curve);
    }
    return true;
}

// Nine significant digits are enough to tell any two floats apart, so equal output means equal
// values: 0.1f prints as 0.100000001.
void Print(const char* name, float value)
{
    std::printf("%s %.9g\n", name, double(value));
}

void PrintXform(const char* name, const Xform& x)
{
    // `lanes` and `values` are matched by index, so a change to one needs the same change in the
    // other and in the loop's count.
    const char* lanes[] = {"t.x", "t.y", "t.z", "q.x", "q.y", "q.z", "q.w", "s.x", "s.y", "s.z"};
    const float values[] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w, x.s.x, x.s.y, x.s.z};
    for (int i = 0; i < 10; ++i)
    {
        const std::string label = std::string(name) + "." + lanes[i];
        Print(label.c_str(), values[i]);
    }
}

// Text becomes curves, curves a streamed clip, and that clip a muscle constant, which is sampled
// at both times and printed. Returns 0 on success and 1 when reading, building or validation
// fails; nothing goes to stdout before all evaluation is done.
int ClipSample(const char* path, float t0, float t1)
{
    TextClip text;
    if (!ReadTextClip(path, text))
        return 1;
    ChainedBlobAllocator blobs(kMemAnimation);
    Clip* clip = CreateClip(blobs);
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(uint32_t(text.curves.size()), 0);
    // Both ends start at 0, so the range always includes time 0: keys from 0.5 to 2 give 0 to 2,
    // and keys from -1 to -0.5 give -1 to 0. ReadTextClipTimes must follow the same rule to report
    // the same range.
    float start = 0.0f, stop = 0.0f;
    for (size_t i = 0; i < text.curves.size(); ++i)
    {
        AddStreamedFloatCurve(*builder, int32_t(i), text.curves[i]);
        // Only the first and last keys are looked at, so the file must list a curve's keys in
        // rising time order.
        const AnimationCurveFloat& curve = text.curves[i];
        start = std::min(start, curve.GetKey(0).time);
        stop = std::max(stop, curve.GetKey(curve.GetKeyCount() - 1).time);
    }
    const bool written = WriteStreamedClip(*builder, clip->m_StreamedClip, blobs);
    // The builder is needed only for the write and is released whether or not that succeeded. A
    // null `constant` then stands for a failure of either step.
    DestroyStreamedClipBuilder(builder);
    ClipMuscleConstant* constant = written ? CreateClipMuscleConstant(clip, blobs) : nullptr;
    if (constant == nullptr)
    {
        std::fprintf(stderr, "clip-sample: out of memory\n");
        return 1;
    }
    bool human = false;
    for (size_t i = 0; i < text.slots.size(); ++i)
    {
        // Maps the muscle slot to the curve's position in the file. If two lines name the same
        // slot, the later one wins.
        constant->m_IndexArray[uint32_t(text.slots[i])] = int32_t(i);
        // One curve in a slot at or above kMuscleBindingGoalBegin is enough to have the clip
        // treated as human.
        human = human || text.slots[i] >= kMuscleBindingGoalBegin;
    }
    constant->m_StartTime = start;
    constant->m_StopTime = stop;
    constant->m_LoopTime = text.loop;
    constant->m_LoopBlend = text.loopBlend;
    constant->m_Mirror = text.mirror;
    constant->m_CycleOffset = text.cycleOffset;
    // Comes after the index array, times and flags are set, because the constant passed in carries
    // them.
    BuildClipMuscleStartStop(*constant, human, blobs);
    if (!ValidateClipCurves(*clip, path))
        return 1;

    ClipEvaluationInput input;
    input.previousTime = t0;
    input.time = t1;
    ClipSampleCache* cache = CreateClipSampleCache(*clip, blobs);
    // The extra element keeps both buffers non-empty for a file that holds only flags and so has
    // no curves.
    std::vector<float> previous(size_t(clip->GetCurveCount()) + 1), current(previous.size());
    float position = 0.0f, cycles = 0.0f;
    // Maps a time given on the command line to a time in the clip. The sign test uses input.time
    // for both calls, so T0 and T1 are mapped under the same direction and differ only in `time`.
    const auto clipTime = [&](float time) {
        return ComputeClipTime(constant->m_LoopTime, position, cycles, input.time < 0.0f, time, constant->m_StartTime,
            constant->m_StopTime, constant->m_CycleOffset + input.cycleOffset, input.speed);
    };
    // The two samples need separate buffers: root motion is worked out from both, while the human
    // pose uses only the one at T1.
    SampleClip(*clip, clipTime(t0), *cache, previous.data());
    SampleClip(*clip, clipTime(t1), *cache, current.data());
    RootMotionOutput motion;
    // Has to run before the pose is evaluated, since `motion` is an input there.
    EvaluateRootMotion(*constant, input, previous.data(), current.data(), motion, true);
    HumanPose pose;
    HumanPoseClear(pose);
    EvaluateClipHumanPose(*constant, input, current.data(), motion, pose);

    for (int32_t slot = 0; slot < kMuscleBindingSlotCount; ++slot)
    {
        const int32_t index = constant->m_IndexArray[uint32_t(slot)];
        const std::string label = std::string("slot ") + GetMuscleBindingName(slot).c_str();
        // A negative index means the slot has no curve. It prints 0 instead of being left out, so
        // every clip gives the same lines in the same order and outputs can be compared line by
        // line.
        Print(label.c_str(), index < 0 ? 0.0f : current[size_t(index)]);
    }
    Print("motion.deltaTime", motion.deltaTime.x);
    // Read below as three floats in a row, which relies on x, y and z lying next to each other in
    // the vector.
    const float* velocity = &motion.velocity.x;
    const float* angular = &motion.angularVelocity.x;
    const char* axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
        Print((std::string("motion.velocity.") + axes[i]).c_str(), velocity[i]);
        Print((std::string("motion.angularVelocity.") + axes[i]).c_str(), angular[i]);
    }
    PrintXform("motion.rootX", motion.rootX);
    PrintXform("motion.motionX", motion.motionX);
    PrintXform("motion.leftFootX", motion.leftFootX);
    PrintXform("motion.rightFootX", motion.rightFootX);
    Print("motion.leftFootSpeed", motion.leftFootSpeed);
    Print("motion.rightFootSpeed", motion.rightFootSpeed);
    Print("motion.horizontalWeight", motion.horizontalWeight);
    PrintXform("pose.rootX", pose.m_RootX);
    for (uint32_t g = 0; g < HumanPose::kGoalCount; ++g)
        PrintXform((std::string("pose.goal") + std::to_string(g)).c_str(), pose.m_GoalArray[g].m_X);
    for (uint32_t i = 0; i < HumanPose::kMuscleDoFCount; ++i)
        Print((std::string("pose.muscle") + std::to_string(i)).c_str(), pose.m_DoFArray[i]);
    for (uint32_t i = 0; i < HandPose::kDoFCount; ++i)
    {
        Print((std::string("pose.leftFinger") + std::to_string(i)).c_str(), pose.m_LeftHandPose.m_DoFArray[i]);
        Print((std::string("pose.rightFinger") + std::to_string(i)).c_str(), pose.m_RightHandPose.m_DoFArray[i]);
    }
    // One line per axis, labelled like "pose.tdof0.x".
    for (uint32_t i = 0; i < HumanPose::kTranslationDoFCount; ++i)
        for (int a = 0; a < 3; ++a)
            Print((std::string("pose.tdof") + std::to_string(i) + "." + axes[a]).c_str(), (&pose.m_TDoFArray[i].x)[a]);
    DestroyClipSampleCache(cache, blobs);
    return 0;
}

// Status 2 marks a wrong command line, apart from the 1 that ClipSample returns for a failed run.
int Usage()
{
    std::fprintf(stderr, "usage: QueltAnimationCheck clip-sample FIXTURE T0 T1\n"
                         "       QueltAnimationCheck humanoid [--rig FILE]... [--muscles FILE] [--seed N] [--pose-only]\n"
                         "       QueltAnimationCheck state-trace CONTROLLER SCRIPT\n"
                         "       QueltAnimationCheck animator-run SCENARIO\n");
    return 2;
}
} // namespace

// The results are written only after the file has parsed, so a failed read leaves the caller's
// values alone. Curves carry their slot names, not slot numbers, and of the flags only `loop` is
// handed out.
bool ReadNamedCurveClip(const char* path, std::vector<NamedCurve>& curves, bool& loop, std::vector<NamedClipEvent>& events)
{
    TextClip text;
    if (!ReadTextClip(path, text))
        return false;
    curves.clear();
    for (size_t i = 0; i < text.curves.size(); ++i)
    {
        NamedCurve curve;
        curve.slot = text.names[i];
        for (int k = 0; k < text.curves[i].GetKeyCount(); ++k)
        {
            const Keyframe<float>& key = text.curves[i].GetKey(k);
            // Keys are flattened to four floats each, in the order time, value, in slope, out
            // slope: two keys give eight floats, and key k starts at 4 * k.
            curve.keys.insert(curve.keys.end(), {key.time, key.value, key.inSlope, key.outSlope});
        }
        curves.push_back(curve);
    }
    loop = text.loop;
    events = text.events;
    return true;
}

// Gives the time range that ClipSample would set for the same file, without building a clip. A
// file without curves gives 0 and 0, and a failed read leaves both values untouched.
bool ReadTextClipTimes(const char* path, float& start, float& stop)
{
    TextClip text;
    if (!ReadTextClip(path, text))
        return false;
    start = stop = 0.0f;
    for (const AnimationCurveFloat& curve : text.curves)
    {
        start = std::min(start, curve.GetKey(0).time);
        stop = std::max(stop, curve.GetKey(curve.GetKeyCount() - 1).time);
    }
    return true;
}

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    // The allocators and the registered initializations must be in place before a sub-command
    // runs, as those allocate engine memory.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    int status = 2;
    // The sub-commands with fixed arguments require the exact count; humanoid takes a varying
    // number of options and gets the whole command line to parse itself.
    if (argc == 5 && std::strcmp(argv[1], "clip-sample") == 0)
        status = ClipSample(argv[2], std::strtof(argv[3], nullptr), std::strtof(argv[4], nullptr));
    else if (argc >= 2 && std::strcmp(argv[1], "humanoid") == 0)
        status = HumanoidCheck(argc, argv);
    else if (argc == 4 && std::strcmp(argv[1], "state-trace") == 0)
        status = StateTrace(argv[2], argv[3]);
    else if (argc == 3 && std::strcmp(argv[1], "animator-run") == 0)
        status = AnimatorRun(argv[2]);
    else
        status = Usage();
    // Every branch only sets `status`, so cleanup also runs after a failure or a usage message,
    // and by then the sub-command's local objects are gone.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return status;
}
