// The Animators' whole frame update (the graphs' state-machine step, then both job-wave steps of
// Animator::UpdateAnimators) over real Animator components, each on its own 50-bone rig (five
// chains of ten bones) playing one controller of two layers: layer 0 a 1D blend tree over two
// clips on a float parameter, layer 1 a third clip at weight 0.5. Each clip moves all 50 bones'
// positions (150 streamed curves, two keys each), bound through the clips' transform bindings.
//
// - 500 Animators: inline (no global job queue, every wave on the calling thread) and on 1, 3 and
//   7 workers ("speedup" against the inline run, aim near-linear; "serial_share", the share of
//   the frame that does not shrink with more workers, estimated from the 1- and N-worker times
//   by Amdahl's law, aim at most 0.1).
// - 1000 Animators against the straight loop of the playables' benchmarks extended by the same
//   Transform writes: the same three clip samples per Animator, the same blend by hand, the 50
//   positions written and the changes delivered ("BM_AnimatorFrame1000 / BM_AnimatorStraightLoop",
//   aim at most 1.5).
// - The heap allocations of one frame after warm-up, any thread, outside "TempAlloc" and
//   "TempJobAlloc" ("allocations_per_frame", aim 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Benchmarks/AnimatorBenchWorld.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstantTransfer.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Clips/Tests/StoredMuscleClip.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"

namespace
{
constexpr uint32_t kFrameBenchChains = 5;
constexpr uint32_t kFrameBenchChainLength = 10;
constexpr uint32_t kFrameBenchBones = kFrameBenchChains * kFrameBenchChainLength;
constexpr uint32_t kFrameBenchCurves = kFrameBenchBones * 3;
constexpr uint32_t kFrameBenchBlendId = 7001;
constexpr float kFrameBenchLayerWeight = 0.5f;
constexpr double kFrameBenchDelta = kAnimatorBenchDelta;

std::string FrameBenchBoneName(uint32_t chain, uint32_t link)
{
    // Appended piece by piece: g++ 12 -O3 sees a false overlap in "B" + to_string (-Werror=restrict).
    std::string name("B");
    name += std::to_string(chain);
    name += '_';
    name += std::to_string(link);
    return name;
}

// The path of a bone below the rig's root ("B0_0/B0_1/...").
std::string FrameBenchBonePath(uint32_t bone)
{
    const uint32_t chain = bone / kFrameBenchChainLength, link = bone % kFrameBenchChainLength;
    std::string path;
    for (uint32_t l = 0; l <= link; ++l)
    {
        if (l != 0)
            path += '/';
        path += FrameBenchBoneName(chain, l);
    }
    return path;
}

// Bone b, component k moves from seed·(3b+k) at 0 s to seed + 3b+k at 1 s.
float FrameBenchKey0(float seed, uint32_t curve)
{
    return seed * float(curve);
}
float FrameBenchKey1(float seed, uint32_t curve)
{
    return seed + float(curve) * 0.01f;
}

AnimationClip* MakeFrameBenchClip(const char* name, float seed)
{
    StoredMuscleClip stored;
    Clip* curves = CreateClip(stored.blobs);
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(kFrameBenchCurves, kFrameBenchCurves * 2);
    for (uint32_t c = 0; c < kFrameBenchCurves; ++c)
    {
        AnimationCurveFloat curve;
        curve.GetKeys().push_back(Keyframe<float>(0.0f, FrameBenchKey0(seed, c), 1.0f, 1.0f));
        curve.GetKeys().push_back(Keyframe<float>(1.0f, FrameBenchKey1(seed, c), 0.0f, 0.0f));
        curve.InvalidateCache();
        AddStreamedFloatCurve(*builder, int32_t(c), curve);
    }
    WriteStreamedClip(*builder, curves->m_StreamedClip, stored.blobs);
    DestroyStreamedClipBuilder(builder);
    stored.muscle->m_Clip.Set(curves);
    stored.muscle->m_StartTime = 0.0f;
    stored.muscle->m_StopTime = 1.0f;
    stored.muscle->m_LoopTime = true;
    AllocateBlobArray(stored.muscle->m_ValueArrayDelta, kFrameBenchCurves, stored.blobs);
    for (uint32_t b = 0; b < kFrameBenchBones; ++b)
    {
        const std::string path = FrameBenchBonePath(b);
        GenericBinding binding;
        binding.path = Crc32End(Crc32Update(Crc32Begin(), path.data(), path.size()));
        binding.attribute = 1;
        binding.typeID = kClipTransformClassID;
        stored.bindings.genericBindings.push_back(binding);
    }
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    clip->SetName(name);
    clip->SetLegacy(false);
    StoredObject object = StoreObject(stored);
    ReadTypeChecked(object.tree, object.bytes, *clip, 0, nullptr, "AnimationClip");
    return clip;
}

// Layer 0: a 1D tree on the blend parameter over clips 0 and 1 (thresholds 0 and 1); layer 1:
// clip 2, weight 0.5, overriding.
ControllerBuild FrameBenchController()
{
    ControllerBuild build;
    build.parameters = {{kFrameBenchBlendId, kValueTypeFloat, 0.5f}};
    StateMachineBuild base;
    StateBuild move;
    move.name = "Move";
    move.state.nameId = 301;
    move.state.fullPathId = 401;
    move.state.loop = true;
    MotionDescription tree;
    NodeDescription root;
    root.parameterId = kFrameBenchBlendId;
    root.children = {1, 2};
    root.thresholds = {0.0f, 1.0f};
    NodeDescription walk, run;
    walk.clip = 0;
    run.clip = 1;
    tree.nodes = {root, walk, run};
    move.motions = {tree};
    base.states = {move};
    StateMachineBuild upper;
    StateBuild wave;
    wave.name = "Wave";
    wave.state.nameId = 302;
    wave.state.fullPathId = 402;
    wave.state.loop = true;
    wave.motions = {ClipMotion(2, 1.0f)};
    upper.states = {wave};
    build.stateMachines = {base, upper};
    LayerBuild layer0, layer1;
    layer0.stateMachine = 0;
    layer1.stateMachine = 1;
    layer1.defaultWeight = kFrameBenchLayerWeight;
    build.layers = {layer0, layer1};
    return build;
}

struct FrameBenchRig
{
    Animator* animator = nullptr;
    GameObject* root = nullptr;
    Transform* bones[kFrameBenchBones] = {};
    float blend = 0.5f;
    // The straight loop's own state.
    ClipSampleCache* caches[3] = {};
    std::vector<float> sampled[3];
};

// The object model, the animation module, the shared clips and controller, and the Animators.
struct FrameBenchScene
{
    AnimatorBenchWorld world;
    ChainedBlobAllocator blobs{kMemAnimation};
    std::unique_ptr<BuiltController> built;
    AnimatorController* controller = nullptr;
    AnimationClip* clips[3] = {};
    std::vector<std::unique_ptr<FrameBenchRig>> rigs;
    double clock = 0.0;

