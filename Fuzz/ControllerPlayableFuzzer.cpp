// The controller playable driven by a script of untrusted commands over a fixture controller (the
// main two-layer controller, with or without its synchronised layer affecting timing): parameter
// sets and resets by ID and by name, Play and CrossFade with any layer, state hash and time, layer
// weights, the controller replaced by another, by none or by itself, frame steps of any length
// (NaN, negative and infinite included) and the queries a script may make between them. All of it
// runs inline on one thread.
// Checked on every input:
// - nothing is read or written outside the controller memory and nothing hangs;
// - every message logged is one of the refusals the playable reports;
// - "Director", "Animation" and "TempJobAlloc" are back where they started once the graph is gone.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/ControllerPlayableParameters.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerMemory.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kSpeed = 0xCEE7D1F2u;
constexpr uint32_t kJump = 0x0781A928u;
// Together with reader.AtEnd() this bounds the command loop: a command takes at least its own
// selector byte, and whatever follows the 512th command stays unread.
constexpr size_t kMaxCommands = 512;

// The first byte chooses the kind of number. Below 100 it takes one of the ten special values, ten
// byte values to each; from 100 to 159 four raw bytes become the float, so any bit pattern can
// appear; from 160 up, one more byte gives a tame value from -4 to just under 4 in steps of 1/32.
// A second byte of 144 gives (144 - 128) / 32 = 0.5.
float Drawn(FuzzByteReader& reader)
{
    static const float kSpecial[] = {0.0f, 1.0f, -1.0f, kNaN, 0.5f, kInfinity, -kInfinity, 0.016f, 1e30f, -0.25f};
    const uint8_t pick = reader.Byte();
    if (pick < 100)
        return kSpecial[pick % 10];
    float value;
    if (pick < 160)
    {
        reader.Fill(&value, sizeof(value));
        return value;
    }
    return (float(reader.Byte()) - 128.0f) / 32.0f;
}

// The fixture has two layers, so 0 and 1 name real ones and the other listed values lie outside on
// either side. Bytes from 200 up, 56 of the 256, read a full 32-bit index instead.
int32_t Layer(FuzzByteReader& reader)
{
    static const int32_t kLayers[] = {0, 1, -1, 2, -2, 1000, std::numeric_limits<int32_t>::min()};
    const uint8_t pick = reader.Byte();
    return pick < 200 ? kLayers[pick % 7] : reader.I32();
}

uint32_t StateHash(FuzzByteReader& reader)
{
    // The fixture's state names and full paths, its selectors, zero and anything else.
    static const uint32_t kHashes[] = {101, 102, 103, 201, 301, 302, 0, 0xFFFFFFFFu};
    const uint8_t pick = reader.Byte();
    return pick < 200 ? kHashes[pick % 8] : reader.U32();
}

uint32_t ParameterID(FuzzByteReader& reader)
{
    static const uint32_t kIDs[] = {kSpeed, 11, 12, kJump, 0, 13};
    const uint8_t pick = reader.Byte();
    return pick < 200 ? kIDs[pick % 6] : reader.U32();
}

// Goes through ControllerParameterID as a caller with a name would, using real names, near misses
// that differ in case or by a trailing space, and short arbitrary bytes.
uint32_t ParameterIDByName(FuzzByteReader& reader)
{
    static const char* const kNames[] = {"Speed", "Jump", "speed", "", "Speed "};
    const uint8_t pick = reader.Byte();
    if (pick < 200)
    {
        const char* name = kNames[pick % 5];
        return ControllerParameterID(name, std::strlen(name));
    }
    char name[8];
    // The remainder keeps the length between 0 and 7, so Fill stays inside the eight bytes. No
    // terminator is needed because the length is passed along, and the bytes may themselves hold a
    // NUL.
    const size_t length = reader.Byte() % sizeof(name);
    reader.Fill(name, length);
    return ControllerParameterID(name, length);
}

