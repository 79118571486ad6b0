// The GL device's compute work on real contexts (OpenGL 4.5 core and OpenGL ES 3.1): compute
// programs and their reflection into kernel records, an append kernel whose counter feeds an
// indirect dispatch and an indirect draw (compared with a CPU model of the kernels), the counter
// slots' copy-back, the memory barriers a chain of dispatches and draws makes, plain uniforms,
// random-write targets and the ranges scripts give.
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ComputeBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLProgramTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTextureTestSupport.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"

namespace
{
// The append and arguments values below both contain this 0x04 bit, so each of them is a compute
// buffer target with one more bit set.
constexpr uint32_t kComputeBufferTarget = 0x04;
constexpr uint32_t kAppendBufferTarget = 0x14;
constexpr uint32_t kArgumentsBufferTarget = 0x44;
// The topology argument that every null-geometry and indirect draw here passes to the device.
constexpr int32_t kComputePoints = 5;
// The values GL gives GL_SHADER_STORAGE_BARRIER_BIT and, on the next line, GL_COMMAND_BARRIER_BIT.
// The tests mask recorded calls with them, because a call usually carries several kinds at once.
constexpr uint32_t kStorageBarrierBit = 0x2000;
constexpr uint32_t kCommandBarrierBit = 0x40;

// Every glMemoryBarrier the device makes while it lives, with its bits, forwarded to the driver.
class MemoryBarrierRecorder
{
public:
    // Swaps the wrapper's function pointer for Record and keeps the old one to forward to. The
    // wrapper must outlive the recorder, and only one recorder may live at a time, since Record
    // finds its object through the single s_Active.
    explicit MemoryBarrierRecorder(GLApiWrapper& api) : m_Api(api), m_Saved(api.glMemoryBarrier)
    {
        s_Active = this;
        api.glMemoryBarrier = &MemoryBarrierRecorder::Record;
    }
    ~MemoryBarrierRecorder()
    {
        // The pointer is restored before s_Active is cleared, so Record can't be reached once
        // there is no object for it to use.
        m_Api.glMemoryBarrier = m_Saved;
        s_Active = nullptr;
    }
    MemoryBarrierRecorder(const MemoryBarrierRecorder&) = delete;
    MemoryBarrierRecorder& operator=(const MemoryBarrierRecorder&) = delete;

    /// The bits of the calls since the last Take.
    std::vector<uint32_t> Take() { return std::exchange(m_Calls, {}); }

private:
    // Static and APIENTRY because GL entry points are plain function pointers with that calling
    // convention and have no room for an object. Forwarding keeps the real barrier, so the results
    // the tests read back stay correct while being recorded.
    static void APIENTRY Record(GLbitfield bits)
    {
        s_Active->m_Calls.push_back(bits);
        s_Active->m_Saved(bits);
    }
    static inline MemoryBarrierRecorder* s_Active = nullptr;
    GLApiWrapper& m_Api;
    // The type is taken from the wrapper's own member, so it follows that declaration, calling
    // convention included.
    decltype(GLApiWrapper::glMemoryBarrier) m_Saved;
    std::vector<uint32_t> m_Calls;
};

// The kernels' texts, the same in both dialects but for their first lines.
const char* kAppendKernel = R"(
layout(local_size_x = 8) in;
layout(std430, binding = 0) readonly buffer Input { uint inputData[]; };
layout(std430, binding = 1) buffer Output { uint outputData[]; };
layout(binding = 0, offset = 0) uniform atomic_uint Output_counter;
void main()
{
    uint v = inputData[gl_GlobalInvocationID.x];
    if (v % 3u == 0u)
        outputData[atomicCounterIncrement(Output_counter)] = v * 2u;
}
)";
// One group per appended value: each adds one.
const char* kIncrementKernel = R"(
layout(local_size_x = 1) in;
layout(std430, binding = 0) readonly buffer Source { uint sourceData[]; };
layout(std430, binding = 1) buffer Result { uint resultData[]; };
void main()
{
    resultData[gl_WorkGroupID.x] = sourceData[gl_WorkGroupID.x] + 1u;
}
)";
// Fills its buffer with index + Base; group counts of a later indirect dispatch at Arguments.
const char* kFillKernel = R"(
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Target { uint targetData[]; };
uniform uint Base;
void main()
{
    targetData[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x + Base;
}
)";
// Each group runs three invocations that add one each, so one dispatch of a single group raises
// the counter by exactly 3, for example from 5 to 8. Nothing is written to the block's data.
const char* kCountThreeKernel = R"(
layout(local_size_x = 3) in;
layout(binding = 0, offset = 0) uniform atomic_uint Counted_counter;
layout(std430, binding = 0) buffer Counted { uint countedData[]; };
void main()
{
    atomicCounterIncrement(Counted_counter);
}
)";
// Multiplying by a vector of ones makes each output component the sum of one matrix row, so a
// single read shows whether all 16 floats arrived and in which order.
const char* kMatrixKernel = R"(
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Sink { vec4 sinkData[]; };
uniform mat4 Transform;
void main()
{
    sinkData[0] = Transform * vec4(1.0);
}
)";
// Adds the constant buffer's value to its index.
const char* kConstantsKernel = R"(
layout(local_size_x = 4) in;
layout(std140) uniform Constants { uint added; uint unused; };
layout(std430, binding = 0) buffer Sums { uint sumsData[]; };
void main()
{
    sumsData[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x + added;
}
)";
// Reads its source as a buffer texture of floats and a 2D texture, and writes their sum.
const char* kTextureReadKernel = R"(
layout(local_size_x = 4) in;
uniform highp samplerBuffer Source;
uniform highp sampler2D Picture;
layout(std430, binding = 0) buffer Read { float readData[]; };
void main()
{
    int i = int(gl_GlobalInvocationID.x);
    readData[i] = texelFetch(Source, i).r + texelFetch(Picture, ivec2(i, 0), 0).r;
}
)";
// Writes one colour into every texel of a 4 x 4 image.
const char* kImageKernel = R"(
layout(local_size_x = 4, local_size_y = 4) in;
layout(rgba8, binding = 0) writeonly uniform highp image2D Target;
void main()
{
    imageStore(Target, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.5, 0.0, 1.0));
}
)";
// Compiles, but a compute program without its group size does not link.
const char* kUnlinkableKernel = R"(
layout(std430, binding = 0) buffer Sink { uint sinkData[]; };
void main()
{
    sinkData[0] = 1u;
}
)";

// Points 0 .. n-1 along the bottom row, each red with the value of Values[i] (and Extra[i]).
const char* kPointsVariant = R"(#ifdef VERTEX
$V
layout(std430, binding = 2) readonly buffer Values { uint valuesData[]; };
layout(std430, binding = 3) readonly buffer Extra { uint extraData[]; };
flat out uint vs_VALUE;
void main()
{
    vs_VALUE = valuesData[gl_VertexID] + extraData[gl_VertexID];
    gl_Position = vec4((float(gl_VertexID) + 0.5) / 32.0 - 1.0, -1.0 + 1.0 / 64.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
#endif
#ifdef FRAGMENT
$V
flat in uint vs_VALUE;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(float(vs_VALUE & 255u) / 255.0, 0.0, 0.0, 1.0);
}
#endif
)";

// Points whose vertex stage writes three times its index into Written (binding 1), a random-write
// target of the draw.
const char* kWritingPointsVariant = R"(#ifdef VERTEX
$V
layout(std430, binding = 1) buffer Written { uint writtenData[]; };
void main()
{
    writtenData[gl_VertexID] = uint(gl_VertexID) * 3u;
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
#endif
#ifdef FRAGMENT
$V
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(1.0);
}
#endif
)";

