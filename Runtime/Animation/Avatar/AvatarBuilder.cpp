/*
 * Turns a GameObject hierarchy and a human description into the input of the avatar constant,
 * refusing the build at the first check that fails. BuildAvatar checks the description's own bone
 * mapping, then CollectAndValidate flattens the hierarchy into name, path and transform entries
 * and runs the hierarchy checks on them. The collected lists keep parents ahead of their children,
 * and pruning depends on that order. Descriptions refer to transforms by name, so the lookups are
 * linear searches in which the first match wins. A failing check writes its message into the
 * shared error string and returns false through its callers.
 */
#include "Runtime/Animation/Avatar/AvatarBuilder.h"

#include <utility>

#include "Runtime/Animation/Avatar/AvatarConstruction.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Scripting/HumanBoneIds.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
/// The name a description gives extended human bone `bone`.
core::string HumanName(int32_t bone)
{
    // Body bones come first in the extended numbering, then the left fingers, then the right ones.
    // The finger lookup wants an index within one hand, so the hand's first number is subtracted:
    // kHumanRightHandBoneBegin + 2 asks for finger bone 2 with left false.
    if (bone < kHumanBoneCount)
        return core::string(HumanBoneName(bone));
    const bool left = bone < kHumanRightHandBoneBegin;
    return HumanFingerBoneName(bone - (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin), left);
}

// Returns false whatever the message, so a check can store its message and end in one return
// statement.
bool Fail(core::string& error, const core::string& message)
{
    error = message;
    return false;
}

// Matches whole names, case included. Transforms that share an allowed name all pass, wherever
// they sit in the hierarchy.
bool FilterAllows(const TransformNameFilter& filter, const char* name)
{
    if (filter.empty())
        return true;
    for (const core::string& allowed : filter)
        if (allowed == name)
            return true;
    return false;
}

// Compares pointers and not names, so another transform that merely has the same name does not
// count as listed.
bool Listed(const NamedTransformList& list, const Transform* transform)
{
    for (const NamedTransform& entry : list)
        if (entry.transform == transform)
            return true;
    return false;
}
} // namespace

