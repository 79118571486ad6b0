#pragma once
// What the Transform code needs of the scenes: every scene keeps the list of its root transforms,
// and the scene manager names the active scene. Scenes live in a higher layer, which installs
// SceneRootServices; the list itself is intrusive (each Transform carries its node), so linking
// and unlinking are done here. Without services there is no scene: no scene is active, none was
// loaded, and nothing is ever linked. Main thread.
#include "Runtime/Objects/Transform/SceneRootList.h"

class GameObject;
class SceneRecord;
class Transform;

struct SceneRootServices
{
    /// The list of a scene's root transforms. Required.
    SceneRootList* (*getRootList)(SceneRecord* scene);
    /// The active scene, else the last scene of the loaded list, else null. Required.
    SceneRecord* (*getActiveScene)();
    /// The scene whose loaded objects are being integrated (loaded roots join it), or null.
    /// Required.
    SceneRecord* (*getLastLoadedScene)();
    /// Runs the callbacks registered for root GameObjects joining a scene, in registration order;
    /// null when none is registered.
    void (*rootGameObjectJoined)(SceneRecord* scene, GameObject* gameObject);
};

/// Installs the services (kept by pointer; null restores none). Start-up, main thread.
void SetSceneRootServices(const SceneRootServices* services);
/// The installed services, or null.
const SceneRootServices* GetSceneRootServices();

/// Links the transform at the end of the scene's root list and makes the scene its rootScene,
/// then tells the joining callbacks about its GameObject; nothing when it is already linked.
void AddRootToScene(SceneRecord* scene, Transform& transform);
/// Unlinks the transform from its scene's root list when it is linked; rootScene becomes null in
/// every case. The flag is accepted and ignored.
void RemoveRootFromScene(Transform& transform, bool flag);
/// The scene manager's active scene (else the last loaded one), or null.
SceneRecord* GetActiveScene();
/// The scene being integrated, whose loaded roots join it, or null.
SceneRecord* GetLastLoadedScene();
