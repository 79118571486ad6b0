#include "Tests/ParticlesGame/ParticlesGame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/2D/Physics/Colliders/BoxCollider2D.h"
#include "Runtime/2D/Physics/Colliders/CircleCollider2D.h"
#include "Runtime/GfxDevice/Textures/GfxTextureSamplerSettings.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Player/Settings/Tests/GlobalManagersFileWriting.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GameWriting/GameDataFolder.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameManagersFile.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/ParticlesGame/LegacyParticlesGame.h"
#include "Tests/ParticlesGame/ParticlesGameFloor.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"
#include "Tests/ShaderFixtures/ParticleUnlitFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// The managers file lists this scene first and the legacy one second, the same order in which
// level0 and level1 are written at the end. Change the two together.
constexpr const char* kParticlesGameScenePath = "Assets/Scenes/ParticlesGame.quelt";
constexpr const char* kLegacyParticlesGameScenePath = "Assets/Scenes/LegacyParticles.quelt";
/// The built-in tag "MainCamera".
constexpr uint32_t kParticlesGameMainCameraTag = 5;
/// The particle shader's place in the scene's file, after every object the scene makes, and the
/// instance ID that stands for it while the material is written.
constexpr int64_t kParticlesGameShaderPathID = 100000;
constexpr int32_t kParticlesGameShaderStandIn = 0x3d000018;
constexpr int64_t kParticlesGameFloorShaderPathID = 100001;
constexpr int32_t kParticlesGameFloorShaderStandIn = 0x3d00001a;
/// The scripts by their index in the game's script set.
constexpr size_t kMilestoneScript = 0;
constexpr size_t kTriggerCounterScript = 1;
constexpr size_t kLegacyMilestoneScript = 2;
constexpr size_t kLegacyCollisionCounterScript = 3;
constexpr size_t kCollisionCounterScript = 4;

// The order of the names is a contract with the index constants above, which count from 0: 1 is
// TriggerCounter and 4 is CollisionCounter. A name put in the middle would shift the later ones
// and attach the wrong scripts. The managers, both scenes and the script assets all take their
// list from here, so they agree.
GameScriptSet ParticlesGameScripts()
{
    return GameScriptSet{"Assembly-CSharp.dll",
        {"ParticleMilestone", "TriggerCounter", "LegacyMilestone", "LegacyCollisionCounter", "CollisionCounter"}};
}

std::vector<uint8_t> WriteParticlesGameManagers()
{
    GameManagersOptions options;
    options.productName = "Particles Game";
    options.scenePath = kParticlesGameScenePath;
    options.moreScenePaths = {kLegacyParticlesGameScenePath};
    // 0.02 seconds makes 50 fixed steps a second, the pace of the physics that moves the scene's
    // ball.
    options.fixedTimestep = 0.02f;
    // The assemblies of the modules whose managed types the player looks up at start, and the
    // particle system's, which the script speaks to.
    options.engineAssemblies = {"QueltEngine.dll", "QueltEngine.CoreModule.dll", "QueltEngine.TilemapModule.dll",
        "QueltEngine.PhysicsModule.dll", "QueltEngine.GridModule.dll", "QueltEngine.AIModule.dll",
        "QueltEngine.Physics2DModule.dll", "QueltEngine.AudioModule.dll", "QueltEngine.QueltWebRequestModule.dll",
        "QueltEngine.ParticleSystemModule.dll", "QueltEngine.ParticlesLegacyModule.dll"};
    options.scripts = ParticlesGameScripts();
    return WriteGameManagers(options);
}

// The shared-assets file the player opens beside each scene: its preload data only.
std::vector<uint8_t> WriteParticlesGameSharedAssets()
{
    // Nothing in here depends on the scene, so the same call serves for both scenes' files.
    SerializedFileFixture fixture = GameFileFixture();
    AddPreloadDataToFile(fixture, 1, "", {});
    return WriteSerializedFile(fixture);
}

