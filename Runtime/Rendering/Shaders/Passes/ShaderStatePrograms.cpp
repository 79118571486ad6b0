/*
 * Manages the program sets of a pass state and picks one variant per stage for the context's
 * keywords. Sets enter through SetStageProgram, which also merges the keyword sets they report as
 * unsupported into the removed list, guarded by m_Lock. SelectPrograms asks each set for a
 * variant; after a rejection it records the keywords in the stage sets and starts over, then
 * removes the affected variants if graphics jobs are off. FinishProgramSelection finally keeps the
 * choice or swaps in the error shader's programs.
 */
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"

// The program side of a pass state: installing stage sets, choosing variants, and removing the
// variants the device turned out not to run.

#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Plugins/ShaderPlugins.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
/// Log mode of a warning.
constexpr uint32_t kShaderStateWarningMode = 512;

void AddKeywordSetOnce(dynamic_array<ShaderKeywordBits>& sets, const ShaderKeywordBits& set)
{
    for (const ShaderKeywordBits& present : sets)
    {
        if (present == set)
            return;
    }
    sets.push_back(set);
}
} // namespace

ShaderState::~ShaderState()
{
    for (ShaderProgramSet*& set : m_Programs)
    {
        if (set != nullptr)
            set->Release();
        set = nullptr;
    }
}

// An invalid slot is ignored, while a null or unsupported set marks the whole state unsupported
// and leaves the slot as it was. A later successful call does not clear that mark.
void ShaderState::SetStageProgram(int32_t slot, ShaderProgramSet* set, Shader*)
{
    if (slot < 0 || slot >= kShaderStateStageCount)
        return;
    if (set == nullptr || !set->IsSupported())
    {
        m_Unsupported = true;
        return;
    }
    MergeUnsupportedKeywordSets(*set);
    if (m_Programs[slot] != nullptr)
        m_Programs[slot]->Release();
    m_Programs[slot] = set;
    set->AddRef();
    set->UpdateHasShadowVariants();
    // The last choice named the slot's previous variants.
    AdvanceShaderVariantSelectionEpoch();
}

void ShaderState::MergeUnsupportedKeywordSets(const ShaderProgramSet& set)
{
    // The state's lock is taken before the set's. Code that needs both must keep this order, or
    // two threads could wait on each other.
    ReadWriteSpinLock::WriteScope write(m_Lock);
    ReadWriteSpinLock::ReadScope readSet(set.GetUnsupportedLock());
    for (const ShaderKeywordBits& keywords : set.GetUnsupportedKeywordSets())
        AddKeywordSetOnce(m_RemovedVariantKeywordSets, keywords);
}

dynamic_array<ShaderKeywordBits> ShaderState::GetRemovedVariantKeywordSets() const
{
    ReadWriteSpinLock::ReadScope read(m_Lock);
    dynamic_array<ShaderKeywordBits> copy(kMemTempAlloc);
    copy = m_RemovedVariantKeywordSets;
    return copy;
}

// The read lock spans the loop, so the list cannot change between one set and the next.
bool ShaderState::HoldsRemovedVariant() const
{
    ReadWriteSpinLock::ReadScope read(m_Lock);
    if (m_RemovedVariantKeywordSets.empty())
        return false;
    for (ShaderProgramSet* set : m_Programs)
    {
        if (set != nullptr && set->ContainsAnyKeywordSet(m_RemovedVariantKeywordSets))
            return true;
    }
    return false;
}

void ShaderState::RemoveVariantsFromSets()
{
    // Working from a copy means m_Lock is not held while the sets are changed. The removed list
    // itself is kept.
    const dynamic_array<ShaderKeywordBits> removed = GetRemovedVariantKeywordSets();
    for (ShaderProgramSet* set : m_Programs)
    {
        if (set == nullptr)
            continue;
        set->RemoveVariants(removed);
        // One emptied stage is enough to make the pass undrawable, and the program choice then
        // ends with the error programs.
        if (set->GetVariantCount() == 0)
            m_Unsupported = true;
    }
}

void ShaderState::PurgeRemovedVariants(Shader*)
{
    if (HoldsRemovedVariant())
        RemoveVariantsFromSets();
}

bool ShaderState::HasShadowVariants() const
{
    for (ShaderProgramSet* set : m_Programs)
    {
        if (set != nullptr && set->HasShadowVariants())
            return true;
    }
    return false;
}

void ShaderState::SelectErrorPrograms(ShaderProgram** outPrograms) const
{
    // Cleared first, so the early returns below leave six null pointers instead of earlier
    // choices.
    for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
        outPrograms[slot] = nullptr;
    Shader* errorShader = GetErrorShader();
    ParsedShader* parsed = errorShader != nullptr ? errorShader->GetParsedForm() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return;
    const SubShader& subShader = parsed->GetActiveSubShader();
    if (subShader.GetPasses().empty())
        return;
    const ShaderState& errorState = subShader.GetPass(0)->GetState();
    for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
    {
        ShaderProgramSet* set = errorState.m_Programs[slot];
        if (set == nullptr || set->GetVariantCount() == 0)
            continue;
        ShaderProgram* variant = set->GetVariant(0);
        variant->EnsureGpuProgram();
        outPrograms[slot] = variant;
    }
}

