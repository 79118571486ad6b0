/*
 * Keeps the state that materials can share for drawing, alive by reference count, together with a
 * cache of recorded pass applications. A draw enters through ApplyPass, directly or after the
 * material's keywords are merged in, and either replays a recording or runs the pass and perhaps
 * records it. Recordings are found by pass, then by keyword bits, and the least recently used one
 * of a pass gives way to a new one. Property values are not part of that lookup, so whoever
 * changes the sheet has to clear the cache as well.
 */
#include "Runtime/Rendering/Materials/MaterialSharedState.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDisplayList.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"

static_assert(kPassStateCacheOutputCount == kShaderStateStageCount, "a slot keeps every stage's program");

namespace
{
constexpr size_t kMaterialSharedStateAlignment = 16;

// Raw memory only; the factories construct into it. Release frees under m_Label, so that label
// must match the one used here: Create passes kMemMaterial and a copy inherits its source's label.
MaterialSharedState* AllocateSharedStateBlock()
{
    return static_cast<MaterialSharedState*>(
        AllocateMemory(sizeof(MaterialSharedState), kMaterialSharedStateAlignment, kMemMaterial));
}

// A pass application the device recorded as a block of its calls.
class DisplayListPassState final : public CapturedPassState
{
public:
    /// Takes over the block's reference.
    static DisplayListPassState* Create(GfxDisplayList* block)
    {
        void* memory = AllocateMemory(sizeof(DisplayListPassState), alignof(DisplayListPassState), kMemMaterial);
        return new (memory) DisplayListPassState(block);
    }
    // Runs the block against the global sheet handed in at replay time, not the one present when
    // it was recorded.
    void Replay(const ShaderParameterSheet& globalSheet) override { m_Block->Call(&globalSheet); }

private:
    // The label given to the base must be the one Create allocated with, because
    // CapturedPassState::Release frees the memory under it.
    explicit DisplayListPassState(GfxDisplayList* block) : CapturedPassState(kMemMaterial), m_Block(block) {}
    ~DisplayListPassState() override { m_Block->Release(); }

    GfxDisplayList* m_Block;
};

// Leaves key and outputs as they are. Only the valid bit in the entry's order bytes says whether a
// slot may be read, so callers must update those bytes too.
void ReleaseSlotState(PassStateCacheSlot& slot)
{
    if (slot.state != nullptr)
        slot.state->Release();
    slot.state = nullptr;
}
}

void CapturedPassState::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, since the member is gone once the destructor has run.
    const MemLabelIdentifier label = m_Label;
    this->~CapturedPassState();
    FreeMemory(this, label);
}

// Overwrites the state pointers without releasing them, so captured states must be released
// beforehand. The order bytes start without the valid bit and count down, which makes slot 0 the
// last one and therefore the first to be filled.
void PassStateCacheEntry::ResetEmpty()
{
    std::memset(static_cast<void*>(slots), 0, sizeof(slots));
    for (int32_t i = 0; i < kPassStateCacheSlotCount; ++i)
        order[i] = uint8_t(kPassStateCacheSlotCount - 1 - i);
}

MaterialSharedState::MaterialSharedState(MemLabelIdentifier label)
    : m_Label(label), m_Sheet(label), m_DisabledPasses(label), m_TagOverrides(label)
{
}

// The pass cache is not copied, so the copy records its own applications. Of the flags only the
// three named here carry over. The owner is the source's until the caller sets another.
MaterialSharedState::MaterialSharedState(const MaterialSharedState& source)
    : m_Label(source.m_Label),
      m_Shader(source.m_Shader),
      m_Sheet(source.m_Sheet.GetLabel(), source.m_Sheet),
      m_KeywordBits(source.m_KeywordBits),
      m_ShadowCasterKey(source.m_ShadowCasterKey),
      m_RenderStateKey(source.m_RenderStateKey),
      m_Flags(uint8_t(source.m_Flags & (kMaterialStateBuilt | kMaterialStateInstancing | kMaterialStateKeysStale))),
      m_Owner(source.m_Owner),
      m_DisabledPasses(source.m_DisabledPasses, source.m_DisabledPasses.GetMemoryLabel()),
      m_TagOverrides(source.m_TagOverrides, source.m_Label)
{
}

