// Script requests on the real managed runtime against the local server: a compiled script makes
// the request and its handlers through the module's internal calls, the test plays the player
// loop's part (the manager's pump and the main-thread queue), and the script reads the outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Web/Bindings/WebRequestScriptBindings.h"
#include "Runtime/Web/Requests/RedirectResolution.h"
#include "Runtime/Web/Tests/WebTestScope.h"
#include "Tests/WebServer/LocalHttpServer.h"

namespace
{
// The operation handle's two core calls the scripts reach (the core bindings are not part of this
// runner): the finalizer's release and the completion event's done check.
void TestAsyncOperationInternalDestroy(ScriptingObjectPtr self)
{
    if (auto* operation = static_cast<AsyncOperation*>(GetWrapperNativePointer(self)))
        operation->DestroyFromManagedWrapper();
}

bool TestAsyncOperationIsDone(ScriptingObjectPtr self)
{
    auto* operation = static_cast<AsyncOperation*>(GetWrapperNativePointer(self));
    return operation != nullptr && operation->IsDone();
}

class WebRequestScriptConcurrencyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Server.Start()) << m_Server.GetStartError();
        ASSERT_TRUE(EnsureTestManagedRuntime());
        if (GetCommonScriptingClasses().byte == nullptr)
            FillCommonScriptingClassTable();
        RegisterInternalCall("QueltEngine.AsyncOperation::InternalDestroy", reinterpret_cast<const void*>(&TestAsyncOperationInternalDestroy));
        RegisterInternalCall("QueltEngine.AsyncOperation::get_isDone", reinterpret_cast<const void*>(&TestAsyncOperationIsDone));
        // What the player does when the runtime starts: the module's calls and its redirect resolution.
        RegisterWebRequestScriptBindings();
    }

    void TearDown() override { SetWebRedirectResolverHook(nullptr); }

    static ScriptingStringPtr Text(const std::string& text) { return ScriptingStringFromUTF8(text.c_str()); }

    void StartScriptDownload(const std::string& path, int32_t preallocated, int32_t refuseAfter)
    {
        ScriptingStringPtr url = Text(m_Server.URL(path));
        void* arguments[] = {url, &preallocated, &refuseAfter};
        CallTestScript("WebRequestScripts", "StartScriptDownload", arguments);
    }

    void StartBufferedGet(const std::string& url)
    {
        ScriptingStringPtr text = Text(url);
        void* arguments[] = {text};
        CallTestScript("WebRequestScripts", "StartBufferedGet", arguments);
    }

    // Frames until the script sees its request done, counting the frames in which the script
    // handler received data.
    bool RunUntilScriptRequestDone()
    {
        m_FramesWithData = 0;
        int64_t received = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            m_Scope.PumpFrame();
            const int64_t now = *static_cast<int64_t*>(UnboxScriptingObject(CallTestScript("WebRequestScripts", "ReceivedBytes", nullptr)));
            m_FramesWithData += now != received ? 1 : 0;
            received = now;
            // While the body arrives the script reads the final response's headers.
            if (now != 0 && m_ResponseWhileReceiving.empty() &&
                !UnboxScriptingBoolean(CallTestScript("WebRequestScripts", "IsDone", nullptr)))
                m_ResponseWhileReceiving = Response("content-length");
            if (UnboxScriptingBoolean(CallTestScript("WebRequestScripts", "IsDone", nullptr)))
            {
                // The completion jobs the final state queued run in the next frames.
                for (int i = 0; i < 3; ++i)
                    m_Scope.PumpFrame();
                return true;
            }
        }
        return false;
    }

    static std::string Response(const char* header)
    {
        ScriptingStringPtr name = Text(header);
        void* arguments[] = {name};
        return ScriptingObjectToUTF8IfString(CallTestScript("WebRequestScripts", "Response", arguments)).c_str();
    }

    static std::string Outcome()
    {
        return ScriptingObjectToUTF8IfString(CallTestScript("WebRequestScripts", "Outcome", nullptr)).c_str();
    }

    static std::string Body()
    {
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(CallTestScript("WebRequestScripts", "Body", nullptr));
        const int length = array != nullptr ? GetScriptingArrayLength(array) : 0;
        return length > 0 ? std::string(static_cast<const char*>(GetScriptingArrayElementPtr(array, 0, 1)), size_t(length)) : std::string();
    }

    // Disposes the script's request and handlers and releases the operation handle's reference,
    // so that the scope finds no request memory left.
    static void Finish() { CallTestScript("WebRequestScripts", "Finish", nullptr); }

    LocalHttpServer m_Server;
    WebTestScope m_Scope;
    int m_FramesWithData = 0;
    std::string m_ResponseWhileReceiving;
};
} // namespace