void ShaderState::SelectPrograms(Shader* shader, ShaderPass*, ShaderProgram** outPrograms, GlobalShaderState& context)
{
    const ShaderKeywordBits requested = context.GetKeywords();
    // Read before choosing: a set that changes meanwhile leaves the kept choice out of date.
    const uint64_t epoch = GetShaderVariantSelectionEpoch();
    // A plug-in that flags a stage makes the answers depend on its keywords too.
    const bool memoable = GetShaderPluginKeywords().m_FlagsB == 0;
    int32_t retries = 0;
    bool retried = false;
    // A hit still has to check m_Unsupported, which may have been set after the choice was stored.
    // Only choices made without a retry are stored, so 0 and false are passed on truthfully.
    if (memoable && m_LastSelection.Find(requested, epoch, outPrograms))
    {
        // The usual answer, a supported pass with a vertex program, needs nothing more.
        if (!m_Unsupported && outPrograms[kShaderStateVertexSlot] != nullptr)
            return;
        FinishProgramSelection(shader, outPrograms, retries, retried);
        return;
    }
    // Every stage set's cache is keyed by the same set: it is hashed once.
    const uint32_t requestedHash = HashShaderKeywordBits(requested);
    for (;;)
    {
        // The retry count is not reset between rounds, so the limit of ten covers the whole call.
        for (int32_t slot = 0; slot < kShaderStateStageCount && retries < kShaderStateMaxProgramRetries; ++slot)
        {
            outPrograms[slot] = nullptr;
            ShaderProgramSet* set = m_Programs[slot];
            if (set == nullptr)
                continue;
            ShaderKeywordBits variantSet;
            int32_t status = 0;
            ShaderProgram* variant = set->FindVariant(requested, requestedHash, &variantSet, status);
            // Status 2 marks a rejected variant; with any other status the answer is taken as it
            // is.
            if (status != 2)
            {
                outPrograms[slot] = variant;
                continue;
            }
            // The requested keywords and the variant's own set are recorded in each stage set,
            // because the stages are chosen by the same keywords and must drop the combination
            // together.
            for (ShaderProgramSet* other : m_Programs)
            {
                if (other == nullptr)
                    continue;
                other->AddUnsupportedKeywordSet(requested);
                other->AddUnsupportedKeywordSet(variantSet);
            }
            // Stages chosen earlier in the round belong to the rejected combination. A rejection
            // at slot 2 clears slots 0 and 1 too, and slot = -1 makes the loop's increment restart
            // at 0. The tenth rejection ends the loop with six null pointers.
            for (int32_t cleared = 0; cleared < kShaderStateStageCount; ++cleared)
                outPrograms[cleared] = nullptr;
            ++retries;
            retried = true;
            slot = -1;
        }
        if (!retried)
            break;
        for (ShaderProgramSet* set : m_Programs)
        {
            if (set != nullptr)
                MergeUnsupportedKeywordSets(*set);
        }
        // If no set holds a removed variant, the choice stands. Otherwise it must be repeated
        // after the removal below, since it may name variants that are gone.
        if (!HoldsRemovedVariant())
            break;
        if (context.AreGraphicsJobsEnabled())
        {
            ReportLogEntry("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed.",
                0, "", 0, kShaderStateWarningMode);
            break;
        }
        RemoveVariantsFromSets();
        if (retries >= kShaderStateMaxProgramRetries)
            break;
    }
    // A retried choice is not kept, because its rejections altered the sets along the way.
    if (memoable && !retried)
        m_LastSelection.Store(requested, epoch, outPrograms);
    FinishProgramSelection(shader, outPrograms, retries, retried);
}

void ShaderState::FinishProgramSelection(Shader* shader, ShaderProgram** outPrograms, int32_t retries, bool retried)
{
    bool glslWithoutVertex = false;
    if (outPrograms[kShaderStateVertexSlot] == nullptr && outPrograms[kShaderStateFragmentSlot] != nullptr)
    {
        const GpuProgram* fragment = outPrograms[kShaderStateFragmentSlot]->GetGpuProgramAtomic();
        // A fragment program of the linked kind without a vertex program counts as undrawable;
        // other kinds pass this check.
        glslWithoutVertex = fragment != nullptr && fragment->GetKind() == kGpuProgramKindLinked;
    }
    if (!m_Unsupported && retries < kShaderStateMaxProgramRetries && !glslWithoutVertex)
        return;
    SelectErrorPrograms(outPrograms);
    if (shader == nullptr)
        return;
    // Rejections met during the choice send the shader to revalidation; a state that was unusable
    // without them asks for replacement.
    if (retried)
        QueueShaderForRevalidation(shader);
    else
        QueueShaderForReplacement(shader);
}

