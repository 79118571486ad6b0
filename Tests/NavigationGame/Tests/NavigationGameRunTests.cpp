// The navigation game played by the real player, headless, on the data folder the build wrote: the
// probe's paths go through the gap until the gate carves it shut and over the bridge after, every
// agent crosses the bridge in the time the crowd's link traversal takes and arrives, nobody walks
// into the wall or the shut gate or into the agent coming the other way, and the log is the same
// whatever number of job workers the player's processors give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Runtime/Navigation/Tests/Peer/PeerTileRepack.h"
#include "Tests/GameWriting/Tests/HeadlessGamePlay.h"
#include "Tests/NavigationGame/NavigationGame.h"
#include "Tests/NavigationGame/Tests/NavigationGamePathReference.h"
#include "Tests/TestPaths.h"

namespace
{
// One logged record: its fields after the prefix.
using NavigationRecord = std::vector<std::string>;

struct NavigationPlay
{
    ProgramRun run;
    std::string log;
    // The log's records as text, one a line, in the order logged.
    std::string recordText;
    std::vector<NavigationRecord> records;
    // What the log holds besides the probe's records, one entry per message.
    std::vector<std::string> otherMessages;
};

// The player on the build's game, `launcher` ("": unpinned) the words that pin it to some
// processors (the job system takes one worker fewer than it sees).
NavigationPlay PlayNavigationGame(const std::string& launcher)
{
    NavigationPlay play;
    const HeadlessGamePlay headless = PlayHeadlessGame("NavigationGame/QueltPlayer_Data", "QueltNavigationGameRun", 240, launcher);
    play.run = headless.run;
    play.log = headless.log;

    // Every message ends with its "(Filename: ...)" line; the script's come from the debug
    // bindings.
    std::istringstream lines(play.log);
    const std::string prefix = kNavigationGameLogPrefix;
    std::string message;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("(Filename: ", 0) == 0)
        {
            if (message.rfind(prefix, 0) == 0 && line.find("DebugBindings") != std::string::npos)
            {
                play.recordText += message + "\n";
                play.records.push_back(SplitGameRecordFields(message.substr(prefix.size())));
            }
            else
                play.otherMessages.push_back(message);
            message.clear();
        }
        else if (line != " " && !line.empty())
            message = line;
    }
    return play;
}

// The run every check reads, once for the whole runner.
const NavigationPlay& Play()
{
    static const NavigationPlay s_Play = PlayNavigationGame("");
    return s_Play;
}

float Number(const NavigationRecord& record, size_t field)
{
    return field < record.size() ? std::strtof(record[field].c_str(), nullptr) : std::nanf("");
}

int Frame(const NavigationRecord& record)
{
    return record.size() > 1 ? std::atoi(record[1].c_str()) : -1;
}

struct Point
{
    float x, y, z;
};

Point PointAt(const NavigationRecord& record, size_t field)
{
    return Point{Number(record, field), Number(record, field + 1), Number(record, field + 2)};
}

Point ToPoint(const float (&value)[3])
{
    return Point{value[0], value[1], value[2]};
}

