/*
 * Turns five layout pairs and the parent's rectangle into a local x and y and a rectangle around
 * the pivot. CalculateRectInParentSpace does the arithmetic, RecalculateLocalPositionAndRect
 * stores the results and reports what changed, and UpdateRectTransform passes the change on to
 * children and message handlers. Setters, loading and a new parent go through UpdateRectTransform,
 * while GetRect runs it quietly and only when rectDirty is set. In the other direction,
 * OnTransformChanged turns a position moved from outside back into an anchored position.
 */
#include "Runtime/Objects/RectTransform/RectTransform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageParameterTypes.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/RectTransform/RectTransformLocalZBinding.h"
#include "Runtime/Objects/RectTransform/SpriteServices.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Transform/TransformChangeFlags.h"
#include "Runtime/Objects/Transform/TransformParenting.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(RectTransform, 224, &RectTransform::InitializeClass, nullptr,
    &RectTransform::CleanupClass)

namespace
{
constexpr PersistentTypeID kSpriteRendererClassID = 212;
/// The global manager slot of the scripting manager.
constexpr int32_t kScriptingManagerSlot = 5;
/// The meta flag of each of the five layout nodes in a type tree.
constexpr uint32_t kLayoutFieldMetaFlag = 0x200000;
/// The change flag with which the anchored position follows a moved local position without a
/// new update.
constexpr uint32_t kTransformChangedByLayout = 0x20;
/// ApplyLoadedState modes in which the update sends nothing: any of these bits, as after an
/// activation (8) or after creation, adding or cloning (4).
constexpr int32_t kQuietLoadedStateModes = 0xD;

const Vector2f kCentre(0.5f, 0.5f);
const Vector2f kDefaultSizeDelta(100.0f, 100.0f);
const Vector2f kSpritelessSizeDelta(1.0f, 1.0f);

// Shared by the whole class: InitializeClass creates it once, and CleanupClass destroys it and
// resets it to null.
RectTransformLocalZBinding* s_LocalZBinding = nullptr;

// The cast is unchecked and relies on the handler being registered for the RectTransform record.
// The change flags travel as an int32_t, matching the parameter type given at registration, and
// become a bit mask again here.
void HandleTransformChanged(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    static_cast<RectTransform*>(receiver)->OnTransformChanged(uint32_t(data->GetValue<int32_t>()));
}

// Null and a plain Transform both give null. A plain Transform thus ends the layout chain: as a
// parent it offers no rectangle, and as a child it is skipped together with everything below it.
RectTransform* RectTransformOrNull(Transform* transform)
{
    return transform != nullptr && transform->IsDerivedFrom(*RectTransform::GetClassTypeRecord())
        ? static_cast<RectTransform*>(transform)
        : nullptr;
}

bool IsFinite(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}
} // namespace

bool AlmostEqualUlps(float a, float b, int32_t maxUlps)
{
    // For floats of the same sign, neighbouring values have neighbouring bit patterns, so the
    // integer difference counts the representable steps between them. Near 100 a step is about
    // 0.0000076, so the default of 10 accepts roughly 0.000076; near zero the tolerance shrinks
    // with the values.
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    // Bit patterns of opposite sign lie far apart even for 0 and -0, so this case needs the
    // ordinary comparison.
    if ((ia < 0) != (ib < 0))
        return a == b;
    const int64_t difference = int64_t(ia) - int64_t(ib);
    return (difference < 0 ? -difference : difference) <= maxUlps;
}

bool AlmostEqualUlps(const Vector2f& a, const Vector2f& b, int32_t maxUlps)
{
    return AlmostEqualUlps(a.x, b.x, maxUlps) && AlmostEqualUlps(a.y, b.y, maxUlps);
}

bool IsScriptingManagerPresent()
{
    return IsGlobalManagerSlotSet(kScriptingManagerSlot);
}

// Starting dirty matters because the rectangle is still empty: the first GetRect computes it
// instead of returning zeros.
RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Transform(label, mode)
    , cachedRect(0.0f, 0.0f, 0.0f, 0.0f)
    , m_AnchorMin(kCentre)
    , m_AnchorMax(kCentre)
    , m_AnchoredPosition(0.0f, 0.0f)
    , m_SizeDelta(kDefaultSizeDelta)
    , m_Pivot(kCentre)
    , rectDirty(true)
{
}

RectTransform::~RectTransform() = default;

