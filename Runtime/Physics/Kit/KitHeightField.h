#pragma once
// A height field of the kit: a grid of 16-bit heights, rows along the field's x axis and columns
// along z, each sample with two material bytes (the first one's top bit is the tessellation flag).
// The terrain owns it; shapes hold a reference, each scaling the same samples its own way
// (KitGeometry::HeightField). Sample edits never shrink the height bounds, so a shape that is built
// again over edited samples takes them up. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// One sample as the terrain hands it over (4 bytes).
struct KitHeightFieldSample
{
    int16_t height;
    uint8_t materialIndex0;
    uint8_t materialIndex1;
};

/// What a height field is made from: `rows` × `columns` records, `stride` bytes apart, row by row
/// (record (row, column) at (row × columns + column) × stride).
struct KitHeightFieldDesc
{
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t stride = sizeof(KitHeightFieldSample);
    const void* samples = nullptr;
    /// How far the solid reaches below the surface (negative: downwards); kept and answered.
    float thickness = 0.0f;
};

/// The largest grid side the kit takes, so that sample and triangle numbers fit 32 bits.
constexpr uint32_t kKitMaxHeightFieldSide = 16384;

class KitHeightField
{
public:
    /// Null (reported) for fewer than 2 rows or columns, a side above kKitMaxHeightFieldSide, no
    /// samples, a stride below a record or a thickness that is not finite.
    static KitHeightField* Create(const KitHeightFieldDesc& desc);

    void AddReference() { ++m_References; }
    /// Drops one reference; the last frees the field.
    void Release();
    uint32_t GetReferenceCount() const { return m_References; }

    uint32_t GetNbRows() const { return m_Rows; }
    uint32_t GetNbColumns() const { return m_Columns; }
    float GetThickness() const { return m_Thickness; }
    /// The sample at (row, column); a zero sample outside the grid.
    KitHeightFieldSample GetSample(uint32_t row, uint32_t column) const;
    /// The lowest and highest heights the field has held.
    int16_t GetMinHeight() const { return m_MinHeight; }
    int16_t GetMaxHeight() const { return m_MaxHeight; }

    /// Replaces the samples from (row, column) on with `block`'s grid; whatever of the block lies
    /// outside the field is dropped. False (reported, nothing changed) for a block without samples
    /// or with a stride below a record.
    bool ModifySamples(int32_t row, int32_t column, const KitHeightFieldDesc& block);

    // The layer's own bookkeeping. Bullet splits each cell along the other diagonal, so its grid
    // is the kit's turned a quarter about y: Bullet's x runs along the columns and its z along
    // the rows from the last one back, x fastest.
    const int16_t* GetBulletHeights() const { return m_Heights.data(); }
    size_t BulletIndex(uint32_t row, uint32_t column) const { return size_t(m_Rows - 1 - row) * m_Columns + column; }

private:
    KitHeightField();
    ~KitHeightField() = default;
    void Store(uint32_t row, uint32_t column, const KitHeightFieldSample& sample);

    dynamic_array<int16_t> m_Heights;
    dynamic_array<uint16_t> m_Materials;
    uint32_t m_Rows = 0;
    uint32_t m_Columns = 0;
    float m_Thickness = 0.0f;
    int16_t m_MinHeight = 0;
    int16_t m_MaxHeight = 0;
    uint32_t m_References = 1;
};
