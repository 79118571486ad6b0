/*
 * Records command blocks through a client that sits over a tracing device, then checks which calls
 * reach the real device, how often and with what values. A test begins a recording, issues
 * commands, ends it to get a block, calls the block and releases it. A successful end already
 * executes the commands once, so the expected counts are that run plus one for each later call.
 * Helpers that take flags run the same steps with and without a worker thread. On a threaded
 * client the trace is read only after the fixture or the client has been told to finish.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/threaded/Commands/RecordedCommandBlock.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// The trace identifies a call by its slot number, so these have to match the numbers that the
// tracing device writes.
constexpr int32_t kSlotSetWorldMatrix = 29;
constexpr int32_t kSlotCopyTexture = 137;
constexpr int32_t kSlotSetShadersThreadable = 252;
constexpr int32_t kSlotCaptureScreenshot = 168;
constexpr int32_t kSlotReadbackImage = 169;

int32_t RecordingTestName(const char* name)
{
    // Starts at -1, so a name that gets no id does not look like a valid one.
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

// Keeps the one float of stage 0's value stream each time shaders are bound.
class ShaderValueCaptureDevice : public TracingGfxDevice
{
public:
    ShaderValueCaptureDevice(GfxCallTrace* trace, std::vector<float>* seen) : TracingGfxDevice(kGfxRendererOpenGLCore, trace), m_Seen(seen) {}

    void SetShadersThreadable(const ShaderStagePrograms& programs, const PreparedShaderValues& values) override
    {
        // The base class still traces the call, so slot counts work with this device as well.
        TracingGfxDevice::SetShadersThreadable(programs, values);
        // The stream of one float: entry (position 0, count 1), the value, the block's end.
        float value = -1.0f;
        // Four bytes of entry and four of value make the smallest usable stream, hence the 8. A
        // shorter or missing stream records -1, which none of the sheets uses, so it shows up as a
        // mismatch.
        if (values.values[0] != nullptr && values.sizes[0] >= 8)
            std::memcpy(&value, values.values[0] + 4, 4);
        m_Seen->push_back(value);
    }

private:
    // Not owned. On a threaded client the worker's thread appends to it, so the test has to finish
    // the client before reading it.
    std::vector<float>* m_Seen;
};

// One vertex program with one float parameter that the sheets set.
struct OneFloatPass
{
    // The stages hold plain pointers to the members beside them. A copy of this struct would still
    // point into the one it was copied from, and the struct has to outlive the replays that use
    // it.
    OneFloatPass()
    {
        BuildBuiltinShaderParamTables();
        // The name must be the one the test interns for its sheets, otherwise the sheets' value
        // would not reach this parameter.
        parameters.AddVectorParam("_RecordingTestTint", 0, 0, kShaderParamDataFloat, 1, -1, nullptr);
        parameters.MakeReady();
        program.SetKind(0);
        stages.programs[0] = &program;
        stages.parameters[0] = &parameters;
    }

    GpuProgramParameters parameters;
    GpuProgram program;
    ShaderStagePrograms stages;
};

struct ClientMode
{
    const char* name;
    uint32_t flags;
};
constexpr ClientMode kClientModes[] = {{"unthreaded", 0}, {"threaded", kRecordingGfxDeviceThreadedFlag}};

// Shared by the unthreaded and the threaded suites.
void ExpectBlockReplaysWithEachSheetsValues(uint32_t flags)
{
    const int32_t tint = RecordingTestName("_RecordingTestTint");
    OneFloatPass pass;
    ShaderParameterSheet atRecording;
    // The three sheets hold different values, so each number seen later names the sheet it came
    // from. A 1 in the result would mean that the value was fixed at recording time.
    atRecording.SetFloat(tint, 1.0f);
    ShaderParameterSheet first;
    first.SetFloat(tint, 2.0f);
    ShaderParameterSheet second;
    second.SetFloat(tint, 3.0f);

    // Declared outside the inner scope, so it outlives the fixture and the device that writes to
    // it.
    std::vector<float> seen;
    {
        auto* real = new ShaderValueCaptureDevice(nullptr, &seen);
        ClientOverTracingDevice fixture(flags, real);
        RecordingGfxDevice& client = fixture.Client();
        ASSERT_TRUE(client.BeginRecording());
        // The tint comes from the global sheet, so every replay takes it from the sheet it is given.
        client.SetShadersMainThread(pass.stages, nullptr, &atRecording);
        GfxDisplayList* block = nullptr;
        // Ending the recording already replays the block once, with the sheet given here. That is
        // the first 2 in the result.
        ASSERT_TRUE(client.EndRecording(&block, &first));
        ASSERT_NE(block, nullptr);
        block->Call(&second);
        block->Call(&first);
        // Released while the worker may still have the calls queued. The three expected values
        // therefore also show that a release does not cut short calls already made.
        block->Release();
        fixture.Finish();
    }
    // One value for each replay, in order: 2 from ending the recording, 3 from the call with the
    // second sheet, 2 from the call with the first.
    EXPECT_EQ(seen, (std::vector<float> {2.0f, 3.0f, 2.0f}));
}

void ExpectCopyTextureMakesTheBlockUnusable(uint32_t flags)
{
    ClientOverTracingDevice fixture(flags);
    RecordingGfxDevice& client = fixture.Client();
    ASSERT_TRUE(client.BeginRecording());
    client.CopyTexture(1, 2);
    // A made-up non-null address, never dereferenced. It shows that a failed end writes null
    // itself rather than leaving the caller's pointer as it was.
    GfxDisplayList* block = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
    EXPECT_FALSE(client.EndRecording(&block, nullptr));
    EXPECT_EQ(block, nullptr);
    // The next block starts clean.
    ASSERT_TRUE(client.BeginRecording());
    client.SetWorldMatrix(Matrix4x4f().SetIdentity());
    EXPECT_TRUE(client.EndRecording(&block, nullptr));
    ASSERT_NE(block, nullptr);
    block->Release();
    fixture.Finish();
    EXPECT_EQ(fixture.Trace().CountCalls(kSlotCopyTexture), 1) << "the pass is still executed once";
    // This matrix was set only in the second recording, whose end executes it once. Its block is
    // released without being called.
    EXPECT_EQ(fixture.Trace().CountCalls(kSlotSetWorldMatrix), 1);
}

TEST(RecordingGfxDeviceRecordingTest, ABlockCalledTwiceReplaysWithEachSheetsValues)
{
    ExpectBlockReplaysWithEachSheetsValues(0);
}

TEST(RecordingGfxDeviceRecordingTest, APassContainingCopyTextureEndsItsRecordingWithFalse)
{
    ExpectCopyTextureMakesTheBlockUnusable(0);
}

TEST(RecordingGfxDeviceRecordingConcurrency, ABlockCalledTwiceReplaysWithEachSheetsValuesOnTheWorker)
{
    ExpectBlockReplaysWithEachSheetsValues(kRecordingGfxDeviceThreadedFlag);
}

TEST(RecordingGfxDeviceRecordingConcurrency, APassContainingCopyTextureEndsItsRecordingWithFalseOnTheWorker)
{
    ExpectCopyTextureMakesTheBlockUnusable(kRecordingGfxDeviceThreadedFlag);
}

TEST(RecordingGfxDeviceRecordingTest, AnImmediateClientRunsTheBlocksCommandsOnlyWhenTheRecordingEnds)
{
    ClientOverTracingDevice fixture(0);
    RecordingGfxDevice& client = fixture.Client();
    ASSERT_TRUE(client.BeginRecording());
    EXPECT_TRUE(client.IsSerializing());
    client.SetWorldMatrix(Matrix4x4f().SetIdentity());
    // Even without a worker thread the command is held back while recording, so the real device
    // has seen nothing yet.
    EXPECT_EQ(fixture.Trace().CountCalls(kSlotSetWorldMatrix), 0);
    EXPECT_FALSE(client.BeginRecording()) << "one block at a time";
    GfxDisplayList* block = nullptr;
    ASSERT_TRUE(client.EndRecording(&block, nullptr));
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_EQ(fixture.Trace().CountCalls(kSlotSetWorldMatrix), 1);
    block->Call(nullptr);
    EXPECT_EQ(fixture.Trace().CountCalls(kSlotSetWorldMatrix), 2);
    block->Release();
    // block still holds the released address at this point, so the null check after it proves that
    // this failure resets the pointer too.
    EXPECT_FALSE(client.EndRecording(&block, nullptr)) << "nothing is being recorded";
    EXPECT_EQ(block, nullptr);
}

TEST(RecordingGfxDeviceRecordingConcurrency, ATwoStageProgramMakesBothItsStagesActiveAndBlocksKeepThem)
{
    for (const ClientMode& mode : kClientModes)
    {
        SCOPED_TRACE(mode.name);
        ClientOverTracingDevice fixture(mode.flags);
        RecordingGfxDevice& client = fixture.Client();
        GpuProgram program;
        // A program of kind 6 sits in entry 1 but makes stages 1 and 2 active, as the checks below
        // show. The kind is not a stage index.
        program.SetKind(6);
        ShaderStagePrograms stages;
        stages.programs[1] = &program;
        client.SetShadersMainThread(stages, nullptr, nullptr);
        EXPECT_FALSE(client.IsShaderActive(0));
        EXPECT_TRUE(client.IsShaderActive(1));
        EXPECT_TRUE(client.IsShaderActive(2));
        // An index beyond the stages gives false, even though 6 is also the kind of the bound
        // program.
        EXPECT_FALSE(client.IsShaderActive(6)) << "past the stages";

        ASSERT_TRUE(client.BeginRecording());
        EXPECT_TRUE(client.IsShaderActive(2)) << "a block starts with the stages before it";
        GpuProgram vertex;
        vertex.SetKind(0);
        ShaderStagePrograms vertexOnly;
        vertexOnly.programs[0] = &vertex;
        client.SetShadersMainThread(vertexOnly, nullptr, nullptr);
        GfxDisplayList* block = nullptr;
        ASSERT_TRUE(client.EndRecording(&block, nullptr));
        EXPECT_TRUE(client.IsShaderActive(0)) << "the replay leaves the block's stages";
        EXPECT_FALSE(client.IsShaderActive(2));
        // Binds the two-stage program again, so the stages differ from the block's and the call
        // below has something to change.
        client.SetShadersMainThread(stages, nullptr, nullptr);
        block->Call(nullptr);
        EXPECT_TRUE(client.IsShaderActive(0));
        EXPECT_FALSE(client.IsShaderActive(1));
        block->Release();
        fixture.Finish();
        // The four are the bind before the recording, the replay when the recording ends, the
        // second bind of the two-stage program, and the explicit call. The bind inside the
        // recording reaches the device only through those two replays.
        EXPECT_EQ(fixture.Trace().CountCalls(kSlotSetShadersThreadable), 4);
    }
}

TEST(RecordingGfxDeviceRecordingTest, AReplayGivesTheBlocksStencilBitsAgain)
{
    ClientOverTracingDevice fixture(0);
    RecordingGfxDevice& client = fixture.Client();
    ASSERT_TRUE(client.BeginRecording());
    client.SetGlobalStencilRefBits(5);
    GfxDisplayList* block = nullptr;
    ASSERT_TRUE(client.EndRecording(&block, nullptr));
    // Moves the client away from the block's value. Without this the 5 could simply be left over
    // from the end of the recording.
    client.SetGlobalStencilRefBits(1);
    block->Call(nullptr);
    EXPECT_EQ(client.GetGlobalStencilRefBits(), 5);
    block->Release();
}

TEST(RecordingGfxDeviceRecordingConcurrency, AWaitingCallInsideARecordingAnswersAtOnceAndSpoilsTheBlock)
{
    for (const ClientMode& mode : kClientModes)
    {
        SCOPED_TRACE(mode.name);
        ClientOverTracingDevice fixture(mode.flags);
        RecordingGfxDevice& client = fixture.Client();
        ASSERT_TRUE(client.BeginRecording());
        uint32_t readback[2] = {};
        EXPECT_TRUE(client.ReadbackImage(0, 0, 2, 1, reinterpret_cast<uint8_t*>(readback), 4));
        // The buffer starts as zeros and the recording is still open, so the pattern can only come
        // from a call that has already run.
        EXPECT_EQ(readback[1], kTracingPixelPattern) << "answered before the recording ends";
        uint32_t pixels[2] = {};
        EXPECT_TRUE(client.CaptureScreenshot(0, 0, 2, 1, reinterpret_cast<uint8_t*>(pixels)));
        EXPECT_EQ(pixels[0], kTracingPixelPattern);
        // Waiting is allowed inside a recording and does not end it: the recording is still there
        // to be ended on the next lines.
        client.FinishRendering();
        GfxDisplayList* block = nullptr;
        EXPECT_FALSE(client.EndRecording(&block, nullptr));
        EXPECT_EQ(block, nullptr);
        fixture.Finish();
        // One call each: the answer given during the recording is the only execution, and ending
        // it does not run them again.
        EXPECT_EQ(fixture.Trace().CountCalls(kSlotReadbackImage), 1);
        EXPECT_EQ(fixture.Trace().CountCalls(kSlotCaptureScreenshot), 1);
    }
}

TEST(RecordingGfxDeviceRecordingConcurrency, AFenceInsideABlockCountsOnceHoweverOftenTheBlockReplays)
{
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag);
    RecordingGfxDevice& client = fixture.Client();
    ASSERT_TRUE(client.BeginRecording());
    const uint32_t fence = client.InsertCPUFence();
    GfxDisplayList* block = nullptr;
    // The block runs three times in all, here and in the two calls below. If every replay counted,
    // the worker's counter would end at fence + 2.
    ASSERT_TRUE(client.EndRecording(&block, nullptr));
    block->Call(nullptr);
    block->Call(nullptr);
    block->Release();
    client.FinishRendering();
    EXPECT_EQ(client.GetWorker()->GetFenceCounter(), fence);
    // The client's own numbering also moves on by one only, so its next fence still follows the
    // worker's counter.
    EXPECT_EQ(client.GetNextCPUFence(), fence + 1);
}

TEST(RecordingGfxDeviceRecordingConcurrency, AnOwnedDeviceStaysDirectAfterARecording)
{
    ClientOverTracingDevice fixture(kRecordingGfxDeviceThreadedFlag);
    RecordingGfxDevice& client = fixture.Client();
    // Taking ownership turns serializing off, and a recording turns it on for its own duration.
    // Ending the recording must go back to the state before it, not simply to what a threaded
    // client normally has.
    client.AcquireThreadOwnership();
    ASSERT_FALSE(client.IsSerializing());
    ASSERT_TRUE(client.BeginRecording());
    EXPECT_TRUE(client.IsSerializing());
    // Neither the block nor a sheet is wanted, so both pointers are null and the result is
    // ignored.
    client.EndRecording(nullptr, nullptr);
    EXPECT_FALSE(client.IsSerializing()) << "this thread still owns the real device";
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
}
} // namespace
