// The "particles" scene given a set-up table (--table SETUP --particles EXPECTED): three systems
// built by the engine from the table, stepped 60 times by 1/60 s and drawn as billboards, against
// this file's own model of them. The model follows the particle system's rules with no engine
// particle code: the emission and start-value generators (xorshift128 seeded by the chain
// x, x·1812433253 + 1, ...; four lanes seeded 367 apart for the start values), the per-particle
// values seeded by the particle's seed plus a constant, the fixed order of the start-value draws,
// the rate accumulator and the spacing of rate particles over the step, bursts and their repeats,
// the gravity of the physics scene times the modifier, and the motion of each step. The clock and
// the emission counting are in single precision as the system keeps them; values and motion in
// double. The harness's read-back must equal the model's records (the counts, positions within
// 1e-4, sizes and rotations within 1e-5, colour bytes exactly), and the frame must match the
// model's quads drawn by the harness's own GL or Vulkan path; the threaded device gives the same
// bytes as the direct one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneParticleModel.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"

namespace
{
using namespace gfx_scene_particle_model;

constexpr int kModelUpdates = 60;

struct ModelBurst
{
    float time;
    int count;
    uint32_t cycles;
    float interval;
};

struct ModelSystem
{
    std::string name;
    uint32_t seed;
    double position[3];
    double direction[3];
    float duration = 5.0f;
    ModelCurve lifetime = Constant(5), speed = Constant(5), size = Constant(1), sizeY = Constant(1), sizeZ = Constant(1);
    ModelCurve rotation = Constant(0), rotationX = Constant(0), rotationY = Constant(0), gravity = Constant(0);
    float rate = 10.0f;
    bool size3D = false, rotation3D = false, twoColors = false, twoGradients = false;
    float minColor[4] = {1, 1, 1, 1}, maxColor[4] = {1, 1, 1, 1};
    // The lower gradient from [0] at time 0 to [1] at 1, the upper from [2] to [3].
    float gradients[4][4] = {};
    std::vector<ModelBurst> bursts;
};

struct ModelParticle
{
    double position[3];
    double velocity[3];
    double size;
    double sizeY;
    double rotation;
    uint8_t color[4];
};

uint8_t ToByte(float channel)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, channel)) * 255.0f + 0.5f);
}

// A blend gradient of two keys at times 0 and 1 (as 16-bit fractions, 0 and 65535) at time t, in 8 bits.
void GradientBytes(const float from[4], const float to[4], float t, uint8_t out[4])
{
    const float at = std::min(65535.0f, std::max(0.0f, t * 65535.0f));
    const float f = std::min(1.0f, at / std::max(65535.0f, 0.000001f));
    for (int c = 0; c < 3; ++c)
        out[c] = ToByte(from[c] + (to[c] - from[c]) * f);
    out[3] = 255;
}

// The bursts of the window [t0, t1): first firings in [t0, t1), one repeat at most in (t0, t1].
int ModelBursts(const ModelSystem& system, float t0, float t1)
{
    int sum = 0;
    for (const ModelBurst& burst : system.bursts)
    {
        if (t0 <= burst.time && burst.time < t1)
        {
            sum += burst.count;
            continue;
        }
        if (burst.cycles == 1 || !(burst.time < t0))
            continue;
        const float f = (t0 - burst.time) / burst.interval;
        if (burst.cycles != 0 && !(float(burst.cycles - 1) > f))
            continue;
        if (int32_t((t1 - burst.time) / burst.interval) > int32_t(f))
            sum += burst.count;
    }
    return sum;
}