namespace AvatarBuilder
{
// One path buffer serves the whole recursion: each level appends to it and cuts it back, so the
// caller finds its string unchanged. Entries copy the path, which lets the buffer change after
// they are added.
void CollectTransforms(Transform& transform, core::string& path, NamedTransformList& list, const TransformNameFilter& filter)
{
    if (FilterAllows(filter, transform.GetName()))
        list.push_back(NamedTransform{core::string(transform.GetName()), path, &transform});
    for (Transform* child : transform.GetChildren())
    {
        // With path "Hips" and child "Spine" the call below sees "Hips/Spine", then the resize to
        // length 4 restores "Hips" for the next sibling. An empty path gets no separator, so the
        // first level reads "Hips" and not "/Hips".
        const size_t length = path.size();
        if (!path.empty())
            path += "/";
        path += child->GetName();
        CollectTransforms(*child, path, list, filter);
        path.resize(length);
    }
}

void CollectAllTransforms(Transform& transform, NamedTransformList& list, const TransformNameFilter& filter)
{
    core::string path = transform.GetHierarchyPath(transform.GetRoot());
    CollectTransforms(transform, path, list, filter);
}

void CollectAncestorChain(Transform& transform, NamedTransformList& list, const TransformNameFilter& filter)
{
    // The walk goes upwards, so the chain starts with the transform and ends with its topmost
    // ancestor. Reading it backwards yields parents first, and chain.back() is the root that the
    // paths are relative to.
    dynamic_array<Transform*> chain(kMemTempAlloc);
    for (Transform* t = &transform; t != nullptr; t = t->GetParent())
        chain.push_back(t);
    for (size_t i = chain.size(); i-- > 0;)
        if (FilterAllows(filter, chain[i]->GetName()))
            list.push_back(NamedTransform{core::string(chain[i]->GetName()), chain[i]->GetHierarchyPath(chain.back()), chain[i]});
}

Transform* FindTransformByName(const char* name, const NamedTransformList& list)
{
    for (const NamedTransform& entry : list)
        if (entry.name == name)
            return entry.transform;
    return nullptr;
}

const HumanBoneDescription* FindHumanBoneByHumanName(const HumanDescription& description, const char* name)
{
    for (const HumanBoneDescription& bone : description.human)
        if (bone.humanName == name)
            return &bone;
    return nullptr;
}

const HumanBoneDescription* FindHumanBoneByBoneName(const HumanDescription& description, const char* name)
{
    for (const HumanBoneDescription& bone : description.human)
        if (bone.boneName == name)
            return &bone;
    return nullptr;
}

Transform* FindHumanBoneTransform(int32_t bone, const HumanDescription& description, const NamedTransformList& list)
{
    // Refuses numbers outside the extended range before HumanName turns them into a name-table
    // index; -1, the "no parent" value, gives null here.
    if (bone < 0 || bone >= kHumanExtendedBoneCount)
        return nullptr;
    // Two lookups in a row: the human name finds the description's entry, and that entry's bone
    // name finds the transform. Null therefore means either an unmapped bone or a mapped one whose
    // transform was not collected.
    const HumanBoneDescription* human = FindHumanBoneByHumanName(description, HumanName(bone).c_str());
    return human != nullptr ? FindTransformByName(human->boneName.c_str(), list) : nullptr;
}

// Works in one pass because children stand after their parents: by the time an entry is judged,
// its descendants have been kept or dropped. With A > B > C and only A mapped, C goes first, B
// then has no listed child and goes too, and A stays for its mapping.
void PruneNonHumanLeaves(NamedTransformList& list, const HumanDescription& description)
{
    for (size_t i = list.size(); i-- > 0;)
    {
        bool keep = false;
        for (const Transform* child : list[i].transform->GetChildren())
        {
            // The search can start at i because children never stand before their parent in a
            // collected list. Children are matched by name, not by pointer.
            for (size_t j = i; j < list.size() && !keep; ++j)
                keep = list[j].name == child->GetName();
            if (keep)
                break;
        }
        // An entry without a listed child survives only if the description maps a human bone to
        // its name.
        if (!keep)
            keep = FindHumanBoneByBoneName(description, list[i].name.c_str()) != nullptr;
        if (keep)
            continue;
        // Later entries move down one place.
        for (size_t j = i + 1; j < list.size(); ++j)
            list[j - 1] = std::move(list[j]);
        // The last place is a moved-from leftover after the shift. Entries below i have not moved,
        // so the downward loop goes on with valid indexes.
        list.pop_back();
    }
}

// Reads nothing but the description. Missing required bones are reported ahead of duplicates, and
// only body bones are tested for being required; fingers may be absent.
bool CheckHumanBoneMapping(const HumanDescription& description, core::string& error)
{
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        if (HumanBoneRequired(bone) && FindHumanBoneByHumanName(description, HumanBoneName(bone)) == nullptr)
            return Fail(error, FormatString("Required human bone '%s' not found", HumanBoneName(bone)));
    const dynamic_array<HumanBoneDescription>& human = description.human;
    // Every repeated human name is reported before any repeated transform.
    for (size_t i = 0; i < human.size(); ++i)
        if (!human[i].boneName.empty())
            for (size_t j = i + 1; j < human.size(); ++j)
                if (human[j].humanName == human[i].humanName)
                    return Fail(error, FormatString("Found duplicate human bone '%s' with transform '%s' and '%s'",
                                           human[i].humanName.c_str(), human[j].boneName.c_str(), human[i].boneName.c_str()));
    // Entries with an empty bone name start no comparison, so several unassigned bones do not
    // count as sharing a transform.
    for (size_t i = 0; i < human.size(); ++i)
        if (!human[i].boneName.empty())
            for (size_t j = i + 1; j < human.size(); ++j)
                if (human[j].boneName == human[i].boneName)
                    return Fail(error, FormatString("Found duplicate transform '%s' for human bone '%s' and '%s'",
                                           human[i].boneName.c_str(), human[j].humanName.c_str(), human[i].humanName.c_str()));
    return true;
}

// Compares parent names in the hierarchy with those in the description, for every listed transform
// that has a parent. The topmost transform has none to compare and is passed over, even if the
// description does not know it.
bool CheckSkeletonParents(const HumanDescription& description, const NamedTransformList& list, core::string& error)
{
    const dynamic_array<SkeletonBoneDescription>& bones = description.skeleton;
    for (const NamedTransform& entry : list)
    {
        const Transform* parent = entry.transform->GetParent();
        if (parent == nullptr)
            continue;
        const SkeletonBoneDescription* bone = nullptr;
        for (const SkeletonBoneDescription& each : bones)
            if (each.name == entry.name)
            {
                bone = &each;
                break;
            }
        if (bone == nullptr)
            return Fail(error, FormatString("Transform '%s' not found in HumanDescription.", entry.name.c_str()));
        // An empty parent name states no expectation, so any parent is accepted. Reading bones[0]
        // below needs no size check, as a bone was just found in the array.
        if (bone->parentName.empty())
            continue;
        // A parent named as the description's root stands for whatever the hierarchy's root is called.
        if (bone->parentName == bones[0].name)
            continue;
        if (bone->parentName != parent->GetName())
            return Fail(error, FormatString("Parent for '%s' differs from one found in HumanDescription. '%s' was found instead of '%s'.",
                                   entry.name.c_str(), parent->GetName(), bone->parentName.c_str()));
    }
    return true;
}

// Expects the pruned human list. The order decides which message is given: mapped body bones
// without a transform, then the hips' parent, then ancestry, then gaps in the list, and last the
// optional comparison of parent names.
bool CheckHumanHierarchy(const HumanDescription& description, const NamedTransformList& list, const Transform& root,
    core::string& error)
{
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        const HumanBoneDescription* human = FindHumanBoneByHumanName(description, HumanBoneName(bone));
        if (human != nullptr && FindTransformByName(human->boneName.c_str(), list) == nullptr)
            return Fail(error, FormatString("Transform '%s' for human bone '%s' not found", human->boneName.c_str(), HumanBoneName(bone)));
    }
    // The hips' parent has to exist and be listed because BuildHuman uses its ID for node 0 of the
    // human skeleton.
    if (const Transform* hips = FindHumanBoneTransform(kHumanHips, description, list))
    {
        const Transform* parent = hips->GetParent();
        if (parent == nullptr)
            return Fail(error, FormatString("Hips bone '%s' must have a parent", hips->GetName()));
        if (FindTransformByName(parent->GetName(), list) == nullptr)
            return Fail(error, FormatString("Hips bone parent '%s' must be included in the HumanDescription Skeleton", parent->GetName()));
    }
    for (int32_t bone = 0; bone < kHumanExtendedBoneCount; ++bone)
    {
        const Transform* transform = FindHumanBoneTransform(bone, description, list);
        if (transform == nullptr)
            continue;
        // Optional bones may be unmapped, so the test skips up to the nearest required one. If C's
        // parent B is optional and B's parent A is required, C is tested against A. Reaching -1
        // means nothing required lies above, and there is nothing to test.
        int32_t required = HumanParentBone(bone);
        while (required != -1 && !HumanBoneRequired(required))
            required = HumanParentBone(required);
        if (required == -1)
            continue;
        const Transform* ancestor = FindHumanBoneTransform(required, description, list);
        if (ancestor != nullptr && !transform->IsChildOf(ancestor))
            return Fail(error, FormatString("Transform '%s' is not an ancestor of '%s'", ancestor->GetName(), transform->GetName()));
    }
    // Looks for gaps: a listed transform whose parent was filtered out or pruned would lose its
    // link to the skeleton. The root and its direct children are exempt, so the root itself need
    // not be listed.
    for (const NamedTransform& entry : list)
    {
        const Transform* parent = entry.transform->GetParent();
        if (entry.transform == &root || parent == &root || parent == nullptr)
            continue;
        if (!Listed(list, parent))
            return Fail(error, FormatString("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                                   entry.transform->GetName(), parent->GetName()));
    }
    return !description.checkSkeletonParents || CheckSkeletonParents(description, list, error);
}

// Both lists are appended to, so callers pass them empty. After a failure they may be partly or
// fully filled.
bool CollectAndValidate(GameObject& root, NamedTransformList& skeleton, NamedTransformList& human,
    const HumanDescription& description, int32_t avatarType, bool useDescriptionSkeleton, core::string& error)
{
    Transform& transform = *root.GetTransform();
    Transform* top = transform.GetRoot();
    if (top != &transform)
        return Fail(error, FormatString("Transform '%s' must be the top most parent, found '%s'.", transform.GetName(), top->GetName()));
    // The root-motion transform is looked up in an unfiltered list, so one that the description's
    // skeleton leaves out is still found by this check.
    NamedTransformList all(kMemTempAlloc);
    CollectAllTransforms(transform, all, TransformNameFilter(kMemTempAlloc));
    if (avatarType == kAvatarTypeGeneric && !description.rootMotionBoneName.empty() &&
        FindTransformByName(description.rootMotionBoneName.c_str(), all) == nullptr)
        return Fail(error, FormatString("Cannot find root motion transform '%s'.", description.rootMotionBoneName.c_str()));
    // Stays empty when the description's skeleton is not to be used, and an empty filter lets
    // every transform through. A description with no skeleton bones has the same effect.
    TransformNameFilter filter(kMemTempAlloc);
    if (useDescriptionSkeleton)
        for (const SkeletonBoneDescription& bone : description.skeleton)
            filter.push_back(bone.name);
    CollectAllTransforms(transform, skeleton, filter);
    if (avatarType != kAvatarTypeHuman)
        return true;
    // The same collection is made a second time because pruning removes entries, while `skeleton`
    // must keep the non-human leaves as well.
    CollectAllTransforms(transform, human, filter);
    PruneNonHumanLeaves(human, description);
    return CheckHumanHierarchy(description, human, transform, error);
}

// The avatar is not touched until every check has passed. The prefix with the root's name is added
// here, in one place, so the checks return bare messages.
core::string BuildAvatar(Avatar& avatar, GameObject& root, const HumanDescription& description, const AvatarBuilderOptions& options)
{
    core::string error;
    bool passed = true;
    // The mapping is the description's own: it is checked before any transform is read.
    if (options.avatarType == kAvatarTypeHuman)
        passed = CheckHumanBoneMapping(description, error);
    NamedTransformList skeleton(kMemTempAlloc);
    NamedTransformList human(kMemTempAlloc);
    if (passed)
        passed = CollectAndValidate(root, skeleton, human, description, options.avatarType, options.useDescriptionSkeleton, error);
    if (!passed)
        return FormatString("AvatarBuilder '%s': %s", root.GetName(), error.c_str());
    // The constant is built from the full skeleton list; the human list has served the checks and
    // is dropped here.
    BuildAvatarConstant(avatar, skeleton, description, options);
    return core::string();
}
} // namespace AvatarBuilder
