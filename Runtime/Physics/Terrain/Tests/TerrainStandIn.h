/*
 * Plays the terrain module from memory: creating the object publishes it, and deleting it puts the
 * former module back. Tests add a record for each terrain data object, and the collider's calls
 * look records up by the object's address. The first request for a height field builds it from the
 * stored samples, and later edits go into both the samples and that field. Edits then reach the
 * listed colliders through the terrain physics service, which must therefore be published by then.
 */
#pragma once
// A stand-in for the terrain module's service, for the terrain collider's tests: terrain data
// objects (any object) with a grid of 16-bit heights and its scale, the heightmap's collider list,
// trees and prototype prefabs, and the physics height field made from the heights on first use.
// It goes once the terrain module publishes these operations itself.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Physics/Terrain/PhysicsHeightFields.h"

struct TerrainDataStandIn
{
    Object* object = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
    /// Sample (x, z) at x × height + z, as the heightmap keeps them.
    std::vector<int16_t> heights;
    // Null until GetPhysicsHeightField is first called.
    PhysicsHeightField* field = nullptr;
    std::vector<Component*> colliders;
    std::vector<TerrainTreeInstanceInfo> trees;
    // Instance IDs, indexed by a tree's prototypeIndex; 0 means that the prototype has no prefab.
    std::vector<int32_t> prefabs;
};

class TerrainModuleStandIn final : public TerrainModuleInterface
{
public:
    TerrainModuleStandIn() : m_Previous(&GetTerrainModuleInterface()) { SetTerrainModuleInterface(this); }
    ~TerrainModuleStandIn() override
    {
        for (TerrainDataStandIn& data : m_Data)
            ReleasePhysicsHeightField(data.field);
        // Only a real module is published again. If there was none before, null is set and not the
        // absent module's interface object.
        SetTerrainModuleInterface(m_Previous->IsModulePresent() ? m_Previous : nullptr);
    }

    bool IsModulePresent() const override { return true; }

    // The returned reference stays valid while more records are added. Add does not look for an
    // existing record, and Find returns the first match, so add each object once.
    TerrainDataStandIn& Add(Object& object, uint32_t width, uint32_t height, const Vector3f& scale, int16_t level)
    {
        m_Data.push_back(TerrainDataStandIn());
        TerrainDataStandIn& data = m_Data.back();
        data.object = &object;
        data.width = width;
        data.height = height;
        data.scale = scale;
        // Widened before the multiplication, so the product is not formed in 32 bits.
        data.heights.assign(size_t(width) * height, level);
        return data;
    }
    TerrainDataStandIn* Find(const Object& object)
    {
        for (TerrainDataStandIn& data : m_Data)
            if (data.object == &object)
                return &data;
        return nullptr;
    }
    /// Sets the samples of the block from (x0, z0) on, edits the field, and calls every listed
    /// collider back, as the heightmap does after an edit.
    void EditHeights(Object& object, uint32_t x0, uint32_t z0, uint32_t xCount, uint32_t zCount, int16_t value)
    {
        // The object must have been added before, and the block must lie inside its grid.
        TerrainDataStandIn& data = *Find(object);
        std::vector<PhysicsHeightFieldSample> block;
        for (uint32_t x = 0; x < xCount; ++x)
            for (uint32_t z = 0; z < zCount; ++z)
            {
                // Samples of one x lie together: with a height of 17, sample (2, 3) is at 2 × 17 +
                // 3 = 37. The block is filled with z running fastest too, so its rows are x and
                // its columns z.
                data.heights[size_t(x0 + x) * data.height + z0 + z] = value;
                block.push_back({value, 0x80, 0});
            }
        // If no field exists yet, changing the heights is enough, because the first request builds
        // the field from them.
        if (data.field != nullptr)
        {
            PhysicsHeightFieldDescription description;
            description.rows = xCount;
            description.columns = zCount;
            description.sampleStride = sizeof(PhysicsHeightFieldSample);
            description.samples = block.data();
            ModifyPhysicsHeightFieldSamples(data.field, int32_t(x0), int32_t(z0), description);
        }
        // Called after the field has changed, so the colliders see the new samples. The loop walks
        // the live list, so a callback must not link or unlink a collider.
        for (Component* collider : data.colliders)
            GetTerrainPhysicsModuleInterface().RefreshHeightFieldGeometry(*collider);
    }

    bool GetHeightmapSize(Object& terrainData, Vector3f& outSize) override
    {
        const TerrainDataStandIn* data = Find(terrainData);
        if (data == nullptr)
            return false;
        // There is one interval less than there are samples: 33 samples at a spacing of 2 span 64.
        // The y scale is already the full height and is passed on as it is.
        outSize = Vector3f(float(data->width - 1) * data->scale.x, data->scale.y, float(data->height - 1) * data->scale.z);
        return true;
    }
    bool GetHeightmapScale(Object& terrainData, Vector3f& outScale) override
    {
        const TerrainDataStandIn* data = Find(terrainData);
        if (data == nullptr)
            return false;
        outScale = data->scale;
        return true;
    }
    PhysicsHeightField* GetPhysicsHeightField(Object& terrainData) override
    {
        TerrainDataStandIn* data = Find(terrainData);
        if (data == nullptr)
            return nullptr;
        if (data->field == nullptr)
        {
            std::vector<PhysicsHeightFieldSample> samples;
            for (int16_t h : data->heights)
                samples.push_back({h, 0x80, 0});
            PhysicsHeightFieldDescription description;
            // The heights are stored x first, so each x is a row and the samples need no
            // reordering.
            description.rows = data->width;
            description.columns = data->height;
            description.sampleStride = sizeof(PhysicsHeightFieldSample);
            description.samples = samples.data();
            data->field = CreatePhysicsHeightField(description);
        }
        return data->field;
    }
    void LinkTerrainCollider(Object& terrainData, Component& collider) override
    {
        // Taken off every record's list first, so a collider is on one list at most and never
        // twice, even if it is linked again to the same data.
        for (TerrainDataStandIn& data : m_Data)
            data.colliders.erase(std::remove(data.colliders.begin(), data.colliders.end(), &collider), data.colliders.end());
        if (TerrainDataStandIn* data = Find(terrainData))
            data->colliders.insert(data->colliders.begin(), &collider);
    }
    void UnlinkTerrainCollider(Object& terrainData, Component& collider) override
    {
        if (TerrainDataStandIn* data = Find(terrainData))
            data->colliders.erase(std::remove(data->colliders.begin(), data->colliders.end(), &collider), data->colliders.end());
    }
    void GetTreeInstances(Object& terrainData, dynamic_array<TerrainTreeInstanceInfo>& outInstances) override
    {
        // Appends to the caller's array without clearing it; an object without a record adds
        // nothing.
        if (const TerrainDataStandIn* data = Find(terrainData))
            for (const TerrainTreeInstanceInfo& tree : data->trees)
                outInstances.push_back(tree);
    }
    void GetTreePrototypePrefabs(Object& terrainData, dynamic_array<int32_t>& outPrefabs) override
    {
        if (const TerrainDataStandIn* data = Find(terrainData))
            for (int32_t prefab : data->prefabs)
                outPrefabs.push_back(prefab);
    }

private:
    TerrainModuleInterface* m_Previous;
    // A deque, because adding at its end leaves references to the existing records valid; a vector
    // could move them.
    std::deque<TerrainDataStandIn> m_Data;
};
