/*
 * Holds the constant description of the humanoid: bones, muscles, translation slots, goals and
 * axes, with lookups between them. The tables are tied together by position alone, so a bone or
 * muscle number means the same row everywhere and a change of order must be made in all of them.
 * Lookups from bones to muscles and back accept any number and answer −1 when there is no match;
 * those that return names, masses, goals or axes index directly and need a valid number.
 */
#include "Runtime/Animation/Humanoid/HumanoidTables.h"

namespace
{
// One row for each body bone; the row's position is the bone number.
struct BodyBone
{
    const char* name;
    // Row number of the parent, −1 for the hips. It may be an optional bone, as Neck is for Head,
    // so a caller that needs a mapped parent may have to climb further.
    int32_t parent;
    bool required;
    // Muscle that turns the bone about each of its axes 0 to 2, or −1 where there is none.
    int32_t muscles[3];
    // Relative weight: the column adds up to 82.5, so the hips' 12 is a share of about 0.145.
    float mass;
};

// Parents stand above their children, so a single pass in row order meets each parent first. Each
// muscle from 0 to 54 appears in exactly one cell, which lets HumanBoneFromMuscle give a single
// answer.
const BodyBone kBodyBones[kHumanBoneCount] = {
    {"Hips", -1, true, {-1, -1, -1}, 12.0f},
    {"LeftUpperLeg", 0, true, {23, 22, 21}, 10.0f},
    {"RightUpperLeg", 0, true, {31, 30, 29}, 10.0f},
    {"LeftLowerLeg", 1, true, {25, -1, 24}, 4.0f},
    {"RightLowerLeg", 2, true, {33, -1, 32}, 4.0f},
    {"LeftFoot", 3, true, {-1, 27, 26}, 0.8f},
    {"RightFoot", 4, true, {-1, 35, 34}, 0.8f},
    {"Spine", 0, true, {2, 1, 0}, 2.5f},
    {"Chest", 7, false, {5, 4, 3}, 12.0f},
    {"UpperChest", 8, false, {8, 7, 6}, 12.0f},
    {"Neck", 9, false, {11, 10, 9}, 1.0f},
    {"Head", 10, true, {14, 13, 12}, 4.0f},
    {"LeftShoulder", 9, false, {-1, 38, 37}, 0.5f},
    {"RightShoulder", 9, false, {-1, 47, 46}, 0.5f},
    {"LeftUpperArm", 12, true, {41, 40, 39}, 2.0f},
    {"RightUpperArm", 13, true, {50, 49, 48}, 2.0f},
    {"LeftLowerArm", 14, true, {43, -1, 42}, 1.5f},
    {"RightLowerArm", 15, true, {52, -1, 51}, 1.5f},
    {"LeftHand", 16, true, {-1, 45, 44}, 0.5f},
    {"RightHand", 17, true, {-1, 54, 53}, 0.5f},
    {"LeftToes", 5, false, {-1, -1, 28}, 0.2f},
    {"RightToes", 6, false, {-1, -1, 36}, 0.2f},
    {"LeftEye", 11, false, {-1, 16, 15}, 0.0f},
    {"RightEye", 11, false, {-1, 18, 17}, 0.0f},
    {"Jaw", 11, false, {-1, 20, 19}, 0.0f},
};

// Position is the muscle number used in kBodyBones: entry 42, Left Forearm Stretch, is axis 2 of
// LeftLowerArm.
const char* const kMuscleNames[kHumanMuscleCount] = {"Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right",
    "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right",
    "UpperChest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up",
    "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up",
    "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down",
    "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back",
    "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch",
    "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up",
    "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out",
    "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out"};

// Translation slots: the bone and the bone it is measured from.
const int32_t kTDoFBones[kHumanTDoFCount][2] = {{7, 0}, {8, 7}, {9, 8}, {10, 9}, {1, 0}, {2, 0}, {12, 9}, {13, 9}};

// Upper, lower and end bone of each limb, in the goal order left foot, right foot, left hand,
// right hand.
const int32_t kGoalChains[kHumanGoalCount][3] = {{1, 3, 5}, {2, 4, 6}, {14, 16, 18}, {15, 17, 19}};

// Unit quaternions in goal order. The feet share one value, while the hands have one each.
const BlobFloat4 kGoalAxisQ[kHumanGoalCount] = {{0.5f, -0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f, 0.5f},
    {0.707107f, 0.0f, 0.707107f, 0.0f}, {0.0f, 0.707107f, 0.0f, 0.707107f}};

// Rows follow kBodyBones. The leading four numbers are not always of unit length: {−0.268, 0, 0,
// 1} measures about 1.035. Apart from the hips, an axis without a muscle has 0 in both range
// triples, as axis 1 of the lower legs does, so muscles and ranges should be edited together.
const AxesDescription kBodyAxes[kHumanBoneCount] = {
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},
    {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-60, -60, -90}, {60, 60, 50}, {1, 1, 1}, 1, 0},
    {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-60, -60, -90}, {60, 60, 50}, {-1, -1, 1}, 1, 0},
    {{0.839f, 0, 0, 1}, {1, 0, 0}, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1}, 1, 0},
    {{0.839f, 0, 0, 1}, {1, 0, 0}, {-90, 0, -80}, {90, 0, 80}, {-1, 1, -1}, 1, 0},
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -30, -50}, {0, 30, 50}, {1, 1, 1}, 1, -2},
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -30, -50}, {0, 30, 50}, {1, -1, 1}, 1, -2},
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {-1, 0, 0}, {-20, -20, -20}, {20, 20, 20}, {1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 2},
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -15, -15}, {0, 15, 30}, {1, 1, -1}, 1, 0},
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -15, -15}, {0, 15, 30}, {1, 1, 1}, 1, 0},
    {{0, 0.268f, 0.364f, 1}, {0, 0, 1}, {-90, -100, -60}, {90, 100, 100}, {1, 1, -1}, 1, 0},
    {{0, -0.268f, -0.364f, 1}, {0, 0, 1}, {-90, -100, -60}, {90, 100, 100}, {-1, 1, 1}, 1, 0},
    {{0, 0.839f, 0, 1}, {0, 1, 0}, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1}, 1, 0},
    {{0, -0.839f, 0, 1}, {0, 1, 0}, {-90, 0, -80}, {90, 0, 80}, {-1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -40, -80}, {0, 40, 80}, {1, 1, -1}, 1, 0},
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -40, -80}, {0, 40, 80}, {1, 1, 1}, 1, 0},
    {{0, 0, 0, 1}, {1, 0, 0}, {0, 0, -50}, {0, 0, 50}, {1, 1, 1}, 1, 3},
    {{0, 0, 0, 1}, {1, 0, 0}, {0, 0, -50}, {0, 0, 50}, {1, 1, 1}, 1, 3},
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -20, -10}, {0, 20, 15}, {1, 1, -1}, 1, 3},
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -20, -10}, {0, 20, 15}, {1, -1, -1}, 1, 3},
    {{0.09f, 0, 0, 1}, {1, 0, 0}, {0, -10, -10}, {0, 10, 10}, {1, 1, -1}, 1, 3},
};

