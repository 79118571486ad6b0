/*
 * Links a canvas component to its transform, its parent canvas and the UI manager, and turns its
 * renderers into scheduled batches. Canvases form a tree through m_ParentCanvas: mode, camera and
 * scale are read from the root, while sorting and pixel-perfect values come from the nearest
 * canvas that overrides them. On the entry list, kOrderChanged makes UpdateRenderOrder gather the
 * renderers again and raise kGeometryChanged, on which UpdateBatches schedules jobs. The jobs are
 * handed the entries themselves, so m_BatchData.m_Fence has to be waited for or passed along
 * before the entries change.
 */
#include "Runtime/UI/Components/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceLifecycleCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Objects/Transform/TransformHandle.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyEvent.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/UI/Batching/CanvasBatchJobs.h"
#include "Runtime/UI/Components/CanvasGroup.h"
#include "Runtime/UI/Components/CanvasRenderer.h"
#include "Runtime/UI/Manager/UIManager.h"

namespace
{
// System ids shared by all canvases. They stay -1 while the dispatcher they belong to has not been
// available, and code that uses them tests for that.
int32_t s_CanvasPoseSystem = -1;
int32_t s_CanvasSiblingSystem = -1;
int32_t s_CanvasHierarchySystem = -1;

// Lets the camera be written as a typed reference although the canvas keeps only its instance ID.
struct CameraReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Camera>";
};

// Differ by more than `ulps` units in the last place. Values of opposite sign are equal only when
// they compare equal (0 and -0).
bool DiffersByUlps(float a, float b, int32_t ulps)
{
    // Comes first because 0 and -0 are equal but have bit patterns that are far apart.
    if (a == b)
        return false;
    // NaN counts as different from everything, so a stored NaN gets overwritten by the callers.
    if (std::isnan(a) || std::isnan(b))
        return true;
    if ((a < 0.0f) != (b < 0.0f))
        return true;
    int32_t ia;
    int32_t ib;
    // Copying the bits avoids an aliasing violation. Floats of one sign that are neighbours have
    // neighbouring integers: 1.0f is 0x3f800000 and the next float is 0x3f800001, a distance of 1.
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    // Needs 64 bits: -0 passes the sign test above, and its bits read as the lowest int32_t, so a
    // 32-bit difference from a positive value could overflow.
    const int64_t distance = std::abs(int64_t(ia) - int64_t(ib));
    return distance > ulps;
}

bool DiffersByUlps(const Vector2f& a, const Vector2f& b)
{
    // Ten units near 1920 are about 0.0012, so rounding noise in a layout value is ignored while a
    // real change is not.
    return DiffersByUlps(a.x, b.x, 10) || DiffersByUlps(a.y, b.y, 10);
}

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

// Gives null when the object has a plain Transform; the type test is what makes the cast below
// valid.
RectTransform* RectTransformOf(const Component& component)
{
    Transform* transform = TransformOf(component);
    if (transform == nullptr || !transform->IsDerivedFrom(*RectTransform::GetClassTypeRecord()))
        return nullptr;
    return static_cast<RectTransform*>(transform);
}

// Looks at this one object and does not search its parents.
Canvas* CanvasOf(const Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<Canvas*>(FindComponentOfType(*gameObject, *Canvas::GetClassTypeRecord()));
}

// Can give null even for a handle with a hierarchy, so callers test the result.
Transform* TransformOfHandle(const TransformHandle& handle)
{
    return handle.hierarchy != nullptr ? handle.hierarchy->transformObjects[handle.index] : nullptr;
}

void HandleCanvasHierarchyChangedMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    Canvas& canvas = *static_cast<Canvas*>(receiver);
    // The resort is asked for even when this canvas is not with the manager; only the parent and
    // matrix work depends on that.
    if (UIManager* manager = GetUIManager())
        manager->FlagAllCanvasesForResort();
    if (canvas.IsAddedToManager())
    {
        // The parent has to be settled first, because UpdateCanvasMatrix uses the transform of the
        // root found through it.
        canvas.UpdateParentCanvas();
        canvas.UpdateCanvasMatrix();
    }
}

void HandleTransformChangedMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    Canvas& canvas = *static_cast<Canvas*>(receiver);
    // A message without data gives mask 0, which fails the bit test below.
    const uint32_t mask = data != nullptr ? data->GetValue<uint32_t>() : 0;
    // A nested canvas's place is decided among its parent's entries, so the parent's list is
    // flagged and not its own.
    if (canvas.IsAddedToManager() && (mask & 0x200) != 0 && canvas.GetParentCanvas() != nullptr)
        canvas.GetParentCanvas()->GetRenderEntryList().m_Flags |= CanvasRenderEntryList::kOrderChanged;
}

void HandleCanvasHierarchySystem(const TransformHandle* handles, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformOfHandle(handles[i]);
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr)
            continue;
        // Runs through all the components without stopping at the first canvas.
        for (int32_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component& component = gameObject->GetComponentAtIndex(c);
            if (component.IsDerivedFrom(*Canvas::GetClassTypeRecord()))
                static_cast<Canvas&>(component).UpdateParentCanvas();
        }
    }
}

// Run through the graphics device's release callbacks. It covers all the canvases found by type,
// whether or not the manager lists them.
void ReleaseAllCanvasBatchData()
{
    dynamic_array<Object*> canvases(kMemTempAlloc);
    FindObjectsOfType(Canvas::GetClassTypeRecord(), canvases);
    for (Object* object : canvases)
        static_cast<Canvas*>(object)->ReleaseBatchData();
}

// The box of a rectangle in its own plane.
MinMaxAABB RectBox(const Rectf& rect)
{
    return MinMaxAABB(Vector3f(rect.x, rect.y, 0.0f), Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f));
}
} // namespace

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(Canvas, 223, &Canvas::InitializeClass, nullptr, &Canvas::CleanupClass)

Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode) :
    Behaviour(label, mode), m_EntryList(kMemDynamicArray), m_NestedCanvases(kMemDynamicArray)
{
}

Canvas::~Canvas() = default;

