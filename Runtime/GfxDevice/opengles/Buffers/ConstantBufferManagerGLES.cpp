/*
 * Keeps CPU copies of uniform blocks and moves the changed ones into GL buffers just before a
 * draw. Two parallel arrays hold keys and records, and a position found in the first is the index
 * into the second, so both must grow and empty together. Writes touch the shadow copy and its
 * dirty flag; UpdateAndBind does the uploading and binding. RecordBoundBufferUse belongs after the
 * draw, because the next upload asks whether the GPU may still read the buffer.
 */
#include "Runtime/GfxDevice/opengles/Buffers/ConstantBufferManagerGLES.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Not zero-filled, because a record that takes a buffer is dirty and uploads its whole block. The
// result may be larger than asked: for 256 bytes the pool can hand out one of up to 384, or more
// where the device minimum is higher.
DataBufferGLES* AcquireConstantBufferStorage(uint32_t size)
{
    return GetBufferManagerGLES().AcquireBuffer(size, kDataBufferUniform, false);
}
} // namespace

ConstantBufferManagerGLES::ConstantBufferManagerGLES() : m_Keys(kMemGfxDevice), m_Records(kMemGfxDevice)
{
}

ConstantBufferManagerGLES::~ConstantBufferManagerGLES()
{
    Clear();
}

// Linear scan for an exact pair: one name declared with 256 and with 512 bytes has two records.
int32_t ConstantBufferManagerGLES::Find(int32_t nameID, uint32_t size) const
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i].nameID == nameID && m_Keys[i].size == size)
            return int32_t(i);
    return -1;
}

int32_t ConstantBufferManagerGLES::FindOrCreate(int32_t nameID, uint32_t size, const void* data)
{
    const int32_t found = Find(nameID, size);
    if (found >= 0)
    {
        if (data != nullptr)
        {
            ConstantBufferGLES& record = *m_Records[size_t(found)];
            // Copied without comparing, so unlike SetData this marks the record dirty even when
            // the bytes are equal.
            std::memcpy(record.m_Shadow, data, size);
            record.m_Dirty = true;
        }
        return found;
    }

    void* memory = AllocateMemory(sizeof(ConstantBufferGLES), alignof(ConstantBufferGLES), kMemGfxDevice);
    // A block of size 0 still asks for one byte, so null here means that memory ran out.
    uint8_t* shadow = static_cast<uint8_t*>(AllocateMemory(size != 0 ? size : 1, 16, kMemGfxDevice));
    // Room in both arrays is secured before either append, so keys and records cannot end up with
    // different lengths.
    if (memory == nullptr || shadow == nullptr || !m_Keys.reserve_for_append(m_Keys.size() + 1) ||
        !m_Records.reserve_for_append(m_Records.size() + 1))
    {
        FreeMemory(memory, kMemGfxDevice);
        FreeMemory(shadow, kMemGfxDevice);
        ReportError("ConstantBufferManagerGLES: no memory for a uniform buffer record");
        return -1;
    }
    if (data != nullptr)
        std::memcpy(shadow, data, size);
    else
        std::memset(shadow, 0, size);
    ConstantBufferGLES* record = new (memory) ConstantBufferGLES();
    record->m_Shadow = shadow;
    record->m_Size = size;
    record->m_Buffer = AcquireConstantBufferStorage(size);
    // A pooled buffer may still carry its former owner's bytes, so even a zero-filled shadow copy
    // has to be uploaded.
    record->m_Dirty = true;
    m_Keys.push_back(Key {nameID, size});
    m_Records.push_back(record);
    return int32_t(m_Records.size() - 1);
}

int32_t ConstantBufferManagerGLES::FindAndSetBindPoint(int32_t nameID, int32_t bindPoint, uint32_t size)
{
    const int32_t found = Find(nameID, size);
    // A negative point leaves the stored one unchanged; large ones are capped to the 16-bit field,
    // so 40000 is stored as 32767.
    if (found >= 0 && bindPoint >= 0)
        m_Records[size_t(found)]->m_BindPoint = int16_t(bindPoint < INT16_MAX ? bindPoint : INT16_MAX);
    return found;
}

