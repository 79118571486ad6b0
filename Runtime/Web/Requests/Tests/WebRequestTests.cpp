#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Web/Handlers/DownloadHandlerBuffer.h"
#include "Runtime/Web/Handlers/UploadHandlerRaw.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Tests/WebTestScope.h"

TEST(WebRequestManager, NoRequestIsCreatedBeforeInitialisationOrAfterShutdown)
{
    WebRequestManager* manager = GetWebRequestManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_FALSE(manager->IsInitialized());
    for (int pass = 0; pass < 2; ++pass)
    {
        LogCapture capture;
        EXPECT_EQ(nullptr, manager->CreateRequest());
        EXPECT_EQ(1u, capture.CountContaining("Cannot create web request without initializing the system"));
        manager->Initialize();
        manager->Initialize();
        EXPECT_EQ(1, manager->GetCurlUserCount());
        manager->Shutdown();
        manager->Shutdown();
        EXPECT_EQ(0, manager->GetCurlUserCount());
    }
}

TEST(WebRequestManager, ThePumpDropsFinishedHandlersAndSurvivesAHandlerRemovingAnother)
{
    struct CountingHandler : MainThreadPumpedHandler
    {
        int pumps = 0;
        bool finishes = false;
        MainThreadPumpedHandler* removes = nullptr;
        bool PumpMainThread() override
        {
            ++pumps;
            if (removes != nullptr)
                GetWebRequestManager()->RemoveScriptHandler(removes);
            return finishes;
        }
    };
    CountingHandler first, second, third;
    first.finishes = true;
    second.removes = &third; // a managed callback unbinding a handler during the pass
    WebRequestManager* manager = GetWebRequestManager();
    manager->AddScriptHandler(&first);
    manager->AddScriptHandler(&second);
    manager->AddScriptHandler(&third);
    manager->Update();
    EXPECT_EQ(1, first.pumps);
    EXPECT_EQ(1, second.pumps);
    EXPECT_EQ(0, third.pumps);
    second.removes = nullptr;
    manager->Update();
    EXPECT_EQ(1, first.pumps);
    EXPECT_EQ(2, second.pumps);
    EXPECT_EQ(0, third.pumps);
    manager->RemoveScriptHandler(&second);
    manager->Update();
    EXPECT_EQ(2, second.pumps);
}

TEST(WebRequestConcurrency, ANewRequestHasItsDefaults)
{
    WebTestScope scope;
    WebRequest* request = scope.NewRequest("http://127.0.0.1/");
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(WebRequest::kStateCreated, request->GetState());
    EXPECT_EQ(0, request->GetError());
    EXPECT_EQ(WebRequest::kMethodGet, request->GetMethod());
    EXPECT_EQ(32, request->GetRedirectLimit());
    EXPECT_TRUE(request->GetChunkedTransfer());
    EXPECT_TRUE(request->GetUseHttpContinue());
    EXPECT_EQ(0u, request->GetTimeout());
    EXPECT_FLOAT_EQ(0.0f, request->GetDownloadProgress());
    EXPECT_FLOAT_EQ(0.0f, request->GetUploadProgress());
    request->Release();
}

TEST(WebRequestConcurrency, TheRedirectLimitRefusesWhatItCannotHold)
{
    WebTestScope scope;
    WebRequest* request = scope.NewRequest("http://127.0.0.1/");
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(kWebErrorRedirectLimitInvalid, request->SetRedirectLimit(129));
    EXPECT_EQ(32, request->GetRedirectLimit());
    EXPECT_EQ(kWebErrorNone, request->SetRedirectLimit(128));
    EXPECT_EQ(128, request->GetRedirectLimit());
    EXPECT_EQ(kWebErrorNone, request->SetRedirectLimit(-5));
    EXPECT_EQ(-1, request->GetRedirectLimit());
    EXPECT_EQ(kWebErrorNone, request->SetRedirectLimit(0));
    request->Release();
}

TEST(WebRequestConcurrency, MethodsAndHandlersReplaceWhatWasSet)
{
    WebTestScope scope;
    WebRequest* request = scope.NewRequest("http://127.0.0.1/");
    ASSERT_NE(nullptr, request);
    request->SetCustomMethod("PATCH");
    EXPECT_EQ(WebRequest::kMethodCustom, request->GetMethod());
    EXPECT_STREQ("PATCH", request->GetCustomMethod().c_str());
    request->SetMethod(WebRequest::kMethodPost);
    EXPECT_TRUE(request->GetCustomMethod().empty());
    DownloadHandlerBuffer* first = DownloadHandlerBuffer::Create();
    DownloadHandlerBuffer* second = DownloadHandlerBuffer::Create();
    request->SetDownloadHandler(first);
    request->SetDownloadHandler(second);
    first->Release(); // the request dropped its reference already: this frees it
    second->Release();
    EXPECT_EQ(second, request->GetDownloadHandler());
    UploadHandlerRaw* upload = UploadHandlerRaw::Create("a", 1);
    request->SetUploadHandler(upload);
    upload->Release();
    EXPECT_EQ(kWebErrorSystemHeader, request->SetRequestHeader("Host", "x", true));
    EXPECT_EQ(kWebErrorNone, request->SetRequestHeader("X-A", "1", true));
    EXPECT_EQ(1u, request->GetRequestHeaders().GetCount());
    request->Release();
}

TEST(WebRequestConcurrency, ASentRequestIsNoLongerModifiableWhileItsStepsAreStillToStart)
{
    WebTestScope scope;
    WebRequest* request = scope.NewRequest("file:///nonexistent-web-request-test-file");
    ASSERT_NE(nullptr, request);
    EXPECT_TRUE(request->IsModifiable());
    ASSERT_EQ(kWebErrorNone, request->Send());
    // The prepare step reads the configuration on a worker from here on, whatever the state says.
    EXPECT_FALSE(request->IsModifiable());
    EXPECT_EQ(kWebErrorAlreadySent, request->Send());
    ASSERT_TRUE(scope.RunUntilDone(*request));
    EXPECT_FALSE(request->IsModifiable());
    request->Release();
}

TEST(WebRequestConcurrency, ErrorTextsAreTheTable)
{
    EXPECT_EQ(nullptr, WebRequestErrorString(0));
    EXPECT_EQ(nullptr, WebRequestErrorString(1));
    EXPECT_STREQ("Unknown Error", WebRequestErrorString(2));
    EXPECT_STREQ("Request aborted", WebRequestErrorString(17));
    EXPECT_STREQ("Encountered invalid redirect (missing Location header?)", WebRequestErrorString(30));
    EXPECT_STREQ("No Internet Connection", WebRequestErrorString(38));
    EXPECT_EQ(nullptr, WebRequestErrorString(39));
    EXPECT_EQ(nullptr, WebRequestErrorString(-1));
}
