#include "Tests/Physics2DGame/Physics2DGame.h"

#include <cstdint>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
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
constexpr const char* kPhysics2DGameScenePath = "Assets/Scenes/Physics2D.quelt";
constexpr size_t kRecorderScript = 0;
// The file beside the scene the player loads with it: its preload data alone.
constexpr const char* kPhysics2DGameSharedAssetsFile = "sharedassets0.assets";

GameScriptSet Physics2DGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"Physics2DRecorder"}};
}

std::vector<uint8_t> WritePhysics2DGameManagers()
{
    GameManagersOptions options;
    options.productName = "Physics 2D Game";
    options.scenePath = kPhysics2DGameScenePath;
    options.fixedTimestep = kPhysics2DGameFixedStep;
    // The engine's assemblies by their index in the managed manager's list (the others stay empty):
    // the player reports the classes of each it is given.
    options.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll",
        "QueltEngine.PhysicsModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.Physics2DModule.dll"};
    options.scripts = Physics2DGameScripts();
    options.addModuleManagers = [](GameFileObjects& objects, SerializedFileFixture& fixture) {
        AddGlobalManagerToFile(fixture, objects.Make<Physics2DSettings>(false), kGlobalManagerPhysics2DSettings);
    };
    return WriteGameManagers(options);
}

std::vector<uint8_t> WritePhysics2DGameSharedAssets()
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    return WriteSerializedFile(fixture);
}

std::vector<uint8_t> WritePhysics2DGameLevel()
{
    SerializedFileFixture fixture = GameFileFixture();
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, Physics2DGameScripts());
    GameFileObjects objects(fixture);

    // The colliders keep their defaults, a box of size (1, 1) and a circle of radius 0.5 (the game's
    // sizes): the ground is scaled instead. Nothing is set on them but the trigger flag and the
    // enabled flag (a behaviour is made disabled), before any of them is active.
    GameObject& ground = objects.Node(kPhysics2DGameGround, Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
        Vector3f(kPhysics2DGameGroundScale[0], kPhysics2DGameGroundScale[1], 1.0f));
    objects.Add<BoxCollider2D>(ground).SetEnabled(true);
    objects.AddScript(ground, kRecorderScript);

    GameObject& box = objects.Node(kPhysics2DGameBox, Vector3f(kPhysics2DGameBoxStart[0], kPhysics2DGameBoxStart[1], 0.0f));
    objects.Add<Rigidbody2D>(box);
    objects.Add<BoxCollider2D>(box).SetEnabled(true);
    objects.AddScript(box, kRecorderScript);

    GameObject& trigger =
        objects.Node(kPhysics2DGameTrigger, Vector3f(kPhysics2DGameTriggerCentre[0], kPhysics2DGameTriggerCentre[1], 0.0f));
    CircleCollider2D& circle = objects.Add<CircleCollider2D>(trigger);
    circle.SetIsTrigger(true);
    circle.SetEnabled(true);
    objects.AddScript(trigger, kRecorderScript);

    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
} // namespace

bool WritePhysics2DGame(const std::string& dataFolder, std::string* error)
{
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WritePhysics2DGameManagers());
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(Physics2DGameScripts()));
    files.emplace_back("level0", WritePhysics2DGameLevel());
    files.emplace_back(kPhysics2DGameSharedAssetsFile, WritePhysics2DGameSharedAssets());
    return WriteGameDataFolder(dataFolder, QUELT_PHYSICS2D_GAME_SCRIPT_ASSEMBLY, Physics2DGameScripts(), files, error);
}
