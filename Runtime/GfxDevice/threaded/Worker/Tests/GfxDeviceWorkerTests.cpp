/*
 * Checks the worker in two ways. The fixture records commands into a growing buffer and replays
 * them on the test's own thread, so results can be read as soon as Run returns. ThreadedWorker
 * starts the real thread over a blocking ring, and those tests must wait on a semaphore or quit
 * before they read what the worker wrote. In both, a tracing device records the calls it receives,
 * and the numbers given to WasCalled, CountCalls and FindLastCall are slots of that trace.
 */
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandFormat.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Client/GpuProgramRequest.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// A worker over a tracing device, fed from a recording that the test writes and then replays
// on the test's thread.
class WorkerTest : public ::testing::Test
{
protected:
    // The worker gets no queue, so StartThread would refuse; these tests pass a view of the
    // recording to RunCommandLoop instead.
    WorkerTest() : m_Worker(nullptr), m_Recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread), m_Writer(m_Recording)
    {
        // The worker's destructor destroys the device, so the tests use this pointer but never
        // delete it.
        m_Device = new TracingGfxDevice();
        m_Worker.SetRealDevice(m_Device);
    }

    template<class Payload>
    void Write(const Payload& payload) { WriteGfxCommand(m_Writer, payload); }
    void WriteWords(std::initializer_list<uint32_t> words)
    {
        for (uint32_t word : words)
            m_Writer.WriteU32(word);
    }

    /// Executes the recording until a command stops it; answers how many commands ran.
    int Run()
    {
        m_Writer.Publish();
        // The view covers the whole recording from its first byte, so a second Run in one test
        // would execute the earlier commands again.
        BlockingRingBuffer view(m_Recording.GetReadBuffer(), m_Recording.GetCurrentSize());
        int commands = 0;
        // The comma operator counts before it executes, so the command that stops the loop is
        // included: a lone end command gives 1.
        while (++commands, m_Worker.RunCommandLoop(view) == kGfxCommandLoopContinue)
        {
        }
        return commands;
    }

    std::string Trace() const { return m_Device->GetTrace().Format(); }

    TracingGfxDevice* m_Device;
    GfxDeviceWorker m_Worker;
    // Declared before the writer, which is constructed over it and so must be destroyed first.
    BlockingRingBuffer m_Recording;
    GfxCommandWriter m_Writer;
};
} // namespace

TEST_F(WorkerTest, CommandsReachTheDeviceWithTheirValuesUnchanged)
{
    GfxClearPayload clear;
    const float clearValues[5] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    // The word 7 sits at byte 0 and the five floats fill bytes 4 to 23. They appear in the trace
    // as {1 0 0 1} and the 1 after it; the last 0 is a value the test does not set.
    clear.clear.Set<uint32_t>(0, 7);
    memcpy(clear.clear.bytes + 4, clearValues, sizeof(clearValues));
    Write(clear);
    // A byte element is its first byte; a flag is the whole word.
    WriteWords({kGfxCommandSetOddNegativeScale, 0xABCDEF01u});
    // The first byte of 0x100 in memory is 0, so the expected "true" proves that the whole word is
    // tested. The word above starts with byte 01 and has other bits set that must not matter.
    WriteWords({kGfxCommandSetUserBackfaceMode, 0x100u});
    GfxSetViewportPayload viewport;
    viewport.rect = RectInt{1, 2, 3, 4};
    Write(viewport);
    Write(GfxEndRecordedBlockPayload());
    // Four device commands and the end command, which calls nothing on the device but is counted
    // and becomes the last command.
    EXPECT_EQ(5, Run());
    EXPECT_EQ("Clear(7, {1 0 0 1}, 1, 0)\nSetOddNegativeScale(true)\nSetUserBackfaceMode(true)\nSetViewport({1 2 3 4})\n", Trace());
    EXPECT_EQ(kGfxCommandEndRecordedBlock, m_Worker.GetLastCommand());
    EXPECT_FALSE(m_Worker.HasStoppedOnBadInput());
}

