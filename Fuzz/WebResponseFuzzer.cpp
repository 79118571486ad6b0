// Web responses: a sequence of header blocks, content-length announcements and body pieces, as a
// server's bytes reach the transport, drives the response header parser, the request header
// checks, the buffer download handler and the script handler's ring (its consumer pumped on the
// same thread before a piece would find the ring full). Nothing is read or written outside a
// buffer, the bodies hold exactly the bytes accepted, parsed names hold no colon and values no
// line break, and every "WebRequest" byte is freed at the end.
//
// Input: records (a kind byte, a 16-bit length, that many bytes): kind % 4 == 0 a header block,
// 1 a content length (the first 8 bytes, little-endian), 2 a body piece, 3 a name and value for
// the request header checks (split at the first NUL).
#include <cstdint>
#include <cstring>
#include <string>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"
#include "Runtime/Web/Handlers/DownloadHandlerScript.h"
#include "Runtime/Web/Headers/WebRequestHeaders.h"

namespace
{
void CheckParsedHeaders(const WebRequestHeaders& headers)
{
    size_t stored = 0;
    for (size_t i = 0; i < headers.GetCount(); ++i)
    {
        const WebRequestHeader& entry = headers.GetEntry(i);
        QUELT_FUZZ_CHECK(std::memchr(entry.m_Name.c_str(), ':', entry.m_Name.size()) == nullptr, "a parsed name holds a colon");
        QUELT_FUZZ_CHECK(std::memchr(entry.m_Value.c_str(), '\n', entry.m_Value.size()) == nullptr &&
                std::memchr(entry.m_Value.c_str(), '\r', entry.m_Value.size()) == nullptr,
            "a parsed value holds a line break");
        stored += entry.m_Name.size() + entry.m_Value.size();
    }
    QUELT_FUZZ_CHECK(stored == headers.GetStoredBytes(), "the stored byte count is off");
    QUELT_FUZZ_CHECK(stored <= WebRequestHeaders::kMaxParsedBytes, "the parsed headers outgrew their bound");
}
// The ring's consumer: keeps what it is handed, in chunks of at most its limit.
class FuzzScriptReceiver final : public ScriptDownloadReceiver
{
public:
    bool ReceiveContentLength(uint32_t) override { return true; }
    bool ReceiveData(const uint8_t* data, uint32_t length) override
    {
        QUELT_FUZZ_CHECK(length != 0 && (m_Limit == 0 || length <= m_Limit), "a chunk outside the receiver's limit");
        m_Body.append(reinterpret_cast<const char*>(data), length);
        return true;
    }
    void CompleteContent() override {}
    float GetProgress() override { return 0.0f; }
    uint32_t GetChunkLimit() const override { return m_Limit; }
    std::string m_Body;
    uint32_t m_Limit = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int64_t before = GetMemoryLabelLiveBytes(kMemWebRequest);
    {
        WebRequestHeaders response;
        WebRequestHeaders request;
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        DownloadHandlerScript* script = DownloadHandlerScript::Create();
        FuzzScriptReceiver receiver;
        receiver.m_Limit = size != 0 ? data[0] * 97u : 0;
        script->Bind(&receiver);
        std::string expected;
        FuzzRecordReader records(data, size, 0);
        FuzzRecord record;
        while (records.Next(record))
        {
            const char* text = reinterpret_cast<const char*>(record.bytes);
            switch (record.kind % 4)
            {
                case 0:
                    ParseHeaderBlock(response, text, record.length);
                    CheckParsedHeaders(response);
                    break;
                case 1:
                {
                    uint64_t length = 0;
                    std::memcpy(&length, record.bytes, record.length < 8 ? record.length : 8);
                    buffer->OnReceiveContentLength(length);
                    QUELT_FUZZ_CHECK(buffer->GetCapacity() <= DownloadHandlerBuffer::kMaxReservedLength ||
                            buffer->GetCapacity() <= 2 * buffer->GetDataLength(),
                        "an announced length reserved more than its bound");
                    break;
                }
                case 2:
                {
                    const uint64_t accepted = buffer->OnReceiveData(record.bytes, record.length);
                    QUELT_FUZZ_CHECK(accepted == record.length || accepted == 0, "a piece was taken in part");
                    expected.append(text, static_cast<size_t>(accepted));
                    // The producer would wait for room on a full ring: the consumer runs first.
                    if (script->GetUnreadBytes() + record.length > DownloadHandlerScript::kRingCapacity)
                        script->PumpMainThread();
                    QUELT_FUZZ_CHECK(script->OnReceiveData(record.bytes, record.length) == record.length, "the ring refused a piece");
                    break;
                }
                default:
                {
                    const void* nul = std::memchr(text, '\0', record.length);
                    const size_t nameLength = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : record.length;
                    const std::string name(text, nameLength);
                    const std::string value = nameLength < record.length ? std::string(text + nameLength + 1, record.length - nameLength - 1) : "";
                    const size_t count = request.GetCount();
                    const int32_t error = SetRequestHeader(request, name.c_str(), value.c_str(), (record.kind & 4) != 0);
                    QUELT_FUZZ_CHECK(error == 0 || error == 32 || error == 33 || error == 34, "an unknown refusal code");
                    QUELT_FUZZ_CHECK(error == 0 || request.GetCount() == count, "a refused header was stored");
                    if (error == 0)
                    {
                        QUELT_FUZZ_CHECK(request.Find(name.c_str()) != nullptr, "an accepted header is not found");
                    }
                    break;
                }
            }
        }
        QUELT_FUZZ_CHECK(buffer->GetDataLength() == expected.size() && buffer->GetBytesReceived() == expected.size(),
            "the body does not hold the bytes accepted");
        QUELT_FUZZ_CHECK(expected.empty() || std::memcmp(buffer->GetData(), expected.data(), expected.size()) == 0,
            "the body differs from the bytes accepted");
        script->PumpMainThread();
        QUELT_FUZZ_CHECK(receiver.m_Body == expected, "the ring delivered other bytes than it took");
        script->Unbind();
        script->Release();
        buffer->Complete();
        QUELT_FUZZ_CHECK(buffer->GetProgress() == 1.0f, "a completed body is not at full progress");
        buffer->Release();
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemWebRequest) == before, "web request memory outlived the input");
    return 0;
}
