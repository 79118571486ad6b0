#include "Runtime/Math/Polygons/Outline.h"

#include <algorithm>

void Outline::UpdateBounds()
{
    float minX = 3.4028235e38f;
    float minY = 3.4028235e38f;
    float maxX = -3.4028235e38f;
    float maxY = -3.4028235e38f;
    for (const OutlineVertex& vertex : m_Vertices)
    {
        minX = std::min(minX, vertex.x);
        minY = std::min(minY, vertex.y);
        maxX = std::max(maxX, vertex.x);
        maxY = std::max(maxY, vertex.y);
    }
    // The offset pushes outlines past the image; the bounds stay on the image so that clipping to them
    // never makes a shape larger than its texture.
    const float width = static_cast<float>(m_Width);
    const float height = static_cast<float>(m_Height);
    m_Bounds.xMin = minX < 0.0f ? 0.0f : std::min(width, minX);
    m_Bounds.yMin = minY < 0.0f ? 0.0f : std::min(height, minY);
    m_Bounds.xMax = maxX < 0.0f ? 0.0f : std::min(width, maxX);
    m_Bounds.yMax = maxY < 0.0f ? 0.0f : std::min(height, maxY);
}

void Outline::SetSizeAndUpdateBounds(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    UpdateBounds();
}
