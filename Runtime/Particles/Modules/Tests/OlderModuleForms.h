#pragma once
// Test support: the shape and emission modules as older files stored them, for the module tests'
// reads and for whole files written with those forms inside an older particle system.
#include <cstdint>
#include <vector>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"

// The shape module as versions 2 to 4 stored it: plain radius and arc floats up to version 3,
// the box size or mesh scale beside the type up to 4, the random direction switch in 2.
struct OlderShapeModule
{
    int32_t version = 4;
    int32_t type = 0;
    float radiusThickness = 1.0f;
    float radius = 2.5f;
    float arc = 90.0f;
    bool storeBox = false;
    float box[3] = {1.0f, 2.0f, 3.0f};
    bool storeMeshScale = false;
    float meshScale = 2.0f;
    bool storeRandomDirection = false;
    bool randomDirection = true;

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(radiusThickness, "radiusThickness");
        if (storeBox)
        {
            transfer.Transfer(box[0], "boxX");
            transfer.Transfer(box[1], "boxY");
            transfer.Transfer(box[2], "boxZ");
        }
        if (storeMeshScale)
            transfer.Transfer(meshScale, "m_MeshScale");
        if (version <= 3)
        {
            transfer.Transfer(radius, "radius");
            transfer.Transfer(arc, "arc");
        }
        if (storeRandomDirection)
        {
            transfer.Transfer(randomDirection, "randomDirection");
            transfer.Align();
        }
    }
};

// A burst element as a file holds it: the current form (version 2), or the first (version 1)
// with its "minCount" and "maxCount" after the current fields.
// The element type is described from a default element, so the version is the type's own.
template<int32_t kVersion>
struct StoredBurstOf
{
    int32_t version = kVersion;
    float time = 0.0f;
    MinMaxCurve countCurve;
    uint32_t cycleCount = 1;
    float repeatInterval = 0.01f;
    uint32_t minCount = 0;
    uint32_t maxCount = 0;

    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(time, "time");
        transfer.Transfer(countCurve, "countCurve");
        transfer.Transfer(cycleCount, "cycleCount");
        transfer.Transfer(repeatInterval, "repeatInterval");
        if (version == 1)
        {
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
        }
    }
};

using StoredBurst = StoredBurstOf<2>;

// The emission module as files of each version hold it; the old fields only where the version had them.
template<class BurstElement = StoredBurst>
struct StoredEmissionOf
{
    int32_t version = 4;
    bool enabled = true;
    MinMaxCurve rateOverTime;
    MinMaxCurve rateOverDistance;
    int32_t type = 0;
    MinMaxCurve rate;
    int32_t counts[4] = {0, 0, 0, 0};
    int32_t maxCounts[4] = {0, 0, 0, 0};
    float times[4] = {0, 0, 0, 0};
    bool storeType = true;
    bool storeCounts = true;
    bool storeMaxCounts = true;
    int32_t burstCount = 0;
    std::vector<BurstElement> bursts;

    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kCount[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kMax[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        static const char* const kTime[4] = {"time0", "time1", "time2", "time3"};
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        if (version >= 3)
        {
            transfer.Transfer(rateOverTime, "rateOverTime");
            transfer.Transfer(rateOverDistance, "rateOverDistance");
        }
        else
        {
            if (storeType)
                transfer.Transfer(type, "m_Type");
            transfer.Transfer(rate, "rate");
        }
        if (version <= 3)
        {
            for (int i = 0; i < 4 && storeCounts; ++i)
                transfer.Transfer(counts[i], kCount[i]);
            for (int i = 0; i < 4 && storeMaxCounts; ++i)
                transfer.Transfer(maxCounts[i], kMax[i]);
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(times[i], kTime[i]);
        }
        transfer.Transfer(burstCount, "m_BurstCount");
        transfer.Align();
        transfer.Transfer(bursts, "m_Bursts");
        transfer.Align();
    }
};

using StoredEmission = StoredEmissionOf<>;
