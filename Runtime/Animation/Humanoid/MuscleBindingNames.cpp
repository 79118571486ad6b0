/*
 * Turns slot numbers into names and name hashes back into slots. Start-up builds the names in slot
 * order, hashes each with CRC-32 and sorts the (slot, hash) pairs by hash, so a name is read by
 * index and a hash is found by binary search. Shutdown frees the names but leaves the sorted table
 * as it was, so the lookup treats an empty name list as the sign that nothing may be found.
 */
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"

#include <algorithm>
#include <initializer_list>

#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
// Sorting moves entries away from their slot's position, so each hash carries its slot with it.
struct SlotHash
{
    int32_t slot;
    uint32_t hash;
};

dynamic_array<core::string> s_Names(kMemAnimation);
SlotHash s_Table[kMuscleBindingSlotCount];

const char* const kTransformComponents[] = {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"};
const char* const kTranslationComponents[] = {".x", ".y", ".z"};

core::string Joined(std::initializer_list<const char*> parts)
{
    core::string joined;
    for (const char* part : parts)
        joined += part;
    return joined;
}

void InitAtStartup(void*)
{
    InitMuscleBindingTable();
}

void ReleaseAtShutdown(void*)
{
    ReleaseMuscleBindingNames();
}

RegisterRuntimeInitializeAndCleanup s_MuscleBindingNamesLifetime(&InitAtStartup, &ReleaseAtShutdown, 0);
} // namespace

void BuildMuscleBindingNames()
{
    s_Names.reserve(kMuscleBindingSlotCount);
    s_Names.resize_initialized(kMuscleBindingSlotCount);
    // One running index fills the list, so the order of the loops is the slot numbering and must
    // match the begin constants: 2 × 7 = 14, + 4 × 7 = 42, + 55 = 97, + 2 × 20 = 137, + 8 × 3 =
    // 161.
    int32_t slot = 0;
    for (const char* prefix : {"Motion", "Root"})
        for (const char* component : kTransformComponents)
            s_Names[slot++] = Joined({prefix, component});
    for (int32_t goal = 0; goal < kHumanGoalCount; ++goal)
        for (const char* component : kTransformComponents)
            s_Names[slot++] = Joined({HumanBoneName(HumanGoalBone(goal)), component});
    for (int32_t muscle = 0; muscle < kHumanMuscleCount; ++muscle)
        s_Names[slot++] = Joined({HumanMuscleName(muscle)});
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (int32_t finger = 0; finger < 5; ++finger)
            for (int32_t dof = 0; dof < 4; ++dof)
                s_Names[slot++] = Joined({hand, HandFingerName(finger), ".", HandFingerDoFName(dof)});
    for (int32_t tdof = 0; tdof < kHumanTDoFCount; ++tdof)
        for (const char* component : kTranslationComponents)
            s_Names[slot++] = Joined({HumanBoneName(HumanTDoFBone(tdof)), "TDOF", component});
}

void InitMuscleBindingTable()
{
    BuildMuscleBindingNames();
    for (int32_t i = 0; i < kMuscleBindingSlotCount; ++i)
    {
        const core::string& name = s_Names[i];
        s_Table[i] = SlotHash{i, Crc32End(Crc32Update(Crc32Begin(), name.c_str(), name.size()))};
    }
    std::sort(std::begin(s_Table), std::end(s_Table), [](const SlotHash& a, const SlotHash& b) { return a.hash < b.hash; });
}

void ReleaseMuscleBindingNames()
{
    if (s_Names.capacity() == 0)
        return;
    s_Names.clear();
    s_Names.shrink_to_fit();
}

int32_t GetMuscleBindingNameCount()
{
    return int32_t(s_Names.size());
}

const core::string& GetMuscleBindingName(int32_t slot)
{
    return s_Names[slot];
}

int32_t FindMuscleBindingSlot(uint32_t hash)
{
    // The table is sorted by hash: the first pair not below the hash is the only candidate.
    const SlotHash* found = std::lower_bound(std::begin(s_Table), std::end(s_Table), hash,
        [](const SlotHash& pair, uint32_t value) { return pair.hash < value; });
    // The end test must come before the read, as a hash above all others yields end.
    return found != std::end(s_Table) && found->hash == hash && !s_Names.empty() ? found->slot : -1;
}

int32_t GetGoalComponent(int32_t slot)
{
    // Slots below 42 come in runs of seven, so slot 16 gives 16 % 7 = 2, the z translation, and
    // slot 42 gives −1.
    return slot >= 0 && slot < kMuscleBindingMuscleBegin ? slot % 7 : -1;
}