void RectTransform::InitializeClass()
{
    RegisterFieldRename("RectTransform", "m_Position", "m_AnchoredPosition");
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnTransformChangedMessage,
        &HandleTransformChanged, MessageParameterType(kIntParameterID));
    // The binding lives as long as the class; without an animation module the slot's stand-in
    // ignores it.
    if (s_LocalZBinding == nullptr)
        s_LocalZBinding = CreateRectTransformLocalZBinding();
    GetAnimationModuleInterface().RegisterCustomFloatPropertyBinding(*GetClassTypeRecord(),
        RectTransformLocalZBinding::kBindingIdentifier, s_LocalZBinding);
}

void RectTransform::CleanupClass()
{
    if (s_LocalZBinding == nullptr)
        return;
    // The module must forget the binding before it goes, or it keeps a dangling pointer.
    GetAnimationModuleInterface().UnregisterCustomFloatPropertyBinding(*GetClassTypeRecord(),
        RectTransformLocalZBinding::kBindingIdentifier);
    DestroyRectTransformLocalZBinding(s_LocalZBinding);
    s_LocalZBinding = nullptr;
}

void RectTransform::ApplyLoadedState(int32_t mode)
{
    Transform::ApplyLoadedState(mode);
    // Mode 2 has none of the quiet bits and sends messages; mode 4 has one and updates in silence.
    // The layout is recomputed either way.
    const bool send = (mode & kQuietLoadedStateModes) == 0;
    UpdateRectTransform(send);
    if (send && IsScriptingManagerPresent())
        SendReapplyDrivenProperties();
}

// Leaves the anchored position alone because OnReplacedTransform must keep the one already stored;
// Reset zeroes it separately.
void RectTransform::SetLayoutDefaultsKeepingPosition()
{
    m_AnchorMin = kCentre;
    m_AnchorMax = kCentre;
    m_Pivot = kCentre;
    m_SizeDelta = kDefaultSizeDelta;
    rectDirty = true;
}

void RectTransform::Reset()
{
    Transform::Reset();
    SetLayoutDefaultsKeepingPosition();
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
}

void RectTransform::OnReplacedTransform()
{
    SetLayoutDefaultsKeepingPosition();
    PostReset();
}

void RectTransform::PostReset()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const TypeRecord* rendererType = GetClassCatalogueRecord(kSpriteRendererClassID);
    if (gameObject == nullptr || rendererType == nullptr)
        return;
    const Component* renderer = FindComponentOfType(*gameObject, *rendererType);
    if (renderer == nullptr)
        return;

    const int32_t spriteID = GetSpriteRendererSpriteID(*renderer);
    const Object* sprite = spriteID != 0 ? ResolveInstanceID(spriteID) : nullptr;
    SpriteGeometry geometry;
    // Without usable sprite geometry the size becomes (1, 1) and the pivot stays as it was.
    if (sprite == nullptr || !GetSpriteGeometry(*sprite, geometry))
    {
        if (StoreUnlessNearlyEqual(m_SizeDelta, kSpritelessSizeDelta))
            UpdateRectTransform(true);
        return;
    }

    // Pixels become local units: a sprite 200 pixels wide at 100 pixels per unit gives a width of
    // 2.
    const Vector2f size = Vector2f(geometry.rect.width, geometry.rect.height) / geometry.pixelsPerUnit;
    // Sprite data comes from files: a size that is not a number (no pixels per unit) would spread
    // through every rectangle below, so such a sprite leaves the layout as it is.
    if (!IsFinite(size))
        return;
    if (StoreUnlessNearlyEqual(m_SizeDelta, size))
        UpdateRectTransform(true);
    // Either side being zero would make the pivot division below meaningless, so the pivot is
    // kept.
    if (size.x == 0.0f || size.y == 0.0f)
        return;
    const Vector3f minimum = geometry.boundsCenter - geometry.boundsExtent;
    // The sprite's origin, as a fraction of its size from the lower-left bound, becomes the pivot.
    // With a centre of 0.5, an extent of 1 and a size of 2, the minimum is -0.5 and the pivot
    // 0.25.
    const Vector2f pivot(-minimum.x / size.x, -minimum.y / size.y);
    if (IsFinite(pivot) && StoreUnlessNearlyEqual(m_Pivot, pivot))
        UpdateRectTransform(true);
}

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferWithNodeFlag(transfer, m_AnchorMin, "m_AnchorMin", kLayoutFieldMetaFlag);
    TransferWithNodeFlag(transfer, m_AnchorMax, "m_AnchorMax", kLayoutFieldMetaFlag);
    TransferWithNodeFlag(transfer, m_AnchoredPosition, "m_AnchoredPosition", kLayoutFieldMetaFlag);
    TransferWithNodeFlag(transfer, m_SizeDelta, "m_SizeDelta", kLayoutFieldMetaFlag);
    TransferWithNodeFlag(transfer, m_Pivot, "m_Pivot", kLayoutFieldMetaFlag);
    // Fields read here bypass the setters, so nothing has been recomputed yet. Writing transfers
    // leave the flag untouched.
    if constexpr (TransferFunction::kIsReading)
        rectDirty = true;
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(RectTransform)

