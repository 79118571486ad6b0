/*
 * Builds the avatar constant from a flat list of named transforms and a description, then hands it
 * to the avatar. BuildAvatarConstant makes one skeleton node per transform, so a list index is
 * also a node index throughout. From those it derives the default and described poses, and then
 * either a human or a root-motion chain, depending on the avatar type. The derived skeletons hold
 * a subset of the nodes in their own numbering and are tied back to the full one by path ID. Blob
 * memory comes from one local allocator, and a failed allocation of a basic part returns before
 * the avatar is changed.
 */
#include "Runtime/Animation/Avatar/AvatarConstruction.h"

#include <cstring>

#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanSetup.h"
#include "Runtime/Animation/Scripting/HumanBoneIds.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr size_t kBuildBlockSize = 30720;
// Pi / 180: the description gives limits in degrees, the skeleton stores radians.
constexpr float kRadiansPerDegree = 0.017453292f;

uint32_t HashOf(const char* text, size_t length)
{
    return Crc32End(Crc32Update(Crc32Begin(), text, length));
}

Xform XformOf(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Xform x;
    x.t = BlobFloat3{position.x, position.y, position.z, 0.0f};
    x.q = BlobFloat4{rotation.x, rotation.y, rotation.z, rotation.w};
    x.s = BlobFloat3{scale.x, scale.y, scale.z, 0.0f};
    return x;
}

const HumanBoneDescription* FindHumanBone(const HumanDescription& description, const char* humanName)
{
    for (const HumanBoneDescription& bone : description.human)
        if (bone.humanName == humanName)
            return &bone;
    return nullptr;
}

/// The first entry whose transform is `transform`, −1 when none.
int32_t EntryOf(const dynamic_array<NamedTransform>& transforms, const Transform* transform)
{
    // A topmost transform has no parent, which gives -1, the same value as a parent that was not
    // collected.
    if (transform == nullptr)
        return -1;
    for (size_t i = 0; i < transforms.size(); ++i)
        if (transforms[i].transform == transform)
            return int32_t(i);
    return -1;
}

/// Per human bone of one kind (body, left or right fingers), the entries that play it.
struct BoneAssignment
{
    // Indexed by transform entry, not by bone: the value is the bone's number within its kind, or
    // -1 for an entry that plays none.
    dynamic_array<int32_t> bone{kMemTempAlloc};
    // Counts assignments, not distinct bones: two transforms with the mapped name add two.
    uint32_t count = 0;
};

// `first` only shifts the name lookup, and the stored number starts at 0 for every kind. Finger
// bone 4 of the left hand is read from names[kHumanLeftHandBoneBegin + 4] and stored as 4, which
// is the index a Hand uses.
void AssignBones(BoneAssignment& assignment, const dynamic_array<NamedTransform>& transforms,
    const HumanDescription& description, int32_t boneCount, const core::string (&names)[kHumanExtendedBoneCount], int32_t first)
{
    assignment.bone.resize_initialized(transforms.size(), -1);
    for (int32_t b = 0; b < boneCount; ++b)
    {
        const HumanBoneDescription* human = FindHumanBone(description, names[first + b].c_str());
        if (human == nullptr)
            continue;
        for (size_t i = 0; i < transforms.size(); ++i)
            if (transforms[i].name == human->boneName)
            {
                assignment.bone[i] = b;
                ++assignment.count;
            }
    }
}

// Overwrites the limits of one node's axes, and only where the description marks them as modified;
// otherwise the values already there stay. A minimum of -90 degrees is stored as about -1.5708.
void ApplyLimit(const HumanBoneDescription* bone, const Skeleton& skeleton, int32_t node)
{
    if (bone == nullptr || node < 0 || !bone->limit.modified)
        return;
    // A node can exist without axes, and then there is no limit to write.
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    if (axes < 0)
        return;
    SkeletonLimit& limit = skeleton.m_AxesArray.Get()[axes].m_Limit;
    const Vector3f& mn = bone->limit.min;
    const Vector3f& mx = bone->limit.max;
    limit.m_Min = BlobFloat3{mn.x * kRadiansPerDegree, mn.y * kRadiansPerDegree, mn.z * kRadiansPerDegree, 0.0f};
    limit.m_Max = BlobFloat3{mx.x * kRadiansPerDegree, mx.y * kRadiansPerDegree, mx.z * kRadiansPerDegree, 0.0f};
}

