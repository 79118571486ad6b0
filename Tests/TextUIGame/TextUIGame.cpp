/*
 * Builds the game's serialized files in memory as byte vectors, then hands them with the script
 * assembly to the folder writer in one final call. The managers file, the script assets and the
 * level are separate buffers that must agree: they share one script set and, for the level's link
 * to the script assets, one file name. The level is put together as live objects first and turned
 * into bytes last.
 */
#include "Tests/TextUIGame/TextUIGame.h"

#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/ShaderFixtures/GUIClipFixtureShaders.h"
#include "Tests/ShaderFixtures/UIFixtureShaders.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Recorded in the managers file only; the scene's objects themselves go into the file named
// level0.
constexpr const char* kTextUIGameScenePath = "Assets/Scenes/TextUI.quelt";

// The single source of the script list. The managers, the script assets, the level's script
// mapping and the folder writer each call it, so a class added here reaches all four in the same
// order.
GameScriptSet TextUIGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"TextUIGameWindow"}};
}

std::vector<uint8_t> WriteTextUIGameManagers()
{
    GameManagersOptions managers;
    managers.productName = "Text UI Game";
    managers.bundleVersion = "1.0";
    managers.scenePath = kTextUIGameScenePath;
    managers.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TextRenderingModule.dll",
        "QueltEngine.UIModule.dll", "QueltEngine.IMGUIModule.dll"};
    managers.scripts = TextUIGameScripts();
    // The GUI finds its clip materials' shaders by name, and the canvas its default material's.
    managers.builtinShaders = {{kGUITextureClipShaderName, kBuiltinGUITextureClipLocalIdentifier},
        {kGUITextureClipTextShaderName, kBuiltinGUITextureClipTextLocalIdentifier},
        {kGUITextureBlitShaderName, kBuiltinGUITextureBlitLocalIdentifier},
        {kUIDefaultShaderName, kBuiltinUIDefaultLocalIdentifier}};
    return WriteGameManagers(managers);
}

std::vector<uint8_t> WriteTextUIGameLevel()
{
    SerializedFileFixture fixture = GameFileFixture();
    // The name must match the one the script assets are stored under in WriteTextUIGame, since the
    // level refers to its script through this external.
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, TextUIGameScripts());
    GameFileObjects objects(fixture);
    // The GUI paints after the cameras: one that clears to black gives its frame a known ground.
    GameObject& cameraNode = objects.Node("Camera", Vector3f(0.0f, 0.0f, -10.0f));
    Camera& camera = objects.Add<Camera>(cameraNode);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetEnabled(true);
    // It draws the GUIText the script makes.
    objects.Add<GUILayer>(cameraNode).SetEnabled(true);
    objects.AddScript(objects.Node("Text UI", Vector3f()), 0);
    // Has to follow the last node and component: the next call sees only the fixture, so the
    // objects must be in it by then.
    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
} // namespace

bool WriteTextUIGame(const std::string& dataFolder, std::string* error)
{
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteTextUIGameManagers());
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(TextUIGameScripts()));
    files.emplace_back("level0", WriteTextUIGameLevel());
    // The result and any error text come straight from this call.
    return WriteGameDataFolder(dataFolder, QUELT_TEXT_UI_GAME_SCRIPT_ASSEMBLY, TextUIGameScripts(), files, error);
}
