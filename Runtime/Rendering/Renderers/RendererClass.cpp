// The Renderer class as a whole: its registration, the message handlers, the hierarchy-change
// system, the per-GameObject counts of renderers in the scene, the identity transform of
// statically batched renderers and the unload scan of renderer classes.
#include <unordered_map>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Unloading/UnloadClassScans.h"
#include "Runtime/Player/Unloading/UnloadUnusedAssets.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererAnimationBindings.h"
#include "Runtime/Rendering/Renderers/RendererInstanceCounts.h"
#include "Runtime/Rendering/Renderers/RendererSortingGroupHook.h"

// Hooks three steps into the class's lifetime. InitializeClass makes the registrations,
// PostInitializeClass creates the identity objects, and CleanupClass withdraws the callback,
// hierarchy system, unload scans and animation bindings.
QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Renderer, 25, &Renderer::InitializeClass, &Renderer::PostInitializeClass,
    &Renderer::CleanupClass)

namespace
{
using RendererCountMap = std::unordered_map<int32_t, int32_t, std::hash<int32_t>, std::equal_to<int32_t>,
    stl_allocator<std::pair<const int32_t, int32_t>, kMemSTL>>;

// Maps a GameObject's instance ID to its number of counted renderers. The map is built on first
// use, so it is ready whichever count function runs first.
RendererCountMap& GetRendererCountMap()
{
    static RendererCountMap s_Counts;
    return s_Counts;
}

// Id given by the hierarchy-change dispatch, or -1 while no system is registered. Code that uses
// the id to express interest must test for a negative value first.
int32_t s_RendererHierarchySystem = -1;
Transform* s_IdentityTransform = nullptr;

Renderer* AsRenderer(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
        return nullptr;
    return static_cast<Renderer*>(object);
}

/// Every concrete renderer class without a path of its own gets the shared renderer scan (a
/// subclass with further references installs its own, before or after this); false withdraws
/// the shared scan where it is installed.
void InstallRendererUnloadScans(bool install)
{
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    FindDerivedTypes(*Renderer::GetClassTypeRecord(), types, true);
    for (const TypeRecord* type : types)
    {
        // The scan table is addressed by runtime type index, so a type without one has no entry to
        // read or set.
        if (type == nullptr || !type->HasRuntimeIndex())
            continue;
        // The current entry decides what happens. Installing fills only empty entries and
        // withdrawing clears only entries that hold the shared scan, so a subclass's own scan
        // survives both.
        const UnloadClassScan current = GetUnloadClassScan(type->runtimeTypeIndex);
        if (install && current == nullptr)
            SetUnloadClassScan(*type, &Renderer::MarkRendererReferences);
        else if (!install && current == &Renderer::MarkRendererReferences)
            SetUnloadClassScan(*type, nullptr);
    }
}

// Walks the GameObject and its descendants depth first, copying each GameObject's own culling mask
// into its renderer's registry node. A GameObject without a renderer still has its children
// visited.
void RefreshSceneCullingMasksRecursive(GameObject& gameObject)
{
    if (Renderer* renderer = static_cast<Renderer*>(FindComponentOfType(gameObject, *Renderer::GetClassTypeRecord())))
    {
        // The scene handle is used directly as an index into the node array, so it may be read
        // only for a renderer that is in the scene.
        if (renderer->IsInScene())
            GetRendererRegistry().GetNodes()[size_t(renderer->GetSceneHandle())].m_SceneMask = gameObject.GetCullSceneMask();
    }
    const Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    for (Transform* child : transform->GetChildren())
    {
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            RefreshSceneCullingMasksRecursive(*child->GetGameObjectPtr());
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Instance counts and the hierarchy interest

bool IncrementRendererInstanceCount(int32_t gameObjectInstanceID)
{
    // A new key starts at 0, so the result is true only for a GameObject's first renderer: the
    // first call makes the count 1 and returns true, the second makes it 2 and returns false.
    return ++GetRendererCountMap()[gameObjectInstanceID] == 1;
}

// Counterpart of the increment, true only when the last renderer goes. From a count of 2, the
// first call returns false and the second returns true and erases the entry, so the map keeps only
// positive counts. An unknown ID returns false and adds nothing.
bool DecrementRendererInstanceCount(int32_t gameObjectInstanceID)
{
    RendererCountMap& counts = GetRendererCountMap();
    const auto entry = counts.find(gameObjectInstanceID);
    if (entry == counts.end())
        return false;
    if (--entry->second > 0)
        return false;
    counts.erase(entry);
    return true;
}

int32_t GetRendererInstanceCountOf(int32_t gameObjectInstanceID)
{
    const RendererCountMap& counts = GetRendererCountMap();
    // Uses find because indexing would insert a zero entry for each ID merely asked about.
    const auto entry = counts.find(gameObjectInstanceID);
    return entry != counts.end() ? entry->second : 0;
}

void SetRendererHierarchyInterest(GameObject* gameObject, bool interested)
{
    if (gameObject == nullptr || s_RendererHierarchySystem < 0)
        return;
    const Transform* transform = gameObject->GetTransform();
    // Interest is recorded against a slot of a transform hierarchy. A transform without a
    // hierarchy has no slot, and a negative index would turn into a huge number in the unsigned
    // cast below.
    if (transform == nullptr || transform->GetHierarchy() == nullptr || transform->GetHierarchyIndex() < 0)
        return;
    TransformHierarchyChangeDispatch::SetSystemInterested(transform->GetHierarchy(),
        uint32_t(transform->GetHierarchyIndex()), s_RendererHierarchySystem, interested);
}

int32_t Renderer::GetRendererInstanceCount(int32_t gameObjectInstanceID)
{
    return GetRendererInstanceCountOf(gameObjectInstanceID);
}

int32_t Renderer::GetHierarchyChangeSystem()
{
    return s_RendererHierarchySystem;
}

// ---------------------------------------------------------------------------------------------
// Messages and hierarchy changes

void Renderer::OnLayersChanged(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    Renderer* renderer = AsRenderer(receiver);
    // The registry node holds its own copy of the layer, which would stay out of date without this
    // write. A renderer outside the scene is skipped, as there is no node to update.
    if (renderer != nullptr && renderer->IsInScene())
        GetRendererRegistry().GetNodes()[size_t(renderer->GetSceneHandle())].m_Layer = renderer->GetLayer();
}

void Renderer::OnCullSceneChanged(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    Renderer* renderer = AsRenderer(receiver);
    // The mask comes from the GameObject, so a renderer without one is skipped as well as one
    // outside the scene.
    if (renderer == nullptr || !renderer->IsInScene() || renderer->GetGameObjectPtr() == nullptr)
        return;
    GetRendererRegistry().GetNodes()[size_t(renderer->GetSceneHandle())].m_SceneMask =
        renderer->GetGameObjectPtr()->GetCullSceneMask();
}

void Renderer::OnHierarchyChanged(const TransformHandle* handles, int32_t count)
{
    // A re-parented renderer may have moved into, out of or between sorting groups.
    const RendererSortingGroupHook hook = GetRendererSortingGroupHook();
    // With no hook installed there is nobody to tell, so the handles are not walked at all.
    if (hook == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // A handle is a hierarchy and an index, and the transform object is found at that index.
        // The entry can be null, which the next lines allow for.
        const Transform* transform = handles[i].hierarchy->transformObjects[handles[i].index];
        const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // Goes through all components because a GameObject can carry several, and calls the hook
        // for each one that is a renderer.
        for (int32_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(*Renderer::GetClassTypeRecord()))
                hook(static_cast<Renderer&>(*component));
        }
    }
}

void Renderer::RefreshSceneCullingMasks(GameObject* gameObject)
{
    // The registry test comes first because the recursive walk fetches the registry without
    // checking that it exists.
    if (gameObject != nullptr && HasRendererRegistry())
        RefreshSceneCullingMasksRecursive(*gameObject);
}

// ---------------------------------------------------------------------------------------------
// Class initialisation and clean-up

void Renderer::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(*GetClassTypeRecord(), g_OnLayersChangedMessage, &Renderer::OnLayersChanged, nullptr);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnCullSceneChangedMessage, &Renderer::OnCullSceneChanged, nullptr);
    // A full list reports "Callback registration failed. Increase kMaxCallback." itself.
    GetCallbackRegistry().rootAddedToScene.Register(&Renderer::RefreshSceneCullingMasks);
    InstallRendererUnloadScans(true);
    // Keeps a repeated initialisation from registering a second system. If there is no dispatch,
    // the id stays -1 and SetRendererHierarchyInterest does nothing.
    if (s_RendererHierarchySystem < 0)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
            s_RendererHierarchySystem = dispatch->RegisterSystem(kHierarchyChangeEvents, &Renderer::OnHierarchyChanged);
    }
    RegisterRendererAnimationBindings();
}

