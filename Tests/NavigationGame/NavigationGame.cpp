/*
 * Builds a small playable scene out of live engine objects, serializes it and hands it with its
 * companion files to the game folder writer. WriteNavigationGame is the entry: it collects the
 * global managers, the script assets, the level and the shared assets as byte vectors, then passes
 * them on together. The level function maps its references into other files first, then makes the
 * objects, ties them together by instance ID, bakes the navigation data from the floor and wall
 * meshes, and lastly adds everything to the fixture. The files agree through shared constants and
 * one script set.
 */
#include "Tests/NavigationGame/NavigationGame.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Data/NavMeshProjectSettings.h"
#include "Runtime/Navigation/Manager/NavMeshSettings.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Serialization/SerializedFile/BuiltinResourcePaths.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/NavigationGame/NavigationGameBake.h"
#include "Tests/NavigationGame/NavigationGameLooks.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr const char* kNavigationGameScenePath = "Assets/Scenes/Navigation.quelt";
// The file beside the scene that holds the unlit shader (file ID 2 of the scene).
constexpr const char* kNavigationGameSharedAssetsFile = "sharedassets0.assets";
constexpr const char* kNavigationGameShaderName = "Navigation/Unlit";
constexpr int64_t kNavigationGameShaderPathID = 2;
// Stand for the shader and the built-in capsule while the objects naming them are written: odd
// numbers that belong to no live object.
constexpr int32_t kNavigationGameShaderStandIn = 0x3d000011;
constexpr int32_t kNavigationGameCapsuleStandIn = 0x3d000013;
/// The built-in tag "MainCamera".
constexpr uint32_t kNavigationGameMainCameraTag = 5;

// The managers, the level's script mapping, the script assets file and the folder writer each call
// this, so a script added here reaches all four with the same order of names.
GameScriptSet NavigationGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"NavigationProbe"}};
}

std::vector<uint8_t> WriteNavigationGameManagers()
{
    GameManagersOptions options;
    options.productName = "Navigation Game";
    options.scenePath = kNavigationGameScenePath;
    options.fixedTimestep = 0.02f;
    options.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll",
        "QueltEngine.PhysicsModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.AIModule.dll",
        "QueltEngine.Physics2DModule.dll", "QueltEngine.AudioModule.dll", "QueltEngine.QueltWebRequestModule.dll"};
    options.scripts = NavigationGameScripts();
    options.addModuleManagers = [](GameFileObjects& objects, SerializedFileFixture& fixture) {
        // A new project's areas ("Walkable", "Not Walkable", "Jump") and agent type ("Humanoid").
        AddGlobalManagerToFile(fixture, objects.Make<NavMeshProjectSettings>(false), kGlobalManagerNavMeshProjectSettings);
    };
    return WriteGameManagers(options);
}

// The shared-assets file beside the scene: its preload data and the unlit shader. Empty when a
// program of the shader could not be encoded.
std::vector<uint8_t> WriteNavigationGameSharedAssets()
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    std::string error;
    // A failed shader gives an empty vector rather than a file with only the preload data; the
    // text in the local error string is dropped.
    if (!AddUnlitTexturedFixtureShader(fixture, error, kNavigationGameShaderPathID, kNavigationGameShaderName))
        return {};
    return WriteSerializedFile(fixture);
}

// Taking the array by reference keeps its length in the type: a plain pointer or a four-float
// colour does not compile here.
Vector3f ToVector(const float (&value)[3])
{
    return Vector3f(value[0], value[1], value[2]);
}

Material& MakeUnlitMaterial(GameFileObjects& objects, const char* name, const uint8_t (&color)[4], const Texture2D* texture)
{
    Material& material = objects.Make<Material>();
    material.SetName(name);
    material.SetShaderID(kNavigationGameShaderStandIn);
    if (texture != nullptr)
    {
        QueltTexEnv environment;
        environment.m_Texture = texture->GetInstanceID();
        material.GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = environment;
    }
    // Bytes become fractions of one, so 51 is stored as 0.2 and 255 as 1.0. The fourth byte of the
    // colour is not read; alpha is fixed at one.
    material.GetSavedProperties().m_Colors[PropertyNameToId("_Color")] =
        QueltSavedColor {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f};
    return material;
}

void AddLook(GameFileObjects& objects, GameObject& gameObject, int32_t meshID, const Material& material)
{
    objects.Add<MeshFilter>(gameObject).SetSharedMesh(meshID);
    MeshRenderer& renderer = objects.Add<MeshRenderer>(gameObject);
    // The count comes first so that slot 0 exists when the material is put into it.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material.GetInstanceID(), 0);
}

