#pragma once
// The physics game as a data folder the real player runs: the global managers (gravity and the
// fixed timestep of the scene, queries hitting triggers, the game's scripts listed by the managed
// manager), one scene holding the scene of GetPhysicsGameScene() as GameObjects (the floor's mesh,
// its mesh collider and its unlit checker renderer, the camera, every body with its Rigidbody,
// collider and material, the joints, the trigger slab, the stairs, the walker's character
// controller and the car with its chassis and four wheel colliders, each drawn as below), the
// game's scripts from Tests/PhysicsGame/Managed on them, and the managed runtime and built-in
// resources the player needs to start.
//
//     std::string error;
//     if (!WritePhysicsGame("/tmp/x/QueltPlayer_Data", &error)) ...
//
// The engine core must be running with every class registered: the writer makes engine objects to
// write them.
#include <cstdint>
#include <string>

/// What the game's scripts log, one record per line, fields after this prefix separated by '|'
/// (numbers as C#'s round-trip form prints them, names as the GameObjects are named):
///   OnTriggerEnter|STEP|SELF|OTHER                  also "OnTriggerExit"
///   OnCollisionEnter|STEP|SELF|OTHER|RVX|RVY|RVZ|CONTACTS   also "OnCollisionStay" (one body
///                                                   only) and "OnCollisionExit"
///   OnControllerColliderHit|STEP|SELF|OTHER         the first hit of each collider met
///   track|STEP|NAME|PX|PY|PZ|VX|VY|VZ               the analytic bodies after every step
///   wheel|STEP|INDEX|GROUNDED|FORCE|COMPRESSION     the car's wheels, front pair first, at the
///                                                   step before its torque and at the last step
///   pose|NAME|PX|PY|PZ|QX|QY|QZ|QW                  every body at the last step
///   controller|PX|PY|PZ                             the walker at the last step
///   done|STEP                                       before the screenshot and the quit
/// STEP is the fixed step the line reports on (1 for the first), SELF the GameObject whose script
/// logs, OTHER the other collider's GameObject.
constexpr const char* kPhysicsGameLogPrefix = "PhysicsGame|";
/// The file the game's last step asks the screen capture for.
constexpr const char* kPhysicsGameScreenshotName = "PhysicsFrame.png";
/// What the game draws: the floor, unlit, one checker texel a floor cell (the cell at grid (x, z)
/// light when x + z is even), seen from "Camera" (the main camera) at this pose, pitched down about
/// its x axis, clearing to the background colour; every body, the stairs, the walker and the car
/// unlit in one colour a kind, each of its own shape and size: boxes (the pendulum and the plate
/// too), the stairs and the car's chassis on the built-in cube, the spheres on the built-in sphere,
/// the capsules and the walker (height and radius of its controller) on capsules made as the
/// built-in one is (MakeCapsuleGeometry), each wheel on the built-in cylinder turned to lie along
/// the car's x, kPhysicsGameWheelWidth wide and of the wheel's radius, at its collider's place on
/// the car (the wheel's own spin and travel are not drawn). The trigger slab is not drawn.
constexpr float kPhysicsGameCameraPosition[3] = {0.0f, 14.0f, -24.0f};
constexpr float kPhysicsGameCameraPitchDegrees = 30.0f;
constexpr float kPhysicsGameCameraFieldOfView = 60.0f;
constexpr float kPhysicsGameCameraNear = 0.3f;
constexpr float kPhysicsGameCameraFar = 100.0f;
constexpr float kPhysicsGameBackground[4] = {0.25f, 0.375f, 0.5f, 1.0f};
constexpr uint8_t kPhysicsGameCheckerLight[4] = {224, 224, 224, 255};
constexpr uint8_t kPhysicsGameCheckerDark[4] = {48, 96, 48, 255};
constexpr uint8_t kPhysicsGameBoxColor[4] = {200, 64, 40, 255};
constexpr uint8_t kPhysicsGameSphereColor[4] = {40, 64, 200, 255};
constexpr uint8_t kPhysicsGameCapsuleColor[4] = {200, 160, 40, 255};
constexpr uint8_t kPhysicsGameStairColor[4] = {120, 120, 136, 255};
constexpr uint8_t kPhysicsGameWalkerColor[4] = {160, 40, 160, 255};
constexpr uint8_t kPhysicsGameCarColor[4] = {40, 168, 168, 255};
constexpr uint8_t kPhysicsGameWheelColor[4] = {24, 24, 24, 255};
constexpr float kPhysicsGameWheelWidth = 0.3f;
/// The one body whose script answers "OnCollisionStay".
constexpr const char* kPhysicsGameStayBody = "Probe";

/// Creates the data folder (and its parents) and writes the game into it; false with the reason
/// in `error` (when given) when a file cannot be written.
bool WritePhysicsGame(const std::string& dataFolder, std::string* error);