float FlatDistance(const Point& a, const Point& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The x-z distance from `p` to a box's footprint (0 inside).
float DistanceToFootprint(const Point& p, const NavigationGameBox& box)
{
    const float dx = std::max(std::fabs(p.x - box.centre[0]) - 0.5f * box.size[0], 0.0f);
    const float dz = std::max(std::fabs(p.z - box.centre[2]) - 0.5f * box.size[2], 0.0f);
    return std::hypot(dx, dz);
}

constexpr float kFrameSeconds = 0.02f;
// The baked surface lies at most one voxel (half the cell size, 1/12 m) above the floor's top.
constexpr float kVoxelHeight = 1.0f / 12.0f;
// Two cells of the default build: where a corner of the grid-built surface may stand off the
// exact outline.
constexpr float kTwoCells = 2.0f / 6.0f;

const NavigationGameAgent& AgentNamed(const std::string& name)
{
    for (const NavigationGameAgent& agent : kNavigationGameAgents)
        if (name == agent.name)
            return agent;
    return kNavigationGameAgents[0];
}

class NavigationGameRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const NavigationPlay& play = Play();
        ASSERT_EQ(play.run.waitStatus, 0) << play.run.output << play.log;
        ASSERT_NE(Find("done"), nullptr) << "the game never quit\n" << play.log;
    }

    const std::vector<NavigationRecord>& Records() const { return Play().records; }

    // The first record of this kind (and agent, when given) at or after `frame`; null when none.
    const NavigationRecord* Find(const std::string& kind, const std::string& agent = "", int frame = 0) const
    {
        for (const NavigationRecord& record : Records())
            if (record[0] == kind && Frame(record) >= frame && (agent.empty() || (record.size() > 2 && record[2] == agent)))
                return &record;
        return nullptr;
    }

    std::vector<const NavigationRecord*> All(const std::string& kind, const std::string& agent = "") const
    {
        std::vector<const NavigationRecord*> found;
        for (const NavigationRecord& record : Records())
            if (record[0] == kind && (agent.empty() || (record.size() > 2 && record[2] == agent)))
                found.push_back(&record);
        return found;
    }

    // The corners of a path record.
    static std::vector<Point> Corners(const NavigationRecord& record)
    {
        std::vector<Point> corners;
        const size_t count = size_t(std::max(std::atoi(record[4].c_str()), 0));
        for (size_t i = 0; i < count; ++i)
            corners.push_back(PointAt(record, 5 + 3 * i));
        return corners;
    }

    static float Length(const std::vector<Point>& corners)
    {
        float length = 0.0f;
        for (size_t i = 1; i < corners.size(); ++i)
            length += std::hypot(std::hypot(corners[i].x - corners[i - 1].x, corners[i].z - corners[i - 1].z), corners[i].y - corners[i - 1].y);
        return length;
    }

    // The frames from each link entry to its exit, of `agent` (all agents: "").
    std::vector<std::pair<int, int>> LinkCrossings(const std::string& agent) const
    {
        std::vector<std::pair<int, int>> crossings;
        for (const NavigationRecord* entry : All("linkEnter", agent))
        {
            const NavigationRecord* exit = Find("linkExit", (*entry)[2], Frame(*entry));
            crossings.emplace_back(Frame(*entry), exit != nullptr ? Frame(*exit) : -1);
        }
        return crossings;
    }

    // On the link, or come off it since the positions were logged last: the crowd steers no agent
    // on a link, and one coming off it lands where the next one waits to get on.
    bool AtLinkHandover(const std::string& agent, int frame) const
    {
        for (const auto& [entry, exit] : LinkCrossings(agent))
            if (frame >= entry && (exit < 0 || frame < exit + 10))
                return true;
        return false;
    }

    bool OnLinkAt(const std::string& agent, int frame) const
    {
        for (const auto& [entry, exit] : LinkCrossings(agent))
            if (frame >= entry && (exit < 0 || frame <= exit))
                return true;
        return false;
    }
};

TEST_F(NavigationGameRunTest, TheLogHoldsOnlyTheProbesRecordsInFrameOrder)
{
    // The player's start-up note is the one message besides the probe's: no warning, error or
    // agent guard on the way.
    EXPECT_EQ(Play().otherMessages, std::vector<std::string>{"no boot config - using default values"}) << Play().log;
    int frame = 0;
    for (const NavigationRecord& record : Records())
    {
        ASSERT_GE(record.size(), 2u);
        EXPECT_GE(Frame(record), frame) << Play().recordText;
        frame = Frame(record);
    }
    EXPECT_LT(frame, kNavigationGameLastFrame) << "the agents did not all arrive";
}

