// The terrain level drawn by the build's player in a 640 x 480 window of the test X server, on
// OpenGL and on Vulkan (validation layer on), both exiting 0 with the screenshot the level's
// script asks for in its thirtieth frame. Each screenshot is checked against what the test works
// out itself from the level's numbers, in double and without the engine: at 40 probe pixels the
// splat colour is the alphamap blend at the point where the pixel's ray meets the analytic
// surface; every tree the camera sees shows the mesh colour (nearer than the billboard distance)
// or the billboard colour (beyond it) around its projected position, and none beyond the tree
// distance; grass shows inside the detail distance and nowhere beyond it. The two devices' frames
// agree, and neither log holds the terrain engine's complaints. Half a second later the wind has
// swayed the mesh trees, and nothing else has changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Math/Geometry/Vector3d.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/ShaderFixtures/TerrainEngineFixtureShaders.h"

namespace
{
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;
constexpr double kFieldOfViewDegrees = 60.0;
constexpr double kTerrainSide = kSampleGameTerrainSize[0];
constexpr double kTerrainHeightScale = kSampleGameTerrainSize[1];
// Splat probes: the blend of unlit solid layers, rounded once per pass.
constexpr int kSplatTolerance = 3;
constexpr int kProbeCount = 40;
// A drawn tree or tuft: its colour exactly, up to the devices' rounding.
constexpr int kSolidTolerance = 4;
constexpr int kDeviceTolerance = 2;
constexpr int kDeviceDifferingPixels = 32;
// Distances closer than this to a limit are not judged: the engine measures in float.
constexpr double kDistanceMargin = 2.0;
// Tufts stand at most 0.4 above the ground, seen from at least 20 degrees above: their pixels'
// rays meet the ground at most this much farther than the tuft.
constexpr double kGrassReach = 3.0;

const char* const kAbsentTerrainMessages[] = {"Unable to find shaders used for the terrain engine", "Tree removed",
    "Detail removed", "different heightmap resolution"};


// The camera: right along world x, forward (0, -sin, cos), up (0, cos, sin) for its pitch.
struct TerrainCamera
{
    Vector3d position {kSampleGameTerrainCameraPosition[0], kSampleGameTerrainCameraPosition[1], kSampleGameTerrainCameraPosition[2]};
    double pitch = kSampleGameTerrainCameraPitchDegrees * M_PI / 180.0;
    double tanHalf = std::tan(0.5 * kFieldOfViewDegrees * M_PI / 180.0);
    double aspect = double(kFrameWidth) / double(kFrameHeight);

    Vector3d Forward() const { return {0.0, -std::sin(pitch), std::cos(pitch)}; }
    Vector3d Up() const { return {0.0, std::cos(pitch), std::sin(pitch)}; }
    // The unit ray through the centre of pixel (column, row from the top).
    Vector3d Ray(double column, double row) const
    {
        const double x = ((column + 0.5) / kFrameWidth * 2.0 - 1.0) * tanHalf * aspect;
        const double y = (1.0 - (row + 0.5) / kFrameHeight * 2.0) * tanHalf;
        const Vector3d ray = Forward() + Vector3d {1.0, 0.0, 0.0} * x + Up() * y;
        return ray * (1.0 / Vector3dMagnitude(ray));
    }
    // Pixel coordinates of a point (false behind the camera).
    bool Project(const Vector3d& point, double& column, double& row) const
    {
        const Vector3d d = point - position;
        const double forward = Vector3dDot(d, Forward());
        if (forward <= 0.3)
            return false;
        column = (d.x / (forward * tanHalf * aspect) + 1.0) * 0.5 * kFrameWidth - 0.5;
        row = (1.0 - Vector3dDot(d, Up()) / (forward * tanHalf)) * 0.5 * kFrameHeight - 0.5;
        return true;
    }
};

// The analytic surface in world units; false outside the terrain.
bool SurfaceHeight(double x, double z, double& height)
{
    const double u = (x - kSampleGameTerrainPosition[0]) / kTerrainSide;
    const double v = (z - kSampleGameTerrainPosition[2]) / kTerrainSide;
    if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0)
        return false;
    height = kSampleGameTerrainPosition[1] + kTerrainHeightScale * SampleGameTerrainSurface(u, v);
    return true;
}