// Fixture for one context level and renderer. It tracks the programs and buffers its helpers make
// and frees them in TearDown; textures aren't tracked, so a test that makes one deletes it. Its
// base depends on the template arguments, which is why inherited members are reached through
// this->.
template <int32_t Level, int32_t Renderer>
class GLComputeTestBase : public GLSLDeviceTest<Level, Renderer>
{
    using Base = GLSLDeviceTest<Level, Renderer>;

protected:
    void SetUp() override
    {
        // The texture map is made before the base sets up the device and destroyed after the base
        // has torn it down, so it exists for the device's whole life.
        CreateTextureIdMap();
        Base::SetUp();
        // A fatal assertion in the base only returns from the base's own SetUp, so it has to be
        // checked here before the test goes on.
        if (this->HasFatalFailure())
            return;
        // Fails the test rather than skipping it: both context levels in the suite are expected to
        // run compute shaders.
        ASSERT_NE(0u, GetGpuCapabilities().shaderCaps & kGLComputeFeatureBit) << "the context runs no compute shaders";
    }
    void TearDown() override
    {
        // The device is null when the base's SetUp failed early; then there is nothing to release,
        // but the base and the map are still torn down.
        if (this->m_Device != nullptr)
        {
            for (ComputeProgramHandle& program : m_Programs)
                Device().DestroyComputeProgram(program);
            for (GfxBuffer* buffer : m_Buffers)
                Device().DeleteBuffer(buffer);
            // The fixture lets the buffer manager go before the device.
            Device().ReleaseComputeResources();
            // Replaces the stages BindDrawProgram set with an empty set before the base tears
            // down, so the device isn't left with a test's program as its current one.
            ShaderStagePrograms none;
            Device().SetShadersThreadable(none, PreparedShaderValues {});
        }
        Base::TearDown();
        DestroyTextureIdMap();
    }

    GfxDeviceGLES& Device() { return *this->m_Device; }
    // Relies on the order of the context levels: the ES levels come first and end with ES31AEP,
    // and Core45 lies above it.
    bool IsES() const { return Level <= kGLContextLevelES31AEP; }
    /// The version line, then `extensions` (directives must come before any declaration).
    std::string VersionLines(const std::string& extensions = "") const
    {
        // 310 es and 430 are the first versions of each dialect with compute shaders and storage
        // blocks. The ES text also states default precisions, which have to follow the extension
        // directives.
        return IsES() ? "#version 310 es\n" + extensions + "precision highp float;\nprecision highp int;\n" : "#version 430\n" + extensions;
    }

    // Builds a program from the version lines and a kernel body. Returns 0 when the program can't
    // be made; only real handles are recorded for TearDown, so tests assert on the result before
    // using it.
    ComputeProgramHandle MakeKernel(const char* body, const std::string& extensions = "")
    {
        const std::string text = VersionLines(extensions) + body;
        ComputeProgramHandle program = Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (program != 0)
            m_Programs.push_back(program);
        return program;
    }
    // Makes a buffer of size bytes and returns the id that later calls use. The id travels to the
    // device in the descriptor's m_Flags. Tests expect a buffer made without data to read as
    // zeros: the append test adds one to its results, and the command barrier test checks two
    // elements that no group writes.
    ComputeBufferID MakeBuffer(uint32_t target, uint32_t size, const void* data = nullptr)
    {
        GfxBufferDesc desc;
        desc.m_Size = size;
        desc.m_Target = target;
        desc.m_Flags = Device().CreateComputeBufferID();
        m_Buffers.push_back(Device().CreateBuffer(desc, data, 0));
        return desc.m_Flags;
    }
    // Reads count elements starting at a byte offset, not an element index. The vector starts
    // zeroed, so a read the device refuses gives zeros. Callers write this->template Read<T>,
    // since the fixture is a dependent base.
    template <typename T>
    std::vector<T> Read(ComputeBufferID id, size_t count, size_t offset = 0)
    {
        std::vector<T> values(count);
        Device().GetComputeBufferData(id, values.data(), count * sizeof(T), offset);
        return values;
    }

    /// A kernel's resources: the buffers it reads, and those it writes with their counters.
    struct Binding
    {
        ComputeBufferID id;
        int32_t bindPoint;
        // Bind point first, then byte offset in the counter buffer: {0, 0} is the first slot and
        // {0, 4} would be the second. Left out for buffers bound without a counter.
        ComputeBufferCounter counter = {};
    };
    // Describes the complete set of buffers for the next dispatch; an empty list sets a count of
    // zero for that side. The entries go into parallel arrays of the resources record, so both
    // lists must fit them.
    void Bind(const std::vector<Binding>& reads, const std::vector<Binding>& writes)
    {
        ComputeKernelResources resources;
        resources.m_InBufferCount = int32_t(reads.size());
        for (size_t i = 0; i < reads.size(); ++i)
        {
            resources.m_InBufferIDs[i] = reads[i].id;
            resources.m_InBufferBindPoints[i] = reads[i].bindPoint;
            resources.m_InBufferCounters[i] = reads[i].counter;
        }
        resources.m_OutCount = int32_t(writes.size());
        for (size_t i = 0; i < writes.size(); ++i)
        {
            resources.m_OutBufferIDs[i] = writes[i].id;
            // Output bind points are unsigned because they can also carry
            // kComputeOutputTextureBit, which marks an image instead of a buffer. Here it is never
            // set, so tests that write textures fill the record themselves.
            resources.m_OutBindPoints[i] = uint32_t(writes[i].bindPoint);
            resources.m_OutCounters[i] = writes[i].counter;
        }
        Device().UpdateComputeResources(resources);
    }

