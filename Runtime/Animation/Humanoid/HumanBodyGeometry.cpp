/*
 * Converts a humanoid's muscle values to local joint rotations and back, and takes body
 * measurements from a global pose. Body bones reach their skeleton nodes through m_HumanBoneIndex,
 * finger bones through the hand's own m_HandBoneIndex, and a negative entry in either means the
 * bone is absent. The whole-pose conversions loop over the body bones and then pass each hand the
 * human has to the finger versions. Bone centres feed the centre of mass, weighted by
 * m_HumanBoneMass. Nothing is kept between calls; results go into the caller's pose or the return
 * value.
 */
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Math/XformMathForms.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

namespace
{
constexpr float kThird = 0.33333334f;

int32_t NodeOf(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone];
}

bool Mapped(const Human& human, int32_t bone)
{
    return NodeOf(human, bone) >= 0;
}

// The bone must be mapped, since an unmapped one would index m_X with a negative number. Every
// measure built on this helper inherits that condition for the bones it names.
BlobFloat3 Pos(const Human& human, const SkeletonPose& global, int32_t bone)
{
    return global.m_X[NodeOf(human, bone)].t;
}

BlobFloat3 Mid(const Human& human, const SkeletonPose& global, int32_t a, int32_t b)
{
    return Float3Scale(Float3Add(Pos(human, global, a), Pos(human, global, b)), 0.5f);
}

BlobFloat3 Mean3(const BlobFloat3& a, const BlobFloat3& b, const BlobFloat3& c)
{
    return Float3Scale(Float3Add(Float3Add(a, b), c), kThird);
}

BlobFloat3 Mean4(const BlobFloat3& a, const BlobFloat3& b, const BlobFloat3& c, const BlobFloat3& d)
{
    return Float3Scale(Float3Add(Float3Add(Float3Add(a, b), c), d), 0.25f);
}

// The vector must have length: a zero vector makes the reciprocal infinite and the result NaN.
BlobFloat3 Normalized(const BlobFloat3& v)
{
    const BlobFloat4 w{v.x, v.y, v.z, 0.0f};
    return Float3Scale(v, 1.0f / Length3(w));
}

// Widens both vectors to four lanes for Cross3 and returns the result with its last lane set to
// zero.
BlobFloat3 Cross(const BlobFloat3& a, const BlobFloat3& b)
{
    const BlobFloat4 c = Cross3(BlobFloat4{a.x, a.y, a.z, 0.0f}, BlobFloat4{b.x, b.y, b.z, 0.0f});
    return BlobFloat3{c.x, c.y, c.z, 0.0f};
}

// The rotation whose columns are side, up and forward, branching on side.x and then on the
// other two diagonal entries as a robust conversion must.
template<typename M>
BlobFloat4 QuaternionFromFrame(const BlobFloat3& s, const BlobFloat3& u, const BlobFloat3& f)
{
    BlobFloat4 q;
    // Each branch builds the quaternion around a component whose term, for an orthonormal frame,
    // is at least 1, so the normalise below never works on a vanishing length. A half turn about y
    // has diagonal −1, 1, −1: the first form would give all zeros, but side.x < 0 and u.y − f.z =
    // 2 pick the third, which gives (0, 4, 0, 0) and normalises to (0, 1, 0, 0).
    if (s.x >= 0.0f)
    {
        if (u.y + f.z >= 0.0f)
            q = BlobFloat4{u.z - f.y, f.x - s.z, s.y - u.x, 1.0f + s.x + u.y + f.z};
        else
            q = BlobFloat4{1.0f + s.x - u.y - f.z, u.x + s.y, f.x + s.z, u.z - f.y};
    }
    else
    {
        if (u.y - f.z >= 0.0f)
            q = BlobFloat4{u.x + s.y, 1.0f - s.x + u.y - f.z, f.y + u.z, f.x - s.z};
        else
            q = BlobFloat4{f.x + s.z, f.y + u.z, 1.0f - s.x - u.y + f.z, s.y - u.x};
    }
    return M::Normalize(q);
}