// The distance along the ray to the surface, or -1 when the ray leaves the terrain first.
double HitSurface(const TerrainCamera& camera, const Vector3d& ray, double limit = 600.0)
{
    double previous = 0.0;
    for (double t = 0.25; t < limit; t += 0.25)
    {
        const Vector3d p = camera.position + ray * t;
        double height = 0.0;
        if (!SurfaceHeight(p.x, p.z, height))
        {
            if (p.y < kSampleGameTerrainPosition[1])
                return -1.0;
            previous = t;
            continue;
        }
        if (p.y <= height)
        {
            double low = previous, high = t;
            for (int i = 0; i < 40; ++i)
            {
                const double mid = 0.5 * (low + high);
                const Vector3d q = camera.position + ray * mid;
                double h = 0.0;
                if (SurfaceHeight(q.x, q.z, h) && q.y <= h)
                    high = mid;
                else
                    low = mid;
            }
            return high;
        }
        previous = t;
    }
    return -1.0;
}

// The layers' weights as the alphamaps store them (bytes), sampled bilinearly between texel
// centres with the edges clamped, and the blend of the layer colours.
std::array<double, 3> SplatColour(double u, double v)
{
    const int side = kSampleGameTerrainAlphamapResolution;
    const auto weightsAt = [&](int x, int y, double out[kSampleGameTerrainLayers]) {
        float w[kSampleGameTerrainLayers];
        SampleGameTerrainSplatWeights(std::clamp(x, 0, side - 1), std::clamp(y, 0, side - 1), w);
        for (size_t k = 0; k < kSampleGameTerrainLayers; ++k)
            out[k] = std::round(double(w[k]) * 255.0) / 255.0;
    };
    const double gx = u * side - 0.5, gz = v * side - 0.5;
    const int x0 = int(std::floor(gx)), z0 = int(std::floor(gz));
    const double fx = gx - x0, fz = gz - z0;
    double w00[kSampleGameTerrainLayers], w10[kSampleGameTerrainLayers], w01[kSampleGameTerrainLayers], w11[kSampleGameTerrainLayers];
    weightsAt(x0, z0, w00);
    weightsAt(x0 + 1, z0, w10);
    weightsAt(x0, z0 + 1, w01);
    weightsAt(x0 + 1, z0 + 1, w11);
    std::array<double, 3> colour {};
    for (size_t k = 0; k < kSampleGameTerrainLayers; ++k)
    {
        const double w = (w00[k] * (1 - fx) + w10[k] * fx) * (1 - fz) + (w01[k] * (1 - fx) + w11[k] * fx) * fz;
        for (int c = 0; c < 3; ++c)
            colour[size_t(c)] += w * kSampleGameTerrainLayerColors[k][c];
    }
    return colour;
}

// The blend where the ray through a pixel meets the ground at distance t.
std::array<double, 3> GroundColour(const TerrainCamera& camera, int column, int row, double t)
{
    const Vector3d hit = camera.position + camera.Ray(column, row) * t;
    return SplatColour((hit.x - kSampleGameTerrainPosition[0]) / kTerrainSide, (hit.z - kSampleGameTerrainPosition[2]) / kTerrainSide);
}

bool Near(const uint8_t* pixel, const uint8_t* rgb, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(rgb[c])) > tolerance)
            return false;
    return true;
}

enum class TreeKind
{
    kMesh,
    kBillboard,
    kNone,
    kUnjudged,
};

struct ExpectedTree
{
    int index = 0;
    TreeKind kind = TreeKind::kUnjudged;
    double column = 0.0, row = 0.0, radius = 0.0;
};

