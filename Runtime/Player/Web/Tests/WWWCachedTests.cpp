/*
 * Checks how the cached download passes its thread priority on, where it takes its sizes from and
 * how it counts references to its load operation. Two fakes take the place of the cache load and
 * the network download and write the calls of interest to one global journal, so a test can
 * compare both which calls came and in what order. The journal also collects calls made during
 * setup, so a test has to clear it right before the calls it wants to judge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Player/Web/BundleLoadOperationBase.h"
#include "Runtime/Player/Web/WWWCached.h"

namespace
{
// Every forwarded call, in order: "load <priority>", "download <priority>", "wait", "so far".
std::vector<std::string> g_WWWCachedJournal;
// While set, each priority forward records the priority this cached download reports at that time.
const WWW* g_WWWCachedForwarder = nullptr;
// Gets one entry per forward while the forwarder is set, so its length can be compared with the
// journal's. SetUp does not clear it; the test that reads it does.
std::vector<int32_t> g_WWWCachedStoredAtForward;

void WWWCachedRecordForward(const char* target, int32_t priority)
{
    g_WWWCachedJournal.push_back(std::string(target) + " " + std::to_string(priority));
    // Reading the priority inside the forward is what tells a value stored before the call from
    // one stored after it.
    if (g_WWWCachedForwarder != nullptr)
        g_WWWCachedStoredAtForward.push_back(g_WWWCachedForwarder->GetThreadPriority());
}

// Never reports being done and stays at half progress, so no test can lean on the load finishing.
// Its bundle size changes only through HeaderRead.
class WWWCachedFakeBundleLoad : public BundleLoadOperationBase
{
public:
    explicit WWWCachedFakeBundleLoad(MemLabelIdentifier label) : BundleLoadOperationBase(label) {}
    bool IsDone() const override { return false; }
    float GetProgress() const override { return 0.5f; }
    void Perform() override {}
    int32_t GetPriority() const override { return m_Priority; }
    void SetPriority(int32_t priority) override
    {
        m_Priority = priority;
        WWWCachedRecordForward("load", priority);
    }
    /// The archive header has been read.
    void HeaderRead(uint64_t size) { SetBundleSize(size); }

private:
    int32_t m_Priority = 0;
};

// A network download whose size queries would wait; the cached download must never ask them.
class WWWCachedFakeDownload : public WWW
{
public:
    explicit WWWCachedFakeDownload(MemLabelIdentifier label) : WWW(label, false, WWWCacheKey(), 0) {}
    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() const override { return nullptr; }
    size_t GetSize() override
    {
        // The journal entry betrays the call even if the caller drops the result, and 999 matches
        // neither 0 nor 0x12345678, the sizes the size test expects.
        g_WWWCachedJournal.push_back("wait");
        return 999;
    }
    size_t GetPartialSize() const override
    {
        g_WWWCachedJournal.push_back("so far");
        return 99;
    }
    double GetETA() const override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() const override { return 0.0f; }
    float GetUploadProgress() const override { return 0.0f; }
    const char* GetUrl() const override { return "http://fake"; }
    bool HasDownloadedOrMayBlock() override { return false; }
    void BlockUntilDone() override {}
    int32_t GetType() const override { return 0; }
    bool IsDownloadThreadDone() const override { return false; }
    void SetThreadPriority(int32_t priority) override
    {
        // The base stores the value first, so the fake already reports the new priority when the
        // journal entry is written.
        WWW::SetThreadPriority(priority);
        WWWCachedRecordForward("download", priority);
    }
};

class WWWCachedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_WWWCachedJournal.clear();
        g_WWWCachedForwarder = nullptr;
        m_Cached = CreateWWW<WWWCached>(kMemWebRequest);
        m_Load = CreateAsyncOperation<WWWCachedFakeBundleLoad>(kMemWebRequest);
    }
    void TearDown() override
    {
        // A test that releases the cached download itself must null the pointer, or the same
        // reference would be dropped twice.
        if (m_Cached != nullptr)
            m_Cached->Release();
        m_Load->Release();
    }

    WWWCached* m_Cached = nullptr;
    WWWCachedFakeBundleLoad* m_Load = nullptr;
};

TEST_F(WWWCachedTest, APriorityReachesTheCacheLoadThenTheNetworkDownloadEachWhenPresent)
{
    struct Row
    {
        const char* name;
        bool withLoad;
        bool withDownload;
        std::vector<std::string> journal;
    };
    const Row rows[] = {
        {"neither: only stored", false, false, {}},
        {"still loading from the cache", true, false, {"load 3"}},
        {"only a network download", false, true, {"download 3"}},
        {"both, in that order", true, true, {"load 3", "download 3"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row gets its own cached download, so nothing attached by an earlier row can receive
        // this row's priority.
        WWWCached* cached = CreateWWW<WWWCached>(kMemWebRequest);
        if (row.withLoad)
            cached->SetLoadOperation(m_Load);
        if (row.withDownload)
            cached->StartNetworkDownload(CreateWWW<WWWCachedFakeDownload>(kMemWebRequest));
        // Starting a network download already hands it a priority, which the fake records;
        // emptying the journal here leaves only what the call below forwards.
        g_WWWCachedJournal.clear();
        g_WWWCachedStoredAtForward.clear();
        g_WWWCachedForwarder = cached;

        cached->SetThreadPriority(3);

        // Reset before the release at the end of the row, since the global would otherwise keep
        // pointing at a destroyed download.
        g_WWWCachedForwarder = nullptr;
        EXPECT_EQ(cached->GetThreadPriority(), 3);
        EXPECT_EQ(g_WWWCachedJournal, row.journal);
        // The priority is stored before either object hears of it.
        EXPECT_EQ(g_WWWCachedStoredAtForward, std::vector<int32_t>(row.journal.size(), 3));
        if (row.withLoad)
        {
            EXPECT_EQ(m_Load->GetPriority(), 3);
        }
        if (row.withDownload)
        {
            EXPECT_EQ(cached->GetNetworkDownload()->GetThreadPriority(), 3);
        }
        cached->Release();
    }
}

TEST_F(WWWCachedTest, ANetworkDownloadStartsWithThePrioritySetBeforeIt)
{
    m_Cached->SetThreadPriority(-7);
    auto* download = CreateWWW<WWWCachedFakeDownload>(kMemWebRequest);
    // Downloads are constructed with priority 2, so the -7 seen later can only have come from the
    // cached download.
    EXPECT_EQ(download->GetThreadPriority(), 2);

    m_Cached->StartNetworkDownload(download);

    EXPECT_EQ(m_Cached->GetNetworkDownload(), download);
    EXPECT_EQ(download->GetThreadPriority(), -7);
}

TEST_F(WWWCachedTest, BothSizesAreTheCacheLoadsBundleSizeAndNeverWait)
{
    m_Cached->StartNetworkDownload(CreateWWW<WWWCachedFakeDownload>(kMemWebRequest));
    // Drops the priority entry written by the start above; the check for an empty journal further
    // down would fail on it.
    g_WWWCachedJournal.clear();
    // No load operation: 0, and the network download is not asked.
    EXPECT_EQ(m_Cached->GetSize(), 0u);
    EXPECT_EQ(m_Cached->GetPartialSize(), 0u);

    m_Cached->SetLoadOperation(m_Load);
    // Before the archive header is read the size is 0; nothing waits for it.
    EXPECT_EQ(m_Cached->GetSize(), 0u);
    m_Load->HeaderRead(0x12345678ull);
    EXPECT_EQ(m_Cached->GetSize(), 0x12345678ull);
    EXPECT_EQ(m_Cached->GetPartialSize(), 0x12345678ull);
    EXPECT_TRUE(g_WWWCachedJournal.empty());
    // The content is only an asset bundle.
    EXPECT_EQ(m_Cached->GetData(), nullptr);
    EXPECT_EQ(m_Cached->GetPartialData(), nullptr);
    EXPECT_EQ(m_Cached->GetType(), 2);
}

TEST_F(WWWCachedTest, TheCachedDownloadHoldsAReferenceToItsLoadOperation)
{
    // The single reference is the fixture's own. Setting the operation makes it 2, setting null
    // gives that one back, and after setting it again the destruction of the cached download has
    // to give it back too.
    EXPECT_EQ(m_Load->GetReferenceCount(), 1);
    m_Cached->SetLoadOperation(m_Load);
    EXPECT_EQ(m_Load->GetReferenceCount(), 2);
    m_Cached->SetLoadOperation(nullptr);
    EXPECT_EQ(m_Load->GetReferenceCount(), 1);
    m_Cached->SetLoadOperation(m_Load);
    m_Cached->Release();
    m_Cached = nullptr;
    EXPECT_EQ(m_Load->GetReferenceCount(), 1);
}
} // namespace