// Each finger has three bones and four muscle values. Bone 4 is the second bone of the second
// finger, so 4 / 3 = 1 and its finger's values start at 4.
int32_t ProximalMuscleBase(int32_t fingerBone)
{
    return 4 * (fingerBone / 3);
}
} // namespace

SkeletonAxes HumanGetBoneAxes(const Human& human, int32_t bone)
{
    const int32_t node = NodeOf(human, bone);
    if (node < 0)
        return SkeletonAxes{};
    // A mapped node may still have no axes, hence the second fallback to default axes.
    const SkeletonAxes* axes = SkeletonNodeAxes(*human.m_Skeleton.Get(), node);
    return axes != nullptr ? *axes : SkeletonAxes{};
}

template<typename M>
BlobFloat4 HumanNodeAxesRotation(const Human& human, int32_t node, const BlobFloat4& q)
{
    return M::Normalize(M::Multiply(q, SkeletonNodeAxes(*human.m_Skeleton.Get(), node)->m_PostQ));
}

// Gathers the bone's up to three muscles into x, y and z and lets the node's axes turn them into a
// local rotation. An unmapped bone leaves the local pose as it was.
template<typename M>
void HumanBoneRotationFromDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone)
{
    const int32_t node = NodeOf(human, bone);
    if (node < 0)
        return;
    float values[3];
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        // A negative muscle index means the bone has no muscle on that axis, which then counts as
        // zero.
        const int32_t muscle = HumanMuscleFromBone(bone, axis);
        values[axis] = muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f;
    }
    SkeletonNodeRotationFromDoF<M>(*human.m_Skeleton.Get(), local, BlobFloat4{values[0], values[1], values[2], 0.0f}, node);
}

template<typename M>
void HandDoFToSkeletonRotations(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local)
{
    for (int32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        const int32_t node = hand.m_HandBoneIndex[bone];
        if (node < 0)
            continue;
        const int32_t base = ProximalMuscleBase(bone);
        const int32_t phalange = bone % 3;
        // The first phalange takes two values, the finger's first into z and its second into y;
        // the other two phalanges bend about z only. For bone 4, base is 4 and phalange is 1, so
        // it reads value 6; bone 5 reads value 7.
        const BlobFloat4 values = phalange == 0 ? BlobFloat4{0.0f, pose.m_DoFArray[base + 1], pose.m_DoFArray[base], 0.0f}
                                                : BlobFloat4{0.0f, 0.0f, pose.m_DoFArray[base + 1 + phalange], 0.0f};
        SkeletonNodeRotationFromDoF<M>(skeleton, local, values, node);
    }
}

// Nodes that belong to no mapped bone keep the rotation already in the local pose, so it should be
// filled before the call. Bone 0 is left out of the loop and gets no rotation from muscles.
template<typename M>
void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        HumanBoneRotationFromDoF<M>(human, pose, local, bone);
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    // The flag is tested before the hand pointer is followed, so a human without that hand never
    // has it dereferenced.
    if (human.m_HasLeftHand)
        HandDoFToSkeletonRotations<M>(*human.m_LeftHand.Get(), skeleton, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand)
        HandDoFToSkeletonRotations<M>(*human.m_RightHand.Get(), skeleton, pose.m_RightHandPose, local);
}

// The inverse of HumanBoneRotationFromDoF, with the same axis-to-muscle lookup. Rotation about an
// axis that has no muscle is dropped, so a round trip can lose it. An unmapped bone leaves its
// muscles unchanged.
template<typename M>
void HumanBoneDoFFromRotation(const Human& human, const SkeletonPose& local, HumanPose& pose, int32_t bone)
{
    const int32_t node = NodeOf(human, bone);
    if (node < 0)
        return;
    const BlobFloat4 v = SkeletonNodeDoFFromRotation<M>(*human.m_Skeleton.Get(), local, node);
    const float lanes[3] = {v.x, v.y, v.z};
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t muscle = HumanMuscleFromBone(bone, axis);
        if (muscle >= 0)
            pose.m_DoFArray[muscle] = lanes[axis];
    }
}

