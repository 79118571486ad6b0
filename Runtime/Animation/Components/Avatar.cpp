/*
 * Keeps one avatar constant as a blob inside m_Allocator's blocks, with a table from path hashes
 * to paths beside it, and answers questions about human bones, their axes and muscle limits from
 * that blob. The blob arrives through Transfer, which discards it when validation fails, or
 * through SetAsset, which copies a given constant into one block. Replacing or rereading it raises
 * m_BlobVersion, and m_Users are messaged after a load, after SetAsset and before destruction.
 * Bone queries go through GetHumanBoneSkeletonIndex and mostly FindBoneAxes, which check stored
 * indices so that callers can fall back to neutral values.
 */
#include "Runtime/Animation/Components/Avatar.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Animation/Avatar/AvatarConstantTransfer.h"
#include "Runtime/Animation/Avatar/AvatarValidation.h"
#include "Runtime/Animation/Blobs/BlobWriteTransfer.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Solvers/AxesConversions.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

static_assert(!std::is_abstract_v<Avatar>, "files and builders create Avatars");
// The animation module's registration registers the class, in the module's class order.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Avatar, 90)

void Avatar::RegisterClass()
{
    RegisterCatalogueClass(90, &Avatar::CreateInstance, int32_t(sizeof(Avatar)), ClassCallbacks{&Avatar::InitializeClass, nullptr, nullptr});
}

namespace
{
constexpr float kRadiansPerDegree = 0.017453292f;

BlobFloat4 ToBlob(const Quaternionf& q)
{
    return BlobFloat4{q.x, q.y, q.z, q.w};
}

// A rotation too short to have a direction answers the identity, never NaN.
Quaternionf ToQuaternion(const BlobFloat4& q)
{
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The negated test also catches a NaN sum, because any comparison with NaN is false. A zero
    // quaternion sums to 0 and takes this path too.
    if (!(squared > 1e-30f))
        return Quaternionf{};
    const BlobFloat4 n = QuaternionNormalize(q);
    Quaternionf result;
    result.x = n.x;
    result.y = n.y;
    result.z = n.z;
    result.w = n.w;
    return result;
}

template<class TransferFunction>
uint64_t BytesLeftToRead(TransferFunction& transfer)
{
    const uint64_t position = transfer.GetCache().GetPosition();
    const uint64_t end = transfer.GetCache().GetRangeEnd();
    // The values are unsigned, so a position past the end must answer 0 instead of wrapping to a
    // huge count.
    return end > position ? end - position : 0;
}

// The axis (0 x, 1 y, 2 z) of `bone` that `muscle` moves, −1 when none.
int32_t AxisOfMuscle(int32_t bone, int32_t muscle)
{
    // Inverts the bone-to-muscle lookup by trying the three axes in turn, so the bone passed in
    // should be the one BoneOfMuscle gave.
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        int32_t moved = -1;
        if (bone < kHumanBoneCount)
            moved = HumanMuscleFromBone(bone, axis);
        else
        {
            // Extended bones run body, left hand, right hand, and the muscles follow the same
            // order. The hand lookup counts from its own hand's start, so its answer is shifted
            // back: finger muscle 3 of the right hand becomes kHumanMuscleCount + kHandMuscleCount
            // + 3.
            const bool left = bone < kHumanRightHandBoneBegin;
            const int32_t finger = HandMuscleFromBone(bone - (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin), axis);
            moved = finger < 0 ? -1 : finger + kHumanMuscleCount + (left ? 0 : kHandMuscleCount);
        }
        if (moved == muscle)
            return axis;
    }
    return -1;
}

// The extended bone a muscle moves, −1 outside the 95 muscles.
int32_t BoneOfMuscle(int32_t muscle)
{
    if (muscle < 0 || muscle >= kHumanExtendedMuscleCount)
        return -1;
    if (muscle < kHumanMuscleCount)
        return HumanBoneFromMuscle(muscle);
    // The side is read from the full number before the remainder folds both hands onto one range.
    // Muscle kHumanMuscleCount + kHandMuscleCount + 3 is on the right, and its remainder is 3.
    const bool left = muscle < kHumanMuscleCount + kHandMuscleCount;
    const int32_t bone = HandBoneFromMuscle((muscle - kHumanMuscleCount) % kHandMuscleCount);
    return bone < 0 ? -1 : bone + (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin);
}
} // namespace

