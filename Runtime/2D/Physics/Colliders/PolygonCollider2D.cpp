/*
 * Holds a set of float paths and turns them into solver shapes, or into integer paths for a
 * composite. Both routes pass the same gate, an active GameObject and a first path of at least 3
 * points, and then branch on IsTilingActive: the plain branch uses m_Points directly, the tiled
 * one sends them through BuildTiledIntPaths. RefreshPoints and SetPolygonPath repair non-finite
 * points before they rebuild. The tiling record comes in by message, by transfer, or from the
 * renderer in PostReset.
 */
#include "Runtime/2D/Physics/Colliders/PolygonCollider2D.h"

#include <type_traits>

#include "Runtime/2D/Physics/Colliders/IntegerPaths2D.h"
#include "Runtime/2D/Physics/Colliders/Polygon2DTransfer.h"
#include "Runtime/2D/Physics/Colliders/PolygonPathDecomposition2D.h"
#include "Runtime/2D/Physics/Colliders/SpriteTilingPropertyTransfer.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpritePolygonOutlineTiling.h"
#include "Runtime/2D/Sprites/SpriteReference.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

#include <polyclipping/clipper.hpp>

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(PolygonCollider2D, 60)

namespace
{
constexpr uint32_t kPolygonTilingPropertyMetaFlags = 0x800011;
constexpr uint32_t kPolygonAutoTilingMetaFlags = 0x800000;
// The least points a tiled piece keeps.
constexpr int32_t kPolygonTiledMinimumPoints = 3;
constexpr int32_t kPolygonPrimitiveSides = 5;

Matrix4x4f PolygonIdentity()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}
} // namespace

PolygonCollider2D::PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Points(label)
{
}

PolygonCollider2D::~PolygonCollider2D() = default;

void PolygonCollider2D::InitializeClass()
{
    RegisterFieldRename("PolygonCollider2D", "m_Poly", "m_Points");
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnSpriteTilingPropertyChangeMessage,
        &HandleSpriteTilingPropertyChange, g_OnSpriteTilingPropertyChangeMessage.m_ParameterType);
}

void PolygonCollider2D::HandleSpriteTilingPropertyChange(Object* receiver, int32_t, MessageData* data)
{
    // Missing data becomes a null property, which OnTilingPropertyChange takes as a return to
    // simple drawing.
    const SpriteTilingProperty* property = data != nullptr ? data->GetValue<const SpriteTilingProperty*>() : nullptr;
    // The cast relies on the registration in InitializeClass, which binds this handler to the type
    // record of this class.
    static_cast<PolygonCollider2D*>(receiver)->OnTilingPropertyChange(property);
}

void PolygonCollider2D::Reset()
{
    ResetBase();
    // Only the switch is cleared. The stored tiling record stays, but has no effect while the
    // switch is off, because IsTilingActive needs both.
    ClearAutoTiling();
    m_Points.SetPathCount(0);
}

// The outline is tried first; a missing renderer, a missing sprite or an outline without paths all
// fall through to the pentagon. Neither way rebuilds shapes here, since UpdateFromRenderer stores
// the record without notifying.
void PolygonCollider2D::PostReset()
{
    Super::PostReset();
    GameObject* gameObject = GetGameObjectPtr();
    const SpriteRenderer* renderer = gameObject != nullptr
        ? static_cast<const SpriteRenderer*>(FindComponentOfType(*gameObject, *SpriteRenderer::GetClassTypeRecord()))
        : nullptr;
    if (renderer != nullptr)
        if (const Sprite* sprite = ResolveSpriteReference(renderer->GetSpriteInstanceID()))
        {
            m_Points.GenerateFromSprite(*sprite, Vector2f(0.0f, 0.0f), kOutlineAlphaTolerance, true, kOutlineDetail);
            if (m_Points.GetPathCount() > 0)
            {
                UpdateFromRenderer(*this);
                return;
            }
        }

    float radius = 1.0f;
    Vector2f center(0.0f, 0.0f);
    if (AABB bounds; GetRendererBoundsToFit(bounds))
    {
        // Both radii take the larger extent, so the pentagon is never squashed: extents of (2, 1)
        // give radius 2 on both axes. Zero extents fall back to 1 below, still around the bounds'
        // centre.
        radius = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
        // NaN fails the comparison and takes the unit radius too.
        if (!(radius > 0.0f))
            radius = 1.0f;
        center = Vector2f(bounds.m_Center.x, bounds.m_Center.y);
    }
    m_Points.CreatePrimitive(kPolygonPrimitiveSides, Vector2f(radius, radius), center);
    UpdateFromRenderer(*this);
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Points.RemoveNonFinitePoints();
}

