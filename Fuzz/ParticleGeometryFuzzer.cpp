// The particle geometry of one camera from untrusted bytes: a particle system renderer (class 199,
// binary or type-checked read, then the consistency check) on a GameObject with a particle system
// whose particles come from the rest of the bytes, scheduled as the camera's geometry batch on a
// null device that gives every item a block of its own, followed by a guard gap, and runs the
// item's job at once. Checked on every input:
// - no job writes outside its item (the guard gaps keep their pattern; the sanitizers catch the
//   rest), and every item's vertices fit what it reserved for the renderer's particles;
// - once the batch is done, the storage's reference count is back to 1 and "TempJobAlloc" at 0.
//
// Input: byte 0 bit 0 picks the type-checked read, bit 4 turns on the colour modules (a blend
// gradient over the lifetime, a fixed one by speed), which tint the render colours in the job from
// the particles' untrusted ages and velocities; bytes 1-2 (little-endian) the length L of the
// renderer's bytes that follow; every 52 bytes after them are one particle (position, velocity,
// size, rotation, age percent, inverse lifetime and a spare float, then its seed and its colour).
// Byte 0 bit 1 gives the camera a size factor (the first particle's spare float), a far plane (its
// inverse lifetime) and a velocity (its velocity), so the screen-size limits and the camera's
// share of stretching apply; bit 2 makes that camera orthographic; bit 3 keeps three angles per
// particle (x the spare float, y half the z angle). QUELT_FUZZ_WRITE_SEEDS=<folder> writes the
// seeds from the renderer's own writer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzGuardedGeometryDevice.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Particles/Geometry/ParticleGeometryJobs.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

namespace
{
constexpr uint8_t kSelectTypeChecked = 1;
constexpr uint8_t kSelectCamera = 2;
constexpr uint8_t kSelectOrthographic = 4;
constexpr uint8_t kSelectRotation3D = 8;
constexpr uint8_t kSelectColorModules = 16;
constexpr size_t kParticleRecordBytes = 52;
// More particles only spend the fuzzer's time: the runs past 16384 quads have their own tests.
constexpr size_t kMaxFuzzParticles = 4096;

struct ParticleGeometryFuzzState
{
    ParticleGeometryFuzzState()
    {
        InstallGuardedGeometryDevice(device);
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTR(Vector3f(1.0f, 2.0f, -8.0f), AxisAngleToQuaternion(Vector3f(0.6f, 0.8f, 0.0f), 0.3f));
        cameraToWorld.InvertAffine(view);
    }

    GuardedGeometryDevice device;
    Matrix4x4f view;
};

void FillParticles(ParticleSystemParticles& particles, const uint8_t* data, size_t count, bool rotation3D)
{
    particles.ReserveForCount(count);
    particles.Resize(count);
    if (rotation3D)
        particles.EnableRotation3D();
    for (size_t k = 0; k < count; ++k)
    {
        const uint8_t* record = data + k * kParticleRecordBytes;
        particles.position.x[k] = ReadFuzzFloat(record);
        particles.position.y[k] = ReadFuzzFloat(record + 4);
        particles.position.z[k] = ReadFuzzFloat(record + 8);
        particles.velocity.x[k] = ReadFuzzFloat(record + 12);
        particles.velocity.y[k] = ReadFuzzFloat(record + 16);
        particles.velocity.z[k] = ReadFuzzFloat(record + 20);
        particles.moduleVelocity.x[k] = 0.0f;
        particles.moduleVelocity.y[k] = 0.0f;
        particles.moduleVelocity.z[k] = 0.0f;
        particles.size.x[k] = ReadFuzzFloat(record + 24);
        particles.rotation.z[k] = ReadFuzzFloat(record + 28);
        particles.agePercent[k] = ReadFuzzFloat(record + 32);
        particles.inverseStartLifetime[k] = ReadFuzzFloat(record + 36);
        std::memcpy(&particles.randomSeed[k], record + 44, 4);
        uint32_t color;
        std::memcpy(&color, record + 48, 4);
        particles.color[k] = ColorRGBA32(uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16), uint8_t(color >> 24));
        if (rotation3D)
        {
            particles.rotation.x[k] = ReadFuzzFloat(record + 40);
            particles.rotation.y[k] = particles.rotation.z[k] * 0.5f;
        }
    }
}