// The first paths go through the gap, round the wall's end grown by the agent radius: A's inner
// corners in the order (-1, 6.5), (1, 6.5), B's the other way round.
TEST_F(NavigationGameRunTest, TheFirstPathsGoThroughTheGapRoundTheWallsEnd)
{
    for (const auto& [agent, firstX] : {std::pair<const char*, float>{"A", -1.0f}, {"B", 1.0f}})
    {
        SCOPED_TRACE(agent);
        const NavigationRecord* path = Find("path", agent);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(Frame(*path), 1);
        EXPECT_EQ((*path)[3], "0") << "status";
        const std::vector<Point> corners = Corners(*path);
        ASSERT_EQ(corners.size(), 4u) << Play().recordText;
        const NavigationGameAgent& description = AgentNamed(agent);
        EXPECT_LT(FlatDistance(corners.front(), ToPoint(description.start)), 1e-3f);
        EXPECT_LT(FlatDistance(corners.back(), ToPoint(description.target)), 1e-3f);
        const float wallEnd = kNavigationGameWall.centre[2] + 0.5f * kNavigationGameWall.size[2] + kNavigationGameAgentRadius;
        EXPECT_LT(FlatDistance(corners[1], Point{firstX, 0.0f, wallEnd}), kTwoCells);
        EXPECT_LT(FlatDistance(corners[2], Point{-firstX, 0.0f, wallEnd}), kTwoCells);
        for (const Point& corner : corners)
            EXPECT_NEAR(corner.y, 0.0f, kVoxelHeight);
    }
}

// Once the gate has carved the gap shut, the only way across is the bridge: the path enters the
// link at its start and leaves it at its end (scripts see the corners, not their flags: the
// link-entry corner is the one followed by the link's other end).
TEST_F(NavigationGameRunTest, OnceTheGateCarvesThePathsGoOverTheBridge)
{
    for (const auto& [agent, entry, exit] :
        {std::tuple<const char*, Point, Point>{"A", ToPoint(kNavigationGameLinkStart), ToPoint(kNavigationGameLinkEnd)},
            {"B", ToPoint(kNavigationGameLinkEnd), ToPoint(kNavigationGameLinkStart)}})
    {
        SCOPED_TRACE(agent);
        const NavigationRecord* path = Find("path", agent, kNavigationGameGateFrame + 1);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(Frame(*path), kNavigationGameGateFrame + 1);
        EXPECT_EQ((*path)[3], "0") << "status";
        const std::vector<Point> corners = Corners(*path);
        ASSERT_EQ(corners.size(), 4u) << Play().recordText;
        EXPECT_LT(FlatDistance(corners[1], entry), 0.2f);
        EXPECT_NEAR(corners[1].y, entry.y, 0.2f);
        EXPECT_LT(FlatDistance(corners[2], exit), 0.2f);
        EXPECT_LT(FlatDistance(corners.back(), ToPoint(AgentNamed(agent).target)), 1e-3f);
    }
}

// Every agent crosses the bridge once (A and B after the gate shut their gap, C and D because it
// is their shorter way), one at a time, each in the time the crowd's traversal takes: the
// traversal advances twice the agent's speed a second over the link's length (the approach to the
// link's start, min(0.15 length, 2.25 radius), is part of that length), so it leaves the link
// length / (2 speed) after entering it.
TEST_F(NavigationGameRunTest, EveryAgentCrossesTheBridgeOnceOneAtATimeInTheTraversalsTime)
{
    const float length = FlatDistance(ToPoint(kNavigationGameLinkStart), ToPoint(kNavigationGameLinkEnd));
    const float expected = length / (2.0f * kNavigationGameAgentSpeed);
    std::vector<std::pair<int, int>> everyCrossing;
    for (const NavigationGameAgent& agent : kNavigationGameAgents)
    {
        SCOPED_TRACE(agent.name);
        const std::vector<std::pair<int, int>> crossings = LinkCrossings(agent.name);
        ASSERT_EQ(crossings.size(), 1u) << Play().recordText;
        const auto [entry, exit] = crossings[0];
        ASSERT_GT(exit, entry);
        EXPECT_NEAR(float(exit - entry) * kFrameSeconds, expected, 0.1f);
        const NavigationRecord* record = Find("linkEnter", agent.name);
        const Point start = PointAt(*record, 3), end = PointAt(*record, 6);
        // Each crosses from its own side.
        const bool fromWest = agent.start[0] < 0.0f;
        EXPECT_LT(FlatDistance(start, ToPoint(fromWest ? kNavigationGameLinkStart : kNavigationGameLinkEnd)), 0.2f);
        EXPECT_LT(FlatDistance(end, ToPoint(fromWest ? kNavigationGameLinkEnd : kNavigationGameLinkStart)), 0.2f);
        everyCrossing.push_back(crossings[0]);
    }
    std::sort(everyCrossing.begin(), everyCrossing.end());
    for (size_t i = 1; i < everyCrossing.size(); ++i)
        EXPECT_GT(everyCrossing[i].first, everyCrossing[i - 1].second) << "two agents on the link at once";
    // C and D meet at the link: the second waits until the first has left it.
    const int c = LinkCrossings("C")[0].first, d = LinkCrossings("D")[0].first;
    EXPECT_LT(std::abs(c - d), 2 * int(expected / kFrameSeconds) + 10) << "C and D did not meet at the link";
}

