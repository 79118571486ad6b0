/*
 * Chooses a stage's variant by scoring keyword sets, and owns the variants it chooses from.
 * AddVariant fills two arrays that run in parallel, variants and their keywords. FindVariant looks
 * in the cache, then scores the keywords that are not recorded as unsupported, then has
 * CheckVariantSupported make and test the device program before the answer is cached. Cache and
 * unsupported sets have separate locks, and no path here holds both at once. Changes to the
 * variants or to the unsupported sets also move a process-wide epoch on, which tells holders of
 * earlier choices to ask again.
 */
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"

#include <climits>
#include <new>

#include "Runtime/Core/Plugins/ShaderPlugins.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"

namespace
{
// One counter serves all sets, so a change in one set also ends the epoch for choices made from
// the others.
std::atomic<uint64_t> g_ShaderVariantSelectionEpoch {1};

// A variant with one of these keywords draws shadows: "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE".
constexpr int32_t kShadowKeywordIndices[] = {5, 6, 7};
// A keyword outside the requested set costs this many matching ones.
constexpr int32_t kUnrequestedKeywordPenalty = 16;

int32_t CountSharedKeywords(const ShaderKeywordBits& a, const ShaderKeywordBits& b)
{
    int32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count += __builtin_popcountll(a.words[i] & b.words[i]);
    return count;
}

// Not symmetric: keywords that only `from` has are not counted.
int32_t CountKeywordsMissingFrom(const ShaderKeywordBits& keywords, const ShaderKeywordBits& from)
{
    int32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count += __builtin_popcountll(keywords.words[i] & ~from.words[i]);
    return count;
}

// Sets must be equal bit for bit; a subset or superset does not count as contained.
bool ContainsKeywordSet(const dynamic_array<ShaderKeywordBits>& sets, const ShaderKeywordBits& keywords)
{
    for (const ShaderKeywordBits& set : sets)
        if (set == keywords)
            return true;
    return false;
}

// Unusable device programs are kept on the null device, which draws nothing anyway.
bool IsOnNullGfxDevice()
{
    const GfxDevice* device = GetGfxDeviceOrMainDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererNull;
}

bool HasPluginKeyword(const ShaderKeywordBits& keywords)
{
    const ShaderPluginKeywords& plugins = GetShaderPluginKeywords();
    for (int i = 0; i < 4; ++i)
        if ((keywords.words[i] & plugins.m_KeywordMasks[i]) != 0)
            return true;
    return false;
}
} // namespace

uint64_t GetShaderVariantSelectionEpoch()
{
    // Acquire pairs with the release half of the increment: a thread that sees the new number also
    // sees what was written before that increment.
    return g_ShaderVariantSelectionEpoch.load(std::memory_order_acquire);
}

void AdvanceShaderVariantSelectionEpoch()
{
    g_ShaderVariantSelectionEpoch.fetch_add(1, std::memory_order_acq_rel);
}

int32_t FindBestVariant(const ShaderKeywordBits& requested, const dynamic_array<ShaderKeywordBits>& variants,
    const dynamic_array<ShaderKeywordBits>& unsupported)
{
    int32_t best = -1;
    // Starting at the lowest int lets a negative score win. A lone variant with two unrequested
    // keywords and no match scores -32 and is still chosen.
    int32_t bestScore = INT_MIN;
    const bool checkUnsupported = !unsupported.empty();
    for (size_t i = 0; i < variants.size(); ++i)
    {
        const ShaderKeywordBits& variant = variants[i];
        if (checkUnsupported && ContainsKeywordSet(unsupported, variant))
            continue;
        // For a request of A, B and C, variant {A, B} scores 2, the variant without keywords 0,
        // and {A, B, C, D} 3 - 16 = -13, so {A, B} wins. An unrequested keyword pays off only with
        // more than 16 extra matches.
        const int32_t score =
            CountSharedKeywords(requested, variant) - kUnrequestedKeywordPenalty * CountKeywordsMissingFrom(variant, requested);
        // Strictly greater, so array order settles ties. RemoveVariants moves the last variant
        // into the gap and can thereby change which of two equals wins.
        if (score > bestScore)
        {
            bestScore = score;
            best = int32_t(i);
        }
    }
    return best;
}

