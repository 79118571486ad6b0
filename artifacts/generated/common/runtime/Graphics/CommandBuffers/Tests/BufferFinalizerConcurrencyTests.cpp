// Compute buffers, command buffers and culling groups given up on a thread that is not the main one
// (as the runtime's finaliser thread gives them up) while the main thread keeps working: the
// wrappers let go at once, but the registry, the device and the reference counts are touched only
// by the main thread's drain, and the device buffer is deleted on the main thread's device.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"
#include "artifacts/generated/common/runtime/Graphics/Meshes/ComputeBufferWrappers.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Threads/MainThreadDisposals.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"

namespace
{
constexpr uint32_t kBufferFinalizerComputeCapsBit = 0x4000;
// Repeating the hand-over lets the two threads interleave differently. The first test also expects
// exactly this many logged errors, one per round.
constexpr int kBufferFinalizerRounds = 32;

using BufferFinalizerSelfCall = void(ScriptingObjectPtr);

// Finds a binding by its registered name, so the tests call the function scripts reach. `Function`
// must match the registered signature, because a call through another function type is undefined.
// EXPECT is used since ASSERT cannot return from a non-void function; a miss fails the test but
// still returns null.
template<class Function>
Function* BufferFinalizerBinding(void (*registrar)(), const char* fullName)
{
    Function* function = FindRegisteredBindingAs<Function>(registrar, fullName);
    EXPECT_NE(function, nullptr) << fullName;
    return function;
}

/// Notes the thread of every device buffer deletion (from any thread, so under a lock).
class BufferFinalizerDevice : public TracingGfxDevice
{
public:
    using TracingGfxDevice::TracingGfxDevice;

    // fetch_add returns the old value, so a new device hands out 501 first, then 502, and two
    // threads cannot get the same ID.
    ComputeBufferID CreateComputeBufferID() override { return m_LastID.fetch_add(1) + 1; }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        {
            // The inner scope releases the lock before the base class deletes the buffer, so the
            // mutex guards only the list.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_DeletedOn.push_back(std::this_thread::get_id());
        }
        TracingGfxDevice::DeleteBuffer(buffer);
    }
    // Returns a copy taken under the lock, so the caller can examine it while another thread is
    // deleting.
    std::vector<std::thread::id> DeletedOn()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_DeletedOn;
    }

private:
    std::atomic<ComputeBufferID> m_LastID{500};
    std::mutex m_Mutex;
    std::vector<std::thread::id> m_DeletedOn;
};

// Gives each test its own recording device, installed as both the main and the executing one, so
// the deletions it lists are that test's alone. The helpers make objects as scripts do: an empty
// wrapper first, then the registered init call that fills it.
class BufferFinalizerConcurrency : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        m_Device = std::make_unique<BufferFinalizerDevice>(kGfxRendererOpenGLCore);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.shaderCaps |= kBufferFinalizerComputeCapsBit;
        m_Device->SetCaps(caps);
        SetGfxDevice(m_Device.get());
        SetExecutingGfxDevice(m_Device.get());
        // Flushes disposals queued before this test, so that later drains and queue counts concern
        // only its own objects.
        DisposeQueuedOnMainThread();
    }
    void TearDown() override
    {
        // Drains while the test's device is still installed and before the live count is read,
        // since a queued disposal may still have a device buffer to delete.
        DisposeQueuedOnMainThread();
        EXPECT_EQ(m_Device->GetLiveBufferCount(), 0) << "a device buffer outlived its compute buffer";
        // The earlier devices go back before m_Device is destroyed, so the globals never point at
        // a dead device.
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
        m_Device.reset();
    }

    ScriptingObjectPtr NewComputeBuffer()
    {
        ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(m_Runtime.EngineClass("ComputeBuffer"), nullptr);
        BufferFinalizerBinding<void(ScriptingObjectPtr, int32_t, int32_t, int32_t)>(&RegisterComputeBindings,
            "QueltEngine.ComputeBuffer::InitBuffer")(wrapper, 16, 4, 0);
        return wrapper;
    }
    ScriptingObjectPtr NewCommandBuffer()
    {
        ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "CommandBuffer"), nullptr);
        BufferFinalizerBinding<BufferFinalizerSelfCall>(&RegisterCommandBufferBindings,
            "QueltEngine.Rendering.CommandBuffer::InitBuffer")(wrapper);
        return wrapper;
    }
    ScriptingObjectPtr NewCullingGroup()
    {
        ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(m_Runtime.EngineClass("CullingGroup"), nullptr);
        BufferFinalizerBinding<BufferFinalizerSelfCall>(&RegisterCullingGroupBindings, "QueltEngine.CullingGroup::Init")(wrapper);
        return wrapper;
    }

    std::unique_ptr<BufferFinalizerDevice> m_Device;
    FakeScriptingRuntime m_Runtime;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
};
} // namespace

