#pragma once
// Texture-sheet animation: the frame over lifetime and the sprites it may show.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class UVModule : public ParticleSystemModule
{
public:
    UVModule();
    /// Every setting back to its default (switched off).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(frameOverTime);
        visit(startFrame);
    }

    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    /// Instance IDs of the sprites.
    dynamic_array<int32_t> sprites{kMemParticles};
    /// The per-sprite records built from the sprite list.
    dynamic_array<float> spriteRecords{kMemParticles};
};
