/*
 * Builds a human record and fills it from a reference pose in model space. Records and arrays come
 * from the caller's BlobAllocator and go back to the same one. The mapping arrays hold a skeleton
 * node for each bone, with a negative value for an absent bone, and the set-up loops skip those
 * bones. HumanSetupAxes writes bone axes into the skeleton the human points at, and
 * HumanSetupColliders sizes its shapes from the lengths in those axes, so it must run second. The
 * helpers at the top choose what each bone is measured against and which collider settings it
 * gets.
 */
#include "Runtime/Animation/Humanoid/HumanSetup.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"

namespace
{
// The result is negative for an absent bone, so callers test it before indexing a pose. The bone
// number itself is not checked.
int32_t MappedNode(const Human& human, int32_t bone)
{
    return human.m_HumanBoneIndex[bone];
}

float PointDistance(const BlobFloat3& a, const BlobFloat3& b)
{
    const BlobFloat3 d = Float3Sub(a, b);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The first mapped bone of a list, with its factor; {−1, 1} when none is.
struct Measure
{
    int32_t node;
    // With node −1 the factor is all that is passed on: a foot joint at y = 0.08 gives {−1,
    // −0.08}.
    float factor;
};

// List order is preference order. With Chest absent and UpperChest mapped, the spine is measured
// to UpperChest; with both absent it goes on to Neck, then Head.
Measure FirstMapped(const Human& human, std::initializer_list<std::pair<int32_t, float>> choices)
{
    for (const auto& choice : choices)
        if (MappedNode(human, choice.first) >= 0)
            return Measure{MappedNode(human, choice.first), choice.second};
    return Measure{-1, 1.0f};
}

// Picks the node and factor that HumanSetupAxes hands to SkeletonSetupAxes. Most bones look to the
// next bone outward with factor 1; end bones look back along the limb with a fraction of that
// distance. The bone passed in must be mapped, because the foot case indexes the pose with its
// node unchecked.
Measure BodyBoneMeasure(const Human& human, const SkeletonPose& global, int32_t bone)
{
    switch (bone)
    {
    case kHumanHips: return FirstMapped(human, {{kHumanSpine, 1.0f}});
    case kHumanLeftUpperLeg: return FirstMapped(human, {{kHumanLeftLowerLeg, 1.0f}});
    case kHumanRightUpperLeg: return FirstMapped(human, {{kHumanRightLowerLeg, 1.0f}});
    case kHumanLeftLowerLeg: return FirstMapped(human, {{kHumanLeftFoot, 1.0f}});
    case kHumanRightLowerLeg: return FirstMapped(human, {{kHumanRightFoot, 1.0f}});
    // A foot's length becomes its height above the ground.
    case kHumanLeftFoot:
    case kHumanRightFoot: return Measure{-1, -global.m_X[MappedNode(human, bone)].t.y};
    case kHumanSpine:
        return FirstMapped(human, {{kHumanChest, 1.0f}, {kHumanUpperChest, 1.0f}, {kHumanNeck, 1.0f}, {kHumanHead, 1.0f}});
    case kHumanChest: return FirstMapped(human, {{kHumanUpperChest, 1.0f}, {kHumanNeck, 1.0f}, {kHumanHead, 1.0f}});
    case kHumanUpperChest: return FirstMapped(human, {{kHumanNeck, 1.0f}, {kHumanHead, 1.0f}});
    case kHumanNeck: return FirstMapped(human, {{kHumanHead, 1.0f}});
    // The head has no child to measure toward: it is measured back down the torso.
    case kHumanHead: return FirstMapped(human, {{kHumanNeck, -1.0f}, {kHumanChest, -0.5f}, {kHumanSpine, -0.25f}});
    case kHumanLeftShoulder: return FirstMapped(human, {{kHumanLeftUpperArm, 1.0f}});
    case kHumanRightShoulder: return FirstMapped(human, {{kHumanRightUpperArm, 1.0f}});
    case kHumanLeftUpperArm: return FirstMapped(human, {{kHumanLeftLowerArm, 1.0f}});
    case kHumanRightUpperArm: return FirstMapped(human, {{kHumanRightLowerArm, 1.0f}});
    case kHumanLeftLowerArm: return FirstMapped(human, {{kHumanLeftHand, 1.0f}});
    case kHumanRightLowerArm: return FirstMapped(human, {{kHumanRightHand, 1.0f}});
    // A hand looks back at its lower arm, so its measure does not depend on finger bones being
    // mapped.
    case kHumanLeftHand: return FirstMapped(human, {{kHumanLeftLowerArm, -0.5f}});
    case kHumanRightHand: return FirstMapped(human, {{kHumanRightLowerArm, -0.5f}});
    case kHumanLeftToes: return FirstMapped(human, {{kHumanLeftFoot, 0.5f}});
    case kHumanRightToes: return FirstMapped(human, {{kHumanRightFoot, 0.5f}});
    // Reached by the eyes and the jaw, which get a fixed 0.1 and no node.
    default: return Measure{-1, 0.1f};
    }
}

// Fixed settings for one bone's collider, copied into the HumanCollider by HumanSetupColliders.
struct ColliderRow
{
    uint32_t type;
    uint32_t motion[3];
    // When false, the four limits below are ignored and the collider keeps those it already has.
    bool limits;
    // X has a separate minimum and maximum, while Y and Z have a maximum only.
    float minX, maxX, maxY, maxZ;
};

ColliderRow ColliderRowOf(int32_t bone)
{
    switch (bone)
    {
    case kHumanHips: return {1, {0, 0, 0}, false, 0, 0, 0, 0};
    case kHumanLeftUpperLeg:
    case kHumanRightUpperLeg: return {4, {2, 2, 2}, true, -70, 10, 45, 60};
    case kHumanLeftLowerLeg:
    case kHumanRightLowerLeg: return {4, {2, 1, 2}, true, 0, 130, 0, 10};
    case kHumanLeftFoot:
    case kHumanRightFoot: return {1, {2, 2, 2}, true, -45, 20, 30, 50};
    case kHumanSpine: return {2, {2, 2, 2}, true, -7, 7, 7, 7};
    case kHumanChest: return {1, {2, 2, 2}, true, -11, 11, 11, 11};
    case kHumanNeck: return {2, {2, 2, 2}, true, -10, 10, 20, 5};
    case kHumanHead: return {2, {2, 2, 2}, true, -5, 8, 20, 10};
    case kHumanLeftUpperArm:
    case kHumanRightUpperArm: return {4, {2, 2, 2}, true, -100, 100, 20, 45};
    // The lower arms differ by side: the X range runs from −130 to 0 on the left and from 0 to 130
    // on the right.
    case kHumanLeftLowerArm: return {4, {2, 1, 2}, true, -130, 0, 5, 20};
    case kHumanRightLowerArm: return {4, {2, 1, 2}, true, 0, 130, 5, 20};
    case kHumanLeftHand:
    case kHumanRightHand: return {1, {2, 2, 2}, true, -30, 30, 40, 25};
    // UpperChest, shoulders, toes, eyes and jaw end here: type 0, motions 0 and no limits.
    default: return {0, {0, 0, 0}, false, 0, 0, 0, 0};
    }
}
} // namespace

// Placement new over the given storage: no destructor runs first, and arrays the old record
// pointed to are not freed.
void HumanConstruct(Human& human)
{
    new (&human) Human();
}

Human* HumanCreate(Skeleton& skeleton, SkeletonPose& pose, uint32_t handleCount, uint32_t colliderCount,
    BlobAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(Human), 16);
    if (block == nullptr)
        return nullptr;
    Human* human = new (block) Human();
    human->m_Skeleton.Set(&skeleton);
    human->m_SkeletonPose.Set(&pose);
    if (handleCount > 0)
    {
        Handle* handles = static_cast<Handle*>(allocator.Allocate(size_t(handleCount) * sizeof(Handle), 16));
        if (handles == nullptr)
        {
            // HumanDestroy copes with a half-built human because it frees only arrays whose
            // pointers are set; here that leaves just the human's own block.
            HumanDestroy(human, allocator);
            return nullptr;
        }
        for (uint32_t i = 0; i < handleCount; ++i)
            new (&handles[i]) Handle();
        // Pointer and count are set together, after every element is constructed, so the human
        // never refers to raw memory.
        human->m_Handles.Set(handles);
        human->m_HandlesCount = handleCount;
    }
    if (colliderCount > 0)
    {
        HumanCollider* colliders = static_cast<HumanCollider*>(allocator.Allocate(size_t(colliderCount) * sizeof(HumanCollider), 16));
        if (colliders == nullptr)
        {
            // By now the handles may be attached, and HumanDestroy releases them along with the
            // human.
            HumanDestroy(human, allocator);
            return nullptr;
        }
        for (uint32_t i = 0; i < colliderCount; ++i)
            new (&colliders[i]) HumanCollider();
        human->m_ColliderArray.Set(colliders);
        human->m_ColliderCount = colliderCount;
    }
    return human;
}

