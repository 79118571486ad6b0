#include "Runtime/Objects/Cloning/CloneObject.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Cloning/CloneMemoryWriter.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/GameObjectErrors.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchySlots.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockListCacheReader.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// The copy's write leaves the hierarchy links out; the read and the remap add the copying bits
// that other subsystems test.
constexpr uint32_t kCloneWriteOptions = kTransferObjectCopy;
constexpr uint32_t kCloneReadOptions = 0x10004080;
constexpr uint32_t kCloneRemapOptions = 0x4080;

const char* const kCloneSuffix = "(Clone)";
const char* const kCloneParentBeingDestroyedError =
    "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.";

bool CloneIsOfExactClass(const Object& object, const TypeRecord* type)
{
    return object.GetTypeRecord() == type;
}

// The source's class name for the refusal of a copy that could not be made.
void ReportCloneNotCreated(const Object& source)
{
    const TypeRecord* type = source.GetTypeRecord();
    const core::string message = FormatString(
        "Instantiate failed: a copy of an object of class '%s' could not be created. Nothing was instantiated.",
        type != nullptr && type->className != nullptr ? type->className : "");
    ReportGameObjectError(message.c_str(), source.GetInstanceID());
}

// A new, registered object of the source's exact class (the caller holds the registry lock); a
// script component takes the source's script first. Its pair joins the table. Null when the
// object could not be made or the table could not grow (nothing is left behind then).
Object* CreateCloneOfClass(const Object& source, CloneRemapTable& table)
{
    Object* copy = CreateObjectOfType(Object::GetClassTypeRecord(), source.GetTypeRecord(), 0, kMemBaseObject,
        kCreateObjectDefaultNoLock);
    if (copy != nullptr && !table.push_back(CloneRemapPair{source.GetInstanceID(), copy->GetInstanceID()}))
    {
        DeleteObjectUnlocked(copy);
        copy = nullptr;
    }
    if (copy == nullptr)
    {
        ReportCloneNotCreated(source);
        return nullptr;
    }
    if (IsScriptComponent(source))
    {
        const ScriptComponentServices& services = GetScriptComponentServices();
        if (services.setScriptFrom != nullptr)
            services.setScriptFrom(static_cast<Component&>(*copy), static_cast<const Component&>(source));
    }
    return copy;
}

// Destroys the copies of the pairs from `first` on (newest first) and drops their pairs. The copies
// are not yet linked into any block. The caller holds the registry lock.
void DestroyClonesFrom(CloneRemapTable& table, size_t first)
{
    for (size_t i = table.size(); i > first; --i)
        DeleteObjectUnlocked(FindObjectByInstanceID(table[i - 1].copy, false));
    table.resize_uninitialized(first);
}

void AppendCloneSuffix(Object& copy)
{
    core::string name(copy.GetName());
    name.append(kCloneSuffix);
    copy.SetName(name.c_str());
}

// The parent a clone may go under: none when the parent's GameObject is being destroyed (the
// refusal is reported), since a child added to a subtree that is being torn down would outlive
// the parent it points to.
Transform* UsableCloneParent(Transform& parent)
{
    GameObject* gameObject = parent.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsBeingDestroyed())
        return &parent;
    ReportGameObjectError(kCloneParentBeingDestroyedError, gameObject->GetInstanceID());
    return nullptr;
}

void PlaceClone(Object& copy, const Vector3f& position, const Quaternionf& rotation)
{
    Transform* transform = GetTransformOfObject(&copy);
    if (transform == nullptr)
        return;
    transform->SetPosition(position);
    transform->SetRotation(rotation);
}

// The last step of the forms under a parent. Awakening, placing and the parent's message run script
// code, which may destroy the parent or the copy: the parent is told only while it lives, and the
// copy is answered only while it lives.
Object* TellCloneParentChildrenChanged(Object* copy, int32_t parentID)
{
    const int32_t copyID = copy != nullptr ? copy->GetInstanceID() : 0;
    if (Object* parent = FindObjectByInstanceID(parentID, false))
    {
        MessageData data;
        static_cast<Transform*>(parent)->SendMessage(g_OnTransformChildrenChangedMessage, data);
    }
    return copyID != 0 ? FindObjectByInstanceID(copyID, false) : nullptr;
}

