#pragma once
// Texture-sheet animation: the frame over lifetime and the sprites it may show.
// Its simulation is not built yet: the record holds its settings, and the system skips it.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystemRenderer;
class UVModule;

/// Rebuilds a sprite-mode module's `spriteRecords` from its sprite list for the renderer that draws
/// it (the records' rectangles and pivots come from the sprites, which only a higher layer reads).
using ParticleSpriteRecordsHook = void (*)(UVModule& module, const ParticleSystemRenderer& renderer);
/// Installs the builder; null puts back the default, which leaves the records as they are.
void SetParticleSpriteRecordsHook(ParticleSpriteRecordsHook hook);

class UVModule : public ParticleSystemModule
{
public:
    UVModule();
    /// Every setting back to its default (switched off, one 1 x 1 sheet over the life, one empty sprite).
    void Reset();

    /// Every MinMaxCurve of the module, in member order (the loaders and the checks walk them).
    template<typename Visit>
    void ForEachCurve(Visit&& visit)
    {
        visit(frameOverTime);
        visit(startFrame);
    }

    /// 0 the grid of the material's texture, 1 the sprite list.
    int32_t mode = 0;
    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    /// 0 the whole sheet, 1 one row.
    int32_t animationType = 0;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    int32_t uvChannelMask = -1;
    float flipU = 0.0f;
    float flipV = 0.0f;
    bool randomRow = true;
    /// Instance IDs of the sprites (0 for an empty slot).
    dynamic_array<int32_t> sprites{kMemParticles};
    dynamic_array<float> spriteRecords{kMemParticles};

    /// Run as the renderer sets up the system's geometry: while the module is on in sprite mode,
    /// the installed `ParticleSpriteRecordsHook` rebuilds the records; otherwise nothing changes.
    void PrepareSprites(const ParticleSystemRenderer& renderer);

    /// "animationType" 0..1, the tiles at least 1, "cycles" a whole number of at least 1, "rowIndex" inside the rows, the two frame scalars [0, 0.9999], the flips [0, 1].
    void CheckConsistency();

    static const char* GetTypeString() { return "UVModule"; }
    /// "enabled", then "mode", "frameOverTime", "startFrame", "tilesX", "tilesY", "animationType", "rowIndex", "cycles", "uvChannelMask", "flipU", "flipV", "randomRow" (aligned), "sprites".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
