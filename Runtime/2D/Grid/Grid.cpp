/*
 * Turns positions between world, local and cell space for one grid and tells the objects below it
 * when the result may have changed. Going towards cells, a world point passes through the
 * Transform, the inverse swizzle and then the cell layout's arithmetic; the way back runs the same
 * steps in reverse. The four layout values are read afresh for each conversion, so nothing has to
 * be invalidated after a change. The setters store first and announce afterwards, so a receiver
 * that converts inside its message handler already gets the new values.
 */
#include "Runtime/2D/Grid/Grid.h"

#include <cmath>

#include "Runtime/2D/Grid/CellSwizzle.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

// The grid module's registration registers the class (GridModule.cpp).
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Grid, 156049354)

namespace
{
bool IsFiniteCellVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector3f MultiplyCellVectors(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Depth first under `transform`: a child with an enabled grid of its own owns its subtree.
void SendGridDimensionsChangedBelow(const Transform& transform)
{
    for (Transform* child : transform.GetChildren())
    {
        GameObject* gameObject = child->GetGameObjectPtr();
        // A child without a GameObject ends the walk for its whole branch, because the recursive
        // call below is skipped too.
        if (gameObject == nullptr)
            continue;
        const Component* grid = FindComponentOfType(*gameObject, *Grid::GetClassTypeRecord());
        // A disabled grid does not shield its subtree, so the objects under it still hear from the
        // grid above.
        if (grid != nullptr && grid->GetEnabled())
            continue;
        MessageData data;
        gameObject->SendMessageToComponents(g_OnGridDimensionsChangedMessage, data);
        SendGridDimensionsChangedBelow(*child);
    }
}
} // namespace

Grid::Grid(MemLabelIdentifier label, ObjectCreationMode mode) : GridLayout(label, mode)
{
}

Grid::~Grid() = default;

void Grid::Reset()
{
    Super::Reset();
    m_CellSize = Vector3f(1.0f, 1.0f, 1.0f);
    m_CellGap = Vector3f(0.0f, 0.0f, 0.0f);
    m_CellLayout = kCellLayoutRectangle;
    m_CellSwizzle = 0;
}

void Grid::CheckConsistency()
{
    // Repairs the stored fields directly and sends no message itself; callers that need one, such
    // as ApplyLoadedState, announce separately.
    Super::CheckConsistency();
    if (!IsFiniteCellVector(m_CellSize))
        m_CellSize = Vector3f(1.0f, 1.0f, 1.0f);
    if (!IsFiniteCellVector(m_CellGap))
        m_CellGap = Vector3f(0.0f, 0.0f, 0.0f);
    m_CellLayout = kCellLayoutRectangle;
    // Compared unsigned, so negative values are reset too.
    if (uint32_t(m_CellSwizzle) > uint32_t(kCellSwizzleZYX))
        m_CellSwizzle = 0;
}

void Grid::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // Mode 0x4, 0x10 or 0x14 announces, as does 0; a mode with only other bits, such as 0x1, does
    // not.
    if (mode == 0 || (mode & (0x4 | 0x10)) != 0)
        SendGridDimensionsChanged();
}

void Grid::SetEnabled(bool value)
{
    Super::SetEnabled(value);
    SendGridDimensionsChanged();
}

void Grid::RemoveFromManager()
{
    SendGridDimensionsChanged();
}

GridLayoutParameters Grid::GetLayoutParameters() const
{
    // The order must match the struct's fields: layout and swizzle are both int32_t, so swapping
    // them would still compile.
    return GridLayoutParameters{GetCellSize(), GetCellGap(), GetCellLayout(), GetCellSwizzle()};
}

Vector3f Grid::CellToLocal(const Vector3Int& cell) const
{
    return CellToLocalInterpolated(CellToVector3f(cell));
}

Vector3Int Grid::LocalToCell(const Vector3f& local) const
{
    const GridLayoutParameters layout = GetLayoutParameters();
    const GridCellLayout& cells = GetGridCellLayout(layout.cellLayout);
    // The swizzle is undone before dividing, because size and gap are in cell axis order. With
    // YZX, size (1, 2, 3) and no gap, local (2, 3, 1) becomes (1, 2, 3) and then cell (1, 1, 1).
    return cells.InterpolatedToCell(layout, cells.LocalToCellInterpolated(layout, InverseSwizzle(layout.cellSwizzle, local)));
}