MaterialSharedState::~MaterialSharedState()
{
    ClearStateCache();
}

MaterialSharedState* MaterialSharedState::Create()
{
    return new (AllocateSharedStateBlock()) MaterialSharedState(kMemMaterial);
}

MaterialSharedState* MaterialSharedState::CreateCopy(const MaterialSharedState& source)
{
    return new (AllocateSharedStateBlock()) MaterialSharedState(source);
}

void MaterialSharedState::Release()
{
    Release(1);
}

void MaterialSharedState::Release(int32_t count)
{
    // fetch_sub returns the count before the subtraction, so equality means these were the last
    // references. With 3 held, Release(2) reads 3 and keeps the state; a following Release(1)
    // reads 1 and destroys it. A count of zero or less is ignored.
    if (count <= 0 || m_RefCount.fetch_sub(count, std::memory_order_acq_rel) != count)
        return;
    const MemLabelIdentifier label = m_Label;
    this->~MaterialSharedState();
    FreeMemory(this, label);
}

uint32_t MaterialSharedState::ApplyPass(GlobalShaderState& context, Shader* shader, ShaderPass* pass, int32_t passIndex,
    bool useStateCache, GrabPassMap* grabMap, ShaderProgram** outPrograms, const RenderStateOverride* override)
{
    (void)passIndex;
    if (pass == nullptr)
        return kShaderStateNoProgramMask;
    PassStateCacheEntry* entry = nullptr;
    GfxDevice* device = nullptr;
    // Graphics jobs record on several threads at once; the cache belongs to the main thread's
    // recording only.
    if (useStateCache && override == nullptr && !context.AreGraphicsJobsEnabled())
    {
        // Adds an empty entry when the pass is new. The pointer is used again after the pass has
        // run, so the cache must not be cleared in between. An override skips all this because the
        // lookup key does not include it.
        entry = &FindPassCacheEntry(pass);
        const int32_t slot = FindCapturedSlot(*entry, context.GetKeywords());
        if (slot >= 0)
        {
            PassStateCacheSlot& hit = entry->slots[slot];
            hit.state->Replay(context.GetGlobalSheet());
            if (outPrograms != nullptr)
                std::copy(hit.outputs, hit.outputs + kPassStateCacheOutputCount, outPrograms);
            // The second output is the vertex program, whose channel mask the pass answered.
            const ShaderProgram* vertex = hit.outputs[kShaderStateVertexSlot];
            return vertex != nullptr ? vertex->GetChannelMask() : kShaderStateNoProgramMask;
        }
        // A grab pass reads the target anew each time, and a state resolved per draw depends on
        // the values of the moment: neither can be replayed.
        if (pass->GetKind() != kShaderPassGrab && !pass->GetState().ResolvesPerDraw())
        {
            // From here on a non-null device means that a recording is open and must be ended
            // below. If recording cannot begin, the pass is still applied, just not cached.
            device = GetGfxDevice();
            if (device != nullptr && !device->BeginRecording())
                device = nullptr;
        }
    }
    // Collected locally because the cache needs the programs even when the caller passes no
    // outPrograms. Stages the pass does not fill stay null.
    ShaderProgram* programs[kPassStateCacheOutputCount] = {};
    const uint32_t result = pass->ApplyPass(
        int32_t(m_RenderStateKey), &m_Sheet, context, shader, grabMap, programs, override);
    if (outPrograms != nullptr)
        std::copy(programs, programs + kPassStateCacheOutputCount, outPrograms);
    if (device != nullptr)
    {
        GfxDisplayList* block = nullptr;
        // EndRecording comes first in the condition so that the recording is closed whatever it
        // yields. The entry is set whenever device is, and the slot takes over the new state
        // without adding a reference.
        if (device->EndRecording(&block, &context.GetGlobalSheet()) && block != nullptr)
            StoreCapturedState(*entry, DisplayListPassState::Create(block), context.GetKeywords(), programs);
    }
    return result;
}

