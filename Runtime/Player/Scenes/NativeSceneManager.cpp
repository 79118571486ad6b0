/*
 * Keeps the list of scenes, the active one among them, and takes scene records from loading
 * through loaded and unloading to not loaded. The scene lists hold counted references, so a record
 * may be freed once it is removed. Loading code pushes a scene on the integration stack,
 * integrates its objects and then finishes it, which marks it loaded and may make it active.
 * Changes are announced through the callback registry, partly to scripting. While the manager
 * exists it also answers the Transform code's questions about scenes through installed hooks.
 */
#include "Runtime/Player/Scenes/NativeSceneManager.h"

#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/Loading/PreloadManager.h"
#include "Runtime/Player/Scenes/SceneScriptingServices.h"
#include "Runtime/Player/Scenes/UnloadSceneOperation.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"

namespace
{
// Null before creation and again from the start of destruction, so the hooks and callbacks that
// fetch it must allow for null.
NativeSceneManager* s_SceneManager = nullptr;

int32_t SceneHandleOf(const SceneRecord* scene)
{
    // Handle 0 stands for no scene, as when the first scene becomes active and there is no
    // previous one.
    return scene != nullptr ? scene->GetHandle() : 0;
}

void FireActiveSceneChanged(SceneRecord* previous, SceneRecord* scene)
{
    GetCallbackRegistry().activeSceneChanged.Invoke(previous, scene);
}

// The three entries the manager keeps in the callback registry while it exists.
void MarkSceneLevelManagersUsed(UnloadMarker& marker)
{
    NativeSceneManager* manager = GetNativeSceneManager();
    if (manager == nullptr)
        return;
    // A scene record names its level managers by instance ID. Marking them here counts them as
    // used when unused assets are unloaded.
    for (int32_t i = 0; i < manager->GetSceneCount(); ++i)
    {
        const SceneRecord* scene = manager->GetSceneAt(i);
        for (int slot = SceneRecord::kFirstLevelManagerSlot;
             slot < SceneRecord::kFirstLevelManagerSlot + SceneRecord::kLevelManagerCount; ++slot)
            MarkObjectUsed(scene->GetLevelManagerID(slot), marker);
    }
}

void CallManagedSceneUnloaded(int32_t sceneHandle)
{
    const SceneScriptingServices* scripting = GetSceneScriptingServices();
    // Both the service table and its single entries may be absent, in which case nobody is told.
    if (scripting != nullptr && scripting->m_SceneUnloaded != nullptr)
        scripting->m_SceneUnloaded(sceneHandle);
}

void CallManagedActiveSceneChanged(SceneRecord* previous, SceneRecord* scene)
{
    const SceneScriptingServices* scripting = GetSceneScriptingServices();
    if (scripting != nullptr && scripting->m_ActiveSceneChanged != nullptr)
        scripting->m_ActiveSceneChanged(SceneHandleOf(previous), SceneHandleOf(scene));
}

// What the Transform code asks of the scenes.
SceneRootList* SceneRootListOf(SceneRecord* scene)
{
    return &scene->GetRoots();
}

SceneRecord* SceneRootActiveScene()
{
    NativeSceneManager* manager = GetNativeSceneManager();
    return manager != nullptr ? manager->GetActiveScene() : nullptr;
}

// The scene whose objects are being integrated: loaded roots that are in no scene belong to it,
// whichever scene is active.
SceneRecord* SceneRootLastLoadedScene()
{
    NativeSceneManager* manager = GetNativeSceneManager();
    return manager != nullptr ? manager->GetIntegratingScene() : nullptr;
}

void SceneRootJoined(SceneRecord* scene, GameObject* gameObject)
{
    (void)scene;
    // Listeners receive just the GameObject.
    GetCallbackRegistry().rootAddedToScene.Invoke(gameObject);
}

int64_t SceneHandleForGameObject(const SceneRecord& scene)
{
    return scene.GetHandle();
}

// Its address is handed over at creation, so the table must last as long as the program, as an
// object at namespace scope does.
constexpr SceneRootServices kSceneRootServices = {
    &SceneRootListOf, &SceneRootActiveScene, &SceneRootLastLoadedScene, &SceneRootJoined};

void CreateNativeSceneManagerAtStartup(void*)
{
    CreateNativeSceneManager();
}

void DestroyNativeSceneManagerAtShutdown(void*)
{
    DestroyNativeSceneManager();
}

// Constructing this static object registers the pair, so the manager is made and destroyed along
// with the runtime.
RegisterRuntimeInitializeAndCleanup s_NativeSceneManagerInit(&CreateNativeSceneManagerAtStartup,
    &DestroyNativeSceneManagerAtShutdown, 0, nullptr);

template<typename Predicate>
SceneRecord* FindFirstScene(const dynamic_array<SceneRecord*>& scenes, Predicate predicate)
{
    // The first match in list order wins, so of two scenes with the same name the one added
    // earlier is found.
    for (SceneRecord* scene : scenes)
    {
        if (predicate(*scene))
            return scene;
    }
    return nullptr;
}

// Removes the first occurrence; true when there was one.
bool EraseFirstScene(dynamic_array<SceneRecord*>& scenes, const SceneRecord* scene)
{
    // Compares pointers and leaves the reference count alone: a caller that gets true must release
    // the list's reference, and one that gets false must not.
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        if (scenes[i] == scene)
        {
            EraseArrayElement(scenes, i);
            return true;
        }
    }
    return false;
}
} // namespace

