/*
 * Records each device call as a slot number, a name and formatted arguments, then gives it a
 * result without a GPU. Most method bodies are generated at the end of the code by expanding the
 * slot tables: pure slots go to `Answer`, which keeps a little state and CPU-side buffers, and the
 * others go to `Pass`, which runs the base class's body. The entry is added before the work, so
 * calls that a base body makes in turn follow it in the trace. A trace can be shared between
 * devices and must then outlive them, because destruction is logged as well.
 */
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxCreationCounters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Programs/ShaderSubProgram.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// Applies to the whole process and stays set until it is cleared.
bool g_TracingCreationFails = false;
// The trace of the device being destroyed, for its deleting destructor.
GfxCallTrace* g_DestroyedDeviceTrace = nullptr;

// A buffer of the tracing device: the head and its contents. The contents come zeroed from calloc,
// which leaves a large block's fresh pages untouched: a test of the largest buffer a device holds
// (4 GiB) spent its 4.6 s filling it with zeros under the sanitizers.
struct TracingBuffer : GfxBuffer
{
    // Memory from calloc has to go back through free; the default deleter of the array pointer
    // would use `delete[]`.
    struct FreeContents
    {
        void operator()(uint8_t* data) const { std::free(data); }
    };
    std::unique_ptr<uint8_t[], FreeContents> m_Data;
    // Bounds the update and mapping of the contents. It stays 0 for a buffer created with size 0,
    // which has no contents.
    size_t m_DataSize = 0;
};

// Six significant digits keep the text short and stable: 1.0 gives 1 and 0.1f gives 0.1. Values
// that differ only beyond the sixth digit read the same in the trace, and 1234567 becomes
// 1.23457e+06.
void AppendNumber(std::string& out, double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    out += text;
}

// Separates with spaces, not commas, so a group such as {0 0 1 1} stays distinct from the
// comma-separated arguments around it.
void AppendFloats(std::string& out, const float* values, int count)
{
    out += '{';
    for (int index = 0; index < count; ++index)
    {
        if (index != 0)
            out += ' ';
        AppendNumber(out, values[index]);
    }
    out += '}';
}

// The order of the branches matters: bool is also an integral type and a C string is also a
// pointer, so both are tested before the general case. Other pointers give only null or set, as
// addresses would differ from run to run. A type without a branch gives {...}.
template <class T>
void AppendTracedArgument(std::string& out, const T& value)
{
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<Plain, bool>)
        out += value ? "true" : "false";
    else if constexpr (std::is_same_v<Plain, const char*> || std::is_same_v<Plain, char*>)
    {
        // Appending a null C string to a std::string is undefined, so null gets its own text,
        // without quotes to tell it from a string with that content.
        if (value == nullptr)
            out += "null";
        else
        {
            out += '"';
            out += value;
            out += '"';
        }
    }
    else if constexpr (std::is_enum_v<Plain>)
        out += std::to_string(static_cast<int64_t>(value));
    else if constexpr (std::is_integral_v<Plain>)
        out += std::to_string(value);
    else if constexpr (std::is_floating_point_v<Plain>)
        AppendNumber(out, value);
    else if constexpr (std::is_pointer_v<Plain>)
        out += value == nullptr ? "null" : "set";
    else if constexpr (std::is_same_v<Plain, Matrix4x4f>)
        AppendFloats(out, value.GetPtr(), 16);
    else if constexpr (std::is_same_v<Plain, Rectf>)
    {
        const float values[4] = {value.x, value.y, value.width, value.height};
        AppendFloats(out, values, 4);
    }
    else if constexpr (std::is_same_v<Plain, ColorRGBAf>)
    {
        const float values[4] = {value.r, value.g, value.b, value.a};
        AppendFloats(out, values, 4);
    }
    else if constexpr (std::is_same_v<Plain, RectInt>)
        out += "{" + std::to_string(value.x) + " " + std::to_string(value.y) + " " + std::to_string(value.width) + " " +
            std::to_string(value.height) + "}";
    else if constexpr (std::is_same_v<Plain, GfxBufferDesc>)
        out += "{size " + std::to_string(value.m_Size) + " target " + std::to_string(value.m_Target) + "}";
    else if constexpr (std::is_same_v<Plain, VertexStreamSource>)
        out += std::string("{") + (value.m_Buffer == nullptr ? "null" : "set") + " stride " + std::to_string(value.m_Stride) + "}";
    else
        out += "{...}";
}