TEST_F(NavigationGameRunTest, EveryAgentArrivesAtItsTargetOnce)
{
    for (const NavigationGameAgent& agent : kNavigationGameAgents)
    {
        SCOPED_TRACE(agent.name);
        const std::vector<const NavigationRecord*> arrivals = All("arrived", agent.name);
        ASSERT_EQ(arrivals.size(), 1u) << Play().recordText;
        const NavigationRecord& arrival = *arrivals[0];
        EXPECT_LT(Frame(arrival), kNavigationGameLastFrame);
        EXPECT_LE(Number(arrival, 6), 0.01f) << "remaining distance";
        const Point position = PointAt(arrival, 3);
        EXPECT_LT(FlatDistance(position, ToPoint(agent.target)), 0.01f);
        EXPECT_NEAR(position.y, agent.target[1], kVoxelHeight);
    }
}

// From the positions logged every 10 frames: off the link nobody comes within the radius (less
// 0.05) of the wall, nor of the gate once it carved (the frame after it was enabled); and the
// agents meeting head-on (A and B, C and D) keep two radii (less 0.1) apart, but for the handover
// at the link's ends.
TEST_F(NavigationGameRunTest, TheAgentsKeepClearOfTheWallTheGateAndEachOther)
{
    const float clearance = kNavigationGameAgentRadius - 0.05f;
    std::map<int, std::map<std::string, Point>> positions;
    for (const NavigationRecord* record : All("pos"))
    {
        const int frame = Frame(*record);
        const std::string& agent = (*record)[2];
        const Point position = PointAt(*record, 3);
        positions[frame][agent] = position;
        if (OnLinkAt(agent, frame))
            continue;
        EXPECT_GE(DistanceToFootprint(position, kNavigationGameWall), clearance) << agent << " at frame " << frame;
        if (frame > kNavigationGameGateFrame + 1)
        {
            EXPECT_GE(DistanceToFootprint(position, kNavigationGameGate), clearance) << agent << " at frame " << frame;
        }
    }
    ASSERT_FALSE(positions.empty());
    for (const auto& [frame, agents] : positions)
        for (const auto& [first, second] : {std::pair<const char*, const char*>{"A", "B"}, {"C", "D"}})
            if (agents.count(first) != 0 && agents.count(second) != 0 && !AtLinkHandover(first, frame) && !AtLinkHandover(second, frame))
            {
                EXPECT_GE(FlatDistance(agents.at(first), agents.at(second)), 2.0f * kNavigationGameAgentRadius - 0.1f)
                    << first << " and " << second << " at frame " << frame;
            }
}

