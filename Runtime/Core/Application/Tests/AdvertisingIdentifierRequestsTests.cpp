#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Application/AdvertisingIdentifierRequests.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
// A stand-in scripting layer: delegates are small records, a handle is an index into the
// table of live handles, and every call is recorded.
struct FakeDelegate
{
    bool throws = false;
};

struct FakeInvocation
{
    FakeDelegate* delegate;
    std::string identifier;
    bool tracking;
    std::string error;
};

struct FakeScripting
{
    std::vector<FakeDelegate*> handles; // null once released
    std::vector<FakeInvocation> invocations;
    std::vector<ScriptingObjectPtr> loggedExceptions;
    FakeDelegate exceptionObject;

    int LiveHandleCount() const
    {
        int count = 0;
        for (FakeDelegate* target : handles)
            count += target != nullptr ? 1 : 0;
        return count;
    }
};

FakeScripting* s_Scripting = nullptr;

ScriptingGCHandle FakeAcquire(ScriptingObjectPtr object)
{
    s_Scripting->handles.push_back(reinterpret_cast<FakeDelegate*>(object));
    return static_cast<ScriptingGCHandle>(s_Scripting->handles.size() - 1);
}

ScriptingObjectPtr FakeResolve(ScriptingGCHandle handle)
{
    return reinterpret_cast<ScriptingObjectPtr>(s_Scripting->handles.at(static_cast<size_t>(handle)));
}

void FakeRelease(ScriptingGCHandle handle)
{
    FakeDelegate*& target = s_Scripting->handles.at(static_cast<size_t>(handle));
    EXPECT_NE(target, nullptr) << "handle released twice";
    target = nullptr;
}

ScriptingObjectPtr FakeInvoke(ScriptingObjectPtr object, const core::string& first, bool flag, const core::string& second)
{
    FakeDelegate* delegate = reinterpret_cast<FakeDelegate*>(object);
    s_Scripting->invocations.push_back({delegate, first.c_str(), flag, second.c_str()});
    return delegate->throws ? reinterpret_cast<ScriptingObjectPtr>(&s_Scripting->exceptionObject) : nullptr;
}

void FakeLogException(ScriptingObjectPtr exception)
{
    s_Scripting->loggedExceptions.push_back(exception);
}

ScriptingObjectPtr AsObject(FakeDelegate& delegate)
{
    return reinterpret_cast<ScriptingObjectPtr>(&delegate);
}

double s_AdvertisingNow = 0.0;

// Managed completions go through the main thread's request queue when a background worker runs
// (another suite may have left the job system up); without one they complete in place.
void RunAdvertisingMainThreadRequests()
{
    if (BackgroundWorker* worker = GetBackgroundWorker())
        worker->ProcessRequests();
}

double AdvertisingTestClock()
{
    return s_AdvertisingNow;
}

struct RecordingCallback : AdvertisingIdentifierCallback
{
    void OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled, const core::string& errorMessage) override
    {
        answers.push_back(std::string(identifier.c_str()) + (trackingEnabled ? "+" : "-") + errorMessage.c_str());
    }
    std::vector<std::string> answers;
};

// A fresh requests object with the fake scripting layer and a clock the test sets.
class AdvertisingIdentifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Scripting = &m_Scripting;
        static ScriptingDelegateServices scripting;
        scripting.m_AcquireStrongHandle = &FakeAcquire;
        scripting.m_ResolveHandle = &FakeResolve;
        scripting.m_ReleaseHandle = &FakeRelease;
        scripting.m_InvokeTextFlagText = &FakeInvoke;
        scripting.m_LogException = &FakeLogException;
        SetScriptingDelegateServices(&scripting);

        m_PreviousServices = &GetApplicationServices();
        m_Services = *m_PreviousServices;
        m_Services.m_GetTimeSinceStartup = &AdvertisingTestClock;
        SetApplicationServices(&m_Services);
        s_AdvertisingNow = 0.0;
    }
    void TearDown() override
    {
        SetApplicationServices(m_PreviousServices);
        SetScriptingDelegateServices(nullptr);
        s_Scripting = nullptr;
    }

    // What a platform source would do: deliver an identifier at the given time.
    void Deliver(double time, const char* identifier, bool tracking)
    {
        s_AdvertisingNow = time;
        m_Requests.SetIdentifier(core::string(identifier), tracking);
        m_Requests.OnRequestFinished();
        RunAdvertisingMainThreadRequests();
    }

    FakeScripting m_Scripting;
    const ApplicationServices* m_PreviousServices = nullptr;
    ApplicationServices m_Services;
    AdvertisingIdentifierRequests m_Requests;
};
} // namespace

