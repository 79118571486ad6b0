// The internal calls of the managed Scene, SceneManager and SceneUtility: a thin layer over the
// scene manager, in which a scene is its 32-bit handle (0 is never a scene) and every check that
// raises runs before any scene is touched, in the order scripts rely on.
#include <cstdint>
#include <cstdio>

#include "artifacts/generated/common/runtime/Assets/AsyncOperationWrapper.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassMaps.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneLoadOperation.h"
#include "Runtime/Player/Scenes/SceneLoading.h"
#include "Runtime/Player/Settings/BuildSettings.h"

namespace
{
// Translates between the handles held by scripts and the native scene records. Calls taking a
// handle resolve it afresh each time, so no record pointer is kept between calls. Queries answer
// an unknown handle with a neutral value, whereas calls that change which scenes are active,
// merged, unloaded or populated raise an exception for it. Asynchronous loads and unloads return a
// managed wrapper around the native operation, and results passed by pointer use handle 0 for no
// scene.
constexpr int32_t kNoScene = 0;

// The one place where a handle becomes a record. Handle 0 is turned away before the manager is
// asked, and a missing manager gives the same null as an unknown handle, so callers need a single
// test.
SceneRecord* FindSceneOfHandle(int32_t handle)
{
    NativeSceneManager* manager = GetNativeSceneManager();
    return handle != kNoScene && manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
}

// The inverse of FindSceneOfHandle: a null record becomes handle 0, which lets lookup results be
// passed straight in.
int32_t SceneHandleOf(const SceneRecord* scene)
{
    return scene != nullptr ? scene->GetHandle() : kNoScene;
}

ScriptingStringPtr SceneStringOf(const core::string& text)
{
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

// Dereferences without a test, so a manager must exist. A record obtained from FindSceneOfHandle
// already proves that one does; other callers depend on it being there.
NativeSceneManager& TheSceneManager()
{
    return *GetNativeSceneManager();
}

bool Scene_IsValidInternal(int32_t handle)
{
    return FindSceneOfHandle(handle) != nullptr;
}

ScriptingStringPtr Scene_GetPathInternal(int32_t handle)
{
    const SceneRecord* scene = FindSceneOfHandle(handle);
    return scene != nullptr ? SceneStringOf(scene->GetPath()) : nullptr;
}

ScriptingStringPtr Scene_GetNameInternal(int32_t handle)
{
    const SceneRecord* scene = FindSceneOfHandle(handle);
    return scene != nullptr ? SceneStringOf(scene->GetName()) : nullptr;
}

void Scene_SetNameInternal(int32_t handle, ScriptingStringPtr name)
{
    SceneRecord* scene = FindSceneOfHandle(handle);
    if (scene == nullptr)
        return;
    // Only a scene with an empty path can be renamed. The test comes after the handle test, so an
    // unknown handle is ignored without an exception.
    if (!scene->GetPath().empty())
        RaiseInvalidOperationException(
            "Setting a name on a saved scene is not allowed (the filename is used as name). Scene: '%s'", scene->GetPath().c_str());
    scene->SetName(ScriptingStringToUTF8(name));
}

ScriptingStringPtr Scene_GetGUIDInternal(int32_t handle)
{
    const SceneRecord* scene = FindSceneOfHandle(handle);
    // Unlike the path and name queries, an unknown handle gives the text of a default-constructed
    // GUID rather than a null string.
    return SceneStringOf(GUIDToString(scene != nullptr ? scene->GetGUID() : GUID()));
}

bool Scene_GetIsLoadedInternal(int32_t handle)
{
    const SceneRecord* scene = FindSceneOfHandle(handle);
    // True for the fully loaded state alone; a scene still on its way there answers false, and the
    // loading-state query tells the two apart.
    return scene != nullptr && scene->GetLoadingState() == kSceneLoaded;
}

int32_t Scene_GetLoadingStateInternal(int32_t handle)
{
    const SceneRecord* scene = FindSceneOfHandle(handle);
    return scene != nullptr ? scene->GetLoadingState() : kSceneNotLoaded;
}

bool Scene_GetIsDirtyInternal(int32_t)
{
    return false;
}

int32_t Scene_GetBuildIndexInternal(int32_t handle)
{
    const SceneRecord* scene = FindSceneOfHandle(handle);
    // An unknown handle gives -1, since 0 is a usable build index.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t Scene_GetRootCountInternal(int32_t handle)
{
    const SceneRecord* scene = FindSceneOfHandle(handle);
    return scene != nullptr ? scene->GetRootCount() : 0;
}

// An unknown handle leaves the list as it is, and a list whose backing array is shorter than the
// roots gets a new one first: nothing here reads a missing scene or writes past the array.
void Scene_GetRootGameObjectsInternal(int32_t handle, ScriptingObjectPtr list)
{
    SceneRecord* scene = FindSceneOfHandle(handle);
    if (scene == nullptr)
        return;
    // The roots are gathered natively first because the list fill needs their final count up
    // front. The walk is also over before any wrapper is created.
    dynamic_array<GameObject*> roots(kMemTempAlloc);
    SceneRootList& rootList = scene->GetRoots();
    for (TransformListNode* node = rootList.Begin(); node != rootList.End(); node = node->next)
    {
        // Nodes with no owner, or whose owner has no GameObject, are left out, so the result can
        // be shorter than the scene's root count.
        if (node->owner != nullptr && node->owner->GetGameObjectPtr() != nullptr)
            roots.push_back(node->owner->GetGameObjectPtr());
    }
    ManagedListFill fill(list, FindQueltEngineClass("GameObject"), sizeof(ScriptingObjectPtr), static_cast<uint32_t>(roots.size()));
    if (!fill.IsValid())
        return;
    for (size_t i = 0; i < roots.size(); ++i)
        fill.SetObject(static_cast<uint32_t>(i), GetOrCreateManagedWrapper(roots[i]));
    // Called after every slot is set, with the same count the fill was opened with.
    fill.Finish(static_cast<uint32_t>(roots.size()));
}

// Gives 0 without a manager. GetSceneAt relies on this: every index is then out of range and
// raises before the manager is dereferenced.
int32_t SceneManager_get_sceneCount()
{
    return GetNativeSceneManager() != nullptr ? TheSceneManager().GetSceneCount() : 0;
}

int32_t ScenesInBuildCount()
{
    const BuildSettings* settings = GetBuildSettingsForReading();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

int32_t SceneManager_get_sceneCountInBuildSettings()
{
    return ScenesInBuildCount();
}

void SceneManager_INTERNAL_CALL_GetActiveScene(int32_t* handle)
{
    *handle = GetNativeSceneManager() != nullptr ? SceneHandleOf(TheSceneManager().GetActiveScene()) : kNoScene;
}

bool SceneManager_INTERNAL_CALL_SetActiveScene(const int32_t* handle)
{
    SceneRecord* scene = FindSceneOfHandle(*handle);
    if (scene == nullptr)
        RaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
    // A scene must be fully loaded to become active; one that is still loading is refused like one
    // that is not loaded.
    if (scene->GetLoadingState() != kSceneLoaded)
        RaiseArgumentException("SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active",
            scene->GetName().c_str());
    return TheSceneManager().SetActiveScene(scene);
}

void SceneManager_INTERNAL_CALL_GetSceneByPath(ScriptingStringPtr path, int32_t* handle)
{
    *handle = SceneHandleOf(TheSceneManager().GetSceneByPath(ScriptingStringToUTF8(path)));
}

void SceneManager_INTERNAL_CALL_GetSceneByName(ScriptingStringPtr name, int32_t* handle)
{
    *handle = SceneHandleOf(TheSceneManager().FindSceneByNameOrPath(ScriptingStringToUTF8(name)));
}

void SceneManager_INTERNAL_CALL_GetSceneByBuildIndex(int32_t buildIndex, int32_t* handle)
{
    // The upper bound is the number of scenes in the build settings, not of open scenes. With 3
    // scenes in the build, index 3 raises, while index 2 is accepted even when that scene is not
    // open and then yields handle 0. A scene that is still loading also yields 0.
    if (buildIndex < 0 || buildIndex >= ScenesInBuildCount())
        RaiseArgumentException("GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build settings use the menu "
            "File->Build Settings...", buildIndex);
    const SceneRecord* scene = TheSceneManager().GetSceneByBuildIndex(buildIndex);
    *handle = scene != nullptr && scene->GetLoadingState() == kSceneLoaded ? scene->GetHandle() : kNoScene;
}

void SceneManager_INTERNAL_CALL_GetSceneAt(int32_t index, int32_t* handle)
{
    // Indexes the manager's open scenes, whatever their loading state, unlike the lookup by build
    // index.
    if (index < 0 || index >= SceneManager_get_sceneCount())
        RaiseIndexOutOfRangeException("Scene index \"%d\" is out of range.", index);
    *handle = SceneHandleOf(TheSceneManager().GetSceneAt(index));
}

ScriptingObjectPtr SceneManager_LoadSceneAsyncNameIndexInternal(ScriptingStringPtr name, int32_t buildIndex, bool additive,
    bool mustCompleteNextFrame)
{
    // Name and index are both passed on, and the loader chooses between them.
    SceneLoadOperation* operation = LoadSceneByNameOrIndex(ScriptingStringToUTF8(name), buildIndex, additive, mustCompleteNextFrame);
    return WrapNewAsyncOperation(operation, kCoreRowAsyncOperation, true);
}

void SceneManager_INTERNAL_CALL_CreateScene(ScriptingStringPtr name, int32_t* handle)
{
    if (name == nullptr)
        RaiseArgumentNullException("The input scene name cannot be null");
    core::string text = ScriptingStringToUTF8(name);
    if (text.empty())
        RaiseArgumentException("The input scene name cannot be empty");
    NativeSceneManager& manager = TheSceneManager();
    const SceneRecord* byName = manager.FindSceneByNameOrPath(text);
    const SceneRecord* byPath = manager.GetSceneByPath(text);
    // The new name is compared with both names and paths, and only a loaded scene blocks it. A
    // match that is not loaded does not prevent the creation.
    if ((byName != nullptr && byName->IsLoaded()) || (byPath != nullptr && byPath->IsLoaded()))
    {
        // The message is made before the raise, which does not return to free the text.
        char message[512];
        // A long name is cut to fit the 512 bytes, and the result stays terminated.
        snprintf(message, sizeof(message), "Scene with name \"%s\" already exists", text.c_str());
        // Swapping with a temporary releases the storage at once, while clearing the string could
        // keep its capacity allocated.
        core::string().swap(text);
        // The finished text goes in as an argument, so a percent sign in the scene name is not
        // read as a format specifier.
        RaiseArgumentException("%s", message);
    }
    SceneRecord* scene = manager.CreateScene();
    scene->SetName(text);
    *handle = SceneHandleOf(scene);
}

// Shared by the immediate and the asynchronous unload, so both report a bad handle with the same
// message. The raise does not return, which is why a reference can be given back.
SceneRecord& SceneToUnloadOrRaise(int32_t handle)
{
    SceneRecord* scene = FindSceneOfHandle(handle);
    if (scene == nullptr)
        RaiseArgumentException("Scene to unload is invalid");
    return *scene;
}

bool SceneManager_INTERNAL_CALL_UnloadSceneInternal(const int32_t* handle)
{
    return TheSceneManager().UnloadScene(&SceneToUnloadOrRaise(*handle));
}

ScriptingObjectPtr SceneManager_INTERNAL_CALL_UnloadSceneAsyncInternal(const int32_t* handle)
{
    SceneRecord& scene = SceneToUnloadOrRaise(*handle);
    return WrapNewAsyncOperation(TheSceneManager().UnloadSceneAsync(&scene), kCoreRowAsyncOperation, true);
}

// Bit mask tested against the destroy restriction flags. While the bit is set, an immediate unload
// by name or index is refused, but an asynchronous one goes ahead.
constexpr uint32_t kDestroyRestrictionPhysicsCallback = 1;

ScriptingObjectPtr SceneManager_UnloadSceneNameIndexInternal(ScriptingStringPtr name, int32_t buildIndex, bool immediately,
    bool* success)
{
    *success = false;
    // Tested before the scene is looked up, so during such a callback this exception takes
    // precedence over the one for an unknown scene.
    if (immediately && (GetDestroyRestrictionFlags() & kDestroyRestrictionPhysicsCallback) != 0)
        RaiseInvalidOperationException(
            "Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)");
    NativeSceneManager& manager = TheSceneManager();
    SceneRecord* scene = nullptr;
    // An index of -1 means the name decides; with any other value the name is ignored.
    if (buildIndex == -1)
    {
        const core::string text = ScriptingStringToUTF8(name);
        // A slash marks the text as a path: "Levels/One" is expanded by SceneNameToPath and looked
        // up by path, while "One" goes to the search by name. The text lives only in this block,
        // so it is freed before the raise below.
        scene = text.find('/') != core::string::npos ? manager.GetSceneByPath(BuildSettings::SceneNameToPath(text))
                                                     : manager.FindSceneByNameOrPath(text);
    }
    else
    {
        scene = manager.GetSceneByBuildIndex(buildIndex);
    }
    if (scene == nullptr)
        RaiseArgumentException("Scene to unload is invalid");
    if (immediately)
    {
        *success = manager.UnloadScene(scene);
        // An immediate unload has no operation to wait for, so the outcome is reported through
        // success alone.
        return nullptr;
    }
    // Here success says only that an unload operation was created, not that the scene is gone.
    AsyncOperation* operation = manager.UnloadSceneAsync(scene);
    *success = operation != nullptr;
    return WrapNewAsyncOperation(operation, kCoreRowAsyncOperation, true);
}

void SceneManager_INTERNAL_CALL_MergeScenes(const int32_t* sourceHandle, const int32_t* destinationHandle)
{
    // The destination is checked completely before the source, so when both are bad the script
    // sees the destination's message.
    SceneRecord* destination = FindSceneOfHandle(*destinationHandle);
    if (destination == nullptr)
        RaiseArgumentException("DestinationScene is invalid");
    if (destination->GetLoadingState() != kSceneLoaded)
        RaiseArgumentException("Destination scene is not loaded");
    SceneRecord* source = FindSceneOfHandle(*sourceHandle);
    if (source == nullptr)
        RaiseArgumentException("Source scene is invalid");
    if (source->GetLoadingState() != kSceneLoaded)
        RaiseArgumentException("Source scene is not loaded");
    // Merging a scene into itself does nothing, but only after the checks above: a scene that is
    // not loaded still raises, even when it is both source and destination.
    if (source == destination)
        return;
    TheSceneManager().MergeScenes(source, destination);
}

void SceneManager_INTERNAL_CALL_MoveGameObjectToScene(ScriptingObjectPtr gameObjectWrapper, const int32_t* handle)
{
    SceneRecord* destination = FindSceneOfHandle(*handle);
    if (destination == nullptr)
        RaiseArgumentException("Destination scene is not valid");
    // Looser than the merge: only the not-loaded state is refused, so a scene that is still
    // loading can receive objects.
    if (destination->GetLoadingState() == kSceneNotLoaded)
        RaiseArgumentException("Destination scene is not loaded");
    // Resolved after the scene checks, so an invalid scene is reported before a null GameObject.
    GameObject& gameObject = NativeOrRaise<GameObject>(gameObjectWrapper);
    Transform* transform = gameObject.GetTransform();
    // Only roots can change scene this way, since a child belongs to its parent's hierarchy and is
    // not in a scene's root list.
    if (transform == nullptr || transform->GetParent() != nullptr)
        RaiseArgumentException("Gameobject is not a root in a scene");
    // The transform leaves its present root list before it joins the destination's, so it is not
    // entered as a root of two scenes.
    RemoveRootFromScene(*transform, true);
    AddRootToScene(destination, *transform);
}

ScriptingStringPtr SceneUtility_GetScenePathByBuildIndex(int32_t buildIndex)
{
    SceneResolution resolution;
    // The empty path leaves the index to identify the scene. An index that does not resolve gives
    // an empty string, not null and not an exception.
    if (!ResolveSceneBuildIndexAndPath(core::string(), buildIndex, resolution))
        return ScriptingStringFromUTF8("");
    return SceneStringOf(resolution.scenePath);
}

int32_t SceneUtility_GetBuildIndexByScenePath(ScriptingStringPtr path)
{
    SceneResolution resolution;
    // The reverse lookup: -1 stands for no index given, so the path decides. The same value is
    // returned when nothing matches.
    if (!ResolveSceneBuildIndexAndPath(ScriptingStringToUTF8(path), -1, resolution))
        return -1;
    return resolution.buildIndex;
}
} // namespace

#include "SceneManagementBindings.gen.h"
