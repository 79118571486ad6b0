#pragma once
// Test device: a ThreadCapableGfxDevice that logs every slot it is called through, with its
// arguments, and answers the operations every device must implement with fixed patterns:
//   - getters answer what their setter stored (viewport, scissor, sRGB write, wireframe);
//   - buffers are real blocks of memory that CreateBuffer copies the initial data into, linked
//     into the device's buffer list;
//   - surface records have the size of the device-independent head, and their platform creation
//     succeeds; there is no active target;
//   - screenshots and read-backs fill every pixel with kTracingPixelPattern;
//   - the four state-object creators intern their descriptors like a real device: equal
//     descriptors give the same object, which begins with its descriptor;
//   - DestroySubProgram releases the sub-program's device parts through this device and deletes it;
//   - CreateSparseTexture gives kSparsePresetTileSize tiles when the record reports sparse
//     textures, else the base body's answer;
//   - other results are 0, false or null, except IsValidState (true);
//   - CreateGpuProgram refuses (null) a program of a type outside the accepted list, when one is
//     set, and a program whose source is one of the rejected ones; others go to the base body.
// The process-wide capabilities record can be set through the device (SetCaps, with the presets of
// GpuCapabilitiesPresets.h); the device puts the record it replaced back when it is destroyed.
// Non-pure slots are logged, then run the base body, so the device behaves like one that
// overrides only what it must. Use it on one thread, like any device.
//
// Device creation code registers CreateTracingGfxDevice as the device of type 17 or 21; tests
// make that creation fail with SetTracingGfxDeviceCreationFails.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDevice.h"

struct GpuCapabilities;

/// One call as the device saw it.
struct TracedGfxCall
{
    int32_t slot = -1;
    const char* name = "";
    /// The arguments as "a, b, c": numbers in decimal, bools as true/false, pointers as null or
    /// set, strings quoted, rectangles, colours and matrices as {...} of their numbers.
    std::string arguments;
    /// Made on the main thread (not on a worker replaying commands).
    bool onMainThread = false;
};

/// The calls of one or more devices, oldest first. A trace outlives the devices that write into
/// it, so it also holds their destruction (slots 0 and 1). Calls may be added from two threads
/// (a worker replaying commands while the client asks a query directly); read it once the
/// writers are done.
class GfxCallTrace
{
public:
    void Add(int32_t slot, const char* name, std::string arguments);
    void Clear()
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }
    const std::vector<TracedGfxCall>& GetCalls() const { return m_Calls; }
    /// How often the slot was called.
    int CountCalls(int32_t slot) const;
    bool WasCalled(int32_t slot) const { return CountCalls(slot) != 0; }
    /// The latest call of the slot, or null.
    const TracedGfxCall* FindLastCall(int32_t slot) const;
    /// The arguments of every call of the slot, oldest first.
    std::vector<std::string> ArgumentsOf(int32_t slot) const;
    /// Every call as "Name(arguments)", one a line.
    std::string Format() const;

private:
    std::mutex m_Mutex;
    std::vector<TracedGfxCall> m_Calls;
};

/// Every pixel that CaptureScreenshot and ReadbackImage write: bytes 0x11, 0x22, 0x33, 0xFF.
constexpr uint32_t kTracingPixelPattern = 0xFF332211u;

class TracingGfxDevice : public ThreadCapableGfxDevice
{
public:
    /// Writes into its own trace, or into `sharedTrace` (kept, not copied) when given.
    explicit TracingGfxDevice(GfxDeviceRenderer renderer = kGfxRendererOpenGLCore, GfxCallTrace* sharedTrace = nullptr);
    ~TracingGfxDevice() override;

    static void* operator new(size_t size);
    /// Logs the deleting destructor (slot 1) into the trace the object wrote into.
    static void operator delete(void* memory);

#define QUELT_GFX_DECLARE_TRACED(result, name, parameters) result name parameters override;
#define QUELT_GFX_DECLARE_TRACED_DTOR(result, name, parameters)
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_DECLARE_TRACED##_##base(result, name, parameters)
#define QUELT_GFX_DECLARE_TRACED_PURE QUELT_GFX_DECLARE_TRACED
#define QUELT_GFX_DECLARE_TRACED_NOOP QUELT_GFX_DECLARE_TRACED
#define QUELT_GFX_DECLARE_TRACED_ZERO QUELT_GFX_DECLARE_TRACED
#define QUELT_GFX_DECLARE_TRACED_TRUE QUELT_GFX_DECLARE_TRACED
#define QUELT_GFX_DECLARE_TRACED_BODY QUELT_GFX_DECLARE_TRACED
#include "Runtime/GfxDevice/Interface/GfxDeviceSlots.def"
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_DECLARE_TRACED##_##base(result, name, parameters)
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDeviceSlots.def"
#undef QUELT_GFX_DECLARE_TRACED
#undef QUELT_GFX_DECLARE_TRACED_DTOR
#undef QUELT_GFX_DECLARE_TRACED_PURE
#undef QUELT_GFX_DECLARE_TRACED_NOOP
#undef QUELT_GFX_DECLARE_TRACED_ZERO
#undef QUELT_GFX_DECLARE_TRACED_TRUE
#undef QUELT_GFX_DECLARE_TRACED_BODY

    GfxCallTrace& GetTrace() { return *m_Trace; }

    /// Copies `caps` into the process-wide record (GetGpuCapabilities) and lists its program
    /// types as the accepted ones; the first call keeps the record it replaces for the destructor.
    void SetCaps(const GpuCapabilities& caps);
    /// Program types CreateGpuProgram accepts; empty accepts every type.
    void SetAcceptedProgramTypes(std::vector<int32_t> types) { m_AcceptedProgramTypes = std::move(types); }
    /// A program whose source bytes equal `source` is refused by CreateGpuProgram.
    void RejectProgram(std::string source) { m_RejectedPrograms.push_back(std::move(source)); }
    /// Buffers made by CreateBuffer and not yet deleted.
    int GetLiveBufferCount() const { return m_LiveBuffers; }

private:
    template <int Slot, class Result, class... Arguments>
    Result Answer(Arguments&... arguments);
    template <int Slot, class Result, class BaseBody, class... Arguments>
    Result Pass(BaseBody&& baseBody, Arguments&... arguments);
    bool RefusesProgram(int32_t programType, const void* source, size_t size) const;
    template <class Object, class Descriptor>
    static const Object* InternTracedState(std::vector<std::unique_ptr<Object>>& objects, const Descriptor& descriptor);

    GfxCallTrace m_OwnTrace;
    GfxCallTrace* m_Trace;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    int m_LiveBuffers = 0;
    std::vector<int32_t> m_AcceptedProgramTypes;
    std::vector<std::string> m_RejectedPrograms;
    std::vector<std::unique_ptr<DeviceBlendState>> m_BlendStates;
    std::vector<std::unique_ptr<DeviceDepthState>> m_DepthStates;
    std::vector<std::unique_ptr<DeviceStencilState>> m_StencilStates;
    std::vector<std::unique_ptr<DeviceRasterState>> m_RasterStates;
    // The process-wide record as it was before SetCaps, put back by the destructor.
    GpuCapabilities* m_ReplacedCaps = nullptr;
};

/// The tracing device as device creation makes it: a new device of `renderer` (17 or 21), or
/// null for another renderer or while creation is set to fail.
GfxDevice* CreateTracingGfxDevice(GfxDeviceRenderer renderer);
/// Makes CreateTracingGfxDevice fail (true) or succeed again (false). Main thread.
void SetTracingGfxDeviceCreationFails(bool fails);
bool GetTracingGfxDeviceCreationFails();