// Each walks about the length of its paths, with a detour for the avoidance of at most 2 m.
TEST_F(NavigationGameRunTest, EachAgentWalksAboutTheLengthOfItsPath)
{
    const float linkLength = FlatDistance(ToPoint(kNavigationGameLinkStart), ToPoint(kNavigationGameLinkEnd));
    for (const NavigationGameAgent& agent : kNavigationGameAgents)
    {
        SCOPED_TRACE(agent.name);
        // The walk: start, every logged position, the arrival.
        const NavigationRecord* arrival = Find("arrived", agent.name);
        ASSERT_NE(arrival, nullptr);
        std::vector<std::pair<int, Point>> walk{{0, ToPoint(agent.start)}};
        for (const NavigationRecord* record : All("pos", agent.name))
            if (Frame(*record) < Frame(*arrival))
                walk.emplace_back(Frame(*record), PointAt(*record, 3));
        walk.emplace_back(Frame(*arrival), PointAt(*arrival, 3));
        float walked = 0.0f, walkedBeforeGate = 0.0f;
        for (size_t i = 1; i < walk.size(); ++i)
        {
            const float step = FlatDistance(walk[i - 1].second, walk[i].second);
            walked += step;
            if (walk[i].first <= kNavigationGameGateFrame)
                walkedBeforeGate += step;
        }
        // C and D: over the link from the start; A and B: as far as the gate frame, then the path
        // logged from there (the 10 frames between are walked twice at most: 0.7 m).
        float reference = 0.0f;
        if (const NavigationRecord* rerouted = Find("path", agent.name, kNavigationGameGateFrame + 1))
            reference = walkedBeforeGate + Length(Corners(*rerouted));
        else
            reference = FlatDistance(ToPoint(agent.start), ToPoint(agent.start[0] < 0 ? kNavigationGameLinkStart : kNavigationGameLinkEnd)) +
                linkLength + FlatDistance(ToPoint(agent.start[0] < 0 ? kNavigationGameLinkEnd : kNavigationGameLinkStart), ToPoint(agent.target));
        EXPECT_GT(walked, 0.95f * reference - 1.0f) << "walked " << walked << " of " << reference;
        EXPECT_LT(walked, 1.05f * reference + 2.0f) << "walked " << walked << " of " << reference;
    }
}

NavigationTablePoint TablePoint(const Point& p)
{
    return NavigationTablePoint{p.x, p.y, p.z};
}

float PathLength(const std::vector<NavigationTablePoint>& corners)
{
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i)
        length += std::hypot(corners[i].x - corners[i - 1].x, corners[i].z - corners[i - 1].z);
    return length;
}

// Compares one leg of a logged path with a reference: the same corners within 1e-3 m (when the
// reference found as many: else its corridor took another way round) and a length within 1 %.
void ExpectLegMatches(const std::vector<NavigationTablePoint>& logged, const std::vector<NavigationTablePoint>& reference,
    const char* name)
{
    SCOPED_TRACE(name);
    ASSERT_GE(reference.size(), 2u) << "the reference found no path";
    EXPECT_NEAR(PathLength(reference), PathLength(logged), 0.01f * PathLength(logged));
    if (reference.size() != logged.size())
        return;
    for (size_t i = 0; i < logged.size(); ++i)
    {
        EXPECT_NEAR(reference[i].x, logged[i].x, 1e-3f) << "corner " << i;
        EXPECT_NEAR(reference[i].z, logged[i].z, 1e-3f) << "corner " << i;
    }
}

// The logged paths against the two references on the baked tile the table holds: the test's own
// Dijkstra and funnel, and the peer's path search and straight path on the tile repacked. A path
// logged after the gate carved is split at the link: its legs on either side lie away from the
// gate, where the carved tile is the baked one.
TEST_F(NavigationGameRunTest, TheLoggedPathsMatchTheReferencesOnTheBakedTile)
{
    NavigationTable table;
    std::string error;
    ASSERT_TRUE(ReadNavigationTable(TestProgramPath("NavigationGame/NavigationGame.table"), table, error)) << error;
    ASSERT_FALSE(table.tile.empty());
    PeerNavMesh peer(256.0f * table.cellSize, 1, 256);
    ASSERT_TRUE(peer.AddTile(table.tile.data(), table.tile.size(), table.cellSize, table.cellHeight, table.climb));
    const auto peerPath = [&](const NavigationTablePoint& from, const NavigationTablePoint& to) {
        const Vector3f origin(table.dataPosition.x, table.dataPosition.y, table.dataPosition.z);
        std::vector<NavigationTablePoint> corners;
        for (const Vector3f& corner :
            peer.StraightPath(Vector3f(from.x, from.y, from.z) - origin, Vector3f(to.x, to.y, to.z) - origin))
            corners.push_back(NavigationTablePoint{corner.x + origin.x, corner.y + origin.y, corner.z + origin.z});
        return corners;
    };

    const std::vector<const NavigationRecord*> paths = All("path");
    ASSERT_EQ(paths.size(), 4u);
    for (const NavigationRecord* record : paths)
    {
        SCOPED_TRACE((*record)[2] + " at frame " + (*record)[1]);
        std::vector<NavigationTablePoint> corners;
        for (const Point& corner : Corners(*record))
            corners.push_back(TablePoint(corner));
        ASSERT_GE(corners.size(), 2u);
        // The legs: the whole path, or the two sides of the link (its two corners in the middle).
        std::vector<std::vector<NavigationTablePoint>> legs;
        if (Frame(*record) > kNavigationGameGateFrame)
        {
            ASSERT_EQ(corners.size(), 4u);
            legs.push_back({corners[0], corners[1]});
            legs.push_back({corners[2], corners[3]});
        }
        else
            legs.push_back(corners);
        for (const std::vector<NavigationTablePoint>& leg : legs)
        {
            ExpectLegMatches(leg, FindNavigationReferencePath(table, leg.front(), leg.back()).corners, "Dijkstra and funnel");
            ExpectLegMatches(leg, peerPath(leg.front(), leg.back()), "the peer");
        }
    }
}

