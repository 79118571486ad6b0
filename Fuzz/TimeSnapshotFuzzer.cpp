// The time manager's reader of outside bytes: the snapshot that a cluster's master node sends
// (ReadSnapshot). Before each read the manager holds clocks of its own. Checked on every input:
// - a snapshot that is refused (cut short, or breaking the manager's bounds) leaves the manager
//   exactly as it was;
// - an accepted snapshot leaves a fixed timestep in [0.0001, 10] and a time scale in [0, 100],
//   the fixed steps and a frame run on it, and what the manager then writes reads again, into
//   another manager, to the same bytes.
//
// Input: the snapshot's bytes.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Serialization/CacheIO/BlockCacheWriter.h"

namespace
{
struct FuzzState
{
    TimeManager* read = nullptr;
    TimeManager* again = nullptr;
};

FuzzState& State()
{
    static FuzzState* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        FuzzState* made = new FuzzState;
        const TypeRecord* type = TimeManager::GetClassTypeRecord();
        made->read = static_cast<TimeManager*>(CreateObjectOfType(type));
        made->again = static_cast<TimeManager*>(CreateObjectOfType(type));
        QUELT_FUZZ_CHECK(made->read != nullptr && made->again != nullptr, "no TimeManager could be made");
        return made;
    }();
    return *state;
}

std::vector<uint8_t> WriteSnapshotBytes(const TimeManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter target(bytes);
    BlockCacheWriter writer;
    writer.Init(target);
    manager.WriteSnapshot(writer);
    writer.Finish();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool ReadSnapshotBytes(TimeManager& manager, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes = FuzzBytesToArray(data, size);
    MemoryCacheReader source(bytes);
    BlockCacheReader reader;
    reader.Init(source, 0, bytes.size());
    const bool read = manager.ReadSnapshot(reader);
    reader.End();
    return read;
}

// Clocks of the manager's own before a read.
void GiveOwnState(TimeManager& manager)
{
    manager.Reset();
    manager.RestartClocks(true);
    manager.SetFrameTime(1.5);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = State();
    GiveOwnState(*state.read);
    const std::vector<uint8_t> before = WriteSnapshotBytes(*state.read);
    QUELT_FUZZ_CHECK(before.size() == TimeManager::kSnapshotSize, "a snapshot is not of the snapshot's size");

    if (!ReadSnapshotBytes(*state.read, data, size))
    {
        QUELT_FUZZ_CHECK(WriteSnapshotBytes(*state.read) == before, "a refused snapshot changed the manager");
        return 0;
    }
    const float fixedDeltaTime = state.read->GetFixedDeltaTime();
    QUELT_FUZZ_CHECK(fixedDeltaTime >= 0.0001f && fixedDeltaTime <= 10.0f, "an accepted fixed timestep is out of range");
    const float timeScale = state.read->GetTimeScale();
    QUELT_FUZZ_CHECK(timeScale >= 0.0f && timeScale <= 100.0f, "an accepted time scale is out of range");

    const std::vector<uint8_t> written = WriteSnapshotBytes(*state.read);
    QUELT_FUZZ_CHECK(ReadSnapshotBytes(*state.again, written.data(), written.size()), "a written snapshot was refused");
    QUELT_FUZZ_CHECK(WriteSnapshotBytes(*state.again) == written, "a written snapshot read back as another");

    // A finite gap between the clocks may still hold many fixed steps: a bounded number is taken.
    for (int step = 0; step < 1000 && state.read->StepFixedTime(); ++step)
    {
    }
    state.read->Update();
    return 0;
}
