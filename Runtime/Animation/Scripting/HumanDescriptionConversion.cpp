/*
 * Copies a human description field by field between the managed structures, seen through their
 * mirrors, and the engine's record. The conversions nest: a description converts its bones, and a
 * human bone converts its limit. Towards the engine, managed text becomes strings the record owns,
 * and its bone lists are replaced. Towards scripts, new strings and arrays are allocated, and each
 * reference is stored through the collector's call, while plain numbers are written in place. Each
 * pair of functions must agree on element order and on the meaning of flags, or a round trip
 * changes the data.
 */
#include "Runtime/Animation/Scripting/HumanDescriptionConversion.h"

#include <cstring>

#include "Runtime/Animation/Avatar/HumanDescription.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// A structure a script left at its defaults holds null strings; they become empty text here and
// never reach the conversion.
core::string StringFromScript(ScriptingStringPtr string)
{
    return string != nullptr ? ScriptingStringToUTF8(string) : core::string();
}

// The slot lies inside managed memory, often an array element. A plain assignment would bypass the
// collector's barrier and could hide the new string from it.
void StoreString(ScriptingStringPtr& slot, const core::string& text)
{
    SetScriptingReferenceAt(&slot,
        reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8Length(text.c_str(), uint32_t(text.size()))));
}

// Taking the array by reference keeps its size in the type, so passing the four-float rotation
// does not compile.
Vector3f Vector3FromScript(const float (&v)[3])
{
    return Vector3f(v[0], v[1], v[2]);
}