// The baked tile from the table and the mesh the probe triangulated the frame after the gate's.
class NavigationGameCarvedMeshTest : public NavigationGameRunTest
{
protected:
    void SetUp() override
    {
        NavigationGameRunTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        ASSERT_TRUE(ReadNavigationTable(TestProgramPath("NavigationGame/NavigationGame.table"), baked, error)) << error;
        const NavigationRecord* mesh = Find("mesh");
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(Frame(*mesh), kNavigationGameGateFrame + 1);
        const size_t vertexCount = size_t(std::max(std::atoi((*mesh)[2].c_str()), 0));
        ASSERT_GT(mesh->size(), 3 + 3 * vertexCount);
        std::vector<NavigationTablePoint> vertices;
        for (size_t i = 0; i < vertexCount; ++i)
            vertices.push_back(TablePoint(PointAt(*mesh, 3 + 3 * i)));
        const size_t indexField = 3 + 3 * vertexCount;
        const size_t indexCount = size_t(std::max(std::atoi((*mesh)[indexField].c_str()), 0));
        ASSERT_EQ(mesh->size(), indexField + 1 + indexCount);
        std::vector<int> indices;
        for (size_t i = 0; i < indexCount; ++i)
            indices.push_back(std::atoi((*mesh)[indexField + 1 + i].c_str()));
        carved = NavigationTableFromTriangles(vertices, indices, baked);
        ASSERT_FALSE(carved.polygons.empty());
    }

    NavigationTable baked, carved;
};

// The mesh as the probe triangulated it the frame after the gate was enabled: the gate's carve is
// in (no triangle within the agent radius of the gate's footprint, less 0.05), the two sides of
// the wall are joined no more (on the baked tile they were), and on the carved mesh the test's
// own search finds no way across but the same legs up to the link as the engine.
TEST_F(NavigationGameCarvedMeshTest, TheGateCarvesTheGapShutInTheTriangulation)
{

    for (const NavigationTable::Polygon& triangle : carved.polygons)
    {
        Point centroid{0.0f, 0.0f, 0.0f};
        for (int vertex : triangle.vertices)
        {
            centroid.x += carved.vertices[size_t(vertex)].x / 3.0f;
            centroid.z += carved.vertices[size_t(vertex)].z / 3.0f;
        }
        EXPECT_GE(DistanceToFootprint(centroid, kNavigationGameGate), kNavigationGameAgentRadius - 0.05f)
            << "a triangle at (" << centroid.x << ", " << centroid.z << ")";
    }

    const NavigationRecord* path = Find("path", "A", kNavigationGameGateFrame + 1);
    ASSERT_NE(path, nullptr);
    std::vector<NavigationTablePoint> corners;
    for (const Point& corner : Corners(*path))
        corners.push_back(TablePoint(corner));
    ASSERT_EQ(corners.size(), 4u);
    const NavigationTablePoint target = TablePoint(ToPoint(AgentNamed("A").target));
    const auto joined = [](const NavigationTable& table, const NavigationTablePoint& a, const NavigationTablePoint& b) {
        const int from = NavigationTablePolygonAt(table, a), to = NavigationTablePolygonAt(table, b);
        return from >= 0 && to >= 0 && NavigationTableReachable(table, from)[size_t(to)];
    };
    EXPECT_TRUE(joined(baked, corners[0], target)) << "the baked tile has no gap";
    EXPECT_FALSE(joined(carved, corners[0], target)) << "the carved mesh still joins the wall's sides";
    EXPECT_TRUE(joined(carved, corners[0], corners[1]));
    EXPECT_TRUE(joined(carved, corners[2], target));
    EXPECT_TRUE(FindNavigationReferencePath(carved, corners[0], target).corners.empty());
    ExpectLegMatches({corners[0], corners[1]}, FindNavigationReferencePath(carved, corners[0], corners[1]).corners, "the west leg");
    ExpectLegMatches({corners[2], corners[3]}, FindNavigationReferencePath(carved, corners[2], corners[3]).corners, "the east leg");
}