void Canvas::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(*GetClassTypeRecord(), g_OnTransformChangedMessage, &HandleTransformChangedMessage, nullptr);
    table.RegisterHandler(*GetClassTypeRecord(), g_OnCanvasHierarchyChangedMessage, &HandleCanvasHierarchyChangedMessage, nullptr);
    InitializeUIManager();
    // Once however often the class is initialised (tests start it per case).
    if (!GetGfxDeviceBatchDataReleaseCallbacks().Contains(&ReleaseAllCanvasBatchData))
        GetGfxDeviceBatchDataReleaseCallbacks().Register(&ReleaseAllCanvasBatchData);
    // If a dispatcher is absent its ids stay -1, and the later calls for interest and changes skip
    // that system.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        // Pose and sibling order are separate systems because two methods read them:
        // HandleCanvasTransformChanges updates matrices, and UpdateRenderOrder flags the parent's
        // order.
        if (s_CanvasPoseSystem == -1)
            s_CanvasPoseSystem = dispatch->RegisterSystem(kPositionChanged | kRotationChanged | kScaleChanged);
        if (s_CanvasSiblingSystem == -1)
            s_CanvasSiblingSystem = dispatch->RegisterSystem(kSiblingOrderChanged);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
    {
        if (s_CanvasHierarchySystem == -1)
            s_CanvasHierarchySystem = hierarchy->RegisterSystem(kHierarchyParentChanged, &HandleCanvasHierarchySystem);
    }
}

void Canvas::CleanupClass()
{
    GetGfxDeviceBatchDataReleaseCallbacks().Unregister(&ReleaseAllCanvasBatchData);
    DestroyUIManager();
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        dispatch->UnregisterSystem(s_CanvasPoseSystem);
        dispatch->UnregisterSystem(s_CanvasSiblingSystem);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch())
        hierarchy->UnregisterSystem(s_CanvasHierarchySystem);
}

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    {
        // The ID goes through a local reference object, and is copied back below only by transfers
        // that can change it.
        StoredReference<CameraReferenceNames> camera;
        camera.m_InstanceID = m_Camera;
        transfer.Transfer(camera, "m_Camera");
        if constexpr (TransferFunction::kIsReading)
        {
            // When the data has no camera field, the ID the canvas already had is kept.
            if (WasFieldRead(transfer))
                m_Camera = camera.m_InstanceID;
        }
        else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            // A remapping pass that does not write back must leave the stored ID alone.
            if (transfer.IsWriteBack())
                m_Camera = camera.m_InstanceID;
        }
    }
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
    transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
    // Compiled only for transfers that can tell the version of their data. For version 2 and lower
    // the value read just above is replaced by 25.
    if constexpr (requires { transfer.IsVersionAtMost(2); })
    {
        if (transfer.IsVersionAtMost(2))
            m_AdditionalShaderChannelsFlag = 25;
    }
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kTransferMetaHidden);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kTransferMetaHidden);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kTransferMetaHidden);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Canvas)

// Effective values ---------------------------------------------------------------------------

