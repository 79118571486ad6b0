// The internal calls of Avatar and HumanTrait. A bone id or muscle index from a script is checked
// against the tables before any table is read: one outside them answers −1, false or 0.
#include "Runtime/Animation/Scripting/AvatarBindings.h"

#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Scripting/HumanBoneIds.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
Avatar& AvatarOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<Avatar>(self);
}

bool Avatar_get_isValid(ScriptingObjectPtr self)
{
    return AvatarOrRaise(self).IsValid();
}

bool Avatar_get_isHuman(ScriptingObjectPtr self)
{
    return AvatarOrRaise(self).IsHuman();
}

// Muscle indices are the same for scripts and the tables; the avatar ignores one outside them.
void Avatar_SetMuscleMinMax(ScriptingObjectPtr self, int32_t muscle, float minimum, float maximum)
{
    AvatarOrRaise(self).SetMuscleMinMax(muscle, minimum, maximum);
}

void Avatar_SetParameter(ScriptingObjectPtr self, int32_t parameter, float value)
{
    AvatarOrRaise(self).SetParameter(parameter, value);
}

// Bone ids come in the scripts' numbering; one outside it is no bone and answers neutral values.
float Avatar_GetAxisLength(ScriptingObjectPtr self, int32_t humanId)
{
    return AvatarOrRaise(self).GetAxisLength(HumanBoneIndexFromId(humanId));
}

// The quaternion is returned through the pointer, as are the struct results of the calls below. If
// the receiver raises, value is not written.
void Avatar_INTERNAL_CALL_GetPreRotation(ScriptingObjectPtr self, int32_t humanId, Quaternionf* value)
{
    *value = AvatarOrRaise(self).GetPreRotation(HumanBoneIndexFromId(humanId));
}

void Avatar_INTERNAL_CALL_GetPostRotation(ScriptingObjectPtr self, int32_t humanId, Quaternionf* value)
{
    *value = AvatarOrRaise(self).GetPostRotation(HumanBoneIndexFromId(humanId));
}

// Both input rotations are dereferenced directly, so the caller must supply valid pointers.
void Avatar_INTERNAL_CALL_GetZYPostQ(ScriptingObjectPtr self, int32_t humanId, const Quaternionf* parentQ, const Quaternionf* q,
    Quaternionf* value)
{
    *value = AvatarOrRaise(self).GetZYPostQ(HumanBoneIndexFromId(humanId), *parentQ, *q);
}

void Avatar_INTERNAL_CALL_GetZYRoll(ScriptingObjectPtr self, int32_t humanId, const Vector3f* uvw, Quaternionf* value)
{
    *value = AvatarOrRaise(self).GetZYRoll(HumanBoneIndexFromId(humanId), *uvw);
}

void Avatar_INTERNAL_CALL_GetLimitSign(ScriptingObjectPtr self, int32_t humanId, Vector3f* value)
{
    *value = AvatarOrRaise(self).GetLimitSign(HumanBoneIndexFromId(humanId));
}

// The extended count covers the body and then both hands. It is the same limit that BoneOfMuscle
// checks and that the name array uses.
int32_t HumanTrait_get_MuscleCount()
{
    return kHumanExtendedMuscleCount;
}

int32_t HumanTrait_get_BoneCount()
{
    return kHumanExtendedBoneCount;
}

// Element i holds the text for number i exactly as the name function counts. No conversion from
// the scripts' bone ids takes place here.
ScriptingArrayPtr NamesArray(const char* (*name)(int32_t), int32_t count)
{
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().string, sizeof(ScriptingStringPtr), static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementString(array, i, ScriptingStringFromUTF8(name(i)));
    return array;
}

ScriptingArrayPtr HumanTrait_get_MuscleName()
{
    return NamesArray(&HumanMuscleDisplayName, kHumanExtendedMuscleCount);
}

ScriptingArrayPtr HumanTrait_get_BoneName()
{
    return NamesArray(&HumanBoneDisplayName, kHumanExtendedBoneCount);
}