// The route from beside the wall's west face to beyond the gate's runs straight on the baked tile,
// and on the carved mesh turns round the carve's corner: the engine's path has the corners of the
// test's own search on the carved mesh, within 1e-3 m, and its length within 1 %, and no leg of
// it cuts into the gate's footprint grown by the radius (less 0.05).
TEST_F(NavigationGameCarvedMeshTest, TheRoutePastTheGateTurnsRoundItsCarveAsTheCarvedMeshAllows)
{
    const NavigationRecord* route = Find("route", "gate");
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(Frame(*route), kNavigationGameGateFrame + 1);
    EXPECT_EQ((*route)[3], "0") << "status";
    std::vector<NavigationTablePoint> corners;
    for (const Point& corner : Corners(*route))
        corners.push_back(TablePoint(corner));
    ASSERT_GE(corners.size(), 3u) << "the route does not turn\n" << Play().recordText;
    const NavigationTablePoint start = TablePoint(ToPoint(kNavigationGameRouteStart));
    const NavigationTablePoint end = TablePoint(ToPoint(kNavigationGameRouteEnd));
    EXPECT_LT(std::hypot(corners.front().x - start.x, corners.front().z - start.z), 1e-3f);
    EXPECT_LT(std::hypot(corners.back().x - end.x, corners.back().z - end.z), 1e-3f);

    EXPECT_EQ(FindNavigationReferencePath(baked, start, end).corners.size(), 2u) << "the route turns on the baked tile already";
    const std::vector<NavigationTablePoint> reference = FindNavigationReferencePath(carved, start, end).corners;
    ASSERT_EQ(reference.size(), corners.size()) << "the reference takes another way round";
    ExpectLegMatches(corners, reference, "the carved mesh");

    const float clearance = kNavigationGameAgentRadius - 0.05f;
    for (size_t i = 1; i < corners.size(); ++i)
        for (int step = 0; step <= 100; ++step)
        {
            const float t = float(step) / 100.0f;
            const Point along{corners[i - 1].x + t * (corners[i].x - corners[i - 1].x), 0.0f,
                corners[i - 1].z + t * (corners[i].z - corners[i - 1].z)};
            EXPECT_GE(DistanceToFootprint(along, kNavigationGameGate), clearance)
                << "leg " << i << " at (" << along.x << ", " << along.z << ")";
        }
}

// The crowd's batches and the carve jobs give the same log on any number of job workers: none
// (one processor), one (two processors), as many as the machine gives, and again.
TEST_F(NavigationGameRunTest, TheLogIsTheSameOnAnyNumberOfJobWorkers)
{
    for (const int processors : {1, 2, 0})
    {
        const std::string launcher = processors == 0 ? std::string() : PinToAllowedProcessors(processors);
        SCOPED_TRACE(processors == 0 ? std::string("unpinned") : launcher);
        if (processors != 0 && launcher.empty())
        {
            std::printf("this run may use fewer than %d processors: that run is left out\n", processors);
            continue;
        }
        const NavigationPlay again = PlayNavigationGame(launcher);
        ASSERT_EQ(again.run.waitStatus, 0) << again.run.output << again.log;
        EXPECT_EQ(again.recordText, Play().recordText);
    }
}
} // namespace
