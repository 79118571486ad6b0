/*
 * Builds and takes down the world the scene tests run in. SetUp swaps process-wide state, such as
 * the message table, the scene manager, the unload hook and the scripting services, for fresh or
 * recording versions; TearDown stops loading, puts the hooks back and then destroys the objects.
 * The file writers build live objects, map them to local IDs, add them to a serialized file and
 * destroy them again, so that a later load creates its own. The fakes are plain functions and
 * therefore report through static or global lists.
 */
#include "Runtime/Player/Scenes/Tests/SceneTestFixture.h"

#include <string>

#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Player/Scenes/SceneRecord.h"

namespace
{
// The unload hook is a plain function without a context argument, so it finds the running
// fixture's list through this pointer. Outside a test it is null and calls are not recorded.
std::vector<bool>* g_SceneTestUnloads = nullptr;

void SceneTestRecordUnload(bool includeManagedReferences)
{
    if (g_SceneTestUnloads != nullptr)
        g_SceneTestUnloads->push_back(includeManagedReferences);
}

void SceneTestManagedLoaded(int32_t handle, int32_t mode)
{
    GetSceneTestManagedCalls().push_back("loaded " + std::to_string(handle) + " " + std::to_string(mode));
}

void SceneTestManagedUnloaded(int32_t handle)
{
    GetSceneTestManagedCalls().push_back("unloaded " + std::to_string(handle));
}

void SceneTestManagedActiveChanged(int32_t previous, int32_t scene)
{
    GetSceneTestManagedCalls().push_back("active " + std::to_string(previous) + " " + std::to_string(scene));
}

// Every live object of the type, destroyed through the object model (a GameObject with its
// hierarchy, from the roots).
void SceneTestDestroyGameObjects()
{
    // IDs are collected instead of pointers because destroying one object can take others in the
    // list with it; looking up such an ID then gives null, where a pointer would dangle.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfType(GameObject::GetClassTypeRecord(), ids);
    for (const int32_t id : ids)
    {
        Object* object = FindRegisteredObject(id);
        if (object == nullptr)
            continue;
        // The first pass destroys roots and GameObjects without a Transform. With a root A and its
        // child B in the list, B is skipped if it comes first and already gone if it comes second.
        const Transform* transform = static_cast<GameObject*>(object)->GetTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObject(object);
    }
    // Takes whatever the first pass left behind; IDs that no longer resolve are passed over.
    for (const int32_t id : ids)
    {
        if (Object* object = FindRegisteredObject(id))
            DestroyObject(object);
    }
}
} // namespace

std::vector<std::string>& GetSceneTestManagedCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

void SceneFixture::SetUp()
{
    StoredObjectScratchTest::SetUp();
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Clear();
    table.Initialize(*GetTypeRegistry(), *Object::GetClassTypeRecord());
    // The handler goes in between Initialize and Build, so that the table is built with it
    // included.
    table.RegisterHandler(*SceneTestListener::GetClassTypeRecord(), g_OnLevelWasLoadedMessage,
        &ReceiveSceneTestLevelLoaded, nullptr);
    table.Build();
    Transform::InitializeClass();
    FillGlobalManagerTableTypes();
    // The old manager goes first, so no scene from the runner's start-up or an earlier test
    // carries over.
    DestroyNativeSceneManager();
    CreateNativeSceneManager();
    GetSceneTestLevelLoadedMessages().clear();
    GetSceneTestManagedCalls().clear();
    g_SceneTestUnloads = &m_UnusedAssetUnloads;
    // A runner whose start-up installed its own seams gets them back after the test.
    m_PreviousUnloadHook = GetUnloadUnusedAssetsHook();
    m_PreviousScripting = GetSceneScriptingServices();
    SetUnloadUnusedAssetsHook(&SceneTestRecordUnload);
    m_Scripting.m_SceneLoaded = &SceneTestManagedLoaded;
    m_Scripting.m_SceneUnloaded = &SceneTestManagedUnloaded;
    m_Scripting.m_ActiveSceneChanged = &SceneTestManagedActiveChanged;
    // Installed by address: m_Scripting belongs to this fixture, so TearDown must put the previous
    // services back before the fixture is gone.
    SetSceneScriptingServices(&m_Scripting);
}