// The skinned mesh a system emits from: a renderer at the system's own place (so that the
// renderer's space, where the shape samples the baked vertices, is the system's), its one bone a
// child of it at the table's pose, every vertex following that bone alone from an identity bind
// pose. It has no material: it draws nothing.
void AddSkinnedMeshShape(GameFileObjects& objects, const ParticlesGameSystem& table, GameObject& node, ShapeModule& shape)
{
    GameObject& holder = objects.Node(table.name + " Skin", Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), &node);
    // A turn by angle a about z is the quaternion (0, 0, sin(a/2), cos(a/2)), and 0.017453292 is
    // pi / 180, so the table's angle is in degrees. An angle of 90 gives half = 0.785 and the
    // quaternion (0, 0, 0.707, 0.707).
    const float half = 0.5f * table.skinBoneAngle * 0.017453292f;
    GameObject& bone = objects.Node(table.name + " Bone", Vector3f(table.skinBoneOffset[0], table.skinBoneOffset[1], table.skinBoneOffset[2]),
        Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)), Vector3f(1.0f, 1.0f, 1.0f), &holder);
    Mesh& mesh = objects.Make<Mesh>();
    mesh.SetName((table.name + " Mesh").c_str());
    std::vector<Vector3f> positions, normals;
    for (const ParticlesGameSkinVertex& v : table.skinVertices)
    {
        positions.emplace_back(v.position[0], v.position[1], v.position[2]);
        normals.emplace_back(v.normal[0], v.normal[1], v.normal[2]);
    }
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    // Copied into 16-bit values to match kMeshIndices16Bit below, so a table index must stay under
    // 65536.
    std::vector<uint16_t> indices(table.skinTriangles.begin(), table.skinTriangles.end());
    // The submesh count is set first because SetIndices then fills submesh 0.
    mesh.SetSubMeshCount(1, false);
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, 0, kMeshIndices16Bit);
    std::vector<BoneWeights4> weights(positions.size());
    for (BoneWeights4& weight : weights)
    {
        // Clears the unused influences before the first takes the full weight, so that the weights
        // add up to 1. Index 0 is the only entry of the renderer's bone list below.
        weight = BoneWeights4();
        weight.weight[0] = 1.0f;
        weight.boneIndex[0] = 0;
    }
    mesh.SetBoneWeights(weights.data(), uint32_t(weights.size()));
    // With an identity bind pose a skinned vertex is simply the bone's pose applied to it. For a
    // bone at offset (0, 1, 0) turned by 90 degrees, the vertex (1, 0, 0) turns to (0, 1, 0) and
    // ends at (0, 2, 0) in the holder's space.
    const Matrix4x4f bindpose = Matrix4x4f::identity;
    mesh.SetBindposes(&bindpose, 1);
    // These bounds, like the renderer's below, are fixed numbers and not worked out from the
    // vertices. A table entry with other vertices or a wider bone pose needs them checked again.
    mesh.SetBounds(AABB(Vector3f(0.25f, 0.0f, 0.45f), Vector3f(1.0f, 0.5f, 0.7f)));
    SkinnedMeshRenderer& renderer = objects.Add<SkinnedMeshRenderer>(holder);
    renderer.SetMesh(&mesh);
    // A vertex's bone index counts into this list, which holds the bone's transform and not its
    // game object.
    const int32_t bones[1] = {bone.GetTransform()->GetInstanceID()};
    renderer.SetBones(bones, 1);
    renderer.SetRootBone(bone.GetTransform());
    renderer.SetQuality(1);
    renderer.SetLocalAABB(AABB(Vector3f(0.25f, 0.0f, 0.45f), Vector3f(2.0f, 2.0f, 2.0f)));
    renderer.SetMaterialCount(0);
    // Replaces the shape number that AddSystem has already set from the table, so this function
    // must run after that assignment.
    shape.type = ShapeModule::kShapeSkinnedMeshRenderer;
    shape.skinnedMeshRenderer = renderer.GetInstanceID();
    shape.placementMode = 0;
    shape.meshNormalOffset = 0.0f;
    shape.useMeshColors = false;
}

