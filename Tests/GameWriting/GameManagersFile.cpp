/*
 * Builds the global managers file in memory from the options and returns its bytes. Every manager
 * is first made and filled through one GameFileObjects, which destroys them at the end; they are
 * then added to the fixture one after another, and the fixture is serialized last. Script assets
 * and built-in shaders are referred to by reserved instance IDs, so the IDs set while filling must
 * be the same ones mapped to external files before the manager that uses them is added.
 */
#include "Tests/GameWriting/GameManagersFile.h"

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"

namespace
{
// The instance ids the registry's built-in shaders are written with, each mapped to its object in
// the built-in resources file; far above the ids of the objects the writer makes.
constexpr int32_t kGameBuiltinShaderStandIn = 0x3e000000;
} // namespace

std::vector<uint8_t> WriteGameManagers(const GameManagersOptions& options)
{
    SerializedFileFixture fixture = GameFileFixture();
    // Declared after the fixture it refers to, so it is destroyed first, and only once the
    // returned bytes exist: the managers stay alive through the write.
    GameFileObjects objects(fixture);

    auto& player = objects.Make<PlayerSettings>(false);
    player.m_CompanyName = options.companyName.c_str();
    player.m_ProductName = options.productName.c_str();
    player.m_RunInBackground = options.runInBackground;
    if (!options.bundleVersion.empty())
        player.m_BundleVersion = options.bundleVersion.c_str();
    if (!options.cloudProjectId.empty())
        player.m_CloudProjectId = options.cloudProjectId.c_str();
    player.m_DefaultScreenWidth = 640;
    player.m_DefaultScreenHeight = 480;
    player.m_DefaultIsFullScreen = false;
    player.m_DefaultIsNativeResolution = false;
    player.m_DisplayResolutionDialog = 0;
    player.GetSplashScreenSettings().m_ShowQueltSplashScreen = false;
    player.GetSplashScreenSettings().m_ShowQueltSplashLogo = false;
    auto& input = objects.Make<InputManager>(false);
    auto& tags = objects.Make<TagManager>(false);
    auto& time = objects.Make<TimeManager>(false);
    time.SetFixedDeltaTime(options.fixedTimestep);
    auto& delayedCalls = objects.Make<DelayedCallManager>(false);

    auto& build = objects.Make<BuildSettings>(false);
    BuildSettings::Contents contents;
    // The order is the build index: scenePath "a" with moreScenePaths {"b", "c"} lists a, b, c.
    contents.scenes.push_back(core::string(options.scenePath.c_str()));
    for (const std::string& path : options.moreScenePaths)
        contents.scenes.push_back(core::string(path.c_str()));
    contents.version = GetEngineVersionText();
    // The renderers the Linux player creates: OpenGL core, then Vulkan.
    contents.graphicsAPIs.push_back(17);
    contents.graphicsAPIs.push_back(21);
    contents.isDebugBuild = false;
    contents.usesOnMouseEvents = false;
    build.SetContents(contents);
    auto& quality = objects.Make<QualitySettings>(false);
    auto& graphics = objects.Make<GraphicsSettings>(false);
    graphics.PostReset();
    auto& shaderNames = objects.Make<ScriptMapper>(false);
    // Shader i is listed under the base plus i, the second under 0x3e000001; the mapping loop
    // further down must form the same sums.
    for (size_t i = 0; i < options.builtinShaders.size(); ++i)
        shaderNames.GetShaders().Add(kGameBuiltinShaderStandIn + int32_t(i), core::string(options.builtinShaders[i].first.c_str()));
    auto& resources = objects.Make<ResourceManager>(false);
    auto& methods = objects.Make<RuntimeInitializeOnLoadManager>(false);

    auto& scripts = objects.Make<MonoManager>(false);
    dynamic_array<core::string> names;
    dynamic_array<int32_t> types;
    // One slot past the engine's range holds the game assembly; slots without a name stay empty
    // strings, so indices never shift.
    names.resize_initialized(MonoManager::kFirstGameAssemblyIndex + 1);
    types.resize_initialized(names.size(), 2);
    // The second bound drops surplus engine names, which would otherwise land in the game
    // assembly's slot or beyond the array.
    for (size_t i = 0; i < options.engineAssemblies.size() && i < size_t(MonoManager::kFirstGameAssemblyIndex); ++i)
        names[i] = options.engineAssemblies[i].c_str();
    names[MonoManager::kFirstGameAssemblyIndex] = options.scripts.assembly.c_str();
    types[MonoManager::kFirstGameAssemblyIndex] = MonoManager::kUserAssemblyType;
    scripts.SetAssemblyNames(names, types);
    // Registers write IDs instead of live objects: script 0 is 1900000001, script 1 is 1899999999.
    // MapGameScripts gives them their targets below.
    for (size_t i = 0; i < options.scripts.classes.size(); ++i)
        scripts.AddScript(GameScriptWriteID(i));

    AddGlobalManagerToFile(fixture, player, kGlobalManagerPlayerSettings);
    AddGlobalManagerToFile(fixture, input, kGlobalManagerInputManager);
    AddGlobalManagerToFile(fixture, tags, kGlobalManagerTagManager);
    // The first external of the fixture, hence the file ID 1 passed to MapGameScripts; pushing
    // another one before it would send the script references to the wrong file.
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, options.scripts);
    AddGlobalManagerToFile(fixture, scripts, kGlobalManagerMonoManager);
    // The registry's references are mapped as it is written.
    if (!options.builtinShaders.empty())
    {
        fixture.externals.push_back(FixtureExternal{kDefaultResourcesPath, GUID(), 0});
        // File IDs count from 1, so the size after the push is the ID of the file just added: 2,
        // behind the scripts file. The loop adds no externals, so it holds for every shader.
        for (size_t i = 0; i < options.builtinShaders.size(); ++i)
            fixture.MapReference(kGameBuiltinShaderStandIn + int32_t(i), int32_t(fixture.externals.size()), options.builtinShaders[i].second);
    }
    AddGlobalManagerToFile(fixture, shaderNames, kGlobalManagerScriptMapper);
    AddGlobalManagerToFile(fixture, graphics, kGlobalManagerGraphicsSettings);
    AddGlobalManagerToFile(fixture, time, kGlobalManagerTimeManager);
    AddGlobalManagerToFile(fixture, delayedCalls, kGlobalManagerDelayedCallManager);
    // The hook is optional, and calling an empty std::function would throw. Externals it pushes
    // come after those above, so their file ID depends on whether shaders were listed.
    if (options.addModuleManagers)
        options.addModuleManagers(objects, fixture);
    AddGlobalManagerToFile(fixture, build, kGlobalManagerBuildSettings);
    AddGlobalManagerToFile(fixture, quality, kGlobalManagerQualitySettings);
    AddGlobalManagerToFile(fixture, resources, kGlobalManagerResourceManager);
    AddGlobalManagerToFile(fixture, methods, kGlobalManagerRuntimeInitializeOnLoadManager);
    return WriteSerializedFile(fixture);
}
