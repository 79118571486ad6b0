// QueltAnimationCheck animator-run SCENARIO
//
// The scenario is a text file of lines ("#" starts a comment; paths are relative to it):
//   rig procedural|FILE    the avatar: the built-in procedural humanoid (the default), or a rig
//                          file of the humanoid check's form, whose nodes outside the humanoid
//                          are folded into the bones below them
//   controller FILE        a text controller of the state-trace form; its clips are text clips
//                          whose "event TIME NAME [float V] [int N] [string S]" lines are events
//   script FILE            a parameter script of the state-trace form (optional)
//   steps N                frames to run (default 30)
//   dt D                   seconds a frame (default 1/30)
//   jobs W                 worker threads of the copies' run (default 0: on the calling thread)
//   copies C               Animators run (default 1)
// The first line names the rig and its human scale ("rig=NAME scale=S"). The first Animator runs
// inline and prints per frame its state, the summed root-motion delta
// and the events fired. All C then run as one job each on W workers from the same start, and the
// last line says whether every one gave the inline Animator's bits: "animators=C identical=yes|no".
#include "Tests/AnimationCheck/AnimatorRun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/HumanoidAvatar.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/ControllerValidation.h"
#include "Runtime/Animation/StateMachine/StateMachineRecords.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerDriver.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Tests/AnimationCheck/HumanoidCheck.h"
#include "Tests/AnimationCheck/StateTrace.h"

namespace
{
struct Scenario
{
    /// Empty: the procedural humanoid.
    std::string rig;
    std::string controller;
    std::string script;
    int steps = 30;
    float dt = 1.0f / 30.0f;
    int jobs = 0;
    int copies = 1;
};

bool Fail(int line, const std::string& message)
{
    std::fprintf(stderr, "animator-run: line %d: %s\n", line, message.c_str());
    return false;
}

bool ReadScenario(const char* path, Scenario& scenario)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "animator-run: cannot read '%s'\n", path);
        return false;
    }
    const std::string text(path);
    const size_t slash = text.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    const auto relative = [&](const std::string& name) { return name.empty() || name[0] == '/' ? name : directory + name; };
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string kind, value, rest;
        if (!(words >> kind))
            continue;
        if (!(words >> value) || (words >> rest))
            return Fail(number, "'" + kind + "' takes one value");
        char* end = nullptr;
        if (kind == "rig")
            scenario.rig = value == "procedural" ? std::string() : relative(value);
        else if (kind == "controller")
            scenario.controller = relative(value);
        else if (kind == "script")
            scenario.script = relative(value);
        else if (kind == "steps" || kind == "jobs" || kind == "copies")
        {
            const long parsed = std::strtol(value.c_str(), &end, 10);
            // Bounded so that a scenario cannot ask for more than a test machine holds.
            const long most = kind == "steps" ? 100000 : kind == "jobs" ? 64 : 10000;
            const long least = kind == "jobs" ? 0 : 1;
            if (*end != '\0' || parsed < least || parsed > most)
                return Fail(number, kind + " must be a whole number from " + std::to_string(least) + " to " + std::to_string(most));
            (kind == "steps" ? scenario.steps : kind == "jobs" ? scenario.jobs : scenario.copies) = int(parsed);
        }
        else if (kind == "dt")
        {
            scenario.dt = std::strtof(value.c_str(), &end);
            if (*end != '\0' || !std::isfinite(scenario.dt) || scenario.dt < 0.0f || scenario.dt > 10.0f)
                return Fail(number, "dt must be a number of seconds from 0 to 10");
        }
        else
            return Fail(number, "no line kind '" + kind + "'");
    }
    if (scenario.controller.empty())
        return Fail(number, "the scenario names no controller");
    return true;
}

// Everything the Animators share, read only once built.
struct SharedData
{
    Scenario scenario;
    TextController controller;
    std::vector<ScriptEntry> script;
    std::vector<std::vector<NamedClipEvent>> events;
    NamedRig rig;
    ChainedBlobAllocator blobs{kMemAnimation};
    AnimationSet* clips = nullptr;
    std::unique_ptr<BuiltController> built;
};

