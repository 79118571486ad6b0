#include "Runtime/Web/Transport/FileTransport.h"

#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestError.h"

int32_t FileTransport::Begin(const TransferParams& params)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (params.m_Method != WebRequest::kMethodGet)
        return kWebErrorInvalidMethod;
    const char* path = params.m_URL.c_str();
    if (StrNICmp(path, "file://", 7) == 0)
        path += 7;
    FileAccessor file;
    if (!file.OpenPath(path, kFileAccessRead, 0))
    {
        m_ResponseCode = 404;
        return kWebErrorHTTP;
    }
    m_ResponseCode = 200;
    const uint64_t size = file.Size();
    DownloadHandler* handler = params.m_DownloadHandler;
    if (handler != nullptr)
        handler->OnReceiveContentLength(size);
    if (size == 0)
        return kWebErrorNone;
    void* chunk = AllocateMemory(kChunkSize, 16, kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory);
    if (chunk == nullptr)
        return kWebErrorOutOfMemory;
    int32_t result = kWebErrorNone;
    uint64_t offset = 0;
    while (offset < size)
    {
        if (IsAborted())
        {
            result = kWebErrorAborted;
            break;
        }
        const uint64_t wanted = size - offset < kChunkSize ? size - offset : kChunkSize;
        uint64_t got = 0;
        if (!file.Read(wanted, chunk, got) || got == 0)
        {
            result = kWebErrorReadData;
            break;
        }
        if (handler != nullptr)
        {
            handler->SetReceiving(true);
            // Bytes the handler did not take would be lost: the body is not what was asked for.
            if (handler->OnReceiveData(chunk, got) != got)
            {
                result = kWebErrorWriteData;
                break;
            }
        }
        offset += got;
    }
    FreeMemory(chunk, kMemWebRequest);
    file.Close();
    return result;
}
