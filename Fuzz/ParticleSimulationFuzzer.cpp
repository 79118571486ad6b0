// A ParticleSystem on a GameObject read from untrusted bytes (its main settings and modules through
// the class's binary stored form), then a list of script operations on it (emit, emit copies,
// set particles, play, stop, pause, simulate, set time and seed), then 30 frames of 1/60 s of the
// frame update. The whole run happens twice: with no job queue (every update inline) and on a
// queue of 3 workers. Checked on every input:
// - both runs leave byte-identical stores (every attribute the frames write) and bounds;
// - no store ever holds more particles than its capacity;
// - "Particles" memory is back where it was once the GameObject is destroyed.
//
// Input: byte 0 is a selector (unused), then the record's length (4 bytes, little-endian), the
// ParticleSystem record, and the operations: a kind byte each, followed by its arguments. Counts
// and simulated times are bounded here, and so is the particle limit, so that one input stays
// quick; the values themselves are what the bytes say. QUELT_FUZZ_WRITE_SEEDS=<folder> writes the
// seeds from the class's own writer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/Manager/ParticleSystemManager.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleEmitParameters.h"
#include "Runtime/Particles/Storage/ParticleRecord.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr int32_t kFrames = 30;
constexpr int32_t kMostParticles = 2000;
constexpr int32_t kMostEmitted = 300;
constexpr int32_t kMostRecords = 64;
constexpr int32_t kMostOperations = 24;
constexpr uint32_t kSeed = 0x5EEDu;

enum Operation : uint8_t
{
    kOperationEmit,
    kOperationEmitCopies,
    kOperationSetParticles,
    kOperationPlay,
    kOperationStop,
    kOperationPause,
    kOperationSimulate,
    kOperationSetTime,
    kOperationSetSeed,
    kOperationCount,
};

// The time manager the frames read, in its global slot for the whole process.
struct ParticleSimulationFuzzState
{
    ParticleSimulationFuzzState()
    {
        FillGlobalManagerTableTypes();
        time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(time != nullptr && SetGlobalManagerByIndex(kGlobalManagerTimeManager, time), "no time manager");
        SetWorldPlaying(false);
    }
    TimeManager* time = nullptr;
};

// The bytes of one run: the record and the operations after it.
struct FuzzInput
{
    const uint8_t* record = nullptr;
    size_t recordSize = 0;
    const uint8_t* operations = nullptr;
    size_t operationsSize = 0;
};

void ReadRecords(FuzzByteReader& reader, std::vector<ParticleRecord>& records)
{
    records.resize(reader.Below(kMostRecords + 1));
    for (ParticleRecord& record : records)
        reader.Fill(&record, sizeof(record));
}

void RunOperations(ParticleSystem& system, const FuzzInput& input)
{
    FuzzByteReader reader(input.operations, input.operationsSize);
    std::vector<ParticleRecord> records;
    for (int32_t n = 0; n < kMostOperations && !reader.AtEnd(); ++n)
    {
        switch (reader.Byte() % kOperationCount)
        {
            case kOperationEmit:
                system.Emit(reader.I32() % (kMostEmitted + 1));
                break;
            case kOperationEmitCopies:
            {
                ParticleEmitParameters given;
                reader.Fill(&given.particle, sizeof(given.particle));
                const uint32_t switches = reader.U32();
                bool* flags[] = {&given.positionSet, &given.velocitySet, &given.axisOfRotationSet, &given.rotationSet,
                    &given.angularVelocitySet, &given.startSizeSet, &given.startColorSet, &given.randomSeedSet,
                    &given.startLifetimeSet, &given.applyShapeToPosition};
                for (size_t bit = 0; bit < sizeof(flags) / sizeof(flags[0]); ++bit)
                    *flags[bit] = (switches >> bit & 1u) != 0;
                system.EmitWithParameters(given, reader.I32() % (kMostEmitted + 1));
                break;
            }
            case kOperationSetParticles:
                ReadRecords(reader, records);
                system.SetParticles(records.data(), int32_t(records.size()));
                break;
            case kOperationPlay:
                system.Play();
                break;
            case kOperationStop:
                system.Stop((reader.Byte() & 1) != 0 ? kParticleStopEmitting : kParticleStopEmittingAndClear);
                break;
            case kOperationPause:
                system.Pause();
                break;
            case kOperationSimulate:
            {
                const uint8_t flags = reader.Byte();
                // Up to about 10 s, the fuzz run's budget; the step rules make longer spans cheap anyway.
                system.Simulate(float(reader.Byte()) / 25.0f, (flags & 2) != 0, (flags & 1) != 0);
                break;
            }
            case kOperationSetTime:
            {
                float value = 0.0f;
                reader.Fill(&value, sizeof(value));
                system.SetTime(value);
                break;
            }
            default:
                system.SetRandomSeed(reader.U32());
                break;
        }
        QUELT_FUZZ_CHECK(system.GetParticles().GetParticleCount() <= system.GetParticles().GetCapacity(),
            "a store holds more particles than its capacity");
    }
}