uint32_t MaterialSharedState::ApplyPassWithMaterialKeywords(GlobalShaderState& context, Shader* shader, ShaderPass* pass,
    int32_t passIndex, bool useStateCache, GrabPassMap* grabMap, ShaderProgram** outPrograms,
    const RenderStateOverride* override)
{
    // A reference, so the merge changes the context itself and the cache lookup sees the merged
    // bits. With context bits 0001 and material bits 0110 the pass runs under 0111, and restoring
    // the saved copy brings back 0001 for the next draw.
    ShaderKeywordBits& keywords = context.GetKeywords();
    const ShaderKeywordBits saved = keywords;
    for (int32_t word = 0; word < 4; ++word)
        keywords.words[word] |= m_KeywordBits.words[word];
    const uint32_t result = ApplyPass(context, shader, pass, passIndex, useStateCache, grabMap, outPrograms, override);
    keywords = saved;
    return result;
}

// The two arrays run in parallel: index i in one belongs to index i in the other, so they must
// grow and be cleared together. Passes are compared by address.
PassStateCacheEntry& MaterialSharedState::FindPassCacheEntry(ShaderPass* pass)
{
    for (size_t i = 0; i < m_CachedPasses.size(); ++i)
    {
        if (m_CachedPasses[i] == pass)
            return m_PassCacheEntries[i];
    }
    m_CachedPasses.push_back(pass);
    PassStateCacheEntry& entry = *m_PassCacheEntries.emplace_back();
    entry.ResetEmpty();
    return entry;
}

int32_t MaterialSharedState::FindCapturedSlot(PassStateCacheEntry& entry, const ShaderKeywordBits& key)
{
    for (int32_t position = 0; position < kPassStateCacheSlotCount; ++position)
    {
        const uint8_t order = entry.order[position];
        // Valid slots come first: the first invalid one ends the search.
        if ((order & kPassStateCacheOrderValid) == 0)
            return -1;
        const int32_t slot = order & ~kPassStateCacheOrderValid;
        if (entry.slots[slot].key == key)
        {
            // Most recent first: the bytes before the hit move back one place.
            std::rotate(entry.order, entry.order + position, entry.order + position + 1);
            return slot;
        }
    }
    return -1;
}

void MaterialSharedState::StoreCapturedState(
    PassStateCacheEntry& entry, CapturedPassState* state, const ShaderKeywordBits& key, ShaderProgram* const* outputs)
{
    // The last order byte names an unused slot while there is one, otherwise the least recently
    // used. With four slots, order 3 2 1 0 picks slot 0 and becomes 0 3 2 1 with 0 marked valid;
    // the next store picks slot 1.
    const int32_t slotIndex = entry.order[kPassStateCacheSlotCount - 1] & ~kPassStateCacheOrderValid;
    PassStateCacheSlot& slot = entry.slots[slotIndex];
    ReleaseSlotState(slot);
    slot.state = state;
    slot.key = key;
    for (int32_t i = 0; i < kPassStateCacheOutputCount; ++i)
        slot.outputs[i] = outputs != nullptr ? outputs[i] : nullptr;
    std::rotate(entry.order, entry.order + kPassStateCacheSlotCount - 1, entry.order + kPassStateCacheSlotCount);
    entry.order[0] = uint8_t(slotIndex | kPassStateCacheOrderValid);
}

void MaterialSharedState::ReleaseStateCache()
{
    for (PassStateCacheEntry& entry : m_PassCacheEntries)
    {
        // Must come before ResetEmpty, which would wipe the pointers and leak the states.
        for (PassStateCacheSlot& slot : entry.slots)
            ReleaseSlotState(slot);
        entry.ResetEmpty();
    }
    m_PassCacheEntries.clear();
    m_CachedPasses.clear();
}

void MaterialSharedState::ClearBuiltSheet()
{
    m_Sheet.Clear(false);
    ClearStateCache();
    // Sends the next reader through BuildProperties again. Keywords, disabled passes and tag
    // overrides are kept.
    SetFlag(kMaterialStateBuilt, false);
}

bool MaterialSharedState::IsPassDisabled(int32_t passTag) const
{
    return std::find(m_DisabledPasses.begin(), m_DisabledPasses.end(), passTag) != m_DisabledPasses.end();
}

