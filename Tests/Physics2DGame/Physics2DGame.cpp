/*
 * Writes the data folders of two small 2D physics games, a plain scene and a tilemap scene, and a
 * text table of what the tilemap scene draws. Each level is built as live engine objects, gathered
 * into a serialized-file fixture and turned into bytes, which go to the folder writer with the
 * managers, script and shared-assets files. References to objects in other files are mapped in the
 * fixture before its bytes are made. The table is worked out from the same constants as the level,
 * not from its objects, so the two have to be changed together.
 */
#include "Tests/Physics2DGame/Physics2DGame.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CapsuleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Effectors/BuoyancyEffector2D.h"
#include "Runtime/2D/Physics/Effectors/SurfaceEffector2D.h"
#include "Runtime/2D/Physics/Joints/HingeJoint2D.h"
#include "Runtime/2D/Physics/Physics2DSettings.h"
#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteRenderer.h"
#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"
#include "Runtime/2D/Tilemaps/Rendering/TilemapRenderer.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/ShaderFixtures/SpriteDefaultFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
constexpr const char* kPhysics2DGameScenePath = "Assets/Scenes/Physics2D.quelt";
// The recorder's place in the class list of Physics2DGameScripts, so it changes if that list is
// reordered.
constexpr size_t kRecorderScript = 0;
// The file beside the scene the player loads with it: its preload data alone.
constexpr const char* kPhysics2DGameSharedAssetsFile = "sharedassets0.assets";

// The managers, the script assets, the level and the folder writer all take this same set, so a
// script's index means the same class in each of them.
GameScriptSet Physics2DGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"Physics2DRecorder"}};
}

// The same assembly as the plain game, with a different recorder class.
GameScriptSet Physics2DTilemapScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll", {"Physics2DTilemapRecorder"}};
}

// Shared by both games, which differ only in product name, scene path and script set.
std::vector<uint8_t> WritePhysics2DGameManagers(const char* productName, const char* scenePath, const GameScriptSet& scripts)
{
    GameManagersOptions options;
    options.productName = productName;
    options.scenePath = scenePath;
    // The level's bodies move by this step, so it is written into the game and not left to the
    // options' default.
    options.fixedTimestep = kPhysics2DGameFixedStep;
    // The engine's assemblies by their index in the managed manager's list (the others stay empty):
    // the player reports the classes of each it is given.
    options.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll",
        "QueltEngine.PhysicsModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.Physics2DModule.dll",
        "QueltEngine.AudioModule.dll", "QueltEngine.QueltWebRequestModule.dll"};
    options.scripts = scripts;
    // Adds the 2D physics settings with no value changed, in the slot of the managers' table that
    // belongs to them.
    options.addModuleManagers = [](GameFileObjects& objects, SerializedFileFixture& fixture) {
        AddGlobalManagerToFile(fixture, objects.Make<Physics2DSettings>(false), kGlobalManagerPhysics2DSettings);
    };
    return WriteGameManagers(options);
}

// The plain level draws nothing and takes nothing from this file, so the file holds just an empty
// preload list at path ID 1.
std::vector<uint8_t> WritePhysics2DGameSharedAssets()
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    return WriteSerializedFile(fixture);
}

