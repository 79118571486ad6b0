// Client differential: a sequence of device calls decoded from the input (the calls, their
// arguments, and the sizes and bytes of the data they hand over) runs three ways: on the tracing
// device directly, through a client without a worker, and through a threaded client whose command
// ring is small enough that long arguments wrap past the end of a lap and large data blocks are
// streamed in pieces. The real device must see the same calls, with the same arguments and the
// same bytes, in the same order all three ways, and the threaded run must end (a writer and a
// worker that wait for each other hang the target).
//
// Input: one byte picks the call, the bytes after it give its arguments; sizes are limited so that
// every argument fits the ring (a client drops a call whose arguments could not pass through it,
// with an error, and that is no difference to find here).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/FuzzByteReader.h"
#include "Fuzz/FuzzCheck.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/Worker/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/TestSupport/Tests/ClientOverTracingDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Hashing/CityHash.h"

namespace
{
// The threaded client's ring: half of it (8 KiB) is the most one command may hold.
constexpr uint32_t kRingSize = 16384;
// Inline arguments (names, constant-buffer bytes) stay well inside half the ring.
constexpr uint32_t kMaxInlineBytes = 6000;
// Data blocks may be several rings long: they are streamed in pieces.
constexpr uint32_t kMaxBlockBytes = 40000;
constexpr int kMaxCalls = 64;
// Bit 0 of the upload flags hands the texels over by reference.
constexpr uint32_t kUploadFlagByReference = 1;

// The call sequence's values: the shared reader's, with small exact floats, rectangles, matrices
// and patterned byte blocks.
class FuzzInput : public FuzzByteReader
{
public:
    using FuzzByteReader::FuzzByteReader;

    // Small exact floats, so that every way of printing them agrees.
    float Float() { return float(int32_t(U32() % 2001) - 1000) / 8.0f; }
    RectInt Rect() { return RectInt{I32() % 4096, I32() % 4096, int32_t(Below(4096)), int32_t(Below(4096))}; }
    Matrix4x4f Matrix()
    {
        Matrix4x4f matrix;
        for (int i = 0; i < 16; ++i)
            matrix.GetPtr()[i] = Float();
        return matrix;
    }
    // `size` bytes of a pattern seeded from the input: contents differ between calls and inputs.
    std::vector<uint8_t> Bytes(uint32_t size)
    {
        std::vector<uint8_t> bytes(size);
        uint32_t state = U32() | 1u;
        for (uint8_t& byte : bytes)
        {
            state = state * 1664525u + 1013904223u;
            byte = uint8_t(state >> 24);
        }
        return bytes;
    }
};

// What a data-carrying call handed over, as a hash of its bytes (0 for none).
uint64_t HashBytes(const void* data, size_t size)
{
    return data == nullptr ? 0 : CityHash64(data, size);
}

// The tracing device, which prints pointers only as set or null, plus the bytes behind the
// pointers of the calls that carry data.
class ContentTracingDevice : public TracingGfxDevice
{
public:
    ContentTracingDevice(GfxCallTrace* trace, std::vector<std::string>* contents)
        : TracingGfxDevice(kGfxRendererOpenGLCore, trace), m_Contents(contents)
    {
    }

    void UpdateConstantBuffer(int32_t index, uint32_t byteSize, const void* data) override
    {
        TracingGfxDevice::UpdateConstantBuffer(index, byteSize, data);
        Keep("UpdateConstantBuffer", HashBytes(data, byteSize));
    }
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size, size_t offset) override
    {
        TracingGfxDevice::SetComputeBufferData(buffer, data, size, offset);
        Keep("SetComputeBufferData", HashBytes(data, size));
    }
    void UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
        int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t passThrough) override
    {
        TracingGfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, passThrough);
        Keep("UploadTexture2D", HashBytes(data, dataSize));
    }

private:
    void Keep(const char* call, uint64_t hash) { m_Contents->push_back(std::string(call) + " " + std::to_string(hash)); }

    std::vector<std::string>* m_Contents;
};