void MaterialSharedState::DisablePass(int32_t passTag)
{
    if (!IsPassDisabled(passTag))
        m_DisabledPasses.push_back(passTag);
}

void MaterialSharedState::EnablePass(int32_t passTag)
{
    for (size_t i = 0; i < m_DisabledPasses.size();)
    {
        if (m_DisabledPasses[i] == passTag)
        {
            // The last tag fills the gap and i stays put, so the moved tag is tested too. Enabling
            // 5 in {5, 7, 5} gives {5, 7}, then {7}. The order of the list changes, which the
            // linear search does not mind.
            m_DisabledPasses[i] = m_DisabledPasses.back();
            m_DisabledPasses.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

// Takes the list as given, duplicates included. It must not be this state's own list, which is
// emptied before the copying starts.
void MaterialSharedState::SetDisabledPasses(const dynamic_array<int32_t>& passTags)
{
    if (m_DisabledPasses.capacity() < passTags.size())
        m_DisabledPasses.reserve(passTags.size());
    m_DisabledPasses.clear();
    for (int32_t tag : passTags)
        m_DisabledPasses.push_back(tag);
}

void MaterialSharedState::ClearDisabledPasses()
{
    m_DisabledPasses.clear();
    m_DisabledPasses.shrink_to_fit();
}

namespace
{
// Finds the first entry whose tag is not below the one asked for, or the end. This relies on the
// overrides being sorted by tag, which each insertion has to preserve.
MaterialTagOverride* LowerBoundTag(dynamic_array<MaterialTagOverride>& overrides, int32_t tag)
{
    return std::lower_bound(overrides.begin(), overrides.end(), tag,
        [](const MaterialTagOverride& entry, int32_t key) { return entry.tag < key; });
}
}

int32_t MaterialSharedState::GetTagOverride(int32_t tag) const
{
    const MaterialTagOverride* at = std::lower_bound(m_TagOverrides.begin(), m_TagOverrides.end(), tag,
        [](const MaterialTagOverride& entry, int32_t key) { return entry.tag < key; });
    // Zero means no override; a stored value of zero or less reads the same way.
    return at != m_TagOverrides.end() && at->tag == tag && at->value > 0 ? at->value : 0;
}

void MaterialSharedState::SetTagOverride(int32_t tag, int32_t value)
{
    if (value <= 0)
    {
        MaterialTagOverride* at = LowerBoundTag(m_TagOverrides, tag);
        if (at == m_TagOverrides.end() || at->tag != tag)
            return;
        // Moves the entry to the end while the others keep their order: removing 5 from {2, 5, 9}
        // gives {2, 9, 5}, then {2, 9}.
        std::rotate(at, at + 1, m_TagOverrides.end());
        m_TagOverrides.pop_back();
        return;
    }
    SetStoredTagOverride(tag, value);
}

// Unlike SetTagOverride, stores any value, even one that GetTagOverride reports as zero.
void MaterialSharedState::SetStoredTagOverride(int32_t tag, int32_t value)
{
    MaterialTagOverride* at = LowerBoundTag(m_TagOverrides, tag);
    if (at != m_TagOverrides.end() && at->tag == tag)
    {
        at->value = value;
        return;
    }
    // Taken as an index because push_back may move the array and leave the pointer dangling.
    // Adding 5 to {2, 9} gives position 1, then {2, 9, 5}, and the rotation makes it {2, 5, 9}.
    const size_t position = size_t(at - m_TagOverrides.begin());
    m_TagOverrides.push_back(MaterialTagOverride {tag, value});
    std::rotate(m_TagOverrides.begin() + position, m_TagOverrides.end() - 1, m_TagOverrides.end());
}

// Copies the entries in their given order without sorting, so the source must already be sorted by
// tag, as another state's list is.
void MaterialSharedState::SetTagOverrides(const dynamic_array<MaterialTagOverride>& overrides)
{
    m_TagOverrides.clear();
    for (const MaterialTagOverride& entry : overrides)
        m_TagOverrides.push_back(entry);
}

void MaterialSharedState::ClearTagOverrides()
{
    m_TagOverrides.clear();
    m_TagOverrides.shrink_to_fit();
}
