/*
 * Gives clone tests a component whose references can be compared after a copy, a log of
 * awakenings, and a fixture that recognises leftovers by instance ID. SetUp stores the IDs
 * registered before the test body, and TearDown hands objects with newer IDs to the base fixture.
 * The log and the hook are function-local statics shared by all tests in the process, so the
 * fixture resets both before and after a test.
 */
#include "Runtime/Objects/Cloning/Tests/CloneTestSupport.h"

#include <algorithm>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(CloneLinkComponent, 76)

template<class TransferFunction>
void CloneLinkComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Asset, "m_Asset");
    transfer.Transfer(m_Others, "m_Others");
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(CloneLinkComponent)

void CloneLinkComponent::ApplyLoadedState(int32_t mode)
{
    Component::ApplyLoadedState(mode);
    // The origin is what gets recorded when there is no GameObject or no Transform to ask.
    Vector3f position(0, 0, 0);
    if (GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransform())
            position = transform->GetPosition();
    CloneTest::Awakened().push_back({GetInstanceID(), mode, GetHideFlags(), position});
    // Called after the push, so records added by a hook that clones something follow this one.
    if (CloneTest::AwakeHook())
        CloneTest::AwakeHook()(*this);
}

std::vector<CloneAwakeRecord>& CloneTest::Awakened()
{
    static std::vector<CloneAwakeRecord> s_Awakened;
    return s_Awakened;
}

std::function<void(CloneLinkComponent&)>& CloneTest::AwakeHook()
{
    static std::function<void(CloneLinkComponent&)> s_AwakeHook;
    return s_AwakeHook;
}

namespace
{
std::vector<int32_t> CloneTestRegisteredIDs()
{
    dynamic_array<int32_t> ids;
    CollectInstanceIDsOfType(Object::GetClassTypeRecord(), ids);
    std::vector<int32_t> sorted(ids.begin(), ids.end());
    // TearDown's binary_search needs ascending order.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

void DescribeCloneTestTree(const Transform& transform, std::string& out)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    out += gameObject != nullptr ? gameObject->GetName() : "?";
    if (transform.GetChildren().size() == 0)
        return;
    out += "(";
    // Siblings are joined without a separator: children A and B under R give "R(AB)", as would one
    // child named "AB".
    for (const Transform* child : transform.GetChildren())
        DescribeCloneTestTree(*child, out);
    out += ")";
}
}

void CloneTest::SetUp()
{
    TransformTest::SetUp();
    // Taken after the base SetUp, so objects registered there do not count as the test's own.
    m_IDsAtStart = CloneTestRegisteredIDs();
    Awakened().clear();
    AwakeHook() = nullptr;
}

void CloneTest::TearDown()
{
    // The copies join the fixture's objects, whose tear-down releases every block and cuts every
    // link before it destroys anything (copies may sit in the blocks of the test's transforms).
    for (int32_t id : CloneTestRegisteredIDs())
        if (!std::binary_search(m_IDsAtStart.begin(), m_IDsAtStart.end(), id) &&
            std::find_if(m_Objects.begin(), m_Objects.end(), [id](Object* o) { return o->GetInstanceID() == id; }) ==
                m_Objects.end())
            m_Objects.push_back(FindObjectByInstanceID(id, false));
    AwakeHook() = nullptr;
    TransformTest::TearDown();
    // Cleared last, which also drops records made during the base tear-down.
    Awakened().clear();
}

CloneLinkComponent& CloneTest::AddLink(Transform& transform)
{
    Object* object = CreateObjectOfType(CloneLinkComponent::GetClassTypeRecord());
    m_Objects.push_back(object);
    CloneLinkComponent& link = static_cast<CloneLinkComponent&>(*object);
    // The transform must already have a GameObject, as the pointer is not checked.
    transform.GetGameObjectPtr()->AppendComponent(link);
    return link;
}

Transform& CloneTest::MakeChild(const char* name, Transform& parent)
{
    Transform& child = MakeTransform(name);
    // The child's own block goes; the parent's tree is built again with it.
    ReleaseTransformHierarchy(child);
    LinkChild(parent, child);
    // Starts at the root because the parent may itself be a nested child.
    BuildTransformHierarchy(*parent.GetRoot());
    return child;
}

size_t CloneTest::CountRegisteredObjects()
{
    return CloneTestRegisteredIDs().size();
}

std::string CloneTest::DescribeTree(const Transform& root)
{
    std::string out;
    DescribeCloneTestTree(root, out);
    return out;
}
