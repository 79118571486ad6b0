#pragma once
// An upload body held in memory: a copy of the bytes made at creation.
#include "Runtime/Web/Handlers/UploadHandler.h"

class UploadHandlerRaw final : public UploadHandler
{
public:
    /// A new handler (label "WebRequest") holding a copy of the bytes; with a null pointer or a
    /// length of 0 it has no data. Null when the copy could not be had.
    static UploadHandlerRaw* Create(const void* data, uint64_t length);

    void Rewind() override { m_Position = 0; }
    uint64_t Read(void* buffer, uint64_t itemSize, uint64_t itemCount) override;
    uint64_t GetRemainingLength() const override { return m_Position < m_Length ? m_Length - m_Position : 0; }
    const uint8_t* GetData() const override { return m_Data; }
    uint64_t GetBytesSent() const override { return m_Position; }
    float GetProgress() const override;
    uint64_t GetLength() const { return m_Length; }

private:
    UploadHandlerRaw() = default;
    ~UploadHandlerRaw() override;

    uint8_t* m_Data = nullptr;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};
