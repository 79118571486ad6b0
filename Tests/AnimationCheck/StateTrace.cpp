// QueltAnimationCheck state-trace CONTROLLER SCRIPT
//
// The controller is a text file of lines
//   param NAME float|int|bool|trigger DEFAULT
//   state NAME [speed S] clip CLIP
//   state NAME [speed S] tree1d PARAM T:CLIP ...
//   transition FROM|any TO [duration D] [exit E] [cond PARAM MODE THRESHOLD]...
// (CLIP a text clip of the clip-sample form, relative to the controller; MODE If, IfNot, Greater,
// Less, Equals, NotEqual or its number; "#" starts a comment). The first state is the default.
// The script holds "f=N NAME=VALUE" and "f=N trigger NAME" lines, applied before frame N. The
// trace runs frames 0 to the last scripted frame + 30 and prints per frame the current state, its
// normalized time, the next state and the transition time, the mixer weights and the three
// activity codes.
#include "Tests/AnimationCheck/StateTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/StateMachine/ControllerValidation.h"
#include "Runtime/Animation/StateMachine/StateMachineConstant.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Hashing/Crc32.h"

// Turns a text controller and a parameter script into a controller constant, then steps a driver
// over it and prints a line per frame. The readers fill a TextController, in which state names,
// clip paths and parameter types sit beside the build that refers to them. States and clips are
// referred to by their position in those lists, parameters by the CRC-32 of their name, so script,
// conditions and blend trees meet on the same id. StateTrace runs the stages in order: read both
// files, make the clip set, build and validate the constant, prepare the driver, then apply and
// step frame by frame.
uint32_t NameId(const std::string& name)
{
    return Crc32End(Crc32Update(Crc32Begin(), name.data(), name.size()));
}

