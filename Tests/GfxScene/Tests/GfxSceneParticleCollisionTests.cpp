// The "particles" scene given a set-up table with colliders: one system, emitting from inside the
// triangles of a small mesh (picked by area), falls onto a static box collider of the 3D physics scene turned 20° about z
// (world collision, high quality), one bounces on the plane of a transform and one is born behind
// its plane moving away from it, all with bounce 0.6 and dampen 0.1, stepped 90 times by
// 1/60 s and drawn as billboards. This file's own oracle follows the collision rules with no engine
// particle code, in double precision: each step the particle falls, moves, and then meets the
// surface its sphere reaches. Against the box, the sphere is swept from where the step began to
// where it ended, with the physics query's radius (0.849 of the particle's) and its skin (0.151
// of it, added to the sweep and taken off the hit distance); against the plane, a particle whose
// centre is within its radius in front of the plane (or behind it) meets it where its line of
// motion puts the sphere on the plane. The response mirrors position and velocity about the
// surface: (1 − dampen) × (tangential − bounce × normal part). The read-back must equal the
// oracle's records (positions and velocities within 1e-4), the frame its quads drawn by raw GL or
// the harness's Vulkan path, with no validation message, and the threaded device the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneParticleModel.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
using namespace gfx_scene_particle_model;
using Vec = std::array<double, 3>;

constexpr int kCollisionUpdates = 90;
constexpr double kCollisionStep = double(1.0f / 60.0f);
constexpr double kCollisionGravity[3] = {0.0, -6.0, 0.0};
constexpr double kSkinShare = 0.151;
const char* const kCollisionCamera = "pos=0 1 -10 fov=60 near=0.3 far=100";

Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A static box turned about z, as the table's "box" line makes it.
struct OracleBox
{
    Vec center;
    Vec half;
    double degrees;

    Vec ToLocal(const Vec& v) const
    {
        const double a = -degrees * kModelPi / 180.0;
        return {v[0] * std::cos(a) - v[1] * std::sin(a), v[0] * std::sin(a) + v[1] * std::cos(a), v[2]};
    }
    Vec ToWorld(const Vec& v) const
    {
        const double a = degrees * kModelPi / 180.0;
        return {v[0] * std::cos(a) - v[1] * std::sin(a), v[0] * std::sin(a) + v[1] * std::cos(a), v[2]};
    }
    // The nearest distance along the unit `direction` from `start` at which a sphere of `radius`
    // touches a face from outside, and that face's outward normal. The scene is laid out so that
    // every hit is on a face's flat part: a sweep that would meet an edge or a corner, or one
    // starting within reach of the box, is outside what this oracle models and is refused.
    bool Sweep(const Vec& start, const Vec& direction, double radius, double reach, double& distance, Vec& normal) const
    {
        const Vec p = ToLocal(Sub(start, center));
        const Vec u = ToLocal(direction);
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            inside = inside && std::fabs(p[k]) < half[k] + radius;
        if (inside)
            throw std::runtime_error("a sweep starts within reach of the box");
        bool found = false;
        for (int k = 0; k < 3; ++k)
        {
            for (double side : {-1.0, 1.0})
            {
                const double toward = u[k] * side;
                if (!(toward < 0.0) || !(p[k] * side >= half[k] + radius))
                    continue;
                const double s = (p[k] * side - (half[k] + radius)) / -toward;
                if (s > reach || (found && s >= distance))
                    continue;
                const Vec at = Add(p, Scale(u, s));
                bool onFace = true, nearFace = true;
                for (int j = 0; j < 3; ++j)
                {
                    if (j == k)
                        continue;
                    onFace = onFace && std::fabs(at[j]) <= half[j];
                    nearFace = nearFace && std::fabs(at[j]) <= half[j] + radius;
                }
                if (!onFace && nearFace)
                    throw std::runtime_error("a sweep meets an edge or a corner of the box");
                if (!onFace)
                    continue;
                Vec local = {0, 0, 0};
                local[size_t(k)] = side;
                normal = ToWorld(local);
                distance = s;
                found = true;
            }
        }
        return found;
    }
};

struct OracleTriangle
{
    Vec corners[3];
    Vec normal;
};

