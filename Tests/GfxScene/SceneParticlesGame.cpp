// Scene "particles-game" with --table FILE (GL core and Vulkan): the independent reference of the
// particles game's screenshot frame. The particles game's oracle (Tests/ParticlesGame/Oracle)
// rebuilds every system of the writer's exported table for the steps the player has taken when it
// draws the screenshot frame, one particle at a time from the table's seeds and settings, and the
// particles are drawn as view-aligned billboards in their colours over black, as seen from the
// game's camera, by raw GL or the harness's own Vulkan path (the particle records' reference), with
// the CPU's rasterization of it, the edge mask and the check pixels. The trail systems' strips
// follow their particles, from each particle through the points the oracle has it record. A
// textured sheet system's billboards show the cell of the game's sheet texture that the oracle's
// sheet position names (a random row's from each particle's seed), times their colours. The
// particles are drawn over the lit floor (ParticlesGameFloor.h), whose colour the harness works
// out itself at every pixel from the floor's colour, the sun and the sparks' lights: which of them
// the camera keeps, which the forward path draws per pixel and how it weighs the last of those,
// and the lit shader's attenuation. The game's particle material tests no depth, so
// the particles under the floor (the fountain's, its bursts', the trigger's, the skinned mesh's)
// show over it in the player wherever they lie: the floor here is drawn first and never hides one.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneParticleRecords.h"
#include "Tests/GfxScene/GfxSceneSampleGameLighting.h"
#include "Tests/ParticlesGame/Oracle/ParticlesGameOracle.h"
#include "Tests/ParticlesGame/ParticlesGameFloor.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"