void RectTransform::Deactivate(int32_t deactivationMode)
{
    Transform::Deactivate(deactivationMode);
    if (deactivationMode == 1)
    {
        MessageData data;
        BroadcastMessageToChildren(g_OnRectTransformRemovedMessage, data);
    }
    // Unlike ApplyLoadedState, no mode is quiet here.
    if (IsScriptingManagerPresent())
        SendReapplyDrivenProperties();
}

Rectf RectTransform::GetRect()
{
    if (rectDirty)
        UpdateRectTransform(false);
    return cachedRect;
}

// Setters update only on true, which spares the children and handlers a pass when nothing really
// moved. One differing component is enough to store both.
bool RectTransform::StoreUnlessNearlyEqual(Vector2f& field, const Vector2f& value)
{
    if (AlmostEqualUlps(field, value))
        return false;
    field = value;
    return true;
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    if (StoreUnlessNearlyEqual(m_AnchorMin, value))
        UpdateRectTransform(true);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    if (StoreUnlessNearlyEqual(m_AnchorMax, value))
        UpdateRectTransform(true);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    if (StoreUnlessNearlyEqual(m_AnchoredPosition, value))
        UpdateRectTransform(true);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    if (StoreUnlessNearlyEqual(m_SizeDelta, value))
        UpdateRectTransform(true);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    if (StoreUnlessNearlyEqual(m_Pivot, value))
        UpdateRectTransform(true);
}

void RectTransform::CalculateRectInParentSpace(Vector2f& corner, Vector2f& size)
{
    Rectf parent(0.0f, 0.0f, 0.0f, 0.0f);
    // GetRect brings a dirty parent up to date first, and that parent does the same with its own,
    // so the pass climbs until it meets a clean rectangle.
    if (RectTransform* father = RectTransformOrNull(GetParent()))
        parent = father->GetRect();
    const Vector2f anchorMinPoint(m_AnchorMin.x * parent.width + parent.x, m_AnchorMin.y * parent.height + parent.y);
    const Vector2f anchorMaxPoint(m_AnchorMax.x * parent.width + parent.x, m_AnchorMax.y * parent.height + parent.y);
    // The size delta adds to the anchor span. With a parent from x -200 and 400 wide, anchors 0
    // and 1, a delta of -20, pivot 0.5 and anchored position 0, the width is 380 and the corner
    // lies at -200 + 0 + 10 = -190.
    size = anchorMaxPoint - anchorMinPoint + m_SizeDelta;
    corner = anchorMinPoint + m_AnchoredPosition - Scale(m_SizeDelta, m_Pivot);
}

uint32_t RectTransform::RecalculateLocalPositionAndRect()
{
    Vector2f corner;
    Vector2f size;
    CalculateRectInParentSpace(corner, size);
    // The size delta cancels out here: the pivot point is the lower anchor point plus the anchored
    // position plus the pivot's share of the anchor span. Resizing through the delta therefore
    // does not move the local position.
    const Vector2f pivotPoint = corner + Scale(size, m_Pivot);

    uint32_t changed = 0;
    const Vector3f local = GetLocalPosition();
    // Exact comparison: a NaN always differs and is written again.
    if (!(local.x == pivotPoint.x) || !(local.y == pivotPoint.y))
    {
        // Layout owns only x and y; the local z passes through unchanged.
        WriteLocalPosition(Vector3f(pivotPoint.x, pivotPoint.y, local.z), 0);
        QueueForDispatch();
        changed |= kLocalPositionChanged;
    }
    // The pivot is the origin of this rectangle: size 100 with pivot 0.5 gives a lower edge of
    // -50. The anchored position plays no part, so moving alone never changes it.
    const Rectf rect(-size.x * m_Pivot.x, -size.y * m_Pivot.y, size.x, size.y);
    if (rect != cachedRect)
    {
        cachedRect = rect;
        changed |= kRectChanged;
    }
    // Must be cleared before children update, since each of them reads this rectangle through
    // GetRect and would otherwise start this update again.
    rectDirty = false;
    return changed;
}