    /// The points program, bound with its two storage blocks read from the buffers.
    void BindPointsProgram(ComputeBufferID values, ComputeBufferID extra) { BindDrawProgram(kPointsVariant, {{2, values}, {3, extra}}); }
    /// A draw program of the variant, bound with the buffers its value stream gives by binding.
    void BindDrawProgram(const char* variant, const std::map<int32_t, ComputeBufferID>& buffers)
    {
        // The variant text holds $V where each stage needs its version lines. The replacement has
        // no final newline because the text already breaks the line there, and it contains no $V
        // itself, so the loop ends.
        std::string text = variant;
        const std::string version = IsES() ? "#version 310 es\nprecision highp float;\nprecision highp int;" : "#version 430";
        for (size_t at = text.find("$V"); at != std::string::npos; at = text.find("$V"))
            text.replace(at, 2, version);
        // Stored in the fixture before its address is used: m_Stages takes raw pointers to the
        // program and its parameters, which must stay valid for the draws that follow this call.
        this->m_Built.push_back(this->Build("Test/ComputePoints", text));
        GLSLBuiltProgram& built = this->m_Built.back();
        // A fatal assertion leaves only this helper, so callers check HasFatalFailure before they
        // draw.
        ASSERT_TRUE(built.program->IsSupported());
        const GpuProgramParameters& params = built.Params();
        // Default block and no constant buffers, no textures, then the buffer records.
        m_Stream.clear();
        // Appends one 32-bit word in the machine's own byte order.
        auto put = [&](uint32_t word) {
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&word);
            m_Stream.insert(m_Stream.end(), bytes, bytes + 4);
        };
        put(0x0000FFFFu);
        for (size_t i = 0; i < params.m_ConstantBuffers.size(); ++i)
            put(0x0000FFFFu);
        put(0);
        // Writes a pair for each named buffer parameter the caller supplied: the parameter's
        // position in the list, then the buffer id. With Values at position 0 and Extra at 1, the
        // words are 0, id of values, 1, id of extra. A block missing from the map gets no pair;
        // the writing variant uses this, as its buffer comes from a random-write target.
        for (size_t i = 0; i < params.m_BufferParams.size(); ++i)
            if (params.m_BufferParams[i].m_NameID != -1 && buffers.count(params.m_BufferParams[i].m_Index) != 0)
            {
                put(uint32_t(i));
                put(buffers.at(params.m_BufferParams[i].m_Index));
            }
        // Ends the list of pairs; it can't be mistaken for a parameter position.
        put(0xFFFFFFFFu);
        put(0);
        m_Stages = ShaderStagePrograms {};
        // Slot 1 is the one stage filled, and the same index is used for the parameters, the
        // values and their sizes, which must match.
        m_Stages.programs[1] = built.program.get();
        m_Stages.parameters[1] = &built.Params();
        PreparedShaderValues prepared;
        // Taken after the last put, since appending may move the vector's storage. The bytes live
        // in a member, so they outlast this call.
        prepared.values[1] = m_Stream.data();
        prepared.sizes[1] = uint32_t(m_Stream.size());
        Device().SetShadersThreadable(m_Stages, prepared);
    }
    /// The red channel of the bottom row's first `count` pixels after clearing and `draw`.
    std::vector<uint32_t> DrawPoints(const std::function<void()>& draw, int32_t count = 64)
    {
        // Vertex i lands on pixel i of a target 64 pixels wide: x = (i + 0.5) / 32 - 1 maps to i +
        // 0.5 pixels, the pixel's centre, and y maps to 0.5, the bottom row.
        GLApiWrapper& api = this->Api();
        Device().BeforeDrawCall();
        // Red starts at 0, so a pixel no point covers reads as 0. Tests use that to see where a
        // draw ended.
        api.glClearColor(0, 0, 0, 1);
        api.glClear(GL_COLOR_BUFFER_BIT);
        draw();
        std::vector<uint8_t> pixels(size_t(count) * 4);
        // Four bytes per pixel keep each row aligned whatever the count is. The shader writes the
        // value's low 8 bits divided by 255, so an integer comes back exactly as long as it is
        // below 256; the tests keep their values in that range.
        api.glReadPixels(0, 0, count, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<uint32_t> red(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            red[size_t(i)] = pixels[size_t(i) * 4];
        return red;
    }
    // Reflects the program into temporary lists and picks the uniform by its name id. A missing
    // name is a non-fatal failure and returns an empty parameter, so the test goes on and reports
    // its later checks too.
    ComputeValueParam FindLooseValue(ComputeProgramHandle program, const char* name)
    {
        ComputeShaderKernel kernel;
        ComputeShaderConstantBuffers buffers;
        ComputeShaderLooseValues values;
        Device().ResolveComputeProgramResources(program, kernel, buffers, &values, false);
        const int32_t id = this->NameID(name);
        for (const ComputeValueParam& value : values.m_Values)
            if (value.m_NameID == id)
                return value;
        ADD_FAILURE() << "no uniform " << name;
        return {};
    }

    // Non-zero handles only; TearDown destroys them.
    std::vector<ComputeProgramHandle> m_Programs;
    // Every buffer made by MakeBuffer, deleted by TearDown while the device still exists.
    std::vector<GfxBuffer*> m_Buffers;
    // The value stream and the stages of the last BindDrawProgram call. They are members so that
    // what the device was given stays valid until the next call replaces it.
    std::vector<uint8_t> m_Stream;
    ShaderStagePrograms m_Stages;
};

// Typed tests need a fixture template with one type parameter, while the base takes two numbers.
// Deriving from the parameter itself bridges the two: each alias below names a complete base.
template <typename Param>
class GLComputeTest : public Param
{
};

using GLComputeCore45 = GLComputeTestBase<kGLContextLevelCore45, 17>;
using GLComputeES31 = GLComputeTestBase<kGLContextLevelES31AEP, 11>;
using GLComputeLevels = ::testing::Types<GLComputeCore45, GLComputeES31>;
// Every test below runs twice, once on the core context and once on the ES one, from the same
// kernel bodies.
TYPED_TEST_SUITE(GLComputeTest, GLComputeLevels);

// Checks both uses of reflection: filling empty lists, and correcting lists a kernel record
// already has. The last argument of ResolveComputeProgramResources is false for the first and true
// for the second.
TYPED_TEST(GLComputeTest, ReflectionFillsTheKernelsListsAndUpdatesTheBindPointsOfListsItWasGiven)
{
    const ComputeProgramHandle program = this->MakeKernel(kAppendKernel);
    ASSERT_NE(program, 0u);
    ComputeShaderKernel kernel;
    ComputeShaderConstantBuffers buffers;
    ComputeShaderLooseValues values;
    this->Device().ResolveComputeProgramResources(program, kernel, buffers, &values, false);
    EXPECT_EQ(kernel.m_ThreadGroupSize[0], 8u);
    // The kernel gives only local_size_x; GLSL sets the sizes it leaves out to 1.
    EXPECT_EQ(kernel.m_ThreadGroupSize[1], 1u);
    ASSERT_EQ(kernel.m_InBuffers.size(), 2u) << "every storage block is a buffer the kernel reads";
    EXPECT_EQ(kernel.m_InBuffers[0].m_NameID, this->NameID("Input"));
    EXPECT_EQ(kernel.m_InBuffers[0].m_BindPoint, 0);
    // -1 means the block has no counter. Output has one because the kernel declares an atomic
    // counter named after it, Output_counter.
    EXPECT_EQ(kernel.m_InBuffers[0].m_Counter.m_BindPoint, -1);
    EXPECT_EQ(kernel.m_InBuffers[1].m_NameID, this->NameID("Output"));
    EXPECT_EQ(kernel.m_InBuffers[1].m_BindPoint, 1);
    EXPECT_EQ(kernel.m_InBuffers[1].m_Counter.m_BindPoint, 0);
    EXPECT_EQ(kernel.m_InBuffers[1].m_Counter.m_Offset, 0);
    // A reflected block that the kernel writes is still listed among the inputs; a buffer counts
    // as an output only when the record given says so, as in the second half.
    EXPECT_TRUE(kernel.m_OutBuffers.empty());

    // A kernel record with its own lists (the written buffer among the outputs) keeps them and
    // takes the program's bind points and counters.
    ComputeShaderKernel given;
    ComputeShaderResource input;
    input.m_NameID = this->NameID("Input");
    // 7 here and 9 below are deliberately wrong bind points. They must turn into the program's 0
    // and 1, which shows that entries are matched by name and not by the point they came with.
    input.m_BindPoint = 7;
    given.m_InBuffers.push_back(input);
    ComputeShaderResource output;
    output.m_NameID = this->NameID("Output");
    output.m_BindPoint = 9;
    given.m_OutBuffers.push_back(output);
    this->Device().ResolveComputeProgramResources(program, given, buffers, nullptr, true);
    ASSERT_EQ(given.m_InBuffers.size(), 1u);
    ASSERT_EQ(given.m_OutBuffers.size(), 1u);
    EXPECT_EQ(given.m_InBuffers[0].m_BindPoint, 0);
    EXPECT_EQ(given.m_OutBuffers[0].m_BindPoint, 1);
    EXPECT_EQ(given.m_OutBuffers[0].m_Counter.m_BindPoint, 0);
    EXPECT_EQ(given.m_OutBuffers[0].m_Counter.m_Offset, 0);
}

// Follows one count through the GPU without reading it into the test's own arguments: append, copy
// the counter into two argument records, dispatch by the first, then draw by the second.
TYPED_TEST(GLComputeTest, AnAppendKernelsCountDrivesAnIndirectDispatchAndAnIndirectDrawAsTheCPUModelSays)
{
    const ComputeProgramHandle append = this->MakeKernel(kAppendKernel);
    const ComputeProgramHandle increment = this->MakeKernel(kIncrementKernel);
    ASSERT_NE(append, 0u);
    ASSERT_NE(increment, 0u);
    constexpr uint32_t kCount = 32;
    std::vector<uint32_t> input(kCount);
    // Of these 32 values, 11 are multiples of three: 0, 21, 42, 6, 27, 48, 12, 33, 18, 39 and 3.
    // So the counter must end at 11.
    for (uint32_t i = 0; i < kCount; ++i)
        input[i] = (i * 7u) % 50u;
    // The CPU model of both kernels: multiples of three doubled, then one added.
    std::vector<uint32_t> expected;
    for (uint32_t v : input)
        if (v % 3u == 0u)
            expected.push_back(v * 2u + 1u);
    // Sorted because GL doesn't define the order in which invocations increment the counter, so
    // the appended values may come in any order. The results read back are sorted for the same
    // reason.
    std::sort(expected.begin(), expected.end());
    const uint32_t appended = uint32_t(expected.size());

    const ComputeBufferID inputBuffer = this->MakeBuffer(kComputeBufferTarget, kCount * 4, input.data());
    const ComputeBufferID output = this->MakeBuffer(kAppendBufferTarget, kCount * 4);
    const ComputeBufferID result = this->MakeBuffer(kComputeBufferTarget, kCount * 4);
    const ComputeBufferID zeros = this->MakeBuffer(kComputeBufferTarget, kCount * 4);
    // Dispatch group counts at 0, a draw-arrays record at 16: the counts come from the counter.
    const uint32_t arguments[8] = {0, 1, 1, 0, 0, 1, 0, 0};
    const ComputeBufferID argumentBuffer = this->MakeBuffer(kArgumentsBufferTarget, sizeof(arguments), arguments);
    // The counter must have a known start: the kernel uses its value as the index of the next
    // element it writes.
    this->Device().SetComputeBufferCounterValue(output, 0);

    this->Bind({{inputBuffer, 0}}, {{output, 1, {0, 0}}});
    // 32 / 8 gives 4 groups of 8 invocations, one for each input value.
    this->Device().DispatchComputeProgram(append, kCount / 8, 1, 1);
    this->Device().CopyComputeBufferCount(output, argumentBuffer, 0);
    this->Device().CopyComputeBufferCount(output, argumentBuffer, 16);
    // Only words 0 and 4 change, to 11 each: the group count in x and the vertex count. The ones
    // beside them stay, giving one group in y and z and one instance.
    EXPECT_EQ(this->template Read<uint32_t>(argumentBuffer, 8), (std::vector<uint32_t> {appended, 1, 1, 0, appended, 1, 0, 0}));

    this->Bind({{output, 0}}, {{result, 1}});
    // Runs 11 groups of one invocation each. The append buffer is now bound as the source, so this
    // also needs the first kernel's writes to be visible.
    this->Device().DispatchComputeProgramIndirect(increment, argumentBuffer, 0);
    std::vector<uint32_t> computed = this->template Read<uint32_t>(result, appended);
    std::sort(computed.begin(), computed.end());
    EXPECT_EQ(computed, expected);

    // The vertex stage adds its two buffers; with zeros as the second, the colour is the result
    // alone.
    this->BindPointsProgram(result, zeros);
    ASSERT_FALSE(this->HasFatalFailure());
    std::vector<uint32_t> drawn = this->DrawPoints([&] { this->Device().DrawNullGeometryIndirect(kComputePoints, argumentBuffer, 16); });
    // Pixel 11 is the first one past the last point. A draw with a larger count would colour it or
    // the pixels after it only if the results there were not zero.
    EXPECT_EQ(drawn[appended], 0u) << "the draw covers exactly the appended count";
    // Cut to the 11 drawn pixels before sorting, or the black ones would sort to the front.
    drawn.resize(appended);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);
}

