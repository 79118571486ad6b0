// The sorting group's re-ordering against peers in the same run (the ratios are printed with the
// sprite data's):
// - the manager's update of one root group of 4095 members (the group and 4094 sprite renderers
//   below it, one sorting entry each) after the group was marked for an update, against std::sort
//   of 4095 keys;
// - the same update when nothing is marked, which has nothing to do, against the same sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sorting/SortingGroupsManager.h"
#include "Runtime/2D/Sprites/Benchmarks/SpriteBenchObjectModel.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr uint32_t kGroupBenchMembers = kSortingGroupMaxMembers;

struct GroupBenchScene
{
    SortingGroup* group = nullptr;
    std::vector<SpriteRenderer*> renderers;
};

// One root group with its renderers as children, their orders scattered so that the update has
// orders to place; made once for the program.
GroupBenchScene& GetGroupBenchScene()
{
    static GroupBenchScene* scene = [] {
        EnsureSpriteBenchObjectModel();
        auto* made = new GroupBenchScene;
        GameObject& root = CreateGameObject("Group", {"Transform", "SortingGroup"});
        made->group = static_cast<SortingGroup*>(FindComponentOfType(root, *SortingGroup::GetClassTypeRecord()));
        // A behaviour added by name keeps its stored default, disabled: enabled as a scene's would be.
        made->group->SetEnabled(true);
        std::mt19937 random(7);
        for (uint32_t i = 1; i < kGroupBenchMembers; ++i)
        {
            GameObject& child = CreateGameObject("Member", {"Transform", "SpriteRenderer"});
            child.GetTransform()->SetParent(root.GetTransform(), 0);
            auto* renderer = static_cast<SpriteRenderer*>(FindComponentOfType(child, *SpriteRenderer::GetClassTypeRecord()));
            renderer->SetSortingOrder(int32_t(random() % 2000) - 1000);
            made->renderers.push_back(renderer);
        }
        SortingGroupsManager::Get()->Update();
        return made;
    }();
    return *scene;
}

void BM_SortingGroupUpdate(benchmark::State& state)
{
    GroupBenchScene& scene = GetGroupBenchScene();
    if (scene.group == nullptr || scene.group->GetIndex() == kSortingGroupNone)
    {
        state.SkipWithError("the benchmark's group is not registered");
        return;
    }
    for (auto _ : state)
    {
        scene.group->SetNeedsUpdate(true);
        SortingGroupsManager::Get()->Update();
    }
    if (scene.renderers.back()->GetSortingGroupOrder(0) == 0)
        state.SkipWithError("the update gave the members no orders");
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroupBenchMembers);
}
BENCHMARK(BM_SortingGroupUpdate)->Unit(benchmark::kMicrosecond);

void BM_SortingGroupUpdateNothingMarked(benchmark::State& state)
{
    GetGroupBenchScene();
    SortingGroupsManager::Get()->Update();
    for (auto _ : state)
        SortingGroupsManager::Get()->Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroupBenchMembers);
}
BENCHMARK(BM_SortingGroupUpdateNothingMarked)->Unit(benchmark::kMicrosecond);

void BM_SortingGroupKeysStdSortPeer(benchmark::State& state)
{
    std::mt19937 random(7);
    std::vector<uint32_t> scattered(kGroupBenchMembers);
    for (uint32_t& key : scattered)
        key = ((0x8000u) << 16) | (0x8000u + random() % 2000 - 1000);
    std::vector<uint32_t> keys(scattered.size());
    for (auto _ : state)
    {
        std::copy(scattered.begin(), scattered.end(), keys.begin());
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGroupBenchMembers);
}
BENCHMARK(BM_SortingGroupKeysStdSortPeer)->Unit(benchmark::kMicrosecond);
} // namespace
