/*
 * Builds the game's level1 in memory and hands it back as the bytes of a serialized file. One
 * fixture collects everything: the scripts' external file, the shader, and the objects made
 * through GameFileObjects. The emitter's and floor's numbers come from
 * GetLegacyParticlesGameEmitter, so that the written level and a simulation of the same table
 * describe one scene. AddToFile has to run before WriteSerializedFile, since the fixture is what
 * gets written.
 */
#include "Tests/ParticlesGame/LegacyParticlesGame.h"

#include <cmath>
#include <string>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Physics/Colliders/BoxCollider.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Tests/GameWriting/GameFileObjects.h"
#include "Tests/GameWriting/GameScripts.h"
#include "Tests/ParticlesGame/LegacyParticlesGameTable.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"
#include "Tests/ShaderFixtures/ParticleUnlitFixtureShader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
/// The built-in tag "MainCamera".
constexpr uint32_t kLegacyMainCameraTag = 5;
// The shader is stored under this path ID and the material's reference is mapped to it, so both
// uses must keep the same value.
constexpr int64_t kLegacyShaderPathID = 100000;
// An instance ID that the material holds in place of a loaded shader; the fixture's MapReference
// turns it into a reference to the shader's entry.
constexpr int32_t kLegacyShaderStandIn = 0x3d000019;

Vector3f ToVector(const float v[3]) { return Vector3f(v[0], v[1], v[2]); }
} // namespace

std::vector<uint8_t> WriteLegacyParticlesGameLevel(const GameScriptSet& scripts, size_t milestoneScript, size_t counterScript)
{
    const LegacyParticlesGameEmitter table = GetLegacyParticlesGameEmitter();
    SerializedFileFixture fixture = GameFileFixture();
    // The 1 passed to MapGameScripts names this external. Another external placed ahead of it
    // would make the script references point at the wrong file.
    fixture.externals.push_back(FixtureExternal{kGameScriptsFile, GUID(), 0});
    MapGameScripts(fixture, 1, scripts);
    GameFileObjects objects(fixture);

    GameObject& cameraObject = objects.Node("Camera", ToVector(kParticlesGameCameraPosition));
    cameraObject.SetTag(kLegacyMainCameraTag);
    Camera& camera = objects.Add<Camera>(cameraObject);
    camera.SetEnabled(true);
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    camera.SetFieldOfView(kParticlesGameCameraFieldOfView);
    camera.SetNear(kParticlesGameCameraNear);
    camera.SetFar(kParticlesGameCameraFar);

    std::string error;
    // A failure ends in an empty vector, which is the caller's one sign of it; the text in `error`
    // is not passed on.
    if (!AddParticleUnlitFixtureShader(fixture, kLegacyShaderPathID, error))
        return {};
    // File 0 is the level's own file, where the shader was just added.
    fixture.MapReference(kLegacyShaderStandIn, 0, kLegacyShaderPathID);
    Material& material = objects.Make<Material>();
    material.SetName("Legacy Particles");
    material.SetShaderID(kLegacyShaderStandIn);

    // With the table's centre height 0.25 and height 0.5 the box fills y from 0 to 0.5, so
    // particles bounce at y = 0.5.
    GameObject& floor = objects.Node("Legacy Floor", ToVector(table.floorCentre));
    objects.Add<BoxCollider>(floor).SetSize(ToVector(table.floorSize));
    // The counter sits on the floor because it counts the messages the floor receives, apart from
    // those the emitter's own node gets.
    objects.AddScript(floor, counterScript);

    // The same quaternion the oracle turns its vectors by.
    const float half = table.turnDegrees * (3.1415927f / 180.0f) * 0.5f;
    // A quaternion takes half the angle: 30 degrees give sin 15° = 0.2588 for y and cos 15° =
    // 0.9659 for w.
    GameObject& node = objects.Node(kLegacyParticlesGameSystem, ToVector(table.position), Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
    EllipsoidParticleEmitter& emitter = objects.Add<EllipsoidParticleEmitter>(node);
    // In world space the node's turn matters when a particle is born and for the animator's local
    // rotation axis; positions and velocities are then kept in world axes.
    emitter.SetUseWorldSpace(true);
    emitter.SetOneShot(false);
    emitter.SetEmissionRange(table.minEmission, table.maxEmission);
    emitter.SetEmitterVelocityScale(table.emitterVelocityScale);
    emitter.SetWorldVelocity(ToVector(table.worldVelocity));
    emitter.SetLocalVelocity(ToVector(table.localVelocity));
    LegacySpawnSettings& spawn = emitter.GetSpawnSettings();
    spawn.minSize = table.minSize;
    spawn.maxSize = table.maxSize;
    spawn.minEnergy = table.minEnergy;
    spawn.maxEnergy = table.maxEnergy;
    spawn.rndVelocity = ToVector(table.rndVelocity);
    spawn.tangentVelocity = ToVector(table.tangentVelocity);
    spawn.rndRotation = table.rndRotation;
    spawn.angularVelocity = table.angularVelocity;
    spawn.rndAngularVelocity = table.rndAngularVelocity;
    LegacyEllipsoidShape shape;
    shape.semiAxes = ToVector(table.ellipsoid);
    shape.minEmitterRange = table.minEmitterRange;
    emitter.SetShape(shape);

    ParticleAnimator& animator = objects.Add<ParticleAnimator>(node);
    // The table holds bytes and the animator takes floats, so a byte of 160 becomes 160 / 255 =
    // 0.627. The order stays birth to death.
    ColorRGBAf keys[5];
    for (int k = 0; k < 5; ++k)
        keys[k] = ColorRGBAf(table.colorKeys[k][0] / 255.0f, table.colorKeys[k][1] / 255.0f, table.colorKeys[k][2] / 255.0f,
            table.colorKeys[k][3] / 255.0f);
    animator.SetColorAnimation(keys);
    animator.doesAnimateColor = true;
    animator.worldRotationAxis = ToVector(table.worldRotationAxis);
    animator.localRotationAxis = ToVector(table.localRotationAxis);
    animator.rndForce = ToVector(table.rndForce);
    animator.force = ToVector(table.force);
    animator.damping = table.damping;
    animator.sizeGrow = table.sizeGrow;

    ParticleRenderer& renderer = objects.Add<ParticleRenderer>(node);
    // The slot has to exist before a material can be put at index 0.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material.GetInstanceID(), 0);

    WorldParticleCollider& collider = objects.Add<WorldParticleCollider>(node);
    collider.SetBounceFactor(table.bounceFactor);
    collider.SetCollisionEnergyLoss(table.collisionEnergyLoss);
    collider.SetMinKillVelocity(table.minKillVelocity);
    // Without the messages neither the floor's counter nor the emitter's script would have
    // collisions to report.
    collider.SetSendCollisionMessage(true);
    // On the emitter's node, so that this script receives the emitter's side of the collision
    // messages.
    objects.AddScript(node, milestoneScript);

    objects.AddToFile();
    return WriteSerializedFile(fixture);
}
