// The alpha outline tracer. Pipeline: threshold and dilate the alpha into a mask, set the pixel
// corners of the mask in a corner grid, then repeatedly take the first set corner, walk the boundary
// through it with an 8-neighbour walk, and erase everything the walk encloses by parity toggling, so
// that a hole inside a region reappears as a set region of its own and is traced next. Whether a trace
// is an outer boundary or a hole is read from the untouched reference grid: a hole's start corner is
// clear there.
#include "Runtime/Math/Polygons/OutlineBuilder.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Polygons/OutlineDirections.h"

OutlineBuilder::OutlineBuilder() : m_ReferenceGrid(kMemDefault), m_TraceGrid(kMemDefault)
{
}

void OutlineBuilder::BuildGrids(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
                                uint32_t dilation)
{
    m_Outlines.clear();
    BuildCornerGrid(m_ReferenceGrid, pixels, width, height, alphaThreshold, dilation);
    BuildCornerGrid(m_TraceGrid, pixels, width, height, alphaThreshold, dilation);
}

bool OutlineBuilder::NextBoundaryPoint(const Vector2f& previous, const Vector2f& current, Vector2f& next) const
{
    const int32_t sx = OutlineSign(previous.x - current.x);
    const int32_t sy = OutlineSign(previous.y - current.y);
    const int32_t code = OutlineDirectionCode(sx, sy);
    if (code >= 0)
    {
        // Sweep the neighbours starting just after the one we came from, so the walk hugs the region.
        const int32_t start = (code + 1) % 8;
        const int32_t cx = static_cast<int32_t>(current.x);
        const int32_t cy = static_cast<int32_t>(current.y);
        for (int32_t k = 0; k < 8; ++k)
        {
            const int32_t* step = kOutlineDirections[(start + k) % 8];
            const int32_t x = cx + step[0];
            const int32_t y = cy + step[1];
            if (m_TraceGrid.Get(x, y))
            {
                next = Vector2f(static_cast<float>(x), static_cast<float>(y));
                return true;
            }
        }
    }
    next = Vector2f(-1.0f, -1.0f);
    return false;
}

bool OutlineBuilder::EraseOutline(const OutlineVertexList& vertices)
{
    if (vertices.empty())
        return false;
    // Every row the boundary crosses toggles the span between the crossing and a fixed column x0; the
    // spans of one closed boundary cancel outside it and leave its inside flipped once, so its region
    // clears while a hole inside (clear before) becomes set.
    const int32_t x0 = static_cast<int32_t>(vertices.front().x);
    float previousRow = vertices.back().y;
    const size_t count = vertices.size();
    auto toggleSpan = [this, x0](int32_t k, int32_t row) {
        for (int32_t x = std::min(k, x0); x < std::max(k, x0); ++x)
            m_TraceGrid.Toggle(x, row);
    };
    size_t first = 0;
    while (first < count)
    {
        const float runRow = vertices[first].y;
        size_t representative = first;
        size_t last = first;
        while (last + 1 < count && vertices[last + 1].y == runRow)
        {
            ++last;
            const float x = vertices[last].x;
            const float representativeX = vertices[representative].x;
            if ((x > representativeX && runRow > previousRow) || (x < representativeX && runRow < previousRow))
                representative = last;
        }
        const int32_t k = static_cast<int32_t>(vertices[representative].x);
        const int32_t row = static_cast<int32_t>(runRow);
        toggleSpan(k, row);
        // A boundary that touches this row and turns back crosses it twice.
        if (last + 1 < count && runRow != previousRow && vertices[last + 1].y == previousRow)
            toggleSpan(k, row);
        previousRow = runRow;
        first = last + 1;
    }
    for (const OutlineVertex& vertex : vertices)
        m_TraceGrid.Clear(static_cast<int32_t>(vertex.x), static_cast<int32_t>(vertex.y));
    return true;
}

