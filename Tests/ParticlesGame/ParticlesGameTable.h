#pragma once
// The particles game's systems as plain data: what the writer stores, what the script logs and
// what the oracle (Tests/ParticlesGame/Oracle) and the harness rebuild the particles from. The
// exported table is this data as text, one "key value..." line each (see WriteParticlesGameTable).
#include <cstdint>
#include <string>
#include <vector>

/// The script's frames: one fixed frame time, the frames it logs the particles at (1 for the
/// first Update), the screenshot's frame, after which it quits.
constexpr int kParticlesGameFramesPerSecond = 50;
constexpr int kParticlesGameCheckFrames[] = {10, 40, 100};
constexpr int kParticlesGameScreenshotFrame = 100;
constexpr const char* kParticlesGameScreenshotName = "ParticlesFrame.png";

/// What the game draws (640 x 480): the particles as billboards in their colours over the lit
/// floor (ParticlesGameFloor.h), seen from the main camera at this position looking along +z,
/// clearing to black; nothing else is drawn. Level1 has the same camera.
constexpr float kParticlesGameCameraPosition[3] = {0.0f, 1.0f, -10.0f};
constexpr float kParticlesGameCameraFieldOfView = 60.0f;
constexpr float kParticlesGameCameraNear = 0.3f;
constexpr float kParticlesGameCameraFar = 1000.0f;

/// The names of the floor's and the sphere's GameObjects.
constexpr const char* kParticlesGameFloorName = "Floor";
constexpr const char* kParticlesGameBallName = "Ball";
/// The lit floor's box collider in world space (a static collider, not turned).
constexpr float kParticlesGameFloorCentre[3] = {0.0f, -0.5f, 0.0f};
constexpr float kParticlesGameFloorSize[3] = {20.0f, 1.0f, 20.0f};
/// The sphere rigid body: where it is let go of at rest, under the floor, falling by the physics
/// world's gravity through the fountain's spray; its radius.
constexpr float kParticlesGameBallStart[3] = {1.0f, -1.8f, 2.35f};
constexpr float kParticlesGameBallRadius = 0.5f;
constexpr float kParticlesGameGravity = -9.81f;
/// The 2D area: its place, and in it (on the x, y plane) a box and a circle collider, static; the
/// polygon skin of 2D boxes.
constexpr float kParticlesGameArea2DPosition[3] = {0.0f, 0.0f, 6.0f};
constexpr float kParticlesGameBox2DOffset[2] = {-1.0f, 0.0f};
constexpr float kParticlesGameBox2DSize[2] = {1.0f, 0.5f};
constexpr float kParticlesGameCircle2DOffset[2] = {1.0f, 0.0f};
constexpr float kParticlesGameCircle2DRadius = 0.5f;
constexpr float kParticlesGame2DContactOffset = 0.01f;
constexpr const char* kParticlesGameBox2DName = "Box2D";
constexpr const char* kParticlesGameCircle2DName = "Circle2D";
/// The fixed physics step, one each frame.
constexpr float kParticlesGameFixedStep = 0.02f;

/// What the script logs, one message each, fields separated by single spaces, floats in C#'s
/// round-trip form:
///   CHECK SYSTEM FRAME count N TIME                          the system's particle count and time
///   CHECK SYSTEM FRAME INDEX PX PY PZ VX VY VZ SIZE ROT R G B A AGE SEED
///   CHECK SYSTEM CALL trigger ENTERED LEFT                   a trigger system's message CALL (1 for
///                                                            its first) with any particle entering
///                                                            or leaving the zone in that update
///   CHECK SYSTEM STEP collision BODY EVENTS                  a colliding system's message for the
///                                                            body (its GameObject's name) its
///                                                            particles hit in the update that
///                                                            took the system to STEP steps, and
///                                                            how many of them did
///   CHECK Ball FRAME ball PX PY PZ                          the sphere rigid body's place
/// SIZE from GetCurrentSize, ROT the rotation in degrees, R G B A from GetCurrentColor, AGE the
/// start lifetime less the remaining lifetime.
constexpr const char* kParticlesGameLogPrefix = "CHECK ";

/// The shapes the game's systems emit from (the shape module's types).
enum class ParticlesGameShape : int32_t
{
    kSphere = 0,
    kCone = 4,
    kBox = 5,
    kLine = 12,
    kCircle = 10,
    kSkinnedMesh = 14,
};

/// A vertex of a skinned mesh: its place and normal (not of unit length).
struct ParticlesGameSkinVertex
{
    float position[3] = {};
    float normal[3] = {};
};