    FrameBenchScene()
    {
        const char* names[3] = {"Walk", "Run", "Wave"};
        for (uint32_t k = 0; k < 3; ++k)
            clips[k] = MakeFrameBenchClip(names[k], 0.1f * float(k + 1));
        built = std::make_unique<BuiltController>(FrameBenchController(), blobs);
        controller = static_cast<AnimatorController*>(CreateObjectOfType(AnimatorController::GetClassTypeRecord()));
        controller->SetName("Crowd");
        controller->SetControllerConstant(&built->Constant(), 0);
        for (AnimationClip* clip : clips)
            controller->EditAnimationClips().push_back(clip->GetInstanceID());
        controller->ApplyLoadedState(0);
    }

    ~FrameBenchScene()
    {
        for (auto& rig : rigs)
            DestroyGameObject(*rig->root);
        rigs.clear();
        controller->SetControllerConstant(nullptr, 0);
        DestroyObjectInstance(controller);
        built.reset();
        for (AnimationClip* clip : clips)
            DestroyObjectInstance(clip);
    }
    FrameBenchScene(const FrameBenchScene&) = delete;
    FrameBenchScene& operator=(const FrameBenchScene&) = delete;

    // Grows the crowd to `count` Animators: every Animator made plays in every later frame, so
    // the smaller crowd's benchmarks run first.
    void Resize(uint32_t count)
    {
        while (rigs.size() < count)
            rigs.push_back(MakeRig(uint32_t(rigs.size())));
    }

