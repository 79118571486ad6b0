#pragma once
// The render state of a normal pass: its render-state values (blending per target, depth, culling
// and depth bias, stencil), each fixed or bound to a material property by name; its six stage
// program slots; and the cache of device state objects made from the values per render-state key
// (the key a material computes from the values of the bound properties, so materials with equal
// values share one entry). A state bound to a property the shader does not declare resolves its
// device states at every application instead.
//
// Built, filled and changed on the main thread; Apply and SelectPrograms may run on rendering job
// threads, reading the cache (lock-free, DeviceStateCache) and the last program choice
// (ProgramSelectionMemo) and taking the state's spin lock around the removed variant keyword sets.
#include <cstdint>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Shaders/Passes/DeviceStateSet.h"
#include "Runtime/Rendering/Shaders/Passes/ProgramSelectionMemo.h"

class GfxDevice;
class GlobalShaderState;
class Shader;
class ShaderParameterSheet;
class ShaderPass;
class ShaderProgram;
class ShaderProgramSet;
struct GfxBlendState;
struct RenderStateOverride;

/// Stage program slots of a pass: 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain; 0 is filled
/// only by a pass whose program mask has bit 0.
constexpr int32_t kShaderStateStageCount = 6;
constexpr int32_t kShaderStateVertexSlot = 1;
constexpr int32_t kShaderStateFragmentSlot = 2;
/// Render targets with their own blend values.
constexpr int32_t kShaderStateBlendTargetCount = 8;
/// Retries of one program choice after the device rejected a variant.
constexpr int32_t kShaderStateMaxProgramRetries = 10;
/// What pass application answers when no vertex program was chosen.
constexpr uint32_t kShaderStateNoProgramMask = 0xFFFFFFFFu;

/// A render-state number: fixed (m_Property -1) or read from property m_Property of the material's
/// sheet, then the global sheet (built-in ids from the device), when device states are made.
struct ShaderStateValue
{
    float m_Value = 0.0f;
    int32_t m_Property = -1;

    bool IsBound() const { return m_Property != -1; }
};

struct ShaderStateBlendTarget
{
    ShaderStateValue m_SrcBlend, m_DestBlend, m_SrcBlendAlpha, m_DestBlendAlpha, m_BlendOp, m_BlendOpAlpha, m_ColMask;
};

struct ShaderStateStencilOp
{
    ShaderStateValue m_Comparison {8.0f, -1};
    ShaderStateValue m_Pass, m_Fail, m_DepthFail;
};

/// Every value of a pass's render state as the builder fills it.
struct ShaderStateValues
{
    ShaderStateValue m_StencilRef;
    ShaderStateBlendTarget m_Blend[kShaderStateBlendTargetCount];
    ShaderStateValue m_AlphaToMask;
    /// When false only target 0 is resolved and applied.
    bool m_SeparateTargetBlend = false;
    ShaderStateValue m_ZWrite, m_ZTest;
    ShaderStateValue m_Culling, m_OffsetUnits, m_OffsetFactor;
    ShaderStateValue m_ZClip {1.0f, -1};
    ShaderStateValue m_StencilReadMask {255.0f, -1};
    ShaderStateValue m_StencilWriteMask {255.0f, -1};
    /// Both faces, front, back.
    ShaderStateStencilOp m_StencilOp, m_StencilOpFront, m_StencilOpBack;
};

class ShaderState
{
public:
    /// All values at their defaults (blend, depth and offsets 0, depth clip 1, masks 255, stencil
    /// comparisons 8), no programs, an empty cache.
    ShaderState();
    /// Releases the six program references.
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    ShaderStateValues& GetValues() { return m_Values; }
    const ShaderStateValues& GetValues() const { return m_Values; }

    /// Collects the ordinary properties the values are bound to (the stencil reference excepted)
    /// into the own names, sets resolve-per-draw when one is not a float of `defaults`, then
    /// appends each own name that `shaderNames` lacks. Main thread, at build.
    void CollectPropertyNames(const ShaderParameterSheet* defaults, dynamic_array<int32_t>& shaderNames);
    const dynamic_array<int32_t>& GetOwnPropertyNames() const { return m_OwnPropertyNames; }
    bool ResolvesPerDraw() const { return m_ResolvePerDraw; }

