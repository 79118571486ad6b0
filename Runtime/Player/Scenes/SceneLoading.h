#pragma once
// Loading a scene: resolving a name, path or build index to its level file and shared-assets file,
// creating the scene record and the scene-load operation, reading on the preload thread and
// integrating on the main thread (see SceneLoadOperation.h). A single load (mode 0) is always
// followed in the preload queue by an unload of unused assets. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class SceneLoadOperation;
class SceneRecord;
struct GUID;

struct SceneResolution
{
    core::string scenePath;
    core::string levelFile;
    core::string sharedAssetsFile;
    int32_t buildIndex = -1;
};

/// Fills the resolution for a name or path (build index -1) or a build index; false when neither
/// a loaded streamed-scene bundle nor the build settings know the scene.
bool ResolveSceneBuildIndexAndPath(const core::string& nameOrPath, int32_t buildIndex, SceneResolution& result);
/// True when a loaded streamed-scene bundle resolves the name to a level file the stored-object
/// manager knows as a bundle stream.
bool CanStreamedLevelBeLoadedByName(const core::string& name);
/// The script API's load: resolves, then LoadSceneAsync with mode additive ? 1 : 0; null (with one
/// error logged) when the scene cannot be resolved.
SceneLoadOperation* LoadSceneByNameOrIndex(const core::string& name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame);
/// Creates the record, adds it to the scene list and queues its load; the operation is returned
/// with its creation reference, which the caller owns.
SceneLoadOperation* LoadSceneAsync(const core::string& scenePath, const core::string& levelPath,
    const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex, int32_t loadMode,
    bool mustCompleteNextFrame, SceneRecord** scene);
/// The same, then waits for every queued operation; the scene is loaded and integrated on return,
/// or null when a load queued during the wait replaced it.
SceneRecord* LoadScene(const core::string& scenePath, const core::string& levelPath,
    const core::string& sharedAssetsPath, const GUID& guid, int32_t buildIndex, int32_t loadMode);
/// Creates and queues the operation of a scene record that is already in the scene list.
SceneLoadOperation* QueueSceneLoad(SceneRecord* scene, const core::string& levelPath, int32_t loadMode, bool mustCompleteNextFrame);