// The system's storage after the updates, in storage order.
std::vector<ModelParticle> SimulateModel(const ModelSystem& system, const double gravity[3])
{
    const float step = 1.0f / 60.0f;
    ModelRandom emission(system.seed);
    ModelRandom lanes[4] = {ModelRandom(system.seed), ModelRandom(system.seed + 367u), ModelRandom(system.seed + 734u),
        ModelRandom(system.seed + 1101u)};
    float accumulator = 0.0f;
    float spacing = 0.0f;
    float time = 0.0f;
    std::vector<ModelParticle> particles;
    std::vector<uint32_t> seeds;
    // The modifier's change of velocity over `dt` at normalized time t for the particle of that seed.
    const auto fall = [&](double t, uint32_t seed, double dt, double* velocity) {
        const bool random = system.gravity.mode == ModelCurve::kCurves || system.gravity.mode == ModelCurve::kConstants;
        const double m = system.gravity.Evaluate(t, random ? ParticleValue(seed, kModelGravityKey) : 1.0);
        if (system.gravity.mode == ModelCurve::kConstant && m == 0.0)
            return;
        for (int k = 0; k < 3; ++k)
            velocity[k] += gravity[k] * m * dt;
    };
    for (int update = 0; update < kModelUpdates; ++update)
    {
        const float previous = time;
        time += step;
        const double now = double(time) / system.duration;
        for (size_t i = 0; i < particles.size(); ++i)
        {
            fall(now, seeds[i], step, particles[i].velocity);
            for (int k = 0; k < 3; ++k)
                particles[i].position[k] += particles[i].velocity[k] * step;
        }

        // Emission over the window [previous, time].
        (void)emission.NextFloat();
        const float amount = std::max(0.0f, system.rate) * (time - previous);
        const int bursts = ModelBursts(system, previous, time);
        accumulator += amount;
        const uint64_t rated = uint64_t(accumulator);
        accumulator -= float(rated);
        spacing = amount >= 0.0001f ? 1.0f / amount : 1.0f;
        const size_t count = size_t(rated) + size_t(bursts);
        const double t = double(time) / system.duration;
        for (size_t block = 0; block < count; block += 4)
        {
            float draws[4][9];
            uint32_t words[4];
            // lifetime, seed, size x [y z], rotation z [x y], colour: one draw of all four lanes each.
            int column = 0;
            const auto draw = [&](bool asWord) {
                for (int lane = 0; lane < 4; ++lane)
                {
                    const uint32_t word = lanes[lane].Next();
                    if (asWord)
                        words[lane] = word;
                    draws[lane][column] = ModelRandom::ToFloat(word);
                }
                ++column;
            };
            draw(false);  // 0 lifetime
            draw(true);   // 1 seed
            draw(false);  // 2 size x
            if (system.size3D)
            {
                draw(false);  // 3 size y
                draw(false);  // 4 size z
            }
            const int rotationColumn = column;
            draw(false);
            if (system.rotation3D)
            {
                draw(false);
                draw(false);
            }
            const int colorColumn = column;
            draw(false);
            for (size_t lane = 0; lane < 4 && block + lane < count; ++lane)
            {
                const size_t k = block + lane;
                ModelParticle p {};
                const uint32_t seed = words[lane];
                const double sign = 0.0 < ParticleValue(seed, kModelRotationSignKey) ? 1.0 : -1.0;
                p.size = std::max(0.0, system.size.Evaluate(t, draws[lane][2]));
                p.sizeY = system.size3D ? std::max(0.0, system.sizeY.Evaluate(t, draws[lane][3])) : p.size;
                p.rotation = sign * system.rotation.Evaluate(t, draws[lane][rotationColumn]);
                const float r = draws[lane][colorColumn];
                uint8_t lo[4], hi[4];
                for (int c = 0; c < 4; ++c)
                {
                    lo[c] = ToByte(system.minColor[c]);
                    hi[c] = ToByte(system.maxColor[c]);
                }
                if (system.twoGradients)
                {
                    GradientBytes(system.gradients[0], system.gradients[1], float(t), lo);
                    GradientBytes(system.gradients[2], system.gradients[3], float(t), hi);
                }
                const int step8 = int(r * 255.0f);
                for (int c = 0; c < 4; ++c)
                    p.color[c] = system.twoColors || system.twoGradients ? uint8_t((lo[c] + ((step8 * (int(hi[c]) - int(lo[c])) + 128) >> 8)) & 0xFF) : hi[c];
                const double speed = system.speed.Evaluate(t, ParticleValue(seed, kModelStartSpeedKey));
                for (int a = 0; a < 3; ++a)
                    p.velocity[a] = system.direction[a] * speed;
                // Rate particles spread back over the step, the newest first; burst ones at its end.
                const float fraction = k < rated ? std::min(1.0f, std::max(0.0f, (float(k) + accumulator) * spacing)) : 0.0f;
                const double age = double(step * fraction);
                fall(t, seed, age, p.velocity);
                for (int a = 0; a < 3; ++a)
                    p.position[a] = system.position[a] + p.velocity[a] * age;
                particles.push_back(p);
                seeds.push_back(seed);
            }
        }
    }
    return particles;
}

