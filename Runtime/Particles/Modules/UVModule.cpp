/*
 * Holds the settings of texture sheet animation and, in sprite mode, turns a list of sprites into
 * per-frame data. PrepareSpriteFrames resolves the sprites, writes a fixed number of floats for
 * each usable one, and binds their shared texture through the renderer's property block. The flag
 * propertyBlockSet records that this module filled that block, so that it is cleared again when
 * sprite mode ends or no sprite is usable. The tile getters limit the stored counts on each read,
 * so readers do not depend on CheckConsistency having run.
 */
#include "Runtime/Particles/Modules/UVModule.h"

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Particles/Modules/ParticleCurveModuleProperties.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Core/SpriteRenderDataServices.h"
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include <cmath>

namespace
{
// The constant initializer takes effect before constructors of static objects run, so the object
// below can store the interned name here without it being reset to -1 later.
int32_t s_MainTexName = -1;
struct SheetPropertyNames
{
    SheetPropertyNames() { InternPropertyName(s_MainTexName, "_MainTex"); }
} s_SheetPropertyNames;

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

// Passes the plain ID list through a temporary list of wrapped references, the form in which it is
// stored. The result is copied back only when reading or remapping references, the cases that can
// change the IDs; writing leaves the module's list untouched.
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
        // The stored list may have another length than the current one, so the size is taken from
        // it first.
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
    // Kept just below 1, so that the value times a frame count stays below that count: 0.9999 * 4
    // = 3.9996.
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
    // One slot, as a new module has: a slot that was there keeps its sprite.
    sprites.resize_initialized(1, 0);
    NotifyReset();
}

// Brings loaded or edited settings into range. For cycles, 2.7 becomes 2, while NaN, values below
// 1 and values from 2147483648 up all become 1; a kept value therefore fits a 32-bit signed
// integer.
void UVModule::CheckConsistency()
{
    animationType = animationType < 0 ? 0 : (animationType > 1 ? 1 : animationType);
    tilesX = tilesX < 1 ? 1 : tilesX;
    tilesY = tilesY < 1 ? 1 : tilesY;
    // A whole number of cycles, at least one.
    cycles = cycles >= 1.0f && cycles < 2147483648.0f ? std::trunc(cycles) : 1.0f;
    // Relies on tilesY having been raised to at least 1 above, or the upper limit could be
    // negative. With 4 rows, a row index of 9 becomes 3.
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
    // Pads after the single bool, so that the sprite list starts aligned.
    transfer.Align();
    TransferSpriteList(transfer, sprites);
}
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(UVModule)

void UVModule::AddSprite(int32_t instanceID)
{
    // A new module's one empty slot is a placeholder for the first sprite, not a frame.
    if (sprites.size() == 1 && sprites[0] == 0)
        sprites.clear();
    // Adding an ID of 0 to a new module clears the placeholder and puts an equal one back, so the
    // list still has one slot.
    sprites.push_back(instanceID);
}

namespace
{
// One sprite's frame, or false when the sprite cannot give one: no sprite, no texture, or a
// rectangle or texture of no width or height (its UVs and size scale would divide by zero).
struct UsableSprite
{
    Texture* texture = nullptr;
    Rectf textureRect;
    Vector2f pivot;
};

// `out` is written only after all checks have passed, so on false it keeps what the caller had in
// it.
bool ResolveUsableSprite(int32_t instanceID, UsableSprite& out)
{
    if (instanceID == 0)
        return false;
    Object* object = ResolveReferenceOfClass(instanceID, NamedObject::GetClassTypeRecord());
    SpriteScriptOperations* operations = GetSpriteScriptOperations();
    if (object == nullptr || operations == nullptr)
        return false;
    SplashSpriteData data;
    SpriteScriptValues values;
    // The order matters: the texture pointer is examined only after the render data was obtained,
    // and the sprite's values are asked for last.
    if (!GetSpriteRenderData(*object, data) || data.texture == nullptr || !operations->GetSpriteValues(*object, values))
        return false;
    const float width = float(data.texture->GetWidth());
    const float height = float(data.texture->GetHeight());
    // Written as "not greater than zero" so that a NaN size is refused as well.
    if (!(width > 0.0f) || !(height > 0.0f) || !(data.textureRect.width > 0.0f) || !(data.textureRect.height > 0.0f))
        return false;
    out.texture = data.texture;
    out.textureRect = data.textureRect;
    out.pivot = values.pivot;
    return true;
}

// Does nothing unless this module filled the block, so a property block set by someone else
// survives. Clearing the flag also makes repeated calls harmless.
void ReleaseSheetPropertyBlock(UVModule& module, ParticleSystemRenderer& renderer)
{
    if (!module.propertyBlockSet)
        return;
    renderer.ClearPropertyBlock();
    module.propertyBlockSet = false;
}
} // namespace

