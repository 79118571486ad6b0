#pragma once
// The Avatar asset (class 90) as far as this module uses it: an object scripts can hold and pass
// that has no avatar description yet, so every query answers "not valid" and its neutral value.
// The avatar builders and the description come with the Animator. Main thread.
#include "Runtime/Objects/BaseLevels/NamedObject.h"

struct AvatarConstant;

class Avatar : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Avatar, NamedObject)

public:
    Avatar(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    /// Null: no avatar description was built or read.
    const AvatarConstant* GetAvatarConstant() const { return nullptr; }
    bool IsValid() const { return GetAvatarConstant() != nullptr; }
    /// Valid, with a human part whose skeleton has nodes.
    bool IsHuman() const { return false; }
    /// Whether the avatar's human part has a collider on that internal bone.
    bool HasCollider(int32_t bone) const { return false; }
};