struct ParticlesGameSystem
{
    std::string name;
    ParticlesGameShape shape = ParticlesGameShape::kBox;
    /// The emitter's world position (no rotation, unit scale; the system simulates locally).
    float position[3] = {};
    uint32_t seed = 0;
    float rate = 0.0f;
    float lifetime = 0.0f;
    float speed = 0.0f;
    float size = 1.0f;
    /// The sphere's, the cone's and the line's radius; the box's size is `boxScale`.
    float radius = 1.0f;
    /// The cone's half-angle in degrees (its arc the whole circle, points anywhere on its disc).
    float coneAngle = 25.0f;
    float boxScale[3] = {1.0f, 1.0f, 1.0f};
    /// The lifetime modules (all off unless `overLifetime`): a constant velocity over lifetime in
    /// the emitter's space, a constant size multiplier, a constant rate of turn about z (radians a
    /// second) and a constant colour over lifetime (0..1 each).
    bool overLifetime = false;
    float lifetimeVelocity[3] = {};
    float lifetimeSize = 1.0f;
    float lifetimeTurn = 0.0f;
    float lifetimeColor[3] = {1.0f, 1.0f, 1.0f};
    /// Colour by speed (a gradient from black to white over `speedRange`), 0 = off.
    bool colorBySpeed = false;
    float speedRange[2] = {0.0f, 1.0f};
    /// The velocity limit: the magnitude and the dampening (0 = off).
    float limit = 0.0f;
    float dampen = 0.0f;
    bool trails = false;
    float trailLifetime = 0.0f;
    float trailMinVertexDistance = 0.0f;
    /// The strip's width as a factor of the particle's size.
    float trailWidth = 0.0f;
    /// A collision plane facing up at world height `planeHeight`, bouncing the particles' motion
    /// into it back by `bounce` and losing nothing else.
    bool collides = false;
    float planeHeight = 0.0f;
    float bounce = 0.0f;
    /// Particle lights: the share of particles and the most handed to a camera (0 = off).
    float lightRatio = 0.0f;
    int32_t maxLights = 0;
    /// A trigger zone: an axis-aligned box collider in world space that the particles' swept
    /// spheres (radius half their size) enter and leave, calling back on both (off when its size is
    /// 0).
    float triggerCentre[3] = {};
    float triggerSize[3] = {};
    /// A texture sheet of tilesX x tilesY (0 = off): the whole sheet or one row at a time (a
    /// random row, or row 0), its frame over time the default ramp (0.9999 at the end of a life),
    /// played `sheetCycles` times from the constant `sheetStartFrame`. A textured sheet draws its
    /// particles with a sheet texture of its own grid (ParticlesGameSheetCellColor); the others
    /// show their colours alone.
    int32_t sheetTilesX = 0;
    int32_t sheetTilesY = 0;
    bool sheetSingleRow = false;
    bool sheetRandomRow = false;
    float sheetCycles = 1.0f;
    float sheetStartFrame = 0.0f;
    bool sheetTextured = false;
    /// Turbulence from the noise field in 3D, damped by the frequency, its strength the same on
    /// every axis, moving the particles only (0 octaves = off).
    float noiseStrength = 0.0f;
    float noiseFrequency = 0.5f;
    int32_t noiseOctaves = 0;
    /// World collision against the 3D colliders: the floor's box in world space, bouncing the
    /// particles' motion into a surface back by `worldBounce` and losing nothing else (off when
    /// the box's size is 0).
    float worldBoxCentre[3] = {};
    float worldBoxSize[3] = {};
    float worldBounce = 0.0f;
    /// And the falling sphere: its start in world space, radius and gravity (off when the radius
    /// is 0).
    float worldSphereStart[3] = {};
    float worldSphereRadius = 0.0f;
    float worldGravity = 0.0f;
    /// World collision against the 2D colliders (on the world's x, y plane): a box (centre, size,
    /// its polygon skin) and a circle (centre, radius), bouncing by `bounce2D` (off when the box's
    /// size is 0).
    float box2DCentre[2] = {};
    float box2DSize[2] = {};
    float box2DSkin = 0.0f;
    float circle2DCentre[2] = {};
    float circle2DRadius = 0.0f;
    float bounce2D = 0.0f;
    /// A death sub-emitter: the system named `parent` (empty for none) makes this system emit
    /// `burst` particles where each of its particles dies. Such a system is its parent's child in
    /// the scene, at its parent's place, emits nothing of its own and has no shape: its particles
    /// start where their parent died.
    std::string parent;
    int32_t burst = 0;
    /// The skinned mesh a kSkinnedMesh system emits from, one vertex at a time: its vertices and
    /// triangles as the mesh holds them, the one bone every vertex follows (turned `skinBoneAngle`
    /// degrees about z and moved by `skinBoneOffset` from the renderer, its bind pose the
    /// identity), and the vertices that pose bakes, in the renderer's space, which is the
    /// system's own.
    std::vector<ParticlesGameSkinVertex> skinVertices;
    std::vector<int32_t> skinTriangles;
    float skinBoneAngle = 0.0f;
    float skinBoneOffset[3] = {};
    std::vector<ParticlesGameSkinVertex> skinBaked;
    /// Set on a system that some other system names as its parent (not stored: the table's
    /// children say it).
    bool deathChildren = false;
};

/// The sheet texture of a textured sheet system: tilesX x tilesY texels, one texel a cell, cells
/// of distinct colours, filtered by the nearest texel and clamped. The cell `column` from the left
/// and `row` from the top (its texel row tilesY - 1 - row counting from the bottom). A textured
/// sheet has at most kParticlesGameSheetCells columns and rows, so that no two cells are alike.
constexpr int kParticlesGameSheetCells = 4;
void ParticlesGameSheetCellColor(int column, int row, uint8_t (&rgba)[4]);

/// The systems of level0, in the order the script logs them (a parent before its children).
std::vector<ParticlesGameSystem> GetParticlesGameSystems();
/// Fills `skinBaked` from the skinned mesh's vertices and its bone's pose.
void BakeParticlesGameSkin(ParticlesGameSystem& system);
/// Sets `deathChildren` on every system that another names as its parent.
void MarkParticlesGameParents(std::vector<ParticlesGameSystem>& systems);
/// The system named `system.parent` in `systems`, or null.
const ParticlesGameSystem* FindParticlesGameParent(const std::vector<ParticlesGameSystem>& systems, const ParticlesGameSystem& system);

/// Writes the systems as text: "system NAME" then the system's lines, "end" after each; false
/// with the reason in `error` (when given) when the file cannot be written.
bool WriteParticlesGameTable(const std::string& path, std::string* error);
/// Reads a table WriteParticlesGameTable wrote; false with the line in `error` on damaged data.
bool ReadParticlesGameTable(const std::string& path, std::vector<ParticlesGameSystem>& systems, std::string* error);