template<typename T>
void Append(std::vector<uint8_t>& out, const T* values, size_t count)
{
    const size_t at = out.size();
    out.resize(at + count * sizeof(T));
    if (count != 0)
        std::memcpy(out.data() + at, values, count * sizeof(T));
}

// Every attribute the simulation writes, with the count and the bounds.
std::vector<uint8_t> Snapshot(const ParticleSystem& system)
{
    const ParticleSystemParticles& p = system.GetParticles();
    const ParticleSystemState& state = system.GetState();
    const size_t n = p.GetParticleCount();
    std::vector<uint8_t> out;
    Append(out, &n, 1);
    for (const ParticleFloat3Arrays* arrays : {&p.position, &p.velocity, &p.moduleVelocity})
    {
        Append(out, arrays->x.data(), n);
        Append(out, arrays->y.data(), n);
        Append(out, arrays->z.data(), n);
    }
    Append(out, p.agePercent.data(), n);
    Append(out, p.inverseStartLifetime.data(), n);
    Append(out, p.randomSeed.data(), n);
    Append(out, p.size.x.data(), n);
    Append(out, p.rotation.z.data(), n);
    Append(out, &state.boundsMin, 1);
    Append(out, &state.boundsMax, 1);
    Append(out, &state.time, 1);
    Append(out, &state.playState, 1);
    return out;
}

std::vector<uint8_t> Run(ParticleSimulationFuzzState& fuzz, const FuzzInput& input)
{
    // Both runs draw the same automatic seeds, from the new system's first one on.
    GetParticleSystemManager().seedGenerator.InitState(kSeed);
    GameObject& gameObject = CreateGameObject("Fuzzed", {"Transform", "ParticleSystem"});
    auto* system = static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(system != nullptr, "a particle system could not be made");
    std::vector<uint8_t> result;
    // A read reference may name any object: the system stays on its own GameObject.
    const bool read = input.recordSize == 0 || ReadFuzzRoot(*system, "ParticleSystem", input.record, input.recordSize);
    system->SetGameObjectInternal(&gameObject);
    if (read)
    {
        system->CheckConsistency();
        InitialModule& initial = system->GetModules().initial;
        if (initial.maxNumParticles > kMostParticles)
            initial.SetMaxNumParticles(kMostParticles);
        double now = 1.0;
        fuzz.time->SetFrameTime(now);
        RunOperations(*system, input);
        for (int32_t frame = 0; frame < kFrames; ++frame)
        {
            now += 1.0 / 60.0;
            fuzz.time->SetFrameTime(now);
            UpdateAllParticleSystems();
            FinishAllParticleSystems();
            QUELT_FUZZ_CHECK(system->GetParticles().GetParticleCount() <= system->GetParticles().GetCapacity(),
                "a store holds more particles than its capacity");
        }
        result = Snapshot(*system);
    }
    DestroyGameObject(gameObject);
    return result;
}