// Index, middle, ring and little share their intermediate and distal records.
const AxesDescription kFingerJoint = {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 1, 0};
// Row 3 × finger + phalange, used for both hands; the side is supplied by the caller of
// SkeletonSetupAxes. Proximal rows have ranges on axes 1 and 2, the others on axis 2 only,
// matching kPhalangeDoF.
const AxesDescription kHandAxes[kHandBoneCount] = {
    {{0, 0.125f, 0.125f, 1}, {0, 1, 0}, {0, -25, -20}, {0, 25, 20}, {-1, -1, 1}, 1, 0},
    {{0, -0.2f, 0, 1}, {0, 1, 0}, {0, 0, -40}, {0, 0, 35}, {-1, 1, 1}, 1, 0},
    {{0, -0.2f, 0, 1}, {0, 1, 0}, {0, 0, -40}, {0, 0, 35}, {-1, 1, 1}, 1, 0},
    {{0, 0.08f, 0.3f, 1}, {0, 0, 1}, {0, -20, -50}, {0, 20, 50}, {-1, -1, -1}, 1, 0},
    kFingerJoint,
    kFingerJoint,
    {{0, 0.04f, 0.3f, 1}, {0, 0, 1}, {0, -7.5f, -50}, {0, 7.5f, 50}, {-1, -1, -1}, 1, 0},
    kFingerJoint,
    kFingerJoint,
    {{0, -0.04f, 0.3f, 1}, {0, 0, 1}, {0, -7.5f, -50}, {0, 7.5f, 50}, {-1, 1, -1}, 1, 0},
    kFingerJoint,
    kFingerJoint,
    {{0, -0.08f, 0.3f, 1}, {0, 0, 1}, {0, -20, -50}, {0, 20, 50}, {-1, 1, -1}, 1, 0},
    kFingerJoint,
    kFingerJoint,
};

const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalangeNames[3] = {"Proximal", "Intermediate", "Distal"};
// The digit is the phalange counted from 1; Spread also belongs to the first.
const char* const kFingerDoFNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
// Per phalange, the finger DoF on X, Y and Z.
const int32_t kPhalangeDoF[3][3] = {{-1, 1, 0}, {-1, -1, 2}, {-1, -1, 3}};
// Per finger DoF, the phalange it moves.
const int32_t kDoFPhalange[4] = {0, 0, 1, 2};

// One comparison covers both ends: as unsigned, −1 becomes 4294967295 and fails. The limit must
// not be negative.
bool Below(int32_t value, int32_t limit)
{
    return static_cast<uint32_t>(value) < static_cast<uint32_t>(limit);
}
} // namespace

