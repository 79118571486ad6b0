#pragma once
// Scripts number the 55 human bones their own way: the body bones without the upper chest, then
// the left and right hands' finger bones, and the upper chest last (it joined the body later).
// These map such an id to the humanoid tables' extended bone index and back; anything outside
// the tables answers −1, so no script value ever indexes a table. Any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

/// The extended bone index of a script's bone id, −1 outside 0 to 54.
int32_t HumanBoneIndexFromId(int32_t id);
/// The script's id of an extended bone index, −1 outside 0 to 54.
int32_t HumanBoneIdFromIndex(int32_t index);
/// The display name of a script's bone id ("Left Thumb Proximal" for a finger), "" outside.
const char* HumanBoneDisplayName(int32_t id);
/// The display name of a muscle ("Left Thumb 1 Stretched" for a finger muscle), "" outside 0 to 94.
const char* HumanMuscleDisplayName(int32_t muscle);

/// "Left " or "Right ", the finger and the phalange of a hand's finger bone 0 to 14 ("Left Thumb
/// Proximal"); the side's prefix alone for any other index.
core::string HumanFingerBoneName(int32_t fingerBone, bool left);
/// The same for a hand's finger muscle 0 to 19 ("Right Little 3 Stretched").
core::string HumanFingerMuscleName(int32_t fingerMuscle, bool left);