NativeSceneManager::NativeSceneManager()
    : m_Scenes(kMemDynamicArray)
    , m_LoadingScenes(kMemDynamicArray)
    , m_ActiveScene(nullptr)
    , m_IntegrationStack(kMemDynamicArray)
    , m_DontDestroyOnLoadScene(nullptr)
{
    void* memory = AllocateMemory(sizeof(SceneRecord), alignof(SceneRecord), kMemSceneManager, kAllocateOptionNone,
        __FILE__, __LINE__);
    // Built in memory the manager owns and kept out of m_Scenes. Lookups by name, path or build
    // index therefore miss it, CanUnloadScene refuses it, and a single load passes it by;
    // GetSceneByHandle is the lookup that knows it.
    m_DontDestroyOnLoadScene = new (memory) SceneRecord(NextRuntimeInstanceID(), kMemSceneManager,
        core::string("DontDestroyOnLoad"), core::string(), GUID(), -1);
    // It never goes through integration, so its state is set here.
    m_DontDestroyOnLoadScene->SetLoadingState(kSceneLoaded);

    CallbackRegistry& callbacks = GetCallbackRegistry();
    // These take plain functions that fetch the manager themselves. The destructor has to
    // unregister the same three.
    callbacks.unloadUnusedAssets.Register(&MarkSceneLevelManagersUsed);
    callbacks.sceneUnloaded.Register(&CallManagedSceneUnloaded);
    callbacks.activeSceneChanged.Register(&CallManagedActiveSceneChanged);
}

NativeSceneManager::~NativeSceneManager()
{
    // Unregistered first, so nothing in the teardown below reaches scripting or the marking pass.
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.unloadUnusedAssets.Unregister(&MarkSceneLevelManagersUsed);
    callbacks.sceneUnloaded.Unregister(&CallManagedSceneUnloaded);
    callbacks.activeSceneChanged.Unregister(&CallManagedActiveSceneChanged);

    m_ActiveScene = nullptr;
    m_IntegrationStack.clear();
    // This list has references of its own, separate from those of m_Scenes, so a scene in both
    // lists is released twice in all.
    for (SceneRecord* scene : m_LoadingScenes)
        scene->Release();
    m_LoadingScenes.clear();
    // A record that outlives the manager (an operation still holds it) keeps no roots: its
    // Transforms would otherwise name a scene nobody manages.
    for (SceneRecord* scene : m_Scenes)
    {
        scene->UnlinkRoots();
        scene->Release();
    }
    m_Scenes.clear();
    // Placed by hand into allocated memory, so it is destroyed and freed by hand too and not
    // through Release.
    m_DontDestroyOnLoadScene->~SceneRecord();
    FreeMemory(m_DontDestroyOnLoadScene, kMemSceneManager);
    m_DontDestroyOnLoadScene = nullptr;
}

SceneRecord* NativeSceneManager::GetSceneByHandle(int32_t handle)
{
    if (SceneRecord* scene = FindFirstScene(m_Scenes, [handle](const SceneRecord& s) { return s.GetHandle() == handle; }))
        return scene;
    // The one scene that is not in the list is checked last.
    return handle == m_DontDestroyOnLoadScene->GetHandle() ? m_DontDestroyOnLoadScene : nullptr;
}