void HumanDestroy(Human* human, BlobAllocator& allocator)
{
    if (human == nullptr)
        return;
    // The arrays go before the human, since the pointers to them are stored inside it.
    if (human->m_Handles.Get() != nullptr)
        allocator.Deallocate(human->m_Handles.Get());
    if (human->m_ColliderArray.Get() != nullptr)
        allocator.Deallocate(human->m_ColliderArray.Get());
    allocator.Deallocate(human);
}

void HandConstruct(Hand& hand)
{
    new (&hand) Hand();
}

Hand* HandCreate(BlobAllocator& allocator)
{
    void* block = allocator.Allocate(sizeof(Hand), alignof(Hand));
    return block == nullptr ? nullptr : new (block) Hand();
}

void HandDestroy(Hand* hand, BlobAllocator& allocator)
{
    if (hand != nullptr)
        allocator.Deallocate(hand);
}

void HumanRedistributeMass(Human& human)
{
    // Order matters: a bone must receive all it is due before its own row is reached. With Neck,
    // shoulders, UpperChest and Chest all absent, and masses in the proportions of the default
    // table, UpperChest grows from 12 to 14, Chest from 12 to 26 and Spine from 2.5 to 28.5.
    const int32_t moves[][2] = {{kHumanNeck, kHumanUpperChest}, {kHumanLeftShoulder, kHumanUpperChest},
        {kHumanRightShoulder, kHumanUpperChest}, {kHumanUpperChest, kHumanChest}, {kHumanChest, kHumanSpine},
        {kHumanLeftToes, kHumanLeftFoot}, {kHumanRightToes, kHumanRightFoot}};
    for (const auto& move : moves)
    {
        // A mapped bone keeps its mass, even when the bone that would have received it is absent.
        if (MappedNode(human, move[0]) >= 0)
            continue;
        human.m_HumanBoneMass[move[1]] += human.m_HumanBoneMass[move[0]];
        // Zeroing the source keeps the total unchanged and makes a second call add nothing.
        human.m_HumanBoneMass[move[0]] = 0.0f;
    }
}