std::vector<uint8_t> SeedBytes(const std::vector<uint8_t>& record, const std::vector<uint8_t>& operations)
{
    std::vector<uint8_t> bytes;
    const uint32_t size = uint32_t(record.size());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(size >> (8 * i)));
    bytes.insert(bytes.end(), record.begin(), record.end());
    bytes.insert(bytes.end(), operations.begin(), operations.end());
    return bytes;
}

// A looping emitter played and stepped; a one-shot burst simulated and emitted into; scripted
// particles with sizes over lifetime, stopped and resumed.
void WriteSeeds(const char* folder)
{
    GameObject& gameObject = CreateGameObject("Seed", {"Transform", "ParticleSystem"});
    auto& system = *static_cast<ParticleSystem*>(FindComponentOfType(gameObject, *ParticleSystem::GetClassTypeRecord()));
    ParticleSystemModules& modules = system.GetModules();
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 40.0f);
    system.GetReadOnlyState().moveWithTransform = kParticleSimulationWorld;
    WriteFuzzSeedFile(folder, "looping-played", 0,
        SeedBytes(WriteFuzzRoot(system, "ParticleSystem"), {kOperationPlay, kOperationEmit, 9, 0, 0, 0}));

    system.GetReadOnlyState().looping = false;
    system.GetReadOnlyState().lengthInSec = 1.0f;
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    modules.emission.burstCount = 1;
    modules.emission.bursts[0].countCurve.Reset(kMinMaxCurveScalar, 7.0f);
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.5f);
    WriteFuzzSeedFile(folder, "burst-simulated", 0,
        SeedBytes(WriteFuzzRoot(system, "ParticleSystem"),
            {kOperationSimulate, 3, 25, kOperationSetSeed, 7, 0, 0, 0, kOperationPlay, kOperationSetTime, 0, 0, 0x60, 0x40}));

    modules.size.SetEnabled(true);
    std::vector<uint8_t> operations = {kOperationSetParticles, 2};
    ParticleRecord record{};
    record.remainingLifetime = 1.0f;
    record.startLifetime = 2.0f;
    record.size[0] = record.size[1] = record.size[2] = 1.0f;
    for (int i = 0; i < 2; ++i)
    {
        record.position[0] = float(i);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
        operations.insert(operations.end(), bytes, bytes + sizeof(record));
    }
    operations.insert(operations.end(), {kOperationStop, 1, kOperationPause, kOperationPlay, kOperationEmitCopies});
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    operations.insert(operations.end(), bytes, bytes + sizeof(record));
    operations.insert(operations.end(), {0x41, 0x01, 0, 0, 5, 0, 0, 0});
    WriteFuzzSeedFile(folder, "scripted-sized", 0, SeedBytes(WriteFuzzRoot(system, "ParticleSystem"), operations));
    DestroyGameObject(gameObject);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParticleSimulationFuzzState& fuzz = FuzzObjectState<ParticleSimulationFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    if (size < 5)
        return 0;
    FuzzInput input;
    const uint32_t recordSize = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    input.record = data + 5;
    input.recordSize = recordSize < size - 5 ? recordSize : size - 5;
    input.operations = input.record + input.recordSize;
    input.operationsSize = size - 5 - input.recordSize;
    const int64_t particleBytes = GetMemoryLabelLiveBytes(kMemParticles);

    const std::vector<uint8_t> alone = Run(fuzz, input);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemParticles) == particleBytes, "particle memory outlived the GameObject");
    CreateJobQueue("Particle Fuzz Jobs", "Particle Fuzz Worker", 3);
    const std::vector<uint8_t> workers = Run(fuzz, input);
    DestroyJobQueue();
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemParticles) == particleBytes, "particle memory outlived the GameObject");
    QUELT_FUZZ_CHECK(alone == workers, "the worker run left another store than the inline run");
    return 0;
}