SceneRecord* NativeSceneManager::CreateScene()
{
    // The empty name and path and the build index -1 mark a scene that comes from no build entry.
    SceneRecord* scene =
        SceneRecord::Create(NextRuntimeInstanceID(), kMemSceneManager, core::string(), core::string(), GUID(), -1);
    if (scene == nullptr)
        return nullptr;
    // The creation reference becomes the list's.
    m_Scenes.push_back(scene);
    // Gives the scene its level managers before it counts as loaded, since a loaded scene may be
    // made active and its managers current.
    CreateDefaultLevelGameManagers(*scene);
    scene->SetLoadingState(kSceneLoaded);
    return scene;
}

void NativeSceneManager::EnsureInitialScene()
{
    SceneRecord* scene = CreateScene();
    // CreateScene has already marked the scene loaded, which SetActiveScene requires.
    if (scene != nullptr && scene->IsLoaded() && scene != m_ActiveScene)
        SetActiveScene(scene);
}

SceneRecord* NativeSceneManager::FindSceneByNameOrPath(const core::string& text)
{
    const core::string last = GetLastPathNameComponent(text);
    // The last component is shorter than the text exactly when something was cut off in front of
    // it. "Levels/Boss" is then compared with the whole scene name, while "boss" is compared with
    // the name's last component and so matches a scene named "Levels/Boss". Case is ignored both
    // ways.
    const bool hasSlash = last.size() != text.size();
    return FindFirstScene(m_Scenes, [&](const SceneRecord& scene) {
        const core::string& name = scene.GetName();
        if (hasSlash)
            return name.size() == text.size() && StrICmp(name.c_str(), text.c_str()) == 0;
        const core::string candidate = GetLastPathNameComponent(name);
        return candidate.size() == text.size() && StrICmp(candidate.c_str(), text.c_str()) == 0;
    });
}

SceneRecord* NativeSceneManager::GetSceneByPath(const core::string& path)
{
    // Exact and case-sensitive, unlike the search by name. An empty path matches the first scene
    // that has none, such as one from CreateScene.
    return FindFirstScene(m_Scenes, [&](const SceneRecord& scene) { return scene.GetPath() == path; });
}

SceneRecord* NativeSceneManager::GetSceneByBuildIndex(int32_t buildIndex)
{
    // -1 is not refused: it finds the first listed scene without a build index.
    return FindFirstScene(m_Scenes, [buildIndex](const SceneRecord& scene) { return scene.GetBuildIndex() == buildIndex; });
}

SceneRecord* NativeSceneManager::GetActiveScene()
{
    // During a first load no scene is active yet, so the one being integrated stands in for it.
    return m_ActiveScene != nullptr ? m_ActiveScene : GetIntegratingScene();
}

SceneRecord* NativeSceneManager::GetIntegratingScene()
{
    // The top of the stack is the integration begun last; an outer one becomes current again once
    // the inner has finished.
    return m_IntegrationStack.empty() ? nullptr : m_IntegrationStack.back();
}

bool NativeSceneManager::SetActiveScene(SceneRecord* scene)
{
    // Also false when the scene is active already, so false does not always mean that another
    // scene is active.
    if (scene == nullptr || scene->GetLoadingState() != kSceneLoaded || scene == m_ActiveScene)
        return false;
    SceneRecord* previous = m_ActiveScene;
    // Changed before the callback, so a listener that asks for the active scene gets the new one.
    // The previous scene may be null.
    m_ActiveScene = scene;
    scene->MakeLevelManagersCurrent();
    FireActiveSceneChanged(previous, scene);
    return true;
}

void NativeSceneManager::UnloadSceneInternal(SceneRecord* scene)
{
    if (scene == m_ActiveScene)
    {
        // The first other loaded scene in list order takes over. Scenes still loading or already
        // unloading do not qualify.
        SceneRecord* successor = FindFirstScene(m_Scenes,
            [scene](const SceneRecord& s) { return &s != scene && s.GetLoadingState() == kSceneLoaded; });
        if (successor != nullptr)
        {
            m_ActiveScene = successor;
            successor->MakeLevelManagersCurrent();
            FireActiveSceneChanged(scene, successor);
        }
        else
        {
            // The record is released after this; the active scene must not outlive it.
            m_ActiveScene = nullptr;
        }
    }
    // The active scene has been switched by now, so code that runs while the roots are destroyed
    // finds the successor active.
    scene->DestroyRoots();
    // Listeners hear of the unload after the roots are gone but while the level managers still
    // exist.
    GetCallbackRegistry().sceneUnloaded.Invoke(scene->GetHandle());
    scene->DestroyLevelManagers();
    // The record stays in the list; the caller removes it afterwards and must hold it alive until
    // then.
    scene->SetLoadingState(kSceneNotLoaded);
}