void ConstantBufferManagerGLES::ResetBindPoints()
{
    for (ConstantBufferGLES* record : m_Records)
        record->m_BindPoint = -1;
}

// The range test subtracts instead of adding, so a huge count cannot wrap past it. In a 256-byte
// block, 64 bytes at offset 192 fit, while at offset 200 only 56 remain and the write is refused.
void ConstantBufferManagerGLES::SetData(int32_t index, uint32_t offset, const void* data, uint32_t count)
{
    if (index < 0 || size_t(index) >= m_Records.size())
        return;
    ConstantBufferGLES& record = *m_Records[size_t(index)];
    // Offsets come from the program's reflection and the built-in matrix slots; a write that does
    // not fit the block would land in someone else's memory.
    if (offset > record.m_Size || count > record.m_Size - offset)
    {
        char message[160];
        snprintf(message, sizeof(message), "ConstantBufferManagerGLES::SetData: %u bytes at offset %u do not fit the "
                 "uniform buffer of %u bytes; nothing written", count, offset, record.m_Size);
        ReportError(message);
        return;
    }
    uint8_t* at = record.m_Shadow + offset;
    if (count == 4)
    {
        // Going through locals means neither pointer needs alignment. Bits are compared, so 0.0f
        // and -0.0f count as different.
        uint32_t incoming, held;
        std::memcpy(&incoming, data, 4);
        std::memcpy(&held, at, 4);
        if (incoming == held)
            return;
        std::memcpy(at, &incoming, 4);
    }
    else
    {
        if (std::memcmp(at, data, count) == 0)
            return;
        std::memcpy(at, data, count);
    }
    record.m_Dirty = true;
}

void ConstantBufferManagerGLES::UpdateAndBind()
{
    for (ConstantBufferGLES* record : m_Records)
    {
        // The whole block is uploaded however few bytes changed, since a fresh buffer has none of
        // the earlier contents.
        if (record->m_Dirty)
        {
            // A buffer the GPU may still read is never overwritten: it goes back to the manager
            // and a fresh one takes the upload.
            if (record->m_Buffer == nullptr || record->m_Buffer->IsInFlight())
            {
                if (record->m_Buffer != nullptr)
                    record->m_Buffer->Release();
                record->m_Buffer = AcquireConstantBufferStorage(record->m_Size);
            }
            if (record->m_Buffer != nullptr)
                record->m_Buffer->Upload(0, record->m_Size, record->m_Shadow);
            record->m_Dirty = false;
        }
        if (record->m_BindPoint >= 0 && record->m_Buffer != nullptr && gGL != nullptr)
        {
            // An upload into a buffer without storage makes its GL object first, so the name is set.
            gGL->BindUniformBufferBase(uint32_t(record->m_BindPoint), record->m_Buffer->GetName());
        }
    }
}

void ConstantBufferManagerGLES::RecordBoundBufferUse()
{
    for (ConstantBufferGLES* record : m_Records)
        if (record->m_Buffer != nullptr && record->m_BindPoint >= 0)
            record->m_Buffer->RecordUse();
}

void ConstantBufferManagerGLES::Clear()
{
    for (ConstantBufferGLES* record : m_Records)
    {
        FreeMemory(record->m_Shadow, kMemGfxDevice);
        if (record->m_Buffer != nullptr)
            record->m_Buffer->Release();
        // Placement new made the record, so its destructor is called by hand before its memory is
        // freed.
        record->~ConstantBufferGLES();
        FreeMemory(record, kMemGfxDevice);
    }
    m_Records.clear();
    m_Keys.clear();
}

void ConstantBufferManagerGLES::ReleaseBuffers()
{
    for (ConstantBufferGLES* record : m_Records)
    {
        if (record->m_Buffer != nullptr)
            record->m_Buffer->Release();
        // Null makes the next UpdateAndBind acquire a new buffer; the record keeps its index and
        // binding point.
        record->m_Buffer = nullptr;
        record->m_Dirty = true;
    }
}