void HumanSetupAxes(Human& human, const SkeletonPose& globalPose)
{
    // Only t and q are assigned below, so the scale stays that of the identity.
    human.m_RootX = IdentityXform();
    const BlobFloat4 body = HumanBodyOrientation(human, globalPose);
    const BlobFloat3 centre = HumanCenterOfMass(human, globalPose);
    human.m_RootX.t = centre;
    human.m_RootX.q = body;
    // The scale is the height of the centre of mass, so the pose must have its ground at y = 0: a
    // centre at y = 0.95 gives a scale of 0.95.
    human.m_Scale = centre.y;
    Skeleton& skeleton = *human.m_Skeleton.Get();
    SkeletonPoseComputeLocal(skeleton, globalPose, *human.m_SkeletonPose.Get());
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        const int32_t node = MappedNode(human, bone);
        if (node < 0)
            continue;
        const Measure measure = BodyBoneMeasure(human, globalPose, bone);
        // The side flag is true for right bones as well: the body table has a separate row for
        // each side, unlike the finger table, which both hands share.
        SkeletonSetupAxes(skeleton, globalPose, HumanBoneAxesDescription(bone), node, measure.node, true, measure.factor);
    }
}

// Colliders are packed in bone order without gaps, so the array must hold at least as many as
// there are mapped bones; nothing here checks that. Sizes derive from the bone's length, the hip
// width hw or the shoulder width sw.
void HumanSetupColliders(Human& human, const SkeletonPose& globalPose)
{
    auto pos = [&](int32_t bone) { return globalPose.m_X[MappedNode(human, bone)].t; };
    // Both widths index the pose unchecked, which relies on the upper legs and upper arms being
    // required bones.
    const float hw = PointDistance(pos(kHumanLeftUpperLeg), pos(kHumanRightUpperLeg));
    const float sw = PointDistance(pos(kHumanLeftUpperArm), pos(kHumanRightUpperArm));
    int32_t k = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (MappedNode(human, bone) < 0)
            continue;
        // Bone and collider numbers part after the first absent bone: with only UpperChest (9)
        // missing, Neck (10) gets collider 9.
        human.m_ColliderIndex[bone] = k;
        HumanCollider& c = human.m_ColliderArray.Get()[k];
        const float length = HumanGetBoneAxes(human, bone).m_Length;
        c.m_X.s.x = length;
        // The shape starts at the joint and runs along the bone's x axis: a length of 0.4 puts its
        // centre at 0.2.
        c.m_X.t.x = 0.5f * length;
        switch (bone)
        {
        case kHumanHips:
            // The hips are centred on their joint instead of reaching out along the bone.
            c.m_X.t.x = 0.0f;
            c.m_X.s.y = hw;
            c.m_X.s.z = 1.5f * hw;
            break;
        case kHumanLeftUpperLeg:
        case kHumanRightUpperLeg:
        case kHumanLeftLowerLeg:
        case kHumanRightLowerLeg: c.m_X.s.y = c.m_X.s.z = 0.175f * length; break;
        case kHumanLeftFoot:
        case kHumanRightFoot:
            // Feet are sized from the shoulder width, not from their own length: sw = 0.4 gives
            // 0.34 by 0.16, lowered by 0.085.
            c.m_X.s.y = 0.85f * sw;
            c.m_X.s.z = 0.4f * sw;
            c.m_X.t.y = -0.25f * c.m_X.s.y;
            break;
        case kHumanSpine:
            c.m_X.s.y = 0.8f * hw;
            c.m_X.s.z = 1.2f * hw;
            break;
        case kHumanChest:
            c.m_X.s.y = 0.6f * sw;
            c.m_X.s.z = sw;
            break;
        case kHumanNeck:
            c.m_X.t.y = 0.1f * length;
            c.m_X.s.y = c.m_X.s.z = 0.33f * length;
            break;
        case kHumanHead:
            // Replaces the length set above, but t.x stays at half the bone's length.
            c.m_X.s.x = 0.6f * sw;
            c.m_X.t.y = 0.2f * c.m_X.s.x;
            c.m_X.s.y = 0.45f * sw;
            c.m_X.s.z = 0.4f * sw;
            break;
        case kHumanLeftShoulder:
        case kHumanRightShoulder:
            c.m_X.s.y = 0.2f * sw;
            c.m_X.s.z = 0.1f * sw;
            break;
        case kHumanLeftUpperArm:
        case kHumanRightUpperArm:
        case kHumanLeftLowerArm:
        case kHumanRightLowerArm: c.m_X.s.y = c.m_X.s.z = 0.25f * length; break;
        case kHumanLeftHand:
        case kHumanRightHand:
            c.m_X.s.y = 0.2f * length;
            c.m_X.s.z = 0.5f * length;
            break;
        case kHumanLeftToes:
        case kHumanRightToes:
            c.m_X.s.y = 0.2f * sw;
            c.m_X.s.z = 0.4f * sw;
            c.m_X.t.y = -0.5f * c.m_X.s.y;
            break;
        // UpperChest, eyes and jaw get only the length and offset along x.
        default: break;
        }
        const ColliderRow row = ColliderRowOf(bone);
        c.m_Type = row.type;
        c.m_XMotionType = row.motion[0];
        c.m_YMotionType = row.motion[1];
        c.m_ZMotionType = row.motion[2];
        if (row.limits)
        {
            c.m_MinLimitX = row.minX;
            c.m_MaxLimitX = row.maxX;
            c.m_MaxLimitY = row.maxY;
            c.m_MaxLimitZ = row.maxZ;
        }
        ++k;
    }
}