// The trees the camera sees unhidden by the ground, with what each must show.
std::vector<ExpectedTree> ExpectedTrees(const TerrainCamera& camera)
{
    std::vector<ExpectedTree> trees;
    for (int i = 0; i < kSampleGameTerrainTrees; ++i)
    {
        float position[3];
        float width = 0.0f, height = 0.0f;
        SampleGameTerrainTreePlacement(i, position, width, height);
        Vector3d base {kSampleGameTerrainPosition[0] + kTerrainSide * position[0], 0.0, kSampleGameTerrainPosition[2] + kTerrainSide * position[2]};
        if (!SurfaceHeight(base.x, base.z, base.y))
            continue;
        // The unit cube about the base point: its upper half stands out of the ground.
        const Vector3d centre = base + Vector3d {0.0, 0.25 * height, 0.0};
        ExpectedTree tree;
        tree.index = i;
        if (!camera.Project(centre, tree.column, tree.row))
            continue;
        const double distance = Vector3dMagnitude(centre - camera.position);
        tree.radius = std::max(2.0, 0.5 * width / (distance * camera.tanHalf) * 0.5 * kFrameHeight);
        if (tree.column < tree.radius || tree.row < tree.radius || tree.column > kFrameWidth - 1 - tree.radius ||
            tree.row > kFrameHeight - 1 - tree.radius)
            continue;
        // Hidden when the ground rises above the line of sight on the way.
        const Vector3d toTree = (centre - camera.position) * (1.0 / distance);
        const double hit = HitSurface(camera, toTree, distance);
        if (hit > 0.0 && hit < distance - 1.5)
            continue;
        const double across = std::hypot(base.x - camera.position.x, base.z - camera.position.z);
        if (std::abs(across - kSampleGameTerrainBillboardDistance) < kDistanceMargin ||
            std::abs(across - kSampleGameTerrainTreeDistance) < kDistanceMargin)
            tree.kind = TreeKind::kUnjudged;
        else if (across < kSampleGameTerrainBillboardDistance)
            tree.kind = TreeKind::kMesh;
        else if (across < kSampleGameTerrainTreeDistance)
            tree.kind = TreeKind::kBillboard;
        else
            tree.kind = TreeKind::kNone;
        trees.push_back(tree);
    }
    return trees;
}

bool InWindow(const ExpectedTree& tree, int column, int row, double extra)
{
    return std::hypot(column - tree.column, row - tree.row) <= tree.radius + extra;
}