Vector3f Grid::CellToLocalInterpolated(const Vector3f& cell) const
{
    const GridLayoutParameters layout = GetLayoutParameters();
    return Swizzle(layout.cellSwizzle, GetGridCellLayout(layout.cellLayout).CellToLocal(layout, cell));
}

Vector3f Grid::LocalToCellInterpolated(const Vector3f& local) const
{
    const GridLayoutParameters layout = GetLayoutParameters();
    return GetGridCellLayout(layout.cellLayout).LocalToCellInterpolated(layout, InverseSwizzle(layout.cellSwizzle, local));
}

Vector3f Grid::CellToWorld(const Vector3Int& cell) const
{
    return LocalToWorld(CellToLocal(cell));
}

Vector3Int Grid::WorldToCell(const Vector3f& world) const
{
    return LocalToCell(WorldToLocal(world));
}

Vector3f Grid::LocalToWorld(const Vector3f& local) const
{
    const Transform* transform = GetTransformOfObject(this);
    // Without a Transform, local and world space coincide; WorldToLocal does the same, so round
    // trips still agree.
    return transform != nullptr ? transform->TransformPoint(local) : local;
}

Vector3f Grid::WorldToLocal(const Vector3f& world) const
{
    const Transform* transform = GetTransformOfObject(this);
    return transform != nullptr ? transform->InverseTransformPoint(world) : world;
}

AABB Grid::GetBoundsLocal(const Vector3Int& cell) const
{
    const GridLayoutParameters layout = GetLayoutParameters();
    const GridCellLayout& cells = GetGridCellLayout(layout.cellLayout);
    const Vector3f center = Swizzle(layout.cellSwizzle, cells.CellToLocal(layout, CellToVector3f(cell)));
    // Only the cell size counts here; the gap is left out, unlike in the overload below.
    const Vector3f halfSize = MultiplyCellVectors(layout.cellSize, Vector3f(0.5f, 0.5f, 0.5f));
    return AABB(center, Swizzle(layout.cellSwizzle, halfSize));
}

AABB Grid::GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const
{
    const GridLayoutParameters layout = GetLayoutParameters();
    const GridCellLayout& cells = GetGridCellLayout(layout.cellLayout);
    // The size is scaled by cell size plus gap: 2 cells of size 1 and gap 0.5 give a half size of
    // 1.5, and from origin 0 the box spans 0 to 3, trailing gap included.
    const Vector3f halfSize = MultiplyCellVectors(cells.CellSizeToLocal(layout, origin, size), Vector3f(0.5f, 0.5f, 0.5f));
    const Vector3f middle(origin.x + 0.5f * size.x, origin.y + 0.5f * size.y, origin.z + 0.5f * size.z);
    return AABB(Swizzle(layout.cellSwizzle, cells.CellToLocal(layout, middle)), Swizzle(layout.cellSwizzle, halfSize));
}

int32_t Grid::GetLayoutCellVertexCount() const
{
    return GetGridCellLayout(GetCellLayout()).GetCellVertexCount();
}

const Vector3f* Grid::GetLayoutCellVertices() const
{
    return GetGridCellLayout(GetCellLayout()).GetCellVertices();
}

Vector3f Grid::GetLayoutCellCenter() const
{
    return GetGridCellLayout(GetCellLayout()).GetCellCenter();
}

void Grid::SetCellSize(const Vector3f& size)
{
    if (!IsFiniteCellVector(size))
        return;
    m_CellSize = size;
    // There is no comparison with the old value, so storing the same size again still walks the
    // hierarchy.
    SendGridDimensionsChanged();
}

void Grid::SetCellGap(const Vector3f& gap)
{
    if (!IsFiniteCellVector(gap))
        return;
    m_CellGap = gap;
    SendGridDimensionsChanged();
}

void Grid::SetCellLayout(int32_t layout)
{
    m_CellLayout = layout;
    SendGridDimensionsChanged();
}

void Grid::SetCellSwizzle(int32_t swizzle)
{
    // An unchecked value such as 7 stays until CheckConsistency resets it; both swizzle directions
    // treat it as the identity, so conversions remain inverses.
    m_CellSwizzle = swizzle;
    SendGridDimensionsChanged();
}

void Grid::SendGridDimensionsChanged()
{
    MessageData data;
    // The grid's own GameObject is told first, whether or not this grid is enabled, which lets
    // disabling it reach the subtree as well.
    SendMessage(g_OnGridDimensionsChangedMessage, data);
    if (const Transform* transform = GetTransformOfObject(this))
        SendGridDimensionsChangedBelow(*transform);
}