double TriangleArea(const OracleTriangle& t)
{
    const Vec a = Sub(t.corners[1], t.corners[0]), b = Sub(t.corners[2], t.corners[0]);
    const Vec c = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return 0.5 * std::sqrt(Dot(c, c));
}

// The triangles largest first (the areas must differ: the order of equal ones is the engine's
// own), and the walk to the one a draw u picks by area: from the entry of the coarse lookup
// nearest u, up while the running sum stays below the target, down while it does not.
struct OracleAreaTable
{
    std::vector<OracleTriangle> triangles;
    std::vector<double> areas;
    std::vector<std::pair<double, size_t>> lookup;
    double total = 0;

    explicit OracleAreaTable(std::vector<OracleTriangle> mesh)
    {
        std::sort(mesh.begin(), mesh.end(), [](const OracleTriangle& a, const OracleTriangle& b) { return TriangleArea(a) > TriangleArea(b); });
        triangles = mesh;
        for (const OracleTriangle& t : triangles)
        {
            areas.push_back(TriangleArea(t));
            total += areas.back();
        }
        for (size_t k = 1; k < areas.size(); ++k)
            if (!(areas[k] < areas[k - 1]))
                throw std::runtime_error("two triangles of one area");
        const size_t n = std::min<size_t>(areas.size(), 50);
        const double step = total / double(n);
        double sum = 0;
        size_t i = 0;
        for (size_t j = 0; j < n; ++j)
        {
            while (i < areas.size() && !(sum + areas[i] > double(j) * step))
                sum += areas[i++];
            lookup.emplace_back(sum, i);
        }
    }
    size_t Pick(double u) const
    {
        const double target = u * total;
        const size_t e = lookup.size();
        const size_t start = std::min(size_t(std::nearbyint(u * double(e))), e - 1);
        double acc = lookup[start].first;
        size_t j = lookup[start].second;
        if (target >= acc)
        {
            for (; j < areas.size(); ++j)
            {
                acc += areas[j];
                if (acc >= target)
                    return j;
            }
            return 0;
        }
        while (j-- > 0)
        {
            acc -= areas[j];
            if (acc < target)
                return j;
        }
        return 0;
    }
};

struct OracleSystem
{
    std::string name;
    uint32_t seed;
    Vec position;
    Vec direction;
    ModelCurve speed;
    double size;
    int count;
    float color[4];
    // 1: the world (the box), 2: the plane at planeY with the normal +y.
    int collision;
    double planeY;
    double bounce;
    double dampen;
    // Emits from inside these triangles (in the emitter's frame, which is the world's here)
    // along each one's normal, when there are any.
    std::vector<OracleTriangle> mesh;
};

struct OracleParticle
{
    Vec position;
    Vec velocity;
};

Vec Respond(const Vec& v, const Vec& n, double bounce, double dampen)
{
    const Vec normalPart = Scale(n, Dot(v, n));
    return Scale(Sub(Sub(v, normalPart), Scale(normalPart, bounce)), 1.0 - dampen);
}