// Builds the plain scene: a ground, a box above it and a trigger, each with a recorder script. The
// box is the only one with a rigid body; the other two have a collider alone.
std::vector<uint8_t> WritePhysics2DGameLevel()
{
    SerializedFileFixture fixture = GameFileFixture();
    // External files are numbered from 1 in the order they are pushed, and MapGameScripts is told
    // that number next.
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, Physics2DGameScripts());
    GameFileObjects objects(fixture);

    // The colliders keep their defaults, a box of size (1, 1) and a circle of radius 0.5 (the game's
    // sizes): the ground is scaled instead. Nothing is set on them but the trigger flag and the
    // enabled flag (a behaviour is made disabled), before any of them is active.
    GameObject& ground = objects.Node(kPhysics2DGameGround, Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
        Vector3f(kPhysics2DGameGroundScale[0], kPhysics2DGameGroundScale[1], 1.0f));
    // The size stays at its default, so the ground's extent comes from the node's scale alone.
    objects.Add<BoxCollider2D>(ground).SetEnabled(true);
    objects.AddScript(ground, kRecorderScript);

    GameObject& box = objects.Node(kPhysics2DGameBox, Vector3f(kPhysics2DGameBoxStart[0], kPhysics2DGameBoxStart[1], 0.0f));
    objects.Add<Rigidbody2D>(box);
    objects.Add<BoxCollider2D>(box).SetEnabled(true);
    objects.AddScript(box, kRecorderScript);

    GameObject& trigger =
        objects.Node(kPhysics2DGameTrigger, Vector3f(kPhysics2DGameTriggerCentre[0], kPhysics2DGameTriggerCentre[1], 0.0f));
    // The trigger flag is set before the collider is enabled, so the circle is never an enabled
    // solid collider, not even while it is being built.
    CircleCollider2D& circle = objects.Add<CircleCollider2D>(trigger);
    circle.SetIsTrigger(true);
    circle.SetEnabled(true);
    objects.AddScript(trigger, kRecorderScript);

    // The nodes live in `objects` until this call hands them to the fixture, so it has to come
    // after the last node and before the bytes are written.
    objects.AddToFile();
    return WriteSerializedFile(fixture);
}

constexpr const char* kPhysics2DTilemapScenePath = "Assets/Scenes/Physics2DTilemap.quelt";
// The sprites' material in the shared-assets file, and the instance IDs that stand for it and for
// its shader while the files are written.
constexpr int64_t kTilemapSpriteMaterialPathID = 2;
// Setters such as SetMaterial take an instance ID, but the object meant lies in another file or is
// not alive. The fixture maps these numbers to a file and a path ID when it writes. They must
// differ from each other and from the ID of any object made here.
constexpr int32_t kTilemapSpriteMaterialStandIn = 0x3d000201;
constexpr int32_t kTilemapSpriteShaderStandIn = 0x3d000202;
// The level's second external file.
constexpr int32_t kTilemapSharedAssetsFileID = 2;

// The shared-assets file: its preload data, the sprites' shader and their material on it.
bool WritePhysics2DTilemapSharedAssets(std::vector<uint8_t>& bytes, std::string* error)
{
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    std::string reason;
    if (!AddSpriteDefaultFixtureShader(fixture, reason))
        return GameWritingFail(error, "the sprites' shader: " + reason);
    // File ID 0 means the file that is being written, as the shader lies beside its material.
    fixture.MapReference(kTilemapSpriteShaderStandIn, 0, kShaderFixtureSpriteDefault);
    // Made directly and not through GameFileObjects, so this function has to destroy it itself.
    auto* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
    material->SetName("Sprites-Default");
    material->SetShaderID(kTilemapSpriteShaderStandIn);
    // The level refers to the material by this path ID in its second external file, so both files
    // must use the same constant.
    fixture.AddObject(*material, kTilemapSpriteMaterialPathID);
    bytes = WriteSerializedFile(fixture);
    // Destroyed only after the bytes have been written.
    DestroyObjectInstance(material);
    return true;
}
constexpr size_t kTilemapRecorderScript = 0;

