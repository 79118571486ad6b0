#include "Tests/SampleGame/Tests/SampleTerrainFrameReference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "Runtime/Math/Geometry/Vector3d.h"
#include "Tests/SampleGame/SampleGame.h"
#include "Tests/ShaderFixtures/TerrainEngineFixtureShaders.h"

namespace
{
constexpr int kFrameWidth = kSampleTerrainFrameWidth;
constexpr int kFrameHeight = kSampleTerrainFrameHeight;
constexpr double kFieldOfViewDegrees = 60.0;
constexpr double kTerrainSide = kSampleGameTerrainSize[0];
constexpr double kTerrainHeightScale = kSampleGameTerrainSize[1];
// Splat probes: the blend of unlit solid layers, rounded once per pass.
constexpr int kSplatTolerance = 3;
constexpr int kProbeCount = 40;
// A drawn tree or tuft: its colour exactly, up to the devices' rounding.
constexpr int kSolidTolerance = 4;
// Distances closer than this to a limit are not judged: the engine measures in float.
constexpr double kDistanceMargin = 2.0;
// Tufts stand at most 0.4 above the ground, seen from at least 20 degrees above: their pixels'
// rays meet the ground at most this much farther than the tuft.
constexpr double kGrassReach = 3.0;
// Neighbouring pixels of the ground differ by far less than this in any channel (the steepest
// blend, near the far edge, changes by 11 a row); a tree's, a tuft's or the terrain's outline by
// far more.
constexpr int kEdgeJump = 32;
// The patch renderer's finest patches span 16 cells of the heightmap, so every patch border, of
// whatever level, lies on this grid of the ground.
constexpr double kPatchSide = kTerrainSide * 16.0 / double(kSampleGameTerrainResolution - 1);
// Failures of one kind listed before the rest are only counted.
constexpr int kListedFailures = 5;

// Collects a check's failures as text.
class Failures
{
public:
    template <typename... Parts>
    void Add(const Parts&... parts)
    {
        std::ostringstream line;
        (line << ... << parts);
        m_Lines.push_back(line.str());
    }
    std::vector<std::string> Take() { return std::move(m_Lines); }

private:
    std::vector<std::string> m_Lines;
};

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
    // Nothing is hit above the highest the surface reaches: the steps start on their grid below it.
    double start = 0.25;
    if (ray.y < 0.0)
        start = std::max(start, 0.25 * std::floor((camera.position.y - kSampleGameTerrainPosition[1] - kTerrainHeightScale) / -ray.y / 0.25));
    double previous = start - 0.25;
    for (double t = start; t < limit; t += 0.25)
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

// The distance along the ray through the centre of pixel (column, row) to the surface (-1 for a
// miss), for the level's still camera; the frame's pixels are worked out once for every check.
double PixelHit(int column, int row)
{
    static const std::vector<double> hits = [] {
        const TerrainCamera camera;
        std::vector<double> all(size_t(kFrameWidth) * kFrameHeight);
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
                all[size_t(y) * kFrameWidth + size_t(x)] = HitSurface(camera, camera.Ray(x, y));
        return all;
    }();
    if (column >= 0 && row >= 0 && column < kFrameWidth && row < kFrameHeight)
        return hits[size_t(row) * kFrameWidth + size_t(column)];
    const TerrainCamera camera;
    return HitSurface(camera, camera.Ray(column, row));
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

// Where tree i stands on the surface; false when off the terrain.
bool TreeBase(int i, Vector3d& base, double& width, double& height)
{
    float position[3];
    float widthScale = 0.0f, heightScale = 0.0f;
    SampleGameTerrainTreePlacement(i, position, widthScale, heightScale);
    width = widthScale;
    height = heightScale;
    base = {kSampleGameTerrainPosition[0] + kTerrainSide * position[0], 0.0, kSampleGameTerrainPosition[2] + kTerrainSide * position[2]};
    return SurfaceHeight(base.x, base.z, base.y);
}

// The trees the camera sees unhidden by the ground, with what each must show.
std::vector<ExpectedTree> ExpectedTrees(const TerrainCamera& camera)
{
    std::vector<ExpectedTree> trees;
    for (int i = 0; i < kSampleGameTerrainTrees; ++i)
    {
        Vector3d base;
        double width = 0.0, height = 0.0;
        if (!TreeBase(i, base, width, height))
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

// The mesh trees the wind bends (on screen or partly off it), each with the window it may sway in.
std::vector<ExpectedTree> SwayingTrees(const TerrainCamera& camera)
{
    std::vector<ExpectedTree> swaying;
    for (int i = 0; i < kSampleGameTerrainTrees; ++i)
    {
        Vector3d base;
        double width = 0.0, height = 0.0;
        if (!TreeBase(i, base, width, height) ||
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
    return swaying;
}

bool FrameHasLevelSize(const ComparedImage& frame, Failures& failures)
{
    if (frame.width == uint32_t(kFrameWidth) && frame.height == uint32_t(kFrameHeight) &&
        frame.rgba.size() == size_t(kFrameWidth) * kFrameHeight * 4)
        return true;
    failures.Add("the frame is ", frame.width, " x ", frame.height, ", not ", kFrameWidth, " x ", kFrameHeight);
    return false;
}
} // namespace

std::vector<std::string> CheckSampleTerrainFrame(const ComparedImage& frame)
{
    Failures failures;
    if (!FrameHasLevelSize(frame, failures))
        return failures.Take();
    const TerrainCamera camera;
    const std::vector<ExpectedTree> trees = ExpectedTrees(camera);

    // The splat probes: pixels on a grid whose rays meet the ground beyond the grass, away from
    // every tree and from the silhouette (the neighbours meet the ground close by as well).
    int probes = 0;
    for (int row = 12; row < kFrameHeight && probes < kProbeCount; row += 20)
        for (int column = 10; column < kFrameWidth && probes < kProbeCount; column += 47)
        {
            const double t = PixelHit(column, row);
            if (t < 0.0 || t < kSampleGameTerrainDetailDistance + kGrassReach + 4.0)
                continue;
            bool clear = true;
            for (const ExpectedTree& tree : trees)
                clear = clear && !InWindow(tree, column, row, 6.0);
            for (const auto& [dc, dr] : {std::pair {-2, 0}, {2, 0}, {0, -2}, {0, 2}})
            {
                const double near = PixelHit(column + dc, row + dr);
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
                    GroundColour(camera, column + dc, row + dr, PixelHit(column + dc, row + dr));
                for (int c = 0; c < 3; ++c)
                    flat = flat && std::abs(beside[size_t(c)] - expected[size_t(c)]) <= 1.0;
            }
            if (!flat)
                continue;
            const Vector3d hit = camera.position + camera.Ray(column, row) * t;
            const uint8_t* pixel = frame.Pixel(uint32_t(column), uint32_t(row));
            for (int c = 0; c < 3; ++c)
                if (std::abs(double(pixel[c]) - expected[size_t(c)]) > kSplatTolerance)
                    failures.Add("the splat probe at (", column, ", ", row, "), ground (", hit.x, ", ", hit.z, "), channel ", c,
                        " shows ", int(pixel[c]), " for ", expected[size_t(c)]);
            ++probes;
        }
    if (probes != kProbeCount)
        failures.Add("too few pixels show the ground beyond the grass: ", probes, " probes of ", kProbeCount);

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
            if (mesh == 0)
                failures.Add(what, " shows no mesh colour");
            if (billboard != 0)
                failures.Add(what, " is drawn as a billboard inside the billboard distance");
            ++meshes;
        }
        else if (tree.kind == TreeKind::kBillboard)
        {
            if (billboard == 0)
                failures.Add(what, " shows no billboard colour");
            if (mesh != 0)
                failures.Add(what, " is drawn as a mesh beyond the billboard distance");
            ++billboards;
        }
        else
        {
            const bool overlapped = std::any_of(trees.begin(), trees.end(), [&](const ExpectedTree& other) {
                return other.kind != TreeKind::kNone && std::hypot(other.column - tree.column, other.row - tree.row) <
                    other.radius + tree.radius + 2.0;
            });
            if (!overlapped && mesh + billboard != 0)
                failures.Add(what, " is drawn beyond the tree distance");
            ++absent;
        }
    }
    if (meshes == 0)
        failures.Add("the view holds no mesh tree to judge");
    if (billboards == 0)
        failures.Add("the view holds no billboard to judge");
    if (absent == 0)
        failures.Add("the view holds no tree beyond the tree distance");

    // Grass: inside the detail distance and nowhere beyond it (a tuft's ray meets the ground just
    // behind the tuft).
    int inside = 0, beyond = 0;
    for (int row = 0; row < kFrameHeight; ++row)
        for (int column = 0; column < kFrameWidth; ++column)
        {
            if (!Near(frame.Pixel(uint32_t(column), uint32_t(row)), kTerrainFixtureGrassColor, kSolidTolerance))
                continue;
            const double t = PixelHit(column, row);
            if (t < 0.0 || t > kSampleGameTerrainDetailDistance + kGrassReach)
            {
                if (beyond++ < kListedFailures)
                    failures.Add("grass at (", column, ", ", row, ") beyond the detail distance (ground at ", t, ")");
            }
            else
                ++inside;
        }
    if (beyond > kListedFailures)
        failures.Add(beyond, " pixels of grass beyond the detail distance in all");
    if (inside <= 1000)
        failures.Add("too little grass inside the detail distance: ", inside, " pixels");
    return failures.Take();
}

std::vector<uint8_t> SampleTerrainSwayingTreeWindows()
{
    const std::vector<ExpectedTree> swaying = SwayingTrees(TerrainCamera());
    std::vector<uint8_t> windows(size_t(kFrameWidth) * kFrameHeight, 0);
    for (int row = 0; row < kFrameHeight; ++row)
        for (int column = 0; column < kFrameWidth; ++column)
            windows[size_t(row) * kFrameWidth + size_t(column)] = std::any_of(swaying.begin(), swaying.end(),
                [&](const ExpectedTree& tree) { return InWindow(tree, column, row, 0.0); }) ? 255 : 0;
    return windows;
}

std::vector<std::string> CheckSampleTerrainWindFrames(const ComparedImage& first, const ComparedImage& later)
{
    Failures failures;
    if (!FrameHasLevelSize(first, failures) || !FrameHasLevelSize(later, failures))
        return failures.Take();
    if (SwayingTrees(TerrainCamera()).empty())
    {
        failures.Add("the view holds no mesh tree the wind sways");
        return failures.Take();
    }
    const std::vector<uint8_t> windows = SampleTerrainSwayingTreeWindows();
    int moved = 0, elsewhere = 0;
    for (int row = 0; row < kFrameHeight; ++row)
        for (int column = 0; column < kFrameWidth; ++column)
        {
            if (Near(first.Pixel(uint32_t(column), uint32_t(row)), later.Pixel(uint32_t(column), uint32_t(row)), kSampleTerrainDeviceTolerance))
                continue;
            if (windows[size_t(row) * kFrameWidth + size_t(column)] != 0)
                ++moved;
            else if (elsewhere++ < kListedFailures)
                failures.Add("(", column, ", ", row, ") changed outside every swaying tree");
        }
    if (elsewhere > kListedFailures)
        failures.Add(elsewhere, " pixels changed outside every swaying tree in all");
    if (moved == 0)
        failures.Add("the wind moved no tree in half a second");
    return failures.Take();
}

ComparedImage SampleTerrainGroundPicture()
{
    const TerrainCamera camera;
    ComparedImage picture = ComparedImage::Filled(uint32_t(kFrameWidth), uint32_t(kFrameHeight), 0, 0, 0);
    for (int row = 0; row < kFrameHeight; ++row)
        for (int column = 0; column < kFrameWidth; ++column)
        {
            const double t = PixelHit(column, row);
            if (t < 0.0)
                continue;
            const std::array<double, 3> colour = GroundColour(camera, column, row, t);
            uint8_t* pixel = picture.Pixel(uint32_t(column), uint32_t(row));
            for (int c = 0; c < 3; ++c)
                pixel[c] = uint8_t(std::lround(std::clamp(colour[size_t(c)], 0.0, 255.0)));
        }
    return picture;
}

namespace
{
std::vector<uint8_t> OutlineBand(const ComparedImage& frame)
{
    const int width = int(frame.width), height = int(frame.height);
    // The pixels on either side of a jump, then every pixel within one of them.
    std::vector<uint8_t> sides(size_t(width) * size_t(height), 0);
    const auto jumps = [&](int x0, int y0, int x1, int y1) {
        const uint8_t* a = frame.Pixel(uint32_t(x0), uint32_t(y0));
        const uint8_t* b = frame.Pixel(uint32_t(x1), uint32_t(y1));
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a[c]) - int(b[c])) > kEdgeJump)
                return true;
        return false;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (x + 1 < width && jumps(x, y, x + 1, y))
                sides[size_t(y) * width + size_t(x)] = sides[size_t(y) * width + size_t(x + 1)] = 1;
            if (y + 1 < height && jumps(x, y, x, y + 1))
                sides[size_t(y) * width + size_t(x)] = sides[size_t(y + 1) * width + size_t(x)] = 1;
        }
    std::vector<uint8_t> band(sides.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int dy = -1; dy <= 1 && band[size_t(y) * width + size_t(x)] == 0; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int sx = x + dx, sy = y + dy;
                    if (sx >= 0 && sy >= 0 && sx < width && sy < height && sides[size_t(sy) * width + size_t(sx)] != 0)
                    {
                        band[size_t(y) * width + size_t(x)] = 255;
                        break;
                    }
                }
    return band;
}
} // namespace