// `transforms`, `skeleton` and `pose` must share one indexing. The steps are: assign bones to
// entries, pick the nodes the human needs, build its skeleton, create the human and hands, set up
// their axes, and apply limits last. `work` is scratch space and gets overwritten. Returns null
// when the skeleton, a pose or the human could not be created.
Human* BuildHuman(const dynamic_array<NamedTransform>& transforms, const HumanDescription& description, const Skeleton& skeleton,
    const SkeletonPose& pose, SkeletonPose& work, BlobAllocator& blocks)
{
    // Bone names in the internal numbering: body, then left and right fingers.
    core::string names[kHumanExtendedBoneCount];
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        names[b] = HumanBoneName(b);
    for (int32_t f = 0; f < kHandBoneCount; ++f)
    {
        names[kHumanLeftHandBoneBegin + f] = HumanFingerBoneName(f, true);
        names[kHumanRightHandBoneBegin + f] = HumanFingerBoneName(f, false);
    }
    BoneAssignment assigned[3];
    AssignBones(assigned[0], transforms, description, kHumanBoneCount, names, 0);
    AssignBones(assigned[1], transforms, description, kHandBoneCount, names, kHumanLeftHandBoneBegin);
    AssignBones(assigned[2], transforms, description, kHandBoneCount, names, kHumanRightHandBoneBegin);

    const uint32_t n = skeleton.m_Count;
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const uint32_t* ids = skeleton.m_ID.Get();
    // Stays -1 when no entry plays the hips. If several do, the last one is used.
    int32_t hips = -1;
    for (uint32_t i = 0; i < n; ++i)
        if (assigned[0].bone[i] == kHumanHips)
            hips = int32_t(i);

    // The mapped nodes and every node between them and the hips.
    dynamic_array<uint8_t> flagged(kMemTempAlloc);
    flagged.resize_initialized(n, 0);
    auto Carries = [&](uint32_t i) { return assigned[0].bone[i] >= 0 || assigned[1].bone[i] >= 0 || assigned[2].bone[i] >= 0; };
    uint32_t flaggedCount = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!Carries(i))
            continue;
        flagged[i] = 1;
        if (int32_t(i) == hips)
            continue;
        // Unmapped nodes on the way up are needed to keep the chain whole. If hips > X > spine and
        // X is unmapped, X is flagged too. The walk ends at the hips, but a mapped node that is
        // not below them flags its ancestors up to the top.
        for (int32_t p = nodes[i].m_ParentId; p >= 0; p = nodes[p].m_ParentId)
        {
            flagged[p] = 1;
            if (p == hips)
                break;
        }
    }
    for (uint32_t i = 0; i < n; ++i)
        flaggedCount += flagged[i];

    // Every node that carries a bone added at least one to these counts, so the axes numbers
    // handed out below stay within the array.
    const uint32_t axesCount = assigned[0].count + assigned[1].count + assigned[2].count;
    // One node more than was flagged: node 0 is put in front for the hips' parent.
    Skeleton* humanSkeleton = CreateSkeleton(flaggedCount + 1, axesCount, blocks);
    if (humanSkeleton == nullptr)
        return nullptr;
    SkeletonNode* humanNodes = humanSkeleton->m_Node.Get();
    uint32_t* humanIds = humanSkeleton->m_ID.Get();
    const int32_t hipsParent = hips >= 0 ? nodes[hips].m_ParentId : -1;
    // Taking the parent's ID lets the search below attach the hips to node 0 like any other child.
    // Without a parent above the hips the ID is 0.
    humanIds[0] = hipsParent >= 0 ? ids[hipsParent] : 0;
    humanNodes[0] = SkeletonNode{-1, -1};
    int32_t next = 1;
    int32_t axes = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!flagged[i])
            continue;
        humanIds[next] = ids[i];
        const int32_t parent = nodes[i].m_ParentId;
        // Only the nodes made so far are searched: the rest still hold ID 0.
        int32_t humanParent = -1;
        // Indexes differ between the two skeletons, so the parent is recognised by ID. This relies
        // on parents standing ahead of children in the transform list, as the parent's node must
        // have been made already.
        if (parent >= 0)
            for (int32_t k = 0; k < next; ++k)
                if (humanIds[k] == ids[parent])
                {
                    humanParent = k;
                    break;
                }
        // Axes are numbered in node order and only for nodes that carry a bone; the filler nodes
        // between them get -1.
        humanNodes[next] = SkeletonNode{humanParent, Carries(i) ? axes++ : -1};
        ++next;
    }

    SkeletonPose* reference = CreateSkeletonPose(*humanSkeleton, blocks);
    SkeletonPose* global = CreateSkeletonPose(*humanSkeleton, blocks);
    Human* human = reference != nullptr && global != nullptr ? HumanCreate(*humanSkeleton, *reference, 0, axesCount, blocks) : nullptr;
    if (human == nullptr)
        return nullptr;
    // A hand is created only if at least one of its fingers is assigned. The null pointers and the
    // flags below tell that a side has none.
    Hand* hands[2] = {};
    for (int side = 0; side < 2; ++side)
        if (assigned[1 + side].count > 0)
            hands[side] = HandCreate(blocks);
    human->m_LeftHand.Set(hands[0]);
    human->m_RightHand.Set(hands[1]);
    human->m_HasLeftHand = hands[0] != nullptr;
    human->m_HasRightHand = hands[1] != nullptr;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The bone tables refer to the human skeleton's numbering, hence the lookup by ID. The
        // result is used only for entries that carry a bone, and those were flagged and therefore
        // have a node.
        const int32_t node = humanSkeleton->FindNodeIndex(ids[i]);
        if (assigned[0].bone[i] >= 0)
            human->m_HumanBoneIndex[assigned[0].bone[i]] = node;
        for (int side = 0; side < 2; ++side)
            if (hands[side] != nullptr && assigned[1 + side].bone[i] >= 0)
                hands[side]->m_HandBoneIndex[assigned[1 + side].bone[i]] = node;
    }
    human->m_ArmTwist = description.armTwist;
    human->m_ForeArmTwist = description.foreArmTwist;
    human->m_UpperLegTwist = description.upperLegTwist;
    human->m_LegTwist = description.legTwist;
    human->m_ArmStretch = description.armStretch;
    human->m_LegStretch = description.legStretch;
    human->m_FeetSpacing = description.feetSpacing;
    human->m_HasTDoF = description.hasTranslationDoF;

    // The set-up measures the model in the space of the hips' parent.
    SkeletonPoseComputeGlobal(skeleton, pose, work);
    // Copied by ID because the human skeleton has fewer nodes in another numbering. The global
    // pose has to be complete at this point, since the axes set-up for body and hands reads it.
    SkeletonPoseCopyByID(skeleton, work, *humanSkeleton, *global);
    global->m_X[0] = IdentityXform();
    HumanRedistributeMass(*human);
    HumanSetupAxes(*human, *global);
    if (hands[0] != nullptr)
        HandSetupAxes(*hands[0], *global, *humanSkeleton, true);
    if (hands[1] != nullptr)
        HandSetupAxes(*hands[1], *global, *humanSkeleton, false);

    // Limits follow the axes set-up, so that modified values from the description have the last
    // word.
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        ApplyLimit(FindHumanBone(description, names[b].c_str()), *humanSkeleton, human->m_HumanBoneIndex[b]);
    for (int side = 0; side < 2; ++side)
        if (hands[side] != nullptr)
            for (int32_t f = 0; f < kHandBoneCount; ++f)
                ApplyLimit(FindHumanBone(description, names[(side == 0 ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin) + f].c_str()),
                    *humanSkeleton, hands[side]->m_HandBoneIndex[f]);
    return human;
}
} // namespace