// An avatar over a rig file's humanoid, as the avatar builder makes one: the nodes outside the
// humanoid folded away.
struct RigFileAvatar final : HumanoidAvatarRecords
{
    ChainedBlobAllocator blobs{kMemAnimation};
    HumanoidRig rig;

    bool Build(const HumanoidRigNodes& nodes, std::string& error)
    {
        if (!rig.Build(HumanoidNodesOnly(nodes), blobs, error))
            return false;
        BuildRecords(*rig.skeleton, *rig.local, rig.human, rig.Node(kHumanLeftHand), blobs);
        return true;
    }
    ~RigFileAvatar()
    {
        DestroyRecords(blobs);
        rig.Destroy();
    }
};

struct Animator
{
    std::unique_ptr<HumanoidAvatarRecords> avatar;
    /// The avatar's human.
    const Human* human = nullptr;
    ChainedBlobAllocator blobs{kMemAnimation};
    std::unique_ptr<AnimatorHarness> harness;
    /// Per frame: the results, the avatar memory and the output's human pose, as bits.
    std::vector<uint8_t> bits;
    bool failed = false;
};

template<class T>
void Append(std::vector<uint8_t>& bits, const T& value)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
    bits.insert(bits.end(), at, at + sizeof(T));
}

bool MakeAnimator(const SharedData& shared, Animator& animator)
{
    if (shared.scenario.rig.empty())
    {
        auto procedural = std::make_unique<HumanoidAvatar>();
        animator.human = &procedural->set.rig.human;
        animator.avatar = std::move(procedural);
    }
    else
    {
        auto file = std::make_unique<RigFileAvatar>();
        std::string error;
        if (!file->Build(shared.rig.nodes, error))
        {
            std::fprintf(stderr, "animator-run: %s: %s\n", shared.rig.name.c_str(), error.c_str());
            return false;
        }
        animator.human = &file->rig.human;
        animator.avatar = std::move(file);
    }
    AnimatorHarnessSetup setup;
    setup.controller = &shared.built->Constant();
    setup.clips = shared.clips;
    setup.events = shared.events;
    SetHarnessHumanoid(setup, *animator.avatar);
    animator.harness = std::make_unique<AnimatorHarness>(setup, animator.blobs);
    return true;
}

// One frame: the script's entries for it, the step, and the frame's bits.
void RunFrame(const SharedData& shared, Animator& animator, int frame)
{
    for (const ScriptEntry& entry : shared.script)
        if (entry.frame == frame && !ApplyParameter(animator.harness->Driver(), shared.controller, entry))
            animator.failed = true;
    animator.harness->Step(shared.scenario.dt);
    Append(animator.bits, animator.harness->Results());
    Append(animator.bits, animator.avatar->memory->m_AvatarX);
    Append(animator.bits, animator.avatar->memory->m_Pivot);
    Append(animator.bits, *animator.avatar->output->humanPose);
}

void RunAnimatorJob(void* data, unsigned index)
{
    auto* context = static_cast<std::pair<const SharedData*, std::vector<std::unique_ptr<Animator>>*>*>(data);
    Animator& animator = *(*context->second)[index];
    for (int frame = 0; frame < context->first->scenario.steps; ++frame)
        RunFrame(*context->first, animator, frame);
}

std::string EventText(const NamedClipEvent& event)
{
    char text[64];
    std::snprintf(text, sizeof text, "(float=%g int=%d string=", double(event.floatParameter), event.intParameter);
    return event.name + text + (event.stringParameter.empty() ? "-" : event.stringParameter) + ")";
}
} // namespace