bool NativeSceneManager::CanUnloadScene(SceneRecord* scene)
{
    // The pointer is looked up by identity before its state is read, so one that is not in the
    // list is refused without being followed.
    if (scene == nullptr || FindFirstScene(m_Scenes, [scene](const SceneRecord& s) { return &s == scene; }) == nullptr)
        return false;
    const int32_t state = scene->GetLoadingState();
    // Refusing a scene that is unloading keeps an unload from being started twice, for instance
    // from a callback.
    if (state == kSceneLoading || state == kSceneUnloading)
        return false;
    if (state == kSceneLoaded)
    {
        int32_t loadedCount = 0;
        for (const SceneRecord* other : m_Scenes)
            loadedCount += other->GetLoadingState() == kSceneLoaded ? 1 : 0;
        // The count includes the scene itself. With A and B loaded, an asynchronous unload of A
        // takes A out of the count at once, so a request to unload B then finds 1 and is refused.
        if (loadedCount == 1)
        {
            ReportWarning(FormatString("Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                                       "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                scene->GetPath().c_str(), scene->GetBuildIndex())
                              .c_str());
            return false;
        }
    }
    return true;
}

bool NativeSceneManager::UnloadScene(SceneRecord* scene)
{
    if (!CanUnloadScene(scene))
        return false;
    // Set before any callback runs, so a listener asking to unload the same scene again is turned
    // away.
    scene->SetLoadingState(kSceneUnloading);
    UnloadSceneInternal(scene);
    // May drop the last reference, so the record must not be touched after this.
    RemoveScene(scene);
    return true;
}

AsyncOperation* NativeSceneManager::UnloadSceneAsync(SceneRecord* scene)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    // The operation gets the handle and not the record.
    UnloadSceneOperation* operation = CreateAsyncOperation<UnloadSceneOperation>(kMemDefault, scene->GetHandle());
    if (operation == nullptr)
        return nullptr;
    // Marked when queued, not when carried out, so a second request is refused meanwhile. It comes
    // after the null check: if no operation could be made, the scene stays loaded.
    scene->SetLoadingState(kSceneUnloading);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void NativeSceneManager::MergeScenes(SceneRecord* source, SceneRecord* destination)
{
    // Merging a scene into itself would move its roots round for ever.
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    SceneRootList& from = source->GetRoots();
    SceneRootList& to = destination->GetRoots();
    while (!from.IsEmpty())
    {
        // Taking from the front and adding at the back keeps the order: roots A, B merged into a
        // scene holding C give C, A, B.
        TransformListNode* node = from.Begin();
        // A node sits in one list at a time, so it leaves the old one before joining the new.
        SceneRootList::Unlink(*node);
        to.PushBack(*node);
        // The Transform also records its scene, which has to agree with the list it is in.
        node->owner->SetRootSceneInternal(destination);
    }
    // Sent while the source record still exists, since it may be freed below.
    GetCallbackRegistry().scenesMerged.Invoke(source, destination);
    // A source that may not be unloaded, such as one still loading or the last loaded scene, stays
    // in the list without roots.
    if (CanUnloadScene(source))
    {
        source->SetLoadingState(kSceneUnloading);
        UnloadSceneInternal(source);
        RemoveScene(source);
    }
}