// The writer's stand-in for tile scripts: each tile asset is its own sprite, and shows it with
// the sprite's collider shape. What it answers is stored with the tiles, so the player reads the
// same tiles without asking any script.
class SpriteTileHost final : public TileScriptHost
{
public:
    bool RefreshTile(int32_t, const Vector3Int& cell, Tilemap& tilemap) override
    {
        // There is no script to ask, so the cell is simply refreshed in the tilemap.
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(int32_t asset, const Vector3Int&, Tilemap&, TileDataRecord& data) override
    {
        // The asset number handed in is the sprite's instance ID, as that is what
        // MakePhysics2DTilemapLevel gives SetTileAsset.
        data.sprite = asset;
        data.colliderType = 1;
        return true;
    }
    // Nothing has to be started for a plain sprite, so every tile is reported as started.
    bool StartUp(int32_t, const Vector3Int&, Tilemap&, int32_t) override { return true; }
    // False means that the tile has no animation, and the record is left as it came.
    bool GetTileAnimationData(int32_t, const Vector3Int&, Tilemap&, TileAnimationDataRecord&) override { return false; }
};

// An opaque texture of one colour, sampled by its nearest texel so that every drawn pixel is that
// colour.
Texture2D* MakeFlatTexture(GameFileObjects& objects, const char* name, const uint8_t rgba[4], int32_t width, int32_t height,
    std::string* error)
{
    // Returns null when the texture gets no storage, with the reason in `error`; the caller has to
    // test for that before it makes a sprite.
    Texture2D& texture = objects.Make<Texture2D>();
    texture.SetName(name);
    if (!texture.CreatePixelStorage(width, height, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        GameWritingFail(error, std::string("the texture ") + name + " has no storage");
        return nullptr;
    }
    // RGBA32 takes four bytes a texel with no gap between rows, so texel i starts at byte 4 * i
    // and one loop covers the whole image.
    uint8_t* bytes = texture.GetPixelData()->GetBytes();
    for (int32_t i = 0; i < width * height; ++i)
        std::memcpy(bytes + 4 * i, rgba, 4);
    texture.SetFilterMode(kTexFilterNearest);
    texture.SetWrapMode(kTexWrapClamp);
    // The tiles' collider traces the sprites' outlines from their pixels in the player.
    texture.SetIsReadable(true);
    return &texture;
}

// A sprite over the whole texture, its pivot at the centre.
Sprite& MakeWholeSprite(GameFileObjects& objects, Texture2D& texture, const char* name)
{
    // The sprite's size in world units is the texture's pixels divided by the pixels per unit. The
    // square textures have as many pixels a side as there are pixels in a unit and give a 1 by 1
    // sprite; the tall one, half as wide, gives 0.5 by 1.
    Sprite& sprite = objects.Make<Sprite>();
    sprite.SetName(name);
    sprite.Initialize(texture, Rectf(0.0f, 0.0f, float(texture.GetWidth()), float(texture.GetHeight())),
        Vector2f(0.5f, 0.5f), 0, 0, kPhysics2DTilemapPixelsPerUnit, -1.0f, Vector4f());
    return sprite;
}

void AddSpriteRenderer(GameFileObjects& objects, GameObject& node, const Sprite& sprite)
{
    SpriteRenderer& renderer = objects.Add<SpriteRenderer>(node);
    // The slot has to exist before material 0 can be set.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(kTilemapSpriteMaterialStandIn, 0);
    renderer.SetSprite(sprite.GetInstanceID());
    renderer.SetEnabled(true);
}

// A quaternion holds the sine and cosine of half the angle: 90 degrees gives half = 45 degrees and
// (0, 0, 0.7071, 0.7071). Positive angles turn counter-clockwise.
Quaternionf RotationZ(float degrees)
{
    const float half = 0.5f * degrees * float(M_PI) / 180.0f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Wraps the level's objects in a file with its two external files. On failure it returns before
// `bytes` is touched.
bool WritePhysics2DTilemapLevel(std::vector<uint8_t>& bytes, std::string* error)
{
    SerializedFileFixture fixture = GameFileFixture();
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, Physics2DTilemapScripts());
    // Pushed second and therefore file ID 2, which is the value of kTilemapSharedAssetsFileID.
    // Swapping the two externals would point the scripts and the material at the wrong files.
    fixture.externals.push_back(FixtureExternal{kPhysics2DGameSharedAssetsFile, GUID(), 0});
    fixture.MapReference(kTilemapSpriteMaterialStandIn, kTilemapSharedAssetsFileID, kTilemapSpriteMaterialPathID);
    GameFileObjects objects(fixture);
    if (!MakePhysics2DTilemapLevel(objects, error))
        return false;
    objects.AddToFile();
    bytes = WriteSerializedFile(fixture);
    return true;
}
} // namespace

bool MakePhysics2DTilemapLevel(GameFileObjects& objects, std::string* error)
{

    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    const uint8_t white[4] = {255, 255, 255, 255};
    const int32_t side = kPhysics2DTilemapTilePixels;
    Texture2D* redTexture = MakeFlatTexture(objects, "Red", red, side, side, error);
    Texture2D* blueTexture = MakeFlatTexture(objects, "Blue", blue, side, side, error);
    Texture2D* boxTexture = MakeFlatTexture(objects, "White", white, side, side, error);
    // Half as wide as the others, so that its sprite has the proportions drawn for the capsule.
    Texture2D* capsuleTexture = MakeFlatTexture(objects, "WhiteTall", white, side / 2, side, error);
    // The failing call has already put its reason in `error`.
    if (redTexture == nullptr || blueTexture == nullptr || boxTexture == nullptr || capsuleTexture == nullptr)
        return false;
    const Sprite& redTile = MakeWholeSprite(objects, *redTexture, "RedTile");
    const Sprite& blueTile = MakeWholeSprite(objects, *blueTexture, "BlueTile");
    const Sprite& boxSprite = MakeWholeSprite(objects, *boxTexture, "Square");
    const Sprite& capsuleSprite = MakeWholeSprite(objects, *capsuleTexture, "Tall");

    // The tilemap's node is made as a child of this one, so that its cells are laid out by this
    // Grid.
    GameObject& gridNode = objects.Node(kPhysics2DTilemapGrid, Vector3f());
    objects.Add<Grid>(gridNode).SetEnabled(true);
    GameObject& tilemapNode =
        objects.Node(kPhysics2DTilemapTilemap, Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), &gridNode);
    Tilemap& tilemap = objects.Add<Tilemap>(tilemapNode);
    tilemap.SetEnabled(true);
    // The tiles draw with the sprites' material.
    TilemapRenderer& tilesRenderer = objects.Add<TilemapRenderer>(tilemapNode);
    tilesRenderer.PostReset();
    tilesRenderer.SetMaterial(kTilemapSpriteMaterialStandIn, 0);
    tilesRenderer.SetEnabled(true);
    SpriteTileHost host;
    // Setting a tile asks the current host what the tile shows, so the writer's own host is put in
    // for this loop only. It lives on this function's stack, so the previous host has to be back
    // before the function returns.
    TileScriptHost& previousHost = GetTileScriptHost();
    SetTileScriptHost(&host);
    // The colours alternate from the first cell: the first, third and fifth are red, the second
    // and fourth blue. The table's loop uses the same test on i and must stay in step with this
    // one.
    for (int32_t i = 0; i < kPhysics2DTilemapCellCount; ++i)
        tilemap.SetTileAsset(Vector3Int(kPhysics2DTilemapFirstCell + i, 0, 0), (i % 2 == 0 ? redTile : blueTile).GetInstanceID());
    SetTileScriptHost(&previousHost);
    Rigidbody2D& rowBody = objects.Add<Rigidbody2D>(tilemapNode);
    // Static, so that the bodies landing on the row cannot move it.
    rowBody.SetBodyType(Rigidbody2D::kStatic, true);
    // The tiles' shapes reach the world only through the composite's union of them.
    TilemapCollider2D& tilesCollider = objects.Add<TilemapCollider2D>(tilemapNode);
    // Set before the collider is enabled, so that the tiles' shapes do not first enter the world
    // by themselves.
    tilesCollider.SetUsedByComposite(true);
    tilesCollider.SetEnabled(true);
    CompositeCollider2D& composite = objects.Add<CompositeCollider2D>(tilemapNode);
    composite.SetGeometryType(CompositeCollider2D::kOutlineChains);
    composite.SetEnabled(true);
    objects.AddScript(tilemapNode, kTilemapRecorderScript);

