// Scene "particles-game" with --table FILE (GL core and Vulkan): the independent reference of the
// particles game's screenshot frame. The particles game's oracle (Tests/ParticlesGame/Oracle)
// rebuilds every system of the writer's exported table for the steps the player has taken when it
// draws the screenshot frame, one particle at a time from the table's seeds and settings, and the
// particles are drawn as view-aligned billboards in their colours over black, as seen from the
// game's camera, by raw GL or the harness's own Vulkan path (the particle records' reference), with
// the CPU's rasterization of it, the edge mask and the check pixels. The trail systems' strips
// follow their particles, from each particle through the points the oracle has it record. The
// particles are drawn over the lit floor (ParticlesGameFloor.h), whose colour the harness works
// out itself from the sun and the floor's colour. The game's particle material tests no depth, so
// the particles under the floor (the fountain's, its bursts', the trigger's, the skinned mesh's)
// show over it in the player wherever they lie: the floor here is drawn first and never hides one.
#include <algorithm>
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneParticleRecords.h"
#include "Tests/ParticlesGame/Oracle/ParticlesGameOracle.h"
#include "Tests/ParticlesGame/ParticlesGameFloor.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"

namespace
{
// The screenshot is taken at the end of its frame: after that frame's particle update, one step
// more than the script's check of the same frame sees.
constexpr int kScreenshotSteps = kParticlesGameScreenshotFrame + 1;

// The floor as the lit shader's forward base pass lights it under the sun alone, in gamma space:
// albedo x (ambient + colour x intensity x max(0, n . l)), with no ambient, n the floor's up and
// l the way towards the sun (against its forward, its rotation of +z); one colour over the whole
// flat floor.
ParticleRecordQuad LitParticlesGameFloor()
{
    const double x = kParticlesGameSunRotation[0], y = kParticlesGameSunRotation[1], z = kParticlesGameSunRotation[2],
                 w = kParticlesGameSunRotation[3];
    const double forward[3] = {2.0 * (x * z + w * y), 2.0 * (y * z - w * x), 1.0 - 2.0 * (x * x + y * y)};
    const double up[3] = {0.0, 1.0, 0.0};
    double facing = 0.0;
    for (int axis = 0; axis < 3; ++axis)
        facing -= up[axis] * forward[axis];
    ParticleRecordQuad floor;
    const double x0 = kParticlesGameFloorMinimum[0], z0 = kParticlesGameFloorMinimum[1];
    const double x1 = kParticlesGameFloorMaximum[0], z1 = kParticlesGameFloorMaximum[1];
    const double h = kParticlesGameFloorHeight;
    floor.corners = {ParticleVector {x0, h, z0}, ParticleVector {x1, h, z0}, ParticleVector {x1, h, z1}, ParticleVector {x0, h, z1}};
    for (int c = 0; c < 3; ++c)
    {
        const double light = double(kParticlesGameSunColor[c]) * kParticlesGameSunIntensity * std::max(0.0, facing);
        floor.color[c] = 255.0 * std::min(1.0, double(kParticlesGameFloorColor[c]) * light);
    }
    floor.color[3] = 255.0;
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
    records.backdrop.push_back(LitParticlesGameFloor());
    const float step = 1.0f / float(kParticlesGameFramesPerSecond);
    for (const ParticlesGameSystem& system : systems)
    {
        ParticleRecordsSystem drawn;
        drawn.name = system.name;
        drawn.vertexColors = true;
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