bool NativeSceneManager::DontDestroyOnLoad(Object* object)
{
    if (object == nullptr)
        return false;
    GameObject* gameObject = nullptr;
    if (object->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        gameObject = static_cast<GameObject*>(object);
    else if (object->IsDerivedFrom(*Component::GetClassTypeRecord()))
        gameObject = static_cast<Component*>(object)->GetGameObjectPtr();
    else
        return false;
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        ReportWarning("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // The root leaves its present scene before it joins the other, so it is never listed in two.
    RemoveRootFromScene(*transform, false);
    AddRootToScene(m_DontDestroyOnLoadScene, *transform);
    return true;
}

void NativeSceneManager::CollectLoadedScenes(dynamic_array<SceneRecord*>& scenes)
{
    for (SceneRecord* scene : m_Scenes)
    {
        // Takes scenes that are loading or unloading as well as loaded ones, and appends to
        // whatever the array already holds.
        if (scene->GetLoadingState() != kSceneNotLoaded)
            scenes.push_back(scene);
    }
}

void NativeSceneManager::AddScene(SceneRecord* scene)
{
    // The list takes a reference of its own and the caller keeps its own, unlike CreateScene,
    // which hands its creation reference over.
    scene->AddReference();
    m_Scenes.push_back(scene);
}

void NativeSceneManager::AddLoadingScene(SceneRecord* scene)
{
    // Counted separately from m_Scenes, so removal from one list leaves the other's reference
    // standing.
    scene->AddReference();
    m_LoadingScenes.push_back(scene);
}

void NativeSceneManager::RemoveLoadingScene(SceneRecord* scene)
{
    // A scene that is not in the list is left alone, so repeating the call does not release it
    // twice.
    if (EraseFirstScene(m_LoadingScenes, scene))
        scene->Release();
}

bool NativeSceneManager::RemoveScene(SceneRecord* scene)
{
    if (!EraseFirstScene(m_Scenes, scene))
        return false;
    // The record may be freed here; a caller that still needs it must hold a reference.
    scene->Release();
    return true;
}

void NativeSceneManager::PushIntegratingScene(SceneRecord* scene)
{
    // Takes no reference, so the record must be kept alive elsewhere until FinishSceneIntegration
    // pops it.
    m_IntegrationStack.push_back(scene);
}

void NativeSceneManager::FinishSceneIntegration(SceneRecord* scene, int32_t loadMode)
{
    // The top of the stack is the scene marked loaded; the argument stands in when nothing was
    // pushed.
    SceneRecord* integrated = m_IntegrationStack.empty() ? scene : m_IntegrationStack.back();
    integrated->SetLoadingState(kSceneLoaded);
    // Releases the loading list's reference. The scene is used again at the end, so another
    // reference has to keep it alive.
    RemoveLoadingScene(scene);
    if (!m_IntegrationStack.empty())
        m_IntegrationStack.pop_back();
    // Applies to the first load and after a single load has cleared the active scene. An
    // additional scene leaves the active one as it is.
    if (m_ActiveScene == nullptr && integrated->IsLoaded())
    {
        m_ActiveScene = integrated;
        integrated->MakeLevelManagersCurrent();
        FireActiveSceneChanged(nullptr, integrated);
    }
    // Comes last, so listeners find the scene loaded, off the integration stack and, where it
    // applies, already active.
    scene->NotifySceneLoaded(loadMode);
}

void NativeSceneManager::UnloadScenesForSingleLoad()
{
    // A pass of its own, so each loaded scene is announced while all of them still have their
    // managers and roots.
    for (SceneRecord* scene : m_Scenes)
    {
        if (scene->GetLoadingState() == kSceneLoaded)
            GetCallbackRegistry().sceneUnloaded.Invoke(scene->GetHandle());
    }
    dynamic_array<SceneRecord*> kept(kMemDynamicArray);
    for (SceneRecord* scene : m_Scenes)
    {
        if (scene->GetLoadingState() == kSceneLoading)
        {
            // The scene being loaded moves to the new list with its reference, so it is neither
            // released nor counted again.
            kept.push_back(scene);
            continue;
        }
        if (scene->GetLoadingState() == kSceneLoaded)
        {
            scene->DestroyLevelManagers();
            // The roots are unlinked here, not destroyed as in UnloadSceneInternal, so that their
            // Transforms do not go on naming a record that may be freed next.
            scene->UnlinkRoots();
        }
        scene->Release();
    }
    m_Scenes.swap(kept);
    // No change is announced here. The next FinishSceneIntegration sees no active scene, picks its
    // own and reports null as the previous one.
    m_ActiveScene = nullptr;
}

void NativeSceneManager::AbortLoadingScenes()
{
    dynamic_array<SceneRecord*> loading(kMemDynamicArray);
    // The member list is emptied before the loop, so callbacks run by an unload can add or remove
    // loading scenes without disturbing the iteration.
    loading.swap(m_LoadingScenes);
    for (SceneRecord* scene : loading)
    {
        // The list's reference goes last, so the record outlives its own unload.
        UnloadSceneInternal(scene);
        // Drops the main list's reference if the scene was in that list, and does nothing
        // otherwise.
        RemoveScene(scene);
        scene->Release();
    }
}

NativeSceneManager* GetNativeSceneManager()
{
    return s_SceneManager;
}

void CreateNativeSceneManager()
{
    // A second call keeps the existing manager.
    if (s_SceneManager != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(NativeSceneManager), alignof(NativeSceneManager), kMemSceneManager,
        kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    s_SceneManager = new (memory) NativeSceneManager();
    // Installed once the manager exists, because the hooks answer from it.
    SetSceneRootServices(&kSceneRootServices);
    SetSceneHandleHook(&SceneHandleForGameObject);
}

void DestroyNativeSceneManager()
{
    if (s_SceneManager == nullptr)
        return;
    // The hooks go first and the global pointer is cleared before the destructor runs, so code
    // reached during teardown finds no manager instead of one half destroyed.
    SetSceneRootServices(nullptr);
    SetSceneHandleHook(nullptr);
    NativeSceneManager* manager = s_SceneManager;
    s_SceneManager = nullptr;
    manager->~NativeSceneManager();
    FreeMemory(manager, kMemSceneManager);
}

void RegisterLevelGameManagers(SceneRecord& scene, ApplyLoadedStateQueue& queue)
{
    // All slots are emptied first, so an ID left from before cannot count as a second manager
    // below.
    for (int slot = SceneRecord::kFirstLevelManagerSlot;
         slot < SceneRecord::kFirstLevelManagerSlot + SceneRecord::kLevelManagerCount; ++slot)
        scene.SetLevelManagerID(slot, 0);

    const GlobalManagerTable& table = GetGlobalManagerTable();
    const TypeRecord* gameManagerType = GameManager::GetClassTypeRecord();
    for (int slot = SceneRecord::kFirstLevelManagerSlot;
         slot < SceneRecord::kFirstLevelManagerSlot + SceneRecord::kLevelManagerCount; ++slot)
    {
        const TypeRecord* expected = table.types[slot];
        if (expected == nullptr)
            continue;
        for (const ApplyLoadedStateQueue::Item& item : queue.GetBucket(0))
        {
            // The type must be exactly the slot's; an object of a derived class is passed over.
            if (item.type != expected || item.object == nullptr)
                continue;
            const int32_t current = scene.GetLevelManagerID(slot);
            // An ID whose object no longer exists counts as an empty slot. The first live manager
            // of a type keeps the slot and a later one is reported.
            if (current == 0 || FindRegisteredObject(current) == nullptr)
            {
                const bool isManager = item.object->IsDerivedFrom(*gameManagerType);
                scene.SetLevelManagerID(slot, isManager ? item.object->GetInstanceID() : 0);
            }
            else
            {
                ReportError(FormatString("Multiple managers are loaded of type: %s", expected->className).c_str());
            }
        }
    }
    // Fills the slots for which the queue held no manager.
    CreateDefaultLevelGameManagers(scene);
}

void CreateDefaultLevelGameManagers(SceneRecord& scene)
{
    const GlobalManagerTable& table = GetGlobalManagerTable();
    for (int slot = SceneRecord::kFirstLevelManagerSlot;
         slot < SceneRecord::kFirstLevelManagerSlot + SceneRecord::kLevelManagerCount; ++slot)
    {
        const TypeRecord* type = table.types[slot];
        const int32_t current = scene.GetLevelManagerID(slot);
        // A slot with a live manager is kept, so this can run after loaded managers were
        // registered without replacing them.
        if (type == nullptr || (current != 0 && FindRegisteredObject(current) != nullptr))
            continue;
        Object* manager = CreateObjectOfType(type);
        if (manager == nullptr)
            continue;
        // Default values are set before the state is applied, in place of the values a file would
        // have supplied.
        manager->Reset();
        manager->ApplyLoadedState(0);
        manager->SetName(type->className);
        // The scene keeps the ID and not the pointer, so users look the object up again and notice
        // when it is gone.
        scene.SetLevelManagerID(slot, manager->GetInstanceID());
    }
}
