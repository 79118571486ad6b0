#include "Tests/SampleGame/SampleGame.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestFolder.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Resources/Tests/ResourceManagerTestAccess.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/SplashScreenSettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The graphics settings have no fields in this player yet, but the first load needs their slot
// filled: the file carries a record of their class with none.

// Older than the oldest layout the build settings' reader accepts.
constexpr const char* kSampleGameIncompatibleVersion = "4.7.2f1";

// The game's script assembly, as the build compiles it and as the managed folder holds it.
constexpr const char* kSampleGameScriptAssembly = "Assembly-CSharp.dll";
// The script classes of the game's own scripts, in the order of their script assets and of the
// components they make.
const std::vector<std::string> kSampleGameScriptClasses = {"Player", "PlayerListener", "Walker"};

const std::vector<std::string>& SampleGameScriptClasses(const SampleGameOptions& options)
{
    return options.scriptClasses.empty() ? kSampleGameScriptClasses : options.scriptClasses;
}
// The engine's assemblies by their index in the managed manager's list (the others stay empty).
constexpr const char* kSampleGameEngineAssemblies[] = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll"};
// The file that holds the script assets, as the files that point at them name it (file ID 1).
constexpr const char* kSampleGameScriptsFile = "globalgamemanagers.assets";
// The row of the first scene whose GameObject carries the script components that have no
// GameObject of their class's name.
constexpr size_t kSampleGameScriptedNode = 1;

// Path ID of a script asset in the scripts file (its preload data is at 1).
int64_t SampleGameScriptPathID(size_t script)
{
    return static_cast<int64_t>(script) + 2;
}
// The instance ID written for a reference to a script asset: odd numbers that belong to no live
// object, each mapped to the asset's stored reference.
int32_t SampleGameScriptWriteID(size_t script)
{
    return 1900000001 - 2 * static_cast<int32_t>(script);
}
void MapSampleGameScripts(SerializedFileFixture& fixture, int32_t fileID, const std::vector<std::string>& scriptClasses)
{
    for (size_t i = 0; i < scriptClasses.size(); ++i)
        fixture.MapReference(SampleGameScriptWriteID(i), fileID, SampleGameScriptPathID(i));
}

// One GameObject with its Transform: its name, its father's row (-1 for a root) and local pose.
struct SampleGameNode
{
    const char* name;
    int parent;
    Vector3f position;
    Quaternionf rotation;
};

// Each scene: a root with two children, one of which has a child, and further roots.
const SampleGameNode kSampleGameMainScene[] = {
    {"Ground", -1, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)},
    {"Player", 0, Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1)},
    {"Camera Rig", 0, Vector3f(0, 3, -6), Quaternionf(0.6f, 0, 0, 0.8f)},
    {"Lantern", 1, Vector3f(0.5f, 0.25f, 0), Quaternionf(0, 0, 0, 1)},
    {"Sun", -1, Vector3f(0, 20, 0), Quaternionf(0, 0.6f, 0, 0.8f)},
    // Moved by its script only; no renderer draws it.
    {"Walker", -1, Vector3f(2, 0, 3), Quaternionf(0, 0, 0, 1)},
};
const SampleGameNode kSampleGameSecondScene[] = {
    {"Arena", -1, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)},
    {"Gate", 0, Vector3f(0, 0, 10), Quaternionf(0, 0, 0, 1)},
    {"Tower", 0, Vector3f(-8, 0, 0), Quaternionf(0, 0.6f, 0, 0.8f)},
    {"Flag", 2, Vector3f(0, 12, 0), Quaternionf(0, 0, 0, 1)},
    {"Sky", -1, Vector3f(0, 50, 0), Quaternionf(0, 0, 0, 1)},
};

struct SampleGameScene
{
    const char* path;
    const SampleGameNode* nodes;
    size_t nodeCount;
};
const SampleGameScene kSampleGameScenes[] = {
    {"Assets/Scenes/Main.quelt", kSampleGameMainScene, std::size(kSampleGameMainScene)},
    {"Assets/Scenes/Second.quelt", kSampleGameSecondScene, std::size(kSampleGameSecondScene)},
};

// The files of the game, by name within the data folder, in the order they are written.
using SampleGameFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

SerializedFileFixture SampleGameFixture()
{
    SerializedFileFixture fixture;
    fixture.engineVersion = GetEngineVersionText();
    return fixture;
}

template<class Class>
Class* MakeSampleGameObject(std::vector<Object*>& made)
{
    auto* object = static_cast<Class*>(CreateObjectOfType(Class::GetClassTypeRecord()));
    made.push_back(object);
    return object;
}