    // The collider keeps its default size of 1 by 1, which is also the size of the square sprite,
    // so the box is drawn just where it collides.
    GameObject& box = objects.Node(kPhysics2DTilemapBox, Vector3f(kPhysics2DTilemapBoxStart[0], kPhysics2DTilemapBoxStart[1], 0.0f));
    objects.Add<Rigidbody2D>(box);
    objects.Add<BoxCollider2D>(box).SetEnabled(true);
    AddSpriteRenderer(objects, box, boxSprite);
    objects.AddScript(box, kTilemapRecorderScript);

    GameObject& circle =
        objects.Node(kPhysics2DTilemapCircle, Vector3f(kPhysics2DTilemapCircleStart[0], kPhysics2DTilemapCircleStart[1], 0.0f));
    objects.Add<Rigidbody2D>(circle);
    // The circle collides as a circle but is drawn with the square sprite, so the picture shows a
    // square here as well.
    CircleCollider2D& circleCollider = objects.Add<CircleCollider2D>(circle);
    circleCollider.SetRadius(kPhysics2DTilemapCircleRadius);
    circleCollider.SetEnabled(true);
    AddSpriteRenderer(objects, circle, boxSprite);
    objects.AddScript(circle, kTilemapRecorderScript);

    GameObject& capsule =
        objects.Node(kPhysics2DTilemapCapsule, Vector3f(kPhysics2DTilemapCapsuleStart[0], kPhysics2DTilemapCapsuleStart[1], 0.0f));
    objects.Add<Rigidbody2D>(capsule);
    // Stands upright, with its size given in full width and height. The tall sprite is half a unit
    // wide and one unit high.
    CapsuleCollider2D& capsuleCollider = objects.Add<CapsuleCollider2D>(capsule);
    capsuleCollider.SetSize(Vector2f(kPhysics2DTilemapCapsuleSize[0], kPhysics2DTilemapCapsuleSize[1]));
    capsuleCollider.SetDirection(CapsuleCollider2D::kVertical);
    capsuleCollider.SetEnabled(true);
    AddSpriteRenderer(objects, capsule, capsuleSprite);
    objects.AddScript(capsule, kTilemapRecorderScript);

