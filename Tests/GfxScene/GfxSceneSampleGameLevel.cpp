#include "Tests/GfxScene/GfxSceneSampleGameLevel.h"

#include <algorithm>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/SampleGame/SampleGame.h"

bool LoadGfxSceneSampleGameLevel(GfxSceneContext& context, const char* tag, const SampleGameOptions& options,
    GfxSceneSampleGameLevel& level, const std::function<void()>& beforeScene)
{
    level.folder = context.outFolder + "/game";
    const std::string& folder = level.folder;
    std::string error;
    if (!WriteSampleGame(folder, options, &error))
    {
        context.Log("%s: the sample game writer failed: %s\n", tag, error.c_str());
        return false;
    }
    dynamic_array<int32_t> alive(kMemTempAlloc);
    CollectInstanceIDsOfType(Object::GetClassTypeRecord(), alive, true);
    level.aliveBefore.assign(alive.begin(), alive.end());
    // The game's managers replace the harness's while the level is drawn.
    level.savedManagers = GetGlobalManagerTable();
    level.managersSaved = true;
    for (GameManager*& slot : GetGlobalManagerTable().instances)
        slot = nullptr;
    const std::string managers = folder + "/globalgamemanagers";
    const std::string assets = folder + "/globalgamemanagers.assets";
    core::string failure = LoadEarlyGlobalManagers(managers.c_str());
    if (failure.empty())
        failure = LoadGlobalManagers(managers.c_str(), assets.c_str(), 0xFFFFFFFFu);
    if (!failure.empty())
    {
        context.Log("%s: the game's managers did not load: %s\n", tag, failure.c_str());
        return false;
    }
    if (beforeScene)
        beforeScene();
    // The level names its shared assets by the file's name, as the player opens it in the folder.
    StoredObjectManager& stored = *GetStoredObjectManager();
    stored.SetPathRedirect(core::string("sharedassets0.assets"), core::string((folder + "/sharedassets0.assets").c_str()));
    const core::string levelPath((folder + "/level0").c_str());
    if (stored.LoadAllObjectsOfPath(levelPath))
    {
        context.Log("%s: cannot load %s\n", tag, levelPath.c_str());
        return false;
    }
    // As the scene's load leaves them: the GameObjects live scene objects (all of them before any
    // works out whether it is active, fathers before their children, since each asks its father),
    // then their components applied.
    dynamic_array<Object*> loaded(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetClassTypeRecord(), loaded);
    std::vector<GameObject*> gameObjects;
    for (Object* object : loaded)
        if (object->IsPersistent())
            gameObjects.push_back(static_cast<GameObject*>(object));
    const auto depth = [](const GameObject* gameObject) {
        int32_t fathers = 0;
        for (const Transform* at = gameObject->GetTransform(); at != nullptr && at->GetParent() != nullptr; at = at->GetParent())
            ++fathers;
        return fathers;
    };
    std::stable_sort(gameObjects.begin(), gameObjects.end(),
        [&](const GameObject* a, const GameObject* b) { return depth(a) < depth(b); });
    for (GameObject* gameObject : gameObjects)
        gameObject->SetIsPersistent(false);
    for (GameObject* gameObject : gameObjects)
        gameObject->ApplyLoadedState(3);
    for (GameObject* gameObject : gameObjects)
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            gameObject->GetComponentAtIndex(i).ApplyLoadedState(8);
    return true;
}

namespace
{
// Whether the object came from the written game's files (or is one of its managers), or is a
// stored object that loaded with them from another file: a built-in shader that the level's
// graphics settings name is loaded by that reference, not through the built-in resources, which
// would not destroy it.
bool IsLevelObject(Object& object, const GfxSceneSampleGameLevel& level)
{
    StoredObjectManager* stored = GetStoredObjectManager();
    const core::string path = stored != nullptr ? stored->GetPathOfInstanceID(object.GetInstanceID()) : core::string();
    const std::string text(path.c_str());
    if (text.rfind(level.folder, 0) == 0 || text == "sharedassets0.assets")
        return true;
    return object.IsPersistent() &&
           !std::binary_search(level.aliveBefore.begin(), level.aliveBefore.end(), object.GetInstanceID());
}
} // namespace

void FinishGfxSceneSampleGameLevel(GfxSceneSampleGameLevel& level,
    const std::function<void(std::vector<Object*>&)>& beforeDestruction)
{
    if (StoredObjectManager* stored = GetStoredObjectManager())
        stored->IntegrateAllPending();
    std::vector<Object*> loaded;
    if (!level.folder.empty())
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(Object::GetClassTypeRecord(), objects);
        for (Object* object : objects)
            if (IsLevelObject(*object, level))
                loaded.push_back(object);
    }
    // The managers the loading made for the slots the file left empty; the harness's own stay (a
    // scene refused before its level was loaded leaves the table as the harness made it).
    if (level.managersSaved)
        for (GameManager*& manager : GetGlobalManagerTable().instances)
        {
            const auto& saved = level.savedManagers.instances;
            const bool harnesses = std::find(std::begin(saved), std::end(saved), manager) != std::end(saved);
            if (manager != nullptr && !harnesses && std::find(loaded.begin(), loaded.end(), manager) == loaded.end())
                loaded.push_back(manager);
            manager = nullptr;
        }
    // The level's GameObjects leave the scene first (renderers leave the scene, lights their
    // manager); then the hierarchies are taken apart and all of it goes.
    for (Object* object : loaded)
        if (auto* gameObject = dynamic_cast<GameObject*>(object); gameObject != nullptr && gameObject->IsActiveInHierarchy())
            gameObject->Deactivate(2);
    if (beforeDestruction)
        beforeDestruction(loaded);
    loaded.erase(std::remove(loaded.begin(), loaded.end(), nullptr), loaded.end());
    DestroyObjectsTogether(loaded);
    if (level.managersSaved)
        GetGlobalManagerTable() = level.savedManagers;
    level = GfxSceneSampleGameLevel();
}
