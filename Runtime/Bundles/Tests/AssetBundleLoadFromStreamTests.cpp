/*
 * Loads bundles through a fake managed stream and checks the results, the error texts and the
 * number of live GC handles. MakeLoad puts an archive's bytes into the fixture's runtime and
 * points an operation at the fake stream object. The load then calls back through
 * kBundleStreamServices, whose callbacks reach that same runtime through g_BundleStream. SetUp
 * must therefore install both before a load runs, and TearDown removes them only after the handle
 * count has been checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Bundles/Tests/BundleArchiveFixtures.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveWebFixture.h"
#include "Runtime/FileSystem/ManagedStream/ScriptingCallServices.h"

namespace
{
// A managed stream as the scripting layer would run one: the stream's bytes, the managed read
// buffer and the live handles live here.
struct BundleStreamRuntime
{
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    std::vector<uint8_t> array;
    int handlesLive = 0;
};

// The service callbacks capture nothing, so this pointer is their only way to the running test's
// state. It is set in SetUp and cleared in TearDown; a callback outside that span would
// dereference null.
BundleStreamRuntime* g_BundleStream = nullptr;
// These addresses are mere tokens to be passed around and compared. Nothing lies behind them, so
// they must never be dereferenced.
ScriptingObject* const kBundleStream = reinterpret_cast<ScriptingObject*>(0x5100);
ScriptingObject* const kBundleStreamArray = reinterpret_cast<ScriptingObject*>(0x6100);
ScriptingMethod* const kBundleStreamMethods[] = {reinterpret_cast<ScriptingMethod*>(0x11),
    reinterpret_cast<ScriptingMethod*>(0x21), reinterpret_cast<ScriptingMethod*>(0x31)};

// Stands in for the managed call: the method token selects the operation, and results go out
// through the pointer in the last argument used. The argument order differs per method, so each
// branch has its own indexes.
bool BundleStreamInvoke(ScriptingMethod* method, const ManagedStreamArguments& a)
{
    BundleStreamRuntime& r = *g_BundleStream;
    const int64_t size = static_cast<int64_t>(r.bytes.size());
    if (method == kBundleStreamMethods[0])
    {
        // Read (array, offset, count, stream, out count).
        const int64_t n = std::min<int64_t>(a[2].m_Value, std::max<int64_t>(0, size - r.position));
        // The count is clamped to what is left: with 10 bytes at position 8, a request for 4
        // copies 2. At or past the end n is 0, which reports end of stream and skips the copy.
        if (n > 0)
            std::memcpy(r.array.data(), r.bytes.data() + r.position, static_cast<size_t>(n));
        r.position += n;
        *static_cast<int32_t*>(a[4].m_Pointer) = static_cast<int32_t>(n);
    }
    else if (method == kBundleStreamMethods[1])
    {
        // Seek (offset, origin, stream, out position).
        const int64_t base = a[1].m_Value == 1 ? r.position : a[1].m_Value == 2 ? size : 0;
        // Origin 1 counts from the current position, 2 from the end and anything else from the
        // start: offset -4 with origin 2 in a 10 byte stream gives 6.
        r.position = base + a[0].m_Value;
        *static_cast<int64_t*>(a[3].m_Pointer) = r.position;
    }
    else
    {
        *static_cast<int64_t*>(a[1].m_Pointer) = size;
    }
    return true;
}

const ScriptingCallServices kBundleStreamServices = {
    [](ScriptingDomain*) {},
    [] {},
    [](ManagedStreamMethod m) { return kBundleStreamMethods[static_cast<int32_t>(m)]; },
    [](int32_t count) -> ScriptingObjectPtr {
        // Resizing may move the storage, so a data pointer handed out earlier is valid only until
        // the next array is created.
        g_BundleStream->array.assign(static_cast<size_t>(count), 0);
        return kBundleStreamArray;
    },
    [](ScriptingObjectPtr) { return g_BundleStream->array.data(); },
    [](ScriptingObjectPtr) -> ScriptingGCHandle {
        ++g_BundleStream->handlesLive;
        // Every handle gets the same value, so the counter can show that creations and releases
        // balance but not which handle was released.
        return 9;
    },
    [](ScriptingGCHandle) { --g_BundleStream->handlesLive; },
    &BundleStreamInvoke,
};

class AssetBundleLoadFromStreamTest : public BundleLoadTest
{
protected:
    void SetUp() override
    {
        BundleLoadTest::SetUp();
        g_BundleStream = &m_Runtime;
        SetScriptingCallServices(&kBundleStreamServices);
    }

    void TearDown() override
    {
        // The base teardown goes first, while the services and m_Runtime are still in place,
        // because releasing handles calls back into them.
        BundleLoadTest::TearDown();
        // Every handle is released once the loads and their bundles are gone.
        EXPECT_EQ(m_Runtime.handlesLive, 0);
        SetScriptingCallServices(nullptr);
        g_BundleStream = nullptr;
    }

    // Returns the operation unstarted, so a test can still change it. The caller runs it and
    // releases it.
    AssetBundleLoadFromStreamOperation* MakeLoad(const std::vector<uint8_t>& bytes, MemLabelIdentifier label)
    {
        m_Runtime.bytes = bytes;
        m_Runtime.position = 0;
        AssetBundleLoadFromStreamOperation* load = CreateAsyncOperation<AssetBundleLoadFromStreamOperation>(label);
        load->m_Stream = kBundleStream;
        return load;
    }

    BundleStreamRuntime m_Runtime;
};

std::vector<uint8_t> WriteStreamBundle()
{
    BundleFixtureBuilder builder("streamed");
    const int64_t text = builder.AddTextAsset("Story", "read from a stream");
    builder.AddEntry("assets/story.txt", text, {builder.Local(text)});
    return builder.WriteArchive(BundleArchiveKind::kLz4Chunks);
}

std::string StoryOf(AssetBundle& bundle)
{
    Object* asset = bundle.LoadAsset("story", BundleTestTextAsset::GetClassTypeRecord());
    return asset != nullptr ? static_cast<BundleTestTextAsset*>(asset)->m_Script.c_str() : "<none>";
}

TEST_F(AssetBundleLoadFromStreamTest, AStreamReadableInPlaceLoadsSynchronouslyAndAsynchronously)
{
    for (bool async : {false, true})
    {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        AssetBundleLoadFromStreamOperation* load = MakeLoad(WriteStreamBundle(), async ? kMemDefault : kMemTempAlloc);
        if (async)
        {
            load->StartAsync();
            ASSERT_TRUE(StepUntilDone(*load));
        }
        else
        {
            load->RunSynchronously();
        }
        AssetBundle* bundle = load->GetAssetBundle();
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(StoryOf(*bundle), "read from a stream");
        // Read through the stream where it lies: no copy.
        EXPECT_TRUE(bundle->m_DataPath.empty());
        // The operation's handle, and the stream file's two (the stream and its pinned read buffer)
        // that the bundle's archive reads through until it is unloaded.
        EXPECT_EQ(m_Runtime.handlesLive, 3);
        load->Release();
        EXPECT_EQ(m_Runtime.handlesLive, 2);
        // The archive inside the bundle still reads through the stream after the operation is
        // gone; unloading the bundle frees those last two handles.
        UnloadAllFixtureBundles();
        EXPECT_EQ(m_Runtime.handlesLive, 0);
    }
}

TEST_F(AssetBundleLoadFromStreamTest, AStreamedCompressedStreamIsConvertedAndFailuresNameTheStream)
{
    const WebPayload web = MakeWebPayload();
    const ArchiveBytes archive = BuildWebArchive(ReadArchiveFixture("web-payload.lzma"), uint32_t(web.payload.size()));
    LogCapture capture;
    AssetBundleLoadFromStreamOperation* load = MakeLoad(std::vector<uint8_t>(archive.begin(), archive.end()), kMemTempAlloc);
    load->RunSynchronously();
    EXPECT_EQ(load->GetResult(), kAssetBundleLoadIncompatibleBuild);
    EXPECT_STREQ(load->GetErrorMessage().c_str(),
        "The AssetBundle 'IO.Stream' can't be loaded because it was not built with the right version or build target.");
    EXPECT_FLOAT_EQ(load->GetProgress(), 0.9f);
    load->Release();
}

TEST_F(AssetBundleLoadFromStreamTest, WithoutAStreamTheLoadEndsWithoutABundle)
{
    AssetBundleLoadFromStreamOperation* load = MakeLoad({}, kMemTempAlloc);
    // MakeLoad has already set the stream, so it is taken away again before the load runs.
    load->m_Stream = nullptr;
    load->RunSynchronously();
    EXPECT_EQ(load->GetAssetBundle(), nullptr);
    load->Release();
}
} // namespace