// Reads back the same slots that HandDoFToSkeletonRotations uses. The x value of a first phalange,
// and the x and y values of the others, have no slot and are dropped.
template<typename M>
void HandDoFFromSkeletonRotations(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& local, HandPose& pose)
{
    for (int32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        const int32_t node = hand.m_HandBoneIndex[bone];
        if (node < 0)
            continue;
        const BlobFloat4 v = SkeletonNodeDoFFromRotation<M>(skeleton, local, node);
        const int32_t base = ProximalMuscleBase(bone);
        const int32_t phalange = bone % 3;
        if (phalange == 0)
        {
            pose.m_DoFArray[base] = v.z;
            pose.m_DoFArray[base + 1] = v.y;
        }
        else
            pose.m_DoFArray[base + 1 + phalange] = v.z;
    }
}

// Muscles of unmapped bones and the values of a missing hand are not written, so the caller's pose
// should start from known values.
template<typename M>
void HumanPoseFromSkeletonRotations(const Human& human, const SkeletonPose& local, HumanPose& pose)
{
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
        HumanBoneDoFFromRotation<M>(human, local, pose, bone);
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    if (human.m_HasLeftHand)
        HandDoFFromSkeletonRotations<M>(*human.m_LeftHand.Get(), skeleton, local, pose.m_LeftHandPose);
    if (human.m_HasRightHand)
        HandDoFFromSkeletonRotations<M>(*human.m_RightHand.Get(), skeleton, local, pose.m_RightHandPose);
}

void HumanPoseFoldMissingBones(const Human& human, HumanPose& pose)
{
    auto& m = pose.m_DoFArray;
    // Adds a share of three consecutive muscles to another three and clears the source, so a
    // second call on the same pose adds nothing more.
    auto fold = [&m](int32_t into, int32_t from, float share) {
        for (int32_t k = 0; k < 3; ++k)
        {
            m[into + k] += share * m[from + k];
            m[from + k] = 0.0f;
        }
    };
    if (!Mapped(human, kHumanNeck))
        fold(12, 9, 1.0f);
    // This has to come before the chest's fold. With both bones absent, an upper chest value of
    // 0.8 first puts 0.4 on the chest, and the next fold carries that 0.4 on to the spine. In the
    // other order it would stay on the absent chest.
    if (!Mapped(human, kHumanUpperChest))
        fold(3, 6, 0.5f);
    if (!Mapped(human, kHumanChest))
        fold(0, 3, 1.0f);
    // A shoulder's raise and its front-back move land on the upper arm's by the arm's share.
    if (!Mapped(human, kHumanLeftShoulder))
    {
        m[39] += 0.15f * m[37];
        m[40] += 0.28125f * m[38];
        m[37] = m[38] = 0.0f;
    }
    // The right arm's muscles sit nine places after the left's, with the same shares: a value of 1
    // at 46 adds 0.15 to muscle 48.
    if (!Mapped(human, kHumanRightShoulder))
    {
        m[48] += 0.15f * m[46];
        m[49] += 0.28125f * m[47];
        m[46] = m[47] = 0.0f;
    }
}

