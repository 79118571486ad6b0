#pragma once
// A written game's "globalgamemanagers": a windowed 640 x 480 player without splash screen or
// resolution dialog, one scene, the Linux player's renderers (OpenGL core, then Vulkan), the
// game's fixed timestep, its engine assemblies and script classes listed by the managed manager,
// and every other manager the player reads at its defaults. A game's module managers (physics,
// navigation) are made and added by its own hook. Main thread, with every class registered.
//
//     GameManagersOptions options;
//     options.productName = "Navigation Game";
//     ...
//     options.addModuleManagers = [](GameFileObjects& objects, SerializedFileFixture& fixture) {
//         AddGlobalManagerToFile(fixture, objects.Make<NavMeshProjectSettings>(false), kGlobalManagerNavMeshProjectSettings);
//     };
//     std::vector<uint8_t> bytes = WriteGameManagers(options);
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameScripts.h"

struct GameManagersOptions
{
    std::string companyName = "Quelt Samples";
    std::string productName;
    /// The player settings' version and cloud project id; empty keeps the defaults.
    std::string bundleVersion;
    std::string cloudProjectId;
    /// The first scene the build lists, the one the player loads.
    std::string scenePath;
    /// Scenes the build lists after it; nothing loads them unless a script asks.
    std::vector<std::string> moreScenePaths;
    float fixedTimestep = 0.02f;
    /// Keeps the player running while its window is not focused. The windowed runs share one X
    /// server: a window of another run taking the focus pauses a player that does not, and its
    /// video, audio and scripts wait until the focus comes back.
    bool runInBackground = false;
    /// The engine's assemblies by their index in the managed manager's list (the others stay empty).
    std::vector<std::string> engineAssemblies;
    GameScriptSet scripts;
    /// Shaders of the built-in resources file the shader name registry lists (a lookup by name
    /// finds only those), by name and local identifier in that file.
    std::vector<std::pair<std::string, int64_t>> builtinShaders;
    /// Makes (not in the file) and adds the game's module managers; called once.
    std::function<void(GameFileObjects& objects, SerializedFileFixture& fixture)> addModuleManagers;
};

std::vector<uint8_t> WriteGameManagers(const GameManagersOptions& options);
