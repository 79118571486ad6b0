#include "Runtime/Objects/Transform/Tests/TransformTestSupport.h"

#include <ostream>
#include <sstream>

#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"

// A catalogue component class nothing else builds.
QUELT_IMPLEMENT_CATALOGUE_CLASS(TransformMessageRecorder, 41)

namespace
{
// Only the message index arrives here, so the descriptor is found again by comparing it with the
// four registered messages. An index that matches none is recorded as "?".
void RecordTransformMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    const Component& component = static_cast<const Component&>(*receiver);
    const GameObject* gameObject = component.GetGameObjectPtr();
    const MessageDescriptor* message = nullptr;
    for (const MessageDescriptor* candidate : {&g_OnTransformChangedMessage, &g_OnBeforeTransformParentChangedMessage,
             &g_OnTransformParentChangedMessage, &g_OnTransformChildrenChangedMessage})
        if (candidate->m_Index == messageIndex)
            message = candidate;
    // Data is read for OnTransformChanged alone; the other three record 0 without touching it.
    const int32_t value = message == &g_OnTransformChangedMessage ? data->GetValue<int32_t>() : 0;
    TransformTest::Heard().push_back({gameObject != nullptr ? gameObject->GetName() : "",
        message != nullptr ? message->m_Name : "?", value});
}

// Not owned: both scenes belong to the test that passed them to InstallScenes and must live as
// long as the services are used.
SceneRecord* s_ActiveScene = nullptr;
SceneRecord* s_LastLoadedScene = nullptr;

const SceneRootServices s_TestSceneServices = {
    [](SceneRecord* scene) { return &scene->roots; },
    [] { return s_ActiveScene; },
    [] { return s_LastLoadedScene; },
    [](SceneRecord* scene, GameObject* gameObject) { scene->joined.push_back(gameObject); },
};
} // namespace

// Switches back to decimal after the value, so later integers on the same stream are not printed
// in hex. A value of 16 appears as 0x10.
std::ostream& operator<<(std::ostream& stream, const HeardTransformMessage& heard)
{
    return stream << "{" << heard.receiver << " " << heard.message << " 0x" << std::hex << heard.value << std::dec << "}";
}

std::vector<HeardTransformMessage>& TransformTest::Heard()
{
    // One list for the whole test program, created on first use. It outlives each fixture, which
    // is why SetUp and TearDown both empty it.
    static std::vector<HeardTransformMessage> s_Heard;
    return s_Heard;
}

// The order matters: the registry is filled before the table is initialised from it, and the
// handlers are registered before Build.
void TransformTest::SetUp()
{
    TypeRegistry& registry = EnsureAllClassesRegistered();
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.Initialize(registry, *Object::GetClassTypeRecord());
    for (const MessageDescriptor* message : {&g_OnTransformChangedMessage, &g_OnBeforeTransformParentChangedMessage,
             &g_OnTransformParentChangedMessage, &g_OnTransformChildrenChangedMessage})
        table.RegisterHandler(*TransformMessageRecorder::GetClassTypeRecord(), *message, &RecordTransformMessage, nullptr);
    table.Build();
    // Must run before a Transform gets a block: a new slot starts with the hasChanged mask, which
    // is 0 while no system is registered.
    Transform::InitializeClass();
    ClearHeard();
}