// Objects made to be written, destroyed together: hierarchy blocks released and links cut first,
// so that the order of destruction does not matter.
void DestroySampleGameObjects(const std::vector<Object*>& objects)
{
    for (Object* object : objects)
    {
        auto* transform = dynamic_cast<Transform*>(object);
        if (transform != nullptr && transform->GetHierarchy() != nullptr && transform->GetHierarchyIndex() == 0)
            ReleaseTransformHierarchy(*transform);
    }
    for (Object* object : objects)
    {
        if (auto* transform = dynamic_cast<Transform*>(object))
        {
            transform->GetChildrenInternal().clear();
            transform->SetParentInternal(nullptr);
        }
    }
    for (auto object = objects.rbegin(); object != objects.rend(); ++object)
        DestroyObjectInstance(*object);
}

// The resource assets follow the global managers in their file, from this path ID on.
constexpr int64_t kSampleGameFirstResourcePathID = 100;

// The objects of the resources, with their path IDs in the managers' file, each entered into the
// index under its path (a prefab by its GameObject, its Transform written after it).
std::vector<std::pair<Object*, int64_t>> MakeSampleGameResources(const SampleGameOptions& options, ResourceManager& index,
    SerializedFileFixture& fixture, std::vector<Object*>& made)
{
    std::vector<std::pair<Object*, int64_t>> objects;
    int64_t pathID = kSampleGameFirstResourcePathID;
    for (const SampleGameOptions::Resource& resource : options.resources)
    {
        Object* entry = nullptr;
        if (resource.prefab)
        {
            auto* gameObject = MakeSampleGameObject<GameObject>(made);
            auto* transform = MakeSampleGameObject<Transform>(made);
            gameObject->SetName(resource.path.substr(resource.path.rfind('/') + 1).c_str());
            transform->Reset();
            gameObject->AppendComponent(*transform);
            BuildTransformHierarchy(*transform);
            fixture.MapReference(gameObject->GetInstanceID(), 0, pathID);
            fixture.MapReference(transform->GetInstanceID(), 0, pathID + 1);
            objects.emplace_back(gameObject, pathID);
            objects.emplace_back(transform, pathID + 1);
            entry = gameObject;
            pathID += 2;
        }
        else
        {
            auto* text = MakeSampleGameObject<TextAsset>(made);
            text->SetName(resource.path.substr(resource.path.rfind('/') + 1).c_str());
            text->SetScript(core::string(resource.text.c_str(), resource.text.size()));
            fixture.MapReference(text->GetInstanceID(), 0, pathID);
            objects.emplace_back(text, pathID);
            entry = text;
            pathID += 1;
        }
        ObjectReference reference;
        reference.m_InstanceID = entry->GetInstanceID();
        ResourceManagerTestAccess::Container(index).emplace(core::string(resource.path.c_str()), reference);
    }
    return objects;
}

