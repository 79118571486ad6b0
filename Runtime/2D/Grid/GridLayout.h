#pragma once
// The abstract layout of a cell grid (class 1742807556): the cell parameters and every conversion
// between cell coordinates, the layout's local space and world space, as virtual operations. Grid
// implements them with its own fields; Tilemap forwards them to the Grid it is attached to.
// Main thread, except that CellToLocalInterpolated and GetBoundsLocal only read the parameters
// and may run in jobs while the main thread waits for them.
#include <cstdint>

#include "Runtime/2D/Grid/Vector3Int.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class GridLayout : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(GridLayout, Behaviour)

public:
    GridLayout(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GridLayout() override;

    // The layout operations, appended after the behaviour's in this order.

    virtual Vector3f GetCellSize() const = 0;
    virtual Vector3f GetCellGap() const = 0;
    virtual int32_t GetCellLayout() const = 0;
    virtual int32_t GetCellSwizzle() const = 0;
    virtual Vector3f CellToLocal(const Vector3Int& cell) const = 0;
    virtual Vector3Int LocalToCell(const Vector3f& local) const = 0;
    virtual Vector3f CellToLocalInterpolated(const Vector3f& cell) const = 0;
    virtual Vector3f LocalToCellInterpolated(const Vector3f& local) const = 0;
    virtual Vector3f CellToWorld(const Vector3Int& cell) const = 0;
    virtual Vector3Int WorldToCell(const Vector3f& world) const = 0;
    virtual Vector3f LocalToWorld(const Vector3f& local) const = 0;
    virtual Vector3f WorldToLocal(const Vector3f& world) const = 0;
    /// The cell's box: centred on its origin corner, half a cell size (gap excluded) each way.
    virtual AABB GetBoundsLocal(const Vector3Int& cell) const = 0;
    /// The box of `size` cells from `origin`, gaps included.
    virtual AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const = 0;
    virtual int32_t GetLayoutCellVertexCount() const = 0;
    /// The corners of one cell in cell units (GetLayoutCellVertexCount of them); null when none.
    virtual const Vector3f* GetLayoutCellVertices() const = 0;
    virtual Vector3f GetLayoutCellCenter() const = 0;
};
