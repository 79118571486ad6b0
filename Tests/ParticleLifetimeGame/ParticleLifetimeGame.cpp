/*
 * Builds the four serialized files of a small game in memory and hands them together to the data
 * folder writer. The managers, the script assets and the level take their scripts from one set,
 * and the level reaches the script assets by file name and script index, so these must stay in
 * step. The level's objects are gathered in a GameFileObjects and join the file in one closing
 * call. The caller's flag only decides whether the three particle systems join the level; the
 * other three files do not depend on it.
 */
#include "Tests/ParticleLifetimeGame/ParticleLifetimeGame.h"

#include <string>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr const char* kParticleLifetimeGameScenePath = "Assets/Scenes/ParticleLifetime.quelt";
/// The built-in tag "MainCamera".
constexpr uint32_t kParticleLifetimeGameMainCameraTag = 5;

// The level names a script by its index here, so the probe must stay at index 0 unless the
// AddScript call changes too.
GameScriptSet ParticleLifetimeGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"ParticleLifetimeProbe"}};
}

std::vector<uint8_t> WriteParticleLifetimeGameManagers()
{
    GameManagersOptions options;
    options.productName = "Particle Lifetime Game";
    options.scenePath = kParticleLifetimeGameScenePath;
    // One fixed step per frame at the probe's 50 frames a second: 1 / 50 = 0.02.
    options.fixedTimestep = 0.02f;
    // The assemblies of the modules whose managed types the player looks up at start.
    options.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll",
        "QueltEngine.PhysicsModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.AIModule.dll",
        "QueltEngine.Physics2DModule.dll", "QueltEngine.AudioModule.dll", "QueltEngine.QueltWebRequestModule.dll"};
    options.scripts = ParticleLifetimeGameScripts();
    return WriteGameManagers(options);
}

// The shared-assets file the player opens beside the scene: its preload data only.
std::vector<uint8_t> WriteParticleLifetimeGameSharedAssets()
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    return WriteSerializedFile(fixture);
}

// A stored system that plays on awake from a fixed seed, with the shape module off so that every
// particle is born at its emitter.
ParticleSystem& AddSystem(GameFileObjects& objects, GameObject& gameObject)
{
    ParticleSystem& system = objects.Add<ParticleSystem>(gameObject);
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    // The automatic seed has to be off for the fixed one to count; the tests compare the logs of
    // separate runs.
    settings.autoRandomSeed = false;
    settings.randomSeed = 186;
    settings.playOnAwake = true;
    system.GetModules().shape.SetEnabled(false);
    return system;
}

// A system that ends on its own: one burst, no emission over time.
void AddEndingSystem(GameFileObjects& objects, const char* name, const Vector3f& position, int32_t stopAction)
{
    // Both ending systems differ only in name, position and stop action, so one calculation of the
    // end frame serves for both.
    ParticleSystem& system = AddSystem(objects, objects.Node(name, position));
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    settings.looping = false;
    settings.lengthInSec = kParticleLifetimeGameDuration;
    settings.stopAction = stopAction;
    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, kParticleLifetimeGameStartLifetime);
    EmissionModule& emission = modules.emission;
    // With a rate above zero, a particle born just before the duration of 1 s would live on to
    // almost 1.5 s and delay the end. With the burst alone, the particles are gone after about 0.5
    // s and the duration decides.
    emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    emission.burstCount = 1;
    emission.bursts[0].time = 0.0f;
    emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, float(kParticleLifetimeGameBurstCount));
}

// The scene's external file: the scripts (1).
std::vector<uint8_t> WriteParticleLifetimeGameLevel(bool withSystems)
{
    SerializedFileFixture fixture = GameFileFixture();
    // The script mapping below refers to this entry as file 1, so it has to stay the first
    // external.
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, ParticleLifetimeGameScripts());
    GameFileObjects objects(fixture);

    objects.AddScript(objects.Node("Particle Lifetime Probe", Vector3f()), 0);

    GameObject& cameraObject = objects.Node("Camera", Vector3f(0.0f, 0.0f, -10.0f));
    cameraObject.SetTag(kParticleLifetimeGameMainCameraTag);
    Camera& camera = objects.Add<Camera>(cameraObject);
    camera.SetEnabled(true);
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.4f, 1.0f));

    // The systems come last, so the probe and the camera are added in the same way and order in
    // both variants.
    if (withSystems)
    {
        AddEndingSystem(objects, "Burst", Vector3f(-3.0f, 0.0f, 0.0f), kParticleStopActionDestroy);
        AddEndingSystem(objects, "Off", Vector3f(0.0f, 0.0f, 0.0f), kParticleStopActionDisable);
        ParticleSystem& loop = AddSystem(objects, objects.Node("Loop", Vector3f(3.0f, 0.0f, 0.0f)));
        loop.GetReadOnlyState().looping = true;
        loop.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, kParticleLifetimeGameLoopRate);
    }

    // Must follow the last object added and precede the writing of the fixture, which is what ends
    // up in the returned bytes.
    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
} // namespace

bool WriteParticleLifetimeGame(const std::string& dataFolder, bool withSystems, std::string* error)
{
    // GameObject stands in for all classes here; the check comes before any object is created from
    // its type.
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteParticleLifetimeGameManagers());
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(ParticleLifetimeGameScripts()));
    files.emplace_back("level0", WriteParticleLifetimeGameLevel(withSystems));
    files.emplace_back("sharedassets0.assets", WriteParticleLifetimeGameSharedAssets());
    return WriteGameDataFolder(dataFolder, QUELT_PARTICLE_LIFETIME_GAME_SCRIPT_ASSEMBLY, ParticleLifetimeGameScripts(), files, error);
}