std::vector<uint8_t> WriteSampleGameManagers(const SampleGameOptions& options)
{
    std::vector<Object*> made;
    auto* player = MakeSampleGameObject<PlayerSettings>(made);
    player->Reset();
    player->m_CompanyName = options.companyName.c_str();
    player->m_ProductName = options.productName.c_str();
    // A windowed 640 x 480 start with no resolution dialog and, unless asked for, no splash screen,
    // so that a batch run's window choice and first scene need nothing but the defaults.
    player->m_DefaultScreenWidth = 640;
    player->m_DefaultScreenHeight = 480;
    player->m_DefaultIsFullScreen = false;
    player->m_ResizableWindow = options.resizableWindow;
    player->m_RunInBackground = options.runInBackground;
    player->m_DefaultIsNativeResolution = false;
    player->m_DisplayResolutionDialog = 0;
    SplashScreenSettings& splash = player->GetSplashScreenSettings();
    splash.m_ShowQueltSplashScreen = options.splashScreen;
    splash.m_ShowQueltSplashLogo = options.splashScreen;
    if (options.splashScreen)
    {
        splash.m_SplashScreenBackgroundColor = ColorRGBAf(float((options.splashBackground >> 16) & 0xFF) / 255.0f,
            float((options.splashBackground >> 8) & 0xFF) / 255.0f, float(options.splashBackground & 0xFF) / 255.0f, 1.0f);
        splash.m_SplashScreenOverlayOpacity = 0.0f;
        for (int logo = 0; logo < 2; ++logo)
            splash.m_SplashScreenLogos.push_back(SplashScreenLogo {SpriteReference {0}, 2.0f});
    }

    auto* input = MakeSampleGameObject<InputManager>(made);
    input->Reset();
    auto* tags = MakeSampleGameObject<TagManager>(made);
    auto* time = MakeSampleGameObject<TimeManager>(made);
    time->Reset();
    auto* delayedCalls = MakeSampleGameObject<DelayedCallManager>(made);

    auto* build = MakeSampleGameObject<BuildSettings>(made);
    BuildSettings::Contents contents;
    for (const SampleGameScene& scene : kSampleGameScenes)
        contents.scenes.push_back(core::string(scene.path));
    // An old build keeps every byte after its version, as old data does: the reader stops there.
    contents.version = options.incompatibleBuild ? kSampleGameIncompatibleVersion : GetEngineVersionText();
    for (const std::string& plugin : options.preloadedPlugins)
        contents.preloadedPlugins.push_back(core::string(plugin.c_str()));
    for (const int32_t api : options.graphicsAPIs)
        contents.graphicsAPIs.push_back(api);
    contents.isDebugBuild = false;
    contents.usesOnMouseEvents = false;
    build->SetContents(contents);

    auto* quality = MakeSampleGameObject<QualitySettings>(made);
    quality->Reset();
    auto* graphics = MakeSampleGameObject<GraphicsSettings>(made);
    graphics->PostReset();
    auto* resources = MakeSampleGameObject<ResourceManager>(made);
    auto* methods = MakeSampleGameObject<RuntimeInitializeOnLoadManager>(made);
    MonoManager* scripts = nullptr;
    if (options.withScripts)
    {
        scripts = MakeSampleGameObject<MonoManager>(made);
        dynamic_array<core::string> names;
        dynamic_array<int32_t> types;
        names.resize_initialized(MonoManager::kFirstGameAssemblyIndex + 1);
        types.resize_initialized(names.size(), 2);
        for (size_t i = 0; i < std::size(kSampleGameEngineAssemblies); ++i)
            names[i] = kSampleGameEngineAssemblies[i];
        names[MonoManager::kFirstGameAssemblyIndex] = kSampleGameScriptAssembly;
        types[MonoManager::kFirstGameAssemblyIndex] = MonoManager::kUserAssemblyType;
        scripts->SetAssemblyNames(names, types);
        for (size_t i = 0; i < SampleGameScriptClasses(options).size(); ++i)
            scripts->AddScript(SampleGameScriptWriteID(i));
    }

    SerializedFileFixture fixture = SampleGameFixture();
    std::vector<std::pair<Object*, int64_t>> resourceObjects = MakeSampleGameResources(options, *resources, fixture, made);
    AddGlobalManagerToFile(fixture, *player, kGlobalManagerPlayerSettings);
    AddGlobalManagerToFile(fixture, *input, kGlobalManagerInputManager);
    AddGlobalManagerToFile(fixture, *tags, kGlobalManagerTagManager);
    if (scripts != nullptr)
    {
        fixture.externals.push_back(FixtureExternal{kSampleGameScriptsFile, GUID(), 0});
        MapSampleGameScripts(fixture, 1, SampleGameScriptClasses(options));
        AddGlobalManagerToFile(fixture, *scripts, kGlobalManagerMonoManager);
    }
    AddGlobalManagerToFile(fixture, *graphics, kGlobalManagerGraphicsSettings);
    AddGlobalManagerToFile(fixture, *time, kGlobalManagerTimeManager);
    AddGlobalManagerToFile(fixture, *delayedCalls, kGlobalManagerDelayedCallManager);
    AddGlobalManagerToFile(fixture, *build, kGlobalManagerBuildSettings);
    AddGlobalManagerToFile(fixture, *quality, kGlobalManagerQualitySettings);
    AddGlobalManagerToFile(fixture, *resources, kGlobalManagerResourceManager);
    AddGlobalManagerToFile(fixture, *methods, kGlobalManagerRuntimeInitializeOnLoadManager);
    for (const auto& [object, pathID] : resourceObjects)
        fixture.AddObject(*object, pathID);
    DestroySampleGameObjects(made);
    return WriteSerializedFile(fixture);
}

// A shared-assets file: its preload data at local ID 1. This player has no asset class of its own
// yet, so the list is empty.
std::vector<uint8_t> WriteSampleGameAssets()
{
    SerializedFileFixture fixture = SampleGameFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    return WriteSerializedFile(fixture);
}