TEST_F(WorkerTest, AnIdWithoutAnEntryStopsTheWorkerNamingItAndTheLastCommand)
{
    struct Row
    {
        // Whether a valid command, id 10001, runs first; it decides which last command the message
        // must name.
        bool validFirst;
        uint32_t id;
        const char* message;
    };
    const Row rows[] = {
        {false, 10021, "Gfx command not handled: 10021 (Last command: 0)"},
        {true, 10174, "Gfx command not handled: 10174 (Last command: 10001)"},
        {true, 9999, "Gfx command not handled: 9999 (Last command: 10001)"},
        {true, 10198, "Gfx command not handled: 10198 (Last command: 10001)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        // Each row has its own worker, because the stopped flag and the last command would
        // otherwise carry over from the row before.
        GfxDeviceWorker worker(nullptr);
        TracingGfxDevice* device = new TracingGfxDevice();
        worker.SetRealDevice(device);
        BlockingRingBuffer recording(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
        GfxCommandWriter writer(recording);
        if (row.validFirst)
            WriteGfxCommand(writer, GfxInvalidateStatePayload());
        writer.WriteU32(row.id);
        // What follows would read as a second unknown id and then a valid command: never read.
        writer.WriteU32(10022);
        WriteGfxCommand(writer, GfxDisableScissorPayload());
        BlockingRingBuffer view(recording.GetReadBuffer(), recording.GetCurrentSize());
        LogCapture capture;
        // The loop ends only because the unknown id answers stop; this recording has no end
        // command.
        while (worker.RunCommandLoop(view) == kGfxCommandLoopContinue)
        {
        }
        EXPECT_EQ(1u, capture.CountContaining(row.message)) << (capture.Messages().empty() ? "" : capture.Messages()[0]);
        EXPECT_EQ(0u, capture.CountContaining("10022"));
        EXPECT_TRUE(worker.HasStoppedOnBadInput());
        // Slot 53 is the scissor call recorded last, so its absence shows that reading ended at
        // the bad id.
        EXPECT_FALSE(device->GetTrace().WasCalled(53)) << "nothing after the id is executed";
    }
}

TEST_F(WorkerTest, ACountAboveTheWorkersArraysStopsWithAFatalErrorBeforeAnyCall)
{
    Write(GfxInvalidateStatePayload());
    GfxDrawBuffersPayload draw;
    // The stream count lies at byte 8 of the draw's fixed part.
    draw.draw.Set<uint32_t>(8, kGfxMaxCommandVertexStreams + 1); // one stream more than the worker holds
    // The array really holds the extra stream at 16 bytes each, so the recording is complete and
    // only the count can be the reason to stop.
    std::vector<uint8_t> streams((kGfxMaxCommandVertexStreams + 1) * 16, 0);
    draw.streams = streams.data();
    Write(draw);
    Write(GfxDisableScissorPayload());
    LogCapture capture;
    Run();
    // The last command is still 10001: a command that is refused while it is being read does not
    // count as executed.
    EXPECT_EQ(1u, capture.CountContaining("Gfx command stream is corrupt at command 10119 (Last command: 10001)"));
    EXPECT_EQ(1u, capture.CountContaining("fixed arrays"));
    EXPECT_TRUE(m_Worker.HasStoppedOnBadInput());
    EXPECT_FALSE(m_Device->GetTrace().WasCalled(73));
    EXPECT_FALSE(m_Device->GetTrace().WasCalled(53));
}

TEST_F(WorkerTest, AStreamCutInsideACommandStopsCleanly)
{
    // The rectangle needs four words and only two follow the id, so the data ends in the middle of
    // the payload.
    WriteWords({kGfxCommandSetViewport, 1, 2});
    LogCapture capture;
    // The cut command is the only one, and it is counted although it never reaches the device.
    EXPECT_EQ(1, Run());
    EXPECT_EQ(1u, capture.CountContaining("at command 10027"));
    EXPECT_TRUE(m_Worker.HasStoppedOnBadInput());
    EXPECT_FALSE(m_Device->GetTrace().WasCalled(49));
}

TEST_F(WorkerTest, ABufferWriteOutsideTheRealBufferIsReportedAndItsBytesConsumed)
{
    GfxBufferDesc desc;
    desc.m_Size = 16;
    ClientBufferSlots record;
    record.m_Desc = desc;
    // The real buffer is created directly on the device, so the worker's commands find it through
    // the record, as they would for a client's buffer.
    record.m_RealBuffer = m_Device->CreateBuffer(desc, nullptr, 0);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Row
    {
        uint64_t offset;
        uint64_t size;
        bool writes;
    };
    // The buffer has 16 bytes. 8 + 8 ends exactly at its end and is allowed; 16 + 1 and 0 + 17
    // pass it by one. UINT64_MAX + 2 wraps to 1, so a check that simply added the two would let it
    // through.
    const Row rows[] = {{8, 8, true}, {16, 1, false}, {0, 17, false}, {UINT64_MAX, 2, false}};
    for (const Row& row : rows)
    {
        GfxBufferWritePayload write;
        // The fixed part holds the record's address at byte 0, the offset at byte 8 and the size
        // at byte 16.
        write.write.Set<void*>(0, &record);
        write.write.Set<uint64_t>(8, row.offset);
        write.write.Set<uint64_t>(16, row.size);
        write.data = bytes;
        std::vector<uint8_t> large(size_t(row.size), 0);
        // The writer copies as many bytes as the row claims, so the 17-byte row needs a source
        // larger than the eight-byte array.
        if (row.size > sizeof(bytes))
            write.data = large.data();
        Write(write);
    }
    Write(GfxDisableScissorPayload());
    Write(GfxEndRecordedBlockPayload());
    LogCapture capture;
    Run();
    EXPECT_EQ(3u, capture.CountContaining("Illegal offset/size in BeginBufferWrite()"));
    // Only the first row gets as far as the device, with one call in each of the two slots.
    EXPECT_EQ(1, m_Device->GetTrace().CountCalls(69));
    EXPECT_EQ(1, m_Device->GetTrace().CountCalls(70));
    EXPECT_TRUE(m_Device->GetTrace().WasCalled(53)) << "the command after the bad writes still runs";
    // The test created this buffer and gives it back while the device still exists; the fixture
    // destroys the device later.
    m_Device->DeleteBuffer(record.m_RealBuffer);
}

TEST_F(WorkerTest, AJobQueueReplaysInPlaceAndANullOneDoesNothing)
{
    BlockingRingBuffer jobQueue(BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread);
    GfxCommandWriter jobWriter(jobQueue);
    WriteGfxCommand(jobWriter, GfxRenderTargetBarrierPayload());
    GfxEndJobQueuePayload end;
    WriteGfxCommand(jobWriter, end);
    jobWriter.Publish();
    // The replay command stores only this view's address, so the view has to live until Run is
    // done.
    BlockingRingBuffer jobView(jobQueue.GetReadBuffer(), jobQueue.GetCurrentSize());

    Write(GfxInvalidateStatePayload());
    // The payload's queue is left unset: replaying it must do nothing and let the stream go on.
    GfxReplayJobQueuePayload none;
    Write(none);
    GfxReplayJobQueuePayload replay;
    replay.queue = &jobView;
    Write(replay);
    Write(GfxDisableScissorPayload());
    Write(GfxEndRecordedBlockPayload());
    // Commands inside the job queue run within the single replay command and are not counted. The
    // five are invalidate, the two replays, scissor and end; the job queue's own end stops only
    // the inner run.
    EXPECT_EQ(5, Run());
    EXPECT_EQ("InvalidateState()\nRenderTargetBarrier()\nDisableScissor()\n", Trace());
}

TEST_F(WorkerTest, OneProgramRequestCommandCreatesEveryQueuedProgramInOrder)
{
    // Requests keep pointers to these results and records, so the arrays must outlive the run.
    GpuProgram* results[3] = {};
    GpuProgramRequest* requests[3] = {};
    GpuProgramCreationRecord records[3];
    const char sources[3][4] = {"aa", "bbb", "c"};
    // The types 10, 11 and 12 differ only so that the order of creation can be read back from the
    // trace.
    for (int index = 0; index < 3; ++index)
        requests[index] = EnqueueGpuProgramRequest(*m_Worker.GetProgramRequests(), 10 + index, sources[index],
            strlen(sources[index]), &records[index], &results[index]);
    // One command for three requests: it has to empty the queue rather than serve a single entry.
    Write(GfxProcessGpuProgramRequestsPayload());
    Write(GfxEndRecordedBlockPayload());
    Run();
    const std::vector<TracedGfxCall>& calls = m_Device->GetTrace().GetCalls();
    std::vector<std::string> created;
    // Slot 61 is program creation, and the first two characters of its arguments are the type
    // given above.
    for (const TracedGfxCall& call : calls)
        if (call.slot == 61)
            created.push_back(call.arguments.substr(0, 2));
    EXPECT_EQ((std::vector<std::string>{"10", "11", "12"}), created);
    for (GpuProgramRequest* request : requests)
    {
        // The timeout is zero because the requests were served on this thread, so each signal must
        // already be there.
        EXPECT_TRUE(request->m_Done.TryWaitForSignal(0.0)) << "each request is answered";
        DestroyGpuProgramRequest(request);
    }
    EXPECT_TRUE(m_Worker.GetProgramRequests()->IsEmpty());
    // The created programs belong to the requester, here the test, and go back to the device that
    // made them.
    for (GpuProgram* program : results)
        m_Device->DestroyGpuProgram(program);
}

TEST_F(WorkerTest, FencesCountExecutedFenceCommandsAndPassedFencesDoNotWait)
{
    for (int index = 0; index < 3; ++index)
        Write(GfxInsertCPUFencePayload());
    Write(GfxEndRecordedBlockPayload());
    Run();
    EXPECT_EQ(3u, m_Worker.GetFenceCounter());
    // None of these waits may block, as no other thread could post the signal. With the counter at
    // 3 the differences are -1, 0 and, for 0x80000005, 0x80000002, which is negative when read as
    // signed. A wrong comparison would hang the test.
    m_Worker.WaitForFence(2);
    m_Worker.WaitForFence(3);
    // A fence number far "behind" by signed difference (as after a wrap) has passed too.
    m_Worker.WaitForFence(0x80000005u);
}

TEST_F(WorkerTest, SynchronousCommandsWriteTheirAnswersAndPostCommandDone)
{
    std::vector<uint8_t> pixels(2 * 2 * 4, 0);
    bool captured = false;
    GfxCaptureScreenshotPayload capture;
    capture.capture.Set<int32_t>(8, 2);
    capture.capture.Set<int32_t>(12, 2);
    // The worker writes through these two addresses, so the pixels and the flag must stay alive
    // until the command has run.
    capture.capture.Set<void*>(16, pixels.data());
    capture.capture.Set<void*>(24, &captured);
    Write(capture);
    Write(GfxFinishRenderingPayload());
    GfxPresentFramePayload present;
    present.present.Set<uint8_t>(0, 1);
    present.present.Set<int32_t>(4, -1);
    Write(present);
    Write(GfxEndRecordedBlockPayload());
    // Everything is executed before the first wait below. The waits return only because a
    // semaphore keeps its posts; a missing post would show as a hang.
    Run();
    EXPECT_TRUE(captured);
    uint32_t pixel;
    // Byte 12 is the fourth and last pixel of the 2 by 2 image at four bytes each, so the whole
    // image must have been filled.
    memcpy(&pixel, pixels.data() + 12, 4);
    EXPECT_EQ(kTracingPixelPattern, pixel);
    // One post per synchronous command; the present posts its own semaphore.
    m_Worker.WaitForCommandDone();
    m_Worker.WaitForCommandDone();
    m_Worker.WaitForPresent();
    EXPECT_TRUE(m_Device->GetTrace().WasCalled(146));
}

TEST_F(WorkerTest, StreamedBytesLandInTheScratchAndUploadsGiveItBack)
{
    const uint32_t size = 10000;
    std::vector<uint8_t> code(size);
    for (uint32_t index = 0; index < size; ++index)
        code[index] = uint8_t(index);
    // The box is handed to the destroy command below and is not freed by the test, so it comes
    // from the runtime's allocator instead of the stack.
    ClientComputeProgramBox* box = static_cast<ClientComputeProgramBox*>(AllocateMemory(sizeof(ClientComputeProgramBox), 16, kMemGfxThread));
    box->m_RealProgram = 0;
    GfxCreateComputeProgramPayload create;
    create.box = box;
    create.size = size;
    create.code = code.data();
    Write(create);
    GfxSetComputeBufferDataPayload data;
    data.buffer = 4;
    data.size = 3;
    data.data = code.data();
    Write(data);
    GfxDestroyComputeProgramPayload destroy;
    destroy.box = box;
    Write(destroy);
    GfxUploadTextureSubData2DPayload upload; // 0 bytes: the scratch still goes back
    Write(upload);
    Write(GfxEndRecordedBlockPayload());
    Run();
    const TracedGfxCall* created = m_Device->GetTrace().FindLastCall(212);
    // Stops the test here if the call is missing, because the next line reads through the pointer.
    ASSERT_NE(nullptr, created);
    EXPECT_EQ("set, 10000", created->arguments);
    // Buffer 4 receives three bytes; "set" stands for a data pointer that is not null.
    EXPECT_EQ("4, set, 3, 0", m_Device->GetTrace().FindLastCall(204)->arguments);
    EXPECT_TRUE(m_Device->GetTrace().WasCalled(130));
}

// ---------------------------------------------------------------------------------------------
// The worker on its own thread

namespace
{
// A worker with its own thread, the ring that feeds it and the writer for that ring. A test starts
// the thread itself, writes and publishes commands, then calls Quit before the object goes away.
// The destructor deletes the worker in its body, so the thread is joined while the ring, a member,
// still exists.
struct ThreadedWorker
{
    explicit ThreadedWorker(uint32_t queueSize, TracingGfxDevice* realDevice = nullptr)
        : queue(BlockingRingBuffer::kModeBlockingRing, queueSize, kMemGfxThread), writer(queue)
    {
        device = realDevice != nullptr ? realDevice : new TracingGfxDevice();
        worker = new GfxDeviceWorker(&queue);
        worker->SetRealDevice(device);
    }
    ~ThreadedWorker()
    {
        // Joins the thread if it was started, which would wait forever if no quit or other
        // stopping command had been written.
        delete worker;
        // The worker's destructor made the deleting thread the executing one; later tests expect
        // the main thread in that role.
        SetGfxExecutionThreadId(CurrentThread::GetMainThreadID());
    }

    void Quit()
    {
        WriteGfxCommand(writer, GfxQuitPayload());
        writer.Publish();
        // Quit is a synchronous command and commands run in order, so after this wait all earlier
        // ones have been executed and the trace can be read.
        worker->WaitForCommandDone();
    }

    BlockingRingBuffer queue;
    GfxCommandWriter writer;
    TracingGfxDevice* device;
    GfxDeviceWorker* worker;
};
} // namespace

TEST(GfxDeviceWorkerConcurrency, TheWorkerThreadAnswersSynchronousOperationsFencesAndPresents)
{
    ThreadedWorker threaded(8388608);
    // An assertion rather than an expectation: without the thread, the first wait below would
    // never return.
    ASSERT_TRUE(threaded.worker->StartThread());
    EXPECT_TRUE(threaded.worker->IsThreaded());

    bool valid = false;
    GfxHandleInvalidStatePayload invalid;
    // The worker writes the answer to this local variable, so it may be read only after the wait
    // for the command.
    invalid.result = &valid;
    WriteGfxCommand(threaded.writer, invalid);
    threaded.writer.Publish();
    threaded.worker->WaitForCommandDone();
    EXPECT_TRUE(valid);
    // pthread_equal gives 0 for two different threads. The id is already the worker's, because the
    // thread sets it before it runs its first command.
    EXPECT_EQ(0, pthread_equal(GetGfxExecutionThreadId(), CurrentThread::GetID())) << "the worker thread executes";
    char name[16] = {};
    pthread_getname_np(GetGfxExecutionThreadId(), name, sizeof(name));
    EXPECT_STREQ("QueltGfxDeviceW", name) << "the system's 15 characters of the worker's name";

    for (int index = 0; index < 5; ++index)
        WriteGfxCommand(threaded.writer, GfxInsertCPUFencePayload());
    threaded.writer.Publish();
    // The counter starts at 0 and rises by one per fence command, so fence 5 is the last of the
    // five just written.
    threaded.worker->WaitForFence(5);
    EXPECT_EQ(5u, threaded.worker->GetFenceCounter());

    GfxPresentFramePayload present;
    present.present.Set<uint8_t>(0, 1);
    present.present.Set<int32_t>(4, -1);
    WriteGfxCommand(threaded.writer, present);
    threaded.writer.Publish();
    threaded.worker->WaitForPresent();

    WriteGfxCommand(threaded.writer, GfxReleaseThreadOwnershipPayload());
    threaded.writer.Publish();
    // Each ownership command is waited for on its own, so that each wait takes exactly one post
    // and none is left over for Quit.
    threaded.worker->WaitForCommandDone();
    WriteGfxCommand(threaded.writer, GfxAcquireThreadOwnershipPayload());
    threaded.writer.Publish();
    threaded.worker->WaitForCommandDone();
    threaded.Quit();

    const GfxCallTrace& trace = threaded.device->GetTrace();
    EXPECT_TRUE(trace.WasCalled(150));
    EXPECT_TRUE(trace.WasCalled(146));
    // The worker thread acquires the device once as it starts and once for the command; the
    // release before the start and the other command make the matching pair.
    EXPECT_EQ(2, trace.CountCalls(157)) << "the thread's start and command 10137";
    EXPECT_EQ(2, trace.CountCalls(158)) << "StartThread and command 10138";
}

TEST(GfxDeviceWorkerConcurrency, AWriterFillingASmallRingKeepsGoingBecauseTheWorkerReleasesSpace)
{
    // Streamed pieces of 4,096 bytes need a ring of at least twice that.
    ThreadedWorker threaded(16384);
    ASSERT_TRUE(threaded.worker->StartThread());
    // 3000 commands of 20 bytes are 60,000 bytes, more than three and a half times the ring of
    // 16,384.
    const int commands = 3000; // 20 bytes each: a few laps of the ring
    for (int index = 0; index < commands; ++index)
    {
        GfxSetViewportPayload viewport;
        // The index is the rectangle's first value, so the last call shows that the final command
        // arrived intact.
        viewport.rect = RectInt{index, 0, 1, 1};
        WriteGfxCommand(threaded.writer, viewport);
        // No publish here: waiting for space publishes what was written.
    }
    // A block larger than half the ring goes through in streamed pieces.
    std::vector<uint8_t> code(10000, 7);
    // The box may live on the stack because no destroy command is sent for it and Quit waits until
    // the worker is done with it.
    ClientComputeProgramBox box;
    GfxCreateComputeProgramPayload create;
    create.box = &box;
    create.size = code.size();
    create.code = code.data();
    WriteGfxCommand(threaded.writer, create);
    threaded.Quit();
    EXPECT_EQ(commands, threaded.device->GetTrace().CountCalls(49));
    // The count alone would miss damaged data; this also checks the values of the last command
    // after several laps.
    EXPECT_EQ("{2999 0 1 1}", threaded.device->GetTrace().FindLastCall(49)->arguments);
    EXPECT_EQ("set, 10000", threaded.device->GetTrace().FindLastCall(212)->arguments);
}

namespace
{
// A recorded block for the worker: its bytes, the patch section it asks for, its reference count.
struct TestBlock
{
    BlockingRingBuffer bytes{BlockingRingBuffer::kModeGrowingBuffer, 0, kMemGfxThread};
    // Byte offset in the recording where the patch is written.
    uint32_t patchedAt = 0;
    // Starts at 1 for the test itself; each replay that is written adds one and each executed
    // replay takes one away.
    int references = 1;
};

void TestBlockPatchSizes(const void*, uint32_t outBytes[GfxPatchSections::kSectionCount])
{
    // Only section 1 is used, and its 16 bytes are the four integers of a viewport rectangle.
    const uint32_t sizes[GfxPatchSections::kSectionCount] = {0, 16, 0, 0, 0};
    memcpy(outBytes, sizes, sizeof(sizes));
}

void TestBlockApply(void* block, const GfxPatchSections& sections)
{
    // The block's own bytes are changed in place, so every replay has to apply its patch before
    // the commands are read.
    TestBlock* test = static_cast<TestBlock*>(block);
    // The one vector patch overwrites the viewport rectangle recorded at byte 4.
    memcpy(const_cast<uint8_t*>(test->bytes.GetReadBuffer()) + test->patchedAt, sections.data[1], 16);
}

void TestBlockBytes(void* block, const void** outBytes, uint32_t* outSize)
{
    TestBlock* test = static_cast<TestBlock*>(block);
    *outBytes = test->bytes.GetReadBuffer();
    *outSize = test->bytes.GetCurrentSize();
}

void TestBlockRelease(void* block)
{
    // Only counts down: the block is a local variable of the test, so reaching zero must not free
    // it.
    --static_cast<TestBlock*>(block)->references;
}

const GfxRecordedBlockOps kWorkerBlockOps = {&TestBlockPatchSizes, &TestBlockApply, &TestBlockBytes, &TestBlockRelease};
} // namespace

TEST_F(WorkerTest, ARecordedBlockReplaysTwiceWithEachCallsPatchValuesAndDropsItsReferences)
{
    TestBlock block;
    {
        GfxCommandWriter blockWriter(block.bytes);
        GfxSetViewportPayload viewport;
        WriteGfxCommand(blockWriter, viewport);
        // The four-byte command id comes first, so the rectangle starts at byte 4.
        block.patchedAt = 4;
        WriteGfxCommand(blockWriter, GfxEndRecordedBlockPayload());
        blockWriter.Publish();
    }
    // The client's own operations are installed at start-up: later tests in this process use them.
    const GfxRecordedBlockOps* installed = GetGfxRecordedBlockOps();
    // The table is global to the process, so it is swapped only around this run and put back
    // before the checks.
    SetGfxRecordedBlockOps(&kWorkerBlockOps);
    const RectInt first{1, 2, 3, 4};
    const RectInt second{5, 6, 7, 8};
    // Both replays are recorded before either runs. If the patches were applied at writing time,
    // the block would show the second rectangle twice.
    for (const RectInt* rect : {&first, &second})
    {
        GfxReplayRecordedBlockPayload replay;
        replay.block = &block;
        replay.patches.data[1] = rect;
        replay.patches.bytes[1] = 16;
        // Stands for the reference a client takes when it writes a replay, which keeps the block
        // alive until the worker has run it.
        block.references += 1;
        Write(replay);
    }
    Write(GfxDisableScissorPayload());
    Write(GfxEndRecordedBlockPayload());
    Run();
    SetGfxRecordedBlockOps(installed);
    EXPECT_EQ("SetViewport({1 2 3 4})\nSetViewport({5 6 7 8})\nDisableScissor()\n", Trace());
    EXPECT_EQ(1, block.references) << "each replay drops the reference its writer took";
}

TEST_F(WorkerTest, BadInputInsideARecordedBlockStopsTheStreamThatReplaysIt)
{
    TestBlock block;
    {
        GfxCommandWriter blockWriter(block.bytes);
        WriteGfxCommand(blockWriter, GfxSetViewportPayload());
        block.patchedAt = 4;
        // The unknown id follows one valid command, so the test sees both that the block begins to
        // run and that it stops halfway.
        blockWriter.WriteU32(10021);
        WriteGfxCommand(blockWriter, GfxEndRecordedBlockPayload());
        blockWriter.Publish();
    }
    const GfxRecordedBlockOps* installed = GetGfxRecordedBlockOps();
    SetGfxRecordedBlockOps(&kWorkerBlockOps);
    const RectInt rect{1, 2, 3, 4};
    GfxReplayRecordedBlockPayload replay;
    replay.block = &block;
    replay.patches.data[1] = &rect;
    replay.patches.bytes[1] = 16;
    // Taken as in the test above, to see that it is dropped on the failing path too.
    block.references += 1;
    Write(replay);
    Write(GfxDisableScissorPayload());
    Write(GfxEndRecordedBlockPayload());
    LogCapture capture;
    Run();
    SetGfxRecordedBlockOps(installed);
    // The stop has to pass from the inner run to the outer one: the outer recording is intact, and
    // only the inner answer can keep its scissor command from running.
    EXPECT_EQ(1u, capture.CountContaining("Gfx command not handled: 10021"));
    EXPECT_TRUE(m_Worker.HasStoppedOnBadInput());
    EXPECT_EQ("SetViewport({1 2 3 4})\n", Trace()) << "nothing after the replay runs";
    EXPECT_EQ(1, block.references) << "the stopped replay still drops its reference";
}

TEST_F(WorkerTest, AProgramRequestWhoseSourceCannotBeCopiedGivesNoProgram)
{
    // Starts as an address that is not null, so that the null expected below proves the worker
    // wrote the result and did not just leave it alone.
    GpuProgram* result = reinterpret_cast<GpuProgram*>(uintptr_t(16));
    GpuProgramCreationRecord record;
    const char source[] = "never read";
    LogCapture capture;
    // More bytes than any array holds: the copy is refused before anything is read or allocated.
    GpuProgramRequest* request =
        EnqueueGpuProgramRequest(*m_Worker.GetProgramRequests(), 10, source, (size_t(1) << 62) + 1, &record, &result);
    // The request itself is still created; the failure is reported through its result, so the
    // requester needs no second path.
    ASSERT_NE(nullptr, request);
    Write(GfxProcessGpuProgramRequestsPayload());
    Write(GfxEndRecordedBlockPayload());
    Run();
    EXPECT_EQ(1u, capture.CountContaining("cannot be copied: out of memory"));
    EXPECT_EQ(nullptr, result);
    EXPECT_FALSE(m_Device->GetTrace().WasCalled(61)) << "no program is built from an empty source";
    // A requester on another thread waits for this signal, so it must come even when there is no
    // program.
    EXPECT_TRUE(request->m_Done.TryWaitForSignal(0.0)) << "the requester is still answered";
    DestroyGpuProgramRequest(request);
}

namespace
{
// A ring whose released total a test can read.
class ObservedRing final : public BlockingRingBuffer
{
public:
    using BlockingRingBuffer::BlockingRingBuffer;
    // Reads the counter the writer side uses to find free space; the derived class is there only
    // to reach this member.
    uint32_t GetReleasedTotal() const { return m_ReleasedCount.load(std::memory_order_acquire); }
};

// Notes, at each viewport call, how much of the ring the worker had released.
class ReleaseObservingDevice final : public TracingGfxDevice
{
public:
    // Keeps a reference only, so the ring must outlive the device. The test declares the ring
    // before the worker that destroys the device.
    explicit ReleaseObservingDevice(const ObservedRing& ring) : m_Ring(ring) {}
    void SetViewport(const RectInt& rect) override
    {
        // Taken at the time of the call, because by the end of the run the ring has released
        // everything.
        releasedAtCall.push_back(m_Ring.GetReleasedTotal());
        TracingGfxDevice::SetViewport(rect);
    }
    std::vector<uint32_t> releasedAtCall;

private:
    const ObservedRing& m_Ring;
};

// Keeps the constant-buffer columns the worker hands to the device.
class ConstantBufferCapture final : public TracingGfxDevice
{
public:
    // Copies the columns into rows, because the pointers lead to the worker's own arrays, which
    // are good only during the call. Then passes the call on so that it is traced as well.
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t cpuCopySize,
        const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets, const int32_t* bindPoints) override
    {
        for (uint32_t index = 0; index < count; ++index)
            rows.push_back({uint64_t(buffers[index]), bufferSizes[index], cpuOffsets[index], uint64_t(bindPoints[index])});
        copySize = cpuCopySize;
        // An empty copy has no last byte to read, so it is noted as 0.
        lastCopyByte = cpuCopySize != 0 ? cpuCopy[cpuCopySize - 1] : 0;
        TracingGfxDevice::UpdateComputeConstantBuffers(count, buffers, dirtyMask, cpuCopySize, cpuCopy, bufferSizes, cpuOffsets, bindPoints);
    }
    // One row per buffer: handle, size, offset and bind point.
    std::vector<std::array<uint64_t, 4>> rows;
    size_t copySize = 0;
    uint8_t lastCopyByte = 0;
};
} // namespace

TEST(GfxDeviceWorkerRelease, TheWorkerReleasesAfterEverySixtyFourCommandsWhileMoreAreReady)
{
    // Far larger than the 2,604 bytes written. No reader runs while the commands are recorded, so
    // a writer that ran out of space would wait forever.
    ObservedRing ring(BlockingRingBuffer::kModeBlockingRing, 65536, kMemGfxThread);
    GfxCommandWriter writer(ring);
    for (int index = 0; index < 130; ++index)
        WriteGfxCommand(writer, GfxSetViewportPayload());
    WriteGfxCommand(writer, GfxQuitPayload());
    // Everything is published before the worker starts, so it never has to wait for data. A
    // release before a wait would change the totals this test compares.
    writer.Publish();
    ReleaseObservingDevice* device = new ReleaseObservingDevice(ring);
    GfxDeviceWorker worker(nullptr);
    worker.SetRealDevice(device);
    // Runs on the test's thread until the quit command; the ring is passed in, so the worker needs
    // no queue of its own.
    worker.RunCommands(ring);
    ASSERT_EQ(130u, device->releasedAtCall.size());
    // Four bytes of id and sixteen of rectangle.
    constexpr uint32_t kViewportBytes = 20;
    // Entry n is seen while command n + 1 runs, that is after n commands.
    EXPECT_EQ(0u, device->releasedAtCall[63]) << "63 commands: nothing released yet";
    // Entry 64 belongs to the 65th viewport, which sees 64 * 20 = 1,280 bytes released. The figure
    // stays until the 129th sees 2,560.
    EXPECT_EQ(64 * kViewportBytes, device->releasedAtCall[64]) << "64 commands";
    EXPECT_EQ(64 * kViewportBytes, device->releasedAtCall[127]) << "127 commands";
    EXPECT_EQ(128 * kViewportBytes, device->releasedAtCall[128]) << "128 commands";
    EXPECT_EQ(130 * kViewportBytes + 4, ring.GetReleasedTotal()) << "everything, the quit id too, once the loop ends";
}

TEST(GfxDeviceWorkerConcurrency, AWriterWaitingForSpaceThatFewCommandsHoldIsNotLeftWaiting)
{
    // Far fewer than 64 commands fill the 16 KiB ring, so only a release before the worker waits
    // frees the writer: for the next command when each takes a sixteenth of the ring and the
    // writer runs out at a command's start, for the rest of a command when a name does not fit
    // before the end of the lap and the worker has already read the command's head.
    struct Case
    {
        const char* what;
        size_t nameBytes; // the terminating zero included
        int commands;
    };
    // The fixed part of a name command is 12 bytes. In the first case each command takes 1,024
    // bytes, so sixteen fill the ring exactly. In the second each takes 3,012: five use 15,060 and
    // leave 1,324, where the head of the sixth fits but its name does not.
    const Case cases[] = {
        {"commands of a sixteenth of the ring", 1024 - 12, 40},
        {"names that wrap past the end of the lap", 3000, 8},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.what);
        // Kept on the heap so that it can be left behind if both threads hang; destroying it would
        // join a worker that never ends.
        struct Run
        {
            ThreadedWorker threaded{16384};
            std::atomic<bool> done{false};
        };
        Run* run = new Run();
        ASSERT_TRUE(run->threaded.worker->StartThread());
        // The pointer and the case are captured by value, as a detached writer may run on after
        // this loop's variables are gone.
        std::thread writer([run, testCase] {
            std::vector<char> name(testCase.nameBytes, 'n');
            name.back() = '\0';
            for (int index = 0; index < testCase.commands; ++index)
            {
                GfxSetTextureNamePayload named;
                named.texture = uint32_t(index);
                named.nameSize = uint32_t(name.size());
                named.name = name.data();
                WriteGfxCommand(run->threaded.writer, named);
            }
            run->threaded.Quit();
            run->done.store(true);
        });
        // Turns a deadlock into a failed test after 30 seconds. The writer has its own thread so
        // that this one stays free to watch the clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!run->done.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!run->done.load())
        {
            // Both sides sleep for good: leave them (and their memory) to the process's end.
            writer.detach();
            FAIL() << "the writer and the worker both wait";
        }
        // Joined before the trace is read and the run deleted, since the writer still uses the
        // object until its last store.
        writer.join();
        EXPECT_EQ(testCase.commands, run->threaded.device->GetTrace().CountCalls(182));
        delete run;
    }
}