// Checks when barriers are made as well as what the draw reads: a correct picture could also come
// from too many barriers, which only the count shows.
TYPED_TEST(GLComputeTest, TwoWritingDispatchesAndAReadingDrawMakeOneStorageBarrierBeforeTheDrawAndNoneBetweenReads)
{
    const ComputeProgramHandle fill = this->MakeKernel(kFillKernel);
    ASSERT_NE(fill, 0u);
    const ComputeValueParam base = this->FindLooseValue(fill, "Base");
    const ComputeBufferID first = this->MakeBuffer(kComputeBufferTarget, 16 * 4);
    const ComputeBufferID second = this->MakeBuffer(kComputeBufferTarget, 16 * 4);
    this->BindPointsProgram(first, second);
    ASSERT_FALSE(this->HasFatalFailure());
    // Runs before any recorder exists, so barriers this first draw makes aren't counted in the
    // cases.
    this->DrawPoints([&] { this->Device().DrawNullGeometry(kComputePoints, 16, 1); }, 16);

    struct Case
    {
        const char* name;
        bool sameBuffer;
        // Barriers the second dispatch makes: a second write of the same buffer waits for the first.
        size_t barriersAtSecondDispatch;
    };
    const Case cases[] = {{"two buffers", false, 0}, {"one buffer written twice", true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each case and destroyed at its end, so every case starts with an empty
        // record and the wrapper's pointer is restored in between.
        MemoryBarrierRecorder barriers(this->Api());
        const uint32_t ten = 10, twenty = 20;
        this->Device().SetComputeUniform(fill, base, 4, &ten);
        this->Bind({}, {{first, 0}});
        // 4 groups of 4 invocations fill all 16 elements with index + 10.
        this->Device().DispatchComputeProgram(fill, 4, 1, 1);
        // Nothing unsynchronised has been written yet, so a first write has nothing to wait for.
        EXPECT_TRUE(barriers.Take().empty());
        this->Device().SetComputeUniform(fill, base, 4, &twenty);
        this->Bind({}, {{c.sameBuffer ? first : second, 0}});
        this->Device().DispatchComputeProgram(fill, 4, 1, 1);
        // Writes are tracked per buffer. Writing the second buffer doesn't depend on the first,
        // but writing the same buffer again has to be ordered after the earlier write.
        EXPECT_EQ(barriers.Take().size(), c.barriersAtSecondDispatch);

        this->BindPointsProgram(first, second);
        ASSERT_FALSE(this->HasFatalFailure());
        const std::vector<uint32_t> drawn = this->DrawPoints([&] { this->Device().DrawNullGeometry(kComputePoints, 16, 1); }, 16);
        const std::vector<uint32_t> reads = barriers.Take();
        // One call is enough even when two buffers were written, because a GL memory barrier
        // covers all earlier writes of its kinds.
        ASSERT_EQ(reads.size(), 1u) << "one barrier before the draw";
        EXPECT_NE(reads[0] & kStorageBarrierBit, 0u);
        EXPECT_EQ(reads[0] & ~kDrawBarrierMask, 0u) << "only kinds a draw needs";
        // The same buffers are read again with no write in between, so the earlier barrier still
        // holds.
        this->BindPointsProgram(first, second);
        this->DrawPoints([&] { this->Device().DrawNullGeometry(kComputePoints, 16, 1); }, 16);
        EXPECT_TRUE(barriers.Take().empty()) << "no barrier between reads";
        // Both buffers as the draw read them: index + 20 written last into the first for one
        // buffer; index + 10 and index + 20 for two.
        for (uint32_t i = 0; i < 16; ++i)
        {
            // For i = 3, two buffers give 13 + 23 = 36; one buffer written twice gives 23 + 0 =
            // 23, since the second dispatch overwrote the first.
            const uint32_t firstValue = c.sameBuffer ? i + 20 : i + 10;
            const uint32_t secondValue = c.sameBuffer ? 0 : i + 20;
            EXPECT_EQ(drawn[i], firstValue + secondValue) << i;
        }
        // The next case starts from clean buffers.
        const std::vector<uint32_t> clean(16, 0);
        // Needed for the second case: it expects zeros in the second buffer, which the first case
        // left holding index + 20.
        this->Device().SetComputeBufferData(first, clean.data(), 64, 0);
        this->Device().SetComputeBufferData(second, clean.data(), 64, 0);
        barriers.Take();
    }
}

// Covers group counts that a kernel wrote: the GPU reads them as a command, which needs its own
// kind of barrier besides the storage one.
TYPED_TEST(GLComputeTest, AnIndirectDispatchWaitsWithTheCommandBarrierForGroupCountsAKernelWrote)
{
    const ComputeProgramHandle fill = this->MakeKernel(kFillKernel);
    const ComputeProgramHandle increment = this->MakeKernel(kIncrementKernel);
    ASSERT_NE(fill, 0u);
    ASSERT_NE(increment, 0u);
    const ComputeValueParam base = this->FindLooseValue(fill, "Base");
    // The fill writes {2, 3, 4, 5}: 2 x 3 x 4 groups of the increment kernel, whose x alone decides
    // what it writes.
    const ComputeBufferID arguments = this->MakeBuffer(kArgumentsBufferTarget, 16);
    const uint32_t two = 2;
    // One group of four invocations then writes index + 2 into the four words. An indirect
    // dispatch reads three of them, so the 5 has no effect.
    this->Device().SetComputeUniform(fill, base, 4, &two);
    this->Bind({}, {{arguments, 0}});
    this->Device().DispatchComputeProgram(fill, 1, 1, 1);
    const uint32_t one[4] = {1, 1, 1, 1};
    const ComputeBufferID source = this->MakeBuffer(kComputeBufferTarget, 16, one);
    const ComputeBufferID result = this->MakeBuffer(kComputeBufferTarget, 16);
    // Made after the fill's dispatch, so it sees only the barriers of the indirect one.
    MemoryBarrierRecorder barriers(this->Api());
    this->Bind({{source, 0}}, {{result, 1}});
    this->Device().DispatchComputeProgramIndirect(increment, arguments, 0);
    const std::vector<uint32_t> calls = barriers.Take();
    // One call carries the kinds needed for both the arguments and the buffers.
    ASSERT_EQ(calls.size(), 1u);
    // The two masks in the message differ by exactly 0x40, the command bit.
    EXPECT_NE(calls[0] & kCommandBarrierBit, 0u) << "0x386C, not 0x382C";
    // Two groups in x write elements 0 and 1 with 1 + 1 = 2. The 3 x 4 groups in y and z repeat
    // the same writes, and elements 2 and 3 stay untouched.
    EXPECT_EQ(this->template Read<uint32_t>(result, 4), (std::vector<uint32_t> {2, 2, 0, 0}));
}

// An indirect draw widens the kinds of barrier a draw asks for. This checks that a draw given up
// early neither makes a barrier nor leaves the wider mask behind for the next draw.
TYPED_TEST(GLComputeTest, AnIndirectDrawThatDoesNotHappenLeavesNoCommandBarrierToTheNextDraw)
{
    const ComputeProgramHandle fill = this->MakeKernel(kFillKernel);
    ASSERT_NE(fill, 0u);
    const ComputeValueParam base = this->FindLooseValue(fill, "Base");
    const ComputeBufferID arguments = this->MakeBuffer(kArgumentsBufferTarget, 16);
    const ComputeBufferID first = this->MakeBuffer(kComputeBufferTarget, 16 * 4);
    const ComputeBufferID second = this->MakeBuffer(kComputeBufferTarget, 16 * 4);
    const uint32_t one = 1;
    this->Device().SetComputeUniform(fill, base, 4, &one);
    this->Bind({}, {{arguments, 0}});
    // The kernel writes the argument buffer here, so its contents are owed a command barrier
    // before the GPU reads them as arguments.
    this->Device().DispatchComputeProgram(fill, 1, 1, 1);

    MemoryBarrierRecorder barriers(this->Api());
    // Without a vertex declaration nothing is drawn.
    this->Device().DrawBuffersIndirect(nullptr, nullptr, 0, kComputePoints, arguments, 0, nullptr, 0);
    EXPECT_TRUE(barriers.Take().empty());
    this->BindPointsProgram(first, second);
    ASSERT_FALSE(this->HasFatalFailure());
    this->DrawPoints([&] { this->Device().DrawNullGeometry(kComputePoints, 16, 1); }, 16);
    // The direct draw may make barriers of other kinds, so each call is checked for the command
    // bit instead of requiring that there are none.
    for (uint32_t bits : barriers.Take())
        EXPECT_EQ(bits & kCommandBarrierBit, 0u) << "a direct draw reads no arguments";
    // The mask is back at the value for plain draws, whichever way the indirect draw ended.
    EXPECT_EQ(this->Device().GetState().m_BarrierMask, kDrawBarrierMask);

    // The arguments are still owed their command barrier when an indirect draw reads them.
    this->BindPointsProgram(first, second);
    this->DrawPoints([&] { this->Device().DrawNullGeometryIndirect(kComputePoints, arguments, 0); }, 16);
    const std::vector<uint32_t> calls = barriers.Take();
    // The barriers in between didn't include the command kind, so the kernel's write still counts
    // as unsynchronised for that use.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0] & kCommandBarrierBit, 0u);
}

// A slot of the shared counter buffer has one holder at a time. When another buffer takes it, the
// old holder's count must move to that buffer's own storage first, or it would be lost. The trace
// starts with 5 in the first buffer and 9 in the second.
TYPED_TEST(GLComputeTest, BindingAnotherBuffersCounterToATakenSlotCopiesTheFirstOneBackIntoItsOwnStorage)
{
    const ComputeProgramHandle count = this->MakeKernel(kCountThreeKernel);
    ASSERT_NE(count, 0u);
    const ComputeBufferID first = this->MakeBuffer(kAppendBufferTarget, 16);
    const ComputeBufferID second = this->MakeBuffer(kAppendBufferTarget, 16);
    const ComputeBufferID counts = this->MakeBuffer(kComputeBufferTarget, 16);
    this->Device().SetComputeBufferCounterValue(first, 5);
    this->Device().SetComputeBufferCounterValue(second, 9);

    this->Bind({}, {{first, 0, {0, 0}}});
    EXPECT_EQ(this->Device().GetCounterSlotHolder(0), this->Device().FindComputeBuffer(first));
    // Adds 3 to slot 0, so the first buffer's count is now 8, held only in the slot.
    this->Device().DispatchComputeProgram(count, 1, 1, 1);
    this->Bind({}, {{second, 0, {0, 0}}});
    EXPECT_EQ(this->Device().GetCounterSlotHolder(0), this->Device().FindComputeBuffer(second));
    // -1 means the buffer holds no slot, so its count has to be read from its own storage.
    EXPECT_EQ(this->Device().FindComputeBuffer(first)->m_CounterSlot, -1);
    // The first buffer's counter now comes from its own storage, the second's from the slot.
    this->Device().CopyComputeBufferCount(first, counts, 0);
    this->Device().CopyComputeBufferCount(second, counts, 4);
    // Slot 0 belongs to the second buffer now: 9 + 3 = 12, while the first stays at 8.
    this->Device().DispatchComputeProgram(count, 1, 1, 1);
    this->Device().CopyComputeBufferCount(second, counts, 8);
    // Word 0 is the first buffer's 8, word 1 the second's 9 before the last dispatch, word 2 its
    // 12 afterwards.
    EXPECT_EQ(this->template Read<uint32_t>(counts, 3), (std::vector<uint32_t> {8, 9, 12}));

    // A counter offset past the counter buffer's 256 slots is refused.
    LogCapture log;
    // Slots are 4 bytes, so offset 1024 would be slot 256, one past the last. The refusal must
    // also leave the present holder of slot 0 alone.
    this->Bind({}, {{second, 0, {0, 1024}}});
    EXPECT_EQ(log.CountContaining("counter buffer"), 1u);
    EXPECT_EQ(this->Device().GetCounterSlotHolder(0), this->Device().FindComputeBuffer(second));

    // Taking the slot back brings the first buffer's counter with it.
    this->Bind({}, {{first, 0, {0, 0}}});
    // Byte 12 receives the first buffer's 8 from the slot, and byte 0 the second's 12 from its
    // storage. Words 1 and 2 keep 9 and 12 from before.
    this->Device().CopyComputeBufferCount(first, counts, 12);
    this->Device().CopyComputeBufferCount(second, counts, 0);
    EXPECT_EQ(this->template Read<uint32_t>(counts, 4), (std::vector<uint32_t> {12, 9, 12, 8}));

    // Refused offsets say why: one off the 4-byte grid inside the buffer, one past its end.
    log.Clear();
    this->Device().CopyComputeBufferCount(first, counts, 2);
    EXPECT_EQ(log.CountContaining("ComputeBuffer.CopyCount: byte offset 2 is not a multiple of 4; nothing is copied"), 1u);
    // The alignment check comes first and ends the call, so one bad offset gives one message.
    EXPECT_EQ(log.CountContaining("lies outside"), 0u);
    // Offset 16 is aligned, but a 4-byte count there would end at 20, past the 16-byte buffer.
    this->Device().CopyComputeBufferCount(first, counts, 16);
    EXPECT_EQ(log.CountContaining("ComputeBuffer.CopyCount: a count at byte offset 16 lies outside the 16-byte destination; nothing is copied"), 1u);
    EXPECT_EQ(this->template Read<uint32_t>(counts, 4), (std::vector<uint32_t> {12, 9, 12, 8}));
}

// The buffers are bound as inputs only, so the atomic increments are the kernel's only writes. The
// device must still treat the counter as written before it copies it, both for
// CopyComputeBufferCount and for a copy-back.
TYPED_TEST(GLComputeTest, ACounterAKernelOnlyIncrementedIsCopiedAfterABufferUpdateBarrier)
{
    const ComputeProgramHandle count = this->MakeKernel(kCountThreeKernel);
    ASSERT_NE(count, 0u);
    // The value of GL_BUFFER_UPDATE_BARRIER_BIT, the kind that orders shader writes before buffer
    // copies.
    constexpr uint32_t kBufferUpdateBarrierBit = 0x200;
    // Buffers the kernel reads, their counters its atomics write: copies of the counters must
    // wait for those writes with the barrier of buffer copies.
    const ComputeBufferID first = this->MakeBuffer(kAppendBufferTarget, 16);
    const ComputeBufferID second = this->MakeBuffer(kAppendBufferTarget, 16);
    const ComputeBufferID counts = this->MakeBuffer(kComputeBufferTarget, 16);
    this->Device().SetComputeBufferCounterValue(first, 5);
    this->Device().SetComputeBufferCounterValue(second, 9);
    MemoryBarrierRecorder barriers(this->Api());

    this->Bind({{first, 0, {0, 0}}}, {});
    this->Device().DispatchComputeProgram(count, 1, 1, 1);
    // Drops what the dispatch itself made, so the next Take holds only the barriers of the copy.
    barriers.Take();
    this->Device().CopyComputeBufferCount(first, counts, 0);
    std::vector<uint32_t> calls = barriers.Take();
    ASSERT_EQ(calls.size(), 1u) << "one barrier before the count is copied";
    EXPECT_NE(calls[0] & kBufferUpdateBarrierBit, 0u);
    EXPECT_NE(calls[0] & 0x1000u, 0u);

    // Bound and dispatched again so that there is a new unsynchronised count, now 8 + 3 = 11, for
    // the copy-back to wait for.
    this->Bind({{first, 0, {0, 0}}}, {});
    this->Device().DispatchComputeProgram(count, 1, 1, 1);
    barriers.Take();
    // The second buffer takes the slot: the first one's counter is copied back to its storage.
    this->Bind({{second, 0, {0, 0}}}, {});
    // Taken straight after Bind, which shows that binding alone makes the copy-back and its
    // barrier, with no dispatch needed.
    calls = barriers.Take();
    ASSERT_EQ(calls.size(), 1u) << "one barrier before the copy-back";
    EXPECT_NE(calls[0] & kBufferUpdateBarrierBit, 0u);
    this->Device().CopyComputeBufferCount(first, counts, 4);
    this->Device().CopyComputeBufferCount(second, counts, 8);
    // 8 after the first dispatch, 11 after the second through the copy-back, and the second
    // buffer's 9, which no dispatch incremented.
    EXPECT_EQ(this->template Read<uint32_t>(counts, 3), (std::vector<uint32_t> {8, 11, 9}));
}

// The two wrong sizes are treated differently: extra floats are dropped and the rest is set, while
// too few leave the uniform as it was.
TYPED_TEST(GLComputeTest, AUniformGivenMoreFloatsIsSetWithAWarningAndGivenFewerIsNotSet)
{
    const ComputeProgramHandle program = this->MakeKernel(kMatrixKernel);
    ASSERT_NE(program, 0u);
    const ComputeValueParam transform = this->FindLooseValue(program, "Transform");
    EXPECT_EQ(transform.m_RowCount, 4);
    EXPECT_EQ(transform.m_ColCount, 4);
    // The kernel writes Transform * (1, 1, 1, 1): the sums of the matrix's rows.
    const ComputeBufferID sink = this->MakeBuffer(kComputeBufferTarget, 16);
    // Dispatches afresh on every call, so each read shows the uniform as it is at that moment.
    auto read = [&] {
        this->Bind({}, {{sink, 0}});
        this->Device().DispatchComputeProgram(program, 1, 1, 1);
        return this->template Read<float>(sink, 4);
    };
    std::vector<float> twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i)
        twenty[i] = float(i + 1);
    LogCapture log;
    // The size is in bytes: 80 for 20 floats, of which the matrix takes the first 64.
    this->Device().SetComputeUniform(program, transform, 20 * 4, twenty.data());
    EXPECT_TRUE(log.Contains("ComputeShader: Trying to set uniform with 20 elements whereas only 16 were expected. The excess data is being discarded."));
    // The floats 1 to 16 fill the columns in order, so the first row is 1, 5, 9, 13 and sums to
    // 28. Read row by row, the first sum would be 10.
    const std::vector<float> rowSums = {28, 32, 36, 40};
    EXPECT_EQ(read(), rowSums) << "the first 16 floats, column by column";

    // Negative values, so that setting even some of them would change the row sums.
    const std::vector<float> twelve(12, -1.0f);
    this->Device().SetComputeUniform(program, transform, 12 * 4, twelve.data());
    EXPECT_TRUE(log.Contains("ComputeShader: Trying to set uniform with 12 elements whereas 16 were expected. Could not set uniform."));
    EXPECT_EQ(read(), rowSums) << "nothing set";
}