    GameObject& trigger =
        objects.Node(kPhysics2DTilemapTrigger, Vector3f(kPhysics2DTilemapTriggerCentre[0], kPhysics2DTilemapTriggerCentre[1], 0.0f));
    // Has no sprite renderer, so the trigger is not seen in the picture and has no entry in the
    // table.
    CircleCollider2D& triggerCollider = objects.Add<CircleCollider2D>(trigger);
    triggerCollider.SetRadius(kPhysics2DTilemapTriggerRadius);
    triggerCollider.SetIsTrigger(true);
    triggerCollider.SetEnabled(true);
    objects.AddScript(trigger, kTilemapRecorderScript);

    // The joint's own anchor is the hanging point in the bob's frame; the connected one, found
    // when the joint is built, is that point in the world.
    float bobX = 0.0f, bobY = 0.0f;
    // The position and the rotation of the bob must come from the same start angle, or the joint's
    // anchor would not fall on the hanging point.
    Physics2DPendulumStart(&bobX, &bobY);
    GameObject& pendulum = objects.Node(kPhysics2DTilemapPendulum, Vector3f(bobX, bobY, 0.0f), RotationZ(kPhysics2DPendulumStartDegrees));
    objects.Add<Rigidbody2D>(pendulum);
    BoxCollider2D& bob = objects.Add<BoxCollider2D>(pendulum);
    bob.SetSize(Vector2f(kPhysics2DPendulumSize, kPhysics2DPendulumSize));
    bob.SetEnabled(true);
    HingeJoint2D& hinge = objects.Add<HingeJoint2D>(pendulum);
    // Turned by the start angle a, the anchor (0, L) becomes (-L * sin a, L * cos a).
    // Physics2DPendulumStart puts the bob at the hanging point plus (L * sin a, -L * cos a), so
    // the two cancel and the anchor lands on the hanging point.
    hinge.SetAnchor(Vector2f(0.0f, kPhysics2DPendulumLength));
    hinge.SetEnabled(true);
    objects.AddScript(pendulum, kTilemapRecorderScript);

    // The water's surface is its Transform's height (surface level 0).
    GameObject& water = objects.Node(kPhysics2DTilemapWater, Vector3f(kPhysics2DWaterCentre[0], kPhysics2DWaterCentre[1], 0.0f));
    BoxCollider2D& waterCollider = objects.Add<BoxCollider2D>(water);
    waterCollider.SetSize(Vector2f(kPhysics2DWaterSize, kPhysics2DWaterSize));
    // A trigger lets bodies sink into the water instead of resting on it, and the effector flag is
    // what hands the bodies inside to the buoyancy.
    waterCollider.SetIsTrigger(true);
    waterCollider.SetUsedByEffector(true);
    waterCollider.SetEnabled(true);
    BuoyancyEffector2D& buoyancy = objects.Add<BuoyancyEffector2D>(water);
    buoyancy.SetDensity(kPhysics2DWaterDensity);
    buoyancy.SetSurfaceLevel(0.0f);
    buoyancy.SetEnabled(true);
    objects.AddScript(water, kTilemapRecorderScript);

