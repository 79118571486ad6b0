#include "Runtime/2D/Grid/GridCellLayout.h"

#include <cmath>
#include <cstdint>

namespace
{
// A step (size + gap) this close to zero maps the whole axis to cell 0 rather than dividing by it.
constexpr float kMinimumCellStep = 0.0001f;
// Points just below a cell boundary (in cell units) count as the next cell, so that a position
// built from cell coordinates by float arithmetic lands in the cell it came from.
constexpr float kCellBoundaryBias = 0.0001f;

Vector3f CellStep(const GridLayoutParameters& layout)
{
    return Vector3f(layout.cellSize.x + layout.cellGap.x, layout.cellSize.y + layout.cellGap.y,
        layout.cellSize.z + layout.cellGap.z);
}

float ReciprocalOrZero(float step)
{
    return std::fabs(step) < kMinimumCellStep ? 0.0f : 1.0f / step;
}

// floor(c + bias) as a cell coordinate; a value beyond the int32 range (or NaN, from a scripted
// position) saturates instead of overflowing the conversion.
int32_t FloorToCell(float c)
{
    // The bias is added in float, as every other step of the conversion is.
    const float biased = c + kCellBoundaryBias;
    const double value = std::floor(double(biased));
    if (!(value >= double(INT32_MIN)))
        return std::isnan(value) ? 0 : INT32_MIN;
    if (value > double(INT32_MAX))
        return INT32_MAX;
    return int32_t(value);
}

class RectangleCellLayout final : public GridCellLayout
{
public:
    Vector3f CellToLocal(const GridLayoutParameters& layout, const Vector3f& cell) const override
    {
        const Vector3f step = CellStep(layout);
        return Vector3f(step.x * cell.x, step.y * cell.y, step.z * cell.z);
    }
    Vector3f LocalToCellInterpolated(const GridLayoutParameters& layout, const Vector3f& local) const override
    {
        const Vector3f step = CellStep(layout);
        return Vector3f(local.x * ReciprocalOrZero(step.x), local.y * ReciprocalOrZero(step.y),
            local.z * ReciprocalOrZero(step.z));
    }
    Vector3Int InterpolatedToCell(const GridLayoutParameters&, const Vector3f& cell) const override
    {
        return Vector3Int(FloorToCell(cell.x), FloorToCell(cell.y), FloorToCell(cell.z));
    }
    Vector3f CellSizeToLocal(const GridLayoutParameters& layout, const Vector3f&, const Vector3f& size) const override
    {
        return CellToLocal(layout, size);
    }
    int32_t GetCellVertexCount() const override { return 4; }
    const Vector3f* GetCellVertices() const override { return kCorners; }
    Vector3f GetCellCenter() const override { return Vector3f(0.5f, 0.5f, 0.5f); }

private:
    static constexpr Vector3f kCorners[4] = {
        Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)};
};

const RectangleCellLayout s_RectangleCellLayout;
} // namespace

const GridCellLayout& GetGridCellLayout(int32_t)
{
    return s_RectangleCellLayout;
}
