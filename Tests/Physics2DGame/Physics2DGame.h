#pragma once
// The 2D physics game as a data folder the real player runs: the global managers (the fixed step
// below, the 2D physics settings at their defaults, the recorder's script listed by the managed
// manager), one scene of three GameObjects and the recorder (Tests/Physics2DGame/Managed) on each,
// the scene's shared-assets file (its preload data alone) and the managed runtime the player needs
// to start:
// - "Ground": a BoxCollider2D of size (1, 1) on a Transform at the origin scaled (20, 1), no body;
// - "Box": a dynamic Rigidbody2D and a BoxCollider2D of size (1, 1), at (0, 5);
// - "Trigger": a trigger CircleCollider2D of radius 0.5 at (0, 3), no body.
// Everything else is at its defaults (mass 1, gravity (0, -9.81), no edge radius, contact offset
// 0.01).
//
//     std::string error;
//     if (!WritePhysics2DGame("/tmp/x/QueltPlayer_Data", &error)) ...
//
// The engine core must be running with every class registered: the writer makes engine objects to
// write them.
#include <string>

/// What the recorder logs, one Debug.Log line each:
///   step=STEP MESSAGE self=SELF other=OTHER   the six 2D collision and trigger messages
///   step=STEP track self=Box y=Y            Box after every step
///   step=STEP pose self=Box x=X y=Y angle=DEGREES asleep=True|False   after the last step
/// STEP is the fixed step the line reports on (1 for the first), SELF the receiving GameObject,
/// OTHER the other collider's GameObject; numbers as C#'s round-trip form prints them.
constexpr const char* kPhysics2DGameRecordStart = "step=";
constexpr int kPhysics2DGameSteps = 200;
constexpr float kPhysics2DGameFixedStep = 0.02f;

constexpr const char* kPhysics2DGameGround = "Ground";
constexpr const char* kPhysics2DGameBox = "Box";
constexpr const char* kPhysics2DGameTrigger = "Trigger";
constexpr float kPhysics2DGameGroundScale[2] = {20.0f, 1.0f};
constexpr float kPhysics2DGameBoxStart[2] = {0.0f, 5.0f};
constexpr float kPhysics2DGameBoxSize = 1.0f;
constexpr float kPhysics2DGameTriggerCentre[2] = {0.0f, 3.0f};
constexpr float kPhysics2DGameTriggerRadius = 0.5f;

/// Creates the data folder (and its parents) and writes the game into it; false with the reason
/// in `error` (when given) when a file cannot be written.
bool WritePhysics2DGame(const std::string& dataFolder, std::string* error);
