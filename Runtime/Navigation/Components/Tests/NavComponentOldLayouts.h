#pragma once
// The stored layouts of older versions of the navigation components, for reading old records in
// tests and fuzz targets: the obstacle's radius and height (version 1) and size (version 2), and
// the link's area under the layer's name (version 2).
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"

struct ObstacleVersion1Layout
{
    float radius = 0.5f;
    float height = 2.0f;
    static const char* GetTypeString() { return "NavMeshObstacle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(radius, "m_Radius");
        transfer.Transfer(height, "m_Height");
    }
};

struct ObstacleVersion2Layout
{
    int32_t shape = 0;
    Vector3f size{1.0f, 2.0f, 1.0f};
    static const char* GetTypeString() { return "NavMeshObstacle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(shape, "m_Shape");
        transfer.Transfer(size, "m_Size");
    }
};

struct LinkVersion2Layout
{
    uint32_t layer = 0;
    int32_t agentTypeID = 0;
    float costOverride = -1.0f;
    static const char* GetTypeString() { return "OffMeshLink"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(layer, "m_NavMeshLayer");
        transfer.Transfer(agentTypeID, "m_AgentTypeID");
        transfer.Transfer(costOverride, "m_CostOverride");
    }
};