void EnableColorModules(ParticleSystemModules& modules)
{
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
    const GradientColorKey overLife[3] = {{ColorRGBAf{1, 0, 0, 1}, 0.0f}, {ColorRGBAf{0, 1, 0, 1}, 0.5f}, {ColorRGBAf{0, 0, 1, 1}, 1.0f}};
    modules.color.SetEnabled(true);
    modules.color.gradient.Reset(kMinMaxGradientGradient);
    modules.color.gradient.GetMaxGradient()->SetKeys(overLife, 3, alphas, 2);
    const GradientColorKey bySpeed[2] = {{ColorRGBAf{1, 1, 1, 1}, 0.0f}, {ColorRGBAf{0.2f, 0.4f, 0.8f, 1}, 0.6f}};
    modules.colorBySpeed.SetEnabled(true);
    modules.colorBySpeed.gradient.Reset(kMinMaxGradientGradient);
    modules.colorBySpeed.gradient.GetMaxGradient()->SetKeys(bySpeed, 2, alphas, 2);
    modules.colorBySpeed.gradient.GetMaxGradient()->m_Mode = kGradientModeFixed;
    modules.colorBySpeed.range = Vector2f(0.0f, 5.0f);
}

ParticleCameraParameters CameraOf(uint8_t selector, const uint8_t* particleBytes, size_t particleCount)
{
    ParticleCameraParameters camera;
    if ((selector & kSelectCamera) == 0 || particleCount == 0)
        return camera;
    camera.orthographic = (selector & kSelectOrthographic) != 0;
    camera.projectionPlaneDistance = ReadFuzzFloat(particleBytes + 40);
    camera.farPlane = ReadFuzzFloat(particleBytes + 36);
    camera.velocity = Vector3f(ReadFuzzFloat(particleBytes + 12), ReadFuzzFloat(particleBytes + 16), ReadFuzzFloat(particleBytes + 20));
    return camera;
}

void RunInput(ParticleGeometryFuzzState& state, uint8_t selector, const uint8_t* rendererBytes, size_t rendererSize,
    const uint8_t* particleBytes, size_t particleCount)
{
    const bool typeChecked = (selector & kSelectTypeChecked) != 0;
    const bool colorModules = (selector & kSelectColorModules) != 0;
    GameObject& holder = CreateGameObject("particles", {"Transform", "ParticleSystem"});
    ParticleSystem& system = FindFuzzComponent<ParticleSystem>(holder);
    ParticleSystemRenderer& renderer = FindFuzzComponent<ParticleSystemRenderer>(holder);
    if (colorModules)
        EnableColorModules(system.GetModules());
    const bool read = typeChecked
        ? ReadTypeCheckedFuzzRoot(FuzzDefaultLayout<ParticleSystemRenderer>("ParticleSystemRenderer"), renderer,
              "ParticleSystemRenderer", rendererBytes, rendererSize, 0)
        : ReadFuzzRoot(renderer, "ParticleSystemRenderer", rendererBytes, rendererSize);
    // A read reference may name any object: the renderer stays on its own GameObject.
    renderer.SetGameObjectInternal(&holder);
    if (read)
    {
        renderer.CheckConsistency();
        ParticleSystemParticles& particles = system.GetParticles();
        FillParticles(particles, particleBytes, particleCount, (selector & kSelectRotation3D) != 0);
        RendererInterface* visible[1] = {&renderer};
        ScheduleParticleGeometryJobs(visible, 1, CameraOf(selector, particleBytes, particleCount), state.view);
        SyncParticleGeometryJobs();
        QUELT_FUZZ_CHECK(particles.GetReferenceCount() == 1, "a job kept the particle storage");
        const ParticleRenderData& data = renderer.GetRenderData();
        QUELT_FUZZ_CHECK(data.particleCount == 0 || data.particleCount == particleCount, "the renderer drew another count");
        QUELT_FUZZ_CHECK(data.vertexStride >= 12 || data.particleCount == 0, "a stride below the position was scheduled");
    }
    DestroyGameObject(holder);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "a batch left its job block behind");
}