// Adds one table entry as a game object with a particle system and its renderer. Optional modules
// are touched only when their table field asks for them and otherwise keep the engine's defaults.
// A null templateLight leaves the lights module off, and a null parent makes an ordinary system at
// the table's position, which a sub-emitter ignores. The returned system can serve as the parent
// of a later entry.
ParticleSystem& AddSystem(GameFileObjects& objects, const ParticlesGameSystem& table, const Light* templateLight, const Material& material,
    const Material& trailMaterial, ParticleSystem* parent)
{
    // A sub-emitter is its parent's child, at its parent's place.
    GameObject& node = parent != nullptr
        ? objects.Node(table.name, Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), parent->GetGameObjectPtr())
        : objects.Node(table.name, Vector3f(table.position[0], table.position[1], table.position[2]));
    ParticleSystem& system = objects.Add<ParticleSystem>(node);
    // Billboards in each particle's colour.
    ParticleSystemRenderer& renderer = objects.Add<ParticleSystemRenderer>(node);
    // The second material draws the trails.
    renderer.SetMaterialCount(2);
    // Slot 0 draws the particles, with the sheet's own material for a textured system. The slots
    // are there to fill only once the count above is set.
    renderer.SetMaterial(material.GetInstanceID(), 0);
    renderer.SetMaterial(trailMaterial.GetInstanceID(), 1);
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    // A fixed seed makes the random draws the same in every run. The oracle replays them from the
    // table's seed, so an automatic seed would leave it nothing to compare with.
    settings.autoRandomSeed = false;
    settings.randomSeed = table.seed;
    settings.playOnAwake = true;
    // Looping keeps the emission going when the ten-second cycle ends.
    settings.looping = true;
    settings.lengthInSec = 10.0f;

    ParticleSystemModules& modules = system.GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, table.lifetime);
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, table.speed);
    modules.initial.startSize.Reset(kMinMaxCurveScalar, table.size);
    // Without gravity a particle's velocity changes only through the modules below, which is what
    // the oracle's straight flight assumes.
    modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, table.rate);

    ShapeModule& shape = modules.shape;
    shape.SetEnabled(true);
    // The table's enum is cast straight to the engine's shape number, so the two must keep equal
    // values. The skinned mesh is the exception, as its number is set again further down.
    shape.type = int32_t(table.shape);
    shape.radius.value = table.radius;
    shape.angle = table.coneAngle;
    // Points on the sphere's surface and the cone's rim.
    shape.radiusThickness = 0.0f;
    if (table.shape == ParticlesGameShape::kBox)
        shape.scale = Vector3f(table.boxScale[0], table.boxScale[1], table.boxScale[2]);

    // One flag turns on four modules together, each with a constant in place of a curve, so the
    // expected values need no curve evaluation.
    if (table.overLifetime)
    {
        VelocityModule& velocity = modules.velocity;
        velocity.SetEnabled(true);
        velocity.x.Reset(kMinMaxCurveScalar, table.lifetimeVelocity[0]);
        velocity.y.Reset(kMinMaxCurveScalar, table.lifetimeVelocity[1]);
        velocity.z.Reset(kMinMaxCurveScalar, table.lifetimeVelocity[2]);
        SizeModule& size = modules.size;
        size.SetEnabled(true);
        size.curve.Reset(kMinMaxCurveScalar, table.lifetimeSize);
        RotationModule& rotation = modules.rotation;
        rotation.SetEnabled(true);
        rotation.curve.Reset(kMinMaxCurveScalar, table.lifetimeTurn);
        ColorModule& color = modules.color;
        color.SetEnabled(true);
        color.gradient.Reset(kMinMaxGradientColor);
        color.gradient.SetMaxColor(ColorRGBAf(table.lifetimeColor[0], table.lifetimeColor[1], table.lifetimeColor[2], 1.0f));
    }
    if (table.colorBySpeed)
    {
        ColorBySpeedModule& colorBySpeed = modules.colorBySpeed;
        colorBySpeed.SetEnabled(true);
        // The range maps a speed to a place between the black key at 0 and the white key at 1.
        // With a range of 2 to 6, a speed of 3 lands at (3 - 2) / (6 - 2) = 0.25, a quarter of the
        // way to white.
        colorBySpeed.range = Vector2f(table.speedRange[0], table.speedRange[1]);
        colorBySpeed.gradient.Reset(kMinMaxGradientGradient);
        const GradientColorKey keys[2] = {{ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
        colorBySpeed.gradient.GetMaxGradient()->SetColorKeys(keys, 2);
    }
    // The dampen value doubles as the switch: at 0 the module stays off and the table's limit is
    // not read. Drag is zeroed so that the speed limit alone slows the particles.
    if (table.dampen > 0.0f)
    {
        ClampVelocityModule& limit = modules.clampVelocity;
        limit.SetEnabled(true);
        limit.magnitude.Reset(kMinMaxCurveScalar, table.limit);
        limit.dampen = table.dampen;
        limit.drag.Reset(kMinMaxCurveScalar, 0.0f);
    }
    if (table.trails)
    {
        TrailModule& trail = modules.trail;
        trail.SetEnabled(true);
        // A ratio of 1 gives every particle a trail, as the oracle keeps a history for each one.
        // The lifetime below is a factor of the particle's own: 0.5 with a 2 second particle keeps
        // a point for 1 second.
        trail.ratio = 1.0f;
        trail.lifetime.Reset(kMinMaxCurveScalar, table.trailLifetime);
        trail.minVertexDistance = table.trailMinVertexDistance;
        trail.widthOverTrail.Reset(kMinMaxCurveScalar, table.trailWidth);
    }
    if (table.lightRatio > 0.0f && templateLight != nullptr)
    {
        LightsModule& lights = modules.lights;
        lights.SetEnabled(true);
        lights.ratio = table.lightRatio;
        lights.maxLights = table.maxLights;
        // Without random distribution the lights go to particles at regular intervals, so a ratio
        // of 0.25 lights one in four, up to maxLights.
        lights.randomDistribution = false;
        lights.light = templateLight->GetInstanceID();
    }
    if (table.triggerSize[0] > 0.0f)
    {
        // The zone has no parent, so its centre is in the scene's space and not relative to the
        // system. The x size is the switch for the whole block.
        GameObject& zone = objects.Node(table.name + " Zone", Vector3f(table.triggerCentre[0], table.triggerCentre[1], table.triggerCentre[2]));
        BoxCollider& box = objects.Add<BoxCollider>(zone);
        box.SetSize(Vector3f(table.triggerSize[0], table.triggerSize[1], table.triggerSize[2]));
        box.SetIsTrigger(true);
        TriggerModule& trigger = modules.trigger;
        trigger.SetEnabled(true);
        trigger.colliders[0] = box.GetInstanceID();
        // Action 0 ignores a particle and action 2 reports it to the script. The counter therefore
        // hears of particles entering and leaving, but not of those that merely stay inside or
        // outside.
        trigger.inside = 0;
        trigger.outside = 0;
        trigger.enter = 2;
        trigger.exit = 2;
        objects.AddScript(node, kTriggerCounterScript);
    }
    if (table.collides)
    {
        // The plane is a bare transform whose up axis is the normal. Unrotated, it is level at
        // planeHeight, and its x and z do not matter because the plane has no edges.
        GameObject& plane = objects.Node(table.name + " Plane", Vector3f(0.0f, table.planeHeight, 0.0f));
        CollisionModule& collision = modules.collision;
        collision.SetEnabled(true);
        collision.type = 0;
        collision.planes[0] = plane.GetTransform()->GetInstanceID();
        collision.bounce.Reset(kMinMaxCurveScalar, table.bounce);
        // With dampen, energy loss and kill speed all at 0, a hit changes only the velocity along
        // the normal. A bounce of 0.5 turns a fall at speed 4 into a rise at speed 2.
        collision.dampen.Reset(kMinMaxCurveScalar, 0.0f);
        collision.energyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
        collision.minKillSpeed = 0.0f;
        collision.radiusScale = 1.0f;
    }
    // The octave count doubles as the switch.
    if (table.noiseOctaves > 0)
    {
        NoiseModule& noise = modules.noise;
        noise.SetEnabled(true);
        noise.strength.Reset(kMinMaxCurveScalar, table.noiseStrength);
        noise.frequency = table.noiseFrequency;
        noise.octaves = table.noiseOctaves;
        noise.quality = 2;
        noise.damping = true;
        noise.separateAxes = false;
        noise.remapEnabled = false;
        // A still field depends on the particle's place alone, so the oracle can step through it
        // without a field clock. The amounts below let the noise push positions but not rotations
        // or sizes.
        noise.scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        noise.positionAmount.Reset(kMinMaxCurveScalar, 1.0f);
        noise.rotationAmount.Reset(kMinMaxCurveScalar, 0.0f);
        noise.sizeAmount.Reset(kMinMaxCurveScalar, 0.0f);
    }
    if (table.worldBoxSize[0] > 0.0f)
    {
        // Every particle swept against the colliders at every step.
        CollisionModule& collision = modules.collision;
        // This is the same module that the plane block above and the 2D block below fill in, so a
        // table entry should ask for only one of the three. With more than one, the last block's
        // settings would stand.
        collision.SetEnabled(true);
        collision.type = 1;
        collision.collisionMode = 0;
        collision.quality = 0;
        collision.bounce.Reset(kMinMaxCurveScalar, table.worldBounce);
        collision.dampen.Reset(kMinMaxCurveScalar, 0.0f);
        collision.energyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
        collision.minKillSpeed = 0.0f;
        collision.radiusScale = 1.0f;
        // The counter script attached next depends on these messages, as without them it would not
        // be told of any hit.
        collision.collisionMessages = true;
        objects.AddScript(node, kCollisionCounterScript);
    }
    if (table.box2DSize[0] > 0.0f)
    {
        // Every particle swept against the 2D colliders at every step.
        CollisionModule& collision = modules.collision;
        collision.SetEnabled(true);
        collision.type = 1;
        // Mode 1 sweeps against the 2D physics colliders, here the box and circle under Area2D.
        // Mode 0 above sweeps against the 3D ones, such as the floor and the ball.
        collision.collisionMode = 1;
        collision.quality = 0;
        collision.bounce.Reset(kMinMaxCurveScalar, table.bounce2D);
        collision.dampen.Reset(kMinMaxCurveScalar, 0.0f);
        collision.energyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
        collision.minKillSpeed = 0.0f;
        collision.radiusScale = 1.0f;
        collision.collisionMessages = true;
        objects.AddScript(node, kCollisionCounterScript);
    }
    if (table.sheetTilesX > 0)
    {
        UVModule& sheet = modules.uv;
        sheet.SetEnabled(true);
        sheet.tilesX = table.sheetTilesX;
        sheet.tilesY = table.sheetTilesY;
        sheet.animationType = table.sheetSingleRow ? 1 : 0;
        sheet.randomRow = table.sheetRandomRow;
        sheet.rowIndex = 0;
        // Example for a 4 x 4 sheet with start frame 0 and 2 cycles: at 75 percent of its life a
        // particle is at 0.75 x 0.9999 x 2 = 1.49985, whose fraction 0.49985 times 16 cells gives
        // frame 7, so row 1, column 3.
        sheet.cycles = table.sheetCycles;
        sheet.startFrame.Reset(kMinMaxCurveScalar, table.sheetStartFrame);
    }
    if (table.shape == ParticlesGameShape::kSkinnedMesh)
        AddSkinnedMeshShape(objects, table, node, shape);
    if (parent != nullptr)
    {
        // It emits only when its parent's particles die: its first burst's count each time, the
        // emission itself off. Without a shape its particles start at the parent particle's place.
        modules.emission.SetEnabled(false);
        // Overrides the table's rate set earlier, leaving the single burst below as the only
        // source of particles.
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        modules.emission.burstCount = 1;
        modules.emission.bursts[0].time = 0.0f;
        modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, float(table.burst));
        modules.emission.bursts[0].cycleCount = 1;
        shape.SetEnabled(false);
        // The link is kept on the parent, which names this child by instance ID. The parent was
        // added earlier but can still be changed, because the objects go into the file only at the
        // end of the level. The final 0 inherits nothing from the dead particle.
        SubModule& sub = parent->GetModules().sub;
        sub.SetEnabled(true);
        sub.AddSubEmitter(system.GetInstanceID(), kSubEmitterDeath, 0);
    }
    return system;
}