Canvas& Canvas::GetRootCanvas()
{
    // A canvas without a parent is its own root, so there is always a result.
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

const Canvas& Canvas::GetRootCanvas() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

const Canvas& Canvas::GetSortingCanvas() const
{
    // Climbs to the first canvas that overrides sorting, starting with this one. With C inside B
    // inside A and the flag set on B, both B and C sort as B. The root serves even without the
    // flag.
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

Camera* Canvas::GetRootCamera() const
{
    // Reads the root's ID, since a camera set on a nested canvas is stored there. Callers have to
    // allow for null.
    const int32_t id = GetRootCanvas().m_Camera;
    if (id == 0)
        return nullptr;
    return static_cast<Camera*>(ResolveReferenceOfClass(id, Camera::GetClassTypeRecord()));
}

int32_t Canvas::GetRenderMode() const
{
    const Canvas& root = GetRootCanvas();
    // Camera mode without a camera acts as overlay. The stored mode is not changed, so the canvas
    // returns to camera mode as soon as a camera is found; code that reads m_RenderMode directly
    // sees the stored mode.
    if (root.m_RenderMode == kCanvasScreenSpaceCamera && GetRootCamera() == nullptr)
        return kCanvasScreenSpaceOverlay;
    return root.m_RenderMode;
}

bool Canvas::GetPixelPerfect() const
{
    // The same climb as GetSortingCanvas, but it stops at the pixel-perfect override, so the two
    // values can come from different canvases.
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

int32_t Canvas::GetTargetDisplay() const
{
    return GetRootCanvas().m_TargetDisplay;
}

int32_t Canvas::GetSortingLayerID() const
{
    return GetSortingCanvas().m_SortingLayerID;
}

core::string Canvas::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->SortingLayerIDToName(uint32_t(m_SortingLayerID)) : core::string();
}

int32_t Canvas::GetRootCameraID() const
{
    return GetRootCanvas().m_Camera;
}

float Canvas::GetSortingBucketNormalizedSize() const
{
    const float size = GetRootCanvas().m_SortingBucketNormalizedSize;
    // A stored 0 means that no size was chosen and reads as 0.1.
    return size == 0.0f ? 0.1f : size;
}

void GetCanvasDisplaySize(int32_t display, float& width, float& height)
{
    FrameScreenServices& screen = GetFrameScreenServices();
    int32_t w = 0;
    int32_t h = 0;
    // Display 0, an index out of range and a failed size query all fall through to the main
    // screen's size.
    if (display > 0 && display < screen.GetDisplayCount() && screen.GetDisplayRenderingSize(display, w, h))
    {
        width = float(w);
        height = float(h);
        return;
    }
    width = float(screen.GetScreenWidth());
    height = float(screen.GetScreenHeight());
}

Rectf Canvas::GetPixelRect() const
{
    const Canvas& root = GetRootCanvas();
    // The camera's rectangle is used only when the root is in camera mode and the camera resolves.
    // In the other cases the display size is the answer.
    if (root.m_RenderMode == kCanvasScreenSpaceCamera)
    {
        if (Camera* camera = GetRootCamera())
        {
            if (m_ParentCanvas != nullptr)
                return m_ParentCanvas->GetPixelRect();
            return camera->GetPixelRect();
        }
    }
    Rectf rect;
    GetCanvasDisplaySize(m_TargetDisplay, rect.width, rect.height);
    return rect;
}

// Setters ------------------------------------------------------------------------------------

void Canvas::SetRenderMode(int32_t mode)
{
    // A mode set on a nested canvas lands on the root, because GetRenderMode reads only the
    // root's.
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == mode)
        return;
    root.m_RenderMode = mode;
    root.UpdateCanvasRectTransform(true);
}

void Canvas::SetCamera(int32_t cameraInstanceID)
{
    Canvas& root = GetRootCanvas();
    if (root.m_Camera == cameraInstanceID)
        return;
    root.m_Camera = cameraInstanceID;
    // Tests the stored mode and not GetRenderMode. When the camera is set to none, GetRenderMode
    // already answers overlay, and the refit would be missed.
    if (root.m_RenderMode == kCanvasScreenSpaceCamera)
    {
        root.UpdateCanvasRectTransform(true);
        root.BroadcastFromTransform(g_OnRectTransformDimensionsChangeMessage);
    }
}

void Canvas::SetScaleFactor(float factor)
{
    Canvas& root = GetRootCanvas();
    if (std::isnan(factor))
        return;
    // Clamped before the comparison, so setting a too low value twice counts as no change the
    // second time. UpdateCanvasRectTransform divides by this factor.
    factor = std::max(factor, kCanvasMinimumSetScaleFactor);
    if (factor == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = factor;
    root.UpdateCanvasRectTransform(true);
    root.BroadcastFromTransform(g_OnRectTransformDimensionsChangeMessage);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    value = std::max(value, kCanvasMinimumSetScaleFactor);
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    root.BroadcastFromTransform(g_OnRectTransformDimensionsChangeMessage);
}

void Canvas::SetPixelPerfect(bool value)
{
    if (value == m_PixelPerfect)
        return;
    // The m_Last copy moves along, or ApplyLoadedState would later take this change for a new one
    // and broadcast it again.
    m_PixelPerfect = m_LastPixelPerfect = value;
    BroadcastFromTransform(g_OnRectTransformDimensionsChangeMessage);
}

void Canvas::SetPlaneDistance(float distance)
{
    if (distance == m_PlaneDistance)
        return;
    m_PlaneDistance = m_LastPlaneDistance = distance;
    // On a nested canvas the distance is just stored; only a root is placed by it.
    if (m_ParentCanvas == nullptr)
    {
        if (UIManager* manager = GetUIManager())
            manager->SortCanvases();
        FlagEntries();
    }
}

void Canvas::SetOverrideSorting(bool value)
{
    // A root canvas has nothing above it to override, so the call is ignored.
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    OverrideSortingChanged();
}

void Canvas::SetSortingOrder(int32_t order)
{
    // Such a canvas sorts by a canvas above it, so an order of its own would have no effect.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    // Kept in 16 bits, so the order has to lie between -32768 and 32767; 40000 would be stored as
    // -25536.
    m_SortingOrder = int16_t(order);
    if (GetRenderMode() == kCanvasScreenSpaceOverlay)
    {
        if (UIManager* manager = GetUIManager())
            manager->SortCanvases();
    }
}

void Canvas::SetSortingLayerID(int32_t id)
{
    // Overlay canvases are ordered without layers, as NestedCanvasLess shows, so a layer is
    // refused there.
    if (GetRenderMode() == kCanvasScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    const TagManager* tags = GetTagManager();
    // An unknown ID turns into 0 before the comparison, so it changes nothing on a canvas already
    // on layer 0.
    if (tags == nullptr || !tags->IsValidSortingLayerID(uint32_t(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    // Sorting compares this cached value and not the ID, so it must be renewed with each change of
    // the ID.
    m_CachedSortingLayerValue = int16_t(tags != nullptr ? tags->SortingLayerIDToValue(uint32_t(id)) : 0);
}

void Canvas::SetSortingLayerName(const core::string& name)
{
    const TagManager* tags = GetTagManager();
    SetSortingLayerID(tags != nullptr ? int32_t(tags->SortingLayerNameToID(name)) : 0);
}

void Canvas::SetTargetDisplay(int32_t display)
{
    if (m_ParentCanvas == nullptr && GetRenderMode() == kCanvasScreenSpaceOverlay)
        m_TargetDisplay = int8_t(display);
}

void Canvas::SetSortingBucketNormalizedSize(float size)
{
    if (m_ParentCanvas != nullptr)
        return;
    // Clamped first, so that a value such as 3 on a canvas already at 1 is seen as no change.
    size = std::clamp(size, 0.0f, 1.0f);
    if (size == m_SortingBucketNormalizedSize)
        return;
    m_SortingBucketNormalizedSize = m_LastSortingBucketNormalizedSize = size;
    FlagEntries();
}

void Canvas::SetAdditionalShaderChannels(int32_t channels)
{
    if (channels == m_AdditionalShaderChannelsFlag)
        return;
    m_AdditionalShaderChannelsFlag = channels;
    FlagEntries();
}

// Hierarchy ----------------------------------------------------------------------------------

void Canvas::BroadcastFromTransform(const MessageDescriptor& message)
{
    if (Transform* transform = TransformOf(*this))
    {
        MessageData data;
        transform->BroadcastMessageToChildren(message, data);
    }
}

void Canvas::SetBoundsDirtyUpwards()
{
    // A canvas's bounds take in those of its nested canvases, so a change here makes the cached
    // box of every ancestor stale.
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

// Finds the nearest usable canvas above this one and moves this canvas to the list that must hold
// it. A root canvas, or one that overrides sorting, belongs to the manager; any other belongs to
// its parent's nested list. Nothing is touched when the parent stays the same.
void Canvas::UpdateParentCanvas()
{
    Canvas* found = nullptr;
    Transform* transform = TransformOf(*this);
    // Starts at the parent transform, so that this canvas does not find itself.
    Transform* search = transform != nullptr ? transform->GetParent() : nullptr;
    while (search != nullptr)
    {
        GameObject* gameObject = search->GetGameObjectPtr();
        Canvas* candidate =
            gameObject != nullptr ? static_cast<Canvas*>(FindComponentInParents(*gameObject, *GetClassTypeRecord())) : nullptr;
        if (candidate == nullptr)
            break;
        GameObject* candidateObject = candidate->GetGameObjectPtr();
        const bool active = candidateObject != nullptr && candidateObject->IsActiveInHierarchy();
        // An inactive canvas still counts while it is with the manager. One being destroyed never
        // does, even if its object is still active, so its children attach to a canvas further up.
        if ((active || candidate->IsAddedToManager()) && !candidate->m_IsBeingDestroyed)
        {
            found = candidate;
            break;
        }
        // Goes on above the rejected canvas, and not just one transform up, so it is not met a
        // second time.
        Transform* candidateTransform = TransformOf(*candidate);
        search = candidateTransform != nullptr ? candidateTransform->GetParent() : nullptr;
    }
    if (found == m_ParentCanvas)
        return;

    // Done while m_ParentCanvas still points at the old parent, so the old chain is marked here
    // and the new chain through found.
    SetBoundsDirtyUpwards();
    if (found != nullptr)
        found->SetBoundsDirtyUpwards();

    UIManager* manager = GetUIManager();
    // The same test is made twice, with the old parent here and the new one below. A plain nested
    // canvas that becomes a root leaves its parent's list here and enters the manager's there.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(*this);
    }
    else
        m_ParentCanvas->RemoveNestedCanvas(*this);

    m_ParentCanvas = found;
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(*this);
    }
    else
        m_ParentCanvas->AddNestedCanvas(*this);
}

void Canvas::AddNestedCanvas(Canvas& child)
{
    // Several paths can add the same child, so it is looked up first and listed once at most.
    if (std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child) == m_NestedCanvases.end())
        m_NestedCanvases.push_back(&child);
    // Raised even if the child was already listed, which makes UpdateRenderOrder sort the list
    // again.
    m_EntryList.m_Flags |= CanvasRenderEntryList::kOrderChanged;
}

void Canvas::RemoveNestedCanvas(Canvas& child)
{
    Canvas** found = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child);
    if (found != m_NestedCanvases.end())
    {
        // Closes the gap and keeps the order of the others, which AssignAbsoluteDepths takes as
        // their drawing order.
        std::move(found + 1, m_NestedCanvases.end(), found);
        m_NestedCanvases.pop_back();
    }
    m_EntryList.m_Flags |= CanvasRenderEntryList::kOrderChanged;
    if (UIManager* manager = GetUIManager())
        manager->ForgetCanvas(child);
}

void Canvas::OverrideSortingChanged()
{
    // Recorded before the early return, so a root canvas does not report the same change again.
    m_LastOverrideSorting = m_OverrideSorting;
    if (m_ParentCanvas == nullptr)
        return;
    UIManager* manager = GetUIManager();
    if (m_OverrideSorting)
    {
        // Leaving the parent comes first because RemoveNestedCanvas ends by making the manager
        // forget this canvas; after AddCanvas that call would come too late.
        m_ParentCanvas->RemoveNestedCanvas(*this);
        if (manager != nullptr)
            manager->AddCanvas(*this);
    }
    else
    {
        m_ParentCanvas->AddNestedCanvas(*this);
        if (manager != nullptr)
            manager->RemoveCanvas(*this);
    }
    BroadcastFromTransform(g_OnCanvasHierarchyChangedMessage);
    UpdateCanvasMatrix();
}

void Canvas::UpdateCanvasMatrix()
{
    // Uses the root's transform and not this canvas's own, so entries of all canvases in the tree
    // share the root's space.
    Transform* root = TransformOf(GetRootCanvas());
    m_EntryList.m_CanvasMatrix = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    FlagEntries();
}

void Canvas::HandleCanvasTransformChanges()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr || s_CanvasPoseSystem < 0)
        return;
    dynamic_array<TransformHandle> changed(kMemTempAlloc);
    // The handles can belong to any canvas that registered interest, not just the one being
    // updated, so each is led back to its own canvas.
    dispatch->GetChangedTransformHandles(s_CanvasPoseSystem, changed);
    for (const TransformHandle& handle : changed)
    {
        Transform* transform = TransformOfHandle(handle);
        if (Canvas* canvas = transform != nullptr ? CanvasOf(*transform) : nullptr)
            canvas->UpdateCanvasMatrix();
    }
}

// Switches notices for this canvas's transform on or off in all three systems. AddToManager and
// RemoveFromManager call it as a pair.
void Canvas::SetTransformInterest(bool interested)
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    const TransformHandle handle = transform->GetTransformAccess();
    if (handle.hierarchy == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
    {
        for (int32_t system : {s_CanvasPoseSystem, s_CanvasSiblingSystem})
        {
            if (system >= 0)
                dispatch->SetSystemInterested(handle.hierarchy, handle.index, system, interested);
        }
    }
    if (s_CanvasHierarchySystem >= 0)
        TransformHierarchyChangeDispatch::SetSystemInterested(handle.hierarchy, handle.index, s_CanvasHierarchySystem, interested);
}

// Lifecycle ----------------------------------------------------------------------------------

void Canvas::AddToManager()
{
    SetTransformInterest(true);
    if (UIManager* manager = GetUIManager())
        manager->AddCanvas(*this);
    // Has to be false before the broadcast: nested canvases answer it with UpdateParentCanvas,
    // which passes over a parent marked as being destroyed.
    m_IsBeingDestroyed = false;
    BroadcastFromTransform(g_OnCanvasHierarchyChangedMessage);
    UpdateCanvasMatrix();
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->FlagEntries();
}

void Canvas::RemoveFromManager()
{
    UIManager* manager = GetUIManager();
    // The same ownership rule as in UpdateParentCanvas decides which list to leave: the parent's
    // for a plain nested canvas, the manager's otherwise.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        m_ParentCanvas->RemoveNestedCanvas(*this);
    else if (manager != nullptr)
        manager->RemoveCanvas(*this);
    BroadcastFromTransform(g_OnCanvasHierarchyChangedMessage);
    m_ParentCanvas = nullptr;
    // Jobs scheduled earlier may still read the entries, hence the fence.
    m_EntryList.DestroyEntries(m_BatchData.m_Fence);
    SetTransformInterest(false);
}

void Canvas::OnGameObjectDestroying()
{
    // Set before the broadcast, so that canvases below look past this one for a new parent while
    // its object still exists.
    m_IsBeingDestroyed = true;
    BroadcastFromTransform(g_OnCanvasHierarchyChangedMessage);
}

void Canvas::ReleaseBeforeDestroy()
{
    // The entries go first because the fence that guards them lives in the batch data cleared
    // next.
    m_EntryList.ClearEntries(m_BatchData.m_Fence);
    m_BatchData.Clear(GetGfxDevice());
    // Each renderer drops its draw list and its references to the sheets and buffer holders.
    m_IntermediateRenderers.NotifyCanvasDestroyed();
    // A nested canvas still listed here would point at a destroyed parent.
    for (Canvas* nested : m_NestedCanvases)
        if (nested->m_ParentCanvas == this)
            nested->m_ParentCanvas = nullptr;
    m_NestedCanvases.clear();
    // Nor may the parent keep this one, however it got there.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->RemoveNestedCanvas(*this);
    m_ParentCanvas = nullptr;
    // Both calls are made whichever list held the canvas, so the manager is left without a pointer
    // to it.
    if (UIManager* manager = GetUIManager())
    {
        manager->RemoveCanvas(*this);
        manager->ForgetCanvas(*this);
    }
    Super::ReleaseBeforeDestroy();
}

void Canvas::ReleaseBatchData()
{
    // Jobs may still be using this data, so they must end before it is cleared.
    SyncFence(m_BatchData.m_Fence);
    m_BatchData.Clear(GetGfxDevice());
    // Without this the canvas would have no batches until something else on it changed.
    FlagEntries();
}

// Bits of mode choose the steps. The m_Last copies are what the 0x10 part compares against: when a
// bit of 3 is set they are first made equal to the loaded values, so the comparisons below find no
// change.
void Canvas::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    FlagEntries();
    if (IsAddedToManager() && (mode & 5) != 0)
    {
        UpdateCanvasRectTransform(true);
        BroadcastFromTransform(g_OnRectTransformDimensionsChangeMessage);
    }
    if ((mode & 0xd) != 0)
    {
        const TagManager* tags = GetTagManager();
        // The cached value is not among the transferred fields, so it is worked out again from the
        // loaded ID.
        m_CachedSortingLayerValue = int16_t(tags != nullptr ? tags->SortingLayerIDToValue(uint32_t(m_SortingLayerID)) : 0);
    }
    if ((mode & 3) != 0)
    {
        m_LastOverrideSorting = m_OverrideSorting;
        m_LastPixelPerfect = m_PixelPerfect;
        m_LastPlaneDistance = m_PlaneDistance;
        m_LastSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
    }
    if ((mode & 0x10) != 0)
    {
        if (m_PlaneDistance != m_LastPlaneDistance)
        {
            m_LastPlaneDistance = m_PlaneDistance;
            if (m_ParentCanvas == nullptr)
            {
                if (UIManager* manager = GetUIManager())
                    manager->SortCanvases();
                FlagEntries();
            }
        }
        if (m_PixelPerfect != m_LastPixelPerfect)
        {
            m_LastPixelPerfect = m_PixelPerfect;
            BroadcastFromTransform(g_OnRectTransformDimensionsChangeMessage);
        }
        // OverrideSortingChanged renews m_LastOverrideSorting itself, so no copy is made here.
        if (m_OverrideSorting != m_LastOverrideSorting)
            OverrideSortingChanged();
        if (m_SortingBucketNormalizedSize != m_LastSortingBucketNormalizedSize)
        {
            m_SortingBucketNormalizedSize = std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
            // Compared again after clamping: with a last value of 1 and 1.5 loaded, the result is
            // 1 and nothing needs to be rebuilt.
            if (m_SortingBucketNormalizedSize != m_LastSortingBucketNormalizedSize)
            {
                m_LastSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
                FlagEntries();
            }
        }
    }
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN from a file becomes the floor too: max keeps its first argument for NaN.
    m_ScaleFactor = std::max(kCanvasMinimumLoadedScaleFactor, m_ScaleFactor);
    if (std::isnan(m_ScaleFactor))
        m_ScaleFactor = kCanvasMinimumLoadedScaleFactor;
    m_SortingBucketNormalizedSize = std::isnan(m_SortingBucketNormalizedSize) ? 0.0f
                                                                              : std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
    const TagManager* tags = GetTagManager();
    if (tags != nullptr && !tags->IsValidSortingLayerID(uint32_t(m_SortingLayerID)))
        m_SortingLayerID = 0;
    UIManager* manager = GetUIManager();
    if (m_ParentCanvas != nullptr)
    {
        // The override flag can change through loading without OverrideSortingChanged being
        // called, so the lists are compared with it here. Being listed without the flag, or
        // unlisted with it, is already right and needs no move.
        const bool listed =
            std::find(m_ParentCanvas->m_NestedCanvases.begin(), m_ParentCanvas->m_NestedCanvases.end(), this) !=
            m_ParentCanvas->m_NestedCanvases.end();
        if (listed && m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNestedCanvas(*this);
            if (manager != nullptr)
                manager->AddCanvas(*this);
        }
        else if (!listed && !m_OverrideSorting)
        {
            m_ParentCanvas->AddNestedCanvas(*this);
            if (manager != nullptr)
                manager->RemoveCanvas(*this);
        }
    }
    if (GetRenderMode() == kCanvasScreenSpaceOverlay && manager != nullptr)
        manager->SortCanvases();
    GameObject* gameObject = GetGameObjectPtr();
    // UpdateCanvasRectTransform can fit only a canvas with a RectTransform, so one is added when
    // it is missing.
    if (gameObject != nullptr && RectTransformOf(*this) == nullptr)
        gameObject->AddComponentByName("RectTransform", nullptr);
    FlagEntries();
}