// Body bones only; the number is not checked, and finger bones are named by the finger and
// phalange functions below.
const char* HumanBoneName(int32_t bone)
{
    return kBodyBones[bone].name;
}

const char* HumanMuscleName(int32_t muscle)
{
    return kMuscleNames[muscle];
}

// False for a number out of range as well as for an optional bone.
bool HumanBoneRequired(int32_t bone)
{
    return Below(bone, kHumanBoneCount) && kBodyBones[bone].required;
}

// Takes the extended numbering, in which the left hand's finger bones come after the body bones
// and the right hand's after those. Needs a number of 0 or more; the hips give −1.
int32_t HumanParentBone(int32_t extendedBone)
{
    if (extendedBone < kHumanBoneCount)
        return kBodyBones[extendedBone].parent;
    const bool left = extendedBone < kHumanRightHandBoneBegin;
    const int32_t begin = left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin;
    // Position within the hand: 4 is the index finger's intermediate bone, whose parent is 3; 3 is
    // a multiple of three, so its parent is the hand, bone 18 or 19.
    const int32_t fingerBone = extendedBone - begin;
    // A proximal bone hangs from its hand, the others from the phalange before them.
    if (fingerBone % 3 == 0)
        return left ? 18 : 19;
    return extendedBone - 1;
}

// A result of −1 means either an argument out of range or an axis that no muscle moves.
int32_t HumanMuscleFromBone(int32_t bone, int32_t axis)
{
    if (!Below(bone, kHumanBoneCount) || !Below(axis, 3))
        return -1;
    return kBodyBones[bone].muscles[axis];
}

int32_t HumanBoneFromMuscle(int32_t muscle)
{
    // Needed for more than bounds: searching for −1 would match the empty cells of the hips and
    // return bone 0.
    if (!Below(muscle, kHumanMuscleCount))
        return -1;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        for (int32_t axis = 0; axis < 3; ++axis)
            if (kBodyBones[bone].muscles[axis] == muscle)
                return bone;
    return -1;
}

// The raw weight from the table, not a share of the total.
float HumanBoneDefaultMass(int32_t bone)
{
    return kBodyBones[bone].mass;
}

// Slot 2 gives UpperChest (9), which HumanTDoFParentBone pairs with Chest (8). Neither looks at
// whether the bone is mapped.
int32_t HumanTDoFBone(int32_t slot)
{
    return Below(slot, kHumanTDoFCount) ? kTDoFBones[slot][0] : -1;
}

int32_t HumanTDoFParentBone(int32_t slot)
{
    return Below(slot, kHumanTDoFCount) ? kTDoFBones[slot][1] : -1;
}

int32_t HumanGoalBone(int32_t goal)
{
    return kGoalChains[goal][2];
}

// Writes from the root of the limb to its end, so goal 2 gives 14, 16, 18; the last is the bone
// HumanGoalBone returns.
void HumanGoalChain(int32_t goal, int32_t (&bones)[3])
{
    for (int32_t i = 0; i < 3; ++i)
        bones[i] = kGoalChains[goal][i];
}

BlobFloat4 HumanGoalAxisQ(int32_t goal)
{
    return kGoalAxisQ[goal];
}

// Refers to the constant table itself, so the reference stays valid while the program runs.
const AxesDescription& HumanBoneAxesDescription(int32_t bone)
{
    return kBodyAxes[bone];
}

const char* HandFingerName(int32_t finger)
{
    return kFingerNames[finger];
}

const char* HandPhalangeName(int32_t phalange)
{
    return kPhalangeNames[phalange];
}

const char* HandFingerDoFName(int32_t dof)
{
    return kFingerDoFNames[dof];
}

// Finger bone 4 on axis 2 is phalange 1 of finger 1, DoF 2, hence muscle 4 × 1 + 2 = 6.
int32_t HandMuscleFromBone(int32_t fingerBone, int32_t axis)
{
    if (!Below(fingerBone, kHandBoneCount) || !Below(axis, 3))
        return -1;
    const int32_t dof = kPhalangeDoF[fingerBone % 3][axis];
    // The −1 has to be passed through: added to 4 × 1 it would give 3, a muscle of the thumb.
    return dof == -1 ? -1 : 4 * (fingerBone / 3) + dof;
}

// Reverse of HandMuscleFromBone: muscle 6 is finger 1, DoF 2, phalange 1, hence bone 4. Muscles 4
// and 5 both give bone 3, because a proximal bone has two degrees of freedom.
int32_t HandBoneFromMuscle(int32_t fingerMuscle)
{
    if (!Below(fingerMuscle, kHandMuscleCount))
        return -1;
    return 3 * (fingerMuscle / 4) + kDoFPhalange[fingerMuscle % 4];
}

// Takes a bone number within one hand, 0 to 14, not the extended numbering.
const AxesDescription& HandBoneAxesDescription(int32_t fingerBone)
{
    return kHandAxes[fingerBone];
}