    // Starts with a unit square collider and the square sprite. It is the only body here whose
    // collider is given a density.
    GameObject& floater = objects.Node(kPhysics2DTilemapFloater, Vector3f(kPhysics2DFloaterStart[0], kPhysics2DFloaterStart[1], 0.0f));
    objects.Add<Rigidbody2D>(floater);
    BoxCollider2D& floaterCollider = objects.Add<BoxCollider2D>(floater);
    floaterCollider.SetDensity(1.0f);
    floaterCollider.SetEnabled(true);
    AddSpriteRenderer(objects, floater, boxSprite);
    objects.AddScript(floater, kTilemapRecorderScript);

    GameObject& belt = objects.Node(kPhysics2DTilemapBelt, Vector3f(kPhysics2DBeltCentre[0], kPhysics2DBeltCentre[1], 0.0f));
    // Unlike the water this collider is solid, so the rider rests on it. The belt has no rigid
    // body and stays in place while its effector drives what touches it.
    BoxCollider2D& beltCollider = objects.Add<BoxCollider2D>(belt);
    beltCollider.SetSize(Vector2f(kPhysics2DBeltWidth, 1.0f));
    beltCollider.SetUsedByEffector(true);
    beltCollider.SetEnabled(true);
    SurfaceEffector2D& surface = objects.Add<SurfaceEffector2D>(belt);
    surface.SetSpeed(kPhysics2DBeltSpeed);
    // The whole way to the belt's speed within each step.
    surface.SetForceScale(1.0f);
    surface.SetEnabled(true);
    objects.AddScript(belt, kTilemapRecorderScript);

    // An ordinary falling box: whatever carries it sideways comes from the belt.
    GameObject& rider = objects.Node(kPhysics2DTilemapRider, Vector3f(kPhysics2DRiderStart[0], kPhysics2DRiderStart[1], 0.0f));
    objects.Add<Rigidbody2D>(rider);
    objects.Add<BoxCollider2D>(rider).SetEnabled(true);
    AddSpriteRenderer(objects, rider, boxSprite);
    objects.AddScript(rider, kTilemapRecorderScript);

    // The sprites lie at z = 0, ten units in front of the camera, so its near and far planes must
    // enclose the distance 10.
    GameObject& cameraNode = objects.Node(kPhysics2DTilemapCamera,
        Vector3f(kPhysics2DTilemapCameraCentre[0], kPhysics2DTilemapCameraCentre[1], -10.0f));
    Camera& camera = objects.Add<Camera>(cameraNode);
    camera.SetOrthographic(true);
    // The orthographic size is half the height of the view in world units.
    camera.SetOrthographicSize(kPhysics2DTilemapCameraSize);
    camera.SetNear(kPhysics2DTilemapCameraNear);
    camera.SetFar(kPhysics2DTilemapCameraFar);
    camera.SetBackgroundColor(ColorRGBAf(kPhysics2DTilemapBackground[0], kPhysics2DTilemapBackground[1],
        kPhysics2DTilemapBackground[2], kPhysics2DTilemapBackground[3]));
    camera.SetEnabled(true);
    return true;
}

// At 0 degrees the bob hangs straight below the anchor, and a positive angle swings it to the
// right: 90 degrees gives (anchor x + length, anchor y). Both pointers are written to and must not
// be null.
void Physics2DPendulumStart(float* x, float* y)
{
    const double angle = double(kPhysics2DPendulumStartDegrees) * M_PI / 180.0;
    *x = float(kPhysics2DPendulumAnchor[0] + kPhysics2DPendulumLength * std::sin(angle));
    *y = float(kPhysics2DPendulumAnchor[1] - kPhysics2DPendulumLength * std::cos(angle));
}

