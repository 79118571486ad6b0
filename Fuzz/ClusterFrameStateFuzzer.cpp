// A cluster slave's reader of outside bytes: the frame state its master sends each frame (the
// random generator's four words, the input manager's snapshot, the time manager's snapshot and
// the cluster input block), read into a process that holds all four records. Checked on every
// input:
// - a refused state leaves every record exactly as it was (what the slave writes is unchanged);
// - an accepted state is one the slave can write and read again to the same bytes.
// The sanitizers catch any read past the message.
//
// Input: the message. Run with QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there:
// the state a master with these records writes, cut short, and with a byte more.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Networking/Cluster/ClusterFrameState.h"
#include "Runtime/Networking/Cluster/ClusterInputManager.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
struct FuzzState
{
    TimeManager* time = nullptr;
    InputManager* input = nullptr;
    ClusterInputManager* cluster = nullptr;
    ClusterFrameStateScratch scratch;
};

FuzzState& State()
{
    static FuzzState* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        FillGlobalManagerTableTypes();
        FuzzState* made = new FuzzState;
        made->time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
        made->input = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        made->cluster = static_cast<ClusterInputManager*>(CreateObjectOfType(ClusterInputManager::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(made->time != nullptr && made->input != nullptr && made->cluster != nullptr, "the managers could not be made");
        QUELT_FUZZ_CHECK(SetGlobalManagerByIndex(kGlobalManagerTimeManager, made->time) &&
                             SetGlobalManagerByIndex(kGlobalManagerInputManager, made->input) &&
                             SetGlobalManagerByIndex(kGlobalManagerClusterInputManager, made->cluster),
            "the managers could not take their slots");
        made->cluster->AddInput(core::string("Wand"), core::string("Wand"), core::string(""), 0, kClusterInputCustom);
        made->cluster->AddInput(core::string("Head"), core::string("Head"), core::string(""), 1, kClusterInputCustom);
        return made;
    }();
    return *state;
}

// Records of the slave's own before a read.
void GiveOwnState(FuzzState& state)
{
    GetScriptingRand().SetState({1, 2, 3, 4});
    state.time->Reset();
    state.time->RestartClocks(true);
    state.time->SetFrameTime(1.5);
    ClusterInput* wand = state.cluster->FindInput(core::string("Wand"));
    wand->axisValue = 0.25f;
    wand->buttonState = true;
    state.cluster->FindInput(core::string("Head"))->position = Vector3f(1.0f, 2.0f, 3.0f);
}

std::vector<uint8_t> Written()
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteClusterFrameState(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteSeeds(const char* folder)
{
    FuzzState& state = State();
    GiveOwnState(state);
    GetScriptingRand().SetState({0x9E3779B9u, 7, 11, 13});
    state.time->SetFrameTime(4.25);
    state.cluster->FindInput(core::string("Head"))->rotation.w = -1.0f;
    const std::vector<uint8_t> master = Written();
    WriteSeed(std::string(folder) + "/master-state", master);
    WriteSeed(std::string(folder) + "/master-state-cut", std::vector<uint8_t>(master.begin(), master.end() - 5));
    std::vector<uint8_t> longer = master;
    longer.push_back(0x5A);
    WriteSeed(std::string(folder) + "/master-state-longer", longer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = State();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        std::_Exit(0);
    }
    GiveOwnState(state);
    const std::vector<uint8_t> before = Written();
    if (!ReadClusterFrameState(data, size, state.scratch))
    {
        QUELT_FUZZ_CHECK(Written() == before, "a refused frame state changed a record");
        return 0;
    }
    const std::vector<uint8_t> after = Written();
    GiveOwnState(state);
    QUELT_FUZZ_CHECK(ReadClusterFrameState(after.data(), after.size(), state.scratch), "a written frame state was refused");
    QUELT_FUZZ_CHECK(Written() == after, "a written frame state read back as another");
    return 0;
}