// The scene: three systems apart on the screen, of start values random between two constants and
// between two curves, curves and constants, random colours between two colours and between two
// gradients, 3D sizes and rotations,
// the modifier 0.5 of the physics gravity, rate 40 and three bursts with repeats.
std::vector<ModelSystem> ModelSystems()
{
    std::vector<ModelSystem> systems(3);
    ModelSystem& a = systems[0];
    a.name = "Constants";
    a.seed = 1234;
    std::copy_n(std::begin({-12.0, 6.0, 0.0}), 3, a.position);
    std::copy_n(std::begin({1.0, 0.0, 0.0}), 3, a.direction);
    a.lifetime = Constants(2, 4);
    a.speed = Constants(3, 5);
    a.size = Constants(0.3, 0.6);
    a.rotation = Constants(0, 3);
    a.twoColors = true;
    std::copy_n(std::begin({1.0f, 0.2f, 0.0f, 1.0f}), 4, a.minColor);
    std::copy_n(std::begin({0.2f, 0.6f, 1.0f, 1.0f}), 4, a.maxColor);
    a.gravity = Constant(0.5);
    a.rate = 40;
    // Times off the steps' ends, so that no window starts on a firing by rounding alone.
    a.bursts = {{0.105f, 6, 3, 0.255f}, {0.32f, 4, 2, 0.31f}, {0.61f, 3, 0, 0.17f}};

    ModelSystem& b = systems[1];
    b.name = "Curves";
    b.seed = 77;
    std::copy_n(std::begin({2.0, 6.0, 0.0}), 3, b.position);
    std::copy_n(std::begin({0.6, -0.8, 0.0}), 3, b.direction);
    b.duration = 2.0f;
    b.lifetime = Curve(4, {{0, 0.5}, {1, 1}});
    b.speed = Curves(4, {{0, 0.5}, {1, 1}}, {{0, 1}, {1, 0.75}});
    b.size = Curve(0.5, {{0, 0.4}, {1, 1}});
    b.rotation = Curves(2, {{0, 0}, {1, 1}}, {{0, 1}, {1, -1}});
    b.gravity = Curve(1, {{0, 0.25}, {1, 0.75}});
    b.rate = 30;
    // Over the cycle of 2 s the second lived: halfway along both gradients at the end.
    b.twoGradients = true;
    const float gradients[4][4] = {{1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.4f, 1.0f, 1.0f}, {0.8f, 1.0f, 0.2f, 1.0f}};
    std::memcpy(b.gradients, gradients, sizeof(gradients));

    ModelSystem& c = systems[2];
    c.name = "ThreeD";
    c.seed = 4000000000u;
    std::copy_n(std::begin({-6.0, -8.0, 0.0}), 3, c.position);
    std::copy_n(std::begin({0.0, 1.0, 0.0}), 3, c.direction);
    c.lifetime = Constant(3);
    c.speed = Constants(4, 6);
    c.size = Constants(0.3, 0.7);
    c.size3D = true;
    c.sizeY = Constants(0.1, 0.9);
    c.sizeZ = Curve(1, {{0, 0.2}, {1, 0.4}});
    c.rotation = Curve(1.5, {{0, 1}, {1, 0.5}});
    c.rotation3D = true;
    // Still random, so that each is drawn before the colour, but zero: the reference draws
    // billboards that face the camera.
    c.rotationX = Constants(0, 0);
    c.rotationY = Curves(1, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}});
    c.gravity = Constants(0.2, 0.8);
    c.twoColors = true;
    std::copy_n(std::begin({0.1f, 1.0f, 0.4f, 1.0f}), 4, c.minColor);
    std::copy_n(std::begin({1.0f, 0.3f, 0.9f, 1.0f}), 4, c.maxColor);
    c.rate = 25;
    return systems;
}