// Follows a kernel's constant buffer from reflection to dispatch, and checks that only buffers
// marked dirty are uploaded.
TYPED_TEST(GLComputeTest, KernelConstantBuffersAreFoundByReflectionUploadedWhenDirtyAndBoundAtTheirPoint)
{
    const ComputeProgramHandle program = this->MakeKernel(kConstantsKernel);
    ASSERT_NE(program, 0u);
    ComputeShaderKernel kernel;
    ComputeShaderConstantBuffers buffers;
    this->Device().ResolveComputeProgramResources(program, kernel, buffers, nullptr, false);
    ASSERT_EQ(buffers.m_Buffers.size(), 1u);
    EXPECT_EQ(buffers.m_Buffers[0].m_NameID, this->NameID("Constants"));
    // The two uints take 8 bytes, but the reported block size is 16. The buffer has to be made
    // with the block's size, not with the sum of its members.
    EXPECT_EQ(buffers.m_Buffers[0].m_ByteSize, 16);
    // Counts the member the kernel never reads too: in a std140 block every member is active.
    ASSERT_EQ(buffers.m_Buffers[0].m_Params.size(), 2u);
    ASSERT_EQ(kernel.m_ConstantBuffers.size(), 1u);
    const int32_t bindPoint = kernel.m_ConstantBuffers[0].m_BindPoint;
    // Reflecting again rebuilds the bindings and keeps the shader's buffer as it is.
    this->Device().ResolveComputeProgramResources(program, kernel, buffers, nullptr, true);
    // The binding list is rebuilt, not appended to, so a second reflection doesn't double it.
    EXPECT_EQ(kernel.m_ConstantBuffers.size(), 1u);
    EXPECT_EQ(buffers.m_Buffers.size(), 1u);

    const uint32_t sizes[1] = {16};
    ConstantBufferHandle handles[1] = {};
    this->Device().CreateComputeConstantBuffers(1, sizes, handles);
    ASSERT_NE(handles[0], 0u);
    uint32_t values[4] = {100, 0, 0, 0};
    const uint32_t offsets[1] = {0};
    const int32_t bindPoints[1] = {bindPoint};
    const ComputeBufferID sums = this->MakeBuffer(kComputeBufferTarget, 16);
    // Bit i of the mask marks buffer i as changed. The values lie in one array, from which each
    // buffer takes its size in bytes at its own offset.
    auto run = [&](uint32_t dirtyMask) {
        this->Device().UpdateComputeConstantBuffers(1, handles, dirtyMask, sizeof(values), reinterpret_cast<const uint8_t*>(values), sizes,
            offsets, bindPoints);
        this->Bind({}, {{sums, 0}});
        this->Device().DispatchComputeProgram(program, 1, 1, 1);
        return this->template Read<uint32_t>(sums, 4);
    };
    EXPECT_EQ(run(1), (std::vector<uint32_t> {100, 101, 102, 103}));
    values[0] = 200;
    // The array already holds 200, but with the bit clear the GPU buffer keeps 100. Callers must
    // set the bit for each change.
    EXPECT_EQ(run(0), (std::vector<uint32_t> {100, 101, 102, 103})) << "a clean buffer is bound, not uploaded";
    EXPECT_EQ(run(1), (std::vector<uint32_t> {200, 201, 202, 203}));

    // A range past the values is refused; destroying zeroes the handle, an unknown one stays.
    LogCapture log;
    // 16 bytes from offset 8 would end at 24, past the 16 bytes of values.
    const uint32_t pastEnd[1] = {8};
    this->Device().UpdateComputeConstantBuffers(1, handles, 1, sizeof(values), reinterpret_cast<const uint8_t*>(values), sizes, pastEnd,
        bindPoints);
    EXPECT_EQ(log.CountContaining("compute constant buffer"), 1u);
    // The second handle was never made by the device. It keeps its value, so only a handle that
    // was really destroyed is zeroed.
    ConstantBufferHandle destroyed[2] = {handles[0], 12345};
    this->Device().DestroyComputeConstantBuffers(2, destroyed);
    EXPECT_EQ(destroyed[0], 0u);
    EXPECT_EQ(destroyed[1], 12345u);
}

