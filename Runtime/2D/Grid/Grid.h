#pragma once
// The grid component (class 156049354): lays a regular cell grid over its GameObject and the
// GameObjects below it. Whenever its dimensions may have changed it sends
// "OnGridDimensionsChanged" to its own GameObject and down its hierarchy, stopping at any child
// that carries an enabled grid of its own (that grid owns the subtree). Main thread, except the
// read-only conversions named in GridLayout.h.
#include <cstdint>

#include "Runtime/2D/Grid/GridCellLayout.h"
#include "Runtime/2D/Grid/GridLayout.h"

class Grid : public GridLayout
{
    QUELT_DECLARE_OBJECT_CLASS(Grid, GridLayout)

public:
    Grid(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Grid() override;

    /// The behaviour's fields, then "m_CellSize", "m_CellGap" ("Vector3f", meta flags 0x800000),
    /// "m_CellLayout" (0x800001) and "m_CellSwizzle" (0x800000), packed.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Size (1, 1, 1), no gap, rectangular, XYZ.
    void Reset() override;
    /// A size or gap with a non-finite component goes back to its default; the layout becomes
    /// rectangular; a swizzle outside 0-5 becomes XYZ.
    void CheckConsistency() override;
    /// Joins or leaves as a behaviour does, then announces the dimensions for mode 0 and for the
    /// activation (0x4) and animation (0x10) bits.
    void ApplyLoadedState(int32_t mode) override;
    /// Stores the flag as a behaviour does and always announces the dimensions.
    void SetEnabled(bool value) override;
    /// The grid is in no update list.
    void AddToManager() override {}
    /// Announces the dimensions: the subtree is no longer shielded by this grid.
    void RemoveFromManager() override;

    Vector3f GetCellSize() const override { return m_CellSize; }
    Vector3f GetCellGap() const override { return m_CellGap; }
    int32_t GetCellLayout() const override { return m_CellLayout; }
    int32_t GetCellSwizzle() const override { return m_CellSwizzle; }
    Vector3f CellToLocal(const Vector3Int& cell) const override;
    Vector3Int LocalToCell(const Vector3f& local) const override;
    Vector3f CellToLocalInterpolated(const Vector3f& cell) const override;
    Vector3f LocalToCellInterpolated(const Vector3f& local) const override;
    Vector3f CellToWorld(const Vector3Int& cell) const override;
    Vector3Int WorldToCell(const Vector3f& world) const override;
    Vector3f LocalToWorld(const Vector3f& local) const override;
    Vector3f WorldToLocal(const Vector3f& world) const override;
    AABB GetBoundsLocal(const Vector3Int& cell) const override;
    AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const override;
    int32_t GetLayoutCellVertexCount() const override;
    const Vector3f* GetLayoutCellVertices() const override;
    Vector3f GetLayoutCellCenter() const override;

    /// Stores and announces; a size with an infinite or NaN component is refused silently.
    void SetCellSize(const Vector3f& size);
    /// Stores and announces; a gap with an infinite or NaN component is refused silently.
    void SetCellGap(const Vector3f& gap);
    /// Stores any value and announces; conversions stay rectangular.
    void SetCellLayout(int32_t layout);
    /// Stores any value and announces; values outside 0-5 convert unswizzled.
    void SetCellSwizzle(int32_t swizzle);

    /// Sends "OnGridDimensionsChanged" to the grid's GameObject and down its hierarchy.
    void SendGridDimensionsChanged();

private:
    /// The four values through the virtual getters, so a subclass supplies its own.
    GridLayoutParameters GetLayoutParameters() const;

    Vector3f m_CellSize = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f m_CellGap;
    int32_t m_CellLayout = kCellLayoutRectangle;
    int32_t m_CellSwizzle = 0;
};
