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
// Each Animator is a real Animator component on its own GameObject hierarchy of the rig, with a
// human avatar built over it, playing a controller asset of the text controller's clips. The first
// line names the rig and its human scale ("rig=NAME scale=S"). The first Animator runs alone
// without a job queue and prints per frame its state, the summed root-motion delta and the events
// its weighted clips passed (as the clip infos and state times give them: without a managed
// runtime an event reaches no script). All C then run from the same start together through the
// update's job waves on W workers, and the last line says whether every one gave the first one's
// bits: "animators=C identical=yes|no".
#include "Tests/AnimationCheck/AnimatorRun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>

#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/Legacy/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/Scripting/AnimationModule.h"
#include "Runtime/Animation/StateMachine/ControllerValidation.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Player/Loop/PlayerLoopState.h"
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
    std::unique_ptr<NamedCurveController> assets;
};

// The object model as the player loop stands on it, without a managed runtime: the classes, a
// playable graph manager of its own, a time manager, the animation module, a playing world.
class AnimatorRunScene
{
public:
    explicit AnimatorRunScene(float dt)
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        FillGlobalManagerTableTypes();
        void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
        m_Manager = new (block) PlayableGraphManager();
        PlayableManagerEnvironment environment;
        environment.m_IsWorldPlaying = [] { return true; };
        environment.m_IsRenderingEnabled = [] { return true; };
        environment.m_IsDeviceValid = [] { return true; };
        s_Delta = dt;
        environment.m_DeltaTime = [] { return s_Delta; };
        environment.m_UnscaledDeltaTime = [] { return s_Delta; };
        environment.m_FixedDeltaTime = [] { return 0.02f; };
        m_Manager->SetEnvironment(environment);
        m_PreviousManager = SetCurrentPlayableGraphManager(m_Manager);
        m_Time = InstallLegacyTestTimeManager(m_SavedTime);
        InitializeAnimationModule();
        SetWorldPlaying(true);
        GetPlayerLoopState().worldPlayingThisFrame = true;
        table.Build();
    }
    ~AnimatorRunScene()
    {
        m_Manager->ProcessGraphCommands();
        m_Manager->~PlayableGraphManager();
        FreeMemory(m_Manager, kMemDirector);
        SetCurrentPlayableGraphManager(m_PreviousManager);
        CleanupAnimationModule();
        GetTypeTreeCache().Clear();
        RestoreLegacyTestTimeManager(m_Time, m_SavedTime);
        TearDownObjectModelForTest();
    }
    AnimatorRunScene(const AnimatorRunScene&) = delete;
    AnimatorRunScene& operator=(const AnimatorRunScene&) = delete;

private:
    static inline float s_Delta = 1.0f / 30.0f;
    PlayableGraphManager* m_Manager = nullptr;
    PlayableGraphManager* m_PreviousManager = nullptr;
    GameManager* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
};

struct RunAnimator
{
    GameObject* root = nullptr;
    Avatar* avatar = nullptr;
    Animator* animator = nullptr;
    /// Per frame: the root motion, the avatar memory's root and pivot and the human pose, as bits.
    std::vector<uint8_t> bits;
    bool failed = false;
    ~RunAnimator()
    {
        if (root != nullptr)
            DestroyGameObject(*root);
        if (avatar != nullptr)
            DestroyObjectInstance(avatar);
    }
};

template<class T>
void Append(std::vector<uint8_t>& bits, const T& value)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
    bits.insert(bits.end(), at, at + sizeof(T));
}

GameObject& MakeRunGameObject(const char* name, GameObject* parent)
{
    GameObject& gameObject = CreateGameObject(name, {"Transform"});
    if (parent != nullptr)
        gameObject.GetTransform()->SetParent(parent->GetTransform(), 0);
    return gameObject;
}

bool MakeAnimator(const SharedData& shared, RunAnimator& run)
{
    std::string error;
    if (shared.scenario.rig.empty())
        run.avatar = MakeProceduralHumanoid(&MakeRunGameObject, run.root, error);
    else
    {
        // A rig over which no humanoid can be set up is refused with what it lacks.
        HumanoidRig check;
        ChainedBlobAllocator blobs{kMemAnimation};
        const bool valid = check.Build(HumanoidNodesOnly(shared.rig.nodes), blobs, error);
        check.Destroy();
        if (valid)
            run.avatar = MakeHumanoid(shared.rig.nodes, &MakeRunGameObject, run.root, error);
    }
    if (run.avatar == nullptr)
    {
        std::fprintf(stderr, "animator-run: %s: %s\n", shared.scenario.rig.empty() ? "procedural" : shared.rig.name.c_str(),
            error.c_str());
        return false;
    }
    run.animator = static_cast<Animator*>(run.root->AddComponentByName("Animator", nullptr));
    run.animator->SetAvatar(run.avatar);
    run.animator->SetRuntimeAnimatorController(shared.assets->Controller());
    return run.animator->Prepare() && run.animator->IsHuman();
}