// A textured sheet system's material: the particle shader over a sheet texture of the system's
// grid, a texel a cell, read by the nearest texel so that each particle shows its cell's one
// colour. Null when the texture has no storage.
const Material* AddSheetMaterial(GameFileObjects& objects, int tilesX, int tilesY)
{
    Texture2D& cells = objects.Make<Texture2D>();
    cells.SetName(("Sheet Cells " + std::to_string(tilesX) + "x" + std::to_string(tilesY)).c_str());
    Material& material = objects.Make<Material>();
    material.SetName(("Sheet Particles " + std::to_string(tilesX) + "x" + std::to_string(tilesY)).c_str());
    material.SetShaderID(kParticlesGameShaderStandIn);
    // One RGBA32 texel for each cell, four bytes each, which the offsets in the loop below rely
    // on.
    if (!cells.CreatePixelStorage(tilesX, tilesY, kTexFormatRGBA32, 0, 1, -1, 0))
        return nullptr;
    uint8_t* texels = cells.GetPixelData()->GetBytes();
    // Texel rows run from the bottom; the sheet's rows from the top.
    for (int y = 0; y < tilesY; ++y)
        for (int x = 0; x < tilesX; ++x)
        {
            uint8_t rgba[4];
            // Flips the rows: with 4 rows, texel row 0 at the bottom takes the colour of cell row
            // 3, and texel row 3 that of cell row 0.
            ParticlesGameSheetCellColor(x, tilesY - 1 - y, rgba);
            std::copy(rgba, rgba + 4, texels + 4 * (y * tilesX + x));
        }
    cells.SetFilterMode(kTexFilterNearest);
    // Clamping keeps a coordinate on the sheet's outer edge from wrapping round to the cell on the
    // opposite side.
    cells.SetWrapMode(kTexWrapClamp);
    cells.GetSettingsForWrite().m_Aniso = 0;
    QueltTexEnv texture;
    texture.m_Texture = cells.GetInstanceID();
    material.GetSavedProperties().m_TexEnvs[PropertyNameToId("_MainTex")] = texture;
    return &material;
}

