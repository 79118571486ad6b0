// The navigation game's level loaded by the player's own start-up steps on the data folder the
// build wrote (with the managed runtime the level's script components need, though no frame of
// the player loop runs: the test sends the agents and enables the gate itself), navigated with the
// gate carving the gap shut, and left for another scene, twice: the level's data, components and
// navigation mesh go with it and a second round leaves "AI" where the first did (what stays is
// the manager's own crowd, which lives as long as the manager); after the player's quit "AI" is
// back where it stood before the engine started. Runs in a forked child: the engine's start-up
// is one-way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/Tests/HeadlessEngineStart.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Startup/EngineCore.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Player/Startup/PlayerLifecycle.h"
#include "Runtime/Player/Startup/Tests/EngineInitializationChildProcess.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"
#include "Tests/NavigationGame/NavigationGame.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr float kLevelMemoryFrameSeconds = 0.02f;

std::string LevelMemoryBytes(int64_t bytes)
{
    return std::to_string(bytes);
}

// Whether a polygon lies right under the point (within 1 cm across, 1 m up or down).
bool LevelOnMesh(const NavMeshManager& manager, const Vector3f& point)
{
    NavRef polygon = 0;
    Vector3f nearest;
    return manager.FindNearestPolygon(point, Vector3f(0.01f, 1.0f, 0.01f), NavAreaFilter(), polygon, nearest);
}

template<class T>
T* LevelComponentNamed(const char* gameObjectName)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(T::GetClassTypeRecord(), objects);
    for (Object* object : objects)
    {
        auto* component = static_cast<T*>(object);
        if (component->GetGameObjectPtr() != nullptr && std::string(component->GetGameObjectPtr()->GetName()) == gameObjectName)
            return component;
    }
    return nullptr;
}

// One round of the level: loaded as the player loads its first scene, the agents sent to their
// targets, the gate enabled (it carves the gap shut) and 120 frames of both navigation slots run,
// then left for an empty scene and the unused assets unloaded. "" or what went wrong.
std::string PlayTheLevelOnce(NavMeshManager& manager)
{
    NativeSceneManager& scenes = *GetNativeSceneManager();
    PlayerLoadFirstScene(false);
    SceneRecord* level = scenes.GetActiveScene();
    if (level == nullptr)
        return "the level did not load\n";
    for (const NavigationGameAgent& description : kNavigationGameAgents)
    {
        NavMeshAgent* agent = LevelComponentNamed<NavMeshAgent>(description.name);
        if (agent == nullptr || agent->GetCrowdHandle() == 0)
            return std::string("agent ") + description.name + " is not on the mesh\n";
        agent->SetDestination(Vector3f(description.target[0], description.target[1], description.target[2]));
    }
    NavMeshObstacle* gate = LevelComponentNamed<NavMeshObstacle>("Gate");
    if (gate == nullptr)
        return "no gate\n";
    const Vector3f gap(kNavigationGameGate.centre[0], 0.0f, kNavigationGameGate.centre[2]);
    if (!LevelOnMesh(manager, gap))
        return "the gap is shut before the gate\n";
    for (int frame = 1; frame <= 2 * kNavigationGameGateFrame; ++frame)
    {
        if (frame == kNavigationGameGateFrame)
            gate->SetEnabled(true);
        manager.Update(kLevelMemoryFrameSeconds);
        manager.UpdateObstaclesAndCarving(kLevelMemoryFrameSeconds);
    }
    if (LevelOnMesh(manager, gap))
        return "the gate did not carve the gap shut\n";

    SceneRecord* next = scenes.CreateScene();
    scenes.SetActiveScene(next);
    if (!scenes.UnloadScene(level))
        return "the level did not unload\n";
    UnloadUnusedAssets(false);
    dynamic_array<Object*> data(kMemTempAlloc);
    FindObjectsOfType(NavMeshData::GetClassTypeRecord(), data);
    if (!data.empty() || !manager.GetAgents().empty() || !manager.GetObstacles().empty() || !manager.GetOffMeshLinks().empty() ||
        manager.GetTileStore() != nullptr)
        return "the level's navigation outlived it\n";
    return "";
}

// The child's transcript: what went wrong, else the "AI" counts around the rounds and the exit.
std::string PlayTheLevelTwiceAndQuit(const std::string& dataFolder)
{
    const int64_t beforeEngine = GetMemoryLabelLiveBytes(kMemAI);
    // The runtime comes with the engine: the level's script components need it to load, though
    // nothing here runs their scripts.
    const std::string failure = StartHeadlessEngine(dataFolder);
    if (!failure.empty())
        return failure;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return "no navigation manager\n";

    std::string text;
    int64_t afterRound[2] = {};
    for (int round = 0; round < 2; ++round)
    {
        const std::string failure = PlayTheLevelOnce(*manager);
        if (!failure.empty())
            return text + "round " + std::to_string(round + 1) + ": " + failure;
        afterRound[round] = GetMemoryLabelLiveBytes(kMemAI);
    }
    // What stays between levels is the manager's own (its crowd lives as long as it does): a
    // second level leaves no more than the first.
    text += "AI grown by the second level " + LevelMemoryBytes(afterRound[1] - afterRound[0]) + "\n";
    // The player's quit: the engine's clean-up, then the core's.
    if (!RequestQuit(true))
        return text + "the quit was refused\n";
    ShutdownEngineCore();
    text += "AI left after the quit " + LevelMemoryBytes(GetMemoryLabelLiveBytes(kMemAI) - beforeEngine) + "\n";
    return text;
}

TEST(NavigationGameLevelMemory, TheLevelsNavigationMemoryGoesWithTheLevel)
{
    const std::string dataFolder = TestProgramPath("NavigationGame/QueltPlayer_Data");
    // The player's preferences land in a home of the test's own.
    ScratchFolder home("QueltNavigationLevelMemory");
    ASSERT_FALSE(home.Path().empty());
    const EngineChildResult result = RunInEngineChild(
        [&] {
            setenv("HOME", home.Path().c_str(), 1);
            setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
            return PlayTheLevelTwiceAndQuit(dataFolder);
        },
        120);
    EXPECT_EQ(result.status, "exit 0");
    EXPECT_EQ(result.transcript, "AI grown by the second level 0\nAI left after the quit 0\n");
}
} // namespace
