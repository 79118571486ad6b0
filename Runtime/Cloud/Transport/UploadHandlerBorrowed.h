#pragma once
// A request body the caller keeps alive for the whole transfer: the dispatcher's batch body is
// uploaded straight from its own string, without the copy the raw handler makes.
#include <cstdint>

#include "Runtime/Web/Handlers/UploadHandler.h"

class UploadHandlerBorrowed final : public UploadHandler
{
public:
    /// A new handler (label "WebRequest") over the bytes, which it never frees; null when the
    /// memory could not be had.
    static UploadHandlerBorrowed* Create(const void* data, uint64_t size);

    void Rewind() override { m_Position = 0; }
    /// Without data (or with none left to give) the transfer is aborted or ended as the raw
    /// handler does.
    uint64_t Read(void* buffer, uint64_t itemSize, uint64_t itemCount) override;
    uint64_t GetRemainingLength() const override { return m_Position < m_Size ? m_Size - m_Position : 0; }
    const uint8_t* GetData() const override { return m_Data; }
    uint64_t GetBytesSent() const override { return m_Position; }
    float GetProgress() const override;

private:
    UploadHandlerBorrowed(const void* data, uint64_t size) : m_Data(static_cast<const uint8_t*>(data)), m_Size(size) {}
    ~UploadHandlerBorrowed() override = default;

    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position = 0;
};
