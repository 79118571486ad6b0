#pragma once
// The particles game's level1 as plain data: one legacy ellipsoid emitter with its animator,
// renderer and world particle collider over a box collider, as the writer stores it and as the
// oracle (Tests/ParticlesGame/Oracle/LegacyParticlesGameOracle.h) and the harness rebuild it. The
// exported table holds it after level0's systems as a "legacy" section (see
// WriteParticlesGameTables).
#include <cstdint>
#include <string>

/// Level1's script: the same fixed frame time as level0, its own check frames (1 for its first
/// Update), screenshot and quit.
constexpr int kLegacyParticlesGameCheckFrames[] = {10, 40, 100};
constexpr int kLegacyParticlesGameScreenshotFrame = 100;
constexpr const char* kLegacyParticlesGameScreenshotName = "LegacyParticlesFrame.png";

/// What level1's script logs, one message each, fields separated by single spaces, floats in C#'s
/// round-trip form:
///   CHECK Legacy FRAME count N                       the emitter's particle count
///   CHECK Legacy FRAME INDEX PX PY PZ VX VY VZ SIZE ROT SPIN ENERGY START R G B A
///   CHECK Legacy FRAME collisions N M                "OnParticleCollision" messages the emitter
///                                                    (N) and the floor (M) received since the
///                                                    frame's previous Update, logged when any
/// from the `particles` array: ROT and SPIN in degrees, R G B A the colour bytes (the record's
/// floats times 255).
constexpr const char* kLegacyParticlesGameSystem = "Legacy";

struct LegacyParticlesGameEmitter
{
    /// The emitter's world pose: a position and a turn about the world's y axis (degrees). It
    /// simulates in world space.
    float position[3] = {};
    float turnDegrees = 0.0f;
    float ellipsoid[3] = {1.0f, 1.0f, 1.0f};
    float minEmitterRange = 0.0f;
    float minSize = 0.1f, maxSize = 0.1f;
    float minEnergy = 3.0f, maxEnergy = 3.0f;
    float minEmission = 50.0f, maxEmission = 50.0f;
    float emitterVelocityScale = 0.05f;
    float worldVelocity[3] = {};
    float localVelocity[3] = {};
    float rndVelocity[3] = {};
    float tangentVelocity[3] = {};
    bool rndRotation = false;
    /// Degrees a second.
    float angularVelocity = 0.0f;
    float rndAngularVelocity = 0.0f;

    /// The animator: five colour keys from birth to death (r, g, b, a bytes), the rotation axes
    /// of the velocity, the forces, damping and size growth.
    uint8_t colorKeys[5][4] = {};
    float worldRotationAxis[3] = {};
    float localRotationAxis[3] = {};
    float rndForce[3] = {};
    float force[3] = {};
    float damping = 1.0f;
    float sizeGrow = 0.0f;

    /// The world particle collider (messages on) and the axis-aligned box collider it meets.
    float bounceFactor = 0.5f;
    float collisionEnergyLoss = 0.0f;
    float minKillVelocity = 0.0f;
    float floorCentre[3] = {};
    float floorSize[3] = {1.0f, 1.0f, 1.0f};
};

/// Level1's emitter.
LegacyParticlesGameEmitter GetLegacyParticlesGameEmitter();

/// Level0's systems (WriteParticlesGameTable) followed by the "legacy" section of level1's
/// emitter; false with the reason in `error` (when given) when the file cannot be written.
bool WriteParticlesGameTables(const std::string& path, std::string* error);
/// Reads the "legacy" section of a table WriteParticlesGameTables wrote; false with the line in
/// `error` when it is missing, incomplete or damaged.
bool ReadLegacyParticlesGameTable(const std::string& path, LegacyParticlesGameEmitter& emitter, std::string* error);
