#pragma once
// Custom data streams written over lifetime: four curves and a colour per stream.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class CustomDataModule : public ParticleSystemModule
{
public:
    CustomDataModule();
    /// Every setting back to its default (switched off, both streams unused, four components of 0, white).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(vector0X);
        visit(vector0Y);
        visit(vector0Z);
        visit(vector0W);
        visit(vector1X);
        visit(vector1Y);
        visit(vector1Z);
        visit(vector1W);
    }

    /// Per stream: 0 nothing, 1 the vector curves, 2 the colour.
    int32_t mode[2] = {};
    /// Per stream: how many of the vector curves are written, 1 to 4 after a load.
    int32_t vectorComponentCount[2] = {4, 4};
    MinMaxCurve vector0X;
    MinMaxCurve vector0Y;
    MinMaxCurve vector0Z;
    MinMaxCurve vector0W;
    MinMaxCurve vector1X;
    MinMaxCurve vector1Y;
    MinMaxCurve vector1Z;
    MinMaxCurve vector1W;
    MinMaxGradient color0;
    MinMaxGradient color1;

    /// Each stream's component count into 1..4.
    void CheckConsistency();

    static const char* GetTypeString() { return "CustomDataModule"; }
    /// "enabled", then per stream ("mode%d", "vectorComponentCount%d", "color%d", "vector%d_0" to "vector%d_3"), stream 0 first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
