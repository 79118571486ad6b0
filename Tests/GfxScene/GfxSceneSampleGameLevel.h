#pragma once
// A level of the sample game, written by the game's own writer into "<out>/game" and loaded as the
// player loads it: the game's global managers in place of the harness's, then the first scene's
// objects through the stored-object manager, each GameObject made a live scene object and its
// components applied. Finishing takes the level apart, with what its files named in others (the
// built-in shaders its graphics settings name, whose programs would outlive the device), and gives
// the harness its managers back.
//
//     GfxSceneSampleGameLevel level;
//     if (!LoadGfxSceneSampleGameLevel(context, "terrain", options, level))
//         return false;
//     ... draw ...
//     FinishGfxSceneSampleGameLevel(context, level, [](std::vector<Object*>& objects) { ... });
//
// Main thread, one level at a time.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/GlobalManagerTable.h"

class Object;
struct GfxSceneContext;
struct SampleGameOptions;

struct GfxSceneSampleGameLevel
{
    /// The data folder the level was written into.
    std::string folder;
    /// The objects alive before the level loaded, sorted: a stored object not among them came
    /// with the level.
    std::vector<int32_t> aliveBefore;
    GlobalManagerTable savedManagers {};
    bool managersSaved = false;
};

/// Writes the game with `options` and loads its first scene, calling `beforeScene` (when given)
/// once the game's managers are in place, before the scene's objects load. False (after logging
/// why under `tag`) when the writer or a load failed.
bool LoadGfxSceneSampleGameLevel(GfxSceneContext& context, const char* tag, const SampleGameOptions& options,
    GfxSceneSampleGameLevel& level, const std::function<void()>& beforeScene = {});

/// Destroys what came from the level's files, the stored objects loaded along with them from other
/// files and the managers the loading made, after
/// `beforeDestruction` had its turn with the list (an object it sets to null is not destroyed
/// again), and puts the harness's managers back.
void FinishGfxSceneSampleGameLevel(GfxSceneSampleGameLevel& level,
    const std::function<void(std::vector<Object*>&)>& beforeDestruction);