// Screen fitting -----------------------------------------------------------------------------

void Canvas::UpdateCanvasRectTransform(bool placement)
{
    // Fits a root canvas in a screen-space mode to its display or camera view: anchors, pivot,
    // size and scale, then position and rotation. Changes are gathered in bits and sent as one
    // message at the end. World-space and nested canvases skip the fitting and only pass the call
    // on to the canvases nested in them.
    RectTransform* rect = RectTransformOf(*this);
    const int32_t mode = GetRenderMode();
    if (mode != kCanvasWorldSpace && m_ParentCanvas == nullptr && rect != nullptr)
    {
        // The code below raises 1 for position, 2 for rotation and 8 for scale.
        uint32_t bits = 0;
        if (mode == kCanvasScreenSpaceOverlay && std::fabs(rect->GetPosition().z) > 0.0001f)
            bits |= 1;
        const Vector2f zero(0.0f, 0.0f);
        const Vector2f half(0.5f, 0.5f);
        // With both anchors at the same point, the size delta set further down is the rectangle's
        // whole size.
        if (DiffersByUlps(rect->GetAnchorMin(), zero))
            rect->SetAnchorMin(zero);
        if (DiffersByUlps(rect->GetAnchorMax(), zero))
            rect->SetAnchorMax(zero);
        if (DiffersByUlps(rect->GetPivot(), half))
            rect->SetPivot(half);

        float w = 0.0f;
        float h = 0.0f;
        // In overlay mode one canvas unit covers this many pixels. Camera mode replaces it below
        // with a scale in world units.
        float k = m_ScaleFactor;
        Camera* camera = GetRootCamera();
        if (mode == kCanvasScreenSpaceOverlay)
            GetCanvasDisplaySize(m_TargetDisplay, w, h);
        else if (camera != nullptr)
        {
            const Rectf pixels = camera->GetPixelRect();
            w = pixels.width;
            h = pixels.height;
            // A camera view of zero height would divide by zero, so the plain scale factor stays
            // in that case.
            if (std::fabs(h) > 0.0f)
            {
                // The height in world units that the camera sees at the canvas plane. Take an
                // orthographic size of 5, a height of 1000 pixels and a scale factor of 2: extent
                // is 10, k is 10 / 1000 * 2 = 0.02 and the canvas is 1000 / 2 = 500 units high,
                // which scales to 500 * 0.02 = 10, the full view.
                const float extent = camera->GetOrthographic()
                                         ? 2.0f * camera->GetOrthographicSize()
                                         : 2.0f * m_PlaneDistance * std::tan(camera->GetFov() * 0.5f / 360.0f * 2.0f * 3.1415927f);
                k = extent / h * m_ScaleFactor;
            }
        }
        const Vector2f size(w / m_ScaleFactor, h / m_ScaleFactor);
        const Vector2f& storedSize = rect->GetSizeDelta();
        // Values within ten units in the last place are left alone, so rounding does not cause a
        // write on every call.
        if (!(storedSize.x == size.x && storedSize.y == size.y) && DiffersByUlps(storedSize, size))
            rect->SetSizeDelta(size);

        const Vector3f scale(k, k, k);
        if (mode == kCanvasScreenSpaceOverlay)
        {
            // The pivot is the centre, so the position that covers the display is half its size.
            const Vector3f target(0.5f * w, 0.5f * h, 0.0f);
            Vector3f local = target;
            // The anchored position is written in the parent's space, so the world target is
            // converted when there is a parent.
            if (Transform* parent = rect->GetParent())
                local = parent->InverseTransformPoint(target);
            const Vector2f anchored(local.x, local.y);
            const Vector2f& stored = rect->GetAnchoredPosition();
            const float dx = stored.x - anchored.x;
            const float dy = stored.y - anchored.y;
            // Both tests must find a difference. Near zero the second alone would be too strict:
            // 0.000001 against 0 is far apart in units in the last place, but its square is below
            // 1e-8.
            if (dx * dx + dy * dy > 1e-8f && DiffersByUlps(stored, anchored))
                rect->SetAnchoredPosition(anchored);
            const Vector3f currentScale = rect->GetLocalScale();
            if (!(currentScale.x == k && currentScale.y == k && currentScale.z == k))
                bits |= 8;
            const Quaternionf rotation = rect->GetRotation();
            if (!(rotation.x == 0.0f && rotation.y == 0.0f && rotation.z == 0.0f && rotation.w == 1.0f))
                bits |= 2;
            const Vector3f position = rect->GetPosition();
            if (!(position.x == target.x && position.y == target.y && position.z == target.z))
                bits |= 1;
            // These writes send nothing by themselves, so the comparisons that set bits have to
            // come before them; afterwards there would be no difference left to see.
            rect->SetPositionNoNotify(target);
            rect->SetRotationNoNotify(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
            rect->WriteLocalScale(scale, 0);
        }
        else
        {
            const Vector3f currentScale = rect->GetLocalScale();
            if (!(currentScale.x == k && currentScale.y == k && currentScale.z == k))
            {
                rect->WriteLocalScale(scale, 0);
                bits |= 8;
            }
            // Without placement only the size and scale are brought up to date in camera mode, and
            // the canvas stays where it is.
            if (placement && camera != nullptr)
                bits |= PlaceInFrontOfCamera(*camera);
        }
        // An unchanged canvas sends no message, so nothing that listens has to run.
        if (bits != 0)
            rect->SendTransformChanged(bits);
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateCanvasRectTransform(placement);
}

// Gives the canvas the camera's rotation and puts it m_PlaneDistance along the view direction. It
// writes without notifying and returns the change bits, which the caller has to send on.
uint32_t Canvas::PlaceInFrontOfCamera(Camera& camera)
{
    Transform* rect = TransformOf(*this);
    Transform* cameraTransform = TransformOf(camera);
    // If the camera sits under the canvas, moving the canvas would move the camera too, and the
    // target would run ahead on each call.
    if (rect == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(rect))
        return 0;
    uint32_t bits = 0;
    const Quaternionf cameraRotation = cameraTransform->GetRotation();
    // For an unrotated camera at the origin and a distance of 100, the target is (0, 0, 100).
    const Vector3f forward = RotateVectorByQuat(cameraRotation, Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f target = cameraTransform->GetPosition() + forward * m_PlaneDistance;
    const Vector3f position = rect->GetPosition();
    if (!(position == target))
    {
        rect->SetPositionNoNotify(target);
        bits |= 1;
    }
    const Quaternionf rotation = rect->GetRotation();
    if (!(rotation.x == cameraRotation.x && rotation.y == cameraRotation.y && rotation.z == cameraRotation.z &&
            rotation.w == cameraRotation.w))
    {
        rect->SetRotationNoNotify(cameraRotation);
        bits |= 2;
    }
    return bits;
}

void Canvas::FollowCamera()
{
    // Unlike UpdateCanvasRectTransform, this only moves and turns a root canvas; size and scale
    // are left as they are.
    if (m_ParentCanvas != nullptr || GetRenderMode() != kCanvasScreenSpaceCamera)
        return;
    Camera* camera = GetRootCamera();
    Transform* rect = TransformOf(*this);
    if (camera == nullptr || rect == nullptr)
        return;
    const uint32_t bits = PlaceInFrontOfCamera(*camera);
    if (bits != 0)
        rect->SendTransformChanged(bits);
}

// Order and batches --------------------------------------------------------------------------

bool NestedCanvasLess(const Canvas* a, const Canvas* b)
{
    // Orders nested canvases by sorting layer, then sorting order, then place in the hierarchy,
    // with the layer left out in overlay mode. Used by std::sort, so it must stay a strict
    // ordering and answer false for equal canvases.
    const Canvas& sortingA = a->GetSortingCanvas();
    const Canvas& sortingB = b->GetSortingCanvas();
    if (a->GetRootCanvas().GetRenderMode() == kCanvasScreenSpaceOverlay)
    {
        if (sortingA.GetSortingOrder() != sortingB.GetSortingOrder())
            return sortingA.GetSortingOrder() < sortingB.GetSortingOrder();
    }
    else
    {
        if (a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
            return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
        if (sortingA.GetSortingOrder() != sortingB.GetSortingOrder())
            return sortingA.GetSortingOrder() < sortingB.GetSortingOrder();
    }
    // -1 means that gathering met no renderer of this canvas. Such canvases go last; a plain
    // comparison would put -1 before 0 and so first. Two of them compare as equal.
    if (a->GetNestedOrder() == -1.0f)
        return false;
    return b->GetNestedOrder() == -1.0f || a->GetNestedOrder() < b->GetNestedOrder();
}

// Walks the transforms depth first, parent before children, and that order becomes the order of
// the entries. Renderers of this canvas attach themselves anew, while a nested canvas is
// represented by one placeholder entry. The counter numbers the nested canvases in the order they
// are met.
void Canvas::GatherRenderers(Transform& transform, int32_t& counter)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    CanvasRenderer* renderer = nullptr;
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        renderer = static_cast<CanvasRenderer*>(FindComponentOfType(*gameObject, *CanvasRenderer::GetClassTypeRecord()));
    if (renderer != nullptr)
    {
        Canvas* owner = static_cast<Canvas*>(FindComponentInParents(*gameObject, *GetClassTypeRecord()));
        if (owner != nullptr && owner != this)
        {
            // Climbs from the renderer's own canvas to the one directly below this canvas. With C
            // inside B inside this canvas, a renderer of C leads to B, since B looks after C.
            Canvas* nested = owner;
            while (nested->m_ParentCanvas != nullptr && nested->m_ParentCanvas != this)
                nested = nested->m_ParentCanvas;
            // Only the first renderer met under a nested canvas adds a placeholder; by the next
            // one the order is no longer -1.
            if (nested->m_NestedOrder == -1.0f)
            {
                CanvasRenderEntry placeholder;
                placeholder.m_NestedCanvas = true;
                // Taken before push_back, so it is the index the placeholder is about to get.
                placeholder.m_OrderIndex = int32_t(m_EntryList.m_Entries.size());
                RectTransform* rect = RectTransformOf(*nested);
                Transform* nestedTransform = TransformOf(*nested);
                const Matrix4x4f localToWorld = nestedTransform != nullptr ? nestedTransform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
                // Leads from the nested canvas's own space through the world into the root's
                // space, in which its bounds are then expressed.
                nested->m_EntryList.m_CanvasMatrix.MultiplyAffine(localToWorld, placeholder.m_Matrix);
                if (rect != nullptr)
                {
                    placeholder.m_LocalBounds = RectBox(rect->GetRect());
                    MinMaxAABB sortingBox;
                    TransformMinMaxAABB(placeholder.m_LocalBounds, placeholder.m_Matrix, sortingBox);
                    // The order counts: SetCanvasBounds takes the sorting box, and then
                    // m_CanvasBounds alone goes back to a default box.
                    placeholder.SetCanvasBounds(sortingBox);
                    placeholder.m_CanvasBounds = MinMaxAABB();
                }
                m_EntryList.m_Entries.push_back(placeholder);
                nested->m_NestedOrder = float(counter++);
            }
            // The subtree is not walked any further, as the nested canvas gathers it in its own
            // UpdateRenderOrder.
            return;
        }
        if (owner == this)
            renderer->AttachToCanvas(this, false);
    }
    for (Transform* child : transform.GetChildren())
        GatherRenderers(*child, counter);
    // Attached a second time after the children, so the pop entry follows the whole subtree: a
    // renderer P with children A and B gives P, A, B and then the pop of P.
    if (renderer != nullptr && renderer->GetHasPopInstruction() && gameObject->IsActiveInHierarchy())
        renderer->AttachToCanvas(this, true);
}

// Numbers the renderers of this canvas and of those nested in it with one running counter. A
// placeholder is an entry without a handle, so a jump in m_EntryIndex shows where a nested canvas
// belongs. With handles at entries 0 and 2, the first gets depth 0, the nested canvas of entry 1
// takes the next numbers, and the handle at entry 2 follows. m_NestedCanvases must be sorted
// before this runs.
void Canvas::AssignAbsoluteDepths(int32_t& counter)
{
    int32_t k = 0;
    size_t nested = 0;
    for (CanvasRenderEntryHandle* handle : m_EntryList.m_Handles)
    {
        if (handle == nullptr)
        {
            // An empty handle slot still stands for one entry, so k has to move past it.
            ++k;
            continue;
        }
        while (k < handle->m_EntryIndex && nested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nested++]->AssignAbsoluteDepths(counter);
            ++k;
        }
        handle->m_AbsoluteDepth = counter++;
        ++k;
    }
    // Nested canvases whose place comes after the last renderer, or that have no placeholder at
    // all.
    while (nested < m_NestedCanvases.size())
        m_NestedCanvases[nested++]->AssignAbsoluteDepths(counter);
}

void Canvas::UpdateRenderOrder()
{
    // Done before the flag is tested, because this canvas may itself be the parent whose order has
    // changed.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch(); dispatch != nullptr && s_CanvasSiblingSystem >= 0)
    {
        dynamic_array<TransformHandle> changed(kMemTempAlloc);
        dispatch->GetChangedTransformHandles(s_CanvasSiblingSystem, changed);
        for (const TransformHandle& handle : changed)
        {
            Transform* transform = TransformOfHandle(handle);
            Canvas* canvas = transform != nullptr ? CanvasOf(*transform) : nullptr;
            if (canvas != nullptr && canvas->m_ParentCanvas != nullptr)
                canvas->m_ParentCanvas->m_EntryList.m_Flags |= CanvasRenderEntryList::kOrderChanged;
        }
    }
    if ((m_EntryList.m_Flags & CanvasRenderEntryList::kOrderChanged) == 0)
        return;
    // The list is built from nothing below, and jobs may still be reading the old entries.
    m_EntryList.ClearEntries(m_BatchData.m_Fence);
    // Without this reset GatherRenderers would take the canvas as already placed and add no
    // placeholder.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_NestedOrder = -1.0f;
    int32_t counter = 0;
    if (Transform* transform = TransformOf(*this))
        GatherRenderers(*transform, counter);
    // Needs the nested orders that gathering has just given out.
    std::sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &NestedCanvasLess);

    // Depths run through the whole tree below the sorting canvas, so one more renderer here shifts
    // those that follow in other canvases. All of them are numbered again from the top.
    Canvas* start = this;
    while (start->m_ParentCanvas != nullptr && !start->m_OverrideSorting)
        start = start->m_ParentCanvas;
    int32_t depth = 0;
    start->AssignAbsoluteDepths(depth);
    // New entries always need new batches, so the order flag is traded for the geometry flag that
    // UpdateBatches tests next.
    m_EntryList.m_Flags = uint16_t((m_EntryList.m_Flags & ~CanvasRenderEntryList::kOrderChanged) | CanvasRenderEntryList::kGeometryChanged);
}

// Joins the box of this canvas's own batches with those of its nested canvases, and keeps the
// result until it is marked dirty. A clean canvas does not ask its nested ones, so a change below
// has to be marked all the way up, as SetBoundsDirtyUpwards does.
const MinMaxAABB& Canvas::GetBounds()
{
    if (m_BoundsDirty)
    {
        m_Bounds = m_BatchData.m_Bounds;
        for (Canvas* nested : m_NestedCanvases)
        {
            const MinMaxAABB& other = nested->GetBounds();
            m_Bounds.m_Min = Vector3f(std::min(m_Bounds.m_Min.x, other.m_Min.x), std::min(m_Bounds.m_Min.y, other.m_Min.y),
                std::min(m_Bounds.m_Min.z, other.m_Min.z));
            m_Bounds.m_Max = Vector3f(std::max(m_Bounds.m_Max.x, other.m_Max.x), std::max(m_Bounds.m_Max.y, other.m_Max.y),
                std::max(m_Bounds.m_Max.z, other.m_Max.z));
        }
        m_BoundsDirty = false;
    }
    return m_Bounds;
}

const MinMaxAABB& Canvas::GetSortingCanvasBounds()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas->GetBounds();
}

