// The stored forms of the navigation components from untrusted bytes: an agent (class 195) and a
// scene's navigation settings (196), each read by the binary read or type-checked under its current
// layout. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - an agent's consistency check leaves every number a number inside its range: radius and height
//   at least the smallest agent size, speed 0..1e15, acceleration, angular speed and stopping
//   distance not negative, a finite base offset and a priority of 0..99; checked again it changes
//   nothing.
//
// Input: byte 0 picks the class (bit 0: the settings) and the read (bit 1: type-checked); the rest
// is the object's bytes. Run with QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds
// there: the default agent and the default settings, both reads each.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Manager/NavMeshSettings.h"

namespace
{
struct NavComponentsFuzzState
{
    FuzzObjectTarget<NavMeshAgent> agent{"NavMeshAgent", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<NavMeshSettings> settings{"NavMeshSettings", FuzzObjectReset::kBeforeEachRead};
};

std::vector<float> AgentNumbers(const NavMeshAgent& agent)
{
    return {agent.GetRadius(), agent.GetHeight(), agent.GetBaseOffset(), agent.GetSpeed(), agent.GetAngularSpeed(),
        agent.GetAcceleration(), agent.GetStoppingDistance(), float(agent.GetAvoidancePriority())};
}

void CheckAgentInItsRanges(NavMeshAgent& agent)
{
    agent.CheckConsistency();
    const std::vector<float> numbers = AgentNumbers(agent);
    for (const float number : numbers)
        QUELT_FUZZ_CHECK(std::isfinite(number), "an agent's number is not a number after its check");
    QUELT_FUZZ_CHECK(agent.GetRadius() > 0.0f && agent.GetHeight() > 0.0f, "an agent of no size");
    QUELT_FUZZ_CHECK(agent.GetSpeed() >= 0.0f && agent.GetSpeed() <= 1e15f, "an agent's speed outside 0..1e15");
    QUELT_FUZZ_CHECK(agent.GetAcceleration() >= 0.0f && agent.GetAngularSpeed() >= 0.0f && agent.GetStoppingDistance() >= 0.0f,
        "a negative acceleration, angular speed or stopping distance");
    QUELT_FUZZ_CHECK(agent.GetAvoidancePriority() >= 0 && agent.GetAvoidancePriority() <= 99, "a priority outside 0..99");
    agent.CheckConsistency();
    QUELT_FUZZ_CHECK(AgentNumbers(agent) == numbers, "a second check changed what the first left");
}

void WriteSeeds(NavComponentsFuzzState& state, const std::string& folder)
{
    state.agent.read->Reset();
    WriteFuzzSeedFile(folder, "agent-binary", 0, WriteFuzzRoot(*state.agent.read, "NavMeshAgent"));
    WriteFuzzSeedFile(folder, "agent-type-checked", 2, WriteFuzzRoot(*state.agent.read, "NavMeshAgent"));
    state.settings.read->Reset();
    WriteFuzzSeedFile(folder, "settings-binary", 1, WriteFuzzRoot(*state.settings.read, "NavMeshSettings"));
    WriteFuzzSeedFile(folder, "settings-type-checked", 3, WriteFuzzRoot(*state.settings.read, "NavMeshSettings"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NavComponentsFuzzState& state = FuzzObjectState<NavComponentsFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool settings = (data[0] & 1) != 0;
    const bool typeChecked = (data[0] & 2) != 0;
    if (settings)
    {
        state.settings.RoundTrip(typeChecked, data + 1, size - 1);
        return 0;
    }
    if (state.agent.RoundTrip(typeChecked, data + 1, size - 1))
        CheckAgentInItsRanges(*state.agent.read);
    return 0;
}