// The order of the calls is the stored layout, so moving one changes the format.
template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping references stops after the base fields: the traits of the tiling record and of the
    // polygon both declare that they hold no references, and the switch is a plain bool.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", kPolygonTilingPropertyMetaFlags);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", kPolygonAutoTilingMetaFlags);
        // Pads after the bool so that the path count of m_Points starts on an aligned offset.
        transfer.Align();
        transfer.Transfer(m_Points, "m_Points");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(PolygonCollider2D)

void PolygonCollider2D::RefreshPoints()
{
    // On the untiled route a single NaN would make TransformAndWeldPath reject the whole path.
    // Turned into (0, 0) it only moves one corner.
    m_Points.RemoveNonFinitePoints();
    RecreateShapes(nullptr);
}

// Without `refresh` the existing shapes still show the old paths until the caller runs
// RefreshPoints.
void PolygonCollider2D::CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& center, bool refresh)
{
    m_Points.CreatePrimitive(sides, scale, center);
    if (refresh)
        RefreshPoints();
}

void PolygonCollider2D::SetPolygonPath(const Polygon2D& polygon)
{
    // A polygon without a path has nothing to give; its missing first path is never read.
    if (polygon.GetPathCount() == 0)
        return;
    // Further paths in `polygon` are ignored.
    m_Points.SetPath(0, polygon.GetPath(0));
    m_Points.RemoveNonFinitePoints();
    RecreateShapes(nullptr);
}

// Looks only at the GameObject, not at the paths; both callers check the first path's point count
// themselves right after.
bool PolygonCollider2D::HasUsablePaths() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool PolygonCollider2D::BuildTiledIntPaths(IntPaths2D& united, const Matrix4x4f& matrix, const Vector2f& offset) const
{
    Polygon2D tiled(kMemTempAlloc);
    JobFence fence;
    SpriteTiling::SchedulePolygonOutline(fence, m_SpriteTilingProperty, kPolygonTiledMinimumPoints, m_Points, tiled,
        kPolygonPathMinimumDistance);
    // The job reads m_Points and fills `tiled`, a local, so it has to finish before the conversion
    // below and before this frame ends.
    SyncFence(fence);
    IntPaths2D pieces;
    ConvertPathsToIntPaths(tiled, matrix, offset, pieces);
    // Overlapping pieces would cancel each other under the odd rule of the decomposition; the
    // union makes them one region first.
    UnitePathsAndClean(pieces, united);
    return !united.empty();
}

bool PolygonCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody)
{
    if (!HasUsablePaths())
        return false;
    // The first path alone decides: with 2 points in path 0 the build stops, even if path 1 has 4.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
    {
        SetErrorState(kCollider2DErrorNothingUsable);
        return false;
    }
    // The decomposition writes the status only when it drops a piece, so the current state is
    // passed in and comes back unchanged otherwise.
    int32_t status = GetErrorState();
    bool built = false;
    if (!IsTilingActive())
    {
        built = DecomposePolygonPaths2D(shapes, m_Points, colliderToBody, m_Offset, status, kPolygonPathMinimumDistance);
    }
    else
    {
        IntPaths2D united;
        // Identity and zero offset keep the union in the collider's own space. The real matrix and
        // offset are applied once, by the decomposition below; passing them here too would apply
        // them twice.
        if (!BuildTiledIntPaths(united, PolygonIdentity(), Vector2f(0.0f, 0.0f)))
        {
            SetErrorState(kCollider2DErrorNothingUsable);
            return false;
        }
        Polygon2D paths(kMemTempAlloc);
        ConvertIntPathsToPaths(united, paths, kIntPathInverseScale);
        built = DecomposePolygonPaths2D(shapes, paths, colliderToBody, m_Offset, status, kPolygonPathMinimumDistance);
    }
    SetErrorState(status);
    return built;
}

// Here the matrix and offset go into the integer conversion itself on both branches, because no
// later step in this method maps the points.
bool PolygonCollider2D::GetCompositePaths(IntPaths2D& paths, const Matrix4x4f& colliderToBody)
{
    if (!HasUsablePaths())
        return false;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
    {
        SetErrorState(kCollider2DErrorNothingUsable);
        return false;
    }
    // Several paths are united by the composite itself, under the even-odd rule.
    if (!IsTilingActive())
        ConvertPathsToIntPaths(m_Points, colliderToBody, m_Offset, paths);
    else
        BuildTiledIntPaths(paths, colliderToBody, m_Offset);
    // Covers both branches, which is why the result of BuildTiledIntPaths, the same emptiness
    // test, is not used.
    return !paths.empty();
}