// Matches only the start of a message, since the rest carries values that vary with the input;
// rfind with position 0 looks nowhere else. A refusal that is added or reworded in the playable
// needs its prefix here, or the check at the end of RunScript fails.
bool IsPlayableRefusal(const std::string& message)
{
    static const char* const kPrefixes[] = {"Invalid Layer Index '", "Animator.GotoState: State could not be found",
        "Animator.GotoState: Cannot find statemachine", "Calling Animator.GotoState on Synchronize layer",
        "Parameter type '", "Parameter '", "Animator has not been initialized.",
        "The recorded animator controller memory does not match the playing controller", "The Animator Controller ("};
    for (const char* prefix : kPrefixes)
        if (message.rfind(prefix, 0) == 0)
            return true;
    return false;
}

bool WorldPlaying() { return true; }
// The manager is told that no time passes, so the frame lengths the playable sees are those the
// script hands to Step.
float NoTime() { return 0.0f; }
float FixedStep() { return 0.02f; }

// What every input reuses: the object model, made once.
struct ControllerPlayableFuzzState
{
    ControllerPlayableFuzzState()
    {
        SetUpObjectModelForTest();
        GetMessageHandlerTable().Build();
    }
};

// Built on the first call and never deleted, so no destructor runs at exit. The entry point calls
// it before taking its memory baselines, which keeps these lasting allocations out of the
// comparison.
ControllerPlayableFuzzState& FuzzState()
{
    static ControllerPlayableFuzzState* state = new ControllerPlayableFuzzState;
    return *state;
}

// A graph manager of the input's own, current while it lives.
class FuzzGraphScope
{
public:
    FuzzGraphScope()
    {
        // The manager's own block is charged to kMemDirector, so it takes part in the balance
        // checked after the run.
        void* block = AllocateMemory(sizeof(PlayableGraphManager), alignof(PlayableGraphManager), kMemDirector);
        m_Manager = new (block) PlayableGraphManager();
        PlayableManagerEnvironment environment;
        environment.m_IsWorldPlaying = &WorldPlaying;
        environment.m_IsRenderingEnabled = &WorldPlaying;
        environment.m_IsDeviceValid = &WorldPlaying;
        environment.m_DeltaTime = &NoTime;
        environment.m_UnscaledDeltaTime = &NoTime;
        environment.m_FixedDeltaTime = &FixedStep;
        m_Manager->SetEnvironment(environment);
        m_Previous = SetCurrentPlayableGraphManager(m_Manager);
        m_Graph = m_Manager->CreateGraphRecord();
    }
    // The graph is destroyed and the graph commands are processed while the manager is still
    // alive. The manager was made by placement new, so its destructor is called by hand and the
    // block is then freed under the label it was allocated with.
    ~FuzzGraphScope()
    {
        m_Manager->DestroyGraph(m_Graph->Handle());
        m_Manager->ProcessGraphCommands();
        m_Manager->~PlayableGraphManager();
        FreeMemory(m_Manager, kMemDirector);
        SetCurrentPlayableGraphManager(m_Previous);
    }
    // A copy would destroy the same graph and free the same manager a second time.
    FuzzGraphScope(const FuzzGraphScope&) = delete;
    FuzzGraphScope& operator=(const FuzzGraphScope&) = delete;

    PlayableGraph& Graph() { return *m_Graph; }

private:
    PlayableGraphManager* m_Manager = nullptr;
    PlayableGraphManager* m_Previous = nullptr;
    PlayableGraph* m_Graph = nullptr;
};

// Drives the playable directly with a hand-made frame rather than through the manager. The frame
// and the context live on this stack, so their addresses hold only until Step returns.
void Step(AnimatorControllerPlayable& playable, float deltaTime)
{
    FrameData frame;
    frame.m_DeltaTime = deltaTime;
    PlayableTraversalContext context;
    context.m_FrameData = &frame;
    context.m_Playable = &playable;
    playable.PrepareFrame(context);
    playable.AdvanceFirstEvaluation();
}