// Estimates where a bone's mass sits, mostly as the midpoint between its joint and the next one
// along. The bone and the neighbours its case names must be mapped; only the chest, upper chest,
// neck and shoulders are tested here, and where they are missing other joints stand in.
BlobFloat3 HumanBoneCenter(const Human& human, const SkeletonPose& global, int32_t bone)
{
    auto pos = [&](int32_t b) { return Pos(human, global, b); };
    auto mid = [&](int32_t a, int32_t b) { return Mid(human, global, a, b); };
    const bool shouldersAndNeck =
        Mapped(human, kHumanNeck) && Mapped(human, kHumanLeftShoulder) && Mapped(human, kHumanRightShoulder);
    switch (bone)
    {
    case kHumanHips: return Mean3(pos(kHumanLeftUpperLeg), pos(kHumanRightUpperLeg), pos(kHumanSpine));
    case kHumanLeftUpperLeg: return mid(kHumanLeftUpperLeg, kHumanLeftLowerLeg);
    case kHumanRightUpperLeg: return mid(kHumanRightUpperLeg, kHumanRightLowerLeg);
    case kHumanLeftLowerLeg: return mid(kHumanLeftLowerLeg, kHumanLeftFoot);
    case kHumanRightLowerLeg: return mid(kHumanRightLowerLeg, kHumanRightFoot);
    case kHumanSpine:
        if (Mapped(human, kHumanChest))
            return mid(kHumanSpine, kHumanChest);
        // Without a chest the centre leans towards the upper arms. The weights 0.1 + 0.45 + 0.45
        // add up to 1, so the result is still an average of positions.
        return Float3Add(Float3Scale(pos(kHumanSpine), 0.1f),
            Float3Scale(Float3Add(pos(kHumanLeftUpperArm), pos(kHumanRightUpperArm)), 0.45f));
    case kHumanChest:
        if (Mapped(human, kHumanUpperChest))
            return mid(kHumanChest, kHumanUpperChest);
        // Without an upper chest the chest reaches to the neck and shoulders, but only if all
        // three are mapped; otherwise the upper arms mark the top of the trunk.
        if (shouldersAndNeck)
            return Mean4(pos(kHumanChest), pos(kHumanNeck), pos(kHumanLeftShoulder), pos(kHumanRightShoulder));
        return Mean3(pos(kHumanChest), pos(kHumanLeftUpperArm), pos(kHumanRightUpperArm));
    case kHumanUpperChest:
        if (shouldersAndNeck)
            return Mean4(pos(kHumanUpperChest), pos(kHumanNeck), pos(kHumanLeftShoulder), pos(kHumanRightShoulder));
        return Mean3(pos(kHumanUpperChest), pos(kHumanLeftUpperArm), pos(kHumanRightUpperArm));
    case kHumanNeck: return mid(kHumanNeck, kHumanHead);
    case kHumanLeftShoulder: return mid(kHumanLeftShoulder, kHumanLeftUpperArm);
    case kHumanRightShoulder: return mid(kHumanRightShoulder, kHumanRightUpperArm);
    case kHumanLeftUpperArm: return mid(kHumanLeftUpperArm, kHumanLeftLowerArm);
    case kHumanRightUpperArm: return mid(kHumanRightUpperArm, kHumanRightLowerArm);
    // The two forearms differ on purpose: stored avatars were measured this way.
    case kHumanLeftLowerArm: return mid(kHumanLeftUpperArm, kHumanLeftHand);
    case kHumanRightLowerArm: return mid(kHumanRightLowerArm, kHumanRightHand);
    // Bones with no case of their own, such as the head, hands and feet, use their joint position.
    default: return pos(bone);
    }
}

BlobFloat3 HumanCenterOfMass(const Human& human, const SkeletonPose& global)
{
    BlobFloat3 sum;
    float mass = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        const float m = human.m_HumanBoneMass[bone];
        sum = Float3Add(sum, Float3Scale(HumanBoneCenter(human, global, bone), m));
        mass += m;
    }
    // Avoids dividing by zero, and written this way it also catches a NaN total. The hips must be
    // mapped for this fallback.
    if (!(mass > 0.0f))
        return Pos(human, global, kHumanHips);
    return Float3Scale(sum, 1.0f / mass);
}

// Builds a frame from the two upper arms and two upper legs, which must all be mapped. The arm
// midpoint must not fall on the leg midpoint, and the summed left-to-right offsets must not
// cancel, or a normalise gets a zero vector.
template<typename M>
BlobFloat4 HumanBodyOrientation(const Human& human, const SkeletonPose& global)
{
    auto pos = [&](int32_t b) { return Pos(human, global, b); };
    const BlobFloat3 up = Normalized(Float3Sub(Float3Scale(Float3Add(pos(kHumanLeftUpperArm), pos(kHumanRightUpperArm)), 0.5f),
        Float3Scale(Float3Add(pos(kHumanLeftUpperLeg), pos(kHumanRightUpperLeg)), 0.5f)));
    const BlobFloat3 right = Normalized(Float3Add(Float3Sub(pos(kHumanRightUpperLeg), pos(kHumanLeftUpperLeg)),
        Float3Sub(pos(kHumanRightUpperArm), pos(kHumanLeftUpperArm))));
    const BlobFloat3 forward = Cross(right, up);
    // Right need not be perpendicular to up, so the side axis is rebuilt from up and forward. Up
    // keeps its measured direction and right only settles the heading.
    const BlobFloat3 side = Cross(up, forward);
    const BlobFloat4 m = QuaternionFromFrame<M>(side, up, forward);
    // Multiplying by the conjugate takes out the reference rotation: a body whose measured frame
    // equals m_RootX.q comes out as identity.
    return M::Normalize(M::Multiply(m, M::Conjugate(human.m_RootX.q)));
}