// Handles each phalange on its own, so a finger may lack any of its three bones. Bones are
// numbered 3 × finger + phalange.
void HandSetupAxes(const Hand& hand, const SkeletonPose& globalPose, Skeleton& skeleton, bool isLeft)
{
    for (int32_t finger = 0; finger < 5; ++finger)
    {
        const int32_t p = hand.m_HandBoneIndex[3 * finger], i = hand.m_HandBoneIndex[3 * finger + 1],
                      d = hand.m_HandBoneIndex[3 * finger + 2];
        if (p >= 0)
            SkeletonSetupAxes(skeleton, globalPose, HandBoneAxesDescription(3 * finger), p, i, isLeft, 1.0f);
        if (i >= 0)
        {
            // Without a distal bone the intermediate one looks back to the proximal with −0.75. If
            // that is absent too, child is −1 and the factor returns to 1.
            const int32_t child = d >= 0 ? d : p;
            const float factor = d >= 0 ? 1.0f : (p >= 0 ? -0.75f : 1.0f);
            SkeletonSetupAxes(skeleton, globalPose, HandBoneAxesDescription(3 * finger + 1), i, child, isLeft, factor);
        }
        // The last phalange has nothing beyond it, so it is measured back to the intermediate
        // bone, or with node −1 and factor 1 when there is none.
        if (d >= 0)
            SkeletonSetupAxes(skeleton, globalPose, HandBoneAxesDescription(3 * finger + 2), d, i, isLeft, i >= 0 ? -0.75f : 1.0f);
    }
}