// Stops at the shorter of the two, so a list and a pose of different lengths are both left within
// bounds. Transforms are read in local space.
void SkeletonPoseFromTransforms(SkeletonPose& pose, const dynamic_array<NamedTransform>& transforms)
{
    for (size_t i = 0; i < transforms.size() && i < pose.m_X.m_Count; ++i)
    {
        const Transform& t = *transforms[i].transform;
        pose.m_X[i] = XformOf(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
    }
}

// Needs the list with parents ahead of children. An early return leaves the avatar as it was and
// reports nothing to the caller.
void BuildAvatarConstant(Avatar& avatar, const dynamic_array<NamedTransform>& transforms, const HumanDescription& description,
    const AvatarBuilderOptions& options)
{
    ChainedBlobAllocator blocks(kMemTempAlloc, kBuildBlockSize);
    AvatarPathTable paths;
    const uint32_t n = uint32_t(transforms.size());
    // Created without axes: this skeleton describes the plain hierarchy, and its nodes are given
    // axes number -1.
    Skeleton* skeleton = CreateSkeleton(n, 0, blocks);
    if (skeleton == nullptr)
        return;
    SkeletonNode* nodes = skeleton->m_Node.Get();
    uint32_t* ids = skeleton->m_ID.Get();
    for (uint32_t i = 0; i < n; ++i)
    {
        const Transform* parent = transforms[i].transform->GetParent();
        // A parent that is not in the list gives -1, which makes the node a root of its own even
        // if a higher ancestor is listed.
        nodes[i] = SkeletonNode{EntryOf(transforms, parent), -1};
        // The ID comes from the path and not the name, so same-named transforms in different
        // branches are told apart. The path table is filled along the way and goes to the avatar
        // at the end.
        ids[i] = InsertPathInTOS(paths, transforms[i].path.c_str());
    }

    SkeletonPose* defaultPose = CreateSkeletonPose(*skeleton, blocks);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blocks);
    SkeletonPose* work = CreateSkeletonPose(*skeleton, blocks);
    BlobArray<uint32_t> nameIds;
    if (defaultPose == nullptr || pose == nullptr || work == nullptr || !AllocateBlobArray(nameIds, n, blocks))
        return;
    for (uint32_t i = 0; i < n; ++i)
    {
        const core::string& path = transforms[i].path;
        // Takes the part after the last slash: "Hips/Spine" hashes "Spine", and a path without a
        // slash is hashed whole.
        const char* slash = std::strrchr(path.c_str(), '/');
        const char* name = slash != nullptr ? slash + 1 : path.c_str();
        nameIds[i] = HashOf(name, std::strlen(name));
    }

    // The default pose keeps what the transforms hold now. The second pose starts as a copy, so
    // transforms the description does not mention still have values there.
    SkeletonPoseFromTransforms(*defaultPose, transforms);
    SkeletonPoseCopy(*defaultPose, *pose);
    const dynamic_array<SkeletonBoneDescription>& bones = description.skeleton;
    if (!bones.empty() && n > 0)
    {
        // The description's root stands for the hierarchy's root whatever either is called.
        pose->m_X[0] = XformOf(bones[0].position, bones[0].rotation, bones[0].scale);
        // Both loops start at 1 because entry 0 was paired above regardless of its name. The first
        // transform with the name takes the values, and the break leaves later namesakes on their
        // copied pose.
        for (size_t k = 1; k < bones.size(); ++k)
            for (uint32_t i = 1; i < n; ++i)
                if (transforms[i].name == bones[k].name)
                {
                    pose->m_X[i] = XformOf(bones[k].position, bones[k].rotation, bones[k].scale);
                    break;
                }
    }

    Human* human = nullptr;
    Skeleton* rootMotionSkeleton = nullptr;
    int32_t rootMotionIndex = -1;
    Xform rootMotionX = IdentityXform();
    if (options.avatarType == kAvatarTypeHuman)
        human = BuildHuman(transforms, description, *skeleton, *pose, *work, blocks);
    else if (!description.rootMotionBoneName.empty())
    {
        // The first transform with the name wins. The index stays -1 when none matches, and no
        // root-motion skeleton is then made.
        for (uint32_t i = 0; i < n && rootMotionIndex < 0; ++i)
            if (transforms[i].name == description.rootMotionBoneName)
                rootMotionIndex = int32_t(i);
        if (rootMotionIndex >= 0)
        {
            const Quaternionf& q = description.rootMotionBoneRotation;
            // The description supplies only a rotation here; translation and scale keep their
            // identity values.
            rootMotionX.q = BlobFloat4{q.x, q.y, q.z, q.w};
            // The chain from the root down to the root-motion node.
            dynamic_array<uint8_t> chain(kMemTempAlloc);
            chain.resize_initialized(n, 0);
            uint32_t count = 0;
            // Marks the node and its ancestors by following parent indexes, and counts them to
            // size the skeleton below.
            for (int32_t p = rootMotionIndex; p >= 0; p = nodes[p].m_ParentId)
            {
                chain[p] = 1;
                ++count;
            }
            rootMotionSkeleton = CreateSkeleton(count, 0, blocks);
            if (rootMotionSkeleton != nullptr)
            {
                int32_t t = 0;
                for (uint32_t i = 0; i < n; ++i)
                    if (chain[i])
                    {
                        rootMotionSkeleton->m_ID.Get()[t] = ids[i];
                        // The marked nodes form a single line with parents first, so each one's
                        // parent is simply the one made before it. Nodes 0, 3 and 5 become 0, 1
                        // and 2 with parents -1, 0 and 1.
                        rootMotionSkeleton->m_Node.Get()[t] = SkeletonNode{t - 1, -1};
                        ++t;
                    }
            }
        }
    }

    // rootMotionIndex counts in the full skeleton, not in the shorter root-motion one. `human` and
    // `rootMotionSkeleton` are never both set, since they come from opposite branches.
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, defaultPose, human, rootMotionSkeleton, rootMotionIndex,
        rootMotionX, blocks);
    if (constant == nullptr)
        return;
    constant->m_SkeletonNameIDArray = nameIds;
    // Comes last, when the constant is complete, and must happen before `blocks` goes out of
    // scope, because the constant was made in its memory.
    avatar.SetAsset(*constant, paths);
}