// The finger tables number a hand's bones and muscles from 0: the extended numbers put the left
// hand's after the body's and the right hand's after the left's.
int32_t MuscleOfBone(int32_t bone, int32_t axis)
{
    // An unknown bone id arrives here as a negative index, so this test also serves the callers
    // that pass the result of HumanBoneIndexFromId unchecked.
    if (bone < 0 || axis < 0 || axis > 2)
        return -1;
    if (bone < kHumanBoneCount)
        return HumanMuscleFromBone(bone, axis);
    // Rebases the bone to its own hand, since one table serves both. Bone kHumanLeftHandBoneBegin
    // + 2 and bone kHumanRightHandBoneBegin + 2 both look up hand bone 2.
    const bool left = bone < kHumanRightHandBoneBegin;
    const int32_t muscle = HandMuscleFromBone(bone - (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin), axis);
    // The negative case is kept apart because adding the offset to -1 would yield the last body
    // muscle. Hand muscle 5 becomes kHumanMuscleCount + 5 on the left and kHandMuscleCount more
    // than that on the right.
    return muscle < 0 ? -1 : muscle + kHumanMuscleCount + (left ? 0 : kHandMuscleCount);
}

int32_t BoneOfMuscle(int32_t muscle)
{
    if (muscle < 0 || muscle >= kHumanExtendedMuscleCount)
        return -1;
    if (muscle < kHumanMuscleCount)
        return HumanBoneFromMuscle(muscle);
    const bool left = muscle < kHumanMuscleCount + kHandMuscleCount;
    // The remainder folds both hands onto the one table: with the body's muscles taken off, k and
    // kHandMuscleCount + k both become k. The side noted in left then picks which hand's first
    // bone is added back.
    const int32_t bone = HandBoneFromMuscle((muscle - kHumanMuscleCount) % kHandMuscleCount);
    return bone < 0 ? -1 : bone + (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin);
}

int32_t HumanTrait_MuscleFromBone(int32_t id, int32_t dof)
{
    return MuscleOfBone(HumanBoneIndexFromId(id), dof);
}

// Runs opposite to MuscleFromBone: the muscle needs no conversion on the way in, but the bone
// index found must be turned into a script id on the way out.
int32_t HumanTrait_BoneFromMuscle(int32_t muscle)
{
    return HumanBoneIdFromIndex(BoneOfMuscle(muscle));
}

bool HumanTrait_RequiredBone(int32_t id)
{
    const int32_t bone = HumanBoneIndexFromId(id);
    // Finger bones answer false without a look at the table, which is asked about body bones only.
    // RequiredBoneCount walks the same range, so the two agree.
    return bone >= 0 && bone < kHumanBoneCount && HumanBoneRequired(bone);
}

int32_t HumanTrait_get_RequiredBoneCount()
{
    int32_t count = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        count += HumanBoneRequired(bone) ? 1 : 0;
    return count;
}

bool HumanTrait_HasCollider(ScriptingObjectPtr avatar, int32_t id)
{
    // The avatar is resolved first, so a null one raises even when the bone id is unknown.
    const Avatar& native = AvatarOrRaise(avatar);
    const int32_t bone = HumanBoneIndexFromId(id);
    return bone >= 0 && native.HasCollider(bone);
}

// The default limits of a muscle: its bone's axes description on the axis the muscle drives.
float MuscleDefaultLimit(int32_t muscle, bool maximum)
{
    const int32_t bone = BoneOfMuscle(muscle);
    if (bone < 0)
        return 0.0f;
    // The muscle gives its bone but not its axis, so the axis is found by mapping back: each of
    // the three is tried until MuscleOfBone returns this muscle. If axis 2 matches, the limit is
    // element 2 of the bone's minimum or maximum.
    for (int32_t axis = 0; axis < 3; ++axis)
        if (MuscleOfBone(bone, axis) == muscle)
        {
            // Hand bones are rebased as in MuscleOfBone and read one shared description, so
            // matching left and right finger muscles have equal default limits.
            const AxesDescription& axes = bone < kHumanBoneCount
                                              ? HumanBoneAxesDescription(bone)
                                              : HandBoneAxesDescription(bone - (bone < kHumanRightHandBoneBegin ? kHumanLeftHandBoneBegin
                                                                                                                  : kHumanRightHandBoneBegin));
            return maximum ? axes.maximum[axis] : axes.minimum[axis];
        }
    // Reached when no axis of the bone maps back to the muscle.
    return 0.0f;
}

float HumanTrait_GetMuscleDefaultMin(int32_t muscle)
{
    return MuscleDefaultLimit(muscle, false);
}

float HumanTrait_GetMuscleDefaultMax(int32_t muscle)
{
    return MuscleDefaultLimit(muscle, true);
}

int32_t HumanTrait_GetParentBone(int32_t id)
{
    const int32_t bone = HumanBoneIndexFromId(id);
    // An unknown id ends here, before the parent lookup. A parent that is found goes back through
    // the id conversion, so scripts see their own numbering.
    return bone < 0 ? -1 : HumanBoneIdFromIndex(HumanParentBone(bone));
}
} // namespace

#include "AvatarBindings.gen.h"