TYPED_TEST(GLComputeTest, AKernelReadsABufferThroughItsBufferTextureAndATextureOnItsUnit)
{
    // ES 3.1 has buffer textures only through this extension; desktop GLSL 430 has them built in.
    const std::string extension = this->IsES() ? "#extension GL_EXT_texture_buffer : require\n" : "";
    const ComputeProgramHandle program = this->MakeKernel(kTextureReadKernel, extension);
    ASSERT_NE(program, 0u);
    ComputeShaderKernel kernel;
    ComputeShaderConstantBuffers buffers;
    this->Device().ResolveComputeProgramResources(program, kernel, buffers, nullptr, false);
    const ComputeShaderResource* source = nullptr;
    for (const ComputeShaderResource& entry : kernel.m_InBuffers)
        if (entry.m_NameID == this->NameID("Source"))
            source = &entry;
    ASSERT_NE(source, nullptr) << "a buffer texture is a buffer the kernel reads";
    // The top bit of the bind point sets a buffer texture apart from a storage block. The value is
    // handed back unchanged below, so the device can bind the buffer the right way.
    EXPECT_NE(uint32_t(source->m_BindPoint) & 0x80000000u, 0u);
    // Only Picture is listed: the samplerBuffer is among the buffers and must not appear as a
    // texture too.
    ASSERT_EQ(kernel.m_Textures.size(), 1u);

    const float floats[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    const ComputeBufferID sourceBuffer = this->MakeBuffer(kComputeBufferTarget, sizeof(floats), floats);
    const ComputeBufferID read = this->MakeBuffer(kComputeBufferTarget, sizeof(floats));
    const TextureID picture = this->Device().CreateTextureID();
    // Four texels in one row whose red is 255, 0, 255, 0, so the kernel reads 1, 0, 1, 0.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255};
    this->Device().UploadTexture2D(picture, 2, texels, sizeof(texels), 4, 1, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    // Filled by hand because the Bind helper handles buffers only.
    ComputeKernelResources resources;
    resources.m_TextureCount = 1;
    resources.m_TextureIDs[0] = picture;
    resources.m_TextureDimensions[0] = 2;
    resources.m_TextureBindPoints[0] = kernel.m_Textures[0].m_BindPoint;
    resources.m_BuiltinSamplerCount = 1;
    // The sampler goes on the same unit as the texture it belongs to.
    resources.m_BuiltinSamplerSlots[0] = uint32_t(kernel.m_Textures[0].m_BindPoint);
    resources.m_InBufferCount = 1;
    resources.m_InBufferIDs[0] = sourceBuffer;
    resources.m_InBufferBindPoints[0] = source->m_BindPoint;
    resources.m_OutCount = 1;
    resources.m_OutBufferIDs[0] = read;
    resources.m_OutBindPoints[0] = 0;
    this->Device().UpdateComputeResources(resources);
    this->Device().DispatchComputeProgram(program, 1, 1, 1);
    // 1.5 + 1, 2.5 + 0, 3.5 + 1 and 4.5 + 0.
    EXPECT_EQ(this->template Read<float>(read, 4), (std::vector<float> {2.5f, 2.5f, 4.5f, 4.5f}));
    this->Device().DeleteTexture(picture);
}

TYPED_TEST(GLComputeTest, AKernelThatDoesNotLinkIsReportedAndMakesNoProgram)
{
    LogCapture log;
    EXPECT_EQ(this->MakeKernel(kUnlinkableKernel), 0u);
    EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader!"));
    // Dispatching the 0 that a failed kernel leaves behind must simply return; nothing is checked
    // afterwards.
    this->Device().DispatchComputeProgram(0, 1, 1, 1);
}

// An sRGB format can't be bound as a storage image, so the device binds a linear view of the same
// storage. Without view support, nothing is bound.
TYPED_TEST(GLComputeTest, AnSRGBTextureIsWrittenAsAnImageThroughItsLinearViewAndNotAtAllWithoutViews)
{
    const ComputeProgramHandle program = this->MakeKernel(kImageKernel);
    ASSERT_NE(program, 0u);
    const std::vector<uint8_t> black(4 * 4 * 4, 0);
    // Uploads black first, so any other colour read later comes from the kernel.
    auto writeImage = [&](TextureID texture) {
        this->Device().UploadTexture2D(texture, 2, black.data(), black.size(), 4, 4, kFormatR8G8B8A8_SRGB, 1, 0, 0);
        ComputeKernelResources resources;
        resources.m_OutCount = 1;
        resources.m_OutTextureIDs[0] = texture;
        resources.m_OutTextureDimensions[0] = 2;
        // The flag tells the device that this output is an image at unit 0, not a storage block at
        // binding 0.
        resources.m_OutBindPoints[0] = kComputeOutputTextureBit | 0;
        this->Device().UpdateComputeResources(resources);
        this->Device().DispatchComputeProgram(program, 1, 1, 1);
    };
    const TextureID viewed = this->Device().CreateTextureID();
    writeImage(viewed);
    const TextureGLES* record = FindTextureGLES(viewed);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->linearView, 0u);
    // Image writes aren't ordered before framebuffer reads by themselves. The texture's last write
    // serial tells whether a barrier is still owed before the texels are read.
    IssueMemoryBarrierIfNeeded(const_cast<DeviceStateGLES&>(this->Device().GetState()), record->lastWriteSerial, kBarrierFramebuffer);
    const std::vector<uint8_t> texels = GLTextureTestSupport::ReadTexels(this->Api(), record->glName, GL_TEXTURE_2D, 0, 0, 4, 4);
    this->Api().ResetState();
    // The view writes the encoded bytes as they are: 0.5 is stored as 128, not encoded again.
    EXPECT_EQ(texels[0], 255);
    // 0.5 x 255 is 127.5 and may round either way, hence the tolerance of 1. Encoded to sRGB once
    // more it would be about 188.
    EXPECT_NEAR(texels[1], 128, 1);
    EXPECT_EQ(texels[2], 0);
    EXPECT_EQ(texels[3], 255);

    // Changes the shared capabilities, so the case that needs views has to run before it.
    GetGpuCapabilities().gles.hasTextureView = false;
    const TextureID unviewed = this->Device().CreateTextureID();
    GLCallCounter<&GLApiWrapper::glBindImageTexture> binds(this->Api());
    // The upload and the dispatch still run; only the image binding is left out.
    writeImage(unviewed);
    EXPECT_EQ(binds.Count(), 0) << "without texture views an sRGB texture is not bound";
    EXPECT_EQ(FindTextureGLES(unviewed)->linearView, 0u);
    this->Device().DeleteTexture(viewed);
    this->Device().DeleteTexture(unviewed);
}

// The opposite direction to the tests above: a draw writes and a kernel reads, so the device has
// to record writes made by draws as well.
TYPED_TEST(GLComputeTest, ADrawWritesItsRandomWriteBufferAndAKernelReadingItWaitsForTheWrite)
{
    const ComputeBufferID written = this->MakeBuffer(kComputeBufferTarget, 8 * 4);
    this->BindDrawProgram(kWritingPointsVariant, {});
    ASSERT_FALSE(this->HasFatalFailure());
    // Index 1 is the binding of the Written block in the vertex stage.
    this->Device().SetRandomWriteTargetBuffer(1, written);
    EXPECT_TRUE(this->Device().HasActiveRandomWriteTarget());
    // Only the vertex stage's writes matter here, so one pixel is read and its value ignored.
    this->DrawPoints([&] { this->Device().DrawNullGeometry(kComputePoints, 8, 1); }, 1);
    EXPECT_GT(this->Device().FindComputeBuffer(written)->m_LastWrite, 0u) << "the draw wrote the buffer";
    // The buffer is no longer a random-write target, so later work isn't taken for another write
    // to it.
    this->Device().ClearRandomWriteTargets();

    const ComputeProgramHandle increment = this->MakeKernel(kIncrementKernel);
    ASSERT_NE(increment, 0u);
    const ComputeBufferID result = this->MakeBuffer(kComputeBufferTarget, 8 * 4);
    // Made after the draw, so it records just what the dispatch needs to see the vertex stage's
    // writes.
    MemoryBarrierRecorder barriers(this->Api());
    this->Bind({{written, 0}}, {{result, 1}});
    this->Device().DispatchComputeProgram(increment, 8, 1, 1);
    const std::vector<uint32_t> calls = barriers.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0] & kStorageBarrierBit, 0u);
    // The draw wrote 3 x i and the kernel adds one: i = 7 gives 21 + 1 = 22.
    EXPECT_EQ(this->template Read<uint32_t>(result, 8), (std::vector<uint32_t> {1, 4, 7, 10, 13, 16, 19, 22}));
}