void Query(AnimatorControllerPlayable& playable, FuzzByteReader& reader)
{
    // Drawn before the query is chosen, so even the parameter queries, which have no use for a
    // layer, consume its bytes.
    const int32_t layer = Layer(reader);
    switch (reader.Byte() % 8)
    {
        case 0:
            (void)playable.GetLayerCount();
            (void)playable.GetLayerWeight(layer);
            (void)playable.IsInTransition(layer);
            break;
        case 1:
        {
            // The second argument runs from -1 to 2, which includes values below and above the
            // usual pair: a byte of 4 gives 0 - 1 = -1 and a byte of 7 gives 3 - 1 = 2.
            AnimatorStateInfoRecord info;
            (void)playable.GetAnimatorStateInfo(layer, int32_t(reader.Byte() % 4) - 1, info);
            break;
        }
        case 2:
        {
            AnimatorTransitionInfoRecord info;
            (void)playable.GetAnimatorTransitionInfo(layer, info);
            break;
        }
        case 3:
        {
            const bool current = (reader.Byte() & 1) != 0;
            // Taken with the same layer and flag as the list below and with no step between them,
            // so the two results describe the same moment and can be compared.
            const int32_t count = playable.GetAnimatorClipInfoCount(layer, current);
            dynamic_array<AnimatorClipInfo> clips;
            if (playable.GetAnimatorClipInfo(layer, current, clips))
            {
                // The count takes every weighted input; the infos only those playing a clip asset.
                QUELT_FUZZ_CHECK(int32_t(clips.size()) <= count, "more clip infos than weighted clips");
            }
            break;
        }
        case 4:
            (void)playable.GetStateName(layer, (reader.Byte() & 1) != 0);
            (void)playable.ResolveHash(StateHash(reader));
            break;
        case 5:
            (void)playable.HasState(layer, StateHash(reader));
            (void)playable.GetLayerName(layer);
            break;
        case 6:
        {
            const ControllerPlayableParameters parameters = playable.Parameters();
            (void)parameters.GetParameters();
            float value = 0.0f;
            (void)parameters.GetFloat(ParameterID(reader), value);
            break;
        }
        default:
        {
            const ControllerPlayableParameters parameters = playable.Parameters();
            int32_t integer = 0;
            bool flag = false;
            (void)parameters.GetInteger(ParameterID(reader), integer);
            (void)parameters.GetBool(ParameterID(reader), flag);
            (void)parameters.IsParameterControlledByCurve(ParameterID(reader));
            break;
        }
    }
}

// One byte decides two things: its top bit whether the ID comes from a name, and its remainder by
// 6 which operation runs. A byte of 0x80 is 128, and 128 % 6 = 2, so it sets a bool by name.
void SetParameter(AnimatorControllerPlayable& playable, FuzzByteReader& reader)
{
    const uint8_t how = reader.Byte();
    const uint32_t id = (how & 0x80) != 0 ? ParameterIDByName(reader) : ParameterID(reader);
    ControllerPlayableParameters parameters = playable.Parameters();
    uint32_t status = 0;
    switch (how % 6)
    {
        case 0: status = parameters.SetFloat(id, Drawn(reader)); break;
        case 1: status = parameters.SetInteger(id, reader.I32()); break;
        case 2: status = parameters.SetBool(id, (reader.Byte() & 1) != 0); break;
        case 3: status = parameters.SetTrigger(id); break;
        case 4: status = parameters.ResetTrigger(id); break;
        default: status = parameters.IsParameterControlledByCurve(id); break;
    }
    // A refused operation is passed on to the reporting call too, so that whatever it logs is held
    // against IsPlayableRefusal.
    if (status != kParameterDone)
        parameters.ReportParameterError(status, id);
}

