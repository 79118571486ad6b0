/*
 * Copies a caller's strided grid into two arrays laid out in Bullet's order, one of heights and
 * one of packed materials, and tracks the height bounds. Create and ModifySamples both write
 * through Store, so the index mapping, the packing and the bounds stay in agreement. A field
 * starts with one reference and frees itself when the last is released.
 */
#include "Runtime/Physics/Kit/KitHeightField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Physics/Kit/KitPhysics.h"

namespace
{
void ReportHeightFieldError(const char* message)
{
    if (KitPhysics* physics = KitPhysics::Get())
        physics->ReportError(kKitErrorInvalidParameter, message, __FILE__, __LINE__);
}

KitHeightFieldSample ReadSample(const KitHeightFieldDesc& desc, uint32_t row, uint32_t column)
{
    KitHeightFieldSample sample;
    // Widened before multiplying: a 16384 × 16384 grid with a 32-byte stride reaches offsets near
    // 2^33, which would wrap in 32 bits.
    const size_t offset = (size_t(row) * desc.columns + column) * desc.stride;
    // Copied bytewise because an arbitrary stride may leave records unaligned.
    std::memcpy(&sample, static_cast<const uint8_t*>(desc.samples) + offset, sizeof(sample));
    return sample;
}
} // namespace

KitHeightField::KitHeightField() : m_Heights(kMemPhysics), m_Materials(kMemPhysics) {}

KitHeightField* KitHeightField::Create(const KitHeightFieldDesc& desc)
{
    if (desc.rows < 2 || desc.columns < 2 || desc.rows > kKitMaxHeightFieldSide || desc.columns > kKitMaxHeightFieldSide)
    {
        ReportHeightFieldError("KitHeightField::Create: a height field needs 2 to 16384 rows and columns");
        return nullptr;
    }
    if (desc.samples == nullptr || desc.stride < sizeof(KitHeightFieldSample) || !std::isfinite(desc.thickness))
    {
        ReportHeightFieldError("KitHeightField::Create: the samples, their stride or the thickness are not valid");
        return nullptr;
    }
    void* memory = AllocateMemory(sizeof(KitHeightField), 16, kMemPhysics, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return nullptr;
    KitHeightField* field = new (memory) KitHeightField();
    field->m_Rows = desc.rows;
    field->m_Columns = desc.columns;
    field->m_Thickness = desc.thickness;
    const size_t count = size_t(desc.rows) * desc.columns;
    // Left uninitialized because the loop below writes every slot. On failure, Release drops the
    // only reference, which frees whatever was allocated.
    if (!field->m_Heights.resize_uninitialized(count, kAllocateOptionReturnNullIfOutOfMemory) ||
        !field->m_Materials.resize_uninitialized(count, kAllocateOptionReturnNullIfOutOfMemory))
    {
        ReportHeightFieldError("KitHeightField::Create: out of memory for the samples");
        field->Release();
        return nullptr;
    }
    const KitHeightFieldSample first = ReadSample(desc, 0, 0);
    // The bounds start from a real sample. Left at their default 0, a field with heights from 500
    // to 900 would report a minimum of 0.
    field->m_MinHeight = field->m_MaxHeight = first.height;
    for (uint32_t row = 0; row < desc.rows; ++row)
        for (uint32_t column = 0; column < desc.columns; ++column)
            field->Store(row, column, ReadSample(desc, row, column));
    return field;
}

void KitHeightField::Store(uint32_t row, uint32_t column, const KitHeightFieldSample& sample)
{
    // In a field of 3 rows and 4 columns, sample (0, 1) goes to (3 - 1 - 0) × 4 + 1 = 9.
    const size_t index = BulletIndex(row, column);
    m_Heights[index] = sample.height;
    // Material 0 takes the low byte and material 1 the high one: 0x81 and 0x02 pack to 0x0281,
    // which GetSample splits again.
    m_Materials[index] = uint16_t(sample.materialIndex0 | (sample.materialIndex1 << 8));
    m_MinHeight = std::min(m_MinHeight, sample.height);
    m_MaxHeight = std::max(m_MaxHeight, sample.height);
}

KitHeightFieldSample KitHeightField::GetSample(uint32_t row, uint32_t column) const
{
    if (row >= m_Rows || column >= m_Columns)
        return KitHeightFieldSample{0, 0, 0};
    const size_t index = BulletIndex(row, column);
    return KitHeightFieldSample{m_Heights[index], uint8_t(m_Materials[index] & 0xFF), uint8_t(m_Materials[index] >> 8)};
}

bool KitHeightField::ModifySamples(int32_t row, int32_t column, const KitHeightFieldDesc& block)
{
    MutexAutoLock lock(KitLock());
    if (block.samples == nullptr || block.stride < sizeof(KitHeightFieldSample))
    {
        ReportHeightFieldError("KitHeightField::ModifySamples: the samples or their stride are not valid");
        return false;
    }
    for (uint32_t i = 0; i < block.rows; ++i)
        for (uint32_t j = 0; j < block.columns; ++j)
        {
            // Signed 64-bit sums let a block start before the grid: placed at row -1, its row 0 is
            // dropped and its row 3 lands in field row 2.
            const int64_t r = int64_t(row) + i;
            const int64_t c = int64_t(column) + j;
            if (r >= 0 && r < m_Rows && c >= 0 && c < m_Columns)
                Store(uint32_t(r), uint32_t(c), ReadSample(block, i, j));
        }
    return true;
}

void KitHeightField::Release()
{
    if (--m_References != 0)
        return;
    // Create used placement new on kit memory, so the destructor is called by hand before the
    // memory goes back.
    this->~KitHeightField();
    FreeMemory(this, kMemPhysics);
}