// Returns the path's CRC-32 key whether or not it was new; an entry already under that key is
// kept, so inserting a path twice changes nothing.
uint32_t InsertPathInTOS(AvatarPathTable& table, const char* path)
{
    const uint32_t hash = Crc32End(Crc32Update(Crc32Begin(), path, std::strlen(path)));
    if (table.find(hash) == table.end())
        table.emplace(hash, core::string(path));
    return hash;
}

Avatar::Avatar(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_Allocator(label)
{
}

Avatar::~Avatar()
{
    m_Users.Clear();
    m_TOS.clear();
    ClearBlob();
}

void Avatar::InitializeClass()
{
    RegisterAvatarConstantFieldRenames();
}

void Avatar::ReleaseBeforeDestroy()
{
    // Sent before the base class releases anything, while the blob still exists for users that
    // look at it.
    m_Users.SendToAll(g_OnDidModifyAvatarMessage);
    Super::ReleaseBeforeDestroy();
}

void Avatar::ApplyLoadedState(int32_t mode)
{
    // The base state is applied first, so users that react to the message see the avatar fully
    // loaded.
    Super::ApplyLoadedState(mode);
    m_Users.SendToAll(g_OnDidModifyAvatarMessage);
}

// Makes every pointer into the blob stale, including those from GetHuman and FindBoneAxes; the
// raised version marks the change. No destructor is run on the constant, so whatever it refers to
// must live in the same allocator.
void Avatar::ClearBlob()
{
    ++m_BlobVersion;
    m_Avatar = nullptr;
    m_Allocator.Release();
}

// `reserve` is only a sizing hint for the first block. When memory runs out m_Avatar stays null,
// and Transfer then skips the blob.
void Avatar::CreateDefaultConstant(uint64_t reserve)
{
    m_Allocator.Reserve(static_cast<size_t>(reserve));
    void* memory = m_Allocator.Allocate(sizeof(AvatarConstant), alignof(AvatarConstant));
    m_Avatar = memory != nullptr ? new (memory) AvatarConstant() : nullptr;
}

// Judges a freshly read blob. Known corruption settles the matter before the validator runs, so
// damaged data is not walked, and a refused blob leaves the avatar empty.
void Avatar::ValidateReadBlob(bool corrupt)
{
    if (m_Avatar == nullptr)
        return;
    if (corrupt)
    {
        const core::string message = FormatString("Avatar '%s' is invalid: its stored data is corrupt", GetName());
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
    }
    // Nothing but the blob lives in the blocks: a refused blob goes with them.
    if (corrupt || !ValidateAvatarConstant(*m_Avatar, GetName()))
        ClearBlob();
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    constexpr TransferKind kind = TransferFunction::kKind;
    // Arrays inside the constant are allocated from the transfer's blob allocator, so it must be
    // this avatar's own while m_Avatar is transferred. The earlier one is put back before m_TOS.
    BlobAllocator* previous = transfer.GetBlobAllocator();
    transfer.SetBlobAllocator(&m_Allocator);
    // Comes ahead of the blob because the reading branch uses it to size the first block.
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    bool readBlob = false;
    if constexpr (kind == TransferKind::TypeTreeBuild)
    {
        // Describing the layout needs only an instance to walk, so a temporary one serves and
        // m_Avatar is left alone.
        AvatarConstant described;
        transfer.Transfer(described, "m_Avatar");
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        // The stored size only sizes the first block: never more than the object still holds.
        if (m_Avatar == nullptr)
        {
            // A stored size of 4,000,000,000 with 10,000 bytes left reserves 10,000, so a bad
            // number cannot force a huge allocation.
            const uint64_t left = BytesLeftToRead(transfer);
            CreateDefaultConstant(m_AvatarSize < left ? m_AvatarSize : left);
        }
        if (m_Avatar != nullptr)
        {
            // An existing constant is read over in place, so its address may stay the same while
            // the contents change; the version has to show that.
            ++m_BlobVersion;
            transfer.Transfer(*m_Avatar, "m_Avatar");
            readBlob = true;
        }
    }
    else if constexpr (kind != TransferKind::ReferenceRemap)
    {
        // An empty asset writes a default constant without becoming valid itself.
        AvatarConstant empty;
        transfer.Transfer(m_Avatar != nullptr ? *m_Avatar : empty, "m_Avatar");
    }
    transfer.SetBlobAllocator(previous);
    if constexpr (kind != TransferKind::ReferenceRemap)
        transfer.Transfer(m_TOS, "m_TOS");
    if constexpr (TransferFunction::kIsReading)
    {
        // Validation waits until m_TOS has been read too, so the corruption check covers both
        // fields.
        if (readBlob)
            ValidateReadBlob(TransferReadWasCorrupt(transfer));
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Avatar)

const Human* Avatar::GetHuman() const
{
    // An avatar counts as human only with a human whose skeleton has at least one node. Other
    // methods rely on this and use m_Skeleton without a null check after a successful call.
    if (m_Avatar == nullptr)
        return nullptr;
    const Human* human = m_Avatar->m_Human.Get();
    if (human == nullptr)
        return nullptr;
    const Skeleton* skeleton = human->m_Skeleton.Get();
    return skeleton != nullptr && skeleton->m_Count > 0 ? human : nullptr;
}

Human* Avatar::EditHuman()
{
    // Gives write access to the live blob. Edits made through it neither raise m_BlobVersion nor
    // message m_Users.
    return const_cast<Human*>(GetHuman());
}

bool Avatar::IsHuman() const
{
    return GetHuman() != nullptr;
}

bool Avatar::HasRootMotion() const
{
    return m_Avatar != nullptr && m_Avatar->m_RootMotionBoneIndex != -1;
}

float Avatar::GetHumanScale() const
{
    const Human* human = GetHuman();
    return human != nullptr ? human->m_Scale : 1.0f;
}

float Avatar::GetLeftFeetBottomHeight() const
{
    // The height is the length stored in the foot bone's axes, and 0 when the foot has none.
    return GetAxisLength(kHumanLeftFoot);
}

float Avatar::GetRightFeetBottomHeight() const
{
    return GetAxisLength(kHumanRightFoot);
}

void Avatar::SetParameter(int32_t parameter, float value)
{
    // Takes the human directly instead of through GetHuman, so parameters can be set even while
    // its skeleton is still empty.
    Human* human = m_Avatar != nullptr ? m_Avatar->m_Human.Get() : nullptr;
    if (human == nullptr)
        return;
    // The order here is the parameter numbering: 0 writes m_ArmTwist and 6 writes m_FeetSpacing.
    // Reordering the list would redirect callers' values.
    float* const fields[kParameterCount] = {&human->m_ArmTwist, &human->m_ForeArmTwist, &human->m_UpperLegTwist,
        &human->m_LegTwist, &human->m_ArmStretch, &human->m_LegStretch, &human->m_FeetSpacing};
    if (parameter >= 0 && parameter < kParameterCount)
        *fields[parameter] = value;
}

void Avatar::SetAsset(const AvatarConstant& constant, const AvatarPathTable& table)
{
    // Both are copied before the blocks go: either may live in this avatar.
    AvatarPathTable paths = table;
    // The constant is serialized twice: a measuring pass finds the size, then the second pass
    // fills a buffer reserved to it. This flattens the source, wherever its parts lie, into one
    // run of bytes.
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWriteTransfer writer;
    writer.Init(bytes, 0, -2);
    writer.SetMeasureOnly(true);
    AvatarConstant& root = const_cast<AvatarConstant&>(constant);
    writer.WriteRoot(root, 16);
    const uint64_t size = writer.GetOutputSize();
    bytes.reserve(size_t(size));
    writer.Init(bytes, 0, -2);
    writer.WriteRoot(root, 16);

    ClearBlob();
    void* block = m_Allocator.Allocate(size_t(size), 16);
    if (block != nullptr)
    {
        // The copied bytes become the live constant with no fix-up, which works only because links
        // inside the blob do not depend on its address.
        std::memcpy(block, bytes.data(), size_t(size));
        m_Avatar = static_cast<AvatarConstant*>(block);
    }
    // If the block could not be allocated the avatar ends up empty with size 0, yet the paths are
    // still replaced and users are still told.
    m_AvatarSize = m_Avatar != nullptr ? static_cast<uint32_t>(size) : 0;
    m_TOS.swap(paths);
    m_Users.SendToAll(g_OnDidModifyAvatarMessage);
}

// Rebuilds the map from human skeleton nodes to avatar skeleton nodes when its length does not
// match. A map of the right length is kept without looking at its entries.
void Avatar::CheckConsistency()
{
    const Human* human = GetHuman();
    if (human == nullptr)
        return;
    const Skeleton& humanSkeleton = *human->m_Skeleton.Get();
    const uint32_t count = humanSkeleton.m_Count;
    BlobArray<int32_t>& indices = m_Avatar->m_HumanSkeletonIndexArray;
    if (indices.m_Count == count)
        return;
    // Taken from the blob's allocator, so the new map lives exactly as long as the blob that
    // refers to it.
    void* memory = m_Allocator.Allocate(size_t(count) * sizeof(int32_t), alignof(int32_t));
    if (memory == nullptr)
    {
        // An empty map is left rather than one of the wrong length, so the next call tries again.
        indices = BlobArray<int32_t>();
        return;
    }
    int32_t* entries = static_cast<int32_t*>(memory);
    const Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
    const uint32_t* humanIds = humanSkeleton.m_ID.Get();
    // Nodes are matched by ID, not by position, since the two skeletons may order them
    // differently. Without an avatar skeleton or human IDs each entry is −1.
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = avatarSkeleton != nullptr && humanIds != nullptr ? avatarSkeleton->FindNodeIndex(humanIds[i]) : -1;
    indices.m_Data.Set(entries);
    indices.m_Count = count;
}

int32_t Avatar::GetHumanBoneSkeletonIndex(int32_t bone) const
{
    const Human* human = GetHuman();
    if (human == nullptr || bone < 0 || bone >= kHumanExtendedBoneCount)
        return -1;
    int32_t node = -1;
    if (bone < kHumanBoneCount)
        node = human->m_HumanBoneIndex[bone];
    else
    {
        // Each hand stores its bones from 0, so the side's start is subtracted: bone
        // kHumanRightHandBoneBegin + 2 reads entry 2 of the right hand.
        const bool left = bone < kHumanRightHandBoneBegin;
        const Hand* hand = left ? human->m_LeftHand.Get() : human->m_RightHand.Get();
        if (hand == nullptr)
            return -1;
        node = hand->m_HandBoneIndex[bone - (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin)];
    }
    // A stored index past the skeleton is as good as none.
    return node >= 0 && static_cast<uint32_t>(node) < human->m_Skeleton.Get()->m_Count ? node : -1;
}

// Follows bone to skeleton node to axes entry and checks each index on the way; null means that
// the bone is unmapped or its node has no axes. The result points into the blob and must not be
// kept past ClearBlob.
const SkeletonAxes* Avatar::FindBoneAxes(int32_t bone) const
{
    const int32_t node = GetHumanBoneSkeletonIndex(bone);
    if (node < 0)
        return nullptr;
    // GetHuman cannot be null here: a node of 0 or more was only returned after it succeeded.
    const Skeleton& skeleton = *GetHuman()->m_Skeleton.Get();
    if (skeleton.m_Node.IsNull())
        return nullptr;
    const int32_t axes = skeleton.m_Node.Get()[node].m_AxesId;
    if (axes < 0 || static_cast<uint32_t>(axes) >= skeleton.m_AxesCount || skeleton.m_AxesArray.IsNull())
        return nullptr;
    return &skeleton.m_AxesArray.Get()[axes];
}

float Avatar::GetAxisLength(int32_t bone) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    return axes != nullptr ? axes->m_Length : 0.0f;
}

Quaternionf Avatar::GetPreRotation(int32_t bone) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    return axes != nullptr ? ToQuaternion(axes->m_PreQ) : Quaternionf{};
}

