#include "Tests/CloudGame/CloudGame.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Cloud/Settings/QueltConnectSettings.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr const char* kCloudGameScenePath = "Assets/Scenes/Main.quelt";

GameScriptSet CloudGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"CloudQuitter", "CloudJson", "CloudProcedural"}};
}

// The shared-assets file beside the scene, as a build lays a scene's assets out: the scene loader
// integrates a level's own assets (materials, textures) as they come but holds back every other
// class until activation, so an archive in the level would be out of reach while its material
// links. The procedural materials' shader is here too.
constexpr const char* kCloudGameSharedAssetsFile = "sharedassets0.assets";
constexpr int64_t kCloudGameShaderPathID = 1000;
// Stands for the shader while the materials are written: an odd number no live object has.
constexpr int32_t kCloudGameShaderStandIn = 0x3d000021;

// A procedural material of the kit's three-output test graph with its archive and RAW outputs,
// generated at load (loading behaviour 1) and readable, so that its pixels can be read back; its
// shader shows the diffuse output. A refused archive has its package's header spoiled, which the
// kit does not take.
void AddProceduralMaterial(GameFileObjects& objects, const KitGraph& graph, const char* name, bool refused)
{
    SubstanceArchive& archive = objects.Make<SubstanceArchive>();
    archive.SetName(name);
    WriteProceduralPackage(graph, archive.GetPackageData()->m_PackageData);
    if (refused)
        std::memcpy(archive.GetPackageData()->m_PackageData.data(), "ZPK1", 4);
    const char* const outputNames[] = {"Diffuse", "Normal", "Mask"};
    std::vector<ProceduralTexture*> textures;
    for (size_t o = 0; o < graph.outputs.size() && o < 3; ++o)
    {
        ProceduralTexture& texture = objects.Make<ProceduralTexture>();
        texture.SetName((std::string(name) + "_" + outputNames[o]).c_str());
        texture.SetSubstanceTextureUID(uint64_t(graph.outputs[o].uid) << 32);
        // RAW RGBA32, one level.
        texture.SetOutputFormat(1);
        textures.push_back(&texture);
    }
    ProceduralMaterial& material = objects.Make<ProceduralMaterial>();
    material.SetName(name);
    material.SetShaderID(kCloudGameShaderStandIn);
    material.SetPackageID(archive.GetInstanceID());
    material.m_GenerateMipmaps = false;
    QueltTexEnv diffuse;
    diffuse.m_Texture = textures.front()->GetInstanceID();
    material.GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = diffuse;
    material.GetSavedProperties().m_Colors[PropertyNameToId("_Color")] = QueltSavedColor {1.0f, 1.0f, 1.0f, 1.0f};
    ProceduralMaterialData& data = material.GetData();
    data.m_PrototypeName.assign("proto");
    data.m_LoadingBehavior = 1;
    data.m_Flags = kProceduralReadable;
    for (const KitInput& in : graph.inputs)
    {
        SubstanceInput input;
        input.name.assign(in.name);
        input.internalIdentifier = in.uid;
        input.internalType = in.type;
        for (int c = 0; c < 4; ++c)
            input.value.scalar[c] = IsSubstanceIntegerInput(in.type) ? float(in.defaultValue.i[c]) : in.defaultValue.f[c];
        data.m_Inputs.push_back(std::move(input));
    }
    for (ProceduralTexture* texture : textures)
    {
        texture->SetSubstanceMaterialID(material.GetInstanceID());
        material.GetTextureIDs().push_back(texture->GetInstanceID());
    }
}

// The preload data, and with --procedural the shader and both procedural materials. Empty with
// `error` set when a program of the shader could not be encoded.
std::vector<uint8_t> WriteCloudGameSharedAssets(const CloudGameOptions& options, std::string& error)
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    if (!options.procedural)
        return WriteSerializedFile(fixture);
    if (!AddUnlitTexturedFixtureShader(fixture, error, kCloudGameShaderPathID))
        return {};
    fixture.MapReference(kCloudGameShaderStandIn, 0, kCloudGameShaderPathID);
    GameFileObjects objects(fixture);
    const KitGraph graph = kittest::MakeThreeOutputGraph(kCloudGameProceduralSideLog2, kCloudGameProceduralSeed);
    AddProceduralMaterial(objects, graph, "Rock", false);
    AddProceduralMaterial(objects, graph, "Refused", true);
    objects.AddToFile();
    return WriteSerializedFile(fixture);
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
    if (options.procedural)
        objects.AddScript(game, 2);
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
    std::string sharedError;
    files.emplace_back(kCloudGameSharedAssetsFile, WriteCloudGameSharedAssets(options, sharedError));
    if (files.back().second.empty())
    {
        if (error != nullptr)
            *error = "the procedural materials' shader: " + sharedError;
        return false;
    }
    return WriteGameDataFolder(dataFolder, QUELT_CLOUD_GAME_SCRIPT_ASSEMBLY, CloudGameScripts(), files, error);
}
