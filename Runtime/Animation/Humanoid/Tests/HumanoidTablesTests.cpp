/*
 * Checks the humanoid lookup tables two ways: known entries are compared with literal values, and
 * loops over whole index ranges check that tables which must agree do agree. Muscle and bone
 * lookups are run forwards and back, so an edit to one direction alone fails here. Indices just
 * outside a table are asked for as well and must give -1 or false.
 */
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Animation/Humanoid/HumanoidTables.h"

TEST(HumanoidTables, MusclesAndBonesMapOntoEachOther)
{
    struct Case
    {
        int32_t bone;
        int32_t axis;
        int32_t muscle;
    };
    // Bone, axis and expected muscle. An expected -1 covers a valid bone with an undriven axis (3,
    // 1), a bone past the body bones (25), an axis past 2 and a negative bone.
    const Case cases[] = {
        {3, 1, -1}, {1, 0, 23}, {1, 2, 21}, {25, 0, -1}, {0, 3, -1}, {-1, 0, -1}, {7, 2, 0}, {24, 2, 19}, {3, 2, 24},
        {0, 0, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HumanMuscleFromBone(c.bone, c.axis), c.muscle) << c.bone << ", " << c.axis;
    }
    EXPECT_EQ(HumanBoneFromMuscle(55), -1);
    EXPECT_EQ(HumanBoneFromMuscle(-1), -1);
    // Every muscle drives exactly one axis of one bone, and comes back to it.
    std::set<int32_t> seen;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t muscle = HumanMuscleFromBone(bone, axis);
            if (muscle == -1)
                continue;
            // The insert fails when two axes claim one muscle. Together with the size check after
            // the loops, it proves that no muscle is shared and none is left out.
            EXPECT_TRUE(seen.insert(muscle).second) << "muscle " << muscle << " twice";
            EXPECT_EQ(HumanBoneFromMuscle(muscle), bone);
        }
    EXPECT_EQ(seen.size(), size_t(kHumanMuscleCount));
    EXPECT_STREQ(HumanMuscleName(19), "Jaw Close");
    EXPECT_STREQ(HumanBoneName(9), "UpperChest");
}

TEST(HumanoidTables, RequiredBonesParentsAndMasses)
{
    int required = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        required += HumanBoneRequired(bone) ? 1 : 0;
    EXPECT_EQ(required, 15);
    EXPECT_FALSE(HumanBoneRequired(25));
    EXPECT_FALSE(HumanBoneRequired(-3));

    // Bone 0 is the root of the hierarchy. Finger bones continue the numbering after the 25 body
    // bones: 25 starts the hand under bone 18 and 40 the one under bone 19, so 39 still hangs from
    // 38.
    EXPECT_EQ(HumanParentBone(0), -1);
    EXPECT_EQ(HumanParentBone(25), 18);
    EXPECT_EQ(HumanParentBone(41), 40);
    EXPECT_EQ(HumanParentBone(40), 19);
    EXPECT_EQ(HumanParentBone(39), 38);
    EXPECT_EQ(HumanParentBone(12), 9);
    for (int32_t bone = 1; bone < kHumanExtendedBoneCount; ++bone)
    {
        EXPECT_LT(HumanParentBone(bone), bone) << "a parent comes before its bone";
        EXPECT_GE(HumanParentBone(bone), 0);
    }

    // The default masses must add up to kHumanBoneMassTotal, so the fractions sum to 1.
    double total = 0.0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        total += HumanBoneDefaultMass(bone) / kHumanBoneMassTotal;
    EXPECT_NEAR(total, 1.0, 1e-6);
    EXPECT_EQ(HumanBoneDefaultMass(22), 0.0f);
    EXPECT_EQ(HumanBoneDefaultMass(23), 0.0f);
    EXPECT_EQ(HumanBoneDefaultMass(24), 0.0f);
    EXPECT_EQ(HumanBoneDefaultMass(0), 12.0f);
}

TEST(HumanoidTables, HandsTranslationSlotsGoalsAndAxes)
{
    // Each finger has three bones, so bone 3 is finger 1, phalange 0, and bone 5 is the last
    // phalange of the same finger.
    EXPECT_EQ(HandMuscleFromBone(3, 1), 5);
    EXPECT_EQ(HandMuscleFromBone(5, 2), 7);
    EXPECT_EQ(HandMuscleFromBone(5, 1), -1);
    EXPECT_EQ(HandMuscleFromBone(15, 0), -1);
    EXPECT_EQ(HandBoneFromMuscle(7), 5);
    EXPECT_EQ(HandBoneFromMuscle(20), -1);
    for (int32_t muscle = 0; muscle < kHandMuscleCount; ++muscle)
    {
        const int32_t bone = HandBoneFromMuscle(muscle);
        bool found = false;
        for (int32_t axis = 0; axis < 3; ++axis)
            found = found || HandMuscleFromBone(bone, axis) == muscle;
        EXPECT_TRUE(found) << "finger muscle " << muscle;
    }
    EXPECT_EQ(std::string(HandFingerName(4)) + " " + HandPhalangeName(2), "Little Distal");
    EXPECT_STREQ(HandFingerDoFName(1), "Spread");

    // A translation slot names a bone and the bone it moves against. Slots end at 7, so 8 gives
    // -1.
    EXPECT_EQ(HumanTDoFBone(6), 12);
    EXPECT_EQ(HumanTDoFParentBone(6), 9);
    EXPECT_EQ(HumanTDoFBone(8), -1);
    int32_t chain[3];
    HumanGoalChain(2, chain);
    EXPECT_EQ(chain[0], 14);
    // The chain runs towards the goal, so its last entry must be the goal bone itself.
    EXPECT_EQ(chain[2], HumanGoalBone(2));
    const BlobFloat4 offset = HumanGoalAxisQ(3);
    EXPECT_EQ(offset.y, 0.707107f);
    EXPECT_EQ(offset.x, 0.0f);

    const AxesDescription& foot = HumanBoneAxesDescription(5);
    EXPECT_EQ(foot.selector, -2);
    EXPECT_EQ(foot.minimum[2], -50.0f);
    EXPECT_EQ(HumanBoneAxesDescription(24).preQ.x, 0.09f);
    EXPECT_EQ(HandBoneAxesDescription(6).minimum[1], -7.5f);
    EXPECT_EQ(HandBoneAxesDescription(13).maximum[2], 45.0f);
    // Below the hips (whose limits drive no muscle) a bone has a limit range exactly on the axes
    // it has a muscle for: a transcription slip in either table shows here.
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const AxesDescription& axes = HumanBoneAxesDescription(bone);
            const bool ranged = axes.minimum[axis] != 0.0f || axes.maximum[axis] != 0.0f;
            EXPECT_EQ(ranged, HumanMuscleFromBone(bone, axis) != -1) << "bone " << bone << " axis " << axis;
        }
}
