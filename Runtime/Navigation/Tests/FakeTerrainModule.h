/*
 * Registers itself as the terrain module for as long as it lives and answers from `terrains`,
 * which the test fills directly. Most queries find a terrain by its component, while mesh
 * collection finds it by its data object and has AppendPiece cut the heightmap into blocks.
 * Components and data are plain pointers that the test must keep alive. Destruction sets the
 * registration to null instead of restoring an earlier one, so the lifetimes of two instances
 * should not overlap.
 */
#pragma once
// A stand-in terrain module for the navigation build until the terrain module answers it: each
// terrain is a component the test chooses, with an object standing for its terrain data, a world
// position and a small grid heightmap (samples × samples heights over size.x × size.z, heights
// above the position). Surface pieces are square blocks of `patchCells` cells, each one triangle
// mesh with vertices relative to the terrain position; a block is handed out when its world box
// overlaps the asked bounds. It records how often pieces were asked for and the last bounds.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Building/Runtime/TriangleMeshGeometry.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class FakeTerrainModule : public TerrainModuleInterface
{
public:
    // One terrain as the test describes it. It needs at least 2 samples per side, since spacing
    // divides by samples - 1, and a positive patchCells, or the block loops would not advance. The
    // defaults give 4 cells of 2 m per side, cut into four blocks of 4 m by 4 m.
    struct Terrain
    {
        Component* component = nullptr;
        Object* data = nullptr;
        Vector3f position = Vector3f(0, 0, 0);
        float sizeX = 8.0f;
        float sizeZ = 8.0f;
        int32_t samples = 5; // per side
        int32_t patchCells = 2;
        std::vector<float> heights; // samples × samples, x fastest; empty: flat at 0

        // Rows run along x: with 5 samples per side, (3, 1) is entry 8. A filled array must hold
        // samples * samples values, as the index is not checked.
        float Height(int32_t x, int32_t z) const { return heights.empty() ? 0.0f : heights[size_t(z * samples + x)]; }
        Vector3f Vertex(int32_t x, int32_t z) const
        {
            return Vector3f(sizeX * float(x) / float(samples - 1), Height(x, z), sizeZ * float(z) / float(samples - 1));
        }
        // The position is the corner with the lowest x and z, so the centre lies half a size
        // further on. Heights from 1 to 3 give a centre 2 above the position and a half height of
        // 1.
        AABB WorldBounds() const
        {
            float low = Height(0, 0), high = low;
            for (int32_t z = 0; z < samples; ++z)
                for (int32_t x = 0; x < samples; ++x)
                {
                    low = std::min(low, Height(x, z));
                    high = std::max(high, Height(x, z));
                }
            const Vector3f extent(sizeX * 0.5f, (high - low) * 0.5f, sizeZ * 0.5f);
            return AABB(position + Vector3f(sizeX * 0.5f, (high + low) * 0.5f, sizeZ * 0.5f), extent);
        }
    };

    FakeTerrainModule() { SetTerrainModuleInterface(this); }
    ~FakeTerrainModule() override { SetTerrainModuleInterface(nullptr); }
    FakeTerrainModule(const FakeTerrainModule&) = delete;
    FakeTerrainModule& operator=(const FakeTerrainModule&) = delete;

    bool IsModulePresent() const override { return true; }

    void GetActiveTerrains(dynamic_array<Component*>& outTerrains) override
    {
        for (const Terrain& terrain : terrains)
            outTerrains.push_back(terrain.component);
    }
    Object* GetTerrainAsset(const Component& component) override
    {
        const Terrain* terrain = FindByComponent(&component);
        return terrain != nullptr ? terrain->data : nullptr;
    }
    bool GetTerrainPosition(const Component& component, Vector3f& outPosition) override
    {
        const Terrain* terrain = FindByComponent(&component);
        if (terrain == nullptr)
            return false;
        outPosition = terrain->position;
        return true;
    }
    // The object asked about is the terrain's component, not its data; outBounds stays untouched
    // when it is unknown.
    bool GetTerrainWorldBounds(const Object& object, AABB& outBounds) override
    {
        for (const Terrain& terrain : terrains)
            if (terrain.component == &object)
            {
                outBounds = terrain.WorldBounds();
                return true;
            }
        return false;
    }
    // Finds the terrain by its data object and offers each block to AppendPiece, which drops those
    // outside the bounds. The caller's position, not the terrain's own, places the blocks for that
    // test. True means the data was known, even if no block was added.
    bool CollectTerrainPatchMeshData(Object* data, const Vector3f& position, const AABB& worldBounds,
        dynamic_array<TerrainPatchMeshPiece>& outPieces) override
    {
        // Counted before the lookup, so queries for unknown data show up as well.
        ++pieceQueries;
        lastPieceBounds = worldBounds;
        const Terrain* terrain = nullptr;
        for (const Terrain& candidate : terrains)
            if (data != nullptr && candidate.data == data)
                terrain = &candidate;
        if (terrain == nullptr)
            return false;
        const int32_t cells = terrain->samples - 1;
        // The last block is cut short when the cells do not divide evenly: 5 cells in blocks of 2
        // start at 0, 2 and 4, and the third is one cell wide.
        for (int32_t pz = 0; pz < cells; pz += terrain->patchCells)
            for (int32_t px = 0; px < cells; px += terrain->patchCells)
                AppendPiece(*terrain, position, px, pz, std::min(px + terrain->patchCells, cells),
                    std::min(pz + terrain->patchCells, cells), worldBounds, outPieces);
        return true;
    }

    std::vector<Terrain> terrains;
    int32_t pieceQueries = 0;
    AABB lastPieceBounds;

private:
    const Terrain* FindByComponent(const Component* component) const
    {
        for (const Terrain& terrain : terrains)
            if (terrain.component == component)
                return &terrain;
        return nullptr;
    }

    // Builds the block between samples x0 to x1 and z0 to z1, both ends included, so neighbouring
    // blocks each carry their own copy of the border vertices.
    static void AppendPiece(const Terrain& terrain, const Vector3f& position, int32_t x0, int32_t z0, int32_t x1, int32_t z1,
        const AABB& worldBounds, dynamic_array<TerrainPatchMeshPiece>& outPieces)
    {
        std::vector<float> vertices;
        Vector3f low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t x = x0; x <= x1; ++x)
            {
                const Vector3f v = terrain.Vertex(x, z);
                vertices.insert(vertices.end(), {v.x, v.y, v.z});
                for (int32_t axis = 0; axis < 3; ++axis)
                {
                    low[axis] = std::min(low[axis], v[axis]);
                    high[axis] = std::max(high[axis], v[axis]);
                }
            }
        const AABB box(position + (low + high) * 0.5f, (high - low) * 0.5f);
        if (!IntersectAABBAABB(box, worldBounds))
            return;
        // Indices are 16 bits wide and count from the block's first vertex, so a block may have at
        // most 65536 vertices, which is 255 cells per side.
        std::vector<uint16_t> indices;
        const int32_t row = x1 - x0 + 1;
        for (int32_t z = 0; z < z1 - z0; ++z)
            for (int32_t x = 0; x < x1 - x0; ++x)
            {
                // The corners of one cell, a and b on one row, c and d on the next. In a block of
                // 2 by 2 cells a row has 3 vertices, so the first cell is 0, 1, 3, 4 and gives
                // triangles 0, 3, 1 and 1, 3, 4.
                const uint16_t a = uint16_t(z * row + x), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
                // Wound so that the surface faces up.
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        TerrainPatchMeshPiece piece;
        piece.geometry = NavBuild::CreateTriangleMeshGeometry(vertices.data(), uint32_t(vertices.size() / 3), indices.data(),
            uint32_t(indices.size()));
        // The box includes the position, whereas the mesh vertices are relative to it.
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            piece.centre[axis] = box.m_Center[axis];
            piece.extent[axis] = box.m_Extent[axis];
        }
        outPieces.push_back(piece);
    }
};
