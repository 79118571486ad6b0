#pragma once
// Trails behind particles.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Curves/MinMaxGradient.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class TrailModule : public ParticleSystemModule
{
public:
    TrailModule();
    /// Every setting back to its default (switched off, every particle trailed for its whole life).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(lifetime);
        visit(widthOverTrail);
    }

    /// Share of particles that get a trail.
    float ratio = 1.0f;
    /// Life of a trail point as a share of the particle's start lifetime.
    MinMaxCurve lifetime;
    float minVertexDistance = 0.2f;
    int32_t textureMode = 0;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    bool generateLightingData = false;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    /// A read changed "worldSpace": the recorded points are in the other space.
    bool worldSpaceChanged = false;

    /// "ratio" and the lifetime scalar into [0, 1], "minVertexDistance" and the width scalar not below 0.
    void CheckConsistency();

    static const char* GetTypeString() { return "TrailModule"; }
    /// "enabled", then "ratio", "lifetime", "minVertexDistance", "textureMode", the six flags (aligned), "colorOverLifetime", "widthOverTrail", "colorOverTrail".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
