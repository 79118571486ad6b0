#pragma once
// The navigation game as a data folder the real player runs: the global managers (a fixed step of
// 0.02 s, the project's navigation areas and its "Humanoid" agent type), and one scene: a floor,
// a wall that leaves one gap, a disabled carving "Gate" obstacle in that gap, the "Bridge" link
// across the wall, four agents, a camera, the navigation data baked from the floor and the wall
// by the engine's own build chain, and the probe script (Tests/NavigationGame/Managed) that
// sends the agents, shuts the gate and logs what happens.
//
//     std::string error;
//     if (!WriteNavigationGame("/tmp/x/QueltPlayer_Data", &error)) ...
//
// The engine core must be running with every class registered and the job system started: the
// writer makes engine objects to write them and bakes the navigation data with the tile jobs.
#include <cstdint>
#include <string>

/// A box of the level: its centre and its full size.
struct NavigationGameBox
{
    float centre[3];
    float size[3];
};
/// The floor (top at y = 0), the wall (x = 0, z from -12 to 6, so the only gap is z from 6 to 12)
/// and the gate that fills the gap once enabled.
constexpr NavigationGameBox kNavigationGameFloor = {{0.0f, -0.1f, 0.0f}, {24.0f, 0.2f, 24.0f}};
constexpr NavigationGameBox kNavigationGameWall = {{0.0f, 1.0f, -3.0f}, {1.0f, 2.0f, 18.0f}};
constexpr NavigationGameBox kNavigationGameGate = {{0.0f, 1.0f, 9.0f}, {2.0f, 2.0f, 6.0f}};
/// The link's two ends, both ways, at the floor's top.
constexpr float kNavigationGameLinkStart[3] = {-2.0f, 0.0f, -10.0f};
constexpr float kNavigationGameLinkEnd[3] = {2.0f, 0.0f, -10.0f};

struct NavigationGameAgent
{
    const char* name;
    float start[3];
    float target[3];
};
/// A and B cross through the gap (until the gate shuts it), C and D over the link, towards each
/// other.
constexpr NavigationGameAgent kNavigationGameAgents[] = {
    {"A", {-8.0f, 0.0f, 2.0f}, {8.0f, 0.0f, 2.0f}},
    {"B", {8.0f, 0.0f, 2.0f}, {-8.0f, 0.0f, 2.0f}},
    {"C", {-8.0f, 0.0f, -6.0f}, {8.0f, 0.0f, -6.0f}},
    {"D", {8.0f, 0.0f, -6.0f}, {-8.0f, 0.0f, -6.0f}},
};
constexpr float kNavigationGameAgentSpeed = 3.5f;
constexpr float kNavigationGameAgentAcceleration = 8.0f;
constexpr float kNavigationGameAgentRadius = 0.5f;
constexpr float kNavigationGameAgentHeight = 2.0f;
/// The crowd's best avoidance quality.
constexpr int32_t kNavigationGameAvoidanceQuality = 4;

/// The frame (1 for the first Update) at which the probe enables the gate, the frame of the
/// screenshot and the last frame.
constexpr int kNavigationGameGateFrame = 60;
constexpr int kNavigationGameScreenshotFrame = 120;
constexpr int kNavigationGameLastFrame = 1500;
constexpr const char* kNavigationGameScreenshotName = "NavigationFrame.png";

/// The probe's route past the gate: from beside the wall's west face to beyond the gate's, the
/// straight line between them running into the gate's carve.
constexpr float kNavigationGameRouteStart[3] = {-1.2f, 0.0f, 4.5f};
constexpr float kNavigationGameRouteEnd[3] = {-2.0f, 0.0f, 10.0f};

/// What the probe logs, one record per line, fields after this prefix separated by '|' (numbers
/// as C#'s round-trip form prints them):
///   path|FRAME|AGENT|STATUS|COUNT|X|Y|Z|...     A's and B's paths from their places to their
///                                               targets, at the first frame and the one after the
///                                               gate's: status (0 complete) and COUNT corners
///   route|FRAME|gate|STATUS|COUNT|X|Y|Z|...     at the frame after the gate's, the path from
///                                               kNavigationGameRouteStart to ...End, as "path"
///   mesh|FRAME|N|X|Y|Z|...|M|I0|I1|...          the mesh's triangulation at the frame after the
///                                               gate's: N vertices, M triangle indices
///   pos|FRAME|AGENT|X|Y|Z                       every agent on frames 10, 20, ...
///   linkEnter|FRAME|AGENT|SX|SY|SZ|EX|EY|EZ     AGENT got onto a link, with the link's ends
///   linkExit|FRAME|AGENT|X|Y|Z                  AGENT left the link it was on, standing there
///   arrived|FRAME|AGENT|X|Y|Z|REMAINING          AGENT has no pending path and at most 0.01 m left
///   done|FRAME                                  before the quit
/// FRAME is the probe's Update count (1 for the first); every frame is 0.02 s of game time.
constexpr const char* kNavigationGameLogPrefix = "NavigationGame|";

/// Creates the data folder (and its parents) and writes the game into it; false with the reason
/// in `error` (when given) when the data cannot be baked or a file cannot be written.
bool WriteNavigationGame(const std::string& dataFolder, std::string* error);

/// Writes the plain table the references rebuild the level from: the boxes, the link, the agents
/// and the baked tile's polygons in world space; false with the reason in `error` (when given).
bool WriteNavigationGameTable(const std::string& file, std::string* error);