std::vector<uint8_t> SampleTerrainEdgeBand(const ComparedImage& frame)
{
    // The borders depend on the camera alone: worked out once.
    static const std::vector<uint8_t> borders = SampleTerrainPatchBorderBand();
    std::vector<uint8_t> band = OutlineBand(frame);
    if (band.size() == borders.size())
        for (size_t i = 0; i < band.size(); ++i)
            band[i] = std::max(band[i], borders[i]);
    return band;
}

ComparedImage SampleTerrainEdgeBandImage(const ComparedImage& frame)
{
    const std::vector<uint8_t> band = SampleTerrainEdgeBand(frame);
    ComparedImage image = ComparedImage::Filled(frame.width, frame.height, 0, 0, 0);
    for (size_t i = 0; i < band.size(); ++i)
        image.rgba[4 * i] = image.rgba[4 * i + 1] = image.rgba[4 * i + 2] = band[i];
    return image;
}

std::vector<uint8_t> SampleTerrainPatchBorderBand()
{
    // The patch cell each pixel's ray meets the ground in (-1 for none), then every pixel within
    // one of a pixel in another cell.
    const TerrainCamera camera;
    std::vector<int64_t> cells(size_t(kFrameWidth) * kFrameHeight, -1);
    for (int row = 0; row < kFrameHeight; ++row)
        for (int column = 0; column < kFrameWidth; ++column)
        {
            const double t = PixelHit(column, row);
            if (t < 0.0)
                continue;
            const Vector3d hit = camera.position + camera.Ray(column, row) * t;
            const int64_t cx = int64_t(std::floor((hit.x - kSampleGameTerrainPosition[0]) / kPatchSide));
            const int64_t cz = int64_t(std::floor((hit.z - kSampleGameTerrainPosition[2]) / kPatchSide));
            cells[size_t(row) * kFrameWidth + size_t(column)] = cx * 1024 + cz;
        }
    std::vector<uint8_t> band(cells.size(), 0);
    for (int row = 0; row < kFrameHeight; ++row)
        for (int column = 0; column < kFrameWidth; ++column)
        {
            const int64_t self = cells[size_t(row) * kFrameWidth + size_t(column)];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int x = column + dx, y = row + dy;
                    if (x >= 0 && y >= 0 && x < kFrameWidth && y < kFrameHeight && cells[size_t(y) * kFrameWidth + size_t(x)] != self)
                        band[size_t(row) * kFrameWidth + size_t(column)] = 255;
                }
        }
    return band;
}

