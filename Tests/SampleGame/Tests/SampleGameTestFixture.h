/*
 * Turns a written game folder into one plain text that a test can compare as a whole. ReadGame
 * drives the work: it creates the stored-object manager, appends what the manager, level and
 * shared-assets loaders report, then destroys the loaded objects before the manager. The loaders
 * put a failed step into the text instead of asserting, so a failure shows up as a difference.
 * Nearly everything goes through process-wide state (manager table, object registry, message
 * table, devices, preferences), which is why SetUp and TearDown must bracket each read.
 */
#pragma once
// The sample game read back in a test: the registered classes, the object model's lists and
// message table as the player has them, a null device while shaders are made, the managers loaded
// through the start-up steps and the levels through the stored-object manager over a scratch
// folder, and everything loaded destroyed again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerLoading.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Prefs/PlayerPrefs.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/SampleGame/SampleGame.h"

// Every manager slot that holds one, with its class, then what the player consults of each.
inline std::string SampleGameManagersDump()
{
    std::ostringstream dump;
    dump << "slots:";
    // Empty slots print nothing, so the slot number goes before each class name: a manager in the
    // wrong slot changes the text even when the set of classes is the same.
    for (int32_t slot = 0; slot < kGlobalManagerLevelSlotsBegin; ++slot)
    {
        if (const GameManager* manager = GetGlobalManagerByIndex(slot))
            dump << " " << slot << " " << manager->GetTypeRecord()->className;
    }
    dump << "\n";

    // Each section from here on is left out when its manager is absent, so a missing manager shows
    // as a missing line. The stream has no boolalpha, so a bool prints as 0 or 1.
    if (const PlayerSettings* player = GetPlayerSettingsPtr())
        dump << "PlayerSettings: company " << player->m_CompanyName.c_str() << ", product "
             << player->m_ProductName.c_str() << ", screen " << player->m_DefaultScreenWidth << "x"
             << player->m_DefaultScreenHeight << ", fullscreen " << player->m_DefaultIsFullScreen << ", native "
             << player->m_DefaultIsNativeResolution << ", dialog " << player->m_DisplayResolutionDialog
             << ", splash " << player->GetSplashScreenSettings().GetShowSplashScreen() << "\n";

    // The slot index alone decides the type here: the cast is unchecked, so this slot must hold an
    // InputManager or null.
    if (const auto* input = static_cast<const InputManager*>(GetGlobalManagerByIndex(kGlobalManagerInputManager)))
        dump << "InputManager: " << input->GetAxes().size() << " axes, first " << input->GetAxes().front().m_Name.c_str()
             << "\n";

    if (const BuildSettings* build = GetBuildSettingsForReading())
    {
        dump << "BuildSettings: scenes";
        for (int32_t i = 0; i < build->GetSceneCount(); ++i)
            dump << " " << build->GetScenes()[static_cast<size_t>(i)].c_str() << "=" << build->GetLevelFileNameAt(i).c_str();
        // A version equal to the running engine's prints as "current", which keeps expected texts
        // valid when the engine version changes; a different one is printed as it is stored.
        dump << ", version " << (build->GetVersion() == GetEngineVersionText() ? "current" : build->GetVersion().c_str())
             << ", graphics APIs";
        for (const int32_t api : build->GetGraphicsAPIs())
            dump << " " << api;
        dump << "\n";
    }

    if (const QualitySettings* quality = GetQualitySettingsForReading())
        dump << "QualitySettings: " << quality->GetLevelNames().size() << " levels, current "
             << quality->GetLevelNames()[static_cast<size_t>(quality->GetCurrentIndex())].c_str() << ", shadows "
             << quality->GetCurrent().shadows << " to " << quality->GetCurrent().shadowDistance << " in "
             << quality->GetCurrent().shadowCascades << " cascades split at " << quality->GetCurrent().shadowCascade2Split << "\n";

    if (const TimeManager* time = GetTimeManagerForReading())
        dump << "TimeManager: fixed " << time->GetFixedDeltaTime() << "\n";
    return dump.str();
}

inline std::string SampleGameVectorText(float x, float y, float z)
{
    // Default stream formatting gives up to six significant digits and no trailing zeros, so 0,
    // 1.5 and -10 become "(0, 1.5, -10)" and small rounding noise in a float does not reach the
    // text.
    std::ostringstream text;
    text << "(" << x << ", " << y << ", " << z << ")";
    return text.str();
}