const double kModelGravity[3] = {0.0, -6.0, 0.0};
const char* const kModelCamera = "pos=0 0 -20 fov=60 near=0.3 far=100";

std::string ModelTable(const std::vector<ModelSystem>& systems)
{
    std::ostringstream out;
    out.precision(17);
    out << "camera " << kModelCamera << "\n";
    out << "gravity " << kModelGravity[0] << " " << kModelGravity[1] << " " << kModelGravity[2] << "\n";
    for (const ModelSystem& s : systems)
    {
        out << "system " << s.name << " seed=" << s.seed << " pos=" << s.position[0] << " " << s.position[1] << " " << s.position[2]
            << " dir=" << s.direction[0] << " " << s.direction[1] << " " << s.direction[2] << "\n";
        out << "  duration " << s.duration << "\n";
        out << "  lifetime " << s.lifetime.Text() << "\n  speed " << s.speed.Text() << "\n  size " << s.size.Text() << "\n";
        out << "  sizeY " << s.sizeY.Text() << "\n  sizeZ " << s.sizeZ.Text() << "\n  rotation " << s.rotation.Text() << "\n";
        out << "  rotationX " << s.rotationX.Text() << "\n  rotationY " << s.rotationY.Text() << "\n";
        out << "  gravity " << s.gravity.Text() << "\n  rate constant " << s.rate << "\n";
        if (s.size3D)
            out << "  size3D\n";
        if (s.rotation3D)
            out << "  rotation3D\n";
        if (s.twoGradients)
        {
            out << "  color gradients";
            for (const auto& colour : s.gradients)
                for (float v : colour)
                    out << " " << v;
        }
        else
        {
            out << "  color " << (s.twoColors ? "colors" : "color");
            if (s.twoColors)
                for (float v : s.minColor)
                    out << " " << v;
            for (float v : s.maxColor)
                out << " " << v;
        }
        out << "\n";
        for (const ModelBurst& burst : s.bursts)
            out << "  burst " << burst.time << " " << burst.count << " " << burst.cycles << " " << burst.interval << "\n";
        out << "end\n";
    }
    return out.str();
}

std::string ModelRecords(const std::vector<ModelSystem>& systems, std::vector<size_t>& counts)
{
    std::string out = std::string("ps camera ") + kModelCamera + "\n";
    char line[512];
    for (const ModelSystem& s : systems)
    {
        const std::vector<ModelParticle> particles = SimulateModel(s, kModelGravity);
        counts.push_back(particles.size());
        for (size_t i = 0; i < particles.size(); ++i)
        {
            const ModelParticle& p = particles[i];
            std::snprintf(line, sizeof(line), "ps particle %s %zu pos=%.17g %.17g %.17g vel=%.17g %.17g %.17g size=%.17g rot=%.17g color=%d %d %d %d sizeY=%.17g\n",
                s.name.c_str(), i, p.position[0], p.position[1], p.position[2], p.velocity[0], p.velocity[1], p.velocity[2], p.size,
                p.rotation * 180.0 / kModelPi, p.color[0], p.color[1], p.color[2], p.color[3], p.sizeY);
            out += line;
        }
        std::snprintf(line, sizeof(line), "ps renderer %s count=%zu mode=Billboard lengthScale=1 velocityScale=0 shader=Test/ParticleUnlit\n",
            s.name.c_str(), particles.size());
        out += line;
    }
    return out;
}

class GfxSceneParticleTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/QueltParticleTableXXXXXX";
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

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