// A burst of `count` at time 0 leaves the first update: the particles take their seeds from the
// four start-value generators (lifetime, seed, size, rotation and colour drawn per lane, in that
// order), and their speeds from their own values. A mesh shape then places each group of four
// from its own four generators: the area draw that picks the triangle, then u1 and u2, folded
// back when their sum passes 1, as the weights of corners 0 and 1; the direction is the
// triangle's normal, and the start speed scales it.
std::vector<OracleParticle> Emit(const OracleSystem& system)
{
    ModelRandom lanes[4] = {ModelRandom(system.seed), ModelRandom(system.seed + 367u), ModelRandom(system.seed + 734u),
        ModelRandom(system.seed + 1101u)};
    ModelRandom shape[4] = {ModelRandom(system.seed), ModelRandom(system.seed + 367u), ModelRandom(system.seed + 734u),
        ModelRandom(system.seed + 1101u)};
    std::vector<OracleParticle> particles;
    const double t = 1.0 / 60.0 / 5.0;
    const OracleAreaTable table(system.mesh.empty() ? std::vector<OracleTriangle> {OracleTriangle {}} : system.mesh);
    for (int block = 0; block < system.count; block += 4)
    {
        uint32_t words[4][5];
        for (int column = 0; column < 5; ++column)
            for (int lane = 0; lane < 4; ++lane)
                words[lane][column] = lanes[lane].Next();
        float draws[4][3] = {};
        for (int column = 0; column < 3 && !system.mesh.empty(); ++column)
            for (int lane = 0; lane < 4; ++lane)
                draws[lane][column] = shape[lane].NextFloat();
        for (int lane = 0; lane < 4 && block + lane < system.count; ++lane)
        {
            const double speed = system.speed.Evaluate(t, ParticleValue(words[lane][1], kModelStartSpeedKey));
            if (system.mesh.empty())
            {
                particles.push_back({system.position, Scale(system.direction, speed)});
                continue;
            }
            double u1 = draws[lane][1], u2 = draws[lane][2];
            if (u1 + u2 > 1.0)
            {
                u1 = 1.0 - u1;
                u2 = 1.0 - u2;
            }
            const OracleTriangle& triangle = table.triangles[table.Pick(draws[lane][0])];
            const Vec at = Add(Add(Scale(triangle.corners[0], u1), Scale(triangle.corners[1], u2)), Scale(triangle.corners[2], 1.0 - u1 - u2));
            const Vec unit = Scale(triangle.normal, 1.0 / std::sqrt(Dot(triangle.normal, triangle.normal)));
            particles.push_back({Add(system.position, at), Scale(unit, speed)});
        }
    }
    return particles;
}

std::vector<OracleParticle> SimulateCollisions(const OracleSystem& system, const OracleBox& box)
{
    std::vector<OracleParticle> particles = Emit(system);
    const double r = system.size * 0.5;
    const Vec gravity = {kCollisionGravity[0], kCollisionGravity[1], kCollisionGravity[2]};
    for (int update = 1; update < kCollisionUpdates; ++update)
    {
        for (OracleParticle& p : particles)
        {
            p.velocity = Add(p.velocity, Scale(gravity, kCollisionStep));
            const Vec start = p.position;
            const Vec x = Add(p.position, Scale(p.velocity, kCollisionStep));
            p.position = x;
            Vec n = {};
            Vec contact = {};
            if (system.collision == 1)
            {
                const Vec d = Sub(x, start);
                const double length = std::sqrt(Dot(d, d));
                if (length == 0.0)
                    continue;
                const Vec unit = Scale(d, 1.0 / length);
                const double skin = kSkinShare * r;
                double distance = 0;
                if (!box.Sweep(start, unit, r - skin, length + skin, distance, n) || !(distance > 0.0))
                    continue;
                contact = Add(start, Scale(unit, distance - skin));
            }
            else
            {
                n = {0.0, 1.0, 0.0};
                const double u = x[1] - system.planeY;
                const double sigma = p.velocity[1];
                if (u > r || sigma == 0.0)
                    continue;
                contact = Add(x, Scale(p.velocity, -(u - r) / sigma));
            }
            p.position = Add(contact, Respond(Sub(x, contact), n, system.bounce, system.dampen));
            p.velocity = Respond(p.velocity, n, system.bounce, system.dampen);
        }
    }
    return particles;
}

const OracleBox kBox = {{-2.5, 0.0, 0.0}, {2.0, 0.25, 1.0}, 20.0};