TYPED_TEST(GLComputeTest, ARenderTargetBarrierIsABlendBarrierOnlyWhereAdvancedBlendingIsNotCoherent)
{
    // The barrier comes from an extension, so its entry point is null where the context lacks it.
    // The check has to come before the counter below, which hooks that entry point.
    if (this->Api().glBlendBarrierKHR == nullptr)
        GTEST_SKIP() << "no advanced blend equations on this context";
    GpuCapabilities& caps = GetGpuCapabilities();
    GLCallCounter<&GLApiWrapper::glBlendBarrierKHR> barriers(this->Api());
    struct Case
    {
        bool advanced, coherent;
        int64_t calls;
    };
    // Only support without coherence needs the call. Coherent blending orders overlapping draws
    // itself, and without advanced blending there is nothing to order.
    for (const Case& c : {Case {true, false, 1}, Case {true, true, 0}, Case {false, false, 0}})
    {
        caps.hasAdvancedBlend = c.advanced;
        caps.hasAdvancedBlendCoherent = c.coherent;
        barriers.Reset();
        this->Device().RenderTargetBarrier();
        EXPECT_EQ(barriers.Count(), c.calls) << c.advanced << c.coherent;
    }
}

// Valid indices are 0 to 7. A refused index must leave the recorded targets and the highest used
// index as they were.
TYPED_TEST(GLComputeTest, RandomWriteTargetIndicesPastSevenAreReportedAndChangeNothing)
{
    const ComputeBufferID buffer = this->MakeBuffer(kComputeBufferTarget, 16);
    LogCapture log;
    this->Device().SetRandomWriteTargetBuffer(8, buffer);
    EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
    EXPECT_FALSE(this->Device().HasActiveRandomWriteTarget());
    this->Device().SetRandomWriteTargetBuffer(3, buffer);
    // The texture id is only recorded by these calls and nothing is drawn, so it needs no texture
    // behind it.
    this->Device().SetRandomWriteTargetTexture(8, 77);
    this->Device().SetRandomWriteTargetTexture(-1, 77);
    // One report each for buffer index 8, texture index 8 and texture index -1.
    EXPECT_EQ(log.CountContaining("Random write target index out of bounds"), 3u);
    // Still 3, the one accepted index: the refused 8 didn't raise it.
    EXPECT_EQ(this->Device().GetState().m_RandomWriteMaxIndex, 3);
    EXPECT_EQ(this->Device().GetState().m_RandomWriteBuffers[3], int32_t(buffer));
    this->Device().SetRandomWriteTargetTexture(3, 77);
    EXPECT_EQ(this->Device().GetState().m_RandomWriteBuffers[3], 0) << "a texture replaces the buffer at its index";
    this->Device().ClearRandomWriteTargets();
    EXPECT_FALSE(this->Device().HasActiveRandomWriteTarget());
    // Clearing empties the entries themselves too, so an old target can't return when its index is
    // used again.
    EXPECT_EQ(this->Device().GetState().m_RandomWriteTextures[3], 0);
}