TEST_F(GfxSceneParticleTableTest, GLAndVulkanSystemsBuiltFromTheTableGiveTheModelsParticlesAndPicture)
{
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && display[0] != '\0') << "Run the scene tests through scripts/with-xserver.sh.";
    const std::vector<ModelSystem> systems = ModelSystems();
    std::vector<size_t> counts;
    const std::string setUp = Write("setup.txt", ModelTable(systems));
    const std::string expected = Write("expected.txt", ModelRecords(systems, counts));
    const std::string arguments = "--size 640x480 --table " + setUp + " --particles " + expected;
    std::string directReadBack;
    ComparedImage directFrame;
    for (const char* device : {"--device glcore --threading direct", "--device glcore --threading mt", "--device vulkan --window 640x480"})
    {
        SCOPED_TRACE(device);
        const GfxSceneRun run = RunGfxScene("particles", std::string(device) + " " + arguments);
        ASSERT_EQ(run.status, 0) << run.Report();
        for (size_t s = 0; s < systems.size(); ++s)
            EXPECT_NE(run.log.find("particles: " + systems[s].name + " holds " + std::to_string(counts[s]) + " particles"), std::string::npos)
                << run.Report();
        EXPECT_NE(run.log.find("particles: the read-back equals the expected records"), std::string::npos) << run.Report();
        EXPECT_EQ(run.log.find("Physics Module is stripped"), std::string::npos) << "the physics module's gravity was not used";
        ASSERT_NO_FATAL_FAILURE(ExpectGfxSceneFrameMatchesOutsideEdges(run));
        if (std::string(device).find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
            EXPECT_EQ(run.log.find("VULKAN DEBUG:"), std::string::npos) << run.Report();
            RemoveGfxSceneRun(run);
            continue;
        }
        const std::string readBack = ReadText(run.folder + "/readback.txt");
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

TEST_F(GfxSceneParticleTableTest, ABadTableIsRefusedWithItsLine)
{
    const std::string records = Write("expected.txt", std::string("ps camera ") + kModelCamera + "\n");
    const std::string good = std::string("camera ") + kModelCamera + "\nsystem A seed=1 pos=0 0 0 dir=0 0 1\n";
    const struct
    {
        const char* name;
        std::string table;
        const char* message;
    } rows[] = {
        {"no-camera", "system A seed=1 pos=0 0 0 dir=0 0 1\nend\n", "table line 1: the camera line comes first"},
        {"camera-clip", "camera pos=0 0 -20 fov=60 near=5 far=5\n", "table line 1: a camera is"},
        {"no-end", good, "the system A has no end line"},
        {"second-system", good + "end\nsystem A seed=2 pos=0 0 0 dir=0 0 1\nend\n", "table line 4: a second system A"},
        {"not-unit", std::string("camera ") + kModelCamera + "\nsystem A seed=1 pos=0 0 0 dir=0 0 2\nend\n",
            "table line 2: a seed is a whole number below 2^32 and a direction has unit length"},
        {"seed-too-large", std::string("camera ") + kModelCamera + "\nsystem A seed=4294967296 pos=0 0 0 dir=0 0 1\nend\n",
            "table line 2: a seed is a whole number"},
        {"not-a-number", good + "lifetime constant nan\nend\n", "table line 3: a value is lifetime"},
        {"huge", good + "speed constants 1 1e300\nend\n", "table line 3: a value is speed"},
        {"one-key", good + "size curve 1 0 1\nend\n", "table line 3: a value is size"},
        {"keys-out-of-order", good + "size curve 1 0.5 1 0.2 2\nend\n", "table line 3: a value is size"},
        {"lower-keys-past-the-end", good + "rotation curves 1 3 0 0 1 1\nend\n", "table line 3: a value is rotation"},
        {"short-duration", good + "duration 0.05\nend\n", "table line 3: a duration is duration D of at least 0.1"},
        {"ninth-burst", good +
                "burst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\n"
                "burst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nburst 0.1 1 1 0.1\nend\n",
            "table line 11: a burst is"},
        {"negative-burst", good + "burst 0.1 -3 1 0.1\nend\n", "table line 3: a burst is"},
        {"colour-shape", good + "color colors 1 1 1 1\nend\n", "table line 3: a colour is"},
        {"gradient-colour", good + "color gradients 1 1 1 1 1 1 1 1 1 1 1 1 1 inf 1 1\nend\n", "table line 3: two gradients are"},
        {"unknown-setting", good + "noise 1\nend\n", "table line 3: no setting noise"},
        {"outside-a-system", std::string("camera ") + kModelCamera + "\nrate constant 4\n", "table line 2: no setting rate outside a system"},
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
    const GfxSceneRun missing = RunGfxScene("particles", "--device glcore --size 64x48 --table " + m_Folder + "/none.txt --particles " + records);
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.log.find("particles: cannot read the set-up table"), std::string::npos) << missing.Report();
    RemoveGfxSceneRun(missing);
}