namespace
{
// Returns false in every case, so a reader can report and give up in one statement. The callers
// count each line of the file, blank and comment lines included, so the number matches what a text
// editor shows.
bool Fail(int line, const std::string& message)
{
    std::fprintf(stderr, "state-trace: line %d: %s\n", line, message.c_str());
    return false;
}

// Tries the mode names first, then a plain decimal number. The number must use up the whole word:
// "3" gives 3, while "3x" and an empty word are refused. `mode` is overwritten even on refusal, so
// use it only after a true result.
bool ParseMode(const std::string& text, uint32_t& mode)
{
    static const std::pair<const char*, uint32_t> kModes[] = {
        {"If", 1}, {"IfNot", 2}, {"Greater", 3}, {"Less", 4}, {"Equals", 6}, {"NotEqual", 7}};
    for (const auto& entry : kModes)
        if (text == entry.first)
        {
            mode = entry.second;
            return true;
        }
    char* end = nullptr;
    const unsigned long number = std::strtoul(text.c_str(), &end, 10);
    mode = static_cast<uint32_t>(number);
    return end != text.c_str() && *end == '\0';
}

// Gives the position of a clip in clipPaths and appends it on first use, so two states that name
// the same file share one index. Paths are compared as text after the directory is put in front:
// with "rigs/", "run.txt" becomes "rigs/run.txt", and a path that starts with "/" stays as it is.
uint32_t ClipIndex(TextController& controller, const std::string& directory, const std::string& path)
{
    const std::string full = path.empty() || path[0] == '/' ? path : directory + path;
    for (uint32_t i = 0; i < controller.clipPaths.size(); ++i)
        if (controller.clipPaths[i] == full)
            return i;
    controller.clipPaths.push_back(full);
    return static_cast<uint32_t>(controller.clipPaths.size() - 1);
}

// Returns -1 when no state has the name. The result also indexes the build's states, because both
// lists grow together.
int32_t StateIndex(const TextController& controller, const std::string& name)
{
    for (uint32_t i = 0; i < controller.stateNames.size(); ++i)
        if (controller.stateNames[i] == name)
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace

bool ReadTextController(const char* path, TextController& controller)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "state-trace: cannot read '%s'\n", path);
        return false;
    }
    const std::string text(path);
    const size_t slash = text.rfind('/');
    // The slash is kept so that a clip path can be appended directly: "a/b.txt" gives "a/", and a
    // bare "b.txt" gives an empty directory.
    const std::string directory = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    controller.build.stateMachines.resize(1);
    // This reference holds only while stateMachines keeps its size, so the resize has to come
    // first and nothing below may add another machine.
    StateMachineBuild& machine = controller.build.stateMachines[0];
    std::vector<std::pair<int, std::string>> transitionLines;
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        const size_t hash = line.find('#');
        // The cut comes before the words are split, so no name or clip path can contain "#".
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind))
            continue;
        if (kind == "param")
        {
            std::string name, type;
            float value = 0.0f;
            // The default is read as a number for each type, so a bool parameter is written with 0
            // or 1 and not with "true".
            if (!(words >> name >> type >> value))
                return Fail(number, "param NAME TYPE DEFAULT");
            uint32_t code = 0;
            if (type == "float")
                code = kValueTypeFloat;
            else if (type == "int")
                code = kValueTypeInt;
            else if (type == "bool")
                code = kValueTypeBool;
            else if (type == "trigger")
                code = kValueTypeTrigger;
            // Zero means that no type name matched, which relies on the type codes being non-zero.
            if (code == 0)
                return Fail(number, "no parameter type '" + type + "'");
            if (controller.parameterTypes.count(name) != 0)
                return Fail(number, "parameter '" + name + "' named twice");
            controller.parameterTypes[name] = code;
            controller.build.parameters.push_back(ParameterDescription{NameId(name), code, value});
        }
        else if (kind == "state")
        {
            StateBuild state;
            if (!(words >> state.name))
                return Fail(number, "state NAME ...");
            if (StateIndex(controller, state.name) >= 0)
                return Fail(number, "state '" + state.name + "' named twice");
            // A state "Walk" gets the hash of "Walk" as its name and path ids, and the hash of
            // "Base Layer.Walk" as its full path id.
            state.state.nameId = state.state.pathId = NameId(state.name);
            state.state.fullPathId = NameId("Base Layer." + state.name);
            state.state.loop = true;
            std::string word;
            // If the line ends after the name, `word` stays empty and the last branch below
            // reports the form of a state line.
            words >> word;
            if (word == "speed")
            {
                // Reads the number and then the motion keyword after it, so "speed 1.5 clip
                // run.txt" goes on with `word` equal to "clip".
                if (!(words >> state.state.speed >> word))
                    return Fail(number, "speed S");
            }
            if (word == "clip")
            {
                std::string clip;
                if (!(words >> clip))
                    return Fail(number, "clip CLIP");
                state.motions.push_back(ClipMotion(ClipIndex(controller, directory, clip)));
            }
            else if (word == "tree1d")
            {
                std::string parameter, entry;
                // The parameter has to be declared above this line, unlike the states a transition
                // names. An unknown name yields type 0 from the map and is refused with the
                // mistyped ones.
                if (!(words >> parameter) || controller.parameterTypes[parameter] != kValueTypeFloat)
                    return Fail(number, "tree1d needs a float parameter");
                MotionDescription motion;
                NodeDescription root;
                root.parameterId = NameId(parameter);
                // The root is node 0 and the leaves follow it. "0:walk.txt 1:run.txt" gives three
                // nodes, with children {1, 2} and thresholds {0, 1} on the root; the two lists
                // must stay parallel.
                motion.nodes.push_back(root);
                // Lets the first child have any finite threshold, negative ones included.
                float last = -INFINITY;
                while (words >> entry)
                {
                    const size_t colon = entry.find(':');
                    char* end = nullptr;
                    const float threshold = std::strtof(entry.c_str(), &end);
                    // The number must end exactly at the colon: in "0.5:run.txt" both are at
                    // offset 3. A threshold equal to the one before it is accepted, a smaller one
                    // is not.
                    if (colon == std::string::npos || end != entry.c_str() + colon || threshold < last)
                        return Fail(number, "tree1d children are T:CLIP in ascending T");
                    last = threshold;
                    NodeDescription leaf;
                    leaf.clip = static_cast<int32_t>(ClipIndex(controller, directory, entry.substr(colon + 1)));
                    // The child index is the node count before the leaf is pushed, so this line
                    // must stay ahead of that push. The root is reached through nodes[0] because a
                    // push can move the vector's storage.
                    motion.nodes[0].children.push_back(static_cast<uint32_t>(motion.nodes.size()));
                    motion.nodes[0].thresholds.push_back(threshold);
                    motion.nodes.push_back(leaf);
                }
                if (motion.nodes.size() < 2)
                    return Fail(number, "tree1d needs a child");
                state.motions.push_back(motion);
            }
            else
                return Fail(number, "state NAME [speed S] clip CLIP | tree1d PARAM T:CLIP ...");
            // Name and state are pushed as a pair, and only once the line has parsed, which keeps
            // StateIndex and the names in the trace in step with the build.
            controller.stateNames.push_back(state.name);
            machine.states.push_back(state);
        }
        else if (kind == "transition")
            transitionLines.emplace_back(number, line);
        else
            return Fail(number, "no line kind '" + kind + "'");
    }
    if (machine.states.empty())
        return Fail(number, "the controller has no state");
    // Transitions may name states declared after them.
    for (const auto& [lineNumber, text] : transitionLines)
    {
        std::istringstream words(text);
        std::string kind, from, to, word;
        words >> kind >> from >> to;
        TransitionBuild transition;
        transition.from = from == "any" ? -1 : StateIndex(controller, from);
        const int32_t destination = StateIndex(controller, to);
        // -1 stands both for "any" and for a name that was not found, so the word itself is tested
        // to tell them apart.
        if ((from != "any" && transition.from < 0) || destination < 0)
            return Fail(lineNumber, "transition FROM|any TO: no such state");
        transition.transition.destination = static_cast<uint32_t>(destination);
        // Applies when the line has no duration option.
        transition.transition.duration = 0.25f;
        while (words >> word)
        {
            // A bad number puts the stream in a failed state, so the tests below fail as well and
            // the line ends in the error at the bottom of the loop.
            if (word == "duration" && words >> transition.transition.duration)
                continue;
            if (word == "exit" && words >> transition.transition.exitTime)
            {
                transition.transition.hasExitTime = true;
                continue;
            }
            std::string parameter, mode;
            ConditionDescription condition;
            // The threshold is required for every mode, so an If condition is written with one
            // too, as in "cond Jump If 0". The parameter must be declared, but may stand anywhere
            // in the file.
            if (word == "cond" && words >> parameter >> mode >> condition.threshold && ParseMode(mode, condition.mode) &&
                controller.parameterTypes.count(parameter) != 0)
            {
                condition.parameterId = NameId(parameter);
                transition.conditions.push_back(condition);
                continue;
            }
            return Fail(lineNumber, "transition options are duration D, exit E and cond PARAM MODE THRESHOLD");
        }
        machine.transitions.push_back(transition);
    }
    return true;
}