// Every check of one device's screenshot.
void CheckTerrainFrame(const ComparedImage& frame)
{
    const TerrainCamera camera;
    const std::vector<ExpectedTree> trees = ExpectedTrees(camera);

    // The splat probes: pixels on a grid whose rays meet the ground beyond the grass, away from
    // every tree and from the silhouette (the neighbours meet the ground close by as well).
    int probes = 0;
    for (int row = 12; row < kFrameHeight && probes < kProbeCount; row += 20)
        for (int column = 10; column < kFrameWidth && probes < kProbeCount; column += 47)
        {
            const double t = HitSurface(camera, camera.Ray(column, row));
            if (t < 0.0 || t < kSampleGameTerrainDetailDistance + kGrassReach + 4.0)
                continue;
            bool clear = true;
            for (const ExpectedTree& tree : trees)
                clear = clear && !InWindow(tree, column, row, 6.0);
            for (const auto& [dc, dr] : {std::pair {-2, 0}, {2, 0}, {0, -2}, {0, 2}})
            {
                const double near = HitSurface(camera, camera.Ray(column + dc, row + dr));
                clear = clear && near > 0.0 && std::abs(near - t) < 0.05 * t;
            }
            if (!clear)
                continue;
            const std::array<double, 3> expected = GroundColour(camera, column, row, t);
            // The patches stand within a pixel of the surface: the blend must not change by more
            // than the devices' rounding within a pixel.
            bool flat = true;
            for (const auto& [dc, dr] : {std::pair {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
            {
                const std::array<double, 3> beside =
                    GroundColour(camera, column + dc, row + dr, HitSurface(camera, camera.Ray(column + dc, row + dr)));
                for (int c = 0; c < 3; ++c)
                    flat = flat && std::abs(beside[size_t(c)] - expected[size_t(c)]) <= 1.0;
            }
            if (!flat)
                continue;
            const Vector3d hit = camera.position + camera.Ray(column, row) * t;
            const uint8_t* pixel = frame.Pixel(uint32_t(column), uint32_t(row));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(int(pixel[c]), expected[size_t(c)], kSplatTolerance)
                    << "the splat probe at (" << column << ", " << row << "), ground (" << hit.x << ", " << hit.z << "), channel " << c;
            ++probes;
        }
    EXPECT_EQ(probes, kProbeCount) << "too few pixels show the ground beyond the grass";

    // Each judged tree's window shows its colour, or (beyond the tree distance) no tree colour
    // unless a drawn tree's window overlaps it.
    int meshes = 0, billboards = 0, absent = 0;
    for (const ExpectedTree& tree : trees)
    {
        if (tree.kind == TreeKind::kUnjudged)
            continue;
        int mesh = 0, billboard = 0;
        for (int row = int(tree.row - tree.radius); row <= int(tree.row + tree.radius + 1); ++row)
            for (int column = int(tree.column - tree.radius); column <= int(tree.column + tree.radius + 1); ++column)
            {
                if (!InWindow(tree, column, row, 1.0))
                    continue;
                const uint8_t* pixel = frame.Pixel(uint32_t(column), uint32_t(row));
                mesh += Near(pixel, kSampleGameTerrainMeshTreeColor, kSolidTolerance);
                billboard += Near(pixel, kSampleGameTerrainBillboardColor, kSolidTolerance);
            }
        const std::string what = "tree " + std::to_string(tree.index) + " at (" + std::to_string(int(tree.column)) + ", " +
            std::to_string(int(tree.row)) + ")";
        if (tree.kind == TreeKind::kMesh)
        {
            EXPECT_GT(mesh, 0) << what << " shows no mesh colour";
            EXPECT_EQ(billboard, 0) << what << " is drawn as a billboard inside the billboard distance";
            ++meshes;
        }
        else if (tree.kind == TreeKind::kBillboard)
        {
            EXPECT_GT(billboard, 0) << what << " shows no billboard colour";
            EXPECT_EQ(mesh, 0) << what << " is drawn as a mesh beyond the billboard distance";
            ++billboards;
        }
        else
        {
            const bool overlapped = std::any_of(trees.begin(), trees.end(), [&](const ExpectedTree& other) {
                return other.kind != TreeKind::kNone && std::hypot(other.column - tree.column, other.row - tree.row) <
                    other.radius + tree.radius + 2.0;
            });
            if (!overlapped)
            {
                EXPECT_EQ(mesh + billboard, 0) << what << " is drawn beyond the tree distance";
            }
            ++absent;
        }
    }
    EXPECT_GT(meshes, 0) << "the view holds no mesh tree to judge";
    EXPECT_GT(billboards, 0) << "the view holds no billboard to judge";
    EXPECT_GT(absent, 0) << "the view holds no tree beyond the tree distance";

    // Grass: inside the detail distance and nowhere beyond it (a tuft's ray meets the ground just
    // behind the tuft).
    int inside = 0, beyond = 0;
    for (int row = 0; row < kFrameHeight; ++row)
        for (int column = 0; column < kFrameWidth; ++column)
        {
            if (!Near(frame.Pixel(uint32_t(column), uint32_t(row)), kTerrainFixtureGrassColor, kSolidTolerance))
                continue;
            const double t = HitSurface(camera, camera.Ray(column, row));
            if (t < 0.0 || t > kSampleGameTerrainDetailDistance + kGrassReach)
            {
                if (beyond++ < 5)
                    ADD_FAILURE() << "grass at (" << column << ", " << row << ") beyond the detail distance (ground at " << t << ")";
            }
            else
                ++inside;
        }
    EXPECT_EQ(beyond, 0);
    EXPECT_GT(inside, 1000) << "too little grass inside the detail distance";
}

// The later screenshot differs from the first only around the trees the wind bends (the mesh
// trees, on screen or partly off it), and somewhere there.
void CheckWindFrames(const ComparedImage& first, const ComparedImage& later)
{
    const TerrainCamera camera;
    std::vector<ExpectedTree> swaying;
    for (int i = 0; i < kSampleGameTerrainTrees; ++i)
    {
        float position[3];
        float width = 0.0f, height = 0.0f;
        SampleGameTerrainTreePlacement(i, position, width, height);
        Vector3d base {kSampleGameTerrainPosition[0] + kTerrainSide * position[0], 0.0, kSampleGameTerrainPosition[2] + kTerrainSide * position[2]};
        if (!SurfaceHeight(base.x, base.z, base.y) ||
            std::hypot(base.x - camera.position.x, base.z - camera.position.z) > kSampleGameTerrainBillboardDistance + kDistanceMargin)
            continue;
        ExpectedTree tree;
        tree.index = i;
        const Vector3d centre = base + Vector3d {0.0, 0.25 * height, 0.0};
        if (!camera.Project(centre, tree.column, tree.row))
            continue;
        // The upper half and a half-width to either side, bent by up to a quarter turn.
        tree.radius = (0.5 * height + 0.5 * width) / (Vector3dMagnitude(centre - camera.position) * camera.tanHalf) * 0.5 * kFrameHeight + 3.0;
        swaying.push_back(tree);
    }
    ASSERT_FALSE(swaying.empty());
    int moved = 0, elsewhere = 0;
    for (int row = 0; row < kFrameHeight; ++row)
        for (int column = 0; column < kFrameWidth; ++column)
        {
            if (Near(first.Pixel(uint32_t(column), uint32_t(row)), later.Pixel(uint32_t(column), uint32_t(row)), kDeviceTolerance))
                continue;
            const bool inTree = std::any_of(
                swaying.begin(), swaying.end(), [&](const ExpectedTree& tree) { return InWindow(tree, column, row, 0.0); });
            if (inTree)
                ++moved;
            else if (elsewhere++ < 5)
                ADD_FAILURE() << "(" << column << ", " << row << ") changed outside every swaying tree";
        }
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GT(moved, 0) << "the wind moved no tree in half a second";
}

struct TerrainRun
{
    ComparedImage frame;
    ComparedImage later;
};

class SampleTerrainFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltTerrainFrame"));
        EnsureAllClassesRegistered();
        if (!FileSystemExists())
        {
            CreateFileSystem();
            m_MadeFileSystem = true;
        }
        SampleGameOptions options;
        options.withScripts = true;
        options.withTerrain = true;
        std::string error;
        ASSERT_TRUE(WriteSampleGame(m_Frames.Path() + "/game", options, &error)) << error;
    }
    void TearDown() override
    {
        if (m_MadeFileSystem)
            DestroyFileSystem();
    }

    // One device's run in a folder of its own, its screenshot read.
    void Run(const std::string& name, const std::vector<std::string>& arguments, bool vulkan, TerrainRun& result)
    {
        WindowedPlayerOptions options;
        options.deviceArguments = arguments;
        options.vulkan = vulkan;
        const PlayerFrameRun run = m_Frames.RunPlayer(name, m_Frames.Path() + "/game", options);
        ASSERT_EQ(run.status, 0) << name << "\n" << run.Report();
        EXPECT_NE(run.log.find("TerrainLevel quits at frame "), std::string::npos) << run.log;
        for (const char* message : kAbsentTerrainMessages)
            EXPECT_EQ(run.log.find(message), std::string::npos) << name << ": " << message;
        ASSERT_TRUE(run.ReadScreenshot(kSampleGameTerrainScreenshotName, uint32_t(kFrameWidth), uint32_t(kFrameHeight), result.frame)) << name;
        ASSERT_TRUE(run.ReadScreenshot(kSampleGameTerrainLaterScreenshotName, uint32_t(kFrameWidth), uint32_t(kFrameHeight), result.later)) << name;
    }

    PlayerFrameFolder m_Frames;
    bool m_MadeFileSystem = false;
};
} // namespace

