#pragma once
// "file://" URLs: the file is read through the engine's file system on the request's worker
// thread and handed to the download handler as a server's body would be, with the response code
// 200, or 404 when the file cannot be opened. The one transport that completes inside Begin.
#include "Runtime/Web/Transport/WebRequestTransport.h"

class FileTransport final : public WebRequestTransport
{
public:
    static constexpr uint64_t kChunkSize = 32768;

    /// Reads the whole file: 0, 10 (not found), 11 (the handler refused bytes), 12 (a read
    /// failed), 17 (aborted) or 36 (a method other than GET).
    int32_t Begin(const TransferParams& params) override;
    int32_t Finish() override { return 0; }
    int64_t GetResponseCode() const override { return m_ResponseCode; }

private:
    int64_t m_ResponseCode = 0;
};
