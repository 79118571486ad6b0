#pragma once
// The value of every joystick axis: row j (1..16) holds joystick j's axes by column (axis
// number), row 0 the combined row for "any joystick" that the input manager computes each frame.
// A fresh table has 17 rows of 28 columns, all 0. A state snapshot may bring fewer rows or
// columns (never more: the storage is fixed); positions outside the table read as 0 and ignore
// writes. Main thread.
#include <cstdint>

class JoystickAxisTable
{
public:
    static constexpr int32_t kMaxRows = 17;
    static constexpr int32_t kMaxColumns = 28;

    /// 17 rows of 28 zeros.
    JoystickAxisTable();

    int32_t GetRowCount() const { return m_RowCount; }
    /// The columns of a row; 0 for a row outside the table.
    int32_t GetColumnCount(int32_t row) const;
    /// Whether (row, column) lies in the table.
    bool Contains(int32_t row, int32_t column) const;
    /// The stored value; 0 outside the table.
    float Get(int32_t row, int32_t column) const;
    /// Stores the value; nothing happens outside the table.
    void Set(int32_t row, int32_t column, float value);
    /// Every entry of every row becomes 0; the shape stays.
    void ClearValues();
    /// Sets the shape: the row count (at most kMaxRows) and, for rows below it, their column
    /// counts (each at most kMaxColumns). Entries that leave or join the table become 0.
    void SetRowCount(int32_t rows);
    void SetColumnCount(int32_t row, int32_t columns);
    /// Row 0 becomes, column by column, the value of largest magnitude among rows 1.. (the
    /// lower row wins a tie). Nothing happens when the table has no rows.
    void CombineRows();

private:
    int32_t m_RowCount;
    int32_t m_ColumnCounts[kMaxRows];
    float m_Values[kMaxRows][kMaxColumns];
};