TEST_F(WebRequestScriptConcurrencyTest, AScriptHandlerWithAPreallocatedArrayReceivesATrickledBodyInOrder)
{
    StartScriptDownload("/trickle?length=200000&piece=20000&pause_ms=20", 10000, -1);
    ASSERT_TRUE(RunUntilScriptRequestDone());
    // The length comes first, the data in chunks of at most the array's length, always in that
    // same array, and the completion once.
    EXPECT_EQ("done 0: null; events 1; operation done; calls length 200000;data;complete; largest 10000 same", Outcome());
    EXPECT_TRUE(Body() == LocalHttpServer::PatternBytes(0, 200000));
    EXPECT_GT(m_FramesWithData, 1);
    EXPECT_EQ("200; 200000; ", m_ResponseWhileReceiving.substr(0, 13)) << m_ResponseWhileReceiving;
    EXPECT_NE(std::string::npos, m_ResponseWhileReceiving.find("Content-Length")) << m_ResponseWhileReceiving;
    Finish();
}

TEST_F(WebRequestScriptConcurrencyTest, AScriptHandlerRefusingDataGetsNothingMoreAndFailsTheRequest)
{
    StartScriptDownload("/trickle?length=200000&piece=20000&pause_ms=20", 0, 1);
    ASSERT_TRUE(RunUntilScriptRequestDone());
    const std::string outcome = Outcome();
    EXPECT_EQ("network 11: Unable to write data; events 1; operation done; calls length 200000;data; ", outcome.substr(0, 86))
        << outcome;
    // One call took the first chunk and refused; nothing reached the script after it.
    const std::string body = Body();
    EXPECT_GT(body.size(), 0u);
    EXPECT_TRUE(body == LocalHttpServer::PatternBytes(0, body.size()));
    EXPECT_LT(body.size(), 200000u);
    Finish();
}

TEST_F(WebRequestScriptConcurrencyTest, RedirectsAreResolvedByTheScriptLayerAndItsFailureIsLogged)
{
    // A path-absolute Location, resolved by the managed resolution against the answering server.
    StartBufferedGet(m_Server.URL("/redirect?code=302&location=/bytes%3Flength%3D5"));
    ASSERT_TRUE(RunUntilScriptRequestDone());
    EXPECT_EQ("done 0: null; events 1; operation done", Outcome());
    EXPECT_TRUE(Body() == LocalHttpServer::PatternBytes(0, 5));
    // The script reads the last hop's response, its headers in any letter case.
    const std::string response = Response("content-length");
    EXPECT_EQ("200; 5; ", response.substr(0, 8)) << response;
    EXPECT_NE(std::string::npos, response.find("Content-Length")) << response;
    Finish();

    // A Location the resolution throws on: logged, and the request fails without a next hop.
    LogCapture log;
    StartBufferedGet(m_Server.URL("/redirect?code=302&location=http://"));
    ASSERT_TRUE(RunUntilScriptRequestDone());
    EXPECT_TRUE(log.Contains("QueltWebRequest redirect failed: "));
    const std::string outcome = Outcome();
    EXPECT_EQ("network ", outcome.substr(0, 8)) << outcome;
    Finish();
    size_t redirects = 0;
    for (const LoggedHttpRequest& request : m_Server.ReadRequestLog())
        redirects += request.path.rfind("/redirect", 0) == 0 ? 1 : 0;
    EXPECT_EQ(2u, redirects);
    EXPECT_EQ(3u, m_Server.ReadRequestLog().size());
}

TEST(WebRequestScriptConcurrency, ARequestMadeWhileTheSystemIsDownLogsAndIsEmpty)
{
    ASSERT_TRUE(EnsureTestManagedRuntime());
    RegisterWebRequestScriptBindings();
    LogCapture log;
    const std::string used = ScriptingObjectToUTF8IfString(CallTestScript("WebRequestScripts", "UseUninitializedRequest", nullptr)).c_str();
    SetWebRedirectResolverHook(nullptr);
    EXPECT_TRUE(log.Contains("Unable to initialize QueltWebRequest"));
    EXPECT_EQ("QueltWebRequest has already been destroyed", used);
}