// Each round makes one object of each kind, gives all three up on a second thread and checks three
// stages: while the calls run, after the join, and after the drain.
TEST_F(BufferFinalizerConcurrency, BuffersGivenUpOffTheMainThreadAreDestroyedByTheMainThreadsDrain)
{
    // The bindings are looked up before any thread starts, so the second thread does nothing but
    // call them.
    BufferFinalizerSelfCall* destroyCompute =
        BufferFinalizerBinding<BufferFinalizerSelfCall>(&RegisterComputeBindings, "QueltEngine.ComputeBuffer::DestroyBuffer");
    BufferFinalizerSelfCall* releaseCommands = BufferFinalizerBinding<BufferFinalizerSelfCall>(
        &RegisterCommandBufferBindings, "QueltEngine.Rendering.CommandBuffer::ReleaseBuffer");
    BufferFinalizerSelfCall* finalizeGroup =
        BufferFinalizerBinding<BufferFinalizerSelfCall>(&RegisterCullingGroupBindings, "QueltEngine.CullingGroup::FinalizerFailure");
    const std::thread::id mainThread = std::this_thread::get_id();
    // Discards errors logged so far, so the count at the end covers only the rounds.
    m_Runtime.TakeLoggedErrors();

    for (int round = 0; round < kBufferFinalizerRounds; ++round)
    {
        SCOPED_TRACE(round);
        const ScriptingObjectPtr compute = NewComputeBuffer();
        const ScriptingObjectPtr commands = NewCommandBuffer();
        const ScriptingObjectPtr group = NewCullingGroup();
        // Kept because the wrapper loses its pointer when given up; the registry can still be
        // asked by ID.
        const ComputeBufferID id = ComputeBufferOrNull(compute)->GetBufferID();
        ASSERT_NE(id, 0u);
        // The test keeps a reference of its own, to see when the wrapper's goes.
        RenderingCommandBuffer* recorded = CommandBufferOrNull(commands);
        // The count is now 2, the wrapper's reference and the test's, and `recorded` stays valid
        // after the wrapper's is dropped.
        recorded->AddRef();
        // The device's list grows across rounds, so each round compares with its own starting
        // size: 0 then 1 in the first, 1 then 2 in the second.
        const size_t deletedBefore = m_Device->DeletedOn().size();

        std::atomic<bool> finalised{false};
        bool lostWhileWorking = false;
        std::thread finalizer([&] {
            destroyCompute(compute);
            releaseCommands(commands);
            finalizeGroup(group);
            finalised.store(true);
        });
        // The main thread keeps using the registry and the buffer while the other thread lets go.
        while (!finalised.load())
        {
            // Findings are gathered in a flag and checked after the join. An ASSERT here would
            // leave the test with the thread still joinable, and destroying it would end the
            // process.
            lostWhileWorking |= FindComputeBufferByID(id) == nullptr || recorded->GetRefCount() != 2;
            std::this_thread::yield();
        }
        finalizer.join();
        EXPECT_FALSE(lostWhileWorking);

        // Read only after the join, which orders the other thread's writes to the wrappers before
        // these reads.
        EXPECT_EQ(GetWrapperNativePointer(compute), nullptr);
        EXPECT_EQ(GetWrapperNativePointer(commands), nullptr);
        EXPECT_EQ(GetWrapperNativePointer(group), nullptr);
        // Nothing the main thread owns was touched: all three wait for its drain.
        EXPECT_NE(FindComputeBufferByID(id), nullptr) << "left the registry off the main thread";
        EXPECT_EQ(m_Device->DeletedOn().size(), deletedBefore) << "deleted its device buffer off the main thread";
        EXPECT_EQ(recorded->GetRefCount(), 2) << "dropped its reference off the main thread";
        EXPECT_EQ(CullingGroup::GetQueuedDisposalCount(), 1u);

        DisposeQueuedOnMainThread();
        EXPECT_EQ(FindComputeBufferByID(id), nullptr);
        const std::vector<std::thread::id> deletedOn = m_Device->DeletedOn();
        // ASSERT, because back() on an empty list is undefined. The exact size also shows that the
        // buffer was deleted once, not twice.
        ASSERT_EQ(deletedOn.size(), deletedBefore + 1);
        EXPECT_EQ(deletedOn.back(), mainThread);
        EXPECT_EQ(recorded->GetRefCount(), 1);
        EXPECT_EQ(CullingGroup::GetQueuedDisposalCount(), 0u);
        // Drops the test's own reference, the last one left, so no command buffer is carried into
        // the next round.
        recorded->Release();
    }
    EXPECT_EQ(m_Runtime.TakeLoggedErrors().size(), size_t(kBufferFinalizerRounds)) << "each group's error once";
}

// The main-thread counterpart: the same calls must take full effect at once, so there is
// deliberately no drain before the checks.
TEST_F(BufferFinalizerConcurrency, AnExplicitDisposeOnTheMainThreadStaysImmediate)
{
    const ScriptingObjectPtr compute = NewComputeBuffer();
    const ScriptingObjectPtr commands = NewCommandBuffer();
    const ComputeBufferID id = ComputeBufferOrNull(compute)->GetBufferID();
    RenderingCommandBuffer* recorded = CommandBufferOrNull(commands);
    // Without this extra reference the count could not be read after ReleaseBuffer drops the
    // wrapper's.
    recorded->AddRef();

    BufferFinalizerBinding<BufferFinalizerSelfCall>(&RegisterComputeBindings, "QueltEngine.ComputeBuffer::DestroyBuffer")(compute);
    BufferFinalizerBinding<BufferFinalizerSelfCall>(&RegisterCommandBufferBindings,
        "QueltEngine.Rendering.CommandBuffer::ReleaseBuffer")(commands);

    EXPECT_EQ(FindComputeBufferByID(id), nullptr);
    // The device is new for this test, so the total can be compared directly; ASSERT guards the
    // [0] that follows.
    ASSERT_EQ(m_Device->DeletedOn().size(), 1u);
    EXPECT_EQ(m_Device->DeletedOn()[0], std::this_thread::get_id());
    EXPECT_EQ(recorded->GetRefCount(), 1);
    recorded->Release();
}