std::vector<std::string> CompareSampleTerrainFrames(const ComparedImage& a, const ComparedImage& b,
    const std::vector<uint8_t>& ignored, uint64_t& compared)
{
    Failures failures;
    compared = 0;
    if (!FrameHasLevelSize(a, failures) || !FrameHasLevelSize(b, failures))
        return failures.Take();
    const std::vector<uint8_t> bandA = SampleTerrainEdgeBand(a), bandB = SampleTerrainEdgeBand(b);
    int differing = 0;
    for (uint32_t row = 0; row < uint32_t(kFrameHeight); ++row)
        for (uint32_t column = 0; column < uint32_t(kFrameWidth); ++column)
        {
            const size_t at = size_t(row) * kFrameWidth + column;
            if (bandA[at] != 0 || bandB[at] != 0 || (!ignored.empty() && ignored[at] != 0))
                continue;
            ++compared;
            const uint8_t* pa = a.Pixel(column, row);
            const uint8_t* pb = b.Pixel(column, row);
            if (!Near(pa, pb, kSampleTerrainDeviceTolerance) && differing++ < kListedFailures)
                failures.Add("the frames differ at (", column, ", ", row, "): (", int(pa[0]), ", ", int(pa[1]), ", ", int(pa[2]),
                    ") against (", int(pb[0]), ", ", int(pb[1]), ", ", int(pb[2]), ")");
        }
    if (differing > kListedFailures)
        failures.Add("the frames differ at ", differing, " pixels in all");
    // The band covers the outlines only: most of the frame is ground away from them.
    if (compared < uint64_t(kFrameWidth) * kFrameHeight / 3)
        failures.Add("only ", compared, " pixels lie outside the edge bands");
    return failures.Take();
}
