// The stored forms of the navigation components from untrusted bytes: an agent (class 195), a
// scene's navigation settings (196), an obstacle (208) and a link (191), each read by the binary
// read or type-checked under its current layout. Checked on every input:
// - no read runs past its bytes or leaves a field open, and an accepted record written back reads
//   again to the same bytes;
// - an agent's consistency check leaves every number a number inside its range: radius and height
//   at least the smallest agent size, speed 0..1e15, acceleration, angular speed and stopping
//   distance not negative, a finite base offset and a priority of 0..99; checked again it changes
//   nothing;
// - an obstacle's check leaves a capsule or a box, extents of at least the smallest size and a
//   move threshold and time to stationary of at least 0, none of them NaN.
//
// Input: byte 0 picks the class (bits 0 and 2: agent, settings, obstacle, link) and the read
// (bit 1: type-checked); the rest is the object's bytes. Run with QUELT_FUZZ_WRITE_SEEDS=<folder>
// the target writes its seeds there: each class's defaults, both reads each.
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
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Manager/NavMeshSettings.h"

namespace
{
struct NavComponentsFuzzState
{
    FuzzObjectTarget<NavMeshAgent> agent{"NavMeshAgent", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<NavMeshSettings> settings{"NavMeshSettings", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<NavMeshObstacle> obstacle{"NavMeshObstacle", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<OffMeshLink> link{"OffMeshLink", FuzzObjectReset::kBeforeEachRead};
};

enum NavComponentKind
{
    kFuzzAgent = 0,
    kFuzzSettings = 1,
    kFuzzObstacle = 2,
    kFuzzLink = 3,
};

void CheckObstacleInItsRanges(NavMeshObstacle& obstacle)
{
    obstacle.CheckConsistency();
    const int32_t shape = obstacle.GetShape();
    QUELT_FUZZ_CHECK(shape == kNavMeshObstacleCapsule || shape == kNavMeshObstacleBox, "an obstacle of no known shape");
    const Vector3f extents = obstacle.GetExtents();
    QUELT_FUZZ_CHECK(extents.x >= 1e-5f && extents.y >= 1e-5f && extents.z >= 1e-5f,
        "an obstacle's extents below the smallest size or NaN");
    QUELT_FUZZ_CHECK(obstacle.GetMoveThreshold() >= 0.0f && obstacle.GetTimeToStationary() >= 0.0f,
        "a negative or NaN move threshold or time to stationary");
}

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
    state.obstacle.read->Reset();
    WriteFuzzSeedFile(folder, "obstacle-binary", 4, WriteFuzzRoot(*state.obstacle.read, "NavMeshObstacle"));
    WriteFuzzSeedFile(folder, "obstacle-type-checked", 6, WriteFuzzRoot(*state.obstacle.read, "NavMeshObstacle"));
    WriteFuzzSeedFile(folder, "link-binary", 5, WriteFuzzRoot(*state.link.read, "OffMeshLink"));
    WriteFuzzSeedFile(folder, "link-type-checked", 7, WriteFuzzRoot(*state.link.read, "OffMeshLink"));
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
    const int kind = (data[0] & 1) | ((data[0] >> 1) & 2);
    const bool typeChecked = (data[0] & 2) != 0;
    switch (kind)
    {
    case kFuzzSettings:
        state.settings.RoundTrip(typeChecked, data + 1, size - 1);
        break;
    case kFuzzObstacle:
        if (state.obstacle.RoundTrip(typeChecked, data + 1, size - 1))
            CheckObstacleInItsRanges(*state.obstacle.read);
        break;
    case kFuzzLink:
        state.link.RoundTrip(typeChecked, data + 1, size - 1);
        break;
    default:
        if (state.agent.RoundTrip(typeChecked, data + 1, size - 1))
            CheckAgentInItsRanges(*state.agent.read);
        break;
    }
    return 0;
}
