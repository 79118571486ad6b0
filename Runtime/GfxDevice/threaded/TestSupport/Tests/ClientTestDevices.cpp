/*
 * Makes and tears down the clients that the threaded-device tests drive, and decodes the commands
 * such a client leaves in its queue. ScopedTestClient puts a maker into a file-wide pointer that
 * the registered OpenGL core factory reads, so one maker is in force at a time and both must be
 * set before the client is created. QueueOnlyClient skips the factory and has no worker; its two
 * Take methods share one reading loop, which consumes what it reads.
 */
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientTestDevices.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Threads/BlockingRingBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

namespace
{
ClientTestRealDeviceMaker g_ClientTestMaker = nullptr;

GfxDevice* MakeClientTestRealDevice(int32_t, uint32_t)
{
    return g_ClientTestMaker != nullptr ? g_ClientTestMaker() : new TracingGfxDevice(kGfxRendererOpenGLCore);
}

bool SkipClientTestPayload(GfxCommandReader& reader, int32_t id)
{
    // The command table expands into one case per entry. The payload is read only to move the
    // reader on to the next id.
    switch (id)
    {
#define QUELT_GFX_COMMAND(number, name, elements) \
    case number: \
    { \
        Gfx##name##Payload payload; \
        return ReadGfxPayload(reader, payload, GetGfxDroppingSink()); \
    }
#define QUELT_GFX_NO_COMMAND(number)
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.def"
        default:
            return false;
    }
}
} // namespace

ScopedTestClient::ScopedTestClient(uint32_t flags, ClientTestRealDeviceMaker maker)
{
    g_ClientTestMaker = maker;
    SetRealGfxDeviceFactory(kGfxRendererOpenGLCore, &MakeClientTestRealDevice);
    m_Client = dynamic_cast<RecordingGfxDevice*>(CreateRecordingGfxDevice(kGfxRendererOpenGLCore, flags));
    // A constructor cannot hold an ASSERT, so after a failed creation the test goes on with a null
    // client and has to check Get().
    EXPECT_NE(m_Client, nullptr);
}

ScopedTestClient::~ScopedTestClient()
{
    Destroy();
    SetRealGfxDeviceFactory(kGfxRendererOpenGLCore, nullptr);
    g_ClientTestMaker = nullptr;
}

TracingGfxDevice& ScopedTestClient::GetReal() const
{
    return *static_cast<TracingGfxDevice*>(m_Client->GetRealDevice());
}

void ScopedTestClient::Destroy()
{
    delete m_Client;
    m_Client = nullptr;
    SetGfxThreadingMode(0);
}

std::vector<int32_t> ReadPublishedCommandIds(BlockingRingBuffer& queue)
{
    std::vector<int32_t> ids;
    GfxCommandReader reader(queue);
    while (reader.HasData())
    {
        const int32_t id = reader.ReadCommandId();
        ids.push_back(id);
        // The id is already in the list here, so one that cannot be skipped still shows up as its
        // last element.
        if (!GfxCommandHasEntry(id) || !SkipClientTestPayload(reader, id))
            break;
    }
    reader.Release();
    return ids;
}

QueueOnlyClient::QueueOnlyClient() : m_Real(kGfxRendererOpenGLCore)
{
    // Large enough that no test's commands wrap: nothing reads while a test records.
    m_Client = new RecordingGfxDevice(kMemGfxDevice, kRecordingGfxDeviceThreadedFlag, 1u << 20);
    m_Client->SetRealDevice(&m_Real);
}

QueueOnlyClient::~QueueOnlyClient()
{
    delete m_Client;
}

std::vector<int32_t> QueueOnlyClient::TakeCommandIds()
{
    m_Client->PublishQueue();
    return ReadPublishedCommandIds(*m_Client->GetMainQueue());
}

std::vector<int32_t> QueueOnlyClient::TakePublishedCommandIds()
{
    return ReadPublishedCommandIds(*m_Client->GetMainQueue());
}
