#pragma once
// The cell arithmetic of a grid, over the four layout values a GridLayout reports. The layout
// value selects nothing: every grid converts with rectangular cells, whatever it stores, so one
// process-wide rectangular layout serves all of them. Pure functions, any thread (the tilemap
// renderer's culling jobs call them too).
#include <cstdint>

#include "Runtime/2D/Grid/Vector3Int.h"
#include "Runtime/Math/Vector3.h"

/// The values every conversion reads first, through the GridLayout getters.
struct GridLayoutParameters
{
    Vector3f cellSize;
    Vector3f cellGap;
    int32_t cellLayout = 0;
    int32_t cellSwizzle = 0;
};

/// The only cell layout value.
constexpr int32_t kCellLayoutRectangle = 0;

/// The seven operations of a cell layout; RectangleCellLayout is the one implementation.
class GridCellLayout
{
public:
    virtual ~GridCellLayout() = default;
    /// Cell coordinates to local, unswizzled.
    virtual Vector3f CellToLocal(const GridLayoutParameters& layout, const Vector3f& cell) const = 0;
    /// Local, unswizzled, to interpolated cell coordinates.
    virtual Vector3f LocalToCellInterpolated(const GridLayoutParameters& layout, const Vector3f& local) const = 0;
    /// Interpolated cell coordinates to the integer cell that holds them.
    virtual Vector3Int InterpolatedToCell(const GridLayoutParameters& layout, const Vector3f& cell) const = 0;
    /// A cell-space size at an origin to a local size, unswizzled.
    virtual Vector3f CellSizeToLocal(const GridLayoutParameters& layout, const Vector3f& origin, const Vector3f& size) const = 0;
    virtual int32_t GetCellVertexCount() const = 0;
    /// The corners of one cell in cell units; GetCellVertexCount of them.
    virtual const Vector3f* GetCellVertices() const = 0;
    /// The centre of one cell in cell units.
    virtual Vector3f GetCellCenter() const = 0;
};

/// The layout to use for a layout value: the rectangular one for every value.
const GridCellLayout& GetGridCellLayout(int32_t cellLayout);