std::vector<uint8_t> SeedBytes(const std::vector<uint8_t>& renderer, size_t particles, float spare = 0.0f)
{
    std::vector<uint8_t> bytes = {uint8_t(renderer.size()), uint8_t(renderer.size() >> 8)};
    bytes.insert(bytes.end(), renderer.begin(), renderer.end());
    for (size_t k = 0; k < particles; ++k)
    {
        const float values[11] = {float(k), 0.5f * float(k), 3.0f, 0.0f, 1.0f + float(k), 0.0f, 1.0f + 0.25f * float(k),
            0.3f * float(k), 10.0f * float(k), 0.2f, spare * float(k + 1)};
        const uint32_t tail[2] = {uint32_t(k * 2654435761u), 0xFF336699u};
        const auto* v = reinterpret_cast<const uint8_t*>(values);
        const auto* t = reinterpret_cast<const uint8_t*>(tail);
        bytes.insert(bytes.end(), v, v + sizeof(values));
        bytes.insert(bytes.end(), t, t + sizeof(tail));
    }
    return bytes;
}

void WriteSeeds(const std::string& folder)
{
    GameObject& holder = CreateGameObject("particles", {"Transform", "ParticleSystem"});
    ParticleSystemRenderer& renderer = FindFuzzComponent<ParticleSystemRenderer>(holder);
    const auto write = [&](const char* name, size_t particles) {
        const std::vector<uint8_t> stored = WriteFuzzRoot(renderer, "ParticleSystemRenderer");
        WriteFuzzSeedFile(folder, (std::string(name) + "-binary").c_str(), 0, SeedBytes(stored, particles));
        WriteFuzzSeedFile(folder, (std::string(name) + "-typechecked").c_str(), kSelectTypeChecked, SeedBytes(stored, particles));
        WriteFuzzSeedFile(folder, (std::string(name) + "-tinted").c_str(), kSelectColorModules, SeedBytes(stored, particles));
        // A camera whose size limits bite (a size factor of 4 over a far plane of 0.2), perspective
        // and orthographic, with three angles a particle.
        WriteFuzzSeedFile(folder, (std::string(name) + "-camera").c_str(), kSelectCamera | kSelectRotation3D,
            SeedBytes(stored, particles, 4.0f));
        WriteFuzzSeedFile(folder, (std::string(name) + "-orthographic").c_str(),
            kSelectCamera | kSelectOrthographic | kSelectRotation3D, SeedBytes(stored, particles, 4.0f));
    };
    write("billboards", 5);
    renderer.SetSortMode(1);
    write("sorted", 9);
    renderer.SetRenderMode(1);
    renderer.SetVelocityScale(0.5f);
    write("stretched", 7);
    renderer.SetRenderMode(2);
    write("horizontal", 4);
    // A pivot takes the shifted (extended) quads, four particles a step.
    renderer.SetRenderMode(0);
    renderer.SetPivot(Vector3f(0.25f, -0.5f, 0.1f));
    write("pivot", 6);
    renderer.SetPivot(Vector3f(0.0f, 0.0f, 0.0f));
    const int32_t streams[8] = {3, 4, 10, 11, 2, 21, 23, 34};
    renderer.SetRenderMode(0);
    renderer.SetActiveVertexStreams(streams, 8);
    write("custom-streams", 6);
    DestroyGameObject(holder);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParticleGeometryFuzzState& state = FuzzObjectState<ParticleGeometryFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size < 3)
        return 0;
    const size_t rendererSize = size_t(data[1]) | (size_t(data[2]) << 8);
    if (rendererSize > size - 3)
        return 0;
    const uint8_t* rendererBytes = data + 3;
    const uint8_t* particleBytes = rendererBytes + rendererSize;
    const size_t particleCount = std::min((size - 3 - rendererSize) / kParticleRecordBytes, kMaxFuzzParticles);
    RunInput(state, data[0], rendererBytes, rendererSize, particleBytes, particleCount);
    return 0;
}
