#pragma once
// The fixed humanoid model: 25 body bones with their parents, required flags, masses and the body
// muscle on each axis (X twist, Y and Z bending; −1 for none), 55 body muscles, 8 translation
// slots, 4 goals with their rotation offsets, and per hand 5 fingers of 3 phalanges with 20
// finger muscles; the extended numbering puts the left hand's 15 finger bones at 25 and the
// right hand's at 40 (muscles at 55 and 75). Program constants; any thread.
#include <cstdint>

#include "Runtime/Animation/Blobs/Xform.h"

constexpr int32_t kHumanBoneCount = 25;
constexpr int32_t kHumanMuscleCount = 55;
constexpr int32_t kHumanTDoFCount = 8;
constexpr int32_t kHumanGoalCount = 4;
constexpr int32_t kHandBoneCount = 15;
constexpr int32_t kHandMuscleCount = 20;
constexpr int32_t kHumanExtendedBoneCount = 55;
constexpr int32_t kHumanExtendedMuscleCount = 95;
constexpr int32_t kHumanLeftHandBoneBegin = 25;
constexpr int32_t kHumanRightHandBoneBegin = 40;
/// The sum of the default body masses.
constexpr float kHumanBoneMassTotal = 82.5f;

/// The body bones in their fixed order.
enum HumanBone : int32_t
{
    kHumanHips,
    kHumanLeftUpperLeg,
    kHumanRightUpperLeg,
    kHumanLeftLowerLeg,
    kHumanRightLowerLeg,
    kHumanLeftFoot,
    kHumanRightFoot,
    kHumanSpine,
    kHumanChest,
    kHumanUpperChest,
    kHumanNeck,
    kHumanHead,
    kHumanLeftShoulder,
    kHumanRightShoulder,
    kHumanLeftUpperArm,
    kHumanRightUpperArm,
    kHumanLeftLowerArm,
    kHumanRightLowerArm,
    kHumanLeftHand,
    kHumanRightHand,
    kHumanLeftToes,
    kHumanRightToes,
    kHumanLeftEye,
    kHumanRightEye,
    kHumanJaw,
};

/// The default muscle frame and limits of a bone, the input of the skeleton axes set-up.
struct AxesDescription
{
    BlobFloat4 preQ;
    float mainAxis[3];
    /// Degrees per axis; also the default limits of the bone's muscles.
    float minimum[3];
    float maximum[3];
    float signs[3];
    int32_t type;
    int32_t selector;
};

const char* HumanBoneName(int32_t bone);
const char* HumanMuscleName(int32_t muscle);
/// False for any index outside the body bones.
bool HumanBoneRequired(int32_t bone);
/// The parent in the extended numbering, −1 for Hips.
int32_t HumanParentBone(int32_t extendedBone);
/// −1 without a muscle on that axis or for an argument out of range.
int32_t HumanMuscleFromBone(int32_t bone, int32_t axis);
/// −1 above the body muscles.
int32_t HumanBoneFromMuscle(int32_t muscle);
/// The default mass of a body bone (the masses sum to kHumanBoneMassTotal).
float HumanBoneDefaultMass(int32_t bone);
/// The bone of a translation slot and the bone it is measured from; −1 out of range.
int32_t HumanTDoFBone(int32_t slot);
int32_t HumanTDoFParentBone(int32_t slot);
/// The end bone of a goal and the upper, middle and end bones of its limb.
int32_t HumanGoalBone(int32_t goal);
void HumanGoalChain(int32_t goal, int32_t (&bones)[3]);
/// The offset between a goal's stored and its script-facing rotation.
BlobFloat4 HumanGoalAxisQ(int32_t goal);
const AxesDescription& HumanBoneAxesDescription(int32_t bone);

const char* HandFingerName(int32_t finger);
const char* HandPhalangeName(int32_t phalange);
const char* HandFingerDoFName(int32_t dof);
/// Finger bone 3 × finger + phalange, axis 0–2: the finger muscle (4 × finger + DoF) or −1.
int32_t HandMuscleFromBone(int32_t fingerBone, int32_t axis);
int32_t HandBoneFromMuscle(int32_t fingerMuscle);
const AxesDescription& HandBoneAxesDescription(int32_t fingerBone);
