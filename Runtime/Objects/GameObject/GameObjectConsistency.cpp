// The repairs after a GameObject was loaded: its component list may name a component twice, name
// one that could not be loaded, carry stale class indices, name a component that belongs to
// another GameObject, or hold no Transform or several. Each finding is reported as an error with
// the GameObject as context and fixed; none fails.
#include "Runtime/Objects/GameObject/GameObjectConsistency.h"

#include <initializer_list>

#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/GameObjectErrors.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/SceneRootServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
/// What a component that belongs to another GameObject is marked with when it leaves this list.
constexpr uint32_t kForeignComponentHideFlags = 61;

const char* ClassNameOf(const TypeRecord* type)
{
    return type != nullptr && type->className != nullptr ? type->className : "";
}

const char* ClassNameOf(const Object& object)
{
    return ClassNameOf(object.GetTypeRecord());
}

// The class a duplicate report names: the component's own class. Only a null component falls back
// to the class the pair's index names (an index read from the old layout names no class reliably).
const char* PairClassName(const ComponentPair& pair)
{
    if (pair.component != nullptr)
        return ClassNameOf(*pair.component);
    return ClassNameOf(GetTypeByRuntimeIndex(pair.typeIndex));
}

int32_t PairInstanceID(const ComponentPair& pair)
{
    return pair.component != nullptr ? pair.component->GetInstanceID() : 0;
}

void ReportFinding(const core::string& message, const GameObject& gameObject)
{
    ReportGameObjectError(message.c_str(), gameObject.GetInstanceID());
}

RectTransform* AsRectTransform(Transform& transform)
{
    const TypeRecord* rectTransform = RectTransform::GetClassTypeRecord();
    if (rectTransform == nullptr || !rectTransform->HasRuntimeIndex() || !transform.IsDerivedFrom(*rectTransform))
        return nullptr;
    return static_cast<RectTransform*>(&transform);
}

GameObject* RootGameObjectOf(const Transform& transform)
{
    return transform.GetRoot()->GetGameObjectPtr();
}
} // namespace

void GameObject::CheckConsistency()
{
    // Duplicates: the first entry of a component stays.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int32_t id = PairInstanceID(m_Component[i]);
        for (size_t j = i + 1; j < m_Component.size();)
        {
            if (PairInstanceID(m_Component[j]) != id)
            {
                ++j;
                continue;
            }
            ReportFinding(FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                              ClassNameOf(*this), m_Name.c_str(), PairClassName(m_Component[i])),
                *this);
            EraseArrayElement(m_Component, j);
        }
    }
    // Entries whose component could not be loaded.
    for (size_t i = 0; i < m_Component.size();)
    {
        const Component* component = m_Component[i].component;
        if (component != nullptr && IsInstanceIDAvailable(component->GetInstanceID()))
        {
            ++i;
            continue;
        }
        ReportGameObjectError("Component could not be loaded when loading game object. Cleaning up!", GetInstanceID());
        EraseArrayElement(m_Component, i);
    }
    for (ComponentPair& pair : m_Component)
        pair = ComponentPair::FromComponent(pair.component);
    // Ownership: an orphan is taken back, a component of another GameObject is left to it.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component& component = *m_Component[i].component;
        GameObject* owner = component.GetGameObjectPtr();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            component.SetGameObjectInternal(this);
            ReportFinding(FormatString("Component (%s) has a broken GameObject reference. Fixing!", ClassNameOf(component)), *this);
            ++i;
            continue;
        }
        component.Object::SetHideFlags(kForeignComponentHideFlags);
        ReportFinding(FormatString("Failed to load component (%s)! Removing it!", ClassNameOf(component)), *this);
        EraseArrayElement(m_Component, i);
    }
    // Entries were dropped above and may be moved below (only once every entry is a loaded
    // component of this GameObject can its Transform be looked up).
    ForgetFirstRendererLink();
    // Exactly one Transform, at index 0.
    bool foundAny = false;
    for (const ComponentPair& pair : m_Component)
        foundAny = foundAny || (pair.component != nullptr && pair.component->IsDerivedFrom(*Transform::GetClassTypeRecord()));
    const bool single = EnsureSingleTransform();
    ForgetFirstRendererLink();
    if (single || !foundAny)
        return;
    ReportGameObjectError(IsPersistent() ? "Prefab has multiple Transform components! Removing them automatically would not be safe."
                                         : "GameObject has multiple Transform components! Merged into single one.",
        GetInstanceID());
}

namespace
{
// One Transform of a GameObject gives way to another: the root of the one that goes leaves the
// active hierarchy while the trees are relinked, and the root of the survivor comes back after.
void MergeAndRemove(GameObject& gameObject, Transform& going, Transform& staying, bool copyPose)
{
    GameObject* goingRoot = RootGameObjectOf(going);
    const bool wasActive = goingRoot != nullptr && goingRoot->IsActiveInHierarchy();
    if (wasActive)
        goingRoot->SetActive(false);
    MergeTransformInto(going, staying, copyPose);
    gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(&going));
    DestroyObjectInstance(&going);
    if (!wasActive)
        return;
    // Refused with "GameObjects can not be made active when they are being destroyed." then.
    if (GameObject* stayingRoot = RootGameObjectOf(staying))
        stayingRoot->SetActive(true);
}
} // namespace

