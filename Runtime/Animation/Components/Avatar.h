#pragma once
// The Avatar asset (class 90): a character's rig for the animation system, one avatar constant
// blob kept in the asset's own chained blocks, and the table that turns the blob's name hashes
// back into the transform paths they were made from. A blob read from a file is checked once
// (every index it stores lies inside what it indexes) before anything reads it; one that fails
// leaves the asset empty. Animators link themselves into the user list and hear
// "OnDidModifyAvatar" whenever the whole blob changes or goes. Queries on an empty or generic
// avatar answer neutral values, and every bone query also checks its stored indices, so no
// stored value indexes past an array. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"

struct AvatarConstant;
struct Human;
struct SkeletonAxes;

/// Path hash → path, in ascending hash order.
using AvatarPathTable = std::map<uint32_t, core::string>;

/// Adds (CRC-32 of `path`, `path`) unless the hash is present; answers the hash either way.
uint32_t InsertPathInTOS(AvatarPathTable& table, const char* path);

class Avatar : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Avatar, NamedObject)

public:
    /// Registers the class with the type registry; the animation module's registration calls it.
    static void RegisterClass();
    /// The human parameters SetParameter writes, in its index order.
    enum Parameter : int32_t
    {
        kArmTwist,
        kForeArmTwist,
        kUpperLegTwist,
        kLegTwist,
        kArmStretch,
        kLegStretch,
        kFeetSpacing,
        kParameterCount,
    };

    /// Empty: no blocks, no blob, an empty table and size 0.
    Avatar(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Avatar() override;

    /// Users hear "OnDidModifyAvatar" before the avatar goes.
    void ReleaseBeforeDestroy() override;
    /// Users hear "OnDidModifyAvatar": the blob they bound to may have been replaced.
    void ApplyLoadedState(int32_t mode) override;
    /// A humanoid whose human-to-avatar node array does not have one entry per human node gets
    /// it rebuilt by node ID; one of the right length is left as it is.
    void CheckConsistency() override;

    QUELT_DECLARE_OBJECT_TRANSFERS
    static void InitializeClass();

    const AvatarConstant* GetAsset() const { return m_Avatar; }
    /// The constant for the evaluation's own use (the Animator's binding); null when empty.
    const AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
    const AvatarPathTable& GetTOS() const { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    /// Changes whenever the blob is replaced, read or dropped (a new blob may reuse the old one's
    /// address): what holds on to the blob compares it.
    uint32_t GetBlobVersion() const { return m_BlobVersion; }
    const ChainedBlobAllocator& GetAllocator() const { return m_Allocator; }

    bool IsValid() const { return m_Avatar != nullptr; }
    /// Valid, with a human whose skeleton has nodes.
    bool IsHuman() const;
    bool HasRootMotion() const;
    /// The human's scale; 1 unless humanoid.
    float GetHumanScale() const;
    /// The length of the foot bone's axes; 0 unless humanoid.
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    /// Writes one of the seven human parameters in place (no message); any other index, or an
    /// avatar without a human, changes nothing.
    void SetParameter(int32_t parameter, float value);

    /// Replaces the blob by a one-block copy of `constant` and the table by a copy of `table`,
    /// records the copy's size and tells the users. Either argument may be the avatar's own.
    void SetAsset(const AvatarConstant& constant, const AvatarPathTable& table);

    // Per-bone queries, bones in the internal numbering (0-24 body, 25-39 left hand, 40-54 right).

    /// The bone's node in the human skeleton, −1 when it has none or the avatar is not humanoid.
    int32_t GetHumanBoneSkeletonIndex(int32_t bone) const;
    float GetAxisLength(int32_t bone) const;
    Quaternionf GetPreRotation(int32_t bone) const;
    Quaternionf GetPostRotation(int32_t bone) const;
    /// The axes' signs; (1, 1, 1) for a bone without axes.
    Vector3f GetLimitSign(int32_t bone) const;
    /// The bone's rotation in its axes' frame for three muscle values, always by the
    /// twist-then-swing form; identity for a bone without axes.
    Quaternionf GetZYRoll(int32_t bone, const Vector3f& muscles) const;
    /// `rotation` (a global rotation under `parentRotation`) with the bone's twist taken out.
    Quaternionf GetZYPostQ(int32_t bone, const Quaternionf& parentRotation, const Quaternionf& rotation) const;
    /// Sets the limits (degrees) of the one axis the muscle moves, in radians, in place.
    void SetMuscleMinMax(int32_t muscle, float minimumDegrees, float maximumDegrees);
    /// Whether a body bone of the humanoid has a collider.
    bool HasCollider(int32_t bone) const;

    /// Animators link their own end here.
    ObjectLinkList& GetUsers() { return m_Users; }
    const ObjectLinkList& GetUsers() const { return m_Users; }

private:
    /// The human of a humanoid avatar, else null.
    const Human* GetHuman() const;
    Human* EditHuman();
    /// The axes of a bone's node, null when it has none.
    const SkeletonAxes* FindBoneAxes(int32_t bone) const;
    /// A fresh default constant from the allocator after a block for `reserve` bytes.
    void CreateDefaultConstant(uint64_t reserve);
    /// Drops the blob and every block.
    void ClearBlob();
    /// After a read: the blob is refused (the asset left empty) unless every index lies inside
    /// what it indexes.
    void ValidateReadBlob(bool corrupt);

    ChainedBlobAllocator m_Allocator;
    AvatarConstant* m_Avatar = nullptr;
    AvatarPathTable m_TOS;
    uint32_t m_AvatarSize = 0;
    uint32_t m_BlobVersion = 0;
    ObjectLinkList m_Users{this, kMemDynamicArray};
};