    /// Nothing when the cache holds `key`; otherwise makes the entry with the calling thread's
    /// device and appends it. Main thread.
    void GetOrCreateDeviceStates(int32_t key, const ShaderParameterSheet* materialSheet, const ShaderParameterSheet* globalSheet);
    /// Resolves every value (truncated, then clamped) and creates the four state objects in the
    /// order blend, depth, raster, stencil. The entry's key is left as it is.
    void CreateDeviceStates(GfxDevice& device, const ShaderParameterSheet* materialSheet,
        const ShaderParameterSheet* globalSheet, DeviceStateSet& outEntry) const;
    const DeviceStateCache& GetDeviceStates() const { return m_DeviceStates; }

    /// Whether the device can blend as the key-0 entry asks (separate targets, min/max, logical
    /// and advanced operations); false when the state is unsupported. Main thread.
    bool IsBlendSupported() const;

    /// Chooses the programs, hands them to the device, sets blend, depth, raster and stencil state
    /// (only the stencil reference when the context says so) for `key` (the key-0 entry when the
    /// key was never prepared), with `override` replacing the objects it names. Returns the vertex
    /// program's channel mask, or kShaderStateNoProgramMask. `outPrograms` (6 or null) receives
    /// the chosen variants. Any rendering thread.
    uint32_t Apply(int32_t key, const ShaderParameterSheet* materialSheet, GlobalShaderState& context, Shader* shader,
        ShaderPass* pass, ShaderProgram** outPrograms, const RenderStateOverride* override);

    /// Chooses a variant per slot for the context's keywords, retrying (up to 10 times) without a
    /// variant the device rejects; falls back to the error shader's programs and queues `shader`
    /// when the state cannot be drawn. `outPrograms` receives 6 pointers (null for empty slots).
    /// A choice made without a retry is kept for the next one with the same keywords, until the
    /// variant-selection epoch moves on (GetShaderVariantSelectionEpoch).
    void SelectPrograms(Shader* shader, ShaderPass* pass, ShaderProgram** outPrograms, GlobalShaderState& context);

    /// Installs `set` into `slot` when it is supported (taking a reference and its unsupported
    /// keyword sets), else marks the state unsupported. Main thread, at build.
    void SetStageProgram(int32_t slot, ShaderProgramSet* set, Shader* shader);
    ShaderProgramSet* GetStageProgram(int32_t slot) const { return m_Programs[slot]; }
    /// Removes from every stage set the variants whose keyword sets were found unsupported, and
    /// marks the state unsupported when a set is left without variants.
    void PurgeRemovedVariants(Shader* shader);
    /// Adds the unsupported keyword sets of `set` to the removed ones (no duplicates).
    void MergeUnsupportedKeywordSets(const ShaderProgramSet& set);
    /// Some stage set has a shadow variant.
    bool HasShadowVariants() const;
    /// A copy of the removed variant keyword sets, under the state's lock.
    dynamic_array<ShaderKeywordBits> GetRemovedVariantKeywordSets() const;

    bool IsUnsupported() const { return m_Unsupported; }
    void SetUnsupported(bool unsupported) { m_Unsupported = unsupported; }

private:
    /// Whether some stage set still holds a removed variant (under the state's read lock).
    bool HoldsRemovedVariant() const;
    /// RemoveVariants of the removed list on every stage set.
    void RemoveVariantsFromSets();
    /// The end of a choice: the error shader's programs, and `shader` queued, when the state
    /// cannot draw with `outPrograms`.
    void FinishProgramSelection(Shader* shader, ShaderProgram** outPrograms, int32_t retries, bool retried);
    /// Fills the six pointers with the error shader's first variants.
    void SelectErrorPrograms(ShaderProgram** outPrograms) const;

    DeviceStateCache m_DeviceStates;
    ShaderProgramSet* m_Programs[kShaderStateStageCount] = {};
    bool m_Unsupported = false;
    bool m_ResolvePerDraw = false;
    ShaderStateValues m_Values;
    dynamic_array<int32_t> m_OwnPropertyNames;
    dynamic_array<ShaderKeywordBits> m_RemovedVariantKeywordSets;
    mutable ReadWriteSpinLock m_Lock;
    ProgramSelectionMemo m_LastSelection;
};