TEST_F(AdvertisingIdentifierTest, ScriptRequestsAnswerFalseAndTheDelegateIsNeverInvoked)
{
    FakeDelegate delegate;
    for (int call = 0; call < 3; ++call)
    {
        SCOPED_TRACE(call);
        EXPECT_FALSE(m_Requests.Add(AsObject(delegate)));
        EXPECT_EQ(m_Requests.GetStatus(), kAdvertisingIdentifierStatusFinished);
    }
    EXPECT_TRUE(m_Scripting.invocations.empty());
    // Nothing can ever answer here, so no handle is kept.
    EXPECT_EQ(m_Requests.GetManagedRequestCount(), 0);
    EXPECT_EQ(m_Scripting.LiveHandleCount(), 0);
    EXPECT_EQ(m_Scripting.handles.size(), 3u);
}

TEST_F(AdvertisingIdentifierTest, NativeRequestsThatCannotBeAnsweredAreNotKept)
{
    RecordingCallback callback;
    EXPECT_FALSE(m_Requests.Add(&callback));
    EXPECT_EQ(m_Requests.GetNativeRequestCount(), 0);
    EXPECT_TRUE(callback.answers.empty());
}

TEST_F(AdvertisingIdentifierTest, WithoutScriptingServicesNoDelegateIsHeld)
{
    SetScriptingDelegateServices(nullptr);
    FakeDelegate delegate;
    EXPECT_FALSE(m_Requests.Add(AsObject(delegate)));
    m_Requests.Queue(AsObject(delegate));
    EXPECT_EQ(m_Requests.GetManagedRequestCount(), 0);
}

TEST_F(AdvertisingIdentifierTest, AnIdentifierAnswersAtOnceForUpTo120Seconds)
{
    struct Row
    {
        double requestTime;
        bool answered;
    };
    // Delivered at 10 s.
    const Row rows[] = {
        {10.0, true},
        {129.5, true},
        {130.0, true},  // exactly 120 s old
        {130.5, false}, // older: a new request is needed
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.requestTime);
        AdvertisingIdentifierRequests requests;
        s_AdvertisingNow = 10.0;
        requests.SetIdentifier(core::string("ad-id"), true);
        requests.OnRequestFinished();
        RunAdvertisingMainThreadRequests();

        s_AdvertisingNow = row.requestTime;
        m_Scripting.invocations.clear();
        FakeDelegate delegate;
        RecordingCallback callback;
        EXPECT_EQ(requests.NeedsRequest(), !row.answered);
        // The finished request left the status at Finished, so Add answers false even when it
        // completed the request at once.
        EXPECT_FALSE(requests.Add(AsObject(delegate)));
        EXPECT_FALSE(requests.Add(&callback));
        if (row.answered)
        {
            ASSERT_EQ(m_Scripting.invocations.size(), 1u);
            EXPECT_EQ(m_Scripting.invocations[0].delegate, &delegate);
            EXPECT_EQ(m_Scripting.invocations[0].identifier, "ad-id");
            EXPECT_TRUE(m_Scripting.invocations[0].tracking);
            EXPECT_EQ(callback.answers, std::vector<std::string>{"ad-id+"});
        }
        else
        {
            EXPECT_TRUE(m_Scripting.invocations.empty());
            EXPECT_TRUE(callback.answers.empty());
            EXPECT_FALSE(requests.IsCacheValid());
        }
        EXPECT_EQ(requests.GetManagedRequestCount(), 0);
        EXPECT_EQ(requests.GetNativeRequestCount(), 0);
        EXPECT_EQ(m_Scripting.LiveHandleCount(), 0);
    }
}

TEST_F(AdvertisingIdentifierTest, WithAPlatformSourceRequestsWaitAndAreAnsweredInOrderWhenItDelivers)
{
    m_Requests.SetPlatformSourceAvailable(true);
    FakeDelegate first;
    FakeDelegate second;
    RecordingCallback callback;
    EXPECT_FALSE(m_Requests.Add(AsObject(first)));
    EXPECT_FALSE(m_Requests.Add(AsObject(second)));
    EXPECT_FALSE(m_Requests.Add(&callback));
    EXPECT_EQ(m_Requests.GetManagedRequestCount(), 2);
    EXPECT_EQ(m_Requests.GetNativeRequestCount(), 1);
    EXPECT_TRUE(m_Scripting.invocations.empty());

    Deliver(5.0, "xyz", false);
    ASSERT_EQ(m_Scripting.invocations.size(), 2u);
    EXPECT_EQ(m_Scripting.invocations[0].delegate, &first);
    EXPECT_EQ(m_Scripting.invocations[1].delegate, &second);
    EXPECT_FALSE(m_Scripting.invocations[1].tracking);
    EXPECT_EQ(callback.answers, std::vector<std::string>{"xyz-"});
    EXPECT_EQ(m_Requests.GetManagedRequestCount(), 0);
    EXPECT_EQ(m_Requests.GetNativeRequestCount(), 0);
    EXPECT_EQ(m_Scripting.LiveHandleCount(), 0);
}