// The scene's external files: the scripts (1), the shared assets with the shader (2) and the
// built-in resources (3). Empty with `error` set when the data cannot be baked or a built-in mesh
// is missing.
std::vector<uint8_t> WriteNavigationGameLevel(std::string* error)
{
    SerializedFileFixture fixture = GameFileFixture();
    // The order of these pushes sets the file IDs, counted from 1, that the mapping calls pass as
    // plain numbers. An external inserted ahead of another shifts those after it, and their
    // mappings must be renumbered with it.
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, NavigationGameScripts());
    fixture.externals.push_back(FixtureExternal{kNavigationGameSharedAssetsFile, GUID(), 0});
    fixture.MapReference(kNavigationGameShaderStandIn, 2, kNavigationGameShaderPathID);
    fixture.externals.push_back(FixtureExternal{kDefaultResourcesPath, GUID(), 0});
    std::string lookupError;
    const int64_t capsule = BuiltinTableLocalIdentifier("New-Capsule.fbx", lookupError, Mesh::GetClassTypeRecord());
    // Zero means the lookup found no such mesh. Stopping here keeps the agents from being written
    // with a reference to nothing.
    if (capsule == 0)
    {
        GameWritingFail(error, "the built-in resources name no capsule mesh");
        return {};
    }
    fixture.MapReference(kNavigationGameCapsuleStandIn, 3, capsule);
    GameFileObjects objects(fixture);

    objects.AddScript(objects.Node("Navigation Game", Vector3f()), 0);

    Texture2D& checker = objects.Make<Texture2D>();
    checker.SetName("Floor Checker");
    const std::vector<uint8_t> checkerTexels = NavigationGameCheckerTexels();
    const int side = NavigationGameCheckerSide();
    if (!checker.CreatePixelStorage(side, side, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        GameWritingFail(error, "cannot make the floor's checker");
        return {};
    }
    // The copy trusts the texel array's own length, so NavigationGameCheckerTexels must give no
    // more than side × side × 4 bytes, the size of the RGBA32 storage made above.
    std::memcpy(checker.GetPixelData()->GetBytes(), checkerTexels.data(), checkerTexels.size());
    checker.SetFilterMode(kTexFilterBilinear);
    checker.SetWrapMode(kTexWrapRepeat);
    checker.GetSettingsForWrite().m_Aniso = 0;
    const uint8_t white[4] = {255, 255, 255, 255};
    const Material& floorMaterial = MakeUnlitMaterial(objects, "Floor", white, &checker);
    const Material& wallMaterial = MakeUnlitMaterial(objects, "Wall", kNavigationGameWallColor, nullptr);
    const Material& gateMaterial = MakeUnlitMaterial(objects, "Gate", kNavigationGameGateColor, nullptr);
    const Material& agentMaterial = MakeUnlitMaterial(objects, "Agent", kNavigationGameAgentColor, nullptr);

    // The meshes are built around their own origin and the nodes below carry them to the box
    // centres. Floor and wall are kept by reference because the bake at the end reads the same
    // meshes.
    Mesh& floorMesh = MakeNavigationGameBoxMesh(objects, kNavigationGameFloor, "Floor");
    Mesh& wallMesh = MakeNavigationGameBoxMesh(objects, kNavigationGameWall, "Wall");
    Mesh& gateMesh = MakeNavigationGameBoxMesh(objects, kNavigationGameGate, "Gate");
    AddLook(objects, objects.Node("Floor", ToVector(kNavigationGameFloor.centre)), floorMesh.GetInstanceID(), floorMaterial);
    AddLook(objects, objects.Node("Wall", ToVector(kNavigationGameWall.centre)), wallMesh.GetInstanceID(), wallMaterial);

    // The gate carves the gap shut once the probe enables it, while agents move.
    GameObject& gate = objects.Node("Gate", ToVector(kNavigationGameGate.centre));
    AddLook(objects, gate, gateMesh.GetInstanceID(), gateMaterial);
    NavMeshObstacle& obstacle = objects.Add<NavMeshObstacle>(gate);
    obstacle.SetShape(kNavMeshObstacleBox);
    // The obstacle takes half sizes: the gate's 2 × 2 × 6 becomes 1 × 1 × 3, which around its
    // centre (0, 1, 9) covers x from -1 to 1 and z from 6 to 12, the whole gap.
    obstacle.SetExtents(0.5f * ToVector(kNavigationGameGate.size));
    obstacle.SetCarving(true);
    obstacle.SetCarveOnlyStationary(false);
    // Only the obstacle starts disabled, which leaves the gap open for agents A and B until the
    // probe enables it. The gate's mesh has its renderer regardless, and the bake is not given the
    // gate, so the baked data has the gap open.
    obstacle.SetEnabled(false);

    GameObject& bridge = objects.Node("Bridge", Vector3f());
    // The parent stands at the origin with no rotation, so the local positions of both ends are
    // also their world positions, on either side of the wall at z = -10.
    GameObject& bridgeStart = objects.Node("Bridge Start", ToVector(kNavigationGameLinkStart), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
        Vector3f(1.0f, 1.0f, 1.0f), &bridge);
    GameObject& bridgeEnd = objects.Node("Bridge End", ToVector(kNavigationGameLinkEnd), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
        Vector3f(1.0f, 1.0f, 1.0f), &bridge);
    OffMeshLink& link = objects.Add<OffMeshLink>(bridge);
    link.SetStart(bridgeStart.GetTransform());
    link.SetEnd(bridgeEnd.GetTransform());
    // C crosses from the start to the end and D from the end to the start, so a link open one way
    // would stop one of them.
    link.SetBiDirectional(true);
    link.SetAutoUpdatePositions(false);
    link.SetEnabled(true);

    // Only the start positions go into the scene. The targets in the same table are left to the
    // probe, which sends the agents at run time.
    for (const NavigationGameAgent& description : kNavigationGameAgents)
    {
        GameObject& agentObject = objects.Node(description.name, ToVector(description.start));
        NavMeshAgent& agent = objects.Add<NavMeshAgent>(agentObject);
        agent.SetSpeed(kNavigationGameAgentSpeed);
        agent.SetAcceleration(kNavigationGameAgentAcceleration);
        agent.SetRadius(kNavigationGameAgentRadius);
        agent.SetHeight(kNavigationGameAgentHeight);
        agent.SetObstacleAvoidanceType(kNavigationGameAvoidanceQuality);
        agent.SetEnabled(true);
        // The capsule of the agent's size stands on the agent's place.
        GameObject& body = objects.Node(std::string(description.name) + " Body", Vector3f(0.0f, 0.5f * kNavigationGameAgentHeight, 0.0f),
            Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), &agentObject);
        AddLook(objects, body, kNavigationGameCapsuleStandIn, agentMaterial);
    }

    // Half the pitch in radians, since a quaternion holds the sine and cosine of the half angle. A
    // pitch of 60 degrees would give 30 here and a rotation of (0.5, 0, 0, 0.866) about x.
    const float pitch = 0.5f * kNavigationGameCameraPitchDegrees * 3.14159265358979f / 180.0f;
    GameObject& cameraObject =
        objects.Node("Camera", ToVector(kNavigationGameCameraPosition), Quaternionf(std::sin(pitch), 0.0f, 0.0f, std::cos(pitch)));
    cameraObject.SetTag(kNavigationGameMainCameraTag);
    Camera& camera = objects.Add<Camera>(cameraObject);
    camera.SetEnabled(true);
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(kNavigationGameBackground[0], kNavigationGameBackground[1], kNavigationGameBackground[2],
        kNavigationGameBackground[3]));
    camera.SetFieldOfView(kNavigationGameCameraFieldOfView);
    camera.SetNear(kNavigationGameCameraNear);
    camera.SetFar(kNavigationGameCameraFar);

    NavMeshData& data = objects.Make<NavMeshData>();
    data.SetName("Level NavMesh");
    // The bake has already put its reason in error, so the empty result is enough for the caller
    // to tell failure.
    if (!BakeNavigationGameData(data, floorMesh, wallMesh, error))
        return {};
    objects.Make<NavMeshSettings>().SetNavMeshDataID(data.GetInstanceID());

    // Comes after the last change to any object, because this is where the objects and their
    // mapped references go into the fixture that the next line serializes.
    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
} // namespace

bool WriteNavigationGame(const std::string& dataFolder, std::string* error)
{
    // GameObject stands for all classes in this check: without a runtime index the objects of the
    // level could not be made.
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    // A string of its own, so the level's failure can be recognised below even when the caller
    // passed no error pointer.
    std::string levelError;
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteNavigationGameManagers());
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(NavigationGameScripts()));
    files.emplace_back("level0", WriteNavigationGameLevel(&levelError));
    // Looks at the level through back(), so it has to stay ahead of the next emplace_back.
    // Returning here means the folder writer is not called for a level that failed.
    if (files.back().second.empty() && !levelError.empty())
        return GameWritingFail(error, levelError);
    files.emplace_back(kNavigationGameSharedAssetsFile, WriteNavigationGameSharedAssets());
    return WriteGameDataFolder(dataFolder, QUELT_NAVIGATION_GAME_SCRIPT_ASSEMBLY, NavigationGameScripts(), files, error);
}