// One call of the menu on `device`, its arguments from `input`.
void RunCall(GfxDevice& device, FuzzInput& input)
{
    switch (input.Byte() % 15)
    {
    case 0:
        device.SetViewport(input.Rect());
        break;
    case 1:
        device.SetScissorRect(input.Rect());
        break;
    case 2:
        device.DisableScissor();
        break;
    case 3:
    {
        const ColorRGBAf color(input.Float(), input.Float(), input.Float(), input.Float());
        device.Clear(input.U32() & 7, color, input.Float(), input.U32() & 0xFF);
        break;
    }
    case 4:
        device.SetWorldMatrix(input.Matrix());
        break;
    case 5:
        device.SetViewMatrix(input.Matrix());
        break;
    case 6:
    {
        // A name of any length up to the limit, without an inner zero.
        std::vector<uint8_t> name = input.Bytes(input.Below(kMaxInlineBytes));
        for (uint8_t& byte : name)
            byte = uint8_t('a' + byte % 26);
        name.push_back(0);
        device.SetTextureName(TextureID(input.Below(1000) + 1), reinterpret_cast<const char*>(name.data()));
        break;
    }
    case 7:
    {
        const std::vector<uint8_t> bytes = input.Bytes(input.Below(kMaxInlineBytes));
        device.UpdateConstantBuffer(int32_t(input.Below(16)), uint32_t(bytes.size()), bytes.data());
        break;
    }
    case 8:
    {
        const std::vector<uint8_t> bytes = input.Bytes(input.Below(kMaxBlockBytes) + 1);
        device.SetComputeBufferData(ComputeBufferID(input.Below(100) + 1), bytes.data(), bytes.size(), input.Below(1024));
        break;
    }
    case 9:
    {
        // Copied: by reference the caller would keep the texels alive until the worker used them.
        const uint32_t width = input.Below(128) + 1;
        const uint32_t height = input.Below(80) + 1;
        const std::vector<uint8_t> texels = input.Bytes(width * height * 4);
        device.UploadTexture2D(TextureID(input.Below(1000) + 1), 2, texels.data(), texels.size(), int32_t(width), int32_t(height),
            int32_t(input.Below(8)), int32_t(input.Below(4) + 1), input.U32() & ~kUploadFlagByReference, 0);
        break;
    }
    case 10:
        device.DrawNullGeometry(int32_t(input.Below(6)), int32_t(input.Below(100000)), int32_t(input.Below(100)));
        break;
    case 11:
        device.SetGlobalDepthBias(input.Float(), input.Float());
        break;
    case 12:
        device.CopyTexture(TextureID(input.Below(1000) + 1), TextureID(input.Below(1000) + 1));
        break;
    case 13:
        device.SetRandomWriteTargetTexture(int32_t(input.Below(8)), TextureID(input.Below(1000) + 1));
        break;
    default:
        // Any value: the command carries it as 32 bits and the worker hands it back signed.
        device.SetStencilRef(input.I32());
        break;
    }
}

struct FuzzRun
{
    std::vector<std::string> calls;
    std::vector<std::string> contents;
};

std::vector<std::string> Lines(const GfxCallTrace& trace)
{
    std::vector<std::string> lines;
    for (const TracedGfxCall& call : trace.GetCalls())
        lines.push_back(std::string(call.name) + "(" + call.arguments + ")");
    return lines;
}

void RunCalls(GfxDevice& device, const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    for (int call = 0; call < kMaxCalls && !input.AtEnd(); ++call)
        RunCall(device, input);
}

FuzzRun RunDirect(const uint8_t* data, size_t size)
{
    FuzzRun run;
    GfxCallTrace trace;
    {
        ContentTracingDevice device(&trace, &run.contents);
        GfxDevice* previous = GetGfxDevice();
        SetThreadGfxDevice(&device);
        SetExecutingGfxDevice(&device);
        SetGfxExecutionThreadId(CurrentThread::GetID());
        RunCalls(device, data, size);
        SetExecutingGfxDevice(nullptr);
        SetThreadGfxDevice(previous);
    }
    run.calls = Lines(trace);
    // The destruction is no call of the sequence.
    while (!run.calls.empty() && run.calls.back().rfind("~GfxDevice", 0) == 0)
        run.calls.pop_back();
    return run;
}

FuzzRun RunThroughClient(uint32_t flags, const uint8_t* data, size_t size)
{
    FuzzRun run;
    GfxCallTrace trace;
    {
        ClientOverTracingDevice fixture(flags, new ContentTracingDevice(&trace, &run.contents), kRingSize);
        RecordingGfxDevice& client = fixture.Client();
        client.FinishRendering();
        fixture.Trace().Clear();
        trace.Clear();
        run.contents.clear();
        RunCalls(client, data, size);
        client.FinishRendering();
        fixture.Finish();
    }
    run.calls = Lines(trace);
    // The FinishRendering that closes the run and the destruction are no calls of the sequence.
    while (!run.calls.empty() && (run.calls.back().rfind("~GfxDevice", 0) == 0 || run.calls.back() == "FinishRendering()"))
        run.calls.pop_back();
    return run;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const FuzzRun direct = RunDirect(data, size);
    const FuzzRun unthreaded = RunThroughClient(0, data, size);
    const FuzzRun threaded = RunThroughClient(kRecordingGfxDeviceThreadedFlag, data, size);
    QUELT_FUZZ_CHECK(unthreaded.calls == direct.calls, "a client without a worker made other calls than the direct run");
    QUELT_FUZZ_CHECK(threaded.calls == direct.calls, "the threaded client made other calls than the direct run");
    QUELT_FUZZ_CHECK(unthreaded.contents == direct.contents, "a client without a worker handed over other bytes");
    QUELT_FUZZ_CHECK(threaded.contents == direct.contents, "the threaded client handed over other bytes");
    return 0;
}
