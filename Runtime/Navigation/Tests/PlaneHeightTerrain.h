#pragma once
// A stand-in terrain module for the navigation tests until terrains exist: every terrain data is a
// plane, height a * u + b * v + c above the record's position, where u and v are the point's x and
// z offsets from that position over a size x size square (0..1, off it no height). `unloaded`
// answers as for a terrain data object that is not in memory.
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Math/Vector3.h"

class PlaneHeightTerrain : public TerrainModuleInterface
{
public:
    PlaneHeightTerrain() { SetTerrainModuleInterface(this); }
    ~PlaneHeightTerrain() override { SetTerrainModuleInterface(nullptr); }
    PlaneHeightTerrain(const PlaneHeightTerrain&) = delete;
    PlaneHeightTerrain& operator=(const PlaneHeightTerrain&) = delete;

    bool IsModulePresent() const override { return true; }
    bool SampleTerrainDataHeight(Object*, const Vector3f& terrainPosition, const Vector3f& point, float& outHeight) override
    {
        if (unloaded)
            return false;
        const float u = (point.x - terrainPosition.x) / size;
        const float v = (point.z - terrainPosition.z) / size;
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
            return false;
        outHeight = a * u + b * v + c + terrainPosition.y;
        return true;
    }

    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float size = 100.0f;
    bool unloaded = false;
};