void SceneFixture::TearDown()
{
    GetPreloadManager().Stop();
    DestroyPreloadManager();
    // From here on the fakes hear nothing, so the clean-up below adds no lines to the managed
    // calls and no entries to m_UnusedAssetUnloads.
    SetSceneScriptingServices(m_PreviousScripting);
    SetUnloadUnusedAssetsHook(m_PreviousUnloadHook);
    g_SceneTestUnloads = nullptr;
    // Has to precede the sweeps below: they find only what exists when they run, so an object
    // integrated later would be left for the next test.
    m_Manager->IntegrateAllPending();
    DestroyNativeSceneManager();
    SceneTestDestroyGameObjects();
    // Every level manager class the runner links (the stand-ins here, the real lightmap settings
    // where rendering is linked), then the preload data.
    const GlobalManagerTable& managers = GetGlobalManagerTable();
    for (int slot = SceneRecord::kFirstLevelManagerSlot;
         slot < SceneRecord::kFirstLevelManagerSlot + SceneRecord::kLevelManagerCount; ++slot)
    {
        // A slot's type is null where the runner links no class for it, as with the lightmap slot
        // when rendering is absent.
        if (managers.types[slot] != nullptr)
            DestroyObjectsOfType(managers.types[slot]);
    }
    DestroyObjectsOfType(PreloadData::GetClassTypeRecord());
    // Set only in tests that called InstallBuildSettings. The table gets its previous entry back
    // before the object is destroyed.
    if (m_BuildSettings != nullptr)
    {
        SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_PreviousBuildSettings);
        DestroyObjectInstance(m_BuildSettings);
        m_BuildSettings = nullptr;
    }
    CreateNativeSceneManager();
    // Waits until the GameObjects, and their Transforms with them, have been destroyed above.
    Transform::CleanupClass();
    GetMessageHandlerTable().Clear();
    DestroyActiveGameObjectLists();
    StoredObjectScratchTest::TearDown();
}

// Path IDs run on from the managers to the nodes. With one manager, a node A with a listener and a
// node B without, the manager gets 1, A with its Transform and listener 2 to 4, and B with its
// Transform 5 and 6.
core::string SceneFixture::WriteLevel(const std::string& fileName, const std::vector<SceneTestNode>& nodes,
    const std::vector<const TypeRecord*>& managers)
{
    SerializedFileFixture fixture;
    std::vector<Object*> managerObjects;
    int64_t pathID = 1;
    for (const TypeRecord* type : managers)
    {
        Object* manager = CreateObjectOfType(type);
        fixture.MapReference(manager->GetInstanceID(), 0, pathID);
        fixture.AddObject(*manager, pathID++);
        managerObjects.push_back(manager);
    }
    for (Object* manager : managerObjects)
        DestroyObjectInstance(manager);

    std::vector<GameObject*> made;
    for (const SceneTestNode& node : nodes)
    {
        // The father's row indexes the objects made so far, so a father must stand before its
        // children: a child in row 1 with parent 0 takes made[0].
        GameObject* parent = node.parent >= 0 ? made[size_t(node.parent)] : nullptr;
        GameObject& gameObject = MakeGameObject(node.name, parent);
        if (node.listener)
            gameObject.AddComponentsByNames({"SceneTestListener"});
        made.push_back(&gameObject);
    }
    // References first, then the objects in ascending path IDs.
    const int64_t firstNodeID = pathID;
    std::vector<Object*> ordered;
    for (GameObject* gameObject : made)
    {
        // Index -1 stands for the GameObject itself, which puts it directly before its own
        // components in both the IDs and the list.
        for (int32_t i = -1; i < gameObject->GetComponentCount(); ++i)
        {
            Object* object = i < 0 ? static_cast<Object*>(gameObject) : gameObject->GetComponentPtrAtIndex(i);
            fixture.MapReference(object->GetInstanceID(), 0, pathID++);
            ordered.push_back(object);
        }
    }
    // Rewinds to the first node's ID so that this pass repeats the numbers mapped above:
    // ordered[k] is written at firstNodeID + k.
    pathID = firstNodeID;
    for (Object* object : ordered)
        fixture.AddObject(*object, pathID++);
    // The roots are gathered before any is destroyed, because destroying one takes its children
    // along and they could no longer be asked for their parents.
    std::vector<GameObject*> roots;
    for (GameObject* gameObject : made)
    {
        if (gameObject->GetTransform()->GetParent() == nullptr)
            roots.push_back(gameObject);
    }
    for (GameObject* root : roots)
        DestroyObject(root);
    return core::string(WriteScratchFile(fileName, WriteSerializedFile(fixture)).c_str());
}

core::string SceneFixture::WriteSharedAssets(const std::string& fileName, const char* assetName)
{
    return WriteSharedAssets(fileName, std::vector<const char*>{assetName});
}

