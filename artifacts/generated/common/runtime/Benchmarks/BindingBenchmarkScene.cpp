/*
 * Starts one behaviour-test scene on first request and answers the same pointer from then on, null
 * included, so a failed start is never retried.
 */
#include "artifacts/generated/common/runtime/Benchmarks/BindingBenchmarkScene.h"

#include "Runtime/Mono/Tests/BehaviourTestScene.h"

namespace
{
BehaviourTestScene* StartBindingBenchmarkScene()
{
    BehaviourTestScene* scene = new BehaviourTestScene();
    return scene->Start() ? scene : nullptr;
}
} // namespace

BehaviourTestScene* GetStartedBindingBenchmarkScene()
{
    static BehaviourTestScene* s_Scene = StartBindingBenchmarkScene();
    return s_Scene;
}