// Appends the entries in file order without sorting them; the trace looks through the whole list
// at each frame, so frames may appear in any order.
bool ReadParameterScript(const char* path, std::vector<ScriptEntry>& entries)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "state-trace: cannot read '%s'\n", path);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string frame, word;
        if (!(words >> frame))
            continue;
        ScriptEntry entry;
        if (frame.compare(0, 2, "f=") != 0 || std::sscanf(frame.c_str() + 2, "%d", &entry.frame) != 1 || entry.frame < 0 ||
            !(words >> word))
            return Fail(number, "f=N NAME=VALUE or f=N trigger NAME");
        entry.trigger = word == "trigger";
        if (entry.trigger)
        {
            if (!(words >> entry.name))
                return Fail(number, "f=N trigger NAME");
        }
        else
        {
            // Splits at the first "=" of a single word: "Speed=1.5" gives "Speed" and "1.5", while
            // "Speed = 1.5" is refused because its first word has no "=".
            const size_t equals = word.find('=');
            if (equals == std::string::npos)
                return Fail(number, "f=N NAME=VALUE");
            entry.name = word.substr(0, equals);
            entry.value = word.substr(equals + 1);
        }
        entries.push_back(entry);
    }
    return true;
}

bool ApplyParameter(ControllerDriver& driver, const TextController& controller, const ScriptEntry& entry)
{
    const auto found = controller.parameterTypes.find(entry.name);
    if (found == controller.parameterTypes.end())
    {
        std::fprintf(stderr, "state-trace: f=%d: no parameter '%s'\n", entry.frame, entry.name.c_str());
        return false;
    }
    const uint32_t id = NameId(entry.name);
    // The trigger form works only on a parameter declared as a trigger, and raises it by setting
    // it to true.
    if (entry.trigger)
        return found->second == kValueTypeTrigger && driver.SetBool(id, true);
    const float value = std::strtof(entry.value.c_str(), nullptr);
    switch (found->second)
    {
        case kValueTypeFloat: return driver.SetFloat(id, value);
        // The fraction is dropped, so "2.7" sets 2.
        case kValueTypeInt: return driver.SetInt(id, static_cast<int32_t>(value));
        // Covers bool and also a trigger written as NAME=VALUE. The word "true" parses as 0, hence
        // the separate text test; any other word that is not a number sets false.
        default: return driver.SetBool(id, value != 0.0f || entry.value == "true");
    }
}