namespace
{
// The screenshot is taken at the end of its frame: after that frame's particle update, one step
// more than the script's check of the same frame sees.
constexpr int kScreenshotSteps = kParticlesGameScreenshotFrame + 1;

// The sparks' lights copy a point light left at its range (10) and intensity (2), taking each
// particle's colour, its size times the range and its alpha times the intensity.
constexpr double kSparkLightRange = 10.0;
constexpr double kSparkLightIntensity = 2.0;
// The player's quality level (the last preset) lights each object with this many lights per pixel
// besides the main light; "Sample/Lit" reads no per-vertex lights, so the rest add nothing.
constexpr int kPixelLightCount = 4;

struct FloorLight
{
    double position[3] = {};
    double color[3] = {};
    double range = 0.0;
    double importance = 0.0;
    /// The multiplier of its additive pass.
    double weight = 1.0;
};

// The sun's term of the floor's base pass, the same over the whole flat floor: colour x
// intensity x max(0, n . l), with l against the sun's forward (its rotation of +z), n up and no
// ambient.
double SunFacing()
{
    const double x = kParticlesGameSunRotation[0], y = kParticlesGameSunRotation[1], z = kParticlesGameSunRotation[2],
                 w = kParticlesGameSunRotation[3];
    const double forwardY = 2.0 * (y * z - w * x);
    return std::max(0.0, -forwardY);
}

double Luminance(const double (&color)[3], double intensity)
{
    return (0.3 * color[0] + 0.59 * color[1] + 0.11 * color[2]) * intensity;
}

// The camera's view of a world point: the camera is not turned, so only its place moves it.
struct CameraFrustum
{
    double tanHalfHeight = 0.0;
    double tanHalfWidth = 0.0;
};

CameraFrustum MakeCameraFrustum(const GfxSceneContext& context)
{
    CameraFrustum frustum;
    frustum.tanHalfHeight = std::tan(0.5 * double(kParticlesGameCameraFieldOfView) * std::numbers::pi / 180.0);
    frustum.tanHalfWidth = frustum.tanHalfHeight * double(context.width) / double(context.height);
    return frustum;
}

// A light is the camera's when its sphere reaches into the view: of the planes its centre lies
// behind, the nearest is closer than its range.
bool LightSphereInView(const CameraFrustum& frustum, const double (&centre)[3], double radius)
{
    double v[3];
    for (int axis = 0; axis < 3; ++axis)
        v[axis] = centre[axis] - double(kParticlesGameCameraPosition[axis]);
    const double sideX = std::sqrt(1.0 + frustum.tanHalfWidth * frustum.tanHalfWidth);
    const double sideY = std::sqrt(1.0 + frustum.tanHalfHeight * frustum.tanHalfHeight);
    const double inside[6] = {(frustum.tanHalfWidth * v[2] - v[0]) / sideX, (frustum.tanHalfWidth * v[2] + v[0]) / sideX,
        (frustum.tanHalfHeight * v[2] - v[1]) / sideY, (frustum.tanHalfHeight * v[2] + v[1]) / sideY,
        v[2] - double(kParticlesGameCameraNear), double(kParticlesGameCameraFar) - v[2]};
    double outside = 0.0;
    bool behind = false;
    for (double distance : inside)
    {
        if (distance < 0.0 && (!behind || -distance < outside))
        {
            outside = -distance;
            behind = true;
        }
    }
    return outside < radius;
}

// The lights of the light-carrying systems that the camera keeps, in the order the forward path
// draws them on the floor, with the weight of each pass: every particle whose birth brought the
// even share's carried count to one carries a light; the camera takes a system's lights in its
// particles' order until `maxLights` are in view; the floor takes those whose box reaches its own,
// sorted by importance (luminance x 1 / (1 + 25 d^2 / r^2), d from the floor's box centre),
// among them the sun's; the first pixel-light-count after the sun are drawn per pixel, the last
// of them faded by its importance against its neighbours'.
bool ParticlesGameFloorLights(const GfxSceneContext& context, const std::vector<ParticlesGameSystem>& systems, int steps,
    float step, std::vector<FloorLight>& drawn, std::string& error)
{
    const CameraFrustum frustum = MakeCameraFrustum(context);
    const double floorCentre[3] = {0.5 * (double(kParticlesGameFloorMinimum[0]) + double(kParticlesGameFloorMaximum[0])),
        double(kParticlesGameFloorHeight), 0.5 * (double(kParticlesGameFloorMinimum[1]) + double(kParticlesGameFloorMaximum[1]))};
    std::vector<FloorLight> listed;
    FloorLight sun;
    sun.importance = Luminance({double(kParticlesGameSunColor[0]), double(kParticlesGameSunColor[1]), double(kParticlesGameSunColor[2])},
        kParticlesGameSunIntensity);
    listed.push_back(sun);
    for (const ParticlesGameSystem& system : systems)
    {
        if (system.lightRatio <= 0.0f)
            continue;
        const ParticlesGameSystem* parent = FindParticlesGameParent(systems, system);
        const ParticlesGameOracleRun run = ParticlesGameSimulate(system, steps, step, parent);
        if (parent != nullptr || !run.deaths.empty() || system.lightRatio >= 1.0f)
        {
            // With deaths the storage's order is no longer the birth order the light flags follow.
            error = system.name + ": lights of a system whose particles die or that emits at deaths are not worked out";
            return false;
        }
        float carried = 0.0f;
        int added = 0;
        for (const ParticlesGameOracleParticle& oracle : run.particles)
        {
            carried += system.lightRatio;
            if (carried < 1.0f)
                continue;
            carried -= 1.0f;
            const ParticlesGameParticle particle = ParticlesGameExpectedParticle(system, oracle);
            FloorLight light;
            for (int axis = 0; axis < 3; ++axis)
                light.position[axis] = particle.position[axis] + double(system.position[axis]);
            double color[3];
            for (int c = 0; c < 3; ++c)
                color[c] = double(float(particle.color[c]) / 255.0f);
            const double intensity = kSparkLightIntensity * double(float(particle.color[3]) / 255.0f);
            for (int c = 0; c < 3; ++c)
                light.color[c] = color[c] * intensity;
            light.range = particle.size * kSparkLightRange;
            if (light.range < 1e-6 || intensity < 1e-6 || !LightSphereInView(frustum, light.position, light.range))
                continue;
            // The floor's box is flat: a light's box reaches it when it spans the floor's height
            // over the floor's extent.
            const bool reaches = light.position[1] - light.range <= floorCentre[1] && light.position[1] + light.range >= floorCentre[1] &&
                                 light.position[0] + light.range >= kParticlesGameFloorMinimum[0] &&
                                 light.position[0] - light.range <= kParticlesGameFloorMaximum[0] &&
                                 light.position[2] + light.range >= kParticlesGameFloorMinimum[1] &&
                                 light.position[2] - light.range <= kParticlesGameFloorMaximum[1];
            if (reaches)
            {
                double d2 = 0.0;
                for (int axis = 0; axis < 3; ++axis)
                    d2 += (light.position[axis] - floorCentre[axis]) * (light.position[axis] - floorCentre[axis]);
                light.importance = Luminance(color, intensity) / (25.0 * d2 / (light.range * light.range) + 1.0);
                listed.push_back(light);
            }
            if (++added == system.maxLights)
                break;
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const FloorLight& a, const FloorLight& b) { return a.importance > b.importance; });
    drawn.clear();
    size_t remembered = 0;
    for (size_t i = 0; i < listed.size(); ++i)
    {
        if (listed[i].range == 0.0 || int(drawn.size()) == kPixelLightCount)
            continue;
        drawn.push_back(listed[i]);
        if (int(drawn.size()) == kPixelLightCount)
            remembered = i;
    }
    const size_t k = remembered;
    if (k >= 1 && k + 1 < listed.size())
    {
        const double gap = listed[k - 1].importance - listed[k + 1].importance;
        if (gap < 1000.0)
            drawn.back().weight = std::clamp((listed[k].importance - listed[k + 1].importance) / (gap + 0.001), 0.0, 1.0);
    }
    return true;
}

// The floor as the lit shader draws it at each pixel centre it covers: the base pass (the sun),
// then one additive pass per drawn light, albedo x colour x max(0, n . towards the light) x the
// attenuation of the squared distance over the squared range, each pass written to eight bits
// and added. Each pixel's colour is drawn as a tile: the pixel's footprint on the floor.
void TileLitParticlesGameFloor(const GfxSceneContext& context, const std::vector<FloorLight>& lights, ParticleRecords& records)
{
    const CameraFrustum frustum = MakeCameraFrustum(context);
    const double h = kParticlesGameFloorHeight;
    const double camera[3] = {kParticlesGameCameraPosition[0], kParticlesGameCameraPosition[1], kParticlesGameCameraPosition[2]};
    // Where the ray through a point of the target (pixels, rows from the top) meets the floor.
    auto onFloor = [&](double px, double py, ParticleVector& point) {
        const double ndcX = 2.0 * px / double(context.width) - 1.0;
        const double ndcY = 1.0 - 2.0 * py / double(context.height);
        const double direction[3] = {ndcX * frustum.tanHalfWidth, ndcY * frustum.tanHalfHeight, 1.0};
        if (direction[1] >= 0.0)
            return false;
        const double t = (h - camera[1]) / direction[1];
        for (size_t axis = 0; axis < 3; ++axis)
            point[axis] = camera[axis] + t * direction[axis];
        return true;
    };
    const double sun = SunFacing();
    for (int32_t row = 0; row < context.height; ++row)
    {
        for (int32_t x = 0; x < context.width; ++x)
        {
            ParticleVector centre;
            if (!onFloor(x + 0.5, row + 0.5, centre) || centre[0] < kParticlesGameFloorMinimum[0] || centre[0] > kParticlesGameFloorMaximum[0] ||
                centre[2] < kParticlesGameFloorMinimum[1] || centre[2] > kParticlesGameFloorMaximum[1])
                continue;
            ParticleRecordQuad tile;
            // Near left, near right, far right, far left: the floor's own turn.
            if (!onFloor(x, row + 1.0, tile.corners[0]) || !onFloor(x + 1.0, row + 1.0, tile.corners[1]) ||
                !onFloor(x + 1.0, row, tile.corners[2]) || !onFloor(x, row, tile.corners[3]))
                continue;
            for (int c = 0; c < 3; ++c)
            {
                const double albedo = kParticlesGameFloorColor[c];
                double value = std::round(255.0 * std::min(1.0, albedo * double(kParticlesGameSunColor[c]) * kParticlesGameSunIntensity * sun));
                for (const FloorLight& light : lights)
                {
                    double towards[3], d2 = 0.0;
                    for (size_t axis = 0; axis < 3; ++axis)
                    {
                        towards[axis] = light.position[axis] - centre[axis];
                        d2 += towards[axis] * towards[axis];
                    }
                    const double facing = d2 > 0.0 ? std::max(0.0, towards[1] / std::sqrt(d2)) : 0.0;
                    const double attenuation = SampleGameLightAttenuation(d2 / (light.range * light.range));
                    value += std::round(255.0 * std::min(1.0, albedo * light.color[c] * light.weight * facing * attenuation));
                }
                tile.color[c] = std::min(255.0, value);
            }
            tile.color[3] = 255.0;
            records.backdropTiles.push_back(tile);
        }
    }
}

// A sheet system's texture as the harness draws it: each cell of ParticlesGameSheetCellColor a
// block of texels, many to a cell, so that the reference's bilinear sampling blends cells only
// within a small fraction of a pixel of a billboard's edge (where the edge mask lies) and shows
// the nearest texel's colour, as the game's point-filtered texture does, everywhere else.
constexpr int kSheetTexelsPerCell = 64;

ParticleRecordTexture ParticlesGameSheetTexture(int tilesX, int tilesY)
{
    ParticleRecordTexture texture;
    texture.width = tilesX * kSheetTexelsPerCell;
    texture.height = tilesY * kSheetTexelsPerCell;
    texture.rgba.resize(size_t(texture.width) * size_t(texture.height) * 4);
    for (int y = 0; y < texture.height; ++y)
    {
        // Texel rows run from the bottom, the sheet's rows from the top.
        const int row = tilesY - 1 - y / kSheetTexelsPerCell;
        for (int x = 0; x < texture.width; ++x)
        {
            uint8_t rgba[4];
            ParticlesGameSheetCellColor(x / kSheetTexelsPerCell, row, rgba);
            std::copy(rgba, rgba + 4, texture.rgba.begin() + std::ptrdiff_t((size_t(y) * size_t(texture.width) + size_t(x)) * 4));
        }
    }
    return texture;
}

// The rectangle of the texture a particle shows: its cell's, the frame's row counted from the
// top of the texture (u from column / tilesX, v from 1 - (row + 1) / tilesY).
bool SheetRectangle(const ParticlesGameSystem& system, const ParticlesGameOracleParticle& particle, double (&uv)[4], std::string& error)
{
    float position = 0.0f;
    if (!ParticlesGameSheetPosition(system, particle, position))
    {
        error = system.name + ": the sheet's frames of a random row of particles without seeds are not worked out";
        return false;
    }
    const ParticlesGameSheetCell cell = ParticlesGameSheetCellOf(system, position);
    const double tilesX = system.sheetTilesX, tilesY = system.sheetTilesY;
    uv[0] = cell.column / tilesX;
    uv[1] = 1.0 - (cell.row + 1) / tilesY;
    uv[2] = (cell.column + 1) / tilesX;
    uv[3] = 1.0 - cell.row / tilesY;
    return true;
}

// The floor's outline, for the edge mask.
ParticleRecordQuad ParticlesGameFloorOutline()
{
    ParticleRecordQuad floor;
    const double x0 = kParticlesGameFloorMinimum[0], z0 = kParticlesGameFloorMinimum[1];
    const double x1 = kParticlesGameFloorMaximum[0], z1 = kParticlesGameFloorMaximum[1];
    const double h = kParticlesGameFloorHeight;
    floor.corners = {ParticleVector {x0, h, z0}, ParticleVector {x1, h, z0}, ParticleVector {x1, h, z1}, ParticleVector {x0, h, z1}};
    return floor;
}

bool RunParticlesGame(GfxSceneContext& context)
{
    if (context.deviceName != "glcore" && context.deviceName != "vulkan")
    {
        context.Log("particles-game: draws on glcore and vulkan only\n");
        return false;
    }
    std::vector<ParticlesGameSystem> systems;
    std::string error;
    if (context.tablePath.empty())
        error = "--table FILE names the particles game's exported table";
    else
        ReadParticlesGameTable(context.tablePath, systems, &error);
    if (!error.empty())
    {
        context.Log("particles-game: %s\n", error.c_str());
        return false;
    }
    ParticleRecords records;
    for (int axis = 0; axis < 3; ++axis)
        records.cameraPosition[size_t(axis)] = kParticlesGameCameraPosition[axis];
    records.fieldOfView = kParticlesGameCameraFieldOfView;
    records.nearClip = kParticlesGameCameraNear;
    records.farClip = kParticlesGameCameraFar;
    const float step = 1.0f / float(kParticlesGameFramesPerSecond);
    std::vector<FloorLight> lights;
    if (!ParticlesGameFloorLights(context, systems, kScreenshotSteps, step, lights, error))
    {
        context.Log("particles-game: %s\n", error.c_str());
        return false;
    }
    context.Log("particles-game: %zu lights per pixel on the floor\n", lights.size());
    records.backdrop.push_back(ParticlesGameFloorOutline());
    TileLitParticlesGameFloor(context, lights, records);
    for (const ParticlesGameSystem& system : systems)
    {
        ParticleRecordsSystem drawn;
        drawn.name = system.name;
        drawn.vertexColors = true;
        if (system.sheetTextured)
        {
            drawn.texture = int(records.textures.size());
            records.textures.push_back(ParticlesGameSheetTexture(system.sheetTilesX, system.sheetTilesY));
        }
        const ParticlesGameSystem* parent = FindParticlesGameParent(systems, system);
        for (const ParticlesGameOracleParticle& oracle : ParticlesGameSimulate(system, kScreenshotSteps, step, parent).particles)
        {
            const ParticlesGameParticle particle = ParticlesGameExpectedParticle(system, oracle);
            ParticleRecord record;
            for (size_t axis = 0; axis < 3; ++axis)
            {
                // The systems simulate in their emitters' space; the emitters are not turned.
                record.position[axis] = particle.position[axis] + system.position[axis];
                record.velocity[axis] = particle.velocity[axis];
            }
            record.size = particle.size;
            record.sizeY = particle.size;
            record.rotationDegrees = particle.rotation;
            for (int c = 0; c < 4; ++c)
                record.color[c] = particle.color[c];
            if (system.sheetTextured && !SheetRectangle(system, oracle, record.uv, error))
            {
                context.Log("particles-game: %s\n", error.c_str());
                return false;
            }
            drawn.particles.push_back(record);
        }
        // Each trail runs from the particle's place through its recorded points, newest first, as
        // wide as its width factor times the particle's size.
        const ParticlesGameOracleRun run = ParticlesGameSimulate(system, kScreenshotSteps, step, parent);
        const std::vector<std::vector<ParticlesGameTrailPoint>> trails = ParticlesGameTrails(system, kScreenshotSteps, step);
        for (size_t i = 0; i < trails.size() && i < drawn.particles.size(); ++i)
        {
            if (trails[i].empty())
                continue;
            ParticleRecordTrail trail;
            trail.points.push_back(drawn.particles[i].position);
            for (auto point = trails[i].rbegin(); point != trails[i].rend(); ++point)
            {
                ParticleVector world;
                for (size_t axis = 0; axis < 3; ++axis)
                    world[axis] = point->position[axis] + system.position[axis];
                trail.points.push_back(world);
            }
            trail.width = system.trailWidth * ParticlesGameExpectedParticle(system, run.particles[i]).size;
            for (int c = 0; c < 4; ++c)
                trail.color[c] = drawn.particles[i].color[c];
            drawn.trails.push_back(trail);
        }
        records.systems.push_back(drawn);
    }
    return PrepareParticleRecordsReference(context, records, true);
}

void FinishParticlesGame(GfxSceneContext&)
{
    ReleaseParticleRecordsReference();
}
} // namespace

extern const GfxScene kSceneParticlesGame;
const GfxScene kSceneParticlesGame = {"particles-game",
    "the particles game's screenshot frame drawn from its writer's exported table (--table FILE) through the game's own oracle, by "
    "raw GL or the harness's own Vulkan path, with the CPU's rasterization of it, the edge mask and the check pixels",
    &RunParticlesGame, &DrawParticleRecordsGL, &RasterizedParticleRecords, &FinishParticlesGame, &RasterizedParticleRecords, false, false,
    &DrawParticleRecordsVulkan};
