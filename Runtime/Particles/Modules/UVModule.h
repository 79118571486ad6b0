#pragma once
// Texture-sheet animation: the frame over lifetime and the sprites it may show. The renderer has
// the module prepare its sprite frames before the geometry job, and the job asks it for each
// particle's sheet position.
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
class ParticleSystemRenderer;
struct AnimatedPropertyEntry;
struct ModulePropertyBinding;

/// Floats of one sprite frame: `uvMin` (u, v), `uvMax` (u, v), `pivotOffset` (x, y) and `sizeScale`
/// (x, y), the layout the geometry writers read.
constexpr uint32_t kSpriteFrameFloats = 8;
/// The most tiles a sheet has along one side where it is used (12 bits of the packed frame).
constexpr int32_t kMaxSheetTiles = 4095;

class UVModule : public ParticleSystemModule
{
public:
    UVModule();
    /// Every setting back to its default (switched off, one 1 x 1 sheet over the life); the sprite list
    /// keeps one slot: a new module's is empty, an existing first sprite stays.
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
    /// kSpriteFrameFloats per usable sprite, rebuilt by PrepareSpriteFrames; at least one frame once
    /// sprite mode has been prepared.
    dynamic_array<float> spriteFrames{kMemParticles};
    /// This module put a sprite texture into the renderer's own property block.
    bool propertyBlockSet = false;

    /// The sprite list as the next AddSprite leaves it: the placeholder of a new module is replaced.
    void AddSprite(int32_t instanceID);

    /// Run as the renderer sets up the system's geometry, before its job: on in sprite mode, rebuilds
    /// `spriteFrames` from the usable sprites (a list mixing textures shows its first sprite
    /// everywhere) and hands the first sprite's texture to the renderer as "_MainTex"; otherwise, or
    /// with no usable sprite, drops the renderer's block if this module had set it.
    void PrepareSpriteFrames(ParticleSystemRenderer& renderer);

    /// The tiles as the sheet uses them: scripts store any count, which 1..4095 bounds here.
    int32_t GetSheetTilesX() const;
    int32_t GetSheetTilesY() const;
    /// Whether the geometry needs per-particle positions: on, with more than one tile or sprites.
    bool NeedsSheetPositions() const;
    /// One sheet position per particle into `positions` (16-byte aligned, room for the count
    /// rounded up to four), each in [0, 1) up to rounding: the geometry keeps the frame inside its
    /// records. Any thread; reads the settings only.
    void EvaluateSheetPositions(const ParticleSystemParticles& particles, float* positions) const;
    /// The same positions in vector lanes at most `widestLanes` wide (4, 8 or 16; a width the
    /// processor lacks gives way to the next narrower): every width gives the same bits.
    void EvaluateSheetPositions(const ParticleSystemParticles& particles, float* positions, int widestLanes) const;

    /// "UVModule.enabled", the scalar and minScalar of "frameOverTime" and of "startFrame".
    static constexpr uint32_t kAnimatedPropertyCount = 5;
    static void CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries);
    static float GetAnimatedProperty(ParticleSystem& system, uint32_t index);
    static void SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value);

    /// "animationType" 0..1, the tiles at least 1, "cycles" a whole number of at least 1, "rowIndex" inside the rows, the two frame scalars [0, 0.9999], the flips [0, 1].
    void CheckConsistency();

    static const char* GetTypeString() { return "UVModule"; }
    /// "enabled", then "mode", "frameOverTime", "startFrame", "tilesX", "tilesY", "animationType", "rowIndex", "cycles", "uvChannelMask", "flipU", "flipV", "randomRow" (aligned), "sprites".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