// Copies every collected source that is neither a GameObject nor a Transform of a copied tree
// into its copy through the binary form, then points the copy's references at the copies. A
// Transform without GameObject was copied alone, not with the slots, so its pose goes this way
// (the write options leave its links out).
void CopyClonesSerializedState(const CloneRemapTable& table)
{
    const TypeRecord* gameObjectType = GameObject::GetClassTypeRecord();
    const TypeRecord* transformType = Transform::GetClassTypeRecord();
    CloneMemoryWriter medium(kMemTempAlloc);
    CloneRemapFunctor functor(table);
    PPtrRemapTransfer remap;
    remap.Init(kCloneRemapOptions, true);
    remap.SetRemapFunctor(&functor);
    for (const CloneRemapPair& pair : table)
    {
        Object* source = FindObjectByInstanceID(pair.source, false);
        Object* copy = FindObjectByInstanceID(pair.copy, false);
        if (source == nullptr || copy == nullptr || CloneIsOfExactClass(*source, gameObjectType) ||
            (CloneIsOfExactClass(*source, transformType) &&
                static_cast<const Transform*>(source)->GetGameObjectPtr() != nullptr))
            continue;

        BinaryStreamWriteTransfer write;
        write.Init(kCloneWriteOptions, -2, 0).Init(medium);
        source->TransferBinaryWrite(write);
        write.GetCache().Finish();

        const uint64_t size = medium.GetCompletedSize();
        BlockListCacheReader bytes(medium.GetBlocks(), int32_t(size), CloneMemoryWriter::kBlockSize);
        BinaryStreamReadTransfer read;
        BlockCacheReader& reader = read.Init(kCloneReadOptions, copy->GetMemoryLabel());
        reader.Init(bytes, 0, size);
        copy->TransferBinaryRead(read);
        reader.End();

        copy->TransferReferenceRemap(remap);
    }
}
}

GameObject* CloneGameObjectShell(const GameObject& source, CloneRemapTable& table)
{
    const size_t first = table.size();
    Object* shellObject = CreateCloneOfClass(source, table);
    if (shellObject == nullptr)
        return nullptr;
    GameObject& shell = static_cast<GameObject&>(*shellObject);
    source.CopyStateTo(shell);
    for (int32_t i = 0; i < source.GetComponentCount(); ++i)
    {
        // A pair without a component has nothing to copy.
        const Component* component = source.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        Object* copy = CreateCloneOfClass(*component, table);
        if (copy == nullptr)
        {
            DestroyClonesFrom(table, first);
            return nullptr;
        }
        shell.AppendComponentWithoutAttach(static_cast<Component&>(*copy));
    }
    return &shell;
}

