#pragma once
// What a material's draws read, kept apart from the material so that render nodes can hold it by
// a counted reference: the built property sheet, the keyword bits, the tag overrides, the
// disabled passes, the shadow-caster and render-state keys, the flags, and per pass a cache of
// captured pass applications keyed by the keyword set they were applied with.
//
// Copy on write: a state whose count is above 1 is never written; a writer (the material) makes
// its own copy first (Material::UnshareSharedData). The count changes atomically from any thread
// that holds a reference; everything else is written on the main thread only, and ApplyPass may
// run on a rendering thread that holds a reference.
//
// The capture of a pass application is the device's to offer (the threaded client records one as a
// replayable block); a device that cannot capture makes every application a plain one, and the
// cache then only keeps one empty entry per pass seen.
#include <atomic>
#include <cstdint>
#include <utility>

#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class GlobalShaderState;
class GrabPassMap;
class Shader;
class ShaderPass;
class ShaderProgram;
struct RenderStateOverride;

/// Flags of a material shared state.
enum MaterialSharedStateFlags : uint8_t
{
    /// The sheet holds the recorded shader's defaults overlaid with the saved properties.
    kMaterialStateBuilt = 1u << 0,
    /// A copy of the material's instancing flag.
    kMaterialStateInstancing = 1u << 1,
    /// The keys (and the passes' prepared render states) may not match the sheet or keywords.
    kMaterialStateKeysStale = 1u << 2,
};

/// A reusable recording of one pass application, made by a device that can capture one. Counted
/// atomically; the last release destroys it and frees it under its label.
class CapturedPassState
{
public:
    explicit CapturedPassState(MemLabelIdentifier label) : m_Label(label) {}
    CapturedPassState(const CapturedPassState&) = delete;
    CapturedPassState& operator=(const CapturedPassState&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Destroys and frees at the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    /// Issues the recorded application again, with the current global sheet.
    virtual void Replay(const ShaderParameterSheet& globalSheet) = 0;

protected:
    virtual ~CapturedPassState() = default;

private:
    std::atomic<int32_t> m_RefCount {1};
    MemLabelIdentifier m_Label;
};

/// Captured applications kept per pass.
constexpr int32_t kPassStateCacheSlotCount = 4;
/// Set in an order byte whose slot holds a captured application.
constexpr uint8_t kPassStateCacheOrderValid = 0x80;
/// Outputs a pass application reports: its chosen stage programs.
constexpr int32_t kPassStateCacheOutputCount = 6;

struct PassStateCacheSlot
{
    CapturedPassState* state;
    ShaderKeywordBits key;
    ShaderProgram* outputs[kPassStateCacheOutputCount];
};

/// The cache of one pass: four slots and, most recent first, the order in which they were used
/// (bit 7 valid, the low seven bits a slot number). A new entry is all zero with order 3, 2, 1, 0.
struct PassStateCacheEntry
{
    PassStateCacheSlot slots[kPassStateCacheSlotCount];
    uint8_t order[kPassStateCacheSlotCount];

    void ResetEmpty();
};

/// A tag override: tag id and value id (above 0).
struct MaterialTagOverride
{
    int32_t tag;
    int32_t value;
};

class MaterialSharedState
{
public:
    /// Count 1, no shader, an empty sheet under `label`, no keywords, keys 0, no flags, owner 0,
    /// no disabled pass, no tag override, an empty cache.
    explicit MaterialSharedState(MemLabelIdentifier label);
    /// The copying form: count 1, the source's shader, a copy of its sheet (under the source
    /// sheet's label), keywords, keys, flags, owner, disabled passes and tag overrides; an empty
    /// cache.
    MaterialSharedState(const MaterialSharedState& source);
    MaterialSharedState& operator=(const MaterialSharedState&) = delete;
    /// Releases the cached applications, then destroys the arrays and the sheet.
    virtual ~MaterialSharedState();

    /// A new state under the label "Material" (16-byte aligned).
    static MaterialSharedState* Create();
    /// A new copy of `source` under the label "Material".
    static MaterialSharedState* CreateCopy(const MaterialSharedState& source);

    /// Any thread that holds a reference.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// `count` references at once, for a holder that counted them.
    void AddRef(int32_t count) { m_RefCount.fetch_add(count, std::memory_order_relaxed); }
    /// Destroys and frees the state at the last reference.
    void Release();
    /// `count` references at once (0 drops none), for a holder that counted them; destroys and
    /// frees the state when they were the last.
    void Release(int32_t count);
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

    // Pass application (the thread that records rendering).