std::vector<OracleSystem> CollisionSystems()
{
    return {
        {"BoxFall", 42, {-3.0, 3.0, 0.0}, {0.0, 0.0, 1.0}, Constants(0.2, 1.2), 0.2, 16, {1.0f, 0.5f, 0.0f, 1.0f}, 1, 0.0, 0.6, 0.1,
            {{{Vec {-0.3, 0.0, -0.2}, Vec {0.3, 0.0, -0.2}, Vec {0.0, 0.3, 0.3}}, {0.6, 0.8, 0.0}},
                {{Vec {-0.3, 0.0, 0.0}, Vec {0.3, 0.0, 0.0}, Vec {0.0, 1.0 / 3.0, 0.0}}, {0.0, 1.0, 0.0}},
                {{Vec {0.0, 0.0, 0.0}, Vec {0.3, 0.0, 0.0}, Vec {0.0, 0.0, 1.0 / 3.0}}, {-0.6, 0.8, 0.0}}}},
        {"PlaneBounce", 7, {3.0, 3.0, 0.0}, {1.0, 0.0, 0.0}, Constants(0.5, 1.5), 0.2, 8, {0.2f, 0.8f, 1.0f, 1.0f}, 2, 0.5, 0.6, 0.1, {}},
        // Born behind its plane and moving away from it: still a collision, which puts the particle
        // on the plane's open side, from where it bounces as the others do.
        {"PlaneBehind", 11, {4.5, -2.5, 0.0}, {0.6, -0.8, 0.0}, Constants(0.5, 1.5), 0.2, 8, {1.0f, 0.3f, 0.6f, 1.0f}, 2, -1.5, 0.6, 0.1, {}},
    };
}

std::string CollisionTable(const std::vector<OracleSystem>& systems)
{
    std::ostringstream out;
    out.precision(17);
    out << "camera " << kCollisionCamera << "\n";
    out << "gravity " << kCollisionGravity[0] << " " << kCollisionGravity[1] << " " << kCollisionGravity[2] << "\n";
    out << "updates " << kCollisionUpdates << "\n";
    out << "box pos=" << kBox.center[0] << " " << kBox.center[1] << " " << kBox.center[2] << " size=" << 2 * kBox.half[0] << " "
        << 2 * kBox.half[1] << " " << 2 * kBox.half[2] << " rotz=" << kBox.degrees << "\n";
    for (const OracleSystem& s : systems)
    {
        out << "system " << s.name << " seed=" << s.seed << " pos=" << s.position[0] << " " << s.position[1] << " " << s.position[2]
            << " dir=" << s.direction[0] << " " << s.direction[1] << " " << s.direction[2] << "\n";
        out << "  lifetime constant 5\n  speed " << s.speed.Text() << "\n  size constant " << s.size << "\n";
        out << "  gravity constant 1\n  rate constant 0\n  burst 0 " << s.count << " 1 0.01\n";
        out << "  color color " << s.color[0] << " " << s.color[1] << " " << s.color[2] << " " << s.color[3] << "\n";
        for (const OracleTriangle& triangle : s.mesh)
        {
            out << "  mesh";
            for (const Vec& corner : triangle.corners)
                out << " " << corner[0] << " " << corner[1] << " " << corner[2];
            out << " normal=" << triangle.normal[0] << " " << triangle.normal[1] << " " << triangle.normal[2] << "\n";
        }
        if (s.collision == 1)
            out << "  collision world bounce=" << s.bounce << " dampen=" << s.dampen << "\n";
        else
            out << "  collision plane pos=" << s.position[0] << " " << s.planeY << " " << s.position[2] << " bounce=" << s.bounce
                << " dampen=" << s.dampen << "\n";
        out << "end\n";
    }
    return out.str();
}

uint8_t Byte(float channel)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, channel)) * 255.0f + 0.5f);
}

// The records, and how many particles met a surface at least once (so that the scene is known to
// test the collisions, not only the fall).
std::string CollisionRecords(const std::vector<OracleSystem>& systems, std::vector<size_t>& bounced)
{
    std::string out = std::string("ps camera ") + kCollisionCamera + "\n";
    char line[512];
    for (const OracleSystem& s : systems)
    {
        const std::vector<OracleParticle> particles = SimulateCollisions(s, kBox);
        size_t up = 0;
        for (size_t i = 0; i < particles.size(); ++i)
        {
            const OracleParticle& p = particles[i];
            // Without a surface every particle would still be falling.
            up += p.velocity[1] > -6.0 * kCollisionStep * (kCollisionUpdates - 1) + 1e-3 ? 1 : 0;
            std::snprintf(line, sizeof(line),
                "ps particle %s %zu pos=%.17g %.17g %.17g vel=%.17g %.17g %.17g size=%.17g rot=0 color=%d %d %d %d sizeY=%.17g\n",
                s.name.c_str(), i, p.position[0], p.position[1], p.position[2], p.velocity[0], p.velocity[1], p.velocity[2], s.size,
                Byte(s.color[0]), Byte(s.color[1]), Byte(s.color[2]), Byte(s.color[3]), s.size);
            out += line;
        }
        bounced.push_back(up);
        std::snprintf(line, sizeof(line), "ps renderer %s count=%zu mode=Billboard lengthScale=1 velocityScale=0 shader=Test/ParticleUnlit\n",
            s.name.c_str(), particles.size());
        out += line;
    }
    return out;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class GfxSceneParticleCollisionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/QueltParticleCollisionXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_Folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string m_Folder;
};
} // namespace

