#pragma once
// The grid walk of OccluderGrid.h.
#include <cmath>

namespace Enlighten
{
template <class Visit>
bool VisitOccluderGrid(const OccluderGrid& grid, const float* origin, const float* direction, float tEnd, Visit&& visit)
{
    // The segment clipped to the grid's box.
    float tMin = 0.0f;
    float tMax = tEnd;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(direction[i]) < 1e-30f)
        {
            if (origin[i] < grid.m_Min[i] || origin[i] > grid.m_Max[i])
                return false;
            continue;
        }
        const float t1 = (grid.m_Min[i] - origin[i]) / direction[i];
        const float t2 = (grid.m_Max[i] - origin[i]) / direction[i];
        tMin = std::fmax(tMin, std::fmin(t1, t2));
        tMax = std::fmin(tMax, std::fmax(t1, t2));
        if (tMin > tMax)
            return false;
    }
    int32_t cell[3];
    int32_t step[3];
    float next[3];
    float delta[3];
    for (int i = 0; i < 3; ++i)
    {
        const float entry = origin[i] + direction[i] * tMin;
        int32_t c = int32_t(std::floor((entry - grid.m_Min[i]) / grid.m_CellSize[i]));
        c = c < 0 ? 0 : (c >= int32_t(grid.m_Cells[i]) ? int32_t(grid.m_Cells[i]) - 1 : c);
        cell[i] = c;
        if (direction[i] > 1e-30f)
        {
            step[i] = 1;
            delta[i] = grid.m_CellSize[i] / direction[i];
            next[i] = (grid.m_Min[i] + float(c + 1) * grid.m_CellSize[i] - origin[i]) / direction[i];
        }
        else if (direction[i] < -1e-30f)
        {
            step[i] = -1;
            delta[i] = -grid.m_CellSize[i] / direction[i];
            next[i] = (grid.m_Min[i] + float(c) * grid.m_CellSize[i] - origin[i]) / direction[i];
        }
        else
        {
            step[i] = 0;
            delta[i] = INFINITY;
            next[i] = INFINITY;
        }
    }
    for (;;)
    {
        const uint32_t index = (uint32_t(cell[2]) * grid.m_Cells[1] + uint32_t(cell[1])) * grid.m_Cells[0] + uint32_t(cell[0]);
        for (uint32_t e = grid.m_CellStarts[index]; e < grid.m_CellStarts[index + 1]; ++e)
            if (visit(grid.m_Quads[e]))
                return true;
        const int axis = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
        if (!(next[axis] <= tMax))
            return false;
        cell[axis] += step[axis];
        if (cell[axis] < 0 || cell[axis] >= int32_t(grid.m_Cells[axis]))
            return false;
        next[axis] += delta[axis];
    }
}
} // namespace Enlighten
