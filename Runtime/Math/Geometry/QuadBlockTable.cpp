/*
 * Gathers one element from lane-form blocks by reading a single column down the rows.
 */
#include "Runtime/Math/Geometry/QuadBlockTable.h"

bool ReadQuadBlockElement(const QuadBlock* table, size_t blockCount, size_t index, QuadBlockElement& element)
{
    // Index 6 is block 1, lane 2.
    const size_t block = index / 4;
    const size_t lane = index % 4;
    if (table == nullptr || block >= blockCount)
        return false;
    for (int row = 0; row < 8; ++row)
        element.values[row] = table[block].rows[row][lane];
    element.flag = table[block].rows[8][lane] != 0;
    return true;
}