bool ApplyParameter(Animator& animator, const TextController& controller, const ScriptEntry& entry)
{
    const auto found = controller.parameterTypes.find(entry.name);
    if (found == controller.parameterTypes.end())
        return false;
    const int32_t id = int32_t(NameId(entry.name));
    if (entry.trigger)
        return found->second == kValueTypeTrigger && animator.SetTrigger(id) == kAnimatorParameterSuccess;
    const float value = std::strtof(entry.value.c_str(), nullptr);
    switch (found->second)
    {
        case kValueTypeFloat: return animator.SetFloat(id, value) == kAnimatorParameterSuccess;
        case kValueTypeInt: return animator.SetInteger(id, static_cast<int32_t>(value)) == kAnimatorParameterSuccess;
        default: return animator.SetBool(id, value != 0.0f || entry.value == "true") == kAnimatorParameterSuccess;
    }
}

// The script's entries for `frame` on every Animator.
void ApplyScript(const SharedData& shared, std::vector<RunAnimator*>& animators, int frame)
{
    for (const ScriptEntry& entry : shared.script)
        if (entry.frame == frame)
            for (RunAnimator* run : animators)
                if (!ApplyParameter(*run->animator, shared.controller, entry))
                    run->failed = true;
}

// One frame of every Animator as the player loop runs it: the frame clock, then the graphs' two
// phases of the frame (the state machines and the prepare step, then the evaluate step); then
// each one's bits.
void RunFrame(const SharedData& shared, std::vector<RunAnimator*>& animators, int frame)
{
    ApplyScript(shared, animators, frame);
    PlayableGraphManager& manager = GetPlayableGraphManager();
    manager.PrepareFrameUpdate();
    manager.EvaluatePhase(3);
    manager.EvaluatePhase(4);
    for (RunAnimator* run : animators)
    {
        const AnimatorEvaluation& evaluation = run->animator->GetEvaluation();
        Append(run->bits, run->animator->GetDeltaPosition());
        Append(run->bits, run->animator->GetDeltaRotation());
        Append(run->bits, evaluation.m_Scratch->m_AvatarX);
        Append(run->bits, evaluation.m_Scratch->m_Pivot);
        Append(run->bits, *evaluation.m_PoseMemory->humanPose);
    }
}

std::string EventText(const NamedClipEvent& event)
{
    char text[64];
    std::snprintf(text, sizeof text, "(float=%g int=%d string=", double(event.floatParameter), event.intParameter);
    return event.name + text + (event.stringParameter.empty() ? "-" : event.stringParameter) + ")";
}

// The events the base layer's weighted clips passed from `from` to `to` (normalized state times;
// the state's clips are as long as the state), across as many loops as the span covers.
void PassedEvents(const SharedData& shared, const Animator& animator, float from, float to, std::string& fired)
{
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    if (!animator.GetAnimatorClipInfo(0, true, clips))
        return;
    for (const AnimatorClipInfo& info : clips)
    {
        if (!(info.weight > 0.0f))
            continue;
        for (size_t c = 0; c < shared.events.size(); ++c)
        {
            const AnimationClip* clip = shared.assets->Clip(c);
            if (clip->GetInstanceID() != info.instanceID || clip->GetMuscleClip() == nullptr)
                continue;
            const ClipMuscleConstant& constant = *clip->GetMuscleClip();
            const float length = constant.m_StopTime - constant.m_StartTime;
            const float start = from * length, stop = to * length;
            if (!(length > 0.0f) || !(stop > start))
                continue;
            for (const NamedClipEvent& event : shared.events[c])
            {
                const float first = constant.m_LoopTime ? std::floor((start - event.time) / length) + 1.0f : 0.0f;
                for (float loop = first;; loop += 1.0f)
                {
                    const float at = event.time + loop * length;
                    if (at > stop)
                        break;
                    if (at > start)
                        fired += (fired.empty() ? "" : ",") + EventText(event);
                    if (!constant.m_LoopTime)
                        break;
                }
            }
        }
    }
}