ShaderProgramSet* ShaderProgramSet::Create(MemLabelIdentifier label, size_t variantCount, int32_t stage)
{
    // The block comes from the labelled allocator, so a set must end through Release, which runs
    // the destructor and frees the block by hand; a plain delete would not match.
    void* block = AllocateMemory(sizeof(ShaderProgramSet), alignof(ShaderProgramSet), label);
    return new (block) ShaderProgramSet(label, variantCount, stage);
}

ShaderProgramSet::ShaderProgramSet(MemLabelIdentifier label, size_t variantCount, int32_t stage)
    : m_Label(label), m_Variants(kMemDynamicArray), m_VariantKeywords(kMemDynamicArray), m_UnsupportedKeywordSets(kMemDynamicArray),
      m_Stage(stage)
{
    m_Variants.reserve(variantCount);
    m_VariantKeywords.reserve(variantCount);
}

ShaderProgramSet::~ShaderProgramSet()
{
    for (ShaderProgram* variant : m_Variants)
        DestroyVariant(variant);
}

void ShaderProgramSet::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
    // acquire half lets the last owner see the others' writes before it destroys anything.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the member may not be read once the destructor has run.
    const MemLabelIdentifier label = m_Label;
    this->~ShaderProgramSet();
    FreeMemory(this, label);
}

void ShaderProgramSet::DestroyVariant(ShaderProgram* variant)
{
    if (GfxDevice* device = GetGfxDeviceOrMainDevice())
        device->DestroySubProgram(variant);
    else
        delete variant;
}

void ShaderProgramSet::AddVariant(ShaderProgram* variant)
{
    // Set ahead of every refusal, so a set whose variants were all turned away is offered yet not
    // supported.
    m_Offered = true;
    if (variant == nullptr)
        return;
    // A variant without a device program is accepted untested; CheckVariantSupported makes and
    // tests it when it is first chosen.
    const GpuProgram* program = variant->GetGpuProgramAtomic();
    if (program != nullptr && !program->IsSupported() && !IsOnNullGfxDevice())
    {
        // Must come before the destruction, as the keywords are read from the variant itself.
        AddUnsupportedKeywordSet(variant->GetKeywords());
        DestroyVariant(variant);
        return;
    }
    if (!m_Variants.push_back(variant))
    {
        DestroyVariant(variant); // out of memory, reported by the allocator
        return;
    }
    if (!m_VariantKeywords.push_back(variant->GetKeywords()))
    {
        // Takes back the first push so that both arrays keep the same length; an index found in
        // the keywords is used directly on the variants.
        m_Variants.pop_back();
        DestroyVariant(variant);
        return;
    }
    AdvanceShaderVariantSelectionEpoch();
}

ShaderProgram* ShaderProgramSet::FindVariant(const ShaderKeywordBits& requested, ShaderKeywordBits* outVariantSet, int32_t& status)
{
    return FindVariant(requested, HashShaderKeywordBits(requested), outVariantSet, status);
}

ShaderProgram* ShaderProgramSet::FindVariant(const ShaderKeywordBits& requested, uint32_t requestedHash,
    ShaderKeywordBits* outVariantSet, int32_t& status)
{
    // Set before any return, so null together with this status means the set has nothing to offer,
    // not that a program failed.
    status = kShaderVariantFound;
    if (m_Variants.empty() && m_GpuProgramID == kNoShaderGpuProgramID)
        return nullptr;

    // A plug-in that handles this stage and one of the requested keywords needs a variant that
    // has one of its keywords too; an earlier answer without one is chosen afresh.
    // The union of the plug-ins' flags rules most passes out without walking the plug-in list.
    const bool pluginKeywords = (GetShaderPluginKeywords().m_FlagsB & (1u << (uint32_t(m_Stage) % 32u))) != 0 &&
        HasPluginKeyword(requested) && AnyShaderPluginHasFlagB(uint32_t(m_Stage));
    {
        // This scope has to close before the choice is stored, because the insert takes the same
        // lock as writer.
        ReadWriteSpinLock::ReadScope read(m_CacheLock);
        ShaderProgram* cached = nullptr;
        // The result of Find tells a hit from a miss, so a cached null counts as an answer. Only a
        // plug-in pass rejects it and chooses again.
        if (m_Cache.Find(requested, requestedHash, cached) &&
            (!pluginKeywords || (cached != nullptr && HasPluginKeyword(cached->GetKeywords()))))
            return cached;
    }

    int32_t index = -1;
    {
        // The reader lock is dropped before CheckVariantSupported, which may take it as writer;
        // held across that call, the thread would wait for itself.
        ReadWriteSpinLock::ReadScope read(m_UnsupportedLock);
        index = FindBestVariant(requested, m_VariantKeywords, m_UnsupportedKeywordSets);
    }
    ShaderProgram* variant = nullptr;
    if (index >= 0)
    {
        variant = m_Variants[size_t(index)];
        CheckVariantSupported(variant, requested, outVariantSet, status);
        // Returned without being cached, so the caller's next request is scored afresh against the
        // unsupported sets.
        if (status == kShaderVariantUnsupported)
            return variant;
    }
    ReadWriteSpinLock::WriteScope write(m_CacheLock);
    // Null is stored too, which spares later requests the scoring. Two threads that both missed
    // may both arrive here with the same keywords.
    m_Cache.Insert(requested, requestedHash, variant);
    return variant;
}