// Rebuilds spriteFrames from the current sprite list. Unusable sprites are skipped and the rest
// move up, so a frame's index can be lower than its sprite's slot. When the module is off or not
// in sprite mode, only the property block is released and the old frames stay.
void UVModule::PrepareSpriteFrames(ParticleSystemRenderer& renderer)
{
    if (!GetEnabled() || mode != 1)
    {
        ReleaseSheetPropertyBlock(*this, renderer);
        return;
    }
    // Sized for the case that every sprite is usable; the unused tail is cut off after the loop.
    spriteFrames.resize_uninitialized(sprites.size() * kSpriteFrameFloats);
    size_t valid = 0;
    Texture* firstTexture = nullptr;
    float firstWidth = -1.0f;
    bool sameTexture = true;
    for (int32_t id : sprites)
    {
        UsableSprite sprite;
        if (!ResolveUsableSprite(id, sprite))
            continue;
        // The first usable sprite, not the first slot, sets the texture to bind and the width that
        // all frame sizes are measured by.
        if (valid == 0)
        {
            firstTexture = sprite.texture;
            firstWidth = sprite.textureRect.width;
        }
        else if (sprite.texture != firstTexture)
            sameTexture = false;
        const float w = float(sprite.texture->GetWidth());
        const float h = float(sprite.texture->GetHeight());
        const Rectf& r = sprite.textureRect;
        float* frame = spriteFrames.data() + valid * kSpriteFrameFloats;
        // The rectangle's two corners, from texels to texture coordinates: x = 64 with width 32 in
        // a 256 texel wide texture gives 0.25 and 0.375.
        frame[0] = r.x / w;
        frame[1] = r.y / h;
        frame[2] = (r.x + r.width) / w;
        frame[3] = (r.y + r.height) / h;
        // The pivot's offset from the centre: a pivot of 0.5 gives 0, and a pivot of 0 gives 0.5.
        frame[4] = 0.5f - sprite.pivot.x;
        frame[5] = 0.5f - sprite.pivot.y;
        // Both by the first width: the first frame's size is (1, its aspect), the others relative to it.
        frame[6] = r.width / firstWidth;
        // Dividing by the width here keeps the aspect: a first sprite of 64 by 32 gives (1, 0.5),
        // and a second of 128 by 64 gives (2, 1).
        frame[7] = r.height / firstWidth;
        ++valid;
    }
    if (valid == 0)
    {
        // One frame with an empty UV rectangle, no pivot offset and a scale of 1, so that sprite
        // mode never leaves the frame list empty.
        const float placeholder[kSpriteFrameFloats] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
        spriteFrames.resize_uninitialized(kSpriteFrameFloats);
        std::copy(placeholder, placeholder + kSpriteFrameFloats, spriteFrames.data());
        ReleaseSheetPropertyBlock(*this, renderer);
        return;
    }
    spriteFrames.resize_uninitialized(valid * kSpriteFrameFloats);
    // One texture is bound for the whole system: frames of another texture would show the wrong
    // pixels, so every frame shows the first sprite instead.
    if (!sameTexture)
        for (size_t k = 1; k < valid; ++k)
            std::copy(spriteFrames.data(), spriteFrames.data() + kSpriteFrameFloats, spriteFrames.data() + k * kSpriteFrameFloats);
    // Reached only with at least one usable sprite, so firstTexture is not null. The hash is
    // computed after the texture is set, because it has to cover the new contents.
    ShaderParameterSheet& block = renderer.GetWritablePropertyBlock();
    block.SetTextureProperty(s_MainTexName, firstTexture->GetTextureID(), kSheetTextureDimension2D);
    block.ComputeHash();
    propertyBlockSet = true;
}

int32_t UVModule::GetSheetTilesX() const
{
    return tilesX < 1 ? 1 : (tilesX > kMaxSheetTiles ? kMaxSheetTiles : tilesX);
}

int32_t UVModule::GetSheetTilesY() const
{
    return tilesY < 1 ? 1 : (tilesY > kMaxSheetTiles ? kMaxSheetTiles : tilesY);
}

// A sheet of one tile shows the whole texture and needs no positions, but sprite mode needs them
// whatever the tile counts are.
bool UVModule::NeedsSheetPositions() const
{
    return GetEnabled() && (GetSheetTilesX() > 1 || GetSheetTilesY() > 1 || mode == 1);
}

namespace
{
struct UVPropertyNames
{
    const char* names[UVModule::kAnimatedPropertyCount] = {"UVModule.enabled", "UVModule.frameOverTime.scalar",
        "UVModule.frameOverTime.minScalar", "UVModule.startFrame.scalar", "UVModule.startFrame.minScalar"};
    // Only the first entry is named; the language sets the remaining ones to false, which suits
    // the curve values.
    bool isBoolean[UVModule::kAnimatedPropertyCount] = {true};
};
} // namespace

void UVModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    // Built on the first call and kept, so the tables outlive the entries' collection.
    static const UVPropertyNames names;
    AppendAnimatedProperties(self, entries, names.names, int32_t(kAnimatedPropertyCount), names.isBoolean);
}

float UVModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    UVModule& m = system.GetModules().uv;
    // The curve order has to match the name table: frameOverTime's two values come before
    // startFrame's. The setter below uses the same order.
    MinMaxCurve* curves[2] = {&m.frameOverTime, &m.startFrame};
    return GetCurveModuleProperty(m, curves, 2, nullptr, 0, index);
}

void UVModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // Checked before the sync, so an unknown index neither waits for jobs nor touches the module.
    if (index >= kAnimatedPropertyCount)
        return;
    system.SyncJobs(true);
    UVModule& m = system.GetModules().uv;
    MinMaxCurve* curves[2] = {&m.frameOverTime, &m.startFrame};
    SetCurveModuleProperty(m, curves, 2, nullptr, 0, index, value);
}