void Vector3ToScript(const Vector3f& v, float (&out)[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The elements of a managed array of `Script` records, or none for a null array.
template<class Script>
const Script* ElementsOf(ScriptingArrayPtr array, int& length)
{
    // The length is set on every path, so callers may reuse one counter. An empty array answers
    // null like a missing one, as it has no element 0 to point at.
    length = array != nullptr ? GetScriptingArrayLength(array) : 0;
    return length > 0 ? static_cast<const Script*>(GetScriptingArrayElementPtr(array, 0, sizeof(Script))) : nullptr;
}
} // namespace

void SkeletonBoneFromScript(const SkeletonBoneScript& script, SkeletonBoneDescription& bone)
{
    bone.name = StringFromScript(script.name);
    bone.parentName = StringFromScript(script.parentName);
    bone.position = Vector3FromScript(script.position);
    // Elements 0 to 3 go in the order in which SkeletonBoneToScript writes x, y, z and w; the two
    // must change together.
    bone.rotation = Quaternionf(script.rotation[0], script.rotation[1], script.rotation[2], script.rotation[3]);
    bone.scale = Vector3FromScript(script.scale);
}

void SkeletonBoneToScript(const SkeletonBoneDescription& bone, SkeletonBoneScript& script)
{
    StoreString(script.name, bone.name);
    StoreString(script.parentName, bone.parentName);
    Vector3ToScript(bone.position, script.position);
    script.rotation[0] = bone.rotation.x;
    script.rotation[1] = bone.rotation.y;
    script.rotation[2] = bone.rotation.z;
    script.rotation[3] = bone.rotation.w;
    Vector3ToScript(bone.scale, script.scale);
}

void HumanLimitFromScript(const HumanLimitScript& script, HumanBoneDescription& bone)
{
    bone.limit.min = Vector3FromScript(script.min);
    bone.limit.max = Vector3FromScript(script.max);
    bone.limit.center = Vector3FromScript(script.center);
    bone.limit.axisLength = script.axisLength;
    // Only exactly 1 means defaults: 0 and 2 both mark the limit as modified. The ranges above are
    // copied either way.
    bone.limit.modified = script.useDefaultValues != 1;
}

void HumanLimitToScript(const HumanBoneDescription& bone, HumanLimitScript& script)
{
    Vector3ToScript(bone.limit.min, script.min);
    Vector3ToScript(bone.limit.max, script.max);
    Vector3ToScript(bone.limit.center, script.center);
    script.axisLength = bone.limit.axisLength;
    // Only 0 or 1 is written, so a script flag of 2 comes back as 0, which still means modified.
    script.useDefaultValues = bone.limit.modified ? 0 : 1;
}

void HumanBoneFromScript(const HumanBoneScript& script, HumanBoneDescription& bone)
{
    bone.boneName = StringFromScript(script.boneName);
    bone.humanName = StringFromScript(script.humanName);
    HumanLimitFromScript(script.limit, bone);
}

void HumanBoneToScript(const HumanBoneDescription& bone, HumanBoneScript& script)
{
    StoreString(script.boneName, bone.boneName);
    StoreString(script.humanName, bone.humanName);
    HumanLimitToScript(bone, script.limit);
}

void HumanDescriptionFromScript(const HumanDescriptionScript& script, HumanDescription& description)
{
    int count = 0;
    // Cleared before the array is looked at, so a null or empty array leaves no old bones behind.
    description.skeleton.clear();
    if (const SkeletonBoneScript* bones = ElementsOf<SkeletonBoneScript>(script.skeleton, count))
    {
        // Sized once before the loop, so the elements are filled in place and none moves while its
        // reference is in use.
        description.skeleton.resize_initialized(size_t(count), SkeletonBoneDescription{});
        for (int i = 0; i < count; ++i)
            SkeletonBoneFromScript(bones[i], description.skeleton[size_t(i)]);
    }
    description.human.clear();
    // The counter is set afresh by this call; nothing of the skeleton's length carries over.
    if (const HumanBoneScript* bones = ElementsOf<HumanBoneScript>(script.human, count))
    {
        description.human.resize_initialized(size_t(count), HumanBoneDescription{});
        for (int i = 0; i < count; ++i)
            HumanBoneFromScript(bones[i], description.human[size_t(i)]);
    }
    description.armTwist = script.armTwist;
    description.foreArmTwist = script.foreArmTwist;
    description.upperLegTwist = script.upperLegTwist;
    description.legTwist = script.legTwist;
    description.armStretch = script.armStretch;
    description.legStretch = script.legStretch;
    description.feetSpacing = script.feetSpacing;
    // The managed flag is one byte; any nonzero value counts as true.
    description.hasTranslationDoF = script.hasTranslationDoF != 0;
}

void HumanDescriptionToScript(const HumanDescription& description, HumanDescriptionScript& script)
{
    // Managed arrays can be made only with their element class. If one class is missing, its array
    // stays null while the other array and the settings are still written.
    const AnimationModuleClasses& classes = GetAnimationModuleClasses();
    ScriptingArrayPtr skeleton = nullptr;
    if (classes.skeletonBone != nullptr)
    {
        // The element size is that of the mirror, 56 bytes, because the loop writes through mirror
        // pointers straight into the array. An empty skeleton still gives an array, of length 0,
        // not null.
        skeleton = NewScriptingArray(classes.skeletonBone, sizeof(SkeletonBoneScript), uint32_t(description.skeleton.size()));
        for (size_t i = 0; i < description.skeleton.size(); ++i)
            SkeletonBoneToScript(description.skeleton[i],
                *static_cast<SkeletonBoneScript*>(GetScriptingArrayElementPtr(skeleton, int(i), sizeof(SkeletonBoneScript))));
    }
    ScriptingArrayPtr human = nullptr;
    if (classes.humanBone != nullptr)
    {
        // Filled like the skeleton, with elements of 64 bytes.
        human = NewScriptingArray(classes.humanBone, sizeof(HumanBoneScript), uint32_t(description.human.size()));
        for (size_t i = 0; i < description.human.size(); ++i)
            HumanBoneToScript(description.human[i],
                *static_cast<HumanBoneScript*>(GetScriptingArrayElementPtr(human, int(i), sizeof(HumanBoneScript))));
    }
    // Attached only after both arrays are filled, so until then the structure keeps its earlier
    // ones. A null is stored too and replaces an earlier array.
    SetScriptingReferenceAt(&script.skeleton, reinterpret_cast<ScriptingObjectPtr>(skeleton));
    SetScriptingReferenceAt(&script.human, reinterpret_cast<ScriptingObjectPtr>(human));
    script.armTwist = description.armTwist;
    script.foreArmTwist = description.foreArmTwist;
    script.upperLegTwist = description.upperLegTwist;
    script.legTwist = description.legTwist;
    script.armStretch = description.armStretch;
    script.legStretch = description.legStretch;
    script.feetSpacing = description.feetSpacing;
    script.hasTranslationDoF = description.hasTranslationDoF ? 1 : 0;
}
