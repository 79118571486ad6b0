#pragma once
// The variants of one stage program of a shader pass, one per keyword combination the shader was
// compiled for, and the choice among them: a requested keyword set picks the variant whose
// keywords match it best (FindBestVariant), the answer is kept in a lookup cache, and a variant
// whose device program turns out unusable has its keyword sets recorded as unsupported so that
// the next choice passes it by. Pass states (ShaderState) hold one counted reference per slot.
//
// Threads: variants are added and removed on the main thread while no pass is applied with the
// set (building, or purging with graphics jobs off); FindVariant may run on several graphics job
// threads at once. The lookup cache and the unsupported keyword sets each have a spin
// reader-writer lock; a caller that reads the unsupported sets from outside (the pass state
// merging them) takes GetUnsupportedLock() as reader around it.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Shaders/Programs/KeywordSetProgramCache.h"

class ShaderProgram;

/// FindVariant and CheckVariantSupported status: the variant stands.
constexpr int32_t kShaderVariantFound = 0;
/// The chosen variant's device program is unusable; its keyword sets are now recorded as
/// unsupported and the caller chooses again.
constexpr int32_t kShaderVariantUnsupported = 2;
/// A set's GPU program id when its pass state named none.
constexpr int32_t kNoShaderGpuProgramID = -1;

/// The index of the best variant for `requested`: each variant whose keyword set is not among
/// `unsupported` scores |requested & variant| - 16 * |variant & ~requested|; the first of the
/// highest scores wins. -1 when there is no variant left to score.
int32_t FindBestVariant(const ShaderKeywordBits& requested, const dynamic_array<ShaderKeywordBits>& variants,
    const dynamic_array<ShaderKeywordBits>& unsupported);

/// A number that moves on whenever a set's variants, its unsupported keyword sets or its lookup
/// cache change (and when a pass state installs a set): a program choice made in one epoch is
/// FindVariant's answer for as long as the epoch stands, while no shader plug-in flags a stage
/// (ShaderPluginKeywords::m_FlagsB). Never 0. Any thread.
uint64_t GetShaderVariantSelectionEpoch();
/// Moves the epoch on. Any thread.
void AdvanceShaderVariantSelectionEpoch();

class ShaderProgramSet
{
public:
    /// A new set under `label` with one reference, room for `variantCount` variants, for stage
    /// slot `stage` (0-5).
    static ShaderProgramSet* Create(MemLabelIdentifier label, size_t variantCount, int32_t stage);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the last destroys every variant through the executing device and
    /// frees the set.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    /// Takes the variant: appended, unless its device program exists and is unusable (off the
    /// null device), in which case its keyword set is recorded as unsupported and the variant is
    /// destroyed. Marks the set offered either way. Main thread, while building.
    void AddVariant(ShaderProgram* variant);

    /// The variant for `requested`, or null when the set has none to offer. `status` is
    /// kShaderVariantUnsupported when the variant chosen could not be used; `outVariantSet`
    /// (may be null) then receives its keyword set. Any thread.
    ShaderProgram* FindVariant(const ShaderKeywordBits& requested, ShaderKeywordBits* outVariantSet, int32_t& status);
    /// The same with `requestedHash` = HashShaderKeywordBits(requested), for a caller that asks
    /// several sets with one keyword set.
    ShaderProgram* FindVariant(const ShaderKeywordBits& requested, uint32_t requestedHash, ShaderKeywordBits* outVariantSet,
        int32_t& status);
    /// Makes the variant's device program when it has none; when that is unusable (off the null
    /// device) records `requested` as unsupported, and with `outVariantSet` the variant's own set
    /// too (copied there), and sets `status` to kShaderVariantUnsupported. Any thread.
    void CheckVariantSupported(ShaderProgram* variant, const ShaderKeywordBits& requested, ShaderKeywordBits* outVariantSet,
        int32_t& status);

    /// True when some variant's keyword set is one of `sets`.
    bool ContainsAnyKeywordSet(const dynamic_array<ShaderKeywordBits>& sets) const;
    /// Empties the lookup cache and destroys every variant whose keyword set is one of `sets`
    /// (the last variant takes its place). Main thread, with no pass being applied.
    void RemoveVariants(const dynamic_array<ShaderKeywordBits>& sets);
    /// Offered and holding at least one variant.
    bool IsSupported() const { return m_Offered && !m_Variants.empty(); }
    /// Records `keywords` as unsupported unless it is already. Any thread.
    void AddUnsupportedKeywordSet(const ShaderKeywordBits& keywords);
    /// Whether some variant reads one of the shadow keywords (indices 5, 6, 7).
    void UpdateHasShadowVariants();
    bool HasShadowVariants() const { return m_HasShadowVariants; }

    size_t GetVariantCount() const { return m_Variants.size(); }
    ShaderProgram* GetVariant(size_t index) const { return m_Variants[index]; }
    const ShaderKeywordBits& GetVariantKeywords(size_t index) const { return m_VariantKeywords[index]; }
    /// Read under GetUnsupportedLock() as reader.
    const dynamic_array<ShaderKeywordBits>& GetUnsupportedKeywordSets() const { return m_UnsupportedKeywordSets; }
    ReadWriteSpinLock& GetUnsupportedLock() const { return m_UnsupportedLock; }

    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int32_t id) { m_GpuProgramID = id; }
    int32_t GetStage() const { return m_Stage; }
    bool IsOffered() const { return m_Offered; }

private:
    ShaderProgramSet(MemLabelIdentifier label, size_t variantCount, int32_t stage);
    ~ShaderProgramSet();
    ShaderProgramSet(const ShaderProgramSet&) = delete;
    ShaderProgramSet& operator=(const ShaderProgramSet&) = delete;

    void AddUnsupportedKeywordSetLocked(const ShaderKeywordBits& keywords);
    static void DestroyVariant(ShaderProgram* variant);

    MemLabelIdentifier m_Label;
    std::atomic<int32_t> m_RefCount {1};
    dynamic_array<ShaderProgram*> m_Variants;
    dynamic_array<ShaderKeywordBits> m_VariantKeywords;
    KeywordSetProgramCache m_Cache;
    mutable ReadWriteSpinLock m_CacheLock;
    dynamic_array<ShaderKeywordBits> m_UnsupportedKeywordSets;
    mutable ReadWriteSpinLock m_UnsupportedLock;
    int32_t m_GpuProgramID = kNoShaderGpuProgramID;
    int32_t m_Stage;
    bool m_Offered = false;
    bool m_HasShadowVariants = false;
};