// The name of a transform's GameObject, "?" when it has none.
inline std::string SampleGameNameOf(const Transform* transform)
{
    // A null transform is accepted too and also gives "?", so callers need not check first.
    const GameObject* owner = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return owner != nullptr ? owner->GetName() : "?";
}

// Installs a null device (or the one given) for its lifetime; the shaders made meanwhile must be
// gone first.
class SampleGameNullDevice
{
public:
    // Takes ownership of the device, so the caller must not delete it. The current devices are
    // read in the initializer list, before the body replaces them; reading them later would save
    // the null device as its own predecessor.
    explicit SampleGameNullDevice(NullGfxDevice* device = CreateNullGfxDevice())
        : m_Device(device), m_Previous(GetMainGfxDevice()), m_PreviousExecuting(GetExecutingGfxDevice())
    {
        SetGfxDevice(m_Device.get());
        SetExecutingGfxDevice(m_Device.get());
    }
    ~SampleGameNullDevice()
    {
        // The destructor body runs before the members are destroyed, so both globals point back at
        // the earlier devices by the time m_Device is deleted. Nested instances must end in
        // reverse order of creation, or an outer one's device is put back after it is gone.
        SetGfxDevice(m_Previous);
        SetExecutingGfxDevice(m_PreviousExecuting);
    }
    SampleGameNullDevice(const SampleGameNullDevice&) = delete;
    SampleGameNullDevice& operator=(const SampleGameNullDevice&) = delete;

private:
    std::unique_ptr<NullGfxDevice> m_Device;
    // Borrowed, not owned: the earlier devices must outlive this object.
    GfxDevice* m_Previous;
    GfxDevice* m_PreviousExecuting;
};

