// Scene "particles-game-legacy" with --table FILE (GL core and Vulkan): the independent reference
// of the particles game's level1 screenshot. The game's legacy oracle
// (Tests/ParticlesGame/Oracle/LegacyParticlesGameOracle.h) plays the table's legacy emitter for the
// updates the player has run when it draws level1's screenshot frame, and its particles are drawn
// as the legacy renderer's billboards (view-aligned squares of their size, turned by their
// rotation, in their colours, in the emitter's array order) over black from the game's camera,
// through the particle records' reference: raw GL, the harness's own Vulkan path, the CPU's
// rasterization, the edge mask and the check pixels. The floor box has no renderer.
#include <string>
#include <vector>

#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneParticleRecords.h"
#include "Tests/ParticlesGame/LegacyParticlesGameTable.h"
#include "Tests/ParticlesGame/Oracle/LegacyParticlesGameOracle.h"
#include "Tests/ParticlesGame/ParticlesGameTable.h"

namespace
{
// The screenshot is taken at the end of its frame: after that frame's update, one more than the
// script's check of the same frame sees.
constexpr int kLegacyScreenshotUpdates = kLegacyParticlesGameScreenshotFrame + 1;

bool RunParticlesGameLegacy(GfxSceneContext& context)
{
    if (context.deviceName != "glcore" && context.deviceName != "vulkan")
    {
        context.Log("particles-game-legacy: draws on glcore and vulkan only\n");
        return false;
    }
    LegacyParticlesGameEmitter emitter;
    std::string error;
    if (context.tablePath.empty())
        error = "--table FILE names the particles game's exported table";
    else
        ReadLegacyParticlesGameTable(context.tablePath, emitter, &error);
    if (!error.empty())
    {
        context.Log("particles-game-legacy: %s\n", error.c_str());
        return false;
    }
    ParticleRecords records;
    for (int axis = 0; axis < 3; ++axis)
        records.cameraPosition[size_t(axis)] = kParticlesGameCameraPosition[axis];
    records.fieldOfView = kParticlesGameCameraFieldOfView;
    records.nearClip = kParticlesGameCameraNear;
    records.farClip = kParticlesGameCameraFar;
    ParticleRecordsSystem drawn;
    drawn.name = kLegacyParticlesGameSystem;
    drawn.vertexColors = true;
    // The camera is not turned, so its right and up are the world's x and y: a legacy billboard's
    // corners, w ± (R cos a − U sin a) h ± (R sin a + U cos a) h, are the records' turned square.
    const float step = 1.0f / float(kParticlesGameFramesPerSecond);
    for (const LegacyParticlesGameParticle& particle : LegacyParticlesGamePlay(emitter, kLegacyScreenshotUpdates, step))
    {
        ParticleRecord record;
        for (size_t axis = 0; axis < 3; ++axis)
        {
            record.position[axis] = particle.position[axis];
            record.velocity[axis] = particle.velocity[axis];
        }
        record.size = particle.size;
        record.sizeY = particle.size;
        record.rotationDegrees = double(particle.rotation) * 180.0 / 3.14159265358979323846;
        for (int c = 0; c < 4; ++c)
            record.color[c] = particle.color[c];
        drawn.particles.push_back(record);
    }
    records.systems.push_back(drawn);
    context.Log("particles-game-legacy: %zu particles\n", records.systems[0].particles.size());
    return PrepareParticleRecordsReference(context, records, true);
}

void FinishParticlesGameLegacy(GfxSceneContext&)
{
    ReleaseParticleRecordsReference();
}
} // namespace

extern const GfxScene kSceneParticlesGameLegacy;
const GfxScene kSceneParticlesGameLegacy = {"particles-game-legacy",
    "the particles game's level1 screenshot drawn from its writer's exported table (--table FILE) through the game's own legacy "
    "oracle, by raw GL or the harness's own Vulkan path, with the CPU's rasterization of it, the edge mask and the check pixels",
    &RunParticlesGameLegacy, &DrawParticleRecordsGL, &RasterizedParticleRecords, &FinishParticlesGameLegacy, &RasterizedParticleRecords,
    false, false, &DrawParticleRecordsVulkan};