// Covers the ranges that scripts pass in, then a partial write to a buffer the GPU is still using.
TYPED_TEST(GLComputeTest, ScriptRangesOutsideTheBufferAreRefusedAndAPartWriteOfABusyBufferKeepsTheRest)
{
    std::vector<uint32_t> values(16);
    for (uint32_t i = 0; i < 16; ++i)
        values[i] = i;
    const ComputeBufferID id = this->MakeBuffer(kComputeBufferTarget, 64, values.data());
    LogCapture log;
    std::vector<uint32_t> untouched(4, 0xABABABABu);
    // 56 + 16 is 72, past the 64 bytes of the buffer.
    this->Device().GetComputeBufferData(id, untouched.data(), 16, 56);
    // Offset plus size wraps around to 11 here, which a check of the sum alone would let through.
    this->Device().GetComputeBufferData(id, untouched.data(), 16, SIZE_MAX - 4);
    // A refused read must leave the caller's memory as it was.
    EXPECT_EQ(untouched, std::vector<uint32_t>(4, 0xABABABABu));
    EXPECT_EQ(log.CountContaining("ComputeBuffer.GetData"), 2u);
    this->Device().SetComputeBufferData(id, untouched.data(), 16, 60);
    EXPECT_EQ(log.CountContaining("ComputeBuffer.SetData"), 1u);
    EXPECT_EQ(this->template Read<uint32_t>(id, 16), values);

    // The GPU still reads the buffer: the written range lands in a replacement that holds the rest.
    BufferGLES& owner = *this->Device().FindComputeBuffer(id)->m_Owner;
    // Marks the buffer as used by the GPU without needing a real draw; the assertion below makes
    // sure that the busy path is the one tested.
    owner.m_Buffer->RecordUse();
    ASSERT_TRUE(owner.m_Buffer->IsInFlight());
    const uint32_t before = owner.GetGLName();
    const uint32_t part[2] = {100, 101};
    // Writes 8 bytes at offset 8, that is elements 2 and 3.
    this->Device().SetComputeBufferData(id, part, sizeof(part), 8);
    // A new GL name means the storage was replaced. Code that keeps a buffer's GL name must
    // therefore fetch it again after a write.
    EXPECT_NE(owner.GetGLName(), before) << "a buffer in flight is not written";
    values[2] = 100;
    values[3] = 101;
    // The other 14 elements had to be copied into the replacement, since the caller supplied only
    // two.
    EXPECT_EQ(this->template Read<uint32_t>(id, 16), values);
    // The native pointer is the GL name itself cast to a pointer, not an address, and it follows
    // the replacement.
    EXPECT_EQ(this->Device().GetNativeComputeBufferPointer(id), reinterpret_cast<void*>(uintptr_t(owner.GetGLName())));
    EXPECT_EQ(this->Device().GetNativeComputeBufferPointer(id + 1000), nullptr);
}
} // namespace
