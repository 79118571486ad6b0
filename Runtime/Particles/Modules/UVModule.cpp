#include "Runtime/Particles/Modules/UVModule.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include <cmath>

namespace
{
constinit SeamSlot<ParticleSpriteRecordsHook> g_SpriteRecordsHook;

// One sprite of the list as stored: a structure around the reference.
struct StoredSprite
{
    int32_t sprite = 0;

    static const char* GetTypeString() { return "SpriteData"; }
    static constexpr size_t kTransferMinimumBytes = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferParticleReference<ObjectReferenceNames>(transfer, sprite, "sprite");
    }
};

template<class TransferFunction>
void TransferSpriteList(TransferFunction& transfer, dynamic_array<int32_t>& sprites)
{
    dynamic_array<StoredSprite> stored(kMemTempAlloc);
    stored.resize_initialized(sprites.size());
    for (size_t i = 0; i < sprites.size(); ++i)
        stored[i].sprite = sprites[i];
    transfer.Transfer(stored, "sprites");
    if constexpr (TransferFunction::kIsReading || TransferFunction::kKind == TransferKind::ReferenceRemap)
    {
        sprites.resize_uninitialized(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            sprites[i] = stored[i].sprite;
    }
}
} // namespace

UVModule::UVModule() : ParticleSystemModule(kParticleModuleUV)
{
    Reset();
}

void UVModule::Reset()
{
    SetEnabled(false);
    mode = 0;
    frameOverTime.Reset(kMinMaxCurveCurve, 0.9999f);
    startFrame.Reset(kMinMaxCurveScalar, 0.0f);
    tilesX = 1;
    tilesY = 1;
    animationType = 0;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    flipU = 0.0f;
    flipV = 0.0f;
    randomRow = true;
    sprites.clear();
    sprites.push_back(0);
    spriteRecords.clear();
    NotifyReset();
}

void UVModule::CheckConsistency()
{
    animationType = animationType < 0 ? 0 : (animationType > 1 ? 1 : animationType);
    tilesX = tilesX < 1 ? 1 : tilesX;
    tilesY = tilesY < 1 ? 1 : tilesY;
    // A whole number of cycles, at least one.
    cycles = cycles >= 1.0f && cycles < 2147483648.0f ? std::trunc(cycles) : 1.0f;
    rowIndex = rowIndex < 0 ? 0 : (rowIndex > tilesY - 1 ? tilesY - 1 : rowIndex);
    ClampCurveScalar(frameOverTime, 0.0f, 0.9999f);
    ClampCurveScalar(startFrame, 0.0f, 0.9999f);
    flipU = ClampToRange(flipU, 0.0f, 1.0f);
    flipV = ClampToRange(flipV, 0.0f, 1.0f);
}

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(mode, "mode");
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(startFrame, "startFrame");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    transfer.Transfer(flipU, "flipU");
    transfer.Transfer(flipV, "flipV");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
    TransferSpriteList(transfer, sprites);
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(UVModule)

void SetParticleSpriteRecordsHook(ParticleSpriteRecordsHook hook)
{
    g_SpriteRecordsHook.Set(hook);
}

void UVModule::PrepareSprites(const ParticleSystemRenderer& renderer)
{
    if (!GetEnabled() || mode != 1)
        return;
    if (const ParticleSpriteRecordsHook hook = g_SpriteRecordsHook.Get())
        hook(*this, renderer);
}
