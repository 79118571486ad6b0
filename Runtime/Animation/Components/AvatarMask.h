#pragma once
// The AvatarMask asset (class 319): which of the 13 humanoid body parts a layer animates and a list
// of transform paths with weights, and both turned into the masks the evaluation reads. Objects
// that use the mask (controller layers) are linked into its user list and hear "OnDidModifyMotion"
// whenever a part, a weight or the path list changes, and when the mask is loaded. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Links/ObjectLinkList.h"

class BlobAllocator;
class Transform;
struct SkeletonMask;

inline constexpr int32_t kAvatarMaskBodyPartCount = 13;
inline constexpr int32_t kAvatarMaskLeftFootIK = 9;
inline constexpr int32_t kAvatarMaskRightFootIK = 10;

struct AvatarMaskTransformEntry
{
    core::string path{};
    float weight = 0.0f;
};

template<>
struct IsByteRelocatable<AvatarMaskTransformEntry> : std::true_type
{
};

class AvatarMask : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(AvatarMask, NamedObject)

public:
    /// Registers the class with the type registry; the animation module's registration calls it.
    static void RegisterClass();
    AvatarMask(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AvatarMask() override;

    /// Every body part active, no transform entries (their storage released); users are not told.
    void Reset() override;
    void ReleaseBeforeDestroy() override;
    /// Users hear of the loaded mask.
    void ApplyLoadedState(int32_t mode) override;

    QUELT_DECLARE_OBJECT_TRANSFERS
    /// The old field names ("elements", "path", "weight") load into the current fields.
    static void InitializeClass();

    /// A part outside 0..12 logs "Invalid BodyPart Index" and reads false or changes nothing.
    bool GetBodyPart(int32_t part) const;
    void SetBodyPart(int32_t part, bool active);
    /// Body parts 9 and 10 (the feet's IK goals) both active.
    bool HasFeetIK() const;

    int32_t GetTransformCount() const { return static_cast<int32_t>(m_Transforms.size()); }
    /// New entries have an empty path and weight 0; a negative count empties the list. A changed
    /// count tells the users.
    void SetTransformCount(int32_t count);
    /// Appends `transform` with its path below the root of its hierarchy (the root's is empty) and,
    /// when `recursive`, every transform below it in pre-order, all at weight 1; a path already in
    /// the list enters again. Tells the users once.
    void AddTransformPath(Transform& transform, bool recursive);
    /// Removes the entries whose path is `transform`'s (below its hierarchy's root) or, when
    /// `recursive`, begins with it byte for byte (no "/" boundary: the root's removes all); the
    /// rest keep their order. Tells the users once, even when nothing went.
    void RemoveTransformPath(Transform& transform, bool recursive);
    /// An index outside the list logs "Invalid Transform Index": the empty text, weight 0, or no
    /// change.
    core::string GetTransformPath(int32_t index) const;
    void SetTransformPath(int32_t index, const core::string& path);
    float GetTransformWeight(int32_t index) const;
    void SetTransformWeight(int32_t index, float weight);

    /// The active body parts' bits: every part active gives FFFFFFFF / FFFFFFFF / 3F.
    HumanPoseMask GetHumanPoseMask() const;
    /// One element per transform entry, in order (the CRC-32 of the path up to its first zero byte,
    /// the weight), from `allocator`; null without entries or when the allocator fails.
    SkeletonMask* GetSkeletonMask(BlobAllocator& allocator) const;

    /// Links `userList` (a dependant's end) into the mask's users.
    void AddObjectUser(ObjectLinkList& userList) { m_Users.AddLink(userList); }
    const ObjectLinkList& GetUsers() const { return m_Users; }

private:
    void NotifyUsers();
    bool ValidTransformIndex(int32_t index) const;

    uint32_t m_BodyParts[kAvatarMaskBodyPartCount];
    dynamic_array<AvatarMaskTransformEntry> m_Transforms;
    ObjectLinkList m_Users{this, kMemDynamicArray};
};