// For a hand the hint is the lower arm joint itself. For a foot it is the lower leg joint moved by
// a quarter of the human's scale against the y axis of the foot's axes frame. The goal must be 0
// to 3, since other numbers fall into one of the right-side cases.
template<typename M>
BlobFloat3 HumanGoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal)
{
    if (goal >= 2)
        return Pos(human, global, goal == 2 ? kHumanLeftLowerArm : kHumanRightLowerArm);
    const int32_t foot = goal == 0 ? kHumanLeftFoot : kHumanRightFoot;
    const int32_t lowerLeg = goal == 0 ? kHumanLeftLowerLeg : kHumanRightLowerLeg;
    const int32_t node = NodeOf(human, foot);
    const BlobFloat4 r = HumanNodeAxesRotation<M>(human, node, global.m_X[node].q);
    // The second column of r's rotation matrix, that is, its y axis. The formula holds only for a
    // unit quaternion, which HumanNodeAxesRotation provides by normalising.
    const BlobFloat3 u{2.0f * (r.x * r.y - r.w * r.z), 2.0f * (r.w * r.w + r.y * r.y) - 1.0f, 2.0f * (r.y * r.z + r.w * r.x), 0.0f};
    return Float3Sub(Pos(human, global, lowerLeg), Float3Scale(u, 0.25f * human.m_Scale));
}

// The foot's height above its sole is kept as the length of its axes. An unmapped foot gives the
// length held by default axes.
float HumanGetFeetBottomHeight(const Human& human, bool left)
{
    return HumanGetBoneAxes(human, left ? kHumanLeftFoot : kHumanRightFoot).m_Length;
}

// Both forms, so either can be run and measured against the other.
#define QUELT_HUMAN_BODY_GEOMETRY_FORMS(M) \
    template BlobFloat4 HumanNodeAxesRotation<M>(const Human& human, int32_t node, const BlobFloat4& q); \
    template void HumanBoneRotationFromDoF<M>(const Human& human, const HumanPose& pose, SkeletonPose& local, \
        int32_t bone); \
    template void HandDoFToSkeletonRotations<M>(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, \
        SkeletonPose& local); \
    template void HumanPoseToSkeletonRotations<M>(const Human& human, const HumanPose& pose, SkeletonPose& local); \
    template void HumanBoneDoFFromRotation<M>(const Human& human, const SkeletonPose& local, HumanPose& pose, \
        int32_t bone); \
    template void HandDoFFromSkeletonRotations<M>(const Hand& hand, const Skeleton& skeleton, \
        const SkeletonPose& local, HandPose& pose); \
    template void HumanPoseFromSkeletonRotations<M>(const Human& human, const SkeletonPose& local, HumanPose& pose); \
    template BlobFloat4 HumanBodyOrientation<M>(const Human& human, const SkeletonPose& global); \
    template BlobFloat3 HumanGoalHintPosition<M>(const Human& human, const SkeletonPose& global, int32_t goal);
// The template bodies are in this source file, so other sources can link only the forms
// instantiated here. A new templated function has to be added to the macro's list as well.
QUELT_HUMAN_BODY_GEOMETRY_FORMS(ScalarXformMath)
QUELT_HUMAN_BODY_GEOMETRY_FORMS(LaneXformMath)
#undef QUELT_HUMAN_BODY_GEOMETRY_FORMS