// The scene's external file: the scripts (1). Empty when the particle shader cannot be encoded.
std::vector<uint8_t> WriteParticlesGameLevel()
{
    SerializedFileFixture fixture = GameFileFixture();
    // File number 0 means this file itself, so the first external is number 1, the number given to
    // MapGameScripts. Another external must be added after it, not before.
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, ParticlesGameScripts());
    GameFileObjects objects(fixture);

    objects.AddScript(objects.Node("Particle Milestone", Vector3f()), kMilestoneScript);

    GameObject& cameraObject = objects.Node("Camera", Vector3f(kParticlesGameCameraPosition[0], kParticlesGameCameraPosition[1],
        kParticlesGameCameraPosition[2]));
    cameraObject.SetTag(kParticlesGameMainCameraTag);
    Camera& camera = objects.Add<Camera>(cameraObject);
    camera.SetEnabled(true);
    // Clears to the solid background colour, black, and not to a sky, so an empty pixel has a
    // known value.
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetFieldOfView(kParticlesGameCameraFieldOfView);
    camera.SetNear(kParticlesGameCameraNear);
    camera.SetFar(kParticlesGameCameraFar);

    std::string error;
    if (!AddParticleUnlitFixtureShader(fixture, kParticlesGameShaderPathID, error))
        return {};
    fixture.MapReference(kParticlesGameShaderStandIn, 0, kParticlesGameShaderPathID);
    Material& material = objects.Make<Material>();
    material.SetName("Particles");
    material.SetShaderID(kParticlesGameShaderStandIn);
    // One sheet material for each grid the textured systems use.
    const std::vector<ParticlesGameSystem> systems = GetParticlesGameSystems();
    std::map<std::pair<int, int>, const Material*> sheetMaterials;
    for (const ParticlesGameSystem& system : systems)
    {
        // Systems with the same grid share one material, whatever their other sheet settings.
        const std::pair<int, int> grid(system.sheetTilesX, system.sheetTilesY);
        if (!system.sheetTextured || sheetMaterials.count(grid) != 0)
            continue;
        sheetMaterials[grid] = AddSheetMaterial(objects, grid.first, grid.second);
        // Stopping here means the loop over the systems below can dereference a textured system's
        // entry without testing it.
        if (sheetMaterials[grid] == nullptr)
            return {};
    }

    Light& sun = objects.Add<Light>(objects.Node("Sun", Vector3f(0.0f, 5.0f, 0.0f),
        Quaternionf(kParticlesGameSunRotation[0], kParticlesGameSunRotation[1], kParticlesGameSunRotation[2], kParticlesGameSunRotation[3])));
    sun.SetType(kLightDirectional);
    sun.SetIntensity(kParticlesGameSunIntensity);
    sun.SetColor(ColorRGBAf(kParticlesGameSunColor[0], kParticlesGameSunColor[1], kParticlesGameSunColor[2], 1.0f));

    // The template of the sparks' lights: a point light the particles copy.
    Light& spark = objects.Add<Light>(objects.Node("Spark Light", Vector3f(0.0f, -20.0f, 0.0f)));
    // Systems with a light ratio above 0 point to this light by its instance ID.
    spark.SetType(kLightPoint);
    spark.SetColor(ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
    spark.SetIntensity(2.0f);
    if (!AddParticlesGameFloor(objects, fixture, kParticlesGameFloorShaderPathID, kParticlesGameFloorShaderStandIn, error))
        return {};

    // This object has a collider and no renderer: particles and the ball can hit it, but it draws
    // nothing.
    GameObject& floor = objects.Node(kParticlesGameFloorName, Vector3f(kParticlesGameFloorCentre[0], kParticlesGameFloorCentre[1], kParticlesGameFloorCentre[2]));
    objects.Add<BoxCollider>(floor).SetSize(Vector3f(kParticlesGameFloorSize[0], kParticlesGameFloorSize[1], kParticlesGameFloorSize[2]));

    GameObject& ball = objects.Node(kParticlesGameBallName, Vector3f(kParticlesGameBallStart[0], kParticlesGameBallStart[1], kParticlesGameBallStart[2]));
    // The body lets physics move the ball, so it falls under gravity while the floor, which has no
    // body, stays still.
    Rigidbody& body = objects.Add<Rigidbody>(ball);
    body.SetMass(1.0f);
    body.SetUseGravity(true);
    objects.Add<SphereCollider>(ball).SetRadius(kParticlesGameBallRadius);

    // The two 2D colliders are children of this node, so their offsets add to its position: an
    // area at (10, 0, 0) and an offset of (1, 2) put a collider at (11, 2, 0). Neither has a body,
    // so they stay in place.
    GameObject& area = objects.Node("Area2D", Vector3f(kParticlesGameArea2DPosition[0], kParticlesGameArea2DPosition[1], kParticlesGameArea2DPosition[2]));
    GameObject& box2D = objects.Node(kParticlesGameBox2DName, Vector3f(kParticlesGameBox2DOffset[0], kParticlesGameBox2DOffset[1], 0.0f),
        Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), &area);
    objects.Add<BoxCollider2D>(box2D).SetSize(Vector2f(kParticlesGameBox2DSize[0], kParticlesGameBox2DSize[1]));
    GameObject& circle2D = objects.Node(kParticlesGameCircle2DName, Vector3f(kParticlesGameCircle2DOffset[0], kParticlesGameCircle2DOffset[1], 0.0f),
        Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), &area);
    objects.Add<CircleCollider2D>(circle2D).SetRadius(kParticlesGameCircle2DRadius);

    // Looks up parents by name, so names must be unique and a parent must stand before its
    // sub-emitters in the table. For a name not yet added, the lookup gives null and AddSystem
    // would make an ordinary system.
    std::map<std::string, ParticleSystem*> added;
    for (const ParticlesGameSystem& system : systems)
    {
        const ParticlesGameSystem* parent = FindParticlesGameParent(systems, system);
        const Material& drawn = system.sheetTextured ? *sheetMaterials[{system.sheetTilesX, system.sheetTilesY}] : material;
        // The plain particle material is passed for the trails even when the particles use a
        // sheet.
        added[system.name] = &AddSystem(objects, system, &spark, drawn, material, parent != nullptr ? added[parent->name] : nullptr);
    }

    // Comes after the last change to any object, since the fixture is turned into bytes on the
    // next line.
    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
} // namespace

bool WriteParticlesGame(const std::string& dataFolder, std::string* error)
{
    // The files are built from real engine objects, which need their class records. GameObject's
    // record is tested on behalf of the others before anything is made.
    if (!GameObject::GetClassTypeRecord()->HasRuntimeIndex())
        return GameWritingFail(error, "the engine's classes are not registered");
    GameDataFiles files;
    files.emplace_back("globalgamemanagers", WriteParticlesGameManagers());
    files.emplace_back(kGameScriptsFile, WriteGameScriptAssets(ParticlesGameScripts()));
    files.emplace_back("level0", WriteParticlesGameLevel());
    files.emplace_back("sharedassets0.assets", WriteParticlesGameSharedAssets());
    // The legacy scene is built elsewhere, so it is handed the script list together with its two
    // indexes, which must count into that same list.
    files.emplace_back("level1", WriteLegacyParticlesGameLevel(ParticlesGameScripts(), kLegacyMilestoneScript, kLegacyCollisionCounterScript));
    files.emplace_back("sharedassets1.assets", WriteParticlesGameSharedAssets());
    return WriteGameDataFolder(dataFolder, QUELT_PARTICLES_GAME_SCRIPT_ASSEMBLY, ParticlesGameScripts(), files, error);
}