float Canvas::GetInheritedAlpha() const
{
    // The walk over canvas groups stops at the parent canvas's transform, and the groups above it
    // come in through the parent's own alpha. This way no group is counted twice.
    const Transform* stop = m_ParentCanvas != nullptr ? TransformOf(*m_ParentCanvas) : nullptr;
    const float factor = m_ParentCanvas != nullptr ? m_ParentCanvas->GetInheritedAlpha() : 1.0f;
    return ComputeCanvasGroupAlpha(TransformOf(*this), stop, factor);
}

// Turns the normalized size into a whole number of canvas units, from the longer side of the
// rectangle. A canvas of 800 by 600 with a normalized size of 0.1 gives 80, and one without a
// RectTransform gives 120.
int32_t ComputeSortingBucketSize(Canvas& canvas)
{
    RectTransform* rect = RectTransformOf(canvas);
    if (rect == nullptr)
        return 120;
    const Rectf r = rect->GetRect();
    const float side = std::fabs(std::max(r.width, r.height)) * canvas.GetSortingBucketNormalizedSize();
    // 2147483520 is the largest float that fits in int32_t; converting anything greater would be
    // undefined.
    const int32_t size = int32_t(std::min(side, 2147483520.0f));
    // An empty rectangle would otherwise give a cell size of 0.
    return std::max(size, 1);
}

