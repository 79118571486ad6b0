/*
 * Snaps each coordinate to a cell, hashes the cell to a bucket and walks that bucket's chain, so a
 * position close to an existing vertex is answered with that vertex's index. Init must run first:
 * it binds the vertex list and clears the heads that Add and Find follow. FindOrAdd joins the two,
 * searching before it appends.
 */
#include "Runtime/Navigation/Carving/VertexWeldGrid.h"

#include <cmath>

int WeldCell(float value, float cellSize)
{
    float q = value / cellSize;
    if (!(q == q))
        return 0;
    // Without this step truncation would put -0.5 and 0.5 both in cell 0; with it -0.5 becomes
    // about -1.5 and lands in cell -1.
    if (q < 0.0f)
        q -= 0.99999994f;
    constexpr float kLimit = 1073741824.0f;
    if (q > kLimit)
        q = kLimit;
    if (q < -kLimit)
        q = -kLimit;
    return int(q);
}

uint32_t WeldBucket(int ix, int iy, int iz, uint32_t bucketMask)
{
    return (0x8da6b343u * uint32_t(ix) + 0xd8163841u * uint32_t(iy) + 0xcb1ab31fu * uint32_t(iz)) & bucketMask;
}

template<int BucketCount>
void VertexWeldGrid<BucketCount>::Init(float weldTolerance, dynamic_array<Vector3f>* vertexList)
{
    tolerance = weldTolerance;
    vertices = vertexList;
    next.clear();
    for (int i = 0; i < BucketCount; ++i)
        buckets[i] = -1;
}

template<int BucketCount>
int VertexWeldGrid<BucketCount>::Add(const Vector3f& position)
{
    const size_t index = vertices->size();
    if (index >= size_t(kCarveMaxVertices))
        return -1;
    // Both arrays are reserved before either grows, so a failed allocation leaves their lengths as
    // they were. The chains rely on equal lengths: entry i of `next` belongs to vertex i.
    if (!next.reserve_for_append(index + 1, kAllocateOptionReturnNullIfOutOfMemory) ||
        !vertices->reserve_for_append(index + 1, kAllocateOptionReturnNullIfOutOfMemory))
        return -1;
    const float cellSize = 10.0f * tolerance;
    const uint32_t bucket = WeldBucket(WeldCell(position.x, cellSize), WeldCell(position.y, cellSize),
        WeldCell(position.z, cellSize), uint32_t(BucketCount - 1));
    vertices->push_back(position);
    next.push_back(buckets[bucket]);
    buckets[bucket] = int32_t(index);
    return int(index);
}

template<int BucketCount>
int VertexWeldGrid<BucketCount>::Find(const Vector3f& position) const
{
    const float t = tolerance;
    // Nothing is closer than a zero tolerance, and a zero cell would make the search box endless.
    if (!(t > 0.0f))
        return -1;
    const float cellSize = 10.0f * t;
    // The box is two tolerances wide and a cell ten, so few cells are visited: at tolerance 0.01,
    // x = 0.095 spans 0.085 to 0.105 and touches cells 0 and 1.
    const int minX = WeldCell(position.x - t, cellSize), maxX = WeldCell(position.x + t, cellSize);
    const int minY = WeldCell(position.y - t, cellSize), maxY = WeldCell(position.y + t, cellSize);
    const int minZ = WeldCell(position.z - t, cellSize), maxZ = WeldCell(position.z + t, cellSize);
    int best = -1;
    float bestDistance = t * t;
    const Vector3f* list = vertices->data();
    for (int z = minZ; z <= maxZ; ++z)
    {
        for (int y = minY; y <= maxY; ++y)
        {
            for (int x = minX; x <= maxX; ++x)
            {
                for (int v = buckets[WeldBucket(x, y, z, uint32_t(BucketCount - 1))]; v >= 0; v = next[size_t(v)])
                {
                    const float d = SqrMagnitude(list[v] - position);
                    if (d < bestDistance)
                    {
                        bestDistance = d;
                        best = v;
                    }
                }
            }
        }
    }
    return best;
}

template<int BucketCount>
int VertexWeldGrid<BucketCount>::FindOrAdd(const Vector3f& position)
{
    const int found = Find(position);
    return found >= 0 ? found : Add(position);
}

template struct VertexWeldGrid<2048>;
template struct VertexWeldGrid<64>;
