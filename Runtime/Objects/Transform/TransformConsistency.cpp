// The repairs after a Transform was loaded. They work on the local copies and the links alone (the
// block is built afterwards, when the loaded state is applied): non-finite pose values, a
// degenerate rotation, a loop of fathers, a father that does not list the transform, and child
// entries that are null, belong to another parent or repeat. A block built while loading walks the
// child lists of the whole tree, so the child entries of every transform in it are repaired first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Objects/GameObject/GameObjectErrors.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformParenting.h"

namespace
{
/// Rotations shorter than this are no rotation at all.
constexpr float kMinimumRotationLength = 0.00001f;

// Infinity or NaN: every exponent bit set.
void ZeroIfNotFinite(float& value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    if ((bits & 0x7F800000u) == 0x7F800000u)
        value = 0.0f;
}
// Stored components may be as large as a float goes and their squares would overflow: the length
// is taken of the rotation scaled down by its largest component, whose length lies in [1, 2].
void NormalizeLoadedRotation(Quaternionf& q)
{
    const float largest = std::max(std::max(std::fabs(q.x), std::fabs(q.y)), std::max(std::fabs(q.z), std::fabs(q.w)));
    if (largest == 0.0f)
    {
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const Quaternionf scaled(q.x / largest, q.y / largest, q.z / largest, q.w / largest);
    const float scaledLength = std::sqrt(scaled.x * scaled.x + scaled.y * scaled.y + scaled.z * scaled.z + scaled.w * scaled.w);
    if (largest * scaledLength < kMinimumRotationLength)
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else
        q = Quaternionf(scaled.x / scaledLength, scaled.y / scaledLength, scaled.z / scaledLength, scaled.w / scaledLength);
}

// Null entries, children that name another father and repeated entries leave the list.
void RepairChildLinks(Transform& parent)
{
    dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    for (size_t i = 0; i < children.size();)
    {
        Transform* child = children[i];
        if (child == nullptr)
        {
            ReportGameObjectError("CheckConsistency: Transform child can't be loaded", parent.GetInstanceID());
            EraseArrayElement(children, i);
            continue;
        }
        if (child->GetParent() != &parent)
        {
            EraseArrayElement(children, i);
            ReportGameObjectError("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            continue;
        }
        bool removedRepeats = false;
        for (size_t j = i + 1; j < children.size();)
        {
            if (children[j] != child)
            {
                ++j;
                continue;
            }
            EraseArrayElement(children, j);
            removedRepeats = true;
        }
        if (removedRepeats)
            ReportGameObjectError(
                "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                child->GetInstanceID());
        ++i;
    }
}

// Once every list below names only its own children, once each, the walk down is a tree: a child
// names its lister as father, so no list leads back up.
void RepairChildLinksOfTree(Transform& transform)
{
    RepairChildLinks(transform);
    for (Transform* child : transform.GetChildren())
        RepairChildLinksOfTree(*child);
}

// The block is built down the child lists from the root, so a father on the way up that its own
// father does not list (it has not been checked yet) would leave the transform out of the block.
// Each is listed now, as its own check would list it later.
void ListWayUpInFathers(Transform& transform)
{
    for (Transform* up = &transform; up->GetParent() != nullptr; up = up->GetParent())
    {
        Transform& father = *up->GetParent();
        if (FindChildPosition(father, up) == father.GetChildren().size())
            father.GetChildrenInternal().push_back(up);
    }
}
} // namespace

void RemoveChildEntry(Transform& parent, const Transform& child)
{
    dynamic_array<Transform*>& children = parent.GetChildrenInternal();
    const uint32_t position = FindChildPosition(parent, &child);
    if (position < children.size())
        EraseArrayElement(children, position);
}

bool BreakParentCycle(Transform& transform)
{
    // Two walkers, one a step at a time and one two steps: they meet only inside a loop.
    Transform* slow = &transform;
    Transform* fast = &transform;
    while (fast != nullptr && fast->GetParent() != nullptr)
    {
        slow = slow->GetParent();
        fast = fast->GetParent()->GetParent();
        if (slow == fast)
            break;
    }
    if (fast == nullptr || fast->GetParent() == nullptr)
        return false;
    // Walking on from the start and from the meeting place in step reaches the loop's first member.
    slow = &transform;
    while (slow != fast)
    {
        slow = slow->GetParent();
        fast = fast->GetParent();
    }
    Transform& father = *slow->GetParent();
    slow->SetParentInternal(nullptr);
    RemoveChildEntry(father, *slow);
    ReportGameObjectError("CheckConsistency: Transform is its own ancestor; detached it from its parent", slow->GetInstanceID());
    return true;
}

void BuildLoadedTransformHierarchy(Transform& transform)
{
    // The walk to the root must end, whether or not a consistency check ran before.
    BreakParentCycle(transform);
    ListWayUpInFathers(transform);
    RepairChildLinksOfTree(*transform.GetRoot());
    BuildTransformHierarchy(transform);
}

void Transform::EnsureListedByFather()
{
    if (m_Father != nullptr && FindChildPosition(*m_Father, this) == m_Father->m_Children.size())
        m_Father->m_Children.push_back(this);
}

void Transform::CheckConsistency()
{
    for (float* value : {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
             &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x, &m_LocalScale.y,
             &m_LocalScale.z})
        ZeroIfNotFinite(*value);
    NormalizeLoadedRotation(m_LocalRotation);

    BreakParentCycle(*this);
    EnsureListedByFather();
    RepairChildLinks(*this);

    // Last: attaching to the GameObject applies the loaded state, which builds the tree's block
    // from the links repaired above (and repairs those of the rest of the tree, which may not have
    // been checked yet).
    Component::CheckConsistency();
}
