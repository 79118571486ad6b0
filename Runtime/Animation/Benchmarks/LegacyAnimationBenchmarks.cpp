// The legacy Animation update against a plain peer in one program, so both sides see the same
// machine: 1,000 components, each over its own 50 child transforms, playing two looping states
// (weights 1 and 0.5) of two shared clips of 50 position curves each, stepped 1/60 s a frame
// through Animation::UpdateAnimation; the peer evaluates the same curves with
// AnimationCurve::Evaluate at the same times, writes the same blended positions into the same
// Transforms and delivers their pending changes from each root (the ratio
// "BM_LegacyAnimationUpdate / BM_PlainCurveLoop", aim at most 1.5). The heap allocations of one engine frame after warm-up
// are counted ("allocations_per_frame", aim 0). The program's start-up is the path hash
// benchmarks' main.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/Binding/TypeTreeCache.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr size_t kLegacyBenchComponents = 1000;
constexpr size_t kLegacyBenchCurves = 50;
constexpr double kLegacyBenchFrameSeconds = 1.0 / 60.0;
constexpr float kLegacyBenchWeights[2] = {1.0f, 0.5f};
const char* const kLegacyBenchStateNames[2] = {"Walk", "Sway"};

// Three keys over one second with unequal tangents, different per curve and clip.
AnimationCurveVector3 LegacyBenchCurve(size_t clip, size_t curve)
{
    const float a = 0.1f * float(curve % 7) + float(clip);
    AnimationCurveVector3 result;
    result.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(a, 0, -a), Vector3f(0, 0, 0), Vector3f(1, 2, -1)));
    result.AddKey(Keyframe<Vector3f>(0.4f, Vector3f(a + 1, 1, a), Vector3f(-1, 0.5f, 2), Vector3f(0.5f, -1, 1)));
    result.AddKey(Keyframe<Vector3f>(1.0f, Vector3f(a, 0, -a), Vector3f(2, 1, 0), Vector3f(0, 0, 0)));
    return result;
}

struct LegacyBenchScene
{
    std::vector<Object*> objects;
    AnimationClip* clips[2] = {};
    std::vector<Animation*> animations;
    std::vector<Transform*> roots;
    // Per component, its 50 child transforms.
    std::vector<Transform*> targets;

    LegacyBenchScene()
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Transform::InitializeClass();
        table.Build();
        for (size_t c = 0; c < 2; ++c)
        {
            clips[c] = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
            objects.push_back(clips[c]);
            clips[c]->SetName(kLegacyBenchStateNames[c]);
            clips[c]->SetLegacy(true);
            clips[c]->SetWrapMode(2);
            for (size_t i = 0; i < kLegacyBenchCurves; ++i)
            {
                Vector3Curve curve;
                curve.path = ("B" + std::to_string(i)).c_str();
                curve.curve = LegacyBenchCurve(c, i);
                clips[c]->GetPositionCurves().push_back(curve);
            }
            clips[c]->InvalidateRange();
        }
        for (size_t n = 0; n < kLegacyBenchComponents; ++n)
        {
            Transform& root = MakeTransform("Rig");
            roots.push_back(&root);
            for (size_t i = 0; i < kLegacyBenchCurves; ++i)
            {
                // Appended, not "B" + to_string(i): g++ 12 -O3 sees a false overlap there (-Werror=restrict).
                std::string name("B");
                name += std::to_string(i);
                Transform& child = MakeTransform(name.c_str());
                child.SetParent(&root, 0);
                targets.push_back(&child);
            }
            Animation* animation = static_cast<Animation*>(CreateObjectOfType(Animation::GetClassTypeRecord()));
            objects.push_back(animation);
            animation->Reset();
            animation->SetWrapMode(2);
            root.GetGameObjectPtr()->AppendComponent(*animation);
            for (size_t c = 0; c < 2; ++c)
            {
                animation->AddClip(*clips[c], kLegacyBenchStateNames[c]);
                AnimationState* state = animation->FindState(kLegacyBenchStateNames[c]);
                state->SetEnabled(true);
                state->SetWeight(kLegacyBenchWeights[c]);
                state->SetWrapMode(2);
            }
            animations.push_back(animation);
        }
    }
    ~LegacyBenchScene()
    {
        DestroyObjectsMadeForTest(objects);
        GetTypeTreeCache().Clear();
        Transform::CleanupClass();
        TearDownObjectModelForTest();
    }

    Transform& MakeTransform(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        objects.push_back(gameObject);
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
        objects.push_back(transform);
        transform->Reset();
        gameObject->AppendComponent(*transform);
        return *transform;
    }
};

void BM_LegacyAnimationUpdate(benchmark::State& state)
{
    LegacyBenchScene scene;
    double time = 0.0;
    const auto frame = [&] {
        for (Animation* animation : scene.animations)
            animation->UpdateAnimation(time);
        time += kLegacyBenchFrameSeconds;
    };
    // The first frames bind and size the work space.
    frame();
    frame();
    const uint64_t allocationsBefore = GetThreadAllocationCount();
    frame();
    const uint64_t allocations = GetThreadAllocationCount() - allocationsBefore;
    for (auto _ : state)
        frame();
    // The last frame's pose of one target, from its keys, tells that the blend ran.
    const double sampled = std::fmod(time - kLegacyBenchFrameSeconds, 1.0);
    const Vector3f a = LegacyBenchCurve(0, 3).Evaluate(float(sampled));
    const Vector3f b = LegacyBenchCurve(1, 3).Evaluate(float(sampled));
    const Vector3f written = scene.targets[3]->GetLocalPosition();
    const float expected = (a.x * kLegacyBenchWeights[0] + b.x * kLegacyBenchWeights[1]) / (kLegacyBenchWeights[0] + kLegacyBenchWeights[1]);
    if (std::fabs(written.x - expected) > 1e-3f)
        state.SkipWithError("the components did not write the blended pose");
    state.counters["allocations_per_frame"] = double(allocations);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLegacyBenchComponents * kLegacyBenchCurves * 2));
}
BENCHMARK(BM_LegacyAnimationUpdate)->Unit(benchmark::kMillisecond);

void BM_PlainCurveLoop(benchmark::State& state)
{
    LegacyBenchScene scene;
    const AnimationCurveVector3* curves[2][kLegacyBenchCurves];
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < kLegacyBenchCurves; ++i)
            curves[c][i] = &scene.clips[c]->GetPositionCurves()[i].curve;
    const float total = kLegacyBenchWeights[0] + kLegacyBenchWeights[1];
    double time = 0.0;
    for (auto _ : state)
    {
        const float t = float(std::fmod(time, 1.0));
        for (size_t n = 0; n < kLegacyBenchComponents; ++n)
        {
            Transform* const* targets = &scene.targets[n * kLegacyBenchCurves];
            for (size_t i = 0; i < kLegacyBenchCurves; ++i)
            {
                const Vector3f a = curves[0][i]->Evaluate(t);
                const Vector3f b = curves[1][i]->Evaluate(t);
                targets[i]->WriteLocalPosition((a * kLegacyBenchWeights[0] + b * kLegacyBenchWeights[1]) * (1.0f / total), 0);
            }
            scene.roots[n]->DeliverPendingChanges();
        }
        time += kLegacyBenchFrameSeconds;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLegacyBenchComponents * kLegacyBenchCurves * 2));
}
BENCHMARK(BM_PlainCurveLoop)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kLegacyUpdateRatio = BenchmarkTimesReporter::RegisterCpuRatio("BM_LegacyAnimationUpdate", "BM_PlainCurveLoop");
} // namespace