// The scripts file with the script assets listed in its preload data.
std::vector<uint8_t> WriteSampleGameScriptAssets(const std::vector<std::string>& scriptClasses)
{
    SerializedFileFixture fixture = SampleGameFixture();
    std::vector<Object*> made;
    std::vector<int64_t> listed;
    for (size_t i = 0; i < scriptClasses.size(); ++i)
        listed.push_back(SampleGameScriptPathID(i));
    AddPreloadDataToFile(fixture, 1, "", listed);
    for (size_t i = 0; i < scriptClasses.size(); ++i)
    {
        auto* script = MakeSampleGameObject<MonoScript>(made);
        script->SetNames(scriptClasses[i].c_str(), "", kSampleGameScriptAssembly);
        fixture.AddObject(*script, SampleGameScriptPathID(i));
    }
    DestroySampleGameObjects(made);
    return WriteSerializedFile(fixture);
}

// Path IDs of a node's GameObject and Transform.
int64_t SampleGameGameObjectPathID(size_t node)
{
    return static_cast<int64_t>(node) * 2 + 1;
}
int64_t SampleGameTransformPathID(size_t node)
{
    return static_cast<int64_t>(node) * 2 + 2;
}

// The GameObject of the scene that carries a script component: the one of its class's name, else
// the scripted one.
GameObject& SampleGameScriptNode(const SampleGameScene& scene, const std::string& scriptClass, const std::vector<GameObject*>& gameObjects)
{
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        if (scriptClass == scene.nodes[i].name)
            return *gameObjects[i];
    }
    return *gameObjects[kSampleGameScriptedNode];
}

// `scriptClasses` empty: the scene carries no scripts.
std::vector<uint8_t> WriteSampleGameLevel(const SampleGameScene& scene, const std::vector<std::string>& scriptClasses)
{
    SerializedFileFixture fixture = SampleGameFixture();
    const bool withScripts = !scriptClasses.empty();
    if (withScripts)
    {
        fixture.externals.push_back(FixtureExternal{kSampleGameScriptsFile, GUID(), 0});
        MapSampleGameScripts(fixture, 1, scriptClasses);
    }
    std::vector<Object*> made;
    std::vector<GameObject*> gameObjects;
    std::vector<Transform*> transforms;
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        auto* gameObject = MakeSampleGameObject<GameObject>(made);
        auto* transform = MakeSampleGameObject<Transform>(made);
        gameObject->SetName(scene.nodes[i].name);
        transform->Reset();
        gameObject->AppendComponent(*transform);
        gameObjects.push_back(gameObject);
        transforms.push_back(transform);
        fixture.MapReference(gameObject->GetInstanceID(), 0, SampleGameGameObjectPathID(i));
        fixture.MapReference(transform->GetInstanceID(), 0, SampleGameTransformPathID(i));
    }
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        if (scene.nodes[i].parent < 0)
            continue;
        Transform& father = *transforms[static_cast<size_t>(scene.nodes[i].parent)];
        father.GetChildrenInternal().push_back(transforms[i]);
        transforms[i]->SetParentInternal(&father);
    }
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        if (scene.nodes[i].parent < 0)
            BuildTransformHierarchy(*transforms[i]);
    }
    for (size_t i = 0; i < scene.nodeCount; ++i)
        transforms[i]->SetLocalPositionRotationScale(scene.nodes[i].position, scene.nodes[i].rotation,
            Vector3f(1, 1, 1));
    // The script components come after every GameObject and Transform.
    std::vector<MonoBehaviour*> behaviours;
    if (withScripts)
    {
        for (size_t i = 0; i < scriptClasses.size(); ++i)
        {
            auto* behaviour = MakeSampleGameObject<MonoBehaviour>(made);
            behaviour->SetScriptInstanceIDUnchecked(SampleGameScriptWriteID(i));
            SampleGameScriptNode(scene, scriptClasses[i], gameObjects).AppendComponent(*behaviour);
            fixture.MapReference(behaviour->GetInstanceID(), 0, SampleGameGameObjectPathID(scene.nodeCount) + int64_t(i));
            behaviours.push_back(behaviour);
        }
    }
    // Every GameObject is active, as a game's scenes are; so the scripts run.
    for (GameObject* gameObject : gameObjects)
        gameObject->Activate();
    for (size_t i = 0; i < scene.nodeCount; ++i)
    {
        fixture.AddObject(*gameObjects[i], SampleGameGameObjectPathID(i));
        fixture.AddObject(*transforms[i], SampleGameTransformPathID(i));
    }
    for (size_t i = 0; i < behaviours.size(); ++i)
        fixture.AddObject(*behaviours[i], SampleGameGameObjectPathID(scene.nodeCount) + int64_t(i));
    DestroySampleGameObjects(made);
    return WriteSerializedFile(fixture);
}