bool GameObject::EnsureSingleTransform()
{
    const TypeRecord& transformType = *Transform::GetClassTypeRecord();
    Transform* kept = nullptr;
    int32_t found = 0;
    // Once a Transform of another class was merged, every further one goes without its pose.
    bool mergedAcrossClasses = false;
    for (int32_t i = 0; i < GetComponentCount();)
    {
        Component* component = m_Component[size_t(i)].component;
        if (component == nullptr || !component->IsDerivedFrom(transformType))
        {
            ++i;
            continue;
        }
        Transform& transform = static_cast<Transform&>(*component);
        // The walks up the parents below must end.
        BreakParentCycle(transform);
        ++found;
        if (kept == nullptr)
        {
            kept = &transform;
            ++i;
            continue;
        }
        if (IsPersistent())
            return false;
        if (mergedAcrossClasses || kept->GetTypeRecord() == transform.GetTypeRecord())
        {
            MergeAndRemove(*this, transform, *kept, false);
        }
        else if (AsRectTransform(*kept) != nullptr)
        {
            mergedAcrossClasses = true;
            MergeAndRemove(*this, transform, *kept, true);
        }
        else
        {
            mergedAcrossClasses = true;
            Transform& going = *kept;
            kept = &transform;
            MergeAndRemove(*this, going, transform, true);
        }
        // Either removal moved the next pair to place i.
    }
    if (kept == nullptr)
    {
        ReportGameObjectError("Transform component could not be found on game object. Adding one!", GetInstanceID());
        kept = static_cast<Transform*>(AddComponentUnchecked(Transform::GetClassTypeRecord()));
        if (kept == nullptr)
            return false;
    }
    const int32_t keptIndex = GetComponentIndex(kept);
    if (keptIndex > 0)
        MoveArrayElement(m_Component, size_t(keptIndex), 0);
    return found == 1;
}

namespace
{
bool ListsChild(const Transform& parent, const Transform& child)
{
    return FindChildPosition(parent, &child) < parent.GetChildren().size();
}
} // namespace

void MergeTransformInto(Transform& source, Transform& target, bool copyPose)
{
    // Loaded trees: their other transforms may not have been checked yet.
    for (Transform* transform : {&source, &target})
    {
        if (transform->GetHierarchy() == nullptr)
            BuildLoadedTransformHierarchy(*transform);
    }
    const Vector3f position = source.GetLocalPosition();
    const Quaternionf rotation = source.GetLocalRotation();
    const Vector3f scale = source.GetLocalScale();
    ReleaseTransformHierarchy(*source.GetHierarchy()->transformObjects[0]);

    // A target below the source would end up its own ancestor: it leaves its place first and takes
    // the source's like a root does.
    if (target.GetParent() != nullptr && target.GetParent()->IsChildOf(&source))
    {
        RemoveChildEntry(*target.GetParent(), target);
        target.SetParentInternal(nullptr);
    }

    SceneRecord* sourceScene = source.GetScene();
    if (sourceScene != nullptr && target.GetScene() != sourceScene && target.GetParent() == nullptr)
    {
        RemoveRootFromScene(target, true);
        AddRootToScene(sourceScene, target);
    }

    if (Transform* parent = source.GetParent())
    {
        source.SetParentInternal(nullptr);
        // A parent inside the target's own subtree cannot become the target's parent.
        if (target.GetParent() != nullptr || parent->IsChildOf(&target))
        {
            RemoveChildEntry(*parent, source);
        }
        else
        {
            dynamic_array<Transform*>& siblings = parent->GetChildrenInternal();
            const uint32_t place = FindChildPosition(*parent, &source);
            if (place < siblings.size())
                siblings[place] = &target;
            else
                siblings.push_back(&target);
            target.SetParentInternal(parent);
            RemoveRootFromScene(target, true);
        }
    }

    dynamic_array<Transform*>& sourceChildren = source.GetChildrenInternal();
    dynamic_array<Transform*>& targetChildren = target.GetChildrenInternal();
    for (Transform* child : sourceChildren)
    {
        if (child == nullptr || child == &target)
            continue;
        // Also a child listed by both: the source's link would dangle once it is destroyed.
        child->SetParentInternal(&target);
        if (!ListsChild(target, *child))
            targetChildren.push_back(child);
    }
    dynamic_array<Transform*> released(sourceChildren.GetMemoryLabel());
    sourceChildren.swap(released);

    BuildTransformHierarchy(target);
    if (!copyPose)
        return;
    target.SetLocalPosition(position);
    target.SetLocalRotation(rotation);
    target.SetLocalScale(scale);
    if (RectTransform* rectTransform = AsRectTransform(target))
        rectTransform->SetAnchoredPositionDirect(Vector2f(position.x, position.y));
}