// The first byte shapes the fixture and the rest are commands. The allocator, bindings and built
// controllers are declared ahead of the objects that point at them, and must outlive both the
// graph and those objects.
void RunScript(const uint8_t* data, size_t size)
{
    FuzzByteReader reader(data, size);
    LabelBlobAllocator blobs{kMemAnimation};
    const uint8_t setup = reader.Byte();
    ControllerBuild build = MainController();
    build.layers[1].syncedAffectsTiming = (setup & 1) != 0;
    // Bits 1 and 2 swap ordinary clip values for a zero and a negative one. A setup byte of 6
    // gives 1.0, 0.0 and -1.0 and, with bit 0 clear, leaves the synchronised layer without effect
    // on timing.
    TestClips clips(blobs, {1.0f, (setup & 2) != 0 ? 0.0f : 0.8f, (setup & 4) != 0 ? -1.0f : 1.25f});
    AnimationSetBindings bindings;
    bindings.curveMaps = clips.set;
    BuiltController built(build, blobs);
    // Another controller of the same shape, whose memory a playback of this one must refuse.
    ControllerBuild otherBuild = MainController();
    // Without its last layer this controller has one layer fewer than the fixture, which is what
    // sets its memory apart.
    otherBuild.layers.pop_back();
    BuiltController other(otherBuild, blobs);

    std::vector<Object*> objects;
    // The controller stores plain pointers to the constant and to the shared bindings and owns
    // neither. Each one made is also recorded in objects, which the loop at the end of RunScript
    // uses to destroy them.
    const auto makeController = [&objects, &bindings](const ControllerConstant* constant) {
        auto* controller = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(controller != nullptr, "a controller could not be made");
        controller->m_Constant = constant;
        controller->m_Bindings = &bindings;
        objects.push_back(controller);
        return controller;
    };
    TestAnimatorController* controllers[] = {makeController(&built.Constant()), makeController(&other.Constant()),
        makeController(nullptr)};

    {
        // Opened before the graph, so messages from creating the playable and giving it its
        // controller are captured as well.
        LogCapture log;
        FuzzGraphScope scope;
        AnimatorControllerPlayable& playable = *CreatePlayable<AnimatorControllerPlayable>(scope.Graph());
        playable.SetAnimatorController(controllers[0]);
        for (size_t command = 0; command < kMaxCommands && !reader.AtEnd(); ++command)
        {
            switch (reader.Byte() % 9)
            {
                case 0:
                case 1:
                    SetParameter(playable, reader);
                    break;
                case 2:
                {
                    // Each draw is its own statement, which fixes the order in which the bytes are
                    // read; C++ leaves the order of arguments within one call open.
                    const int32_t layer = Layer(reader);
                    const uint32_t hash = StateHash(reader);
                    const float time = Drawn(reader);
                    const float duration = Drawn(reader);
                    const float transitionTime = Drawn(reader);
                    if ((reader.Byte() & 1) != 0)
                        playable.PlayOrCrossFadeInFixedTime(layer, hash, time, duration, transitionTime);
                    else
                        playable.PlayOrCrossFade(layer, hash, time, duration, transitionTime);
                    break;
                }
                case 3:
                    playable.SetLayerWeight(Layer(reader), Drawn(reader));
                    break;
                case 4:
                case 5:
                    Step(playable, Drawn(reader));
                    break;
                case 6:
                    Query(playable, reader);
                    break;
                case 7:
                    // The controller replaced: by the fixture again, by another, or by one without data.
                    playable.ReplaceAnimatorController(controllers[reader.Byte() % 3]);
                    break;
                default:
                {
                    // A recording of either controller played back into this one.
                    const bool own = (reader.Byte() & 1) != 0;
                    // The recording lives for this command only, so the playable must be finished
                    // with it when the playback call returns. After a replacement the fixture's
                    // recording may no longer be the one that matches what is playing.
                    ControllerMemory* recorded = CreateControllerMemory((own ? built : other).Constant(), blobs);
                    QUELT_FUZZ_CHECK(recorded != nullptr, "a controller memory could not be made");
                    if (playable.MakeControllerMemoryContiguous())
                        (void)playable.SetPlaybackControllerMemory(*recorded);
                    DestroyControllerMemory(recorded, blobs);
                    break;
                }
            }
        }
        for (const CapturedLogEntry& entry : log.Entries())
            QUELT_FUZZ_CHECK(IsPlayableRefusal(entry.message), ("an unexpected message: " + entry.message).c_str());
    }
    // Runs after the block above has closed, so the graph and its playable are gone before the
    // controllers they used.
    for (Object* object : objects)
        DestroyObjectInstance(object);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState();
    // Taken per label, so a failed check tells which kind of memory was kept. RunScript holds
    // everything in locals, and its return is the point where all three counts must match again.
    const int64_t animationBefore = GetMemoryLabelLiveBytes(kMemAnimation);
    const int64_t directorBefore = GetMemoryLabelLiveBytes(kMemDirector);
    const int64_t tempJobBefore = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    RunScript(data, size);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAnimation) == animationBefore, "Animation memory was left behind");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemDirector) == directorBefore, "Director memory was left behind");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == tempJobBefore, "TempJobAlloc memory was left behind");
    return 0;
}