bool OutlineBuilder::TraceNextOutline(OutlineVertexList& vertices, int32_t& sign, float& area)
{
    const int32_t gridWidth = m_TraceGrid.GetWidth();
    // A boundary walk enters each corner at most once from each of its eight neighbours; a walk longer
    // than that is going round in circles and is cut off.
    const size_t maxSteps = m_TraceGrid.GetBitCount() * 8 + 8;
    for (;;)
    {
        vertices.clear();
        const int64_t index = m_TraceGrid.FindFirstSet();
        if (index < 0)
            return false;
        const Vector2f start(static_cast<float>(index % gridWidth), static_cast<float>(index / gridWidth));
        sign = m_ReferenceGrid.Get(static_cast<int32_t>(start.x), static_cast<int32_t>(start.y)) ? kOutlineSignOuter
                                                                                                  : kOutlineSignHole;
        Vector2f previous(start.x - 1.0f, start.y);
        Vector2f current = start;
        float signedArea = 0.0f;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            OutlineVertex vertex;
            vertex.x = current.x;
            vertex.y = current.y;
            vertices.push_back(vertex);
            Vector2f next;
            if (!NextBoundaryPoint(previous, current, next))
                break;
            signedArea += (current.x * next.y - next.x * current.y) * 0.5f;
            if (next == start)
                break;
            previous = current;
            current = next;
        }
        EraseOutline(vertices);
        if (std::fabs(signedArea) < 4.0f)
            continue;
        if ((sign == kOutlineSignOuter && signedArea < 0.0f) || (sign == kOutlineSignHole && signedArea > 0.0f))
            std::reverse(vertices.begin(), vertices.end());
        area = std::fabs(signedArea);
        return true;
    }
}

float OutlineBuilder::ComputeAutomaticReduction(float area, float factor) const
{
    int64_t sum = 0;
    for (const Outline& outline : m_Outlines)
        sum += outline.m_Sign == kOutlineSignHole ? 2 : static_cast<int64_t>(outline.m_Vertices.size()) - 2;
    const float r = 1.0f - area * factor / static_cast<float>(sum);
    if (r < 0.0f)
        return 0.0f;
    return std::min(1.0f, r);
}

void OutlineBuilder::Build(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
                           bool keepHoles, float reduction, float offset, uint32_t dilation, int32_t reductionMode)
{
    // A non-finite offset makes every coordinate non-finite, and nothing measured on such an
    // outline (distances, areas, bounds) means anything any more.
    if (!std::isfinite(offset))
    {
        m_Outlines.clear();
        ReportError("OutlineBuilder::Build: the outline offset must be a finite number of pixels.");
        return;
    }
    BuildGrids(pixels, width, height, alphaThreshold, dilation);
    const float imageArea = static_cast<float>(static_cast<int64_t>(width) * static_cast<int64_t>(height));
    float totalArea = 0.0f;

    OutlineVertexList traced;
    int32_t sign = kOutlineSignOuter;
    float area = 0.0f;
    while (TraceNextOutline(traced, sign, area))
    {
        if (sign == kOutlineSignHole)
        {
            if (!keepHoles)
                continue;
            // Automatic reduction is meant for physics shapes, where small holes only cost vertices.
            if (reduction < 0.0f && area < 0.25f * imageArea)
                continue;
        }
        totalArea += sign == kOutlineSignOuter ? area : -area;

        Outline outline;
        outline.m_Sign = sign;
        outline.m_Width = width;
        outline.m_Height = height;
        outline.m_Area = area;
        outline.m_Vertices.swap(traced);
        if (outline.m_Vertices.size() > 2)
            outline.SimplifyAndOffset(offset);
        outline.UpdateBounds();
        outline.m_SourceVertices = outline.m_Vertices;
        m_Outlines.push_back(std::move(outline));
    }

    if (reduction < 0.0f)
        reduction = ComputeAutomaticReduction(totalArea, kAutomaticReductionFactor);
    for (Outline& outline : m_Outlines)
        outline.Reduce(reductionMode, reduction);
    for (Outline& outline : m_Outlines)
    {
        for (OutlineVertex& vertex : outline.m_Vertices)
        {
            vertex.x = std::floor(vertex.x + 0.5f);
            vertex.y = std::floor(vertex.y + 0.5f);
        }
    }
}