int RunScenario(SharedData& shared)
{
    std::vector<NamedCurveClipDescription> clips;
    for (uint32_t i = 0; i < shared.controller.clipPaths.size(); ++i)
    {
        NamedCurveClipDescription clip;
        clip.name = shared.controller.clipPaths[i];
        if (!ReadNamedCurveClip(shared.controller.clipPaths[i].c_str(), clip.curves, clip.loop, shared.events[i]))
            return 1;
        clips.push_back(clip);
    }
    shared.assets = std::make_unique<NamedCurveController>(shared.controller.build, clips, "Scenario");
    if (shared.assets->Controller() == nullptr)
    {
        std::fprintf(stderr, "animator-run: %s\n", shared.assets->Error().c_str());
        return 1;
    }
    if (!ValidateControllerConstant(shared.assets->Constant(), uint32_t(clips.size()), shared.scenario.controller.c_str()))
        return 1;

    // The reference: one Animator without a job queue, printed frame by frame.
    auto reference = std::make_unique<RunAnimator>();
    if (!MakeAnimator(shared, *reference))
        return 1;
    std::printf("rig=%s scale=%.4f\n", shared.scenario.rig.empty() ? "procedural" : shared.rig.name.c_str(),
        double(reference->animator->GetHumanScale()));
    std::vector<RunAnimator*> alone{reference.get()};
    Vector3f sum(0.0f, 0.0f, 0.0f);
    for (int frame = 0; frame < shared.scenario.steps; ++frame)
    {
        const AnimatorStateInfoRecord before = reference->animator->GetAnimatorStateInfo(0, 0);
        RunFrame(shared, alone, frame);
        if (reference->failed)
        {
            std::fprintf(stderr, "animator-run: f=%d: a script entry names no parameter of its type\n", frame);
            return 1;
        }
        const AnimatorStateInfoRecord after = reference->animator->GetAnimatorStateInfo(0, 0);
        // A state entered this frame played from its start.
        const float from = before.fullPathHash == after.fullPathHash ? before.normalizedTime : 0.0f;
        std::string fired;
        PassedEvents(shared, *reference->animator, from, after.normalizedTime, fired);
        sum += reference->animator->GetDeltaPosition();
        std::string state = "?";
        for (size_t s = 0; s < shared.controller.stateNames.size(); ++s)
            if (shared.controller.build.stateMachines[0].states[s].state.fullPathId == uint32_t(after.fullPathHash))
                state = shared.controller.stateNames[s];
        std::printf("f=%d state=%s delta=(%.4f,%.4f,%.4f) events=%s\n", frame, state.c_str(), double(sum.x), double(sum.y),
            double(sum.z), fired.empty() ? "-" : fired.c_str());
    }

    // The copies, together through the update's waves, from the same start, alone in the scene.
    const std::vector<uint8_t> referenceBits = reference->bits;
    reference.reset();
    std::vector<std::unique_ptr<RunAnimator>> copies;
    std::vector<RunAnimator*> together;
    for (int i = 0; i < shared.scenario.copies; ++i)
    {
        copies.push_back(std::make_unique<RunAnimator>());
        if (!MakeAnimator(shared, *copies.back()))
            return 1;
        together.push_back(copies.back().get());
    }
    if (shared.scenario.jobs > 0)
        CreateJobQueue("Animator Run Jobs", "Animator Run Worker", shared.scenario.jobs);
    for (int frame = 0; frame < shared.scenario.steps; ++frame)
        RunFrame(shared, together, frame);
    if (shared.scenario.jobs > 0)
        DestroyJobQueue();
    bool identical = true;
    for (const RunAnimator* run : together)
        identical = identical && !run->failed && run->bits == referenceBits;
    std::printf("animators=%d identical=%s\n", shared.scenario.copies, identical ? "yes" : "no");
    return 0;
}
} // namespace

int AnimatorRun(const char* scenarioPath)
{
    SharedData shared;
    if (!ReadScenario(scenarioPath, shared.scenario) || !ReadTextController(shared.scenario.controller.c_str(), shared.controller) ||
        (!shared.scenario.script.empty() && !ReadParameterScript(shared.scenario.script.c_str(), shared.script)) ||
        (!shared.scenario.rig.empty() && !ReadRig(shared.scenario.rig.c_str(), shared.rig, "animator-run")))
        return 1;
    shared.events.resize(shared.controller.clipPaths.size());
    AnimatorRunScene scene(shared.scenario.dt);
    const int status = RunScenario(shared);
    shared.assets.reset();
    return status;
}
