#include "Tests/CloudGame/CloudGame.h"

#include <utility>
#include <vector>

#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr const char* kCloudGameScenePath = "Assets/Scenes/Main.quelt";

GameScriptSet CloudGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"CloudQuitter", "CloudJson"}};
}

std::vector<uint8_t> WriteCloudGameManagers(const CloudGameOptions& options)
{
    GameManagersOptions managers;
    managers.companyName = options.company;
    managers.productName = options.product;
    managers.bundleVersion = options.version;
    managers.cloudProjectId = options.projectId;
    managers.scenePath = kCloudGameScenePath;
    // Two more build scenes that nothing loads, so the scene-load reports count three.
    managers.moreScenePaths = {"Assets/Scenes/Shop.quelt", "Assets/Scenes/Credits.quelt"};
    managers.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.QueltConnectModule.dll"};
    if (options.json)
        managers.engineAssemblies.push_back("QueltEngine.JSONSerializeModule.dll");
    managers.scripts = CloudGameScripts();
    managers.addModuleManagers = [&options](GameFileObjects& objects, SerializedFileFixture& fixture) {
        QueltConnectSettings& settings = objects.Make<QueltConnectSettings>(false);
        settings.SetEnabled(true);
        settings.SetTestMode(options.testMode);
        settings.SetTestConfigUrl(core::string(options.configUrl.c_str()));
        settings.SetTestEventUrl(core::string(options.eventUrl.c_str()));
        settings.SetTestInitMode(options.initMode);
        settings.GetAnalyticsSettings().m_Enabled = true;
        settings.GetCrashReportingSettings().m_Enabled = !options.crashUrl.empty();
        settings.GetCrashReportingSettings().m_EventUrl = core::string(options.crashUrl.c_str());
        settings.GetPerformanceReportingSettings().m_Enabled = options.performance;
        AddGlobalManagerToFile(fixture, settings, kGlobalManagerConnectSettings);
    };
    return WriteGameManagers(managers);
}

std::vector<uint8_t> WriteCloudGameLevel(const CloudGameOptions& options)
{
    SerializedFileFixture fixture = GameFileFixture();
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, CloudGameScripts());
    GameFileObjects objects(fixture);
    GameObject& game = objects.Node("Cloud Game", Vector3f());
    objects.AddScript(game, 0);
    if (options.json)
        objects.AddScript(game, 1);
    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
} // namespace

bool WriteCloudGame(const std::string& dataFolder, const CloudGameOptions& options, std::string* error)
{
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteCloudGameManagers(options));
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(CloudGameScripts()));
    files.emplace_back("level0", WriteCloudGameLevel(options));
    return WriteGameDataFolder(dataFolder, QUELT_CLOUD_GAME_SCRIPT_ASSEMBLY, CloudGameScripts(), files, error);
}