void Renderer::PostInitializeClass()
{
    // The identity pair is created once; later calls return here until CleanupClass clears the
    // pointer.
    if (s_IdentityTransform != nullptr)
        return;
    Object* gameObjectObject = CreateObjectOfType(GameObject::GetClassTypeRecord());
    Object* transformObject = CreateObjectOfType(Transform::GetClassTypeRecord());
    // Both objects are needed, so if either cannot be created the other is given up too.
    // s_IdentityTransform then stays null, and callers of GetInternalIdentityTransform must expect
    // that.
    if (gameObjectObject == nullptr || transformObject == nullptr)
    {
        DestroyObjectInstance(transformObject);
        DestroyObjectInstance(gameObjectObject);
        return;
    }
    GameObject& gameObject = static_cast<GameObject&>(*gameObjectObject);
    gameObject.Reset();
    gameObject.ApplyLoadedState(4);
    gameObject.SetName("InternalIdentityTransform");
    Transform& transform = static_cast<Transform&>(*transformObject);
    transform.Reset();
    transform.ApplyLoadedState(4);
    s_IdentityTransform = &transform;
    gameObject.AppendComponentWithoutAttach(transform);
    gameObject.SetHideFlags(kIdentityTransformHideFlags);
}

void Renderer::CleanupClass()
{
    // The identity objects are destroyed with every other object at shutdown.
    s_IdentityTransform = nullptr;
    // The dispatch may no longer exist at this point. The id is needed for the unregister call, so
    // it is reset only afterwards, and it is reset in either case so that a later InitializeClass
    // can register again.
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        dispatch->UnregisterSystem(s_RendererHierarchySystem);
    s_RendererHierarchySystem = -1;
    GetCallbackRegistry().rootAddedToScene.Unregister(&Renderer::RefreshSceneCullingMasks);
    InstallRendererUnloadScans(false);
    UnregisterRendererAnimationBindings();
}

Transform* Renderer::GetInternalIdentityTransform()
{
    return s_IdentityTransform;
}

// ---------------------------------------------------------------------------------------------
// Unloading

void Renderer::MarkRendererReferences(Object& object, bool persistent, UnloadMarker& marker)
{
    // The cast needs no check because InstallRendererUnloadScans installs this function only for
    // types derived from Renderer.
    Renderer& renderer = static_cast<Renderer&>(object);
    MarkComponentGameObject(renderer, persistent, marker);
    // Marks what the renderer refers to, so that the unload pass counts it as used. A new object
    // reference added to Renderer has to be marked here too, and a subclass with its own scan must
    // cover these references itself.
    for (const RendererMaterialReference& material : renderer.GetMaterials())
        MarkObjectUsed(material.m_InstanceID, marker);
    MarkObjectUsed(renderer.GetStaticBatchRoot(), marker);
    MarkObjectUsed(renderer.GetProbeAnchor(), marker);
    MarkObjectUsed(renderer.GetLightProbeVolumeOverride(), marker);
}