SampleGameFiles WriteSampleGameFiles(const SampleGameOptions& options)
{
    SampleGameFiles files;
    files.emplace_back("globalgamemanagers", WriteSampleGameManagers(options));
    files.emplace_back(kSampleGameScriptsFile, options.withScripts ? WriteSampleGameScriptAssets(SampleGameScriptClasses(options)) : WriteSampleGameAssets());
    for (size_t i = 0; i < std::size(kSampleGameScenes); ++i)
    {
        files.emplace_back("level" + std::to_string(i), WriteSampleGameLevel(kSampleGameScenes[i],
            options.withScripts && i == 0 ? SampleGameScriptClasses(options) : std::vector<std::string>()));
        files.emplace_back("sharedassets" + std::to_string(i) + ".assets", WriteSampleGameAssets());
    }
    return files;
}

bool SampleGameFail(std::string* error, const std::string& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

bool WriteSampleGameLooseFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// The files as LZ4 chunks of one player data archive.
bool WriteSampleGameArchive(const std::filesystem::path& path, const SampleGameFiles& files)
{
    ArchiveWriter writer;
    if (!writer.Create(path.c_str(), false) || !writer.BeginChunkedBlock(kCompressionLz4, 1, 128 * 1024))
        return false;
    for (const auto& file : files)
    {
        if (!writer.AddData(file.first.c_str(), kArchiveNodeSerializedFile, file.second.data(), file.second.size()))
            return false;
    }
    return writer.Finish(nullptr);
}
} // namespace

bool WriteSampleGame(const std::string& dataFolder, const SampleGameOptions& options, std::string* error)
{
    // Without them the writer could make no object and write no archive.
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return SampleGameFail(error, "the engine's classes are not registered");
    if (options.packIntoArchive && !FileSystemExists())
        return SampleGameFail(error, "the archive is written through the file system, which is not created");

    const std::filesystem::path folder(dataFolder);
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure || !std::filesystem::is_directory(folder))
        return SampleGameFail(error, "cannot create the data folder " + dataFolder);

    // The managed runtime is loose files beside the game in either form: the player opens it by path.
    if (options.withManagedRuntime)
    {
        std::string runtimeError;
        if (!WriteManagedRuntimeFolder(dataFolder, QUELT_MANAGED_RUNTIME_BUILD_DIR, ManagedRuntimeFolderOptions(), &runtimeError))
            return SampleGameFail(error, runtimeError);
    }
    if (options.withBuiltinResources)
    {
        const std::filesystem::path resources = folder / kBuiltinResourcesFileInDataFolder;
        std::filesystem::create_directories(resources.parent_path(), failure);
        if (!failure)
            std::filesystem::copy_file(QUELT_BUILTIN_RESOURCES_FILE, resources, std::filesystem::copy_options::overwrite_existing, failure);
        if (failure)
            return SampleGameFail(error, "cannot copy the built-in resources to " + resources.string());
    }
    if (options.withScripts)
    {
        if (!options.withManagedRuntime)
            return SampleGameFail(error, "the game's scripts need the managed runtime");
        const std::filesystem::path assembly = folder / "Managed" / kSampleGameScriptAssembly;
        const std::string source = options.scriptAssembly.empty() ? QUELT_SAMPLE_GAME_SCRIPT_ASSEMBLY : options.scriptAssembly;
        std::filesystem::copy_file(source, assembly, std::filesystem::copy_options::overwrite_existing, failure);
        if (failure)
            return SampleGameFail(error, "cannot copy the game's scripts to " + assembly.string());
        // Their symbols, when built with them, so that the log names the file and line of a frame.
        const std::filesystem::path symbols = assembly.string() + ".mdb";
        if (std::filesystem::exists(source + ".mdb"))
            std::filesystem::copy_file(source + ".mdb", symbols, std::filesystem::copy_options::overwrite_existing, failure);
        else
            std::filesystem::remove(symbols, failure);
        if (failure)
            return SampleGameFail(error, "cannot copy the game's script symbols to " + symbols.string());
    }

    const SampleGameFiles files = WriteSampleGameFiles(options);
    // The player looks into a data archive before the loose files beside it: a game written over
    // one of the other form must leave nothing of that behind.
    const std::filesystem::path archive = folder / "data.quelt3d";
    for (const auto& file : files)
    {
        if (options.packIntoArchive)
            std::filesystem::remove(folder / file.first, failure);
    }
    if (!options.packIntoArchive)
        std::filesystem::remove(archive, failure);

    if (options.packIntoArchive)
    {
        if (!WriteSampleGameArchive(archive, files))
            return SampleGameFail(error, "cannot write " + archive.string());
        return true;
    }
    for (const auto& file : files)
    {
        if (!WriteSampleGameLooseFile(folder / file.first, file.second))
            return SampleGameFail(error, "cannot write " + (folder / file.first).string());
    }
    return true;
}