Transform* CloneTransformHierarchy(Transform& root, Transform* parent, CloneRemapTable& table)
{
    EnsureTransformHierarchy(root);
    const int32_t count = root.GetHierarchy()->subtreeSize[root.GetHierarchyIndex()];
    // Growing the parent's block may move the source's tree too (when they are one tree), so the
    // source's block and slots are read only after it.
    if (parent != nullptr)
        ReserveHierarchyCapacity(*parent, uint32_t(count));

    // The copies, in the depth-first order of the source's chain.
    const size_t first = table.size();
    dynamic_array<Transform*> copies(kMemTempAlloc);
    copies.reserve(size_t(count));
    {
        const TransformHierarchy& sourceBlock = *root.GetHierarchy();
        int32_t slot = root.GetHierarchyIndex();
        for (int32_t k = 0; k < count; ++k, slot = sourceBlock.nextIndex[slot])
        {
            Transform& source = *sourceBlock.transformObjects[slot];
            Transform* copy = nullptr;
            if (GameObject* gameObject = source.GetGameObjectPtr())
            {
                GameObject* shell = CloneGameObjectShell(*gameObject, table);
                copy = shell != nullptr ? shell->GetTransform() : nullptr;
            }
            else
            {
                copy = static_cast<Transform*>(CreateCloneOfClass(source, table));
            }
            if (copy == nullptr)
            {
                DestroyClonesFrom(table, first);
                return nullptr;
            }
            copies.push_back(copy);
        }
    }

    TransformHierarchy& sourceBlock = *root.GetHierarchy();
    const int32_t rootSlot = root.GetHierarchyIndex();
    const uint64_t systems = Transform::GetHasChangedMask();
    TransformHierarchy* block;
    int32_t firstSlot;
    int32_t lastSlot;
    int32_t parentSlot = -1;
    int32_t parentLastDescendant = -1;
    if (parent != nullptr)
    {
        block = parent->GetHierarchy();
        parentSlot = parent->GetHierarchyIndex();
        parentLastDescendant = GetLastDescendant(*parent);
        MoveSubtreeToHierarchy(sourceBlock, rootSlot, *block, firstSlot, lastSlot, systems, true);
    }
    else
    {
        block = CreateTransformHierarchy(uint32_t(count), kMemTransform);
        CopySubtreeToNewHierarchy(sourceBlock, rootSlot, *block, systems, true);
        firstSlot = 0;
        lastSlot = count - 1;
    }

    // Each copied slot still names its source: remember the source per slot and the copied slot
    // per source slot, then put the copy in.
    dynamic_array<Transform*> sourceOfSlot(size_t(block->capacity), nullptr, kMemTempAlloc);
    dynamic_array<int32_t> slotOfSource(size_t(sourceBlock.capacity), -1, kMemTempAlloc);
    int32_t slot = firstSlot;
    for (int32_t k = 0; k < count; ++k, slot = block->nextIndex[slot])
    {
        Transform* source = block->transformObjects[slot];
        sourceOfSlot[size_t(slot)] = source;
        slotOfSource[size_t(source->GetHierarchyIndex())] = slot;
        block->transformObjects[slot] = copies[size_t(k)];
    }
    slot = firstSlot;
    for (int32_t k = 0; k < count; ++k, slot = block->nextIndex[slot])
    {
        const Transform* sourceParent = sourceOfSlot[size_t(slot)]->GetParent();
        block->parentIndex[slot] = k == 0 ? parentSlot : slotOfSource[size_t(sourceParent->GetHierarchyIndex())];
    }
    RelinkClonedHierarchy(*block, sourceOfSlot.data(), slotOfSource.data(), firstSlot);

    Transform* rootCopy = copies[0];
    if (parent != nullptr)
    {
        parent->GetChildrenInternal().push_back(rootCopy);
        LinkChainAfter(*block, parentLastDescendant, firstSlot, lastSlot);
        AddToSubtreeSizes(*block, parentSlot, count);
    }
    GetTransformChangeDispatch()->QueueHierarchy(block);
    return rootCopy;
}

Object* CloneObjectImpl(Object& source, Transform* parent, CloneRemapTable& table)
{
    table.reserve(kCloneRemapTableInitialPairs);
    const size_t first = table.size();
    {
        ObjectRegistryAutoLock lock;
        Transform* root = nullptr;
        GameObject* alone = nullptr;
        if (source.IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        {
            GameObject& gameObject = static_cast<GameObject&>(source);
            root = gameObject.GetTransform();
            alone = root == nullptr ? &gameObject : nullptr;
        }
        else if (source.IsDerivedFrom(*Component::GetClassTypeRecord()) &&
                 static_cast<Component&>(source).GetGameObjectPtr() != nullptr)
        {
            GameObject& gameObject = *static_cast<Component&>(source).GetGameObjectPtr();
            root = gameObject.GetTransform();
            alone = root == nullptr ? &gameObject : nullptr;
        }

        bool made;
        if (root != nullptr)
            made = CloneTransformHierarchy(*root, parent, table) != nullptr;
        else if (alone != nullptr)
            made = CloneGameObjectShell(*alone, table) != nullptr;
        else
            made = CreateCloneOfClass(source, table) != nullptr;
        if (!made)
        {
            DestroyClonesFrom(table, first);
            return nullptr;
        }
    }

    SortCloneRemapTable(table);
    CopyClonesSerializedState(table);
    return FindObjectByInstanceID(FindCloneOfInstanceID(table, source.GetInstanceID()), false);
}

void AwakeClones(Object*& copy, const CloneRemapTable& table)
{
    // The copy is followed by ID: awakening may destroy it, or replace a Transform copy.
    const int32_t copyID = copy->GetInstanceID();
    int32_t ownerID = 0;
    if (copy->IsDerivedFrom(*Transform::GetClassTypeRecord()))
    {
        GameObject* gameObject = static_cast<Transform*>(copy)->GetGameObjectPtr();
        ownerID = gameObject != nullptr ? gameObject->GetInstanceID() : 0;
    }

    ApplyLoadedStateQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const CloneRemapPair& pair : table)
    {
        Object* object = FindObjectByInstanceID(pair.copy, false);
        if (object == nullptr)
            continue;
        object->SetHideFlags(0);
        queue.Add(*object);
    }
    queue.ApplyAllWithMode(4);

    if (ownerID != 0)
    {
        Object* owner = FindObjectByInstanceID(ownerID, false);
        copy = owner != nullptr ? static_cast<GameObject*>(owner)->GetTransform() : nullptr;
        return;
    }
    copy = FindObjectByInstanceID(copyID, false);
}