TEST_F(AdvertisingIdentifierTest, AnAnswerFromTheCacheIsTrueUnlessTheStatusIsFinished)
{
    struct Row
    {
        bool withdrawAfterDelivery;
        bool expected;
    };
    // A delivery leaves the status at Finished; a withdrawn request start sets it to 0.
    const Row rows[] = {{false, false}, {true, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.withdrawAfterDelivery);
        AdvertisingIdentifierRequests requests;
        s_AdvertisingNow = 3.0;
        requests.SetIdentifier(core::string("cached"), true);
        requests.OnRequestFinished();
        RunAdvertisingMainThreadRequests();
        if (row.withdrawAfterDelivery)
            requests.SetRequestInProgress(false);

        m_Scripting.invocations.clear();
        FakeDelegate delegate;
        RecordingCallback callback;
        EXPECT_EQ(requests.Add(AsObject(delegate)), row.expected);
        EXPECT_EQ(requests.Add(&callback), row.expected);
        EXPECT_EQ(m_Scripting.invocations.size(), 1u);
        EXPECT_EQ(callback.answers, std::vector<std::string>{"cached+"});
    }
}

TEST_F(AdvertisingIdentifierTest, AFinishWithoutIdentifierAnswersNothingAndInvalidatesTheCache)
{
    m_Requests.SetPlatformSourceAvailable(true);
    Deliver(1.0, "first", true);
    EXPECT_TRUE(m_Requests.IsCacheValid());
    m_Requests.SetIdentifier(core::string(), false);
    FakeDelegate delegate;
    m_Requests.Queue(AsObject(delegate));
    m_Requests.OnRequestFinished();
    RunAdvertisingMainThreadRequests();
    EXPECT_FALSE(m_Requests.IsCacheValid());
    EXPECT_TRUE(m_Scripting.invocations.empty());
    EXPECT_EQ(m_Requests.GetManagedRequestCount(), 1);
}

TEST_F(AdvertisingIdentifierTest, AThrowingDelegateIsLoggedAndItsHandleReleased)
{
    m_Requests.SetPlatformSourceAvailable(true);
    FakeDelegate throwing;
    throwing.throws = true;
    FakeDelegate quiet;
    m_Requests.Queue(AsObject(throwing));
    m_Requests.Queue(AsObject(quiet));
    m_Requests.SetErrorMessage(core::string("denied"));
    m_Requests.CompleteAllRequests();
    RunAdvertisingMainThreadRequests();
    ASSERT_EQ(m_Scripting.invocations.size(), 2u);
    EXPECT_EQ(m_Scripting.invocations[0].error, "denied");
    ASSERT_EQ(m_Scripting.loggedExceptions.size(), 1u);
    EXPECT_EQ(m_Scripting.loggedExceptions[0], reinterpret_cast<ScriptingObjectPtr>(&m_Scripting.exceptionObject));
    EXPECT_EQ(m_Scripting.LiveHandleCount(), 0);
}

TEST_F(AdvertisingIdentifierTest, StatusFollowsRequestStartsWithdrawalsAndFinishes)
{
    m_Requests.SetPlatformSourceAvailable(true);
    m_Requests.SetRequestInProgress(false);
    EXPECT_EQ(m_Requests.GetStatus(), kAdvertisingIdentifierStatusWithdrawn);
    EXPECT_FALSE(m_Requests.TryAnswerFromCache());
    EXPECT_EQ(m_Requests.GetStatus(), kAdvertisingIdentifierStatusFinished);
    m_Requests.SetRequestInProgress(false);
    m_Requests.SetFinished();
    EXPECT_EQ(m_Requests.GetStatus(), kAdvertisingIdentifierStatusFinished);
    Deliver(0.0, "id", true);
    EXPECT_TRUE(m_Requests.TryAnswerFromCache());
    s_AdvertisingNow = 200.0;
    EXPECT_FALSE(m_Requests.TryAnswerFromCache());
}

TEST(AdvertisingIdentifierRequestsObject, ExistsAfterTheRuntimeInitialisation)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    AdvertisingIdentifierRequests* requests = GetAdvertisingIdentifierRequests();
    ASSERT_NE(requests, nullptr);
    EXPECT_EQ(requests, GetAdvertisingIdentifierRequests());
}
