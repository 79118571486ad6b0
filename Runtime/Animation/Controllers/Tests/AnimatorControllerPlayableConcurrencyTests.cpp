// A hundred Animators each playing the two-layer controller through its playable: the update on
// the main thread, then the Animator's two passes as one job per Animator on 0, 1, 3 and 7
// workers. The output values and root motion equal the inline run bit for bit, the lazy
// allocation on the workers included, and the passes free their "TempJobAlloc" blocks.
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationPlayables/AnimationPlayableAllocator.h"
#include "Runtime/Animation/AnimationPlayables/Tests/StreamedTestClip.h"
#include "Runtime/Animation/Avatar/AnimationNodeOutput.h"
#include "Runtime/Animation/Avatar/AvatarMemory.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Controllers/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Controllers/Tests/MainControllerFixture.h"
#include "Runtime/Animation/Controllers/Tests/TestAnimatorController.h"
#include "Runtime/Animation/StateMachine/ControllerConstant.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Playables/Graph/FrameData.h"
#include "Runtime/Playables/Graph/PlayableTraversal.h"
#include "Runtime/Playables/Graph/Tests/PlayablesTestScope.h"

namespace AnimatorControllerPlayableConcurrencyTest
{
constexpr uint32_t kAnimators = 100;
// The id Build passes to SetFloat, so each playable gets a speed of its own.
constexpr uint32_t kSpeed = 0xCEE7D1F2u;

// One Animator's share of the work. The job points at the entry, settings, input, memory, output
// and results of this same object, and the settings point at allOutputs, so the object must not
// move once Build has filled it; that is why the crowd holds it by unique_ptr.
struct ControllerAnimator
{
    AnimatorControllerPlayable* playable = nullptr;
    AvatarOutput output;
    AvatarInput input;
    AvatarMemory memory;
    AnimatorRootMotionResults results;
    bool allOutputs = false;
    AnimatorEvaluationSettings settings;
    AnimatorOutputEntry entry;
    AnimatorOutputJob job;
};

// What the hundred Animators share, and the Animators themselves. The set points into the clips
// vector and the asset points at the bindings and at the built controller's constant, so a crowd
// must stay in place between Build and Release. The allocator comes first, so it is destroyed
// after the members that follow it.
struct Crowd
{
    LabelBlobAllocator blobs{kMemAnimation};
    StreamedTestClip clip;
    // The controller's three clips all play the streamed test clip.
    std::vector<AnimationSetClip> clips;
    AnimationSet set;
    AnimationSetBindings bindings;
    std::unique_ptr<BuiltController> controller;
    TestAnimatorController* asset = nullptr;
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    std::vector<std::unique_ptr<ControllerAnimator>> animators;
};

// Runs both passes of one Animator, root motion first and then the pose. The index selects the
// Animator, so two jobs of one batch do not write to the same job record, memory or output.
void EvaluateJob(void* data, unsigned index)
{
    ControllerAnimator& animator = *static_cast<Crowd*>(data)->animators[index];
    AnimatorEvaluateRootMotionOutputs(animator.job);
    AnimatorEvaluatePoseOutputs(animator.job);
}

void Build(Crowd& crowd, PlayableGraph& graph)
{
    const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypePosition, kValueTypeQuaternion,
        kValueTypeScale, kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeFloat, kValueTypeInt};
    crowd.constant = CreateValueArrayConstantFromTypes(types, 12, crowd.blobs);
    // The first nine values are three transforms of position, rotation and scale, and the three
    // parts of a transform share an ID: i = 0 to 2 give 1000, 3 to 5 give 1001, 6 to 8 give 1002.
    // The last three have IDs of their own, 2009 to 2011.
    for (uint32_t i = 0; i < 12; ++i)
        crowd.constant->m_ValueArray[i].m_ID = i < 9 ? 1000 + i / 3 : 2000 + i;
    crowd.defaults = CreateValueArray(*crowd.constant, crowd.blobs);
    crowd.clips.assign(3, crowd.clip.setClip);
    crowd.set.m_ClipCount = 3;
    crowd.set.m_Clips = crowd.clips.data();
    crowd.set.m_ValueConstant = crowd.constant;
    crowd.bindings.curveMaps = &crowd.set;
    crowd.controller = std::make_unique<BuiltController>(MainController(), crowd.blobs);
    crowd.asset = static_cast<TestAnimatorController*>(CreateObjectOfType(TestAnimatorController::GetClassTypeRecord()));
    // The asset needs its constant and bindings before the loop below hands it to the playables,
    // which build their inner graphs from them.
    crowd.asset->m_Constant = &crowd.controller->Constant();
    crowd.asset->m_Bindings = &crowd.bindings;