Quaternionf Avatar::GetPostRotation(int32_t bone) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    return axes != nullptr ? ToQuaternion(axes->m_PostQ) : Quaternionf{};
}

Vector3f Avatar::GetLimitSign(int32_t bone) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    // Without axes each sign is 1, which leaves a value multiplied by it unchanged.
    return axes != nullptr ? Vector3f(axes->m_Sgn.x, axes->m_Sgn.y, axes->m_Sgn.z) : Vector3f(1.0f, 1.0f, 1.0f);
}

Quaternionf Avatar::GetZYRoll(int32_t bone, const Vector3f& muscles) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    if (axes == nullptr)
        return Quaternionf{};
    // Scripts ask for the twist-then-swing composition whatever form the bone itself uses.
    SkeletonAxes twistSwing = *axes;
    // The type is changed on the local copy, because `axes` points at the stored entry that every
    // other query reads.
    twistSwing.m_Type = 1;
    return ToQuaternion(AxesRotationFromValues(twistSwing, BlobFloat4{muscles.x, muscles.y, muscles.z, 0.0f}));
}

Quaternionf Avatar::GetZYPostQ(int32_t bone, const Quaternionf& parentRotation, const Quaternionf& rotation) const
{
    const SkeletonAxes* axes = FindBoneAxes(bone);
    if (axes == nullptr)
        return Quaternionf{};
    const BlobFloat4 parent = ToBlob(parentRotation);
    // Brings the rotation into the parent's space. The conjugate stands in for the inverse, which
    // holds for a unit-length parent; with an identity parent the result is just the normalized
    // rotation.
    const BlobFloat4 local = QuaternionNormalize(QuaternionMultiply(QuaternionConjugate(parent), ToBlob(rotation)));
    BlobFloat4 values = AxesValuesFromLocalRotation(*axes, local);
    // Only the x value, the twist, is dropped. The y and z values pass through the same axes both
    // ways, so the swing is kept, and the last step returns it to the space of `parentRotation`.
    values.x = 0.0f;
    const BlobFloat4 untwisted = AxesLocalRotationFromValues(*axes, values);
    return ToQuaternion(QuaternionMultiply(parent, untwisted));
}