void ShaderProgramSet::CheckVariantSupported(ShaderProgram* variant, const ShaderKeywordBits& requested,
    ShaderKeywordBits* outVariantSet, int32_t& status)
{
    variant->EnsureGpuProgram();
    const GpuProgram* program = variant->GetGpuProgramAtomic();
    // Having no program after EnsureGpuProgram counts as unusable, except on the null device,
    // where the variant stands either way.
    if ((program != nullptr && program->IsSupported()) || IsOnNullGfxDevice())
        return;
    {
        ReadWriteSpinLock::WriteScope write(m_UnsupportedLock);
        // The locked form is needed, as this scope already holds the writer lock that
        // AddUnsupportedKeywordSet would take.
        AddUnsupportedKeywordSetLocked(requested);
        if (outVariantSet != nullptr)
        {
            AddUnsupportedKeywordSetLocked(variant->GetKeywords());
            *outVariantSet = variant->GetKeywords();
        }
    }
    status = kShaderVariantUnsupported;
}

bool ShaderProgramSet::ContainsAnyKeywordSet(const dynamic_array<ShaderKeywordBits>& sets) const
{
    for (const ShaderKeywordBits& keywords : m_VariantKeywords)
        if (ContainsKeywordSet(sets, keywords))
            return true;
    return false;
}

void ShaderProgramSet::RemoveVariants(const dynamic_array<ShaderKeywordBits>& sets)
{
    {
        // The cache may name variants about to go.
        ReadWriteSpinLock::WriteScope write(m_CacheLock);
        m_Cache.Reset();
    }
    AdvanceShaderVariantSelectionEpoch();
    for (const ShaderKeywordBits& removed : sets)
    {
        size_t i = 0;
        while (i < m_Variants.size())
        {
            if (!(m_VariantKeywords[i] == removed))
            {
                ++i;
                continue;
            }
            DestroyVariant(m_Variants[i]);
            // The index does not move on after a removal, so the variant swapped in is tested too.
            // Removing A from A, B, C puts C at 0, and C is compared next. Both arrays must be
            // changed alike or keywords would point at the wrong variant.
            m_Variants[i] = m_Variants.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_Variants.pop_back();
            m_VariantKeywords.pop_back();
        }
    }
}

void ShaderProgramSet::AddUnsupportedKeywordSet(const ShaderKeywordBits& keywords)
{
    ReadWriteSpinLock::WriteScope write(m_UnsupportedLock);
    AddUnsupportedKeywordSetLocked(keywords);
}

// The caller holds m_UnsupportedLock as writer. A set already recorded neither grows the list nor
// moves the epoch, so repeats do not make earlier choices stale.
void ShaderProgramSet::AddUnsupportedKeywordSetLocked(const ShaderKeywordBits& keywords)
{
    if (!ContainsKeywordSet(m_UnsupportedKeywordSets, keywords))
    {
        m_UnsupportedKeywordSets.push_back(keywords);
        AdvanceShaderVariantSelectionEpoch();
    }
}

// Worked out from nothing on each call. Adding or removing variants does not refresh the flag, so
// it has to be called again after either.
void ShaderProgramSet::UpdateHasShadowVariants()
{
    m_HasShadowVariants = false;
    for (const ShaderKeywordBits& keywords : m_VariantKeywords)
        for (int32_t index : kShadowKeywordIndices)
            m_HasShadowVariants = m_HasShadowVariants || keywords.IsEnabled(index);
}