    // The fixed seed gives Animator i the same speed in each round. Build runs anew for each
    // worker count, so a random seed would make the runs incomparable.
    std::mt19937 engine(181);
    std::uniform_real_distribution<float> speed(0.0f, 1.0f);
    for (uint32_t i = 0; i < kAnimators; ++i)
    {
        crowd.animators.push_back(std::make_unique<ControllerAnimator>());
        ControllerAnimator& a = *crowd.animators.back();
        a.playable = CreatePlayable<AnimatorControllerPlayable>(graph);
        a.playable->SetAnimatorController(crowd.asset);
        a.playable->Parameters().SetFloat(kSpeed, speed(engine));
        AvatarOutputCreateValues(a.output, true, *crowd.constant, crowd.blobs);
        a.input.deltaTime = 1.0f / 30.0f;
        a.settings.values = crowd.constant;
        a.settings.defaultValues = crowd.defaults;
        // Index 0 in each of the position, rotation and scale arrays is the transform with ID
        // 1000, which therefore serves as the root.
        a.settings.rootPositionIndex = 0;
        a.settings.rootRotationIndex = 0;
        a.settings.rootScaleIndex = 0;
        a.settings.rootTransform = true;
        a.settings.hasRootMotion = true;
        a.settings.allOutputs = &a.allOutputs;
        PlayableHandle handle = a.playable->Handle();
        // The entry keeps a pointer to the slot's current version beside a copy of the version the
        // handle had here, so the two can be compared when the passes run.
        a.entry = AnimatorOutputEntry{1.0f, a.playable, reinterpret_cast<const uint32_t*>(&handle.m_Slot->m_Version), handle.m_Version};
        a.job.outputs = &a.entry;
        a.job.outputCount = 1;
        a.job.settings = &a.settings;
        a.job.input = &a.input;
        a.job.memory = &a.memory;
        a.job.output = &a.output;
        a.job.results = &a.results;
    }
}

// Gives back by hand what Build took from the allocator. The asset is destroyed before the
// controller whose constant it points at, and the value constant goes last because the outputs and
// defaults were laid out from it.
void Release(Crowd& crowd)
{
    for (auto& a : crowd.animators)
        AvatarOutputDestroyValues(&a->output, crowd.blobs);
    crowd.animators.clear();
    DestroyObjectInstance(crowd.asset);
    crowd.controller.reset();
    BlobFree(crowd.defaults, crowd.blobs);
    DestroyValueArrayConstant(crowd.constant, crowd.blobs);
}

TEST(AnimatorControllerPlayableConcurrency, PassesAsJobsGiveTheInlineBits)
{
    SetUpControllerObjectModel();
    // Both baselines are read after the object model is up, so its own allocations do not count as
    // leaks.
    const int64_t tempJobBytes = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
    const int64_t animationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
    std::vector<uint8_t> inlineBits;
    // The count 0 must come first: that round creates no job queue and fills inlineBits, which the
    // later rounds are compared with.
    for (int32_t workers : {0, 1, 3, 7})
    {
        {
            PlayablesTestScope scope;
            PlayableGraph& graph = scope.NewGraph();
            Crowd crowd;
            Build(crowd, graph);
            if (workers > 0)
                CreateJobQueue("Controller Playable Test Jobs", "Controller Playable Worker", workers);
            std::vector<uint8_t> bits;
            // Appends the raw bytes of a value, so the comparison is by bits: 0.0 and -0.0 would
            // differ, and a NaN would equal itself.
            auto add = [&bits](const auto& value) {
                const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
                bits.insert(bits.end(), at, at + sizeof(value));
            };
            for (int frame = 0; frame < 8; ++frame)
            {
                // The update stays on the main thread; the passes run on the workers.
                FrameData data;
                data.m_DeltaTime = 0.07;
                for (auto& a : crowd.animators)
                {
                    PlayableTraversalContext context;
                    context.m_FrameData = &data;
                    context.m_Playable = a->playable;
                    a->playable->PrepareFrame(context);
                    a->playable->AdvanceFirstEvaluation();
                }
                JobFence fence;
                ScheduleJobForEach(fence, EvaluateJob, &crowd, kAnimators);
                // The outputs may be read only after the fence is synced; until then workers can
                // still be writing them. The next frame's update relies on this as well.
                SyncFence(fence);
                // Results are gathered in Animator order on this thread, so the bytes do not
                // depend on which worker finished first.
                for (const auto& a : crowd.animators)
                {
                    const ValueArray& values = *a->output.values;
                    for (uint32_t p = 0; p < values.m_Positions.size(); ++p)
                        add(values.m_Positions[p]);
                    for (uint32_t f = 0; f < values.m_Floats.size(); ++f)
                        add(values.m_Floats[f]);
                    add(a->output.rootMotion->motionX);
                    add(a->results);
                }
            }
            if (workers > 0)
                DestroyJobQueue();
            if (workers == 0)
            {
                inlineBits = bits;
                // Without this check, runs that all left the default values in place would agree
                // with each other and the test would prove nothing.
                EXPECT_NE(crowd.animators[0]->output.values->m_Positions[1].x, 0.0f) << "the clips played";
            }
            else
            {
                EXPECT_TRUE(bits == inlineBits) << workers << " workers differ from the inline run";
            }
            // Checked before Release, so the temporary blocks must have been freed by the passes
            // themselves and not by the clean-up.
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), tempJobBytes) << workers << " workers";
            Release(crowd);
        }
        // Stands outside the inner block because the scope, and with it the graph and its
        // playables, is destroyed only at that closing brace.
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), animationBytes) << workers << " workers: the graph's memory went";
    }
    TearDownObjectModelForTest();
}
} // namespace AnimatorControllerPlayableConcurrencyTest