core::string SceneFixture::WriteSharedAssets(const std::string& fileName, const std::vector<const char*>& assetNames)
{
    SerializedFileFixture fixture;
    auto* preload = static_cast<PreloadData*>(CreateObjectOfType(PreloadData::GetClassTypeRecord()));
    std::vector<Object*> assets;
    std::vector<int32_t> assetIDs;
    for (const char* name : assetNames)
    {
        auto* asset = static_cast<PreloadData*>(CreateObjectOfType(PreloadData::GetClassTypeRecord()));
        asset->SetName(name);
        assets.push_back(asset);
        assetIDs.push_back(asset->GetInstanceID());
    }
    preload->SetAssetInstanceIDs(assetIDs.data(), assetIDs.size());
    // Every ID is mapped before the first object is added, since the PreloadData at 1 refers to
    // assets that come after it. The names {"A", "B"} give A the ID 2 and B the ID 3.
    fixture.MapReference(preload->GetInstanceID(), 0, 1);
    for (size_t i = 0; i < assets.size(); ++i)
        fixture.MapReference(assetIDs[i], 0, int64_t(i) + 2);
    fixture.AddObject(*preload, 1);
    for (size_t i = 0; i < assets.size(); ++i)
        fixture.AddObject(*assets[i], int64_t(i) + 2);
    DestroyObjectInstance(preload);
    for (Object* asset : assets)
        DestroyObjectInstance(asset);
    return core::string(WriteScratchFile(fileName, WriteSerializedFile(fixture)).c_str());
}

void SceneFixture::InstallBuildSettings(const std::vector<std::string>& scenePaths)
{
    // The settings are filled by reading a byte stream, so these writes must follow the order and
    // widths of the fields BuildSettings reads: the scene count and paths first, then zeros and
    // empty strings for the rest.
    StoredBytes bytes(false);
    bytes.I32(int32_t(scenePaths.size()));
    for (const std::string& path : scenePaths)
        bytes.Text(path.c_str());
    bytes.I32(0).I32(0).I32(0);
    bytes.Value<uint32_t>(0).Value<uint32_t>(0).Value<uint32_t>(0).Value<uint32_t>(0);
    bytes.Raw({0, 0, 0, 0, 0, 0, 0, 0});
    bytes.Pad();
    bytes.Text("").Text("");
    bytes.I32(0).I32(0).I32(0);
    m_BuildSettings = static_cast<BuildSettings*>(CreateObjectOfType(BuildSettings::GetClassTypeRecord()));
    ASSERT_NE(m_BuildSettings, nullptr);
    ReadStoredBytes<BinaryStreamReadTransfer>(bytes.Bytes(), *m_BuildSettings);
    m_BuildSettings->ApplyLoadedState(0);
    // A stream that does not match the layout can show up here as a wrong count. A failed ASSERT
    // leaves only this method; the calling test goes on.
    ASSERT_EQ(m_BuildSettings->GetSceneCount(), int32_t(scenePaths.size()));
    // Remembered for TearDown. There is room for one previous entry, so call this at most once per
    // test.
    m_PreviousBuildSettings = GetGlobalManagerByIndex(kGlobalManagerBuildSettings);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerBuildSettings, m_BuildSettings));
}

GameObject& SceneFixture::MakeGameObject(const char* name, GameObject* parent)
{
    GameObject& gameObject = CreateGameObject(name, {"Transform"});
    if (parent != nullptr)
        gameObject.GetTransform()->SetParent(parent->GetTransform(), 0);
    return gameObject;
}

std::vector<std::string> SceneFixture::RootNames(SceneRecord& scene)
{
    std::vector<std::string> names;
    SceneRootList& roots = scene.GetRoots();
    for (TransformListNode* node = roots.Begin(); node != roots.End(); node = node->next)
    {
        const GameObject* gameObject = node->owner->GetGameObjectPtr();
        // The "?" keeps a root without a GameObject visible, so the list has as many names as the
        // scene has roots.
        names.push_back(gameObject != nullptr ? gameObject->GetName() : "?");
    }
    return names;
}

GameObject* SceneFixture::FindGameObject(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetClassTypeRecord(), objects);
    for (Object* object : objects)
    {
        // The first match wins, so names need to be unique among live GameObjects for the answer
        // to be definite.
        if (std::string(object->GetName()) == name)
            return static_cast<GameObject*>(object);
    }
    return nullptr;
}

bool SceneFixture::StepUntilDone(AsyncOperation& operation)
{
    // Each poll runs a preload update before it asks, because the operation may need main-thread
    // work to finish; waiting alone would not supply it.
    return PollUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return operation.IsDone();
    });
}
