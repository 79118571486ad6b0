#pragma once
// One run of the network game: the scripts it adds to the game and the objects that carry them in
// the game's one scene. Every run's objects are in the scene at once; a player started with
// "-run NAME" acts only on that run's (its scripts stay idle otherwise, see
// Managed/NetworkGameCommandLine.cs). A run is described by a function in its own file and listed
// once in NetworkGameRuns.h:
//
//     NetworkGameRun NetworkGameWebRun()
//     {
//         NetworkGameRun run;
//         run.name = "web";
//         run.scripts = {"NetworkGameWebRun"};
//         run.addObjects = [](NetworkGameSceneWriting& scene) {
//             scene.AddScript(scene.objects.Node("Web", Vector3f(0, 0, 0)), "NetworkGameWebRun");
//         };
//         return run;
//     }
//
// Main thread, with every class registered (the writer makes engine objects to write them).
#include <functional>
#include <string>
#include <vector>

#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameScripts.h"

class MonoBehaviour;


/// What a run's objects are written with: the scene's objects and fixture, and the game's scripts
/// by class name.
struct NetworkGameSceneWriting
{
    GameFileObjects& objects;
    SerializedFileFixture& fixture;
    const GameScriptSet& scripts;

    /// An enabled behaviour running the script class `scriptClass` (one of some run's scripts);
    /// null when no run lists that class.
    MonoBehaviour* AddScript(GameObject& gameObject, const std::string& scriptClass);
};

struct NetworkGameRun
{
    /// The word after "-run" that selects the run.
    std::string name;
    /// The run's script classes (Tests/NetworkGame/Managed), each listed by one run only.
    std::vector<std::string> scripts;
    /// Adds the run's objects to the scene; called once, in the order of the list.
    std::function<void(NetworkGameSceneWriting& scene)> addObjects;
};

/// Every run of NetworkGameRuns.h, in its order.
const std::vector<NetworkGameRun>& NetworkGameRuns();
/// The run named `name`; null when there is none.
const NetworkGameRun* FindNetworkGameRun(const std::string& name);
