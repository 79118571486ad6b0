/*
 * Builds the network game's data files in memory, hands them to the shared folder writer, and
 * exports the run list as a text table. The run list drives both: NetworkGameScripts flattens it
 * into one class order, and the managers, the scripts file and the scene each ask for it afresh,
 * so they agree on a script's index as long as the list stays constant. WriteNetworkGame requires
 * registered classes and a list without clashes before it builds the first file.
 */
#include "Tests/NetworkGame/NetworkGame.h"

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/NetworkGame/NetworkGameRun.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr const char* kNetworkGameScenePath = "Assets/Scenes/Network.quelt";
constexpr const char* kNetworkGameBoundScript = "NetworkGameBound";

std::vector<uint8_t> WriteNetworkGameManagers()
{
    GameManagersOptions options;
    options.productName = "Network Game";
    options.scenePath = kNetworkGameScenePath;
    options.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.AudioModule.dll",
        "QueltEngine.QueltWebRequestModule.dll", "QueltEngine.QueltWebRequestWWWModule.dll", "QueltEngine.Networking.dll"};
    options.scripts = NetworkGameScripts();
    return WriteGameManagers(options);
}

// The scene: the frame bound's object, then each run's objects. Its one external file is the
// scripts file.
std::vector<uint8_t> WriteNetworkGameLevel()
{
    const GameScriptSet scripts = NetworkGameScripts();
    SerializedFileFixture fixture = GameFileFixture();
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, scripts);
    GameFileObjects objects(fixture);
    // Holds references to the three locals above, so a run may use the scene only during its
    // addObjects call.
    NetworkGameSceneWriting scene{objects, fixture, scripts};
    scene.AddScript(objects.Node("NetworkGame", Vector3f(0.0f, 0.0f, 0.0f)), kNetworkGameBoundScript);
    // Calling an empty std::function throws, so a run that sets no addObjects is skipped.
    for (const NetworkGameRun& run : NetworkGameRuns())
        if (run.addObjects)
            run.addObjects(scene);
    objects.AddToFile();
    return WriteSerializedFile(fixture);
}

// The shared-assets file the player opens beside the first scene: its preload data only.
std::vector<uint8_t> WriteNetworkGameSharedAssets()
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    return WriteSerializedFile(fixture);
}

// Why the runs cannot make one game: a name or a script class given twice ("" when they can).
std::string NetworkGameRunClash()
{
    std::set<std::string> names;
    // Seeded with the bound's class, so a run that lists NetworkGameBound itself is refused too.
    std::set<std::string> classes{kNetworkGameBoundScript};
    for (const NetworkGameRun& run : NetworkGameRuns())
    {
        if (run.name.empty() || !names.insert(run.name).second)
            return "the network game's runs give the name '" + run.name + "' twice or empty";
        for (const std::string& script : run.scripts)
            if (!classes.insert(script).second)
                return "the network game's script class '" + script + "' is listed twice";
    }
    return std::string();
}
} // namespace

GameScriptSet NetworkGameScripts()
{
    // With the runs web, legacy and transport the classes come out as NetworkGameBound 0,
    // NetworkGameWebRun 1, LegacyNetworkRun 2 and TransportRun 3. The scene refers to scripts by
    // these positions, so reordering the run list renumbers them.
    GameScriptSet scripts{"Assembly-CSharp.dll", {kNetworkGameBoundScript}};
    for (const NetworkGameRun& run : NetworkGameRuns())
        scripts.classes.insert(scripts.classes.end(), run.scripts.begin(), run.scripts.end());
    return scripts;
}

bool WriteNetworkGame(const std::string& dataFolder, std::string* error)
{
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    // Checked before anything is built: AddScript takes the first match, so the second index of a
    // class listed twice would never be used.
    const std::string clash = NetworkGameRunClash();
    if (!clash.empty())
        return GameWritingFail(error, clash);
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteNetworkGameManagers());
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(NetworkGameScripts()));
    files.emplace_back("level0", WriteNetworkGameLevel());
    files.emplace_back("sharedassets0.assets", WriteNetworkGameSharedAssets());
    return WriteGameDataFolder(dataFolder, QUELT_NETWORK_GAME_SCRIPT_ASSEMBLY, NetworkGameScripts(), files, error);
}

bool WriteNetworkGameTable(const std::string& path, std::string* error)
{
    std::ofstream table(path, std::ios::binary | std::ios::trunc);
    for (const NetworkGameRun& run : NetworkGameRuns())
    {
        table << "run " << run.name << "\n";
        for (const std::string& script : run.scripts)
            table << "script " << script << "\n";
    }
    // Closing flushes the buffer, so the one test below catches a failed open, write or flush
    // alike.
    table.close();
    if (!table)
        return GameWritingFail(error, "cannot write " + path);
    return true;
}
