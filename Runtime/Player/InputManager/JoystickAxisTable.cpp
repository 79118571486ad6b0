/*
 * Keeps a fixed block of 17 by 28 floats behind a row count and one column count per row, so the
 * shape can change without allocating. Get and Set share one bounds test, and a resize zeroes the
 * entries it cuts off at once, so whatever lies outside the current shape holds 0. CombineRows
 * works in the same storage and overwrites row 0 from the rows after it.
 */
#include "Runtime/Player/InputManager/JoystickAxisTable.h"

#include <cmath>

JoystickAxisTable::JoystickAxisTable() : m_RowCount(kMaxRows), m_Values{}
{
    for (int32_t& columns : m_ColumnCounts)
        columns = kMaxColumns;
}

int32_t JoystickAxisTable::GetColumnCount(int32_t row) const
{
    return row >= 0 && row < m_RowCount ? m_ColumnCounts[row] : 0;
}

bool JoystickAxisTable::Contains(int32_t row, int32_t column) const
{
    return row >= 0 && row < m_RowCount && column >= 0 && column < m_ColumnCounts[row];
}

float JoystickAxisTable::Get(int32_t row, int32_t column) const
{
    return Contains(row, column) ? m_Values[row][column] : 0.0f;
}

void JoystickAxisTable::Set(int32_t row, int32_t column, float value)
{
    if (Contains(row, column))
        m_Values[row][column] = value;
}

void JoystickAxisTable::ClearValues()
{
    for (auto& row : m_Values)
    {
        for (float& value : row)
            value = 0.0f;
    }
}

void JoystickAxisTable::SetRowCount(int32_t rows)
{
    rows = rows < 0 ? 0 : (rows > kMaxRows ? kMaxRows : rows);
    // Rows that leave the table keep no values to reappear with.
    for (int32_t row = rows; row < kMaxRows; ++row)
        SetColumnCount(row, 0);
    // Rows regained later come back with 0 columns: after SetRowCount(2), SetRowCount(5) leaves
    // rows 2 to 4 empty until SetColumnCount widens them.
    m_RowCount = rows;
}

void JoystickAxisTable::SetColumnCount(int32_t row, int32_t columns)
{
    // Tested against the storage, not m_RowCount, because SetRowCount also passes rows that are
    // already outside the table.
    if (row < 0 || row >= kMaxRows)
        return;
    columns = columns < 0 ? 0 : (columns > kMaxColumns ? kMaxColumns : columns);
    for (int32_t column = columns; column < kMaxColumns; ++column)
        m_Values[row][column] = 0.0f;
    m_ColumnCounts[row] = columns;
}

void JoystickAxisTable::CombineRows()
{
    if (m_RowCount == 0)
        return;
    float* combined = m_Values[0];
    for (int32_t column = 0; column < m_ColumnCounts[0]; ++column)
        combined[column] = 0.0f;
    for (int32_t row = 1; row < m_RowCount; ++row)
    {
        const int32_t columns = m_ColumnCounts[row] < m_ColumnCounts[0] ? m_ColumnCounts[row] : m_ColumnCounts[0];
        for (int32_t column = 0; column < columns; ++column)
        {
            // The sign is kept: -0.8 replaces 0.5. A NaN compares false and is passed over.
            if (std::fabs(m_Values[row][column]) > std::fabs(combined[column]))
                combined[column] = m_Values[row][column];
        }
    }
}