bool WritePhysics2DGame(const std::string& dataFolder, std::string* error)
{
    // Levels are built from live engine objects, which cannot be made before the classes are
    // registered, so this is tested before anything else.
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    GameDataFiles files;
    files.emplace_back("globalgamemanagers",
        WritePhysics2DGameManagers("Physics 2D Game", kPhysics2DGameScenePath, Physics2DGameScripts()));
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(Physics2DGameScripts()));
    // The player's name for its first scene; the scene's own path is given in the managers file.
    files.emplace_back("level0", WritePhysics2DGameLevel());
    files.emplace_back(kPhysics2DGameSharedAssetsFile, WritePhysics2DGameSharedAssets());
    return WriteGameDataFolder(dataFolder, QUELT_PHYSICS2D_GAME_SCRIPT_ASSEMBLY, Physics2DGameScripts(), files, error);
}

// Works like WritePhysics2DGame, except that the level and the shared assets can fail. Both are
// built first, so a failure returns before anything is written to the folder.
bool WritePhysics2DTilemapGame(const std::string& dataFolder, std::string* error)
{
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    std::vector<uint8_t> level;
    std::vector<uint8_t> sharedAssets;
    if (!WritePhysics2DTilemapLevel(level, error) || !WritePhysics2DTilemapSharedAssets(sharedAssets, error))
        return false;
    GameDataFiles files;
    files.emplace_back("globalgamemanagers",
        WritePhysics2DGameManagers("Physics 2D Tilemap Game", kPhysics2DTilemapScenePath, Physics2DTilemapScripts()));
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(Physics2DTilemapScripts()));
    // Moved to avoid copying the bytes; `level` is not used after this.
    files.emplace_back("level0", std::move(level));
    files.emplace_back(kPhysics2DGameSharedAssetsFile, std::move(sharedAssets));
    return WriteGameDataFolder(dataFolder, QUELT_PHYSICS2D_GAME_SCRIPT_ASSEMBLY, Physics2DTilemapScripts(), files, error);
}

namespace
{
std::string TableNumbers(std::initializer_list<double> values)
{
    std::string text;
    char number[32];
    for (double value : values)
    {
        // The longest text this format gives for a finite double, such as " -1.23456789e-308", has
        // 17 characters and fits the buffer with its ending zero.
        std::snprintf(number, sizeof(number), " %.9g", value);
        text += number;
    }
    return text;
}

// One node holding a quad of half extents (hx, hy) about its origin, coloured `rgb`.
void AddTableQuad(std::string& text, int32_t node, const std::string& name, int32_t parent, double x, double y, double hx,
    double hy, const double (&rgb)[3])
{
    // The seven numbers after the parent are the position (x, y, 0) and the rotation as a
    // quaternion (0, 0, 0, 1), that is, none.
    const std::string index = std::to_string(node);
    text += "node " + index + " " + name + " " + std::to_string(parent) + TableNumbers({x, y, 0, 0, 0, 0, 1}) + "\n";
    text += "mesh " + index + " plane 1\n";
    // Counter-clockwise from the lower left. Scaled by the half extents they give the vertex
    // positions, and 0.5 + 0.5 * c turns -1 into 0 and 1 into 1 for the texture coordinates.
    const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& corner : corners)
        text += "vertex " + index + TableNumbers({corner[0] * hx, corner[1] * hy, 0, 0.5 + 0.5 * corner[0], 0.5 + 0.5 * corner[1]}) + "\n";
    // The two triangles share the diagonal from corner 0 to corner 2 and turn the same way round.
    text += "triangle " + index + " 0 1 2\ntriangle " + index + " 0 2 3\n";
    text += "material " + index + " White" + TableNumbers({rgb[0], rgb[1], rgb[2], 1}) + "\n";
}
} // namespace