    std::unique_ptr<FrameBenchRig> MakeRig(uint32_t index)
    {
        auto rig = std::make_unique<FrameBenchRig>();
        rig->root = &CreateGameObject("Rig", {"Transform"});
        for (uint32_t chain = 0; chain < kFrameBenchChains; ++chain)
        {
            Transform* parent = rig->root->GetTransform();
            for (uint32_t link = 0; link < kFrameBenchChainLength; ++link)
            {
                GameObject& bone = CreateGameObject(FrameBenchBoneName(chain, link).c_str(), {"Transform"});
                bone.GetTransform()->SetParent(parent, 0);
                parent = bone.GetTransform();
                rig->bones[chain * kFrameBenchChainLength + link] = parent;
            }
        }
        rig->animator = static_cast<Animator*>(rig->root->AddComponentByName("Animator", nullptr));
        rig->animator->SetRuntimeAnimatorController(controller);
        rig->animator->Prepare();
        rig->blend = 0.2f + 0.6f * float(index % 17) / 17.0f;
        rig->animator->SetFloat(int32_t(kFrameBenchBlendId), rig->blend);
        for (uint32_t k = 0; k < 3; ++k)
        {
            rig->caches[k] = CreateClipSampleCache(*clips[k]->GetMuscleClip()->m_Clip, blobs);
            rig->sampled[k].resize(kFrameBenchCurves);
        }
        return rig;
    }

    uint32_t Count() const { return uint32_t(rigs.size()); }

    void Frame()
    {
        world.Frame();
        clock += kFrameBenchDelta;
    }

    // The peer's frame: what the Animators compute, by hand.
    void StraightLoopFrame()
    {
        const float t = float(std::fmod(clock, 1.0));
        for (uint32_t i = 0; i < Count(); ++i)
        {
            FrameBenchRig& rig = *rigs[i];
            for (uint32_t k = 0; k < 3; ++k)
                SampleClip(*clips[k]->GetMuscleClip()->m_Clip, t, *rig.caches[k], rig.sampled[k].data());
            const float w = rig.blend;
            for (uint32_t b = 0; b < kFrameBenchBones; ++b)
            {
                const float* p0 = &rig.sampled[0][b * 3];
                const float* p1 = &rig.sampled[1][b * 3];
                const float* p2 = &rig.sampled[2][b * 3];
                Vector3f p((1.0f - w) * p0[0] + w * p1[0], (1.0f - w) * p0[1] + w * p1[1], (1.0f - w) * p0[2] + w * p1[2]);
                p += (Vector3f(p2[0], p2[1], p2[2]) - p) * kFrameBenchLayerWeight;
                rig.bones[b]->WriteLocalPosition(p, 0);
            }
            rig.root->GetTransform()->DeliverPendingChanges();
        }
        clock += kFrameBenchDelta;
    }

    // The pose of the first rig's bones at clip time t, blended by hand from the keys.
    Vector3f ExpectedPosition(uint32_t bone, double t) const
    {
        const auto curve = [&](uint32_t k, uint32_t c) {
            const float seed = 0.1f * float(k + 1);
            AnimationCurveFloat keys;
            keys.GetKeys().push_back(Keyframe<float>(0.0f, FrameBenchKey0(seed, c), 1.0f, 1.0f));
            keys.GetKeys().push_back(Keyframe<float>(1.0f, FrameBenchKey1(seed, c), 0.0f, 0.0f));
            keys.InvalidateCache();
            return keys.Evaluate(float(std::fmod(t, 1.0)));
        };
        const float w = rigs[0]->blend;
        float p[3];
        for (uint32_t i = 0; i < 3; ++i)
        {
            const uint32_t c = bone * 3 + i;
            const float base = (1.0f - w) * curve(0, c) + w * curve(1, c);
            p[i] = base + (curve(2, c) - base) * kFrameBenchLayerWeight;
        }
        return Vector3f(p[0], p[1], p[2]);
    }