    /// Applies `pass` with the state's sheet and render-state key and the context's current
    /// keywords through the pass-state cache (used only when `useStateCache`, no `override` and no
    /// graphics jobs); `passIndex` is handed on. Returns the vertex program's channel mask, or
    /// all bits set when nothing was applied. `outPrograms` (6 or null) receives the programs.
    uint32_t ApplyPass(GlobalShaderState& context, Shader* shader, ShaderPass* pass, int32_t passIndex, bool useStateCache,
        GrabPassMap* grabMap = nullptr, ShaderProgram** outPrograms = nullptr, const RenderStateOverride* override = nullptr);
    /// ApplyPass with the state's keyword bits ORed into the context's for the application; the
    /// context's keywords are exactly as before afterwards.
    uint32_t ApplyPassWithMaterialKeywords(GlobalShaderState& context, Shader* shader, ShaderPass* pass, int32_t passIndex,
        bool useStateCache, GrabPassMap* grabMap = nullptr, ShaderProgram** outPrograms = nullptr,
        const RenderStateOverride* override = nullptr);
    /// The cache entry of `pass`, appended (empty) when the pass is new.
    PassStateCacheEntry& FindPassCacheEntry(ShaderPass* pass);
    /// Puts a captured application of `key` into the least recently used slot of `entry` (its
    /// previous capture released) and moves that slot to the front. Takes over one reference.
    static void StoreCapturedState(PassStateCacheEntry& entry, CapturedPassState* state, const ShaderKeywordBits& key,
        ShaderProgram* const* outputs);
    /// The slot of `entry` captured for `key`, moved to the front of the order; -1 when none.
    static int32_t FindCapturedSlot(PassStateCacheEntry& entry, const ShaderKeywordBits& key);
    /// Releases every captured application and empties both lists (their storage stays). Every
    /// property write calls it, mostly on an empty cache.
    void ClearStateCache()
    {
        if (HasStateCache())
            ReleaseStateCache();
    }
    bool HasStateCache() const { return !m_CachedPasses.empty() || !m_PassCacheEntries.empty(); }
    int32_t GetPassCacheCount() const { return int32_t(m_CachedPasses.size()); }
    ShaderPass* GetCachedPass(int32_t index) const { return m_CachedPasses[index]; }
    const PassStateCacheEntry& GetPassCacheEntry(int32_t index) const { return m_PassCacheEntries[index]; }

    // Contents (main thread; only while the count is 1, except reads).

    Shader* GetShader() const { return m_Shader; }
    void SetShader(Shader* shader) { m_Shader = shader; }
    ShaderParameterSheet& GetSheet() { return m_Sheet; }
    const ShaderParameterSheet& GetSheet() const { return m_Sheet; }
    ShaderKeywordBits& GetKeywordBits() { return m_KeywordBits; }
    const ShaderKeywordBits& GetKeywordBits() const { return m_KeywordBits; }
    uint32_t GetShadowCasterKey() const { return m_ShadowCasterKey; }
    void SetShadowCasterKey(uint32_t key) { m_ShadowCasterKey = key; }
    uint32_t GetRenderStateKey() const { return m_RenderStateKey; }
    void SetRenderStateKey(uint32_t key) { m_RenderStateKey = key; }

    uint8_t GetFlags() const { return m_Flags; }
    bool HasFlag(MaterialSharedStateFlags flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(MaterialSharedStateFlags flag, bool on) { m_Flags = uint8_t(on ? (m_Flags | flag) : (m_Flags & ~flag)); }
    /// Built with a shader recorded.
    bool IsBuilt() const { return HasFlag(kMaterialStateBuilt) && m_Shader != nullptr; }
    /// Built, keys fresh (flags AND 5 equal 1).
    bool IsReady() const { return (m_Flags & (kMaterialStateBuilt | kMaterialStateKeysStale)) == kMaterialStateBuilt; }

    /// Empties the sheet (freeing its storage) and the pass-state cache and clears the built
    /// bit; keys, keywords, tags and passes stay.
    void ClearBuiltSheet();

    int32_t GetOwner() const { return m_Owner; }
    void SetOwner(int32_t instanceID) { m_Owner = instanceID; }

    /// Pass name tag ids switched off; unordered, no duplicates.
    const dynamic_array<int32_t>& GetDisabledPasses() const { return m_DisabledPasses; }
    bool IsPassDisabled(int32_t passTag) const;
    /// Appends `passTag` when absent (capacity doubling from 1).
    void DisablePass(int32_t passTag);
    /// Removes every occurrence, each replaced by the last element (order not kept).
    void EnablePass(int32_t passTag);
    /// Replaces the list (capacity exactly the source's when it grows).
    void SetDisabledPasses(const dynamic_array<int32_t>& passTags);
    /// Empties the list and frees its storage.
    void ClearDisabledPasses();

    /// Sorted by ascending tag id, one per tag, values above 0.
    const dynamic_array<MaterialTagOverride>& GetTagOverrides() const { return m_TagOverrides; }
    /// The override value of `tag`, 0 when none.
    int32_t GetTagOverride(int32_t tag) const;
    /// `value` 0 or less removes the override of `tag` (others keep their order); otherwise sets
    /// or inserts it at its sorted place.
    void SetTagOverride(int32_t tag, int32_t value);
    /// Inserts (tag, 0) at its sorted place when absent, then gives it `value` (also 0, as a read
    /// of an empty stored value does; such a pair counts as no override).
    void SetStoredTagOverride(int32_t tag, int32_t value);
    void SetTagOverrides(const dynamic_array<MaterialTagOverride>& overrides);
    /// Empties the list and frees its storage.
    void ClearTagOverrides();

private:
    MemLabelIdentifier m_Label;
    void ReleaseStateCache();

    std::atomic<int32_t> m_RefCount {1};
    Shader* m_Shader = nullptr;
    ShaderParameterSheet m_Sheet;
    ShaderKeywordBits m_KeywordBits;
    uint32_t m_ShadowCasterKey = 0;
    uint32_t m_RenderStateKey = 0;
    uint8_t m_Flags = 0;
    int32_t m_Owner = 0;
    dynamic_array<int32_t> m_DisabledPasses;
    dynamic_array<MaterialTagOverride> m_TagOverrides;
    dynamic_array<ShaderPass*> m_CachedPasses {kMemDynamicArray};
    dynamic_array<PassStateCacheEntry> m_PassCacheEntries {kMemDynamicArray};
};