// Writes the drawn part of the level at its start. A change to a drawn node in
// MakePhysics2DTilemapLevel needs the same change here. The white texture is written first, and a
// failure there returns before the table is written.
bool WritePhysics2DTilemapTable(const std::string& path, std::string* error)
{
    const std::filesystem::path table(path);
    std::string text = "# The 2D tilemap level as drawn: the orthographic camera, the tiles and the bodies' sprites.\n";
    text += "node 0 " + std::string(kPhysics2DTilemapCamera) + " -1"
        + TableNumbers({kPhysics2DTilemapCameraCentre[0], kPhysics2DTilemapCameraCentre[1], -10, 0, 0, 0, 1}) + "\n";
    text += "camera" + TableNumbers({60, kPhysics2DTilemapCameraNear, kPhysics2DTilemapCameraFar, kPhysics2DTilemapBackground[0],
        kPhysics2DTilemapBackground[1], kPhysics2DTilemapBackground[2], kPhysics2DTilemapBackground[3]}) + " 0\n";
    text += "orthographic" + TableNumbers({kPhysics2DTilemapCameraSize}) + "\n";
    text += "node 1 " + std::string(kPhysics2DTilemapTilemap) + " -1" + TableNumbers({0, 0, 0, 0, 0, 0, 1}) + "\n";
    // The colours of the level's flat textures as fractions, so 255 is 1 here. In the table a
    // single white texture serves all quads, and the material line carries the colour.
    const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1}, white[3] = {1, 1, 1};
    // A tile's sprite fills its cell (its pixels per unit are its side), pivot at the cell's centre.
    const double tileHalf = 0.5 * kPhysics2DTilemapTilePixels / kPhysics2DTilemapPixelsPerUnit;
    // Nodes 0 and 1 are the camera and the tilemap. The tiles follow, then the bodies: with 10
    // cells the tiles would be nodes 2 to 11 and the five bodies 12 to 16.
    int32_t node = 2;
    for (int32_t i = 0; i < kPhysics2DTilemapCellCount; ++i, ++node)
    {
        const int32_t cell = kPhysics2DTilemapFirstCell + i;
        // Cell c reaches from c to c + 1, so its centre is at c + 0.5, and 0.5 up in row 0. The
        // colour follows i and not the cell's number, which may be negative.
        AddTableQuad(text, node, "Tile " + std::to_string(cell), 1, cell + 0.5, 0.5, tileHalf, tileHalf, i % 2 == 0 ? red : blue);
    }
    // The bodies' sprites: the unit square, and the capsule's half as wide.
    struct DrawnBody
    {
        const char* name;
        const float* start;
        double halfWidth;
    };
    // Just the bodies with a sprite renderer: the trigger, the pendulum, the water and the belt
    // have none. The circle is as wide as the box because it uses the square sprite; the capsule's
    // sprite is half a unit wide, so its half width is 0.25.
    const DrawnBody bodies[] = {{kPhysics2DTilemapBox, kPhysics2DTilemapBoxStart, 0.5},
        {kPhysics2DTilemapCircle, kPhysics2DTilemapCircleStart, 0.5}, {kPhysics2DTilemapCapsule, kPhysics2DTilemapCapsuleStart, 0.25},
        {kPhysics2DTilemapFloater, kPhysics2DFloaterStart, 0.5}, {kPhysics2DTilemapRider, kPhysics2DRiderStart, 0.5}};
    // Both the square and the tall sprite are one unit high, hence the half height of 0.5 for
    // every body.
    for (const DrawnBody& body : bodies)
        AddTableQuad(text, node++, body.name, -1, body.start[0], body.start[1], body.halfWidth, 0.5, white);

    // Named after the table and put beside it: "Level.table" gets "Level.White.rgba". The table
    // refers to it without a folder, so the two files must be kept together.
    const std::string file = table.stem().string() + ".White.rgba";
    // Every channel at 255 is opaque white. The size is multiplied as size_t from the first factor
    // on, so it cannot overflow an int.
    const std::vector<uint8_t> texels(size_t(kPhysics2DTilemapTilePixels) * kPhysics2DTilemapTilePixels * 4, 255);
    std::ofstream texture(table.parent_path() / file, std::ios::binary);
    texture.write(reinterpret_cast<const char*>(texels.data()), std::streamsize(texels.size()));
    if (!texture)
        return GameWritingFail(error, "cannot write " + (table.parent_path() / file).string());
    text += "texture White " + std::to_string(kPhysics2DTilemapTilePixels) + " " + std::to_string(kPhysics2DTilemapTilePixels) + " "
        + file + "\n";
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        return GameWritingFail(error, "cannot write " + path);
    return true;
}