int AnimatorRun(const char* scenarioPath)
{
    SharedData shared;
    if (!ReadScenario(scenarioPath, shared.scenario) || !ReadTextController(shared.scenario.controller.c_str(), shared.controller) ||
        (!shared.scenario.script.empty() && !ReadParameterScript(shared.scenario.script.c_str(), shared.script)) ||
        (!shared.scenario.rig.empty() && !ReadRig(shared.scenario.rig.c_str(), shared.rig, "animator-run")))
        return 1;
    const uint32_t clipCount = uint32_t(shared.controller.clipPaths.size());
    shared.clips = CreateAnimationSet(clipCount, shared.blobs);
    if (shared.clips == nullptr)
        return 1;
    shared.events.resize(clipCount);
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        const char* path = shared.controller.clipPaths[i].c_str();
        std::vector<NamedCurve> curves;
        bool loop = false;
        std::string error;
        if (!ReadHarnessClip(path, curves, loop, shared.events[i]))
            return 1;
        ClipMuscleConstant* clip = BuildNamedCurveClip(curves, loop, shared.blobs, error);
        if (clip == nullptr)
        {
            std::fprintf(stderr, "animator-run: %s: %s\n", path, error.c_str());
            return 1;
        }
        shared.clips->m_Clips[i].m_Clip = clip;
        shared.clips->m_Clips[i].m_ClipIndex = int32_t(i);
    }
    shared.built = std::make_unique<BuiltController>(shared.controller.build, shared.blobs);
    if (!ValidateControllerConstant(shared.built->Constant(), clipCount, shared.scenario.controller.c_str()))
        return 1;

    // The reference: one Animator on this thread, printed frame by frame.
    Animator reference;
    if (!MakeAnimator(shared, reference))
        return 1;
    std::printf("rig=%s scale=%.4f\n", shared.scenario.rig.empty() ? "procedural" : shared.rig.name.c_str(),
        double(reference.human->m_Scale));
    std::string fired;
    reference.harness->onEvent = [&fired](const NamedClipEvent& event, int32_t, float) {
        fired += (fired.empty() ? "" : ",") + EventText(event);
    };
    BlobFloat3 sum{};
    for (int frame = 0; frame < shared.scenario.steps; ++frame)
    {
        fired.clear();
        RunFrame(shared, reference, frame);
        if (reference.failed)
        {
            std::fprintf(stderr, "animator-run: f=%d: a script entry names no parameter of its type\n", frame);
            return 1;
        }
        const AnimatorRootMotionResults& results = reference.harness->Results();
        sum.x += results.deltaPosition.x;
        sum.y += results.deltaPosition.y;
        sum.z += results.deltaPosition.z;
        const StateMachineMemory& memory = reference.harness->Driver().StateMachine(0);
        std::printf("f=%d state=%s delta=(%.4f,%.4f,%.4f) events=%s\n", frame,
            shared.controller.stateNames[memory.m_CurrentStateIndex].c_str(), double(sum.x), double(sum.y), double(sum.z),
            fired.empty() ? "-" : fired.c_str());
    }

    // The copies, one job each, from the same start.
    std::vector<std::unique_ptr<Animator>> animators;
    for (int i = 0; i < shared.scenario.copies; ++i)
    {
        animators.push_back(std::make_unique<Animator>());
        if (!MakeAnimator(shared, *animators.back()))
            return 1;
    }
    if (shared.scenario.jobs > 0)
        CreateJobQueue("Animator Run Jobs", "Animator Run Worker", shared.scenario.jobs);
    std::pair<const SharedData*, std::vector<std::unique_ptr<Animator>>*> context{&shared, &animators};
    JobFence fence;
    ScheduleJobForEach(fence, RunAnimatorJob, &context, uint32_t(animators.size()));
    SyncFence(fence);
    if (shared.scenario.jobs > 0)
        DestroyJobQueue();
    bool identical = true;
    for (const auto& animator : animators)
        identical = identical && !animator->failed && animator->bits == reference.bits;
    std::printf("animators=%d identical=%s\n", shared.scenario.copies, identical ? "yes" : "no");
    return 0;
}
