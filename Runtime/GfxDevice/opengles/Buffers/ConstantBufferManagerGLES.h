#pragma once
// The GL device's uniform buffers: one record per distinct (uniform block name, block size) that
// any program declared, each with a CPU shadow copy of the block, a GL buffer from the buffer
// manager and the binding point it goes to. Constant updates write the shadow copies and skip
// values that did not change; before each draw UpdateAndBind uploads the changed copies (into a
// fresh buffer when the GPU may still read the old one) and binds every record that has a point.
//
//     int32_t index = buffers.FindOrCreate(nameID, 256, nullptr);   // at program set-up
//     buffers.FindAndSetBindPoint(nameID, 0, 256);                  // the program becomes current
//     buffers.SetData(index, 64, &value, 4);
//     buffers.UpdateAndBind();                                      // before the draw
//     buffers.RecordBoundBufferUse();                               // after it
//
// Records are never removed one by one, so an index stays valid until Clear. Device thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class DataBufferGLES;

struct ConstantBufferGLES
{
    /// The block's contents as the device last wrote them (owned, the block's size).
    uint8_t* m_Shadow = nullptr;
    uint32_t m_Size = 0;
    DataBufferGLES* m_Buffer = nullptr;
    /// -1 while the record is not bound.
    int16_t m_BindPoint = -1;
    /// The shadow copy differs from the GL buffer.
    bool m_Dirty = false;
};

class ConstantBufferManagerGLES
{
public:
    ConstantBufferManagerGLES();
    ~ConstantBufferManagerGLES();
    ConstantBufferManagerGLES(const ConstantBufferManagerGLES&) = delete;
    ConstantBufferManagerGLES& operator=(const ConstantBufferManagerGLES&) = delete;

    /// The record of (name, size), made (zero-filled, or a copy of `data`) when there is none;
    /// with `data`, the shadow copy takes it. -1 when no memory could be had.
    int32_t FindOrCreate(int32_t nameID, uint32_t size, const void* data);
    /// The record of (name, size) or -1.
    int32_t Find(int32_t nameID, uint32_t size) const;
    /// Find, and a non-negative `bindPoint` stored in the record found.
    int32_t FindAndSetBindPoint(int32_t nameID, int32_t bindPoint, uint32_t size);
    /// Every record unbound.
    void ResetBindPoints();
    /// Writes `count` bytes at `offset` into the shadow copy, marking it dirty unless they are
    /// there already. An unknown index is ignored; a range outside the block is refused with a
    /// message.
    void SetData(int32_t index, uint32_t offset, const void* data, uint32_t count);
    /// Uploads every dirty record, then binds every record with a binding point.
    void UpdateAndBind();
    /// The pending draw reads the buffer of every bound record.
    void RecordBoundBufferUse();
    /// Frees every record, its buffer back to the buffer manager.
    void Clear();
    /// Gives every record's GL buffer back to the buffer manager and marks the record dirty: after
    /// a context loss (whose buffers the manager then forgets) the shadow copies go into fresh
    /// buffers at the next UpdateAndBind.
    void ReleaseBuffers();

    size_t GetCount() const { return m_Records.size(); }
    const ConstantBufferGLES& GetRecord(int32_t index) const { return *m_Records[size_t(index)]; }

private:
    /// The full pair: name ids carry tag bits in their top bits and sizes may pass 16 bits, so no
    /// packing of both into one word would keep them apart.
    struct Key
    {
        int32_t nameID;
        uint32_t size;
    };

    dynamic_array<Key> m_Keys;
    dynamic_array<ConstantBufferGLES*> m_Records;
};