// Brings the canvas up to date and schedules its batch jobs, then does the same for its nested
// canvases. The order of the steps matters, since the later ones use the matrices, entries and
// flags that the earlier ones settle. The jobs are not waited for here.
void Canvas::UpdateBatches(bool rebuild)
{
    // Jobs from the last update may still use the entries and batch data, which the steps below
    // change.
    SyncFence(m_BatchData.m_Fence);
    if (rebuild)
        UpdateCanvasRectTransform(true);
    HandleCanvasTransformChanges();
    const float alpha = GetInheritedAlpha();
    CanvasRenderer::ProcessTransformChanges();
    UpdateRenderOrder();
    // Comes after UpdateRenderOrder, which may have built the entry list anew, so that the
    // renderers are synced with the list the jobs will get.
    if (UIManager* manager = GetUIManager())
        manager->SyncDirtyRenderers(*this);
    if ((m_EntryList.m_Flags & CanvasRenderEntryList::kGeometryChanged) != 0)
    {
        CanvasBatchSettings settings;
        settings.m_ScreenSpace = GetRenderMode() != kCanvasWorldSpace;
        settings.m_SortingGridNormalizedSize = GetSortingBucketNormalizedSize();
        settings.m_MinimumCellSize = ComputeSortingBucketSize(*this);
        settings.m_ChannelFlags = m_AdditionalShaderChannelsFlag;
        if (GfxDevice* device = GetGfxDevice())
        {
            // A fully transparent canvas passes no entries, but the call is still made, so it does
            // not keep the batches from when it was visible.
            const int32_t count = alpha > 0.0f ? int32_t(m_EntryList.m_Entries.size()) : 0;
            ScheduleCanvasBatchJobs(*device, m_BatchData, count, m_EntryList.m_Entries.data(), m_EntryList.m_VertexTotal,
                m_EntryList.m_IndexTotal, settings, alpha);
        }
        m_EntryList.m_Flags = uint16_t(m_EntryList.m_Flags & ~CanvasRenderEntryList::kGeometryChanged);
        // Freshly scheduled batches can change the box that GetBounds has cached here and in the
        // ancestors.
        SetBoundsDirtyUpwards();
    }
    // Canvases that override sorting are not in this list; they are held by the manager.
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateBatches(rebuild);
}
