#pragma once
// The particle lifetime game as a data folder the real player runs: one scene with a camera, the
// probe script (Tests/ParticleLifetimeGame/Managed) and three stored particle systems without
// renderers, so that they change nothing in the frame:
// - "Burst": not looping, a duration of 1 s, start lifetime 0.5 s, one burst of 7 at 0, and the
//   stop action that destroys its GameObject;
// - "Off": the same with the stop action that deactivates its GameObject;
// - "Loop": looping, 20 particles a second, on a GameObject the probe moves along x at 2 units a
//   second.
// The same game written without the three systems draws the reference frame.
//
//     std::string error;
//     if (!WriteParticleLifetimeGame("/tmp/x/QueltPlayer_Data", true, &error)) ...
//
// The engine core must be running with every class registered.
#include <cstdint>
#include <string>

/// The stored systems' main settings.
constexpr float kParticleLifetimeGameDuration = 1.0f;
constexpr float kParticleLifetimeGameStartLifetime = 0.5f;
constexpr int32_t kParticleLifetimeGameBurstCount = 7;
constexpr float kParticleLifetimeGameLoopRate = 20.0f;
constexpr float kParticleLifetimeGameLoopSpeed = 2.0f;

/// The probe's frames: one fixed frame time, the frame of its screenshot (1 for the first
/// Update) and the last frame, after which it quits.
constexpr int kParticleLifetimeGameFramesPerSecond = 50;
constexpr int kParticleLifetimeGameScreenshotFrame = 100;
constexpr int kParticleLifetimeGameLastFrame = 110;
constexpr const char* kParticleLifetimeGameScreenshotName = "ParticleLifetimeFrame.png";

/// What the probe logs, one record from its Awake (frame 0) and one per frame from its Update,
/// before that frame's particle update:
///   CHECK FRAME BURST OFF DELTA
/// FRAME its Update count (0 in Awake), BURST whether GameObject.Find("Burst") finds it, OFF the "Off"
/// GameObject's activeSelf ("True"/"False"), DELTA the frame's Time.deltaTime as C#'s round-trip
/// form prints it.
constexpr const char* kParticleLifetimeGameLogPrefix = "CHECK ";

/// Creates the data folder (and its parents) and writes the game into it, with or without the
/// three systems; false with the reason in `error` (when given) when a file cannot be written.
bool WriteParticleLifetimeGame(const std::string& dataFolder, bool withSystems, std::string* error);