uint32_t RectTransform::UpdateRectTransform(bool sendMessages)
{
    const uint32_t changed = RecalculateLocalPositionAndRect();
    // The messages may reach a script that destroys this transform or a child: after each one,
    // this transform and its children are looked up again.
    const int32_t selfID = GetInstanceID();
    if ((changed & kLocalPositionChanged) != 0 && sendMessages)
    {
        // The loaded-state bit makes OnTransformChanged ignore this announcement, so the layout's
        // own write is not taken for an outside move.
        SendTransformChanged(kTransformPositionChanged | kTransformLoadedStateApplied);
        if (FindLiveTransform(selfID) != this)
            return changed;
    }
    // A move alone stops here: children are laid out in this rectangle's space, which has not
    // changed.
    if ((changed & kRectChanged) != 0)
    {
        // Children are updated even when messages are off. The size is read again on each pass
        // because handlers may alter the list.
        for (size_t i = 0; i < GetChildren().size(); ++i)
        {
            if (RectTransform* child = RectTransformOrNull(GetChildren()[i]))
                child->UpdateRectTransform(sendMessages);
            if (FindLiveTransform(selfID) != this)
                return changed;
        }
        if (sendMessages)
        {
            MessageData data;
            SendMessage(g_OnRectTransformDimensionsChangeMessage, data);
        }
    }
    return changed;
}

void RectTransform::GetSizeAndPosition(Vector3f& worldPosition, Vector2f& size)
{
    // The pending update can rewrite the local position, so it has to come before the world
    // position is read.
    if (rectDirty)
        UpdateRectTransform(false);
    size = Vector2f(cachedRect.width, cachedRect.height);
    worldPosition = GetPosition();
}

void RectTransform::RestoreSizeAndPosition(const Vector3f& savedPosition, const Vector2f& savedSize,
    bool sendMessages)
{
    Vector2f corner;
    Vector2f size;
    CalculateRectInParentSpace(corner, size);
    // Corrects the delta by the size error. If the new anchors span 200 and the delta is 100, the
    // size is 300; for a saved size of 100 the delta becomes -100, and 200 - 100 restores it.
    m_SizeDelta += savedSize - size;
    // Writes the position that the new parent yields, so the offset below measures what is still
    // missing.
    RecalculateLocalPositionAndRect();

    const Vector3f d = savedPosition - GetPosition();
    // The anchored position lives in the parent's space. A root's parent space is the world: its
    // own rotation and scale (which a kept world pose carries over from the old parent) do not
    // apply to it, so the world offset is taken as it is.
    if (const Transform* parent = GetParent())
    {
        // Only the rotation and scale part is applied, since d is an offset and not a point; the
        // translation column would shift it wrongly. Under an unrotated parent scaled by 2, a
        // world offset of 10 becomes 5.
        const Matrix4x4f m = parent->GetWorldToLocalMatrix();
        m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
        m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    }
    else
    {
        m_AnchoredPosition.x += d.x;
        m_AnchoredPosition.y += d.y;
    }
    UpdateRectTransform(sendMessages);
}

void RectTransform::OnTransformChanged(uint32_t flags)
{
    // Tested first: under a new parent the layout fields win, and the local position is derived
    // from them again.
    if ((flags & kTransformParentChanged) != 0)
    {
        UpdateRectTransform(true);
        return;
    }
    if ((flags & kTransformPositionChanged) == 0 ||
        (flags & (kTransformLoadedStateApplied | kTransformSiblingOrderChanged)) != 0)
        return;

    Vector2f corner;
    Vector2f size;
    CalculateRectInParentSpace(corner, size);
    const Vector2f pivotPoint = corner + Scale(size, m_Pivot);
    const Vector3f local = GetLocalPosition();
    // Subtracting the pivot point removes the old anchored position and leaves the offset from the
    // anchors. With an anchored x of 10, a pivot point at 40 and a local x moved to 55, the result
    // is 55 + 10 - 40 = 25, which places the pivot at 55 again.
    const Vector2f anchored = Vector2f(local.x, local.y) + m_AnchoredPosition - pivotPoint;
    if ((flags & kTransformChangedByLayout) != 0)
    {
        // Stored without tolerance or update; the cached rectangle stays valid because it does not
        // depend on this value.
        m_AnchoredPosition = anchored;
        return;
    }
    if (StoreUnlessNearlyEqual(m_AnchoredPosition, anchored))
        UpdateRectTransform(true);
}

void RectTransform::SendReapplyDrivenProperties()
{
    SendReapplyDrivenPropertiesToScripts(*this);
}
