#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"
#include "Runtime/Web/Handlers/DownloadHandlerVFS.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Requests/WebResponse.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// A buffer that takes only so many bytes of each chunk it is offered.
class RefusingDownloadHandler final : public DownloadHandler
{
public:
    explicit RefusingDownloadHandler(uint64_t acceptedPerChunk) : m_Accepted(acceptedPerChunk) {}
    ~RefusingDownloadHandler() override = default;
    uint64_t OnReceiveData(const void*, uint64_t length) override
    {
        ++m_Chunks;
        const uint64_t taken = length < m_Accepted ? length : m_Accepted;
        AddBytesReceived(taken);
        return taken;
    }
    void OnReceiveContentLength(uint64_t) override {}
    void Complete() override { SetDone(); }
    void OnAbort() override { ++m_Aborts; }
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetCapacity() const override { return 0; }
    uint64_t GetDataLength() const override { return GetBytesReceived(); }
    float GetProgress() const override { return 0.0f; }
    int m_Chunks = 0;
    int m_Aborts = 0;

private:
    uint64_t m_Accepted;
};

class FileTransportConcurrencyTest : public testing::Test
{
protected:
    void TearDown() override { std::remove(m_Path.c_str()); }

    void WriteFile(const std::string& bytes)
    {
        std::ofstream file(m_Path, std::ios::binary);
        file << bytes;
    }

    WebRequest* NewFileRequest(const std::string& prefix, DownloadHandler* handler)
    {
        WebRequest* request = m_Scope.NewRequest(prefix + m_Path);
        request->SetDownloadHandler(handler);
        return request;
    }

    std::string m_Path = "/tmp/quelt-web-file-url-" + std::to_string(getpid());
    WebTestScope m_Scope;
};
} // namespace

TEST_F(FileTransportConcurrencyTest, AWrittenFileArrivesWithCode200InEitherCaseOfThePrefix)
{
    // Several 32 KiB chunks and a short last one.
    const std::string bytes = LocalHttpServer::PatternBytes(3, 100000);
    WriteFile(bytes);
    for (const char* prefix : {"file://", "FILE://"})
    {
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
        WebRequest* request = NewFileRequest(prefix, buffer);
        ASSERT_EQ(kWebErrorNone, request->Send());
        ASSERT_TRUE(m_Scope.RunUntilDone(*request));
        EXPECT_EQ(WebRequest::kStateDone, request->GetState());
        EXPECT_EQ(200, request->GetResponseCode());
        EXPECT_EQ(100000u, buffer->GetCapacity()); // the size is announced before the data
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataLength()) == bytes);
        request->Release();
        buffer->Release();
    }
}

TEST_F(FileTransportConcurrencyTest, AMissingFileGives404AndAbortsTheHandler)
{
    RefusingDownloadHandler* handler = new (AllocateMemory(sizeof(RefusingDownloadHandler), 16, kMemWebRequest)) RefusingDownloadHandler(0);
    WebRequest* request = NewFileRequest("file://", handler);
    ASSERT_EQ(kWebErrorNone, request->Send());
    ASSERT_TRUE(m_Scope.RunUntilDone(*request));
    EXPECT_EQ(WebRequest::kStateHTTPError, request->GetState());
    EXPECT_EQ(kWebErrorHTTP, request->GetError());
    EXPECT_EQ(404, request->GetResponseCode());
    EXPECT_GE(handler->m_Aborts, 1);
    request->Release();
    handler->Release();
}

TEST_F(FileTransportConcurrencyTest, AnEmptyFileCompletesWithoutData)
{
    WriteFile("");
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    WebRequest* request = NewFileRequest("file://", buffer);
    ASSERT_EQ(kWebErrorNone, request->Send());
    ASSERT_TRUE(m_Scope.RunUntilDone(*request));
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    EXPECT_EQ(200, request->GetResponseCode());
    EXPECT_EQ(0u, buffer->GetDataLength());
    request->Release();
    buffer->Release();
}

TEST_F(FileTransportConcurrencyTest, APostToAFileFailsBeforeTheFileIsRead)
{
    WriteFile("abc");
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create();
    WebRequest* request = NewFileRequest("file://", buffer);
    request->SetMethod(WebRequest::kMethodPost);
    ASSERT_EQ(kWebErrorNone, request->Send());
    ASSERT_TRUE(m_Scope.RunUntilDone(*request));
    EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
    EXPECT_EQ(kWebErrorInvalidMethod, request->GetError());
    EXPECT_EQ(0u, buffer->GetBytesReceived());
    request->Release();
    buffer->Release();
}

TEST_F(FileTransportConcurrencyTest, AHandlerTakingLessThanAChunkFailsTheRequestEvenOnTheLastChunk)
{
    struct Row
    {
        size_t fileSize;
        int chunks;
    };
    // One chunk only (the last), and a refusal on the first of several.
    const Row rows[] = {{1000, 1}, {100000, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.fileSize);
        WriteFile(std::string(row.fileSize, 'x'));
        RefusingDownloadHandler* handler =
            new (AllocateMemory(sizeof(RefusingDownloadHandler), 16, kMemWebRequest)) RefusingDownloadHandler(10);
        WebRequest* request = NewFileRequest("file://", handler);
        ASSERT_EQ(kWebErrorNone, request->Send());
        ASSERT_TRUE(m_Scope.RunUntilDone(*request));
        EXPECT_EQ(WebRequest::kStateFailed, request->GetState());
        EXPECT_EQ(kWebErrorWriteData, request->GetError());
        EXPECT_EQ(row.chunks, handler->m_Chunks);
        EXPECT_FALSE(handler->IsDone());
        request->Release();
        handler->Release();
    }
}

TEST_F(FileTransportConcurrencyTest, AFileHandlerStoresAFileURLsBytes)
{
    const std::string bytes = LocalHttpServer::PatternBytes(0, 70000);
    WriteFile(bytes);
    const std::string target = m_Path + ".copy";
    DownloadHandlerVFS* handler = DownloadHandlerVFS::Create(target.c_str());
    ASSERT_NE(nullptr, handler);
    WebRequest* request = NewFileRequest("file://", handler);
    ASSERT_EQ(kWebErrorNone, request->Send());
    ASSERT_TRUE(m_Scope.RunUntilDone(*request));
    EXPECT_EQ(WebRequest::kStateDone, request->GetState());
    EXPECT_TRUE(handler->IsDone());
    request->Release();
    handler->Release();
    std::ifstream copy(target, std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(copied == bytes);
    std::remove(target.c_str());
}

// An abort given before the request's transport exists (before Send, or while the request waits
// for its first step) is not lost: the transport made afterwards hears it.
TEST_F(FileTransportConcurrencyTest, AnAbortBeforeTheTransportExistsEndsTheRequestAsAborted)
{
    WriteFile(LocalHttpServer::PatternBytes(1, 1000));
    RefusingDownloadHandler* handler = new (AllocateMemory(sizeof(RefusingDownloadHandler), 16, kMemWebRequest)) RefusingDownloadHandler(1000);
    WebRequest* request = NewFileRequest("file://", handler);
    request->Abort();
    ASSERT_EQ(kWebErrorNone, request->Send());
    ASSERT_TRUE(m_Scope.RunUntilDone(*request));
    EXPECT_EQ(kWebErrorAborted, request->GetError());
    EXPECT_EQ(0, handler->m_Chunks);
    EXPECT_GE(handler->m_Aborts, 1);
    request->Release();
    handler->Release();
}