TEST(GfxDeviceWorkerConcurrency, TheRenderThreadTimeLeavesOutTheTimeTheWorkerWaitedForCommands)
{
    ThreadedWorker threaded(65536);
    ASSERT_TRUE(threaded.worker->StartThread());
    WriteGfxCommand(threaded.writer, GfxBeginFrameStatsPayload());
    // Published at once, so the worker begins the frame and then finds the ring empty during the
    // sleep.
    threaded.writer.Publish();
    // The worker runs out of commands and sleeps for most of this.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    WriteGfxCommand(threaded.writer, GfxEndFrameStatsPayload());
    // Also publishes the end command and waits for it, so the frame's time is complete when it is
    // read.
    threaded.Quit();
    const float renderThreadTime = threaded.device->GetFrameStats().GetRenderThreadTime();
    // In seconds: counting the sleep would give about 0.3, twice the limit. The lower bound
    // catches the opposite error, taking off more waiting time than the frame lasted.
    EXPECT_LT(renderThreadTime, 0.15f) << "the 300 ms the worker slept are not its work";
    EXPECT_GT(renderThreadTime, -0.05f);
}

TEST(GfxDeviceWorkerConcurrency, ConstantBufferEntriesSurviveTheStreamedDataThatFollowsThem)
{
    ConstantBufferCapture* device = new ConstantBufferCapture();
    ThreadedWorker threaded(16384, device);
    ASSERT_TRUE(threaded.worker->StartThread());
    // The entries hold the addresses of these records, so the array must stay alive until Quit
    // returns.
    ClientConstantBufferRecord records[kGfxMaxCommandConstantBuffers];
    std::vector<uint8_t> entries(kGfxMaxCommandConstantBuffers * 24, 0);
    for (uint32_t index = 0; index < kGfxMaxCommandConstantBuffers; ++index)
    {
        // Every column gets a different value per entry, so mixed-up rows or columns show. Entry 2
        // has handle 102, size 48, offset 128 and bind point 2.
        records[index].m_RealBuffer = 100 + index;
        // An entry takes 24 bytes: the record's address in the first eight, then size, offset and
        // bind point of four bytes each. The last four stay zero.
        uint8_t* entry = entries.data() + index * 24;
        const void* record = &records[index];
        const uint32_t size = 16 * (index + 1);
        const uint32_t offset = 64 * index;
        const int32_t bindPoint = int32_t(index);
        memcpy(entry, &record, 8);
        memcpy(entry + 8, &size, 4);
        memcpy(entry + 12, &offset, 4);
        memcpy(entry + 16, &bindPoint, 4);
    }
    // Many laps of the ring: the streamed pieces land where the entries were. Zero bytes read as
    // entries give null records, so an overwrite shows as wrong values rather than a crash.
    std::vector<uint8_t> data(300000, 0);
    // The only byte that is not zero, placed last to show that the streamed copy arrived to its
    // very end.
    data.back() = 0x5C;
    GfxUpdateComputeConstantBuffersPayload update;
    update.count = kGfxMaxCommandConstantBuffers;
    update.binding = 3;
    update.entries = entries.data();
    update.dataSize = data.size();
    update.data = data.data();
    WriteGfxCommand(threaded.writer, update);
    threaded.Quit();
    ASSERT_EQ(size_t(kGfxMaxCommandConstantBuffers), device->rows.size());
    for (uint32_t index = 0; index < kGfxMaxCommandConstantBuffers; ++index)
    {
        SCOPED_TRACE(index);
        // The worker must have taken the handle out of each record and kept all four values before
        // it read the data that follows.
        EXPECT_EQ((std::array<uint64_t, 4>{100 + index, 16 * (index + 1), 64 * index, index}), device->rows[index]);
    }
    EXPECT_EQ(data.size(), device->copySize);
    EXPECT_EQ(0x5C, device->lastCopyByte);
}

TEST(GfxDeviceWorkerConcurrencyDeathTest, TheWorkerThreadEndsTheProcessWhenItStopsOnBadInput)
{
    // In this style the child process runs the test program afresh up to the statement, so it does
    // not inherit a copy of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fatal messages go to the log's output; the abort is what the client relies on.
    EXPECT_EXIT(
        {
            ThreadedWorker threaded(65536);
            if (threaded.worker->StartThread())
            {
                // An id without an entry, written as a bare word since no payload type exists for
                // it. If the thread did not start, the statement would end without the signal and
                // the test would fail.
                threaded.writer.WriteU32(10021);
                threaded.writer.Publish();
                // Without the worker this would wait forever; the process ends first.
                threaded.worker->WaitForCommandDone();
            }
        },
        testing::KilledBySignal(SIGABRT), "");
}
