/*
 * Translates between the bone numbers of scripts and the extended indices of the humanoid tables,
 * and serves display names for bones and muscles. The two numberings differ only in the place of
 * the upper chest, so each mapping is one special case and a shift by one. The names are put
 * together once, on first use, and then only read. The finger functions turn a number within one
 * hand into a table-wide one and look it up in the same names.
 */
#include "Runtime/Animation/Scripting/HumanBoneIds.h"

#include <string>

#include "Runtime/Animation/Humanoid/HumanoidTables.h"

namespace
{
constexpr int32_t kUpperChestIndex = 9;
constexpr int32_t kUpperChestId = 54;

// Bones are stored by script id, muscles by their table index; only the bones need the id mapping
// before a lookup.
struct DisplayNames
{
    std::string bones[kHumanExtendedBoneCount];
    std::string muscles[kHumanExtendedMuscleCount];

    DisplayNames()
    {
        for (int32_t id = 0; id < kHumanExtendedBoneCount; ++id)
        {
            // The id is in range here, so the mapping never answers −1.
            const int32_t index = HumanBoneIndexFromId(id);
            if (index < kHumanBoneCount)
                bones[id] = HumanBoneName(index);
            else
            {
                const bool left = index < kHumanRightHandBoneBegin;
                // Counted from the start of its own hand, three bones to a finger: 4 gives finger
                // 1 and phalange 1.
                const int32_t finger = index - (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin);
                bones[id] = std::string(left ? "Left " : "Right ") + HandFingerName(finger / 3) + " " + HandPhalangeName(finger % 3);
            }
        }
        for (int32_t muscle = 0; muscle < kHumanExtendedMuscleCount; ++muscle)
        {
            if (muscle < kHumanMuscleCount)
                muscles[muscle] = HumanMuscleName(muscle);
            else
            {
                const bool left = muscle < kHumanMuscleCount + kHandMuscleCount;
                // The remainder folds both hands onto 0 to 19, four muscles to a finger: 7 gives
                // finger 1 and degree of freedom 3.
                const int32_t finger = (muscle - kHumanMuscleCount) % kHandMuscleCount;
                muscles[muscle] = std::string(left ? "Left " : "Right ") + HandFingerName(finger / 4) + " " + HandFingerDoFName(finger % 4);
            }
        }
    }
};

const DisplayNames& Names()
{
    // Built by the first caller; the language makes this initialization thread-safe. The texts
    // never change afterwards, so the character pointers handed out stay valid until the program's
    // statics are destroyed.
    static const DisplayNames names;
    return names;
}
} // namespace

int32_t HumanBoneIndexFromId(int32_t id)
{
    if (id < 0 || id >= kHumanExtendedBoneCount)
        return -1;
    // Tested before the shift, which would turn 54 into 55, one past the table. The other ids go 8
    // to 8, 9 to 10 and 53 to 54.
    if (id == kUpperChestId)
        return kUpperChestIndex;
    // Every bone after the upper chest's place moves up by one.
    return id < kUpperChestIndex ? id : id + 1;
}

int32_t HumanBoneIdFromIndex(int32_t index)
{
    if (index < 0 || index >= kHumanExtendedBoneCount)
        return -1;
    if (index == kUpperChestIndex)
        return kUpperChestId;
    // The exact inverse of HumanBoneIndexFromId: 10 goes back to 9, and 54 to 53.
    return index < kUpperChestIndex ? index : index - 1;
}

const char* HumanBoneDisplayName(int32_t id)
{
    return id >= 0 && id < kHumanExtendedBoneCount ? Names().bones[id].c_str() : "";
}

const char* HumanMuscleDisplayName(int32_t muscle)
{
    return muscle >= 0 && muscle < kHumanExtendedMuscleCount ? Names().muscles[muscle].c_str() : "";
}

core::string HumanFingerBoneName(int32_t fingerBone, bool left)
{
    if (fingerBone < 0 || fingerBone >= kHandBoneCount)
        return core::string(left ? "Left " : "Right ");
    // This is a table index, while the names are stored by id. Passed on without the mapping, it
    // would pick the name of a different bone.
    const int32_t bone = fingerBone + (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin);
    return core::string(HumanBoneDisplayName(HumanBoneIdFromIndex(bone)));
}

core::string HumanFingerMuscleName(int32_t fingerMuscle, bool left)
{
    if (fingerMuscle < 0 || fingerMuscle >= kHandMuscleCount)
        return core::string(left ? "Left " : "Right ");
    // The left hand's muscles follow the body's and the right hand's follow the left's, so the
    // right hand adds another 20. Muscles need no id mapping.
    return core::string(HumanMuscleDisplayName(fingerMuscle + kHumanMuscleCount + (left ? 0 : kHandMuscleCount)));
}