// The registered classes, the object model's lists and message table as the player has them, the
// stored-object manager over a scratch folder, and an empty manager table; all put back after.
class SampleGameTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        TypeRegistry& registry = EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        // Saved as a copy after the types are filled in and before the slots are cleared, so the
        // restored table has both its types and its earlier managers. Only pointers are cleared;
        // the managers themselves are left alone.
        m_SavedTable = GetGlobalManagerTable();
        for (GameManager*& slot : GetGlobalManagerTable().instances)
            slot = nullptr;
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = GetMessageHandlerTable();
        // The message table needs the registry filled above and is initialized before it is built.
        table.Initialize(registry, *Object::GetClassTypeRecord());
        table.Build();
        Transform::InitializeClass();
        // Starts each test without a stored quality preference, so a value left by an earlier run
        // cannot influence the read. TearDown and DestroyLoaded delete it again for the same
        // reason.
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
    }

    void TearDown() override
    {
        // Overwrites the whole table without destroying managers still in it, so a test that loads
        // some without ReadGame should call DestroyLoaded first. The transform, message table and
        // lists are then taken down in the reverse of their order in SetUp.
        GetGlobalManagerTable() = m_SavedTable;
        Transform::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyActiveGameObjectLists();
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
        ScratchFileTest::TearDown();
    }

    std::string Write(const std::string& folderName, const SampleGameOptions& options)
    {
        const std::string folder = ScratchPath(folderName);
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. A failed write is recorded and the folder is still returned, so the test goes on.
        EXPECT_TRUE(WriteSampleGame(folder, options, &error)) << error;
        EXPECT_EQ(error, "");
        return folder;
    }

    static std::vector<std::string> FolderListing(const std::string& folder)
    {
        std::vector<std::string> names;
        // Directory iteration has no defined order, hence the sort below, which puts
        // "globalgamemanagers" before "globalgamemanagers.assets". Subfolders are listed by name
        // but not entered.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The managers as start-up loads them: the early ones, their compatibility, then the rest with
    // the preload data of the assets file. One line per step's answer, then the managers.
    static std::string LoadManagers(const std::string& folder)
    {
        const std::string path = folder + "/globalgamemanagers";
        const std::string assets = folder + "/globalgamemanagers.assets";
        std::string text = "early: " + std::string(LoadEarlyGlobalManagers(path.c_str()).c_str()) + "\n";
        const core::string incompatible = CheckBuildSettingsCompatibility();
        // ReadGame searches for this line with nothing after the label to decide whether to read
        // the levels, so the two texts must change together.
        text += "compatibility: " + std::string(incompatible.c_str()) + "\n";
        // An incompatible build ends here, with neither the remaining managers loaded nor the dump
        // appended.
        if (!incompatible.empty())
            return text;
        text += "rest: " + std::string(LoadGlobalManagers(path.c_str(), assets.c_str(), 0xFFFFFFFFu).c_str()) + "\n";
        return text + SampleGameManagersDump();
    }

    // The local IDs of a loaded file's objects, in stored order.
    static std::vector<int64_t> StoredLocalIDs(const core::string& storedPath)
    {
        StoredObjectManager& manager = *GetStoredObjectManager();
        std::vector<int64_t> localIDs;
        // The lock covers both the lookup and the walk over the file's table. The IDs are copied
        // out, so callers can resolve objects after it is released. A path with no loaded file
        // gives an empty list.
        manager.Lock();
        if (SerializedFile* file = manager.GetSerializedFileOfPath(storedPath))
        {
            for (const ObjectTableEntry& entry : file->GetObjects())
                localIDs.push_back(entry.pathID);
        }
        manager.Unlock();
        return localIDs;
    }

    // Every object of a level, in stored order: GameObjects with their father, children, local
    // pose and further components, then the other objects that are no component by path ID.
    static std::string LoadLevel(const std::string& path)
    {
        StoredObjectManager& manager = *GetStoredObjectManager();
        const core::string storedPath(path.c_str());
        // A true result is the failure case here.
        if (manager.LoadAllObjectsOfPath(storedPath))
            return "cannot open " + path + "\n";
        const std::vector<int64_t> localIDs = StoredLocalIDs(storedPath);

        std::string text;
        for (const int64_t localID : localIDs)
        {
            // The lookup takes two steps: path and local ID give an instance ID, and that gives
            // the registered object, or null if it was not loaded.
            const Object* object = FindRegisteredObject(manager.GetInstanceIDForPathAndLocalID(storedPath, localID));
            const auto* gameObject = dynamic_cast<const GameObject*>(object);
            if (gameObject == nullptr)
            {
                // Casting null gives null, so an object that failed to load passes both checks and
                // is reported as "not loaded". Components are skipped because their GameObject's
                // line names them. These lines appear at the object's place in stored order,
                // between the GameObjects.
                if (dynamic_cast<const Component*>(object) == nullptr)
                    text += std::to_string(localID) + ": " + (object != nullptr ? object->GetTypeRecord()->className : "not loaded") + "\n";
                continue;
            }
            const Transform* transform = gameObject->GetTransform();
            // The full line relies on the transform being component 0, since the component list
            // below starts at index 1. A GameObject that breaks this gets a short line with its
            // component count.
            if (transform == nullptr || gameObject->GetComponentPtrAtIndex(0) != transform)
            {
                text += std::string(gameObject->GetName()) + ": components " + std::to_string(gameObject->GetComponentCount()) + "\n";
                continue;
            }
            // A root prints "-" as its father, while "?" means a parent transform without a
            // GameObject. A full line reads like "A: father -, children [B, C] at (0, 1, 0) turned
            // (0, 0, 0) with X, Y".
            text += std::string(gameObject->GetName()) + ": father " +
                (transform->GetParent() != nullptr ? SampleGameNameOf(transform->GetParent()) : "-") + ", children [";
            bool first = true;
            for (const Transform* child : transform->GetChildren())
            {
                text += (first ? "" : ", ") + SampleGameNameOf(child);
                first = false;
            }
            const Vector3f position = transform->GetLocalPosition();
            const Quaternionf rotation = transform->GetLocalRotation();
            // The rotation is the quaternion's x, y and z, not angles, and w is left out: the
            // identity (0, 0, 0, 1) prints as "(0, 0, 0)" and a half turn about y as "(0, 1, 0)".
            text += "] at " + SampleGameVectorText(position.x, position.y, position.z) + " turned " +
                SampleGameVectorText(rotation.x, rotation.y, rotation.z);
            for (int32_t index = 1; index < gameObject->GetComponentCount(); ++index)
                text += (index == 1 ? " with " : ", ") + std::string(gameObject->GetComponentPtrAtIndex(index)->GetTypeRecord()->className);
            text += "\n";
        }
        return text;
    }

    // What the scene loader finds at local ID 1 of a shared-assets file, then its other objects by
    // path ID.
    static std::string LoadSharedAssets(const std::string& path)
    {
        StoredObjectManager& manager = *GetStoredObjectManager();
        const core::string storedPath(path.c_str());
        if (manager.LoadAllObjectsOfPath(storedPath))
            return "cannot open";
        // The checked cast gives null both when nothing is loaded at local ID 1 and when the
        // object there has another class; either way the answer is "no preload data".
        const auto* preload =
            dynamic_cast<const PreloadData*>(FindRegisteredObject(manager.GetInstanceIDForPathAndLocalID(storedPath, 1)));
        if (preload == nullptr)
            return "no preload data";
        std::string text = "preload data of " + std::to_string(preload->GetAssets().size()) + " assets";
        for (const int64_t localID : StoredLocalIDs(storedPath))
        {
            // Local ID 1 is already covered by the opening words, so a result reads like "preload
            // data of 2 assets, 2: X, 3: Y".
            if (localID == 1)
                continue;
            const Object* object = FindRegisteredObject(manager.GetInstanceIDForPathAndLocalID(storedPath, localID));
            text += ", " + std::to_string(localID) + ": " + (object != nullptr ? object->GetTypeRecord()->className : "not loaded");
        }
        return text;
    }

    // A level refers to its shared assets by the file's name within the data folder, as the
    // player, which runs in that folder, opens it.
    static void RedirectSharedAssets(const std::string& folder)
    {
        for (const char* scene : {"0", "1"})
        {
            const std::string name = std::string("sharedassets") + scene + ".assets";
            // Maps "sharedassets0.assets" to the folder's "/sharedassets0.assets", the same full
            // path ReadGame later hands to LoadSharedAssets. It must be set before a level is
            // loaded.
            GetStoredObjectManager()->SetPathRedirect(core::string(name.c_str()), core::string((folder + "/" + name).c_str()));
        }
    }

    // Reads the whole game with a fresh stored-object manager and destroys what it brought in.
    static std::string ReadGame(const std::string& folder)
    {
        CreateStoredObjectManager();
        RedirectSharedAssets(folder);
        std::string text = LoadManagers(folder);
        // The levels are read only if the compatibility answer was empty; otherwise the text ends
        // with the managers' part.
        if (text.find("compatibility: \n") != std::string::npos)
        {
            for (const char* scene : {"0", "1"})
            {
                text += std::string("level") + scene + ":\n" + LoadLevel(folder + "/level" + scene);
                text += std::string("sharedassets") + scene + ": " +
                    LoadSharedAssets(folder + "/sharedassets" + scene + ".assets") + "\n";
            }
        }
        // Must come before the manager is destroyed, because DestroyLoaded still calls into it.
        DestroyLoaded();
        DestroyStoredObjectManager();
        return text;
    }

    static void DestroyLoaded()
    {
        // Pending objects are integrated before the search below, so that they are gathered with
        // the rest.
        GetStoredObjectManager()->IntegrateAllPending();
        // The slots are cleared before the managers die, so the table never points at destroyed
        // objects.
        for (GameManager*& manager : GetGlobalManagerTable().instances)
            manager = nullptr;
        std::vector<Object*> loaded;
        // Objects are gathered by type, not by the file they came from, so ones a test made itself
        // are not spared. A new class in the sample game needs its type covered here. Duplicates
        // are not filtered out, so the listed types should not overlap.
        for (const TypeRecord* type : {GameManager::GetClassTypeRecord(), PreloadData::GetClassTypeRecord(),
                 Component::GetClassTypeRecord(), GameObject::GetClassTypeRecord(), Material::GetClassTypeRecord(),
                 Mesh::GetClassTypeRecord(), Texture2D::GetClassTypeRecord(), Shader::GetClassTypeRecord()})
        {
            dynamic_array<Object*> objects(kMemTempAlloc);
            FindObjectsOfType(type, objects);
            loaded.insert(loaded.end(), objects.begin(), objects.end());
        }
        // One call after all types are gathered, so no object is destroyed while the search is
        // still running.
        DestroyObjectsTogether(loaded);
        PlayerPrefs::DeleteKey(core::string(kQualityPreferenceKey));
    }

    // Holds the table from SetUp until TearDown; its manager pointers are not owned.
    GlobalManagerTable m_SavedTable {};
};