void Avatar::SetMuscleMinMax(int32_t muscle, float minimumDegrees, float maximumDegrees)
{
    const int32_t bone = BoneOfMuscle(muscle);
    if (bone < 0)
        return;
    // The lookup is const, but the limits are written straight into the blob, so later readers of
    // these axes see them at once.
    SkeletonAxes* axes = const_cast<SkeletonAxes*>(FindBoneAxes(bone));
    const int32_t axis = AxisOfMuscle(bone, muscle);
    if (axes == nullptr || axis < 0)
        return;
    // Picks the one component this muscle moves and leaves the other two limits alone. Limits are
    // stored in radians: −40 degrees becomes about −0.698.
    float* minimum[3] = {&axes->m_Limit.m_Min.x, &axes->m_Limit.m_Min.y, &axes->m_Limit.m_Min.z};
    float* maximum[3] = {&axes->m_Limit.m_Max.x, &axes->m_Limit.m_Max.y, &axes->m_Limit.m_Max.z};
    *minimum[axis] = minimumDegrees * kRadiansPerDegree;
    *maximum[axis] = maximumDegrees * kRadiansPerDegree;
}

// Covers body bones only; hand bones have no entry in m_ColliderIndex and answer false.
bool Avatar::HasCollider(int32_t bone) const
{
    const Human* human = GetHuman();
    if (human == nullptr || bone < 0 || bone >= kHumanBoneCount)
        return false;
    const int32_t collider = human->m_ColliderIndex[bone];
    // With 3 colliders, stored indices 0 to 2 count, while −1 and 3 mean none.
    return collider >= 0 && static_cast<uint32_t>(collider) < human->m_ColliderCount;
}