void CopyWorldPoseToClone(Object& source, Object& copy)
{
    Transform* sourceTransform = GetTransformOfObject(&source);
    Transform* copyTransform = GetTransformOfObject(&copy);
    if (sourceTransform == nullptr || copyTransform == nullptr)
        return;
    const Vector3f position = sourceTransform->GetPosition();
    const Quaternionf rotation = sourceTransform->GetRotation();
    const Matrix3x3f rotationAndScale = sourceTransform->GetWorldRotationAndScale();
    // A rectangle keeps its size and world position the way re-parenting keeps them.
    const TypeRecord* rectType = RectTransform::GetClassTypeRecord();
    const bool isRect = CloneIsOfExactClass(*sourceTransform, rectType) && CloneIsOfExactClass(*copyTransform, rectType);
    Vector3f rectPosition(0, 0, 0);
    Vector2f rectSize(0, 0);
    if (isRect)
        static_cast<RectTransform*>(sourceTransform)->GetSizeAndPosition(rectPosition, rectSize);
    EnsureTransformHierarchy(*copyTransform);
    RestoreWorldPose(*copyTransform->GetHierarchy(), copyTransform->GetHierarchyIndex(), position, rotation,
        rotationAndScale);
    if (isRect)
        static_cast<RectTransform*>(copyTransform)->RestoreSizeAndPosition(rectPosition, rectSize, false);
}

Object* CloneObject(Object& source)
{
    CloneRemapTable table = MakeCloneRemapTable();
    Object* copy = CloneObjectImpl(source, nullptr, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneSuffix(*copy);
    AwakeClones(copy, table);
    return copy;
}

Object* CloneObjectWithParent(Object& source, Transform& parent, bool worldPositionStays)
{
    Transform* usableParent = UsableCloneParent(parent);
    CloneRemapTable table = MakeCloneRemapTable();
    Object* copy = CloneObjectImpl(source, usableParent, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneSuffix(*copy);
    if (worldPositionStays)
        CopyWorldPoseToClone(source, *copy);
    const int32_t parentID = usableParent != nullptr ? usableParent->GetInstanceID() : 0;
    AwakeClones(copy, table);
    return parentID != 0 ? TellCloneParentChildrenChanged(copy, parentID) : copy;
}

Object* InstantiateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table = MakeCloneRemapTable();
    Object* copy = CloneObjectImpl(source, nullptr, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneSuffix(*copy);
    return AwakeClonesAndPlace(*copy, table, position, rotation);
}

Object* InstantiateObjectAtWithParent(Object& source, Transform& parent, const Vector3f& position,
    const Quaternionf& rotation)
{
    Transform* usableParent = UsableCloneParent(parent);
    if (usableParent == nullptr)
        return InstantiateObjectAt(source, position, rotation);
    CloneRemapTable table = MakeCloneRemapTable();
    Object* copy = CloneObjectImpl(source, usableParent, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneSuffix(*copy);
    const int32_t parentID = usableParent->GetInstanceID();
    copy = AwakeClonesAndPlace(*copy, table, position, rotation);
    return TellCloneParentChildrenChanged(copy, parentID);
}

Object* CloneObjectForNetwork(Object& source, Transform* parent, CloneRemapTable& table)
{
    Transform* usableParent = parent != nullptr ? UsableCloneParent(*parent) : nullptr;
    Object* copy = CloneObjectImpl(source, usableParent, table);
    if (copy != nullptr)
        AppendCloneSuffix(*copy);
    return copy;
}

Object* AwakeClonesAndPlace(Object& copy, CloneRemapTable& table, const Vector3f& position,
    const Quaternionf& rotation)
{
    Object* awake = &copy;
    AwakeClones(awake, table);
    if (awake != nullptr)
        PlaceClone(*awake, position, rotation);
    return awake;
}