    // True when the last frame wrote the blended pose of layer 0's state time (both states last
    // 1 s and play in step). That time is a float of the whole time played, which over a run
    // keeps some 1e-5 s: at these curves' slopes a few 1e-4 of position, far below what a wrong
    // weight or a missed layer gives.
    bool WrotePose() const
    {
        AnimatorStateInfoRecord info{};
        if (!rigs[0]->animator->GetAnimatorStateInfo(0, 0, info))
            return false;
        const Vector3f written = rigs[0]->bones[kFrameBenchBones - 1]->GetLocalPosition();
        const Vector3f expected = ExpectedPosition(kFrameBenchBones - 1, double(info.normalizedTime));
        if (std::fabs(written.x - expected.x) + std::fabs(written.y - expected.y) + std::fabs(written.z - expected.z) < 1e-2f)
            return true;
        std::fprintf(stderr, "written (%g, %g, %g), expected (%g, %g, %g)\n", written.x, written.y, written.z, expected.x,
            expected.y, expected.z);
        return false;
    }
};

std::unique_ptr<FrameBenchScene> g_FrameBenchScene;

FrameBenchScene& TheFrameBenchScene()
{
    if (g_FrameBenchScene == nullptr)
        g_FrameBenchScene = std::make_unique<FrameBenchScene>();
    return *g_FrameBenchScene;
}

double FrameBenchNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

std::atomic<uint64_t> g_FrameBenchAllocations{0};
void CountFrameBenchAllocation(size_t, MemLabelIdentifier label)
{
    if (label != kMemTempAlloc && label != kMemTempJobAlloc)
        g_FrameBenchAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Warms the crowd up and answers the heap allocations of one frame after it.
uint64_t FrameBenchWarmUp(FrameBenchScene& scene)
{
    for (int i = 0; i < 3; ++i)
        scene.Frame();
    g_FrameBenchAllocations = 0;
    SetAllocationCountHook(&CountFrameBenchAllocation);
    scene.Frame();
    SetAllocationCountHook(nullptr);
    return g_FrameBenchAllocations.load();
}

double g_FrameBenchTimes[8] = {};

// 500 Animators; the argument is the worker count, 0 for no global queue.
void BM_AnimatorFrame500(benchmark::State& state)
{
    FrameBenchScene& scene = TheFrameBenchScene();
    scene.Resize(500);
    const int32_t workers = int32_t(state.range(0));
    if (workers > 0)
        CreateJobQueue("Animator Frame Jobs", "Animator Frame Worker", workers);
    const uint64_t allocations = FrameBenchWarmUp(scene);
    const double start = FrameBenchNanoseconds();
    for (auto _ : state)
        scene.Frame();
    const double perFrame = (FrameBenchNanoseconds() - start) / double(state.iterations());
    if (workers > 0)
        DestroyJobQueue();
    if (!scene.WrotePose())
        state.SkipWithError("the Animators wrote no pose");
    g_FrameBenchTimes[workers] = perFrame;
    state.counters["allocations_per_frame"] = double(allocations);
    if (workers > 0 && g_FrameBenchTimes[0] > 0.0)
        state.counters["speedup"] = g_FrameBenchTimes[0] / perFrame;
    if (workers > 1 && g_FrameBenchTimes[1] > 0.0)
    {
        // Amdahl: t(n) = t(1)·(s + (1 − s)/n), so s = (t(n)/t(1) − 1/n) / (1 − 1/n).
        const double n = double(workers);
        state.counters["serial_share"] = (perFrame / g_FrameBenchTimes[1] - 1.0 / n) / (1.0 - 1.0 / n);
    }
}
BENCHMARK(BM_AnimatorFrame500)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimatorFrame1000(benchmark::State& state)
{
    FrameBenchScene& scene = TheFrameBenchScene();
    scene.Resize(1000);
    const uint64_t allocations = FrameBenchWarmUp(scene);
    for (auto _ : state)
        scene.Frame();
    if (!scene.WrotePose())
        state.SkipWithError("the Animators wrote no pose");
    state.counters["allocations_per_frame"] = double(allocations);
}
BENCHMARK(BM_AnimatorFrame1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimatorStraightLoop(benchmark::State& state)
{
    FrameBenchScene& scene = TheFrameBenchScene();
    scene.Resize(1000);
    for (auto _ : state)
        scene.StraightLoopFrame();
    benchmark::DoNotOptimize(scene.rigs[0]->sampled[0].data());
    // The crowd's last benchmark.
    g_FrameBenchScene.reset();
}
BENCHMARK(BM_AnimatorStraightLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

[[maybe_unused]] const bool kAnimatorFrameRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_AnimatorFrame1000", "BM_AnimatorStraightLoop") &&
    BenchmarkTimesReporter::RegisterRatio("BM_AnimatorFrame500/7", "BM_AnimatorFrame500/0");
} // namespace