TEST_F(SampleTerrainFrameTest, BothDevicesDrawTheSplatsTreesAndGrassWhereTheLevelsNumbersPutThemAndTheWindSwaysTheTrees)
{
    TerrainRun gl, vulkan;
    Run("gl", {"-force-glcore"}, false, gl);
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("OpenGL");
        CheckTerrainFrame(gl.frame);
        CheckWindFrames(gl.frame, gl.later);
    }
    Run("vulkan", {"-force-vulkan"}, true, vulkan);
    if (HasFatalFailure())
        return;
    {
        SCOPED_TRACE("Vulkan");
        CheckTerrainFrame(vulkan.frame);
        CheckWindFrames(vulkan.frame, vulkan.later);
    }
    int differing = 0;
    for (uint32_t row = 0; row < uint32_t(kFrameHeight); ++row)
        for (uint32_t column = 0; column < uint32_t(kFrameWidth); ++column)
        {
            const uint8_t* a = gl.frame.Pixel(column, row);
            const uint8_t* b = vulkan.frame.Pixel(column, row);
            if (!Near(a, b, kDeviceTolerance) && differing++ >= kDeviceDifferingPixels)
                ADD_FAILURE() << "OpenGL and Vulkan differ at (" << column << ", " << row << "): (" << int(a[0]) << ", " << int(a[1])
                              << ", " << int(a[2]) << ") against (" << int(b[0]) << ", " << int(b[1]) << ", " << int(b[2]) << ")";
        }
    // Coincident depths (a tuft against a tree or the ground) may resolve either way on the two
    // rasterisers: a handful of pixels, no more.
    EXPECT_LE(differing, kDeviceDifferingPixels);
}
