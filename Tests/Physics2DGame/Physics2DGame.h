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

// The tilemap level: the same global managers with the tilemap recorder's script, one scene of
// - "Grid": a Grid of unit cells at the origin, and under it "Tilemap": a Tilemap of
//   kPhysics2DTilemapCellCount tiles from cell (kPhysics2DTilemapFirstCell, 0), red and blue in
//   turn (the first red), each a 16 x 16 sprite at 16 pixels per unit over its cell, collider type
//   sprite, drawn by a TilemapRenderer; beside it a static Rigidbody2D, a TilemapCollider2D and a CompositeCollider2D in
//   outline mode that the tilemap's collider is used by;
// - "Box", "Circle", "Capsule": dynamic bodies of mass 1 with a unit box, a circle of radius 0.5
//   and a vertical capsule of size (0.5, 1), each drawn by a sprite, falling onto the row;
// - "Trigger": a trigger circle of radius 0.5, no body, in the box's way;
// - "Pendulum": a dynamic 0.2 x 0.2 box hanging kPhysics2DPendulumLength below the world point
//   kPhysics2DPendulumAnchor on a HingeJoint2D connected to the world, turned out by
//   kPhysics2DPendulumStartDegrees;
// - "Water": a 4 x 4 trigger box used by a BuoyancyEffector2D of density 2 whose surface is at
//   its centre, with "Floater", a dynamic unit box of density 1, dropped into it;
// - "Belt": a kPhysics2DBeltWidth x 1 box, no body, used by a SurfaceEffector2D of speed
//   kPhysics2DBeltSpeed and force scale 1, with "Rider", a dynamic unit box, set down on its left
//   end;
// - "Camera": an orthographic camera that sees all of it.
// The pendulum, the water and the belt are below the row, clear of everything else. The sprites
// and the tiles draw with the fixture shaders' "Sprites/Default" on a material of the shared-assets
// file. The recorder (Managed/Physics2DTilemapRecorder.cs) logs as the game's recorder does, with
// every moving body's pose after every step and the composite's outline; given
// -tilemap-screenshot it saves "TilemapFrame.png" after step 100.
constexpr const char* kPhysics2DTilemapRecordStart = "step=";
constexpr int kPhysics2DTilemapSteps = 500;
constexpr int kPhysics2DTilemapFirstCell = -12;
constexpr int kPhysics2DTilemapCellCount = 24;
constexpr int kPhysics2DTilemapTilePixels = 16;
constexpr float kPhysics2DTilemapPixelsPerUnit = 16.0f;
/// The top of the row's tiles.
constexpr float kPhysics2DTilemapTop = 1.0f;

constexpr const char* kPhysics2DTilemapGrid = "Grid";
constexpr const char* kPhysics2DTilemapTilemap = "Tilemap";
constexpr const char* kPhysics2DTilemapBox = "Box";
constexpr const char* kPhysics2DTilemapCircle = "Circle";
constexpr const char* kPhysics2DTilemapCapsule = "Capsule";
constexpr const char* kPhysics2DTilemapTrigger = "Trigger";
constexpr const char* kPhysics2DTilemapPendulum = "Pendulum";
constexpr const char* kPhysics2DTilemapCamera = "Camera";
constexpr float kPhysics2DTilemapBoxStart[2] = {-6.0f, 5.0f};
constexpr float kPhysics2DTilemapCircleStart[2] = {-3.0f, 4.0f};
constexpr float kPhysics2DTilemapCircleRadius = 0.5f;
constexpr float kPhysics2DTilemapCapsuleStart[2] = {0.0f, 6.0f};
constexpr float kPhysics2DTilemapCapsuleSize[2] = {0.5f, 1.0f};
constexpr float kPhysics2DTilemapTriggerCentre[2] = {-6.0f, 3.0f};
constexpr float kPhysics2DTilemapTriggerRadius = 0.5f;
constexpr float kPhysics2DPendulumAnchor[2] = {-8.0f, -3.0f};
constexpr float kPhysics2DPendulumLength = 1.5f;
constexpr float kPhysics2DPendulumSize = 0.2f;
constexpr float kPhysics2DPendulumStartDegrees = 4.0f;
constexpr const char* kPhysics2DTilemapWater = "Water";
constexpr const char* kPhysics2DTilemapFloater = "Floater";
constexpr const char* kPhysics2DTilemapBelt = "Belt";
constexpr const char* kPhysics2DTilemapRider = "Rider";
constexpr float kPhysics2DWaterCentre[2] = {6.0f, -6.0f};
constexpr float kPhysics2DWaterSize = 4.0f;
constexpr float kPhysics2DWaterDensity = 2.0f;
constexpr float kPhysics2DFloaterStart[2] = {6.0f, -5.0f};
constexpr float kPhysics2DBeltCentre[2] = {0.0f, -12.0f};
constexpr float kPhysics2DBeltWidth = 24.0f;
constexpr float kPhysics2DBeltSpeed = 2.0f;
constexpr float kPhysics2DRiderStart[2] = {-11.0f, -10.9f};
constexpr float kPhysics2DTilemapCameraCentre[2] = {0.0f, -2.0f};
constexpr float kPhysics2DTilemapCameraSize = 11.0f;
constexpr float kPhysics2DTilemapCameraNear = 0.3f;
constexpr float kPhysics2DTilemapCameraFar = 1000.0f;
/// The camera's clear colour, opaque as the window's screenshot reads it.
constexpr float kPhysics2DTilemapBackground[4] = {49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f};

/// The pendulum's start: the anchor's point 1.5 below it, turned about the anchor.
void Physics2DPendulumStart(float* x, float* y);

class GameFileObjects;

/// The tilemap level's objects made into `objects` (all but the scripts' mapping, which is the
/// file's), ready for AddToFile, which activates them; false with the reason when a texture
/// cannot be made. The in-process runs build the level this way.
bool MakePhysics2DTilemapLevel(GameFileObjects& objects, std::string* error);

/// Writes the tilemap level's game into the data folder, as WritePhysics2DGame does.
bool WritePhysics2DTilemapGame(const std::string& dataFolder, std::string* error);

/// Writes the tilemap level's drawn part as the plain table the harness's references read
/// (Tests/GfxScene/GfxSceneSampleGameTable.h, with its orthographic camera): one node and quad per
/// tile ("Tile X" for cell X, under "Tilemap", the tile's colour on a white texture) and per drawn
/// body (named as the body, at its start; the reference puts it at a logged pose), the white
/// texture's bytes beside the table. False with the reason when a file cannot be written.
bool WritePhysics2DTilemapTable(const std::string& path, std::string* error);