void TransformTest::TearDown()
{
    // Blocks are released and links cut while every Transform still lives, so that the order in
    // which the test's objects are destroyed does not matter.
    for (Object* object : m_Objects)
        if (object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        {
            Transform& transform = static_cast<Transform&>(*object);
            // Releasing from slot 0 clears the block pointer of each Transform on the chain, so
            // the rest of that tree fails this test and the block is freed once.
            if (transform.GetHierarchy() != nullptr && transform.GetHierarchyIndex() == 0)
                ReleaseTransformHierarchy(transform);
        }
    for (Object* object : m_Objects)
        if (object->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        {
            Transform& transform = static_cast<Transform&>(*object);
            transform.GetChildrenInternal().clear();
            transform.SetParentInternal(nullptr);
        }
    // Newest first, so a recorder goes before its Transform, and the Transform before its
    // GameObject.
    for (auto object = m_Objects.rbegin(); object != m_Objects.rend(); ++object)
        DestroyObjectInstance(*object);
    m_Objects.clear();
    // Uninstalled after the objects are gone, because ReleaseBeforeDestroy takes a Transform
    // without father out of its scene.
    SetSceneRootServices(nullptr);
    Transform::CleanupClass();
    GetMessageHandlerTable().Clear();
    DestroyActiveGameObjectLists();
    ClearHeard();
}

Transform& TransformTest::MakeBareTransform()
{
    Object* object = CreateObjectOfType(Transform::GetClassTypeRecord());
    m_Objects.push_back(object);
    Transform& transform = static_cast<Transform&>(*object);
    // Fills the three local copies only; there is no block yet that could hold a pose.
    transform.Reset();
    return transform;
}

Transform& TransformTest::MakeTransform(const char* name, bool recording)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    m_Objects.push_back(gameObject);
    gameObject->SetName(name);
    Transform& transform = MakeBareTransform();
    // Attached after the reset, so the block built here starts from the identity copies.
    gameObject->AppendComponent(transform);
    if (recording)
    {
        Object* recorder = CreateObjectOfType(TransformMessageRecorder::GetClassTypeRecord());
        m_Objects.push_back(recorder);
        gameObject->AppendComponent(static_cast<Component&>(*recorder));
    }
    return transform;
}

// Call order becomes sibling order, and so slot order: linking A, then B, under a root gives slots
// 0, 1 and 2 after the build. A block the child still has is carried over and freed by that build.
void TransformTest::LinkChild(Transform& parent, Transform& child)
{
    parent.GetChildrenInternal().push_back(&child);
    child.SetParentInternal(&parent);
}

void TransformTest::InstallScenes(SceneRecord* active, SceneRecord* lastLoaded)
{
    s_ActiveScene = active;
    s_LastLoadedScene = lastLoaded;
    SetSceneRootServices(&s_TestSceneServices);
}

namespace
{
// A corrupt block can hold any index: the checker reports one outside the block instead of reading there.
bool IsSlotOfBlock(const TransformHierarchy& block, int32_t slot)
{
    // With capacity 3, slots 0 to 2 pass while 3 and -1 fail. As -1 also marks the end of a chain,
    // callers test for it first.
    return slot >= 0 && uint32_t(slot) < block.capacity;
}

// Walks the child links and the block's next chain in step. chainSlot is the slot the chain names
// next; being a reference, it is moved on by a child's whole subtree before the next sibling is
// compared. A root with A (child C) and B must be met as root, A, C, B.
void DescribeSubtree(const TransformHierarchy& block, const Transform& transform, int32_t expectedParent,
    int32_t& chainSlot, std::vector<bool>& seen, std::ostringstream& faults)
{
    const int32_t slot = transform.GetHierarchyIndex();
    // Ends this branch, because the slot indexes the arrays below. Its descendants are not
    // examined either.
    if (transform.GetHierarchy() != &block || slot < 0 || uint32_t(slot) >= block.capacity)
    {
        faults << "transform " << transform.GetInstanceID() << " is not in the root's block; ";
        return;
    }
    if (slot != chainSlot)
        faults << "chain reaches slot " << chainSlot << " where the depth-first order has " << slot << "; ";
    if (seen[size_t(slot)])
        faults << "slot " << slot << " is used twice; ";
    seen[size_t(slot)] = true;
    if (block.transformObjects[slot] != &transform)
        faults << "slot " << slot << " holds another Transform; ";
    if (block.parentIndex[slot] != expectedParent)
        faults << "slot " << slot << " has parent " << block.parentIndex[slot] << ", not " << expectedParent << "; ";
    const int32_t size = CountSubtreeTransforms(transform);
    if (block.subtreeSize[slot] != size)
        faults << "slot " << slot << " has subtree size " << block.subtreeSize[slot] << ", not " << size << "; ";
    // Continues from the Transform's own slot, not from the one the chain expected, so a single
    // wrong link does not shift the comparisons after it.
    chainSlot = block.nextIndex[slot];
    if (chainSlot != -1 && !IsSlotOfBlock(block, chainSlot))
    {
        faults << "slot " << slot << " links on to " << chainSlot << ", outside the block; ";
        // Keeps prevIndex from being read outside the block; Transforms still to come are then
        // reported as reached at slot -1.
        chainSlot = -1;
    }
    if (chainSlot != -1 && block.prevIndex[chainSlot] != slot)
        faults << "slot " << chainSlot << " does not link back to " << slot << "; ";
    for (const Transform* child : transform.GetChildren())
    {
        if (child->GetParent() != &transform)
            faults << "a child of slot " << slot << " names another father; ";
        DescribeSubtree(block, *child, slot, chainSlot, seen, faults);
    }
}
} // namespace

std::string DescribeHierarchyFaults(const Transform& root)
{
    std::ostringstream faults;
    const TransformHierarchy* block = root.GetHierarchy();
    if (block == nullptr)
        return "the root has no block";
    // Both early answers end the check, since the passes below start from slot 0.
    if (root.GetHierarchyIndex() != 0 || root.GetParent() != nullptr)
        return "the root is not slot 0 of its block";
    std::vector<bool> seen(block->capacity, false);
    int32_t chainSlot = 0;
    if (block->prevIndex[0] != -1)
        faults << "slot 0 has a predecessor; ";
    DescribeSubtree(*block, root, -1, chainSlot, seen, faults);
    if (chainSlot != -1)
        faults << "the chain goes on past the tree at slot " << chainSlot << "; ";
    uint32_t freeCount = 0;
    int32_t previous = -1;
    // The count bounds the walk, because a free chain that loops would never reach -1.
    for (int32_t s = block->freeHead; s != -1 && freeCount <= block->capacity; s = block->nextIndex[s], ++freeCount)
    {
        if (!IsSlotOfBlock(*block, s))
        {
            faults << "the free chain reaches " << s << ", outside the block; ";
            break;
        }
        if (seen[size_t(s)])
            faults << "slot " << s << " is both used and free; ";
        seen[size_t(s)] = true;
        if (block->prevIndex[s] != previous)
            faults << "free slot " << s << " does not link back to " << previous << "; ";
        previous = s;
    }
    // Each slot belongs to one of the two chains: with capacity 4 and two Transforms, the other
    // two must have been met as free.
    for (uint32_t s = 0; s < block->capacity; ++s)
        if (!seen[s])
            faults << "slot " << s << " is neither used nor free; ";
    return faults.str();
}