int StateTrace(const char* controllerPath, const char* scriptPath)
{
    TextController controller;
    std::vector<ScriptEntry> script;
    if (!ReadTextController(controllerPath, controller) || !ReadParameterScript(scriptPath, script))
        return 1;
    ChainedBlobAllocator blobs(kMemAnimation);
    AnimationSet* clips = CreateAnimationSet(static_cast<uint32_t>(controller.clipPaths.size()), blobs);
    if (clips == nullptr)
        return 1;
    // Clip i of the set must come from path i, since the motions in the build hold these indices.
    // Only the start and stop times are filled in from the file.
    for (uint32_t i = 0; i < controller.clipPaths.size(); ++i)
    {
        float start = 0.0f, stop = 0.0f;
        if (!ReadTextClipTimes(controller.clipPaths[i].c_str(), start, stop))
            return 1;
        ClipMuscleConstant* muscle = CreateClipMuscleConstant(blobs);
        if (muscle == nullptr)
            return 1;
        muscle->m_StartTime = start;
        muscle->m_StopTime = stop;
        clips->m_Clips[i].m_Clip = muscle;
    }
    BuiltController built(controller.build, blobs);
    // Validation needs the clip count to check against, and it comes before the driver is given
    // the constant.
    if (!ValidateControllerConstant(built.Constant(), clips->m_ClipCount, controllerPath))
        return 1;
    ControllerDriver driver(built.Constant(), clips, blobs);
    driver.Prepare();
    int lastFrame = 0;
    for (const ScriptEntry& entry : script)
        lastFrame = std::max(lastFrame, entry.frame);
    // With the last entry at frame 10 this runs frames 0 to 40, 41 lines; an empty script gives
    // frames 0 to 30.
    for (int frame = 0; frame <= lastFrame + 30; ++frame)
    {
        // Entries of one frame are applied in script order, before the step, so their effect can
        // show in that frame's line. Where two set the same parameter, the later one is applied
        // last.
        for (const ScriptEntry& entry : script)
            if (entry.frame == frame && !ApplyParameter(driver, controller, entry))
            {
                std::fprintf(stderr, "state-trace: f=%d: cannot set '%s'\n", frame, entry.name.c_str());
                return 1;
            }
        driver.Step(1.0f / 30.0f);
        const StateMachineMemory& memory = driver.StateMachine(0);
        const StateMachineOutput& output = driver.Output(0);
        FakeStateMixer& mixer = driver.Mixer(0, 0);
        // The next state's index is looked up only during a transition; otherwise a dash is
        // printed.
        const char* next = memory.m_InTransition ? controller.stateNames[memory.m_NextStateIndex].c_str() : "-";
        std::printf("f=%d cur=%s t=%.3f next=%s tt=%.2f w=(%.2f,%.2f) act=(%d,%d,%d)\n", frame,
            controller.stateNames[memory.m_CurrentStateIndex].c_str(), memory.m_CurrentStatePreviousTime, next,
            memory.m_TransitionTime, mixer.GetInputWeight(0), mixer.GetInputWeight(1), output.currentActivity, output.nextActivity,
            output.interruptedActivity);
    }
    return 0;
}
