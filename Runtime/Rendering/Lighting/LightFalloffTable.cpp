/*
 * Builds, hashes and frees reference-counted falloff tables, each in one allocated block. Create
 * hands a table out with its count at 1, Replace moves a holder's counted reference from one table
 * to another, and Release destroys the table with its last reference.
 */
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"

static_assert(sizeof(float) * kLightFalloffValueBlockSize == 64, "the value block is the GI runtime's 64 bytes");

LightFalloffKey HashLightFalloffSamples(const float* samples)
{
    // The raw bytes are hashed, so 0.0 and -0.0 can give different keys although they compare
    // equal.
    LightFalloffKey key;
    SpookyHash128(samples, sizeof(float) * kLightFalloffTableSize, &key.word0, &key.word1);
    return key;
}

LightFalloffTable* LightFalloffTable::Create(MemLabelIdentifier label, const float* samples)
{
    void* block = AllocateMemory(sizeof(LightFalloffTable), alignof(LightFalloffTable), label, kAllocateOptionNone,
        __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    LightFalloffTable* table = new (block) LightFalloffTable();
    table->m_MemLabel = label;
    table->m_ValueBlock[0] = 0.0f;
    table->m_ValueBlock[1] = 0.0f;
    for (int32_t i = 0; i < kLightFalloffTableSize; ++i)
        table->m_ValueBlock[2 + i] = samples[i];
    table->m_ValueBlock[kLightFalloffValueBlockSize - 1] = 1.0f;
    table->m_Key = HashLightFalloffSamples(samples);
    return table;
}

void LightFalloffTable::Release()
{
    // fetch_sub returns the count before the drop: 2 means another holder remains, 1 means this
    // was the last.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the label lives in the object that the destructor is about to end.
    const MemLabelIdentifier label = m_MemLabel;
    this->~LightFalloffTable();
    FreeMemory(this, label);
}

void LightFalloffTable::Replace(LightFalloffTable*& held, LightFalloffTable* table)
{
    if (table != nullptr)
        table->AddReference();
    if (held != nullptr)
        held->Release();
    held = table;
}