TEST_F(GfxSceneParticleCollisionTest, SystemsMeetingABoxAndAPlaneGiveTheOraclesParticlesAndPictureOnGLAndVulkan)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::vector<OracleSystem> systems = CollisionSystems();
    std::vector<size_t> bounced;
    std::string records;
    ASSERT_NO_THROW(records = CollisionRecords(systems, bounced));
    for (size_t s = 0; s < systems.size(); ++s)
        ASSERT_EQ(bounced[s], size_t(systems[s].count)) << systems[s].name << ": every particle meets its surface";
    const std::string setUp = Write("setup.txt", CollisionTable(systems));
    const std::string expected = Write("expected.txt", records);
    const std::string arguments = "--size 640x480 --table " + setUp + " --particles " + expected;
    std::string directReadBack;
    ComparedImage directFrame;
    for (const char* device : {"--device glcore --threading direct", "--device glcore --threading mt", "--device vulkan --window 640x480"})
    {
        SCOPED_TRACE(device);
        const GfxSceneRun run = RunGfxScene("particles", std::string(device) + " " + arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find("particles: the read-back equals the expected records"), std::string::npos) << run.Report();
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
        if (std::string(device).find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            RemoveGfxSceneRun(run);
            continue;
        }
        const std::string readBack = ReadWhole(run.folder + "/readback.txt");
        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        RemoveGfxSceneRun(run);
        if (directFrame.rgba.empty())
        {
            directFrame = frame;
            directReadBack = readBack;
            continue;
        }
        EXPECT_TRUE(frame.rgba == directFrame.rgba) << "the threaded device's frame differs from the direct one's";
        EXPECT_EQ(readBack, directReadBack);
    }
}

TEST_F(GfxSceneParticleCollisionTest, ABadColliderLineIsRefusedWithItsLine)
{
    const std::string records = Write("expected.txt", std::string("ps camera ") + kCollisionCamera + "\n");
    const std::string camera = std::string("camera ") + kCollisionCamera + "\n";
    const std::string system = "system A seed=1 pos=0 0 0 dir=0 0 1\n";
    const struct
    {
        const char* name;
        std::string table;
        const char* message;
    } rows[] = {
        {"flat-box", camera + "box pos=0 0 0 size=1 0 1 rotz=0\n", "table line 2: a box is"},
        {"box-in-a-system", camera + system + "box pos=0 0 0 size=1 1 1 rotz=0\nend\n", "table line 3: no setting box"},
        {"bounce-past-2", camera + system + "collision world bounce=2.5 dampen=0\nend\n", "table line 3: a collision is"},
        {"negative-dampen", camera + system + "collision plane pos=0 0 0 bounce=1 dampen=-0.1\nend\n", "table line 3: a collision is"},
        {"unknown-collision", camera + system + "collision sphere bounce=1 dampen=0\nend\n", "table line 3: a collision is"},
        {"no-updates", camera + "updates 0\n", "table line 2: the updates are"},
        {"mesh-short", camera + system + "mesh 0 0 0 1 0 0 0 1 normal=0 0 1\nend\n", "table line 3: a mesh triangle is"},
        {"part-update", camera + "updates 2.5\n", "table line 2: the updates are"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string table = Write(std::string(row.name) + ".txt", row.table);
        const GfxSceneRun run = RunGfxScene("particles", "--device glcore --size 64x48 --table " + table + " --particles " + records);
        EXPECT_NE(run.status, 0) << run.Report();
        EXPECT_NE(run.log.find(std::string("particles: ") + row.message), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
}