// The comma fold runs left to right, and `first` is read before it is cleared, so only the first
// argument goes without a separator. The arguments 3, true and a null pointer give "3, true,
// null"; no arguments give an empty text.
template <class... Arguments>
std::string FormatTracedArguments(const Arguments&... arguments)
{
    std::string out;
    bool first = true;
    ((out += first ? "" : ", ", first = false, AppendTracedArgument(out, arguments)), ...);
    return out;
}

// Writes tightly packed pixels of four bytes with no row padding, so the destination must hold
// width x height x 4 bytes, 16 for a 2 x 2 area. A null destination or an empty area writes
// nothing.
void FillPixelPattern(uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    // The product is formed in 64 bits, since width times height can exceed 32 bits.
    for (int64_t index = 0; index < static_cast<int64_t>(width) * height; ++index)
        std::memcpy(pixels + index * 4, &kTracingPixelPattern, 4);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The trace

void GfxCallTrace::Add(int32_t slot, const char* name, std::string arguments)
{
    // Calls may come from several threads; the lock keeps the list intact and fixes one order for
    // them. The thread check is made here, on the calling thread, so it tells where the call came
    // from.
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(TracedGfxCall{slot, name, std::move(arguments), CurrentThread::IsMainThread()});
}

// Like the other readers below, this takes no lock: threads that still record must have finished
// or be idle first.
int GfxCallTrace::CountCalls(int32_t slot) const
{
    int count = 0;
    for (const TracedGfxCall& call : m_Calls)
        count += call.slot == slot ? 1 : 0;
    return count;
}

// Gives one entry per call, in call order. A call without arguments contributes an empty text, so
// the number of entries equals the count for that slot.
std::vector<std::string> GfxCallTrace::ArgumentsOf(int32_t slot) const
{
    std::vector<std::string> arguments;
    for (const TracedGfxCall& call : m_Calls)
        if (call.slot == slot)
            arguments.push_back(call.arguments);
    return arguments;
}

// Searches from the newest call back. The pointer leads into the call list, so it holds only until
// the next call is recorded; null means the slot was not called.
const TracedGfxCall* GfxCallTrace::FindLastCall(int32_t slot) const
{
    for (auto call = m_Calls.rbegin(); call != m_Calls.rend(); ++call)
    {
        if (call->slot == slot)
            return &*call;
    }
    return nullptr;
}

// One line per call, for instance "~GfxDevice()". Slot numbers and the calling thread are left
// out, so they have to be tested on the calls themselves.
std::string GfxCallTrace::Format() const
{
    std::string out;
    for (const TracedGfxCall& call : m_Calls)
        out += std::string(call.name) + "(" + call.arguments + ")\n";
    return out;
}

// ---------------------------------------------------------------------------------------------
// The device

TracingGfxDevice::TracingGfxDevice(GfxDeviceRenderer renderer, GfxCallTrace* sharedTrace)
    : ThreadCapableGfxDevice(kMemGfxDevice), m_Trace(sharedTrace != nullptr ? sharedTrace : &m_OwnTrace)
{
    m_Renderer = renderer;
}

TracingGfxDevice::~TracingGfxDevice()
{
    // Done here because this class's overrides are still in force; once the base destructor runs,
    // virtual calls no longer reach them.
    ReleaseSharedResources();
    if (m_ReplacedCaps != nullptr)
    {
        // Puts back the capabilities that were in place before the first SetCaps, as the record is
        // global and outlives the device.
        GetGpuCapabilities() = *m_ReplacedCaps;
        delete m_ReplacedCaps;
    }
    m_Trace->Add(0, "~GfxDevice", "");
    // A device's own trace dies with it; only a shared one can hold the deleting destructor.
    g_DestroyedDeviceTrace = m_Trace == &m_OwnTrace ? nullptr : m_Trace;
}

// Uses the global allocator to match the global release below; the two must change together.
void* TracingGfxDevice::operator new(size_t size)
{
    return ::operator new(size);
}

// Runs after the object's members are gone and receives only raw memory, so the destructor leaves
// the trace in a file-level variable. The entry has slot 1 where the destructor's has slot 0,
// which shows that the device was deleted and in what order.
void TracingGfxDevice::operator delete(void* memory)
{
    if (g_DestroyedDeviceTrace != nullptr)
        g_DestroyedDeviceTrace->Add(1, "~GfxDevice (deleting)", "");
    // Cleared so that the next device does not log into this trace.
    g_DestroyedDeviceTrace = nullptr;
    ::operator delete(memory);
}

void TracingGfxDevice::SetCaps(const GpuCapabilities& caps)
{
    // Only the first call saves the old record. After setting B and then C over A, destruction
    // restores A, not B.
    if (m_ReplacedCaps == nullptr)
        m_ReplacedCaps = new GpuCapabilities(GetGpuCapabilities());
    GetGpuCapabilities() = caps;
    // The count is capped at the array's capacity. A count of 0 leaves the list empty, which
    // RefusesProgram takes as no restriction on types.
    m_AcceptedProgramTypes.assign(caps.supportedGpuProgramTypes,
        caps.supportedGpuProgramTypes + std::min(caps.supportedGpuProgramTypeCount, kMaxSupportedGpuProgramTypes));
}

// Refuses a type outside the accepted list, if there is one, or a source that equals a rejected
// one byte for byte.
bool TracingGfxDevice::RefusesProgram(int32_t programType, const void* source, size_t size) const
{
    if (!m_AcceptedProgramTypes.empty() &&
        std::find(m_AcceptedProgramTypes.begin(), m_AcceptedProgramTypes.end(), programType) == m_AcceptedProgramTypes.end())
        return true;
    for (const std::string& rejected : m_RejectedPrograms)
    {
        // Sizes are compared first so the byte comparison stays within both blocks. With size 0 it
        // is skipped, and the source pointer is not read.
        if (rejected.size() == size && (size == 0 || std::memcmp(rejected.data(), source, size) == 0))
            return true;
    }
    return false;
}

// Slots that run the base body, with the few the device decides itself.
template <int Slot, class Result, class BaseBody, class... Arguments>
Result TracingGfxDevice::Pass(BaseBody&& baseBody, Arguments&... arguments)
{
    // The slot is a compile-time constant, so this branch exists only in the function for slot 61.
    // That matters because its null result and its argument positions would not compile for every
    // other slot.
    if constexpr (Slot == 61)
    {
        auto argumentTuple = std::forward_as_tuple(arguments...);
        // A refused program returns null without running the base body or raising the creation
        // counter, yet the call is already in the trace.
        if (RefusesProgram(std::get<0>(argumentTuple), std::get<1>(argumentTuple), std::get<2>(argumentTuple)))
            return nullptr;
        Result program = baseBody();
        if (program != nullptr)
            CountGpuProgramCreation();
        return program;
    }
    // The preset tile size is reported only while the capabilities claim sparse texture support;
    // otherwise the base body answers.
    if constexpr (Slot == 140)
    {
        if (GetGpuCapabilities().sparseTextureSupport != 0)
            return SparseTextureInfo{kSparsePresetTileSize, kSparsePresetTileSize};
    }
    // Also valid for slots that return nothing, as a void function may return a void expression.
    return baseBody();
}

namespace
{
// Field by field: the descriptors have padding bytes that a byte comparison would read.
bool SameTracedState(const GfxBlendState& a, const GfxBlendState& b)
{
    // The render target array is compared as bytes, so its element type must stay free of padding.
    // A field added to a descriptor has to be added to its comparison too, or two different states
    // would be interned as one object.
    return std::memcmp(a.renderTarget, b.renderTarget, sizeof(a.renderTarget)) == 0 && a.flags == b.flags;
}
bool SameTracedState(const GfxDepthState& a, const GfxDepthState& b)
{
    return a.depthWrite == b.depthWrite && a.depthFunction == b.depthFunction;
}
bool SameTracedStencilFace(const GfxStencilFaceState& a, const GfxStencilFaceState& b)
{
    return a.compareFunction == b.compareFunction && a.passOperation == b.passOperation &&
        a.failOperation == b.failOperation && a.depthFailOperation == b.depthFailOperation;
}
// The stencil reference is not compared, because it is passed when the state is set and is not
// part of the descriptor.
bool SameTracedState(const GfxStencilState& a, const GfxStencilState& b)
{
    return a.stencilEnable == b.stencilEnable && a.readMask == b.readMask && a.writeMask == b.writeMask &&
        SameTracedStencilFace(a.front, b.front) && SameTracedStencilFace(a.back, b.back);
}
bool SameTracedState(const GfxRasterState& a, const GfxRasterState& b)
{
    return a.cullMode == b.cullMode && a.depthBias == b.depthBias && a.slopeScaledDepthBias == b.slopeScaledDepthBias &&
        a.depthClip == b.depthClip;
}
} // namespace

// Equal descriptors get the same object, so tests can compare states by pointer. Each object has
// its own allocation, which keeps earlier pointers valid as the list grows; the device owns them
// all, and they end with it.
template <class Object, class Descriptor>
const Object* TracingGfxDevice::InternTracedState(std::vector<std::unique_ptr<Object>>& objects, const Descriptor& descriptor)
{
    for (const std::unique_ptr<Object>& object : objects)
    {
        if (SameTracedState(object->sourceState, descriptor))
            return object.get();
    }
    objects.push_back(std::make_unique<Object>(Object {descriptor}));
    return objects.back().get();
}

// The fixed answers of the operations the base leaves to every device.
template <int Slot, class Result, class... Arguments>
Result TracingGfxDevice::Answer(Arguments&... arguments)
{
    // Holds references, not copies, so the branches can pick arguments by position and write
    // through output pointers. Slots without a branch return a value-initialised result (zero,
    // false or null) or do nothing if they return void.
    auto argumentTuple = std::forward_as_tuple(arguments...);
    (void)argumentTuple;
    if constexpr (Slot == 22)
        m_SRGBWrite = std::get<0>(argumentTuple);
    else if constexpr (Slot == 23)
        return m_SRGBWrite;
    else if constexpr (Slot == 26)
        m_Wireframe = std::get<0>(argumentTuple);
    else if constexpr (Slot == 27)
        return m_Wireframe;
    else if constexpr (Slot == 49)
        m_Viewport = std::get<0>(argumentTuple);
    else if constexpr (Slot == 50)
        return m_Viewport;
    else if constexpr (Slot == 52)
    {
        // Setting a rectangle also enables the scissor. Disabling it later leaves the rectangle in
        // place, so slot 55 still returns the last one.
        m_ScissorRect = std::get<0>(argumentTuple);
        m_ScissorEnabled = true;
    }
    else if constexpr (Slot == 53)
        m_ScissorEnabled = false;
    else if constexpr (Slot == 54)
        return m_ScissorEnabled;
    else if constexpr (Slot == 55)
        return m_ScissorRect;
    else if constexpr (Slot == 13)
        return InternTracedState(m_BlendStates, std::get<0>(argumentTuple));
    else if constexpr (Slot == 14)
        return InternTracedState(m_DepthStates, std::get<0>(argumentTuple));
    else if constexpr (Slot == 15)
        return InternTracedState(m_StencilStates, std::get<0>(argumentTuple));
    else if constexpr (Slot == 16)
        return InternTracedState(m_RasterStates, std::get<0>(argumentTuple));
    else if constexpr (Slot == 62)
        ThreadCapableGfxDevice::SetShadersMainThread(arguments...);
    else if constexpr (Slot == 64)
    {
        // As every device: the sub-program's device parts, then the record.
        if (ShaderSubProgram* subProgram = std::get<0>(argumentTuple))
        {
            subProgram->ReleaseDeviceParts(this);
            delete subProgram;
        }
    }
    else if constexpr (Slot == 67)
    {
        const GfxBufferDesc& desc = std::get<0>(argumentTuple);
        const void* initialData = std::get<1>(argumentTuple);
        TracingBuffer* buffer = new TracingBuffer();
        buffer->m_Desc = desc;
        // A size of 0 creates a buffer without contents that is still registered and counted as
        // live.
        if (desc.m_Size != 0)
        {
            buffer->m_Data.reset(static_cast<uint8_t*>(std::calloc(desc.m_Size, 1)));
            if (buffer->m_Data == nullptr)
            {
                // Happens before registration and counting, so a failed allocation leaves neither
                // a dangling entry nor a wrong live count.
                delete buffer;
                throw std::bad_alloc();
            }
            buffer->m_DataSize = desc.m_Size;
        }
        if (initialData != nullptr && desc.m_Size != 0)
            std::memcpy(buffer->m_Data.get(), initialData, desc.m_Size);
        // Registration and count come last and are undone together in slot 71.
        RegisterBuffer(buffer);
        ++m_LiveBuffers;
        return buffer;
    }
    else if constexpr (Slot == 68)
    {
        TracingBuffer* buffer = static_cast<TracingBuffer*>(std::get<0>(argumentTuple));
        const void* data = std::get<1>(argumentTuple);
        // Replaces the whole contents, so the source must hold at least as many bytes as the
        // buffer was created with. A null source or an empty buffer changes nothing.
        if (buffer != nullptr && data != nullptr && buffer->m_DataSize != 0)
            std::memcpy(buffer->m_Data.get(), data, buffer->m_DataSize);
    }
    else if constexpr (Slot == 69)
    {
        TracingBuffer* buffer = static_cast<TracingBuffer*>(std::get<0>(argumentTuple));
        const size_t offset = std::get<1>(argumentTuple);
        const size_t size = std::get<2>(argumentTuple);
        // Subtracting instead of adding avoids overflow with large values. In a buffer of 100
        // bytes, offset 90 with size 20 fails because only 10 remain; offset 100 with size 0
        // passes.
        if (buffer == nullptr || offset > buffer->m_DataSize || size > buffer->m_DataSize - offset)
            return static_cast<void*>(nullptr);
        // Leads straight into the contents, so writes through it take effect at once. It becomes
        // invalid when the buffer is deleted.
        return static_cast<void*>(buffer->m_Data.get() + offset);
    }
    else if constexpr (Slot == 71)
    {
        TracingBuffer* buffer = static_cast<TracingBuffer*>(std::get<0>(argumentTuple));
        if (buffer != nullptr)
        {
            // Taken out of the registry while the object still exists. Deleting it as a
            // TracingBuffer also frees the contents, so only buffers made by slot 67 may come
            // here. Null is ignored and not counted.
            UnregisterBuffer(buffer);
            delete buffer;
            --m_LiveBuffers;
        }
    }
    else if constexpr (Slot == 111)
        return sizeof(RenderSurface);
    else if constexpr (Slot == 114 || Slot == 115 || Slot == 149)
        return true;
    else if constexpr (Slot == 168)
    {
        // Arguments 2, 3 and 4 are the width, the height and the destination. Success depends on
        // the destination alone: an empty area with a valid pointer still returns true.
        FillPixelPattern(std::get<4>(argumentTuple), std::get<2>(argumentTuple), std::get<3>(argumentTuple));
        return std::get<4>(argumentTuple) != nullptr;
    }
    else if constexpr (Slot == 169)
    {
        FillPixelPattern(std::get<4>(argumentTuple), std::get<2>(argumentTuple), std::get<3>(argumentTuple));
        return std::get<4>(argumentTuple) != nullptr;
    }
    else if constexpr (!std::is_void_v<Result>)
        return Result{};
}

// Logs, then answers (pure slots) or runs the base body (every other slot).
#define QUELT_GFX_TRACE_BODY_PURE(number, result, name, parameters, arguments) \
    result TracingGfxDevice::name parameters \
    { \
        m_Trace->Add(number, #name, FormatTracedArguments arguments); \
        return Answer<number, result>(QUELT_GFX_UNPARENTHESIZE arguments); \
    }
// The base method is called by its qualified name, which bypasses virtual dispatch; a plain call
// would enter this override again without end. The lambda delays that call so that `Pass` can
// answer first or skip it.
#define QUELT_GFX_TRACE_BODY_BASE(number, result, name, parameters, arguments) \
    result TracingGfxDevice::name parameters \
    { \
        m_Trace->Add(number, #name, FormatTracedArguments arguments); \
        return Pass<number, result>([&]() -> result { return ThreadCapableGfxDevice::name arguments; } \
            QUELT_GFX_PREPEND_COMMA arguments); \
    }
// The parenthesised argument list of a slot serves as this macro's own parentheses: (a, b) becomes
// ", a, b" and () becomes nothing, so a slot without parameters leaves no stray comma.
#define QUELT_GFX_PREPEND_COMMA(...) __VA_OPT__(, ) __VA_ARGS__
// Strips the parentheses, turning (a, b) into a, b for use inside another call.
#define QUELT_GFX_UNPARENTHESIZE(...) __VA_ARGS__
// These four kinds differ in what the base body does, which does not matter here: each is logged
// and then runs that body.
#define QUELT_GFX_TRACE_BODY_NOOP QUELT_GFX_TRACE_BODY_BASE
#define QUELT_GFX_TRACE_BODY_ZERO QUELT_GFX_TRACE_BODY_BASE
#define QUELT_GFX_TRACE_BODY_TRUE QUELT_GFX_TRACE_BODY_BASE
#define QUELT_GFX_TRACE_BODY_BODY QUELT_GFX_TRACE_BODY_BASE
// Expands to nothing because the destructor is written by hand above and logs itself.
#define QUELT_GFX_TRACE_BODY_DTOR(number, result, name, parameters, arguments)
// The kind in the table's `base` column is pasted onto the macro name, so a new kind needs a
// matching body macro above.
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_TRACE_BODY_##base(number, result, name, parameters, arguments)
#include "Runtime/GfxDevice/Interface/GfxDeviceSlots.def"
// The second table is expanded in the same way. A method may stand in only one of the two tables,
// or it would be defined twice.
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    QUELT_GFX_TRACE_BODY_##base(number, result, name, parameters, arguments)
#include "Runtime/GfxDevice/Interface/ThreadCapableGfxDeviceSlots.def"

// ---------------------------------------------------------------------------------------------
// Creation

GfxDevice* CreateTracingGfxDevice(GfxDeviceRenderer renderer)
{
    // Checked before the renderer, so the switch makes creation fail for supported renderers too.
    if (g_TracingCreationFails)
        return nullptr;
    // Only these two renderers yield a device; any other gives null, which callers must be ready
    // for. The caller owns the device returned.
    if (renderer != kGfxRendererOpenGLCore && renderer != kGfxRendererVulkan)
        return nullptr;
    return new TracingGfxDevice(renderer);
}

// Nothing resets the switch by itself, so a test that sets it must clear it again or later
// creations in the same process return null.
void SetTracingGfxDeviceCreationFails(bool fails)
{
    g_TracingCreationFails = fails;
}

// Lets a caller save the current value and restore it afterwards.
bool GetTracingGfxDeviceCreationFails()
{
    return g_TracingCreationFails;
}
