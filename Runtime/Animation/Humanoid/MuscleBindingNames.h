#pragma once
// The 161 curve slots of humanoid and root-motion clips, by name: motion and root transforms
// (0-13), the four goals' positions and rotations (14-41), the 55 body muscles (42-96), the 20
// finger muscles of each hand (97-136) and the translation of the eight bones that have one
// (137-160). A clip's muscle constant maps each slot to a sampled curve; stored curves name their
// slot by the CRC-32 of its name. Built at start-up and released at shutdown; read from any thread
// in between.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

constexpr int32_t kMuscleBindingSlotCount = 161;
constexpr int32_t kMuscleBindingMotionBegin = 0;
constexpr int32_t kMuscleBindingRootBegin = 7;
constexpr int32_t kMuscleBindingGoalBegin = 14;
constexpr int32_t kMuscleBindingMuscleBegin = 42;
constexpr int32_t kMuscleBindingLeftFingerBegin = 97;
constexpr int32_t kMuscleBindingRightFingerBegin = 117;
constexpr int32_t kMuscleBindingTDoFBegin = 137;

/// Gives every slot its name (the list ends with exactly 161 entries, whatever it held).
void BuildMuscleBindingNames();
/// Builds the names and the table of their hashes.
void InitMuscleBindingTable();
/// Frees the names; nothing when they hold no storage.
void ReleaseMuscleBindingNames();
/// The names built (0 before the table is built or after it is released).
int32_t GetMuscleBindingNameCount();
/// The name of a slot 0..160.
const core::string& GetMuscleBindingName(int32_t slot);
/// The slot whose name has this CRC-32; −1 for none.
int32_t FindMuscleBindingSlot(uint32_t hash);
/// For slots 0..41 the component of the transform they hold (0-2 translation, 3-6 rotation); −1 above.
int32_t GetGoalComponent(int32_t slot);
