// The GL device's buffers, vertex attribute binding, draws and dynamic vertex buffer on a real
// context: usage kinds, writes by mapping or shadow copy and their refusals past the end, a busy
// buffer replaced from the pool, dense attribute locations with default streams, the frame
// statistics, pixels drawn from buffers and from transient chunks, and the faces each cull mode keeps.
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ComputeBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/ConstantBufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/Geometry/PooledTransientGeometryBuffer.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/VertexAttributeBindingGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"
#include "Runtime/Player/Loop/PlayerLoopCoreSlots.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"

namespace
{
// Channel format numbers as the layouts below use them. Format 0 goes with float components and
// format 2 with bytes that reach the shader scaled to 0 to 1, so a colour byte of 255 arrives as
// 1.0.
constexpr uint8_t kFloat32 = 0;
constexpr uint8_t kUNorm8 = 2;
// Topology numbers as the draw ranges and the chunk requests take them. The primitive count test
// also passes 6 and -1, which name no topology and count nothing.
constexpr int32_t kTriangles = 0;
constexpr int32_t kTriangleStrip = 1;
constexpr int32_t kQuads = 2;
constexpr int32_t kLines = 3;
constexpr int32_t kLineStrip = 4;
constexpr int32_t kPoints = 5;

// Position (2 floats) and colour (4 bytes) in stream 0. Triangles are clockwise: the state reset
// culls back faces.
struct ColoredVertex
{
    // Already in clip space: the vertex shader hands the position on unchanged, so no matrices
    // take part.
    float x, y;
    // Sits at byte 8, which makes the whole vertex 12 bytes. ColoredLayout names both offsets by
    // hand and must change together with this struct.
    uint8_t rgba[4];
};

// The colour is mesh channel 2 but shader location 1: the device packs the channels a draw uses
// into consecutive locations, so channel mask 0b101 gives location 0 to the position and location
// 1 to the colour.
const char* kAttributeVertexShader = R"(#version 330 core
layout(location = 0) in vec2 in_POSITION0;
layout(location = 1) in vec4 in_COLOR0;
out vec4 vertexColor;
void main()
{
    vertexColor = in_COLOR0;
    gl_Position = vec4(in_POSITION0, 0.0, 1.0);
}
)";
// Passes the colour through untouched, so a triangle with one colour at its three corners can be
// compared with an exact pixel value.
const char* kAttributeFragmentShader = R"(#version 330 core
in vec4 vertexColor;
out vec4 fragmentColor;
void main()
{
    fragmentColor = vertexColor;
}
)";
// Blue everywhere, for the programs that place their triangles from gl_VertexID alone.
const char* kGLBufferTestBlueFragmentShader = R"(#version 330 core
out vec4 fragmentColor;
void main() { fragmentColor = vec4(0.0, 0.0, 1.0, 1.0); }
)";

// Gives each test its own GL device on the context the base fixture makes. Buffers made through
// the Make helpers are listed and deleted at the end, so a test that deletes one itself must also
// take it out of m_Buffers, or TearDown would delete it a second time.
class GLBufferDeviceTest : public GLContextTest
{
protected:
    // These tests reach GL through the wrapper inside the device, which Api() returns, and not
    // through one the base fixture sets up.
    bool InitializesWrapper() const override { return false; }

    void SetUp() override
    {
        GLContextTest::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failure in the base SetUp
        // comes back here as a normal return. Without this check the device would be created with
        // no usable context.
        if (HasFatalFailure())
            return;
        // The id map and the parsed options are in place before the device is created, and
        // TearDown destroys the map after the device is gone. Keep that nesting.
        CreateTextureIdMap();
        ParseGfxDeviceOptions();
        m_Device = CreateGfxDeviceGLES(17);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the device may never
        // have been created.
        if (m_Device != nullptr)
        {
            // 0 means that the test linked no program.
            if (m_Program != 0)
                Api().DeleteProgram(m_Program);
            // Buffers are deleted through the device, so this loop has to finish before the device
            // itself goes.
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            delete m_Device;
        }
        // Stands outside the null check because the map is created before the device and exists
        // even when device creation failed.
        DestroyTextureIdMap();
        GLContextTest::TearDown();
    }

    // Needs a live device, so it can be called between the creation in SetUp and the deletion in
    // TearDown.
    GLApiWrapper& Api() { return m_Device->GetApi(); }

    // The target is a set of role bits: 0x01 vertex, 0x02 index, 0x04 compute, 0x10 counter. Mode
    // 0 is static, 1 dynamic and 2 stream. The buffer is listed for TearDown, so the caller does
    // not own it.
    GfxBuffer* MakeBuffer(uint32_t target, uint32_t mode, uint32_t size, const void* data = nullptr)
    {
        GfxBufferDesc desc;
        desc.m_Size = size;
        desc.m_Target = target;
        desc.m_Mode = mode;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // An unchecked downcast, valid because the buffers passed here were created by the GL device.
    // It opens up the fields behind the interface that the tests compare.
    BufferGLES& GL(GfxBuffer* buffer) { return *static_cast<BufferGLES*>(buffer); }

    // Links the two stages into m_Program and makes it current.
    void UseProgramFrom(const char* vertexText, const char* fragmentText)
    {
        GLApiWrapper& api = Api();
        uint32_t vertex = api.CreateShader(kGLVertexShader, vertexText);
        uint32_t fragment = api.CreateShader(kGLFragmentShader, fragmentText);
        // A failed assertion here returns from this helper but not from the test that called it.
        // The test would go on without a linked program unless it wraps the call in
        // ASSERT_NO_FATAL_FAILURE, as the culling test does.
        ASSERT_TRUE(api.CheckShader(vertex));
        ASSERT_TRUE(api.CheckShader(fragment));
        // The three zeros are the stages between vertex and fragment, which these programs do
        // without. TearDown deletes the one program held in m_Program, so a test links a single
        // program.
        m_Program = api.CreateProgram(vertex, 0, 0, 0, fragment);
        api.LinkProgram(m_Program);
        ASSERT_TRUE(api.CheckProgram(m_Program));
        // Once the program is linked it no longer needs the shader objects, so they can go at
        // once, and TearDown has just the program left to delete.
        api.DeleteShader(vertex);
        api.DeleteShader(fragment);
        api.UseProgram(m_Program, false);
    }

    void UseAttributeProgram() { UseProgramFrom(kAttributeVertexShader, kAttributeFragmentShader); }

    // A covering triangle in blue from gl_VertexID alone, for draws without vertex streams.
    void UseCornerProgram()
    {
        // The corners (-1,-1), (-1,3), (3,-1) run clockwise and their long edge passes through
        // (1,1), so the triangle covers the whole viewport. The remainder by 3 lets any index pick
        // a corner: 0, 1, 2 give the full triangle, while 9, 9, 9 give corner 0 three times and
        // cover nothing.
        UseProgramFrom(R"(#version 330 core
const vec2 kCorners[3] = vec2[3](vec2(-1.0, -1.0), vec2(-1.0, 3.0), vec2(3.0, -1.0));
void main() { gl_Position = vec4(kCorners[gl_VertexID % 3], 0.0, 1.0); }
)",
            kGLBufferTestBlueFragmentShader);
    }

    // A buffer with compute access under a fresh compute buffer id, as the device layer makes one.
    GfxBuffer* MakeComputeBuffer(uint32_t size, const void* data, ComputeBufferID& outId)
    {
        // The id travels in the flags of the description. FindComputeBuffer and the indirect draws
        // later look the buffer up by this id, so the caller gets it back through outId.
        outId = m_Device->CreateComputeBufferID();
        GfxBufferDesc desc;
        desc.m_Size = size;
        desc.m_Target = 0x04;
        desc.m_Flags = outId;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    static VertexChannelLayout ColoredLayout()
    {
        // Each channel is {stream, byte offset, format, component count}. Clearing the layout
        // first leaves the other channels with no components, and the draws then ask for channels
        // 0 and 2 with the mask 0b101.
        VertexChannelLayout layout = {};
        layout.channels[0] = {0, 0, kFloat32, 2};
        layout.channels[2] = {0, 8, kUNorm8, 4};
        return layout;
    }

    // Two full-screen triangles, red at vertex 0 and the given colour at vertex 3, indexed by
    // {0, 1, 2}, with their declaration and stream.
    struct ColoredTriangles
    {
        // The buffers here belong to the fixture's list, not to this struct; copying the struct
        // copies just the pointers.
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        VertexDeclaration* declaration;
        // Names vertexBuffer again, together with the 12-byte stride of ColoredVertex.
        VertexStreamSource stream;
    };
    ColoredTriangles MakeRedThenColoredTriangles(uint8_t r, uint8_t g, uint8_t b)
    {
        // Both triangles have the same corners and each covers the whole viewport, so position
        // cannot tell them apart. The colour read back shows which vertices were fetched: red for
        // a draw from vertex 0, the given colour for a draw from vertex 3.
        const ColoredVertex vertices[6] = {
            {-1, -1, {255, 0, 0, 255}}, {-1, 3, {255, 0, 0, 255}}, {3, -1, {255, 0, 0, 255}},
            {-1, -1, {r, g, b, 255}}, {-1, 3, {r, g, b, 255}}, {3, -1, {r, g, b, 255}},
        };
        const uint16_t indices[3] = {0, 1, 2};
        ColoredTriangles triangles;
        triangles.vertexBuffer = MakeBuffer(0x01, 0, sizeof(vertices), vertices);
        triangles.indexBuffer = MakeBuffer(0x02, 0, sizeof(indices), indices);
        triangles.declaration = m_Device->GetVertexDeclaration(ColoredLayout());
        triangles.stream = {triangles.vertexBuffer, sizeof(ColoredVertex)};
        return triangles;
    }

    // The back buffer's pixel at (x, y) after clearing to black and the draw the callback makes.
    uint32_t DrawAndRead(const std::function<void()>& draw, int32_t x = 0, int32_t y = 0)
    {
        GLApiWrapper& api = Api();
        m_Device->BeforeDrawCall();
        api.glClearColor(0, 0, 0, 1);
        api.glClear(GL_COLOR_BUFFER_BIT);
        draw();
        // Starts at zero so that a read which fails gives 0, a value no test expects, since the
        // clear alone already sets alpha to 255.
        uint8_t pixel[4] = {};
        api.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Red lands in the lowest byte and alpha in the highest. Opaque red therefore reads as
        // 0xFF0000FF, green as 0xFF00FF00, blue as 0xFFFF0000, and a draw that covered nothing as
        // the clear colour 0xFF000000.
        return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
    }

    // Asks GL itself and not the wrapper's record, so a binding the wrapper believes in but never
    // sent would show up. The two helpers below do the same for the buffer and the stride.
    GLint AttribEnabled(uint32_t index)
    {
        GLint enabled = 0;
        Api().glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        return enabled;
    }
    GLint AttribBuffer(uint32_t index)
    {
        GLint buffer = 0;
        Api().glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        return buffer;
    }
    // Gives the stride in bytes as it was last set for this location.
    GLint AttribStride(uint32_t index)
    {
        GLint stride = 0;
        Api().glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        return stride;
    }

    // Owned by the fixture. It stays null when SetUp fails before or during creation, and TearDown
    // relies on that.
    GfxDeviceGLES* m_Device = nullptr;
    // The buffers TearDown still has to delete, in the order they were made, so the newest is at
    // the back.
    std::vector<GfxBuffer*> m_Buffers;
    uint32_t m_Program = 0;
};

// [SECTION] Construction and usage kinds

struct UsageKindCase
{
    const char* name;
    uint32_t target;
    uint32_t mode;
    // Whether the context offers compute. It is passed to the choice as an argument, which lets
    // this test run without a GL context.
    bool compute;
    uint32_t expected;
};

TEST(BufferGLESUsageKind, EachRoleAndUpdateModeTakesItsUsageKind)
{
    // Vertex modes 0, 1, 2 give kinds 0, 1, 2 and index modes give 4, 5, 6. Mode 3 has its own
    // kind 3 for vertices, but for indices it falls back to dynamic, 5, as the unknown mode 7 does
    // for both roles. Compute or counter access with support gives 9 whatever the mode; without
    // support, or without a role, the listed cases give 0.
    const UsageKindCase cases[] = {
        {"static index", 0x02, 0, false, 4}, {"dynamic index", 0x02, 1, false, 5}, {"stream index", 0x02, 2, false, 6},
        {"index mode 3", 0x02, 3, false, 5}, {"index mode 7", 0x02, 7, false, 5},
        {"static vertex", 0x01, 0, false, 0}, {"dynamic vertex", 0x01, 1, false, 1}, {"stream vertex", 0x01, 2, false, 2},
        {"vertex mode 3", 0x01, 3, false, 3}, {"vertex mode 7", 0x01, 7, false, 1},
        {"vertex with counter, compute", 0x11, 0, true, 9}, {"compute, supported", 0x04, 2, true, 9},
        {"compute, unsupported", 0x04, 0, false, 0}, {"no role", 0x00, 1, false, 0},
    };
    for (const UsageKindCase& c : cases)
        EXPECT_EQ(ChooseBufferUsageKindGLES(c.target, c.mode, c.compute), c.expected) << c.name;
}

TEST_F(GLBufferDeviceTest, ABufferWithInitialDataIsUploadedAndCountedAndAVertexAndCounterBufferGetTheirStorage)
{
    // Collection is started before the buffers are made so that their initial uploads are counted.
    m_Device->BeginFrameStats();
    // The first byte is 7 and the rest are 0. The index buffer below takes the first 48 of these
    // 96 bytes, so the two uploads can be told apart by size.
    const uint8_t data[96] = {7};
    GfxBuffer* vertices = MakeBuffer(0x01, 0, sizeof(data), data);
    GfxBuffer* indices = MakeBuffer(0x02, 0, 48, data);
    ASSERT_NE(GL(vertices).m_Buffer, nullptr);
    EXPECT_TRUE(GL(vertices).m_Buffer->IsAllocated());
    EXPECT_EQ(GL(vertices).m_UsageKind, 0u);
    EXPECT_EQ(GL(indices).m_UsageKind, 4u);
    // The native pointer is the GL buffer name widened to a pointer, not an address; it must not
    // be dereferenced.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_Device->GetNativeVertexBufferPointer(vertices)), GL(vertices).m_Buffer->GetName());
    EXPECT_EQ(m_Device->GetNativeIndexBufferPointer(nullptr), nullptr);
    const GfxDeviceStatCounters& counters = m_Device->GetFrameStats().GetCounters();
    // Uploads are counted by role: one of 96 bytes for the vertices and one of 48 for the indices,
    // with neither leaking into the other's counter.
    EXPECT_EQ(counters.m_VertexBufferUploads, 1);
    EXPECT_EQ(counters.m_VertexBufferUploadBytes, 96);
    EXPECT_EQ(counters.m_IndexBufferUploads, 1);
    EXPECT_EQ(counters.m_IndexBufferUploadBytes, 48);

    // Asking for a counter makes this a compute-kind buffer, 9, even though it is also a vertex
    // buffer. The counter lives in a separate 4-byte buffer beside the 64 bytes of data.
    GfxBuffer* counted = MakeBuffer(0x01 | 0x10, 0, 64);
    EXPECT_EQ(GL(counted).m_UsageKind, 9u);
    ASSERT_NE(GL(counted).m_CounterBuffer, nullptr);
    EXPECT_EQ(GL(counted).m_CounterBuffer->GetSize(), 4u);
    EXPECT_TRUE(GL(counted).m_Buffer->IsAllocated()) << "compute buffers start zero-filled";
}

TEST_F(GLBufferDeviceTest, AVertexBufferAskingForComputeAccessWithoutComputeKeepsItsDataAndDraws)
{
    UseAttributeProgram();
    // The capability is cleared before the buffer is made, since the usage kind is settled at
    // creation.
    GetGpuCapabilities().shaderCaps &= ~kGLComputeFeatureBit;
    const ColoredVertex vertices[3] = {{-1, -1, {0, 255, 0, 255}}, {-1, 3, {0, 255, 0, 255}}, {3, -1, {0, 255, 0, 255}}};
    m_Device->GetFrameStats().ResetFrame();
    m_Device->BeginFrameStats();
    // Asks for the vertex, compute and counter roles together. Without compute the kind falls back
    // to static vertex, 0, and neither a compute record nor a counter buffer is made, but the
    // initial data must still be uploaded, as the count of 1 and the green pixel show.
    GfxBuffer* vertexBuffer = MakeBuffer(0x01 | 0x04 | 0x10, 0, sizeof(vertices), vertices);
    EXPECT_EQ(GL(vertexBuffer).m_UsageKind, 0u);
    EXPECT_EQ(GL(vertexBuffer).m_ComputeRecord, nullptr);
    EXPECT_EQ(GL(vertexBuffer).m_CounterBuffer, nullptr);
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().m_VertexBufferUploads, 1);
    const VertexStreamSource stream = {vertexBuffer, sizeof(ColoredVertex)};
    DrawBuffersRange range;
    range.m_Topology = kTriangles;
    range.m_VertexCount = 3;
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(ColoredLayout());
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, 0b101); }), 0xFF00FF00u);
    // A buffer for compute alone still waits for its first write.
    EXPECT_EQ(GL(MakeBuffer(0x04, 0, 64)).m_Buffer, nullptr);
}

TEST_F(GLBufferDeviceTest, AnElementBufferBindThatReachesGLMakesTheBuiltInMatricesDueAgain)
{
    const uint16_t indices[3] = {0, 1, 2};
    GfxBuffer* buffer = MakeBuffer(0x02, 0, sizeof(indices), indices);
    DeviceStateGLES& state = const_cast<DeviceStateGLES&>(m_Device->GetState());
    // The flag is cleared by hand before each bind, so what is read afterwards comes from that
    // bind alone.
    state.m_MatricesDirty = false;
    Api().BindElementArrayBuffer(GL(buffer).GetGLName());
    EXPECT_TRUE(state.m_MatricesDirty);
    state.m_MatricesDirty = false;
    Api().BindElementArrayBuffer(GL(buffer).GetGLName());
    EXPECT_FALSE(state.m_MatricesDirty) << "a bind the cache skips changes nothing";
}

// [SECTION] Writes

TEST_F(GLBufferDeviceTest, AStaticBufferCannotBeWrittenThroughAPointerWhereMappingExistsButItsShadowCopyIsElsewhere)
{
    GfxBuffer* buffer = MakeBuffer(0x01, 0, 64);
    // A static buffer gives no pointer while range mapping is available. The refusal leaves no
    // write open, so the next begin on the same buffer can succeed.
    EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 0, 0), nullptr);

    // Turning the capability off sends writes through a copy in main memory, which is uploaded
    // when the write ends. This path accepts static buffers too.
    GetGpuCapabilities().gles.hasMapBufferRange = false;
    // A size of 0 asks for everything from the offset to the end: from 16 in a buffer of 64 that
    // is 48 bytes, the amount filled and ended below.
    uint8_t* pointer = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 16, 0));
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer, GL(buffer).m_ShadowCopy.data() + 16);
    std::memset(pointer, 0xAB, 48);
    m_Device->EndBufferWrite(buffer, 48);
    EXPECT_TRUE(GL(buffer).m_ShadowCopy.empty()) << "a static buffer's copy goes after the write";
    GetGpuCapabilities().gles.hasMapBufferRange = true;
    // Reads the GL buffer's own contents, since the shadow copy is gone by now. The first and last
    // byte of the range prove that the upload went to offset 16 and covered all 48 bytes.
    const uint8_t* contents = static_cast<const uint8_t*>(GL(buffer).m_Buffer->Map(16, 48, GL_MAP_READ_BIT));
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents[0], 0xAB);
    EXPECT_EQ(contents[47], 0xAB);
    GL(buffer).m_Buffer->Unmap();
}

TEST_F(GLBufferDeviceTest, WritesPastABuffersEndAreRefusedWithAMessage)
{
    GfxBuffer* dynamic = MakeBuffer(0x01, 1, 64);
    GfxBuffer* stream = MakeBuffer(0x01, 2, 64);
    LogCapture log;
    // 60 + 8 is 68, past the 64 bytes. The next call starts at 65, so even a size of 0 has nothing
    // to cover. The stream buffer is refused for 32 + 40, which is 72. Each refusal logs one
    // message, hence three.
    EXPECT_EQ(m_Device->BeginBufferWrite(dynamic, 60, 8), nullptr);
    EXPECT_EQ(m_Device->BeginBufferWrite(dynamic, 65, 0), nullptr);
    EXPECT_EQ(m_Device->BeginBufferWrite(stream, 32, 40), nullptr);
    EXPECT_EQ(log.CountContaining("past the end"), 3u);

    // An append at an offset into a stream buffer without a GL buffer (a compute-kind buffer on a
    // context without compute) maps nothing.
    GetGpuCapabilities().shaderCaps &= ~kGLComputeFeatureBit;
    // With compute gone this buffer has no GL buffer until its first write. An append at offset 32
    // is not a fresh start, so it has no storage to go to and is refused.
    GfxBuffer* storageless = MakeBuffer(0x04, 2, 64);
    ASSERT_EQ(GL(storageless).m_Buffer, nullptr);
    EXPECT_EQ(m_Device->BeginBufferWrite(storageless, 32, 16), nullptr);
    EXPECT_TRUE(log.Contains("without GL storage"));

    // A mapping GL does not give is reported and the write skipped.
    {
        // The entry point is taken out to make mapping fail on demand. It has to be put back, as
        // the writes further down map again.
        auto* map = Api().glMapBufferRange;
        Api().glMapBufferRange = nullptr;
        EXPECT_EQ(m_Device->BeginBufferWrite(dynamic, 0, 16), nullptr);
        EXPECT_TRUE(log.Contains("could not map 16 bytes at offset 0"));
        // The write must not count as open after a failed mapping, or the next begin would be
        // refused as a second write.
        EXPECT_FALSE(GL(dynamic).m_Mapped);
        Api().glMapBufferRange = map;
    }

    // More bytes than the write was given are refused; the mapping is still closed.
    void* pointer = m_Device->BeginBufferWrite(dynamic, 32, 16);
    ASSERT_NE(pointer, nullptr);
    // The write was opened for 16 bytes, so 17 is one too many.
    m_Device->EndBufferWrite(dynamic, 17);
    EXPECT_TRUE(log.Contains("EndBufferWrite of 17 bytes"));
    EXPECT_FALSE(GL(dynamic).m_Mapped);
    GetGpuCapabilities().gles.hasMapBufferRange = false;
    // From offset 48 with size 0 the write covers the last 16 bytes. Ending it with 20 must upload
    // nothing at all, not a shortened piece, and the counter on glBufferSubData checks that.
    ASSERT_NE(m_Device->BeginBufferWrite(dynamic, 48, 0), nullptr);
    GLCallCounter<&GLApiWrapper::glBufferSubData> uploads(Api());
    m_Device->EndBufferWrite(dynamic, 20);
    EXPECT_EQ(uploads.Count(), 0);
}

TEST_F(GLBufferDeviceTest, WritesPairBeginWithEnd)
{
    GfxBuffer* buffer = MakeBuffer(0x01, 2, 64);
    uint8_t* pointer = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 0, 32));
    ASSERT_NE(pointer, nullptr);
    LogCapture log;
    // The two ranges, 0 to 32 and 32 to 64, do not overlap, yet the second is refused: a buffer
    // takes one open write at a time, because GL maps a buffer once at a time.
    EXPECT_EQ(m_Device->BeginBufferWrite(buffer, 32, 32), nullptr);
    EXPECT_TRUE(log.Contains("while a write of it is open"));
    // An end without its begin writes and counts nothing.
    GfxBuffer* idle = MakeBuffer(0x01, 1, 64);
    // The counters start from zero here so that the uploads checked below can come from the two
    // unmatched ends alone.
    m_Device->GetFrameStats().ResetFrame();
    m_Device->BeginFrameStats();
    m_Device->EndBufferWrite(idle, 0);
    m_Device->EndBufferWrite(idle, 16);
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().m_VertexBufferUploads, 0);
    EXPECT_EQ(log.CountContaining("no write of it is open"), 2u);
    // The refused second begin must leave the first write as it was, so its pointer is still good
    // and its end still works.
    std::memset(pointer, 0x5A, 32);
    m_Device->EndBufferWrite(buffer, 32);
    EXPECT_FALSE(GL(buffer).m_Mapped);
    // GL refuses to map a buffer that is already mapped, so getting a pointer here also proves
    // that the write's own mapping was closed.
    const uint8_t* contents = static_cast<const uint8_t*>(GL(buffer).m_Buffer->Map(0, 32, GL_MAP_READ_BIT));
    ASSERT_NE(contents, nullptr) << "the first mapping was closed";
    EXPECT_EQ(contents[0], 0x5A);
    EXPECT_EQ(contents[31], 0x5A);
    GL(buffer).m_Buffer->Unmap();
}

TEST_F(GLBufferDeviceTest, ABufferDeletedDuringAWriteGoesBackToThePoolUnmapped)
{
    GfxBuffer* buffer = MakeBuffer(0x01, 1, 256);
    ASSERT_NE(m_Device->BeginBufferWrite(buffer, 0, 0), nullptr);
    // Kept before the deletion, because the GfxBuffer is gone afterwards while the GL buffer
    // behind it lives on in the pool.
    DataBufferGLES* data = GL(buffer).m_Buffer;
    m_Device->DeleteBuffer(buffer);
    // The buffer was the last one made, so it is at the back of the list. Leaving it there would
    // have TearDown delete it again.
    m_Buffers.pop_back();
    // The pooled buffer is handed out again: a mapping left open would make GL refuse the next one.
    DataBufferGLES* again = GetBufferManagerGLES().AcquireBuffer(256, kDataBufferDynamicVertex, false);
    // The same size and kind must give back the very same object; otherwise the mapping below
    // would say nothing about the deleted buffer.
    ASSERT_EQ(again, data);
    EXPECT_NE(again->Map(0, 256, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT), nullptr);
    again->Unmap();
    // Taken straight from the manager and so not in m_Buffers: the test has to hand it back
    // itself.
    again->Release();
}

TEST_F(GLBufferDeviceTest, ABufferWrittenAfterAContextLossTakesALiveGLBuffer)
{
    GfxBuffer* buffer = MakeBuffer(0x01, 1, 64);
    ASSERT_NE(m_Device->BeginBufferWrite(buffer, 0, 0), nullptr);
    m_Device->EndBufferWrite(buffer, 64);
    const uint32_t deadName = GL(buffer).GetGLName();
    // Stands in for the context loss: the manager drops its buffers without deleting their GL
    // names, and the GfxBuffer is left holding a stale one that its next write has to replace.
    GetBufferManagerGLES().ForgetAllBuffers();
    uint8_t* pointer = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 0, 0));
    ASSERT_NE(pointer, nullptr);
    std::memset(pointer, 7, 64);
    m_Device->EndBufferWrite(buffer, 64);
    // The old name still exists in this context, so GL cannot hand it out again, and a different
    // name proves that a new GL buffer was made.
    EXPECT_NE(GL(buffer).GetGLName(), deadName);
    EXPECT_FALSE(GL(buffer).m_Buffer->IsStale());
    // The context did not really go: the test deletes what the manager let go of.
    GLuint name = deadName;
    Api().glDeleteBuffers(1, &name);
}

TEST_F(GLBufferDeviceTest, ADynamicBufferTheGPUStillUsesGetsAnotherGLBufferFromThePool)
{
    // Without fences, whether a buffer counts as busy does not depend on how quickly the GPU
    // happens to finish, which keeps the outcome the same on every run.
    GetGpuCapabilities().gles.hasFenceSync = false;
    BufferManagerGLES& manager = GetBufferManagerGLES();
    // A pooled buffer of the kind, idle: the one the replacement must come from.
    DataBufferGLES* spare = manager.AcquireBuffer(256, kDataBufferDynamicVertex, false);
    // Never used by the GPU, so releasing it puts it straight into the pool instead of among the
    // buffers waiting for the GPU.
    spare->Release();
    ASSERT_EQ(manager.GetPooledCount(kDataBufferDynamicVertex), 1u);

    GfxBuffer* buffer = MakeBuffer(0x01, 1, 256);
    DataBufferGLES* first = GL(buffer).m_Buffer;
    EXPECT_EQ(first, spare) << "construction already takes the pooled buffer";
    ASSERT_NE(m_Device->BeginBufferWrite(buffer, 0, 0), nullptr);
    m_Device->EndBufferWrite(buffer, 256);
    // Not yet used by the GPU: written in place.
    ASSERT_NE(m_Device->BeginBufferWrite(buffer, 0, 0), nullptr);
    m_Device->EndBufferWrite(buffer, 256);
    EXPECT_EQ(GL(buffer).m_Buffer, first);

    // The pool is empty at this point, because the first buffer is held by the GfxBuffer, so this
    // acquire makes a new one. Releasing it leaves exactly one idle buffer for the replacement to
    // take.
    DataBufferGLES* second = manager.AcquireBuffer(256, kDataBufferDynamicVertex, false);
    second->Release();
    // Marks the buffer as read by the GPU without a real draw. The next write covers the whole
    // buffer, so it can move to other storage and need not wait.
    first->RecordUse();
    ASSERT_NE(m_Device->BeginBufferWrite(buffer, 0, 0), nullptr);
    m_Device->EndBufferWrite(buffer, 256);
    EXPECT_EQ(GL(buffer).m_Buffer, second);
    EXPECT_EQ(manager.GetPendingCount(), 1u) << "the busy one waits for the GPU";
    // The one pooled buffer was taken as the replacement, so the pool is empty and the old buffer
    // sits in the pending list.
    EXPECT_EQ(manager.GetPooledCount(kDataBufferDynamicVertex), 0u);
}

TEST_F(GLBufferDeviceTest, AStreamBufferAppendsInPlaceAtAnOffsetAndStartsFreshStorageAtZero)
{
    // Busy must not depend on GPU speed here either, since the last write expects the recorded use
    // still to count.
    GetGpuCapabilities().gles.hasFenceSync = false;
    GfxBuffer* buffer = MakeBuffer(0x01, 2, 128);
    auto write = [&](size_t offset, size_t size, uint8_t value) {
        uint8_t* pointer = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, offset, size));
        // In a lambda this assertion leaves just the lambda; the test body goes on and meets the
        // missing data in the checks below.
        ASSERT_NE(pointer, nullptr);
        std::memset(pointer, value, size);
        m_Device->EndBufferWrite(buffer, size);
    };
    write(0, 32, 1);
    DataBufferGLES* first = GL(buffer).m_Buffer;
    first->RecordUse();
    // Bytes 32 to 64 follow what the first write filled. The GPU may be reading bytes 0 to 32, but
    // the append does not touch them, so it can go into the same GL buffer.
    write(32, 32, 2);
    EXPECT_EQ(GL(buffer).m_Buffer, first) << "an append never waits and never orphans";
    // Byte 0 comes from the first write and byte 63 from the second, so both survive in one
    // buffer.
    const uint8_t* contents = static_cast<const uint8_t*>(first->Map(0, 64, GL_MAP_READ_BIT));
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents[0], 1);
    EXPECT_EQ(contents[63], 2);
    first->Unmap();
    write(0, 16, 3);
    EXPECT_NE(GL(buffer).m_Buffer, first) << "the start of a new round gets storage the GPU is not reading";
}

// [SECTION] Vertex attribute binding

TEST_F(GLBufferDeviceTest, ChannelsTakeDenseLocationsAndUnusedAttributesAreDisabled)
{
    // The temporary vector lives until the end of this statement, which is long enough because the
    // initial data is read during creation.
    GfxBuffer* buffer = MakeBuffer(0x01, 0, 4096, std::vector<uint8_t>(4096).data());
    // Channels 0, 3 and 7 match the bits of the mask 0b10001001 and become locations 0, 1 and 2.
    // Their offsets 0, 12 and 20 pack 3, 2 and 4 floats into the stride of 36 bytes.
    VertexChannelLayout layout = {};
    layout.channels[0] = {0, 0, kFloat32, 3};
    layout.channels[3] = {0, 12, kFloat32, 2};
    layout.channels[7] = {0, 20, kFloat32, 4};
    const VertexStreamSource stream = {buffer, 36};
    // Something enabled beforehand that the draw does not use.
    Api().SetVertexAttribPointer(5, GL(buffer).GetGLName(), kFloat32, 2, 8, 0);
    // The numbers after the stream are the first vertex, 2, the stream count, 1, and the vertex
    // count for default streams, 0, which asks for none.
    BindVertexAttributes(Api(), *m_Device, 0b10001001, layout, &stream, 2, 1, 0);
    const GLint name = GLint(GL(buffer).GetGLName());
    for (uint32_t location = 0; location < 3; ++location)
    {
        EXPECT_EQ(AttribEnabled(location), GL_TRUE) << location;
        EXPECT_EQ(AttribBuffer(location), name) << location;
    }
    // Covers location 5 as well, which was enabled by hand above, so attributes left over from an
    // earlier draw are switched off.
    for (uint32_t location = 3; location < 15; ++location)
        EXPECT_EQ(AttribEnabled(location), GL_FALSE) << location;
    // Traced: channel 7 has location 2 and offset 20, so starting at vertex 2 gives 2 * 36 + 20 =
    // 92.
    EXPECT_EQ(Api().m_VertexAttribs[2].offset, 2u * 36 + 20) << "first vertex times stride plus the channel's offset";
    EXPECT_EQ(AttribStride(2), 36);
}

TEST_F(GLBufferDeviceTest, AChannelTheMeshLacksReadsTheDefaultStreamOrKeepsOnlyItsLocation)
{
    GfxBuffer* buffer = MakeBuffer(0x01, 0, 4096, std::vector<uint8_t>(4096).data());
    VertexChannelLayout layout = {};
    layout.channels[0] = {0, 0, kFloat32, 3};
    layout.channels[1] = {1, 0, kFloat32, 3}; // stream 1 = the stream count: the default stream
    layout.channels[3] = {0, 12, kFloat32, 2};
    const VertexStreamSource stream = {buffer, 20};
    // The last argument asks for default streams of at least 4 vertices, so the missing channel 1
    // gets a buffer of default values.
    BindVertexAttributes(Api(), *m_Device, 0b1011, layout, &stream, 0, 1, 4);
    uint32_t defaultStride = 0;
    // Asks for the same kind and count as the bind did, so it returns the buffer that location 1
    // should now name and fills in its stride.
    GfxBuffer* normals = m_Device->GetDefaultVertexBuffer(kDefaultVertexBufferNormalTangent, 4, defaultStride);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(AttribEnabled(1), GL_TRUE);
    EXPECT_EQ(AttribBuffer(1), GLint(GL(normals).GetGLName()));
    EXPECT_EQ(AttribStride(1), GLint(defaultStride));

    // With a count of 0, channel 1 is left without a buffer. It still takes up location 1, since
    // otherwise the texture coordinate would slide down to the location where the shader expects
    // the normal.
    BindVertexAttributes(Api(), *m_Device, 0b1011, layout, &stream, 0, 1, 0);
    EXPECT_EQ(AttribEnabled(1), GL_FALSE) << "no default streams: nothing for the normal";
    EXPECT_EQ(AttribEnabled(2), GL_TRUE) << "the texture coordinate keeps location 2";
    EXPECT_EQ(AttribBuffer(2), GLint(GL(buffer).GetGLName()));
}

TEST_F(GLBufferDeviceTest, SurplusChannelsAreReportedAndLocationZeroIsNeverDisabled)
{
    GfxBuffer* buffer = MakeBuffer(0x01, 0, 4096, std::vector<uint8_t>(4096).data());
    VertexChannelLayout layout = {};
    layout.channels[0] = {0, 0, kFloat32, 3};
    layout.channels[1] = {0, 12, kFloat32, 3};
    layout.channels[2] = {0, 24, kUNorm8, 4};
    const VertexStreamSource stream = {buffer, 28};
    // Room for two attributes while the mask names three channels: the first two are bound, and
    // the third is reported and left out.
    GetGpuCapabilities().gles.maxVertexAttribs = 2;
    {
        ConsoleCapture console;
        BindVertexAttributes(Api(), *m_Device, 0b111, layout, &stream, 0, 1, 0);
        EXPECT_NE(console.Text().find("OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 2)."), std::string::npos);
    }
    // Raised again so that the bind below is limited by its streams and not by the attribute
    // count.
    GetGpuCapabilities().gles.maxVertexAttribs = 15;
    EXPECT_EQ(AttribEnabled(2), GL_FALSE);
    layout.channels[0] = {5, 0, kFloat32, 3}; // a stream beyond the draw's: no buffer
    BindVertexAttributes(Api(), *m_Device, 0b111, layout, &stream, 0, 1, 0);
    // Channel 0 has no buffer this time, yet its location stays enabled from the bind before; any
    // other location would be switched off.
    EXPECT_EQ(AttribEnabled(0), GL_TRUE);
    EXPECT_EQ(AttribEnabled(1), GL_TRUE);
}

// [SECTION] Draws and statistics

struct PrimitiveCase
{
    int32_t topology;
    // The vertices of a direct draw or the indices of an indexed one.
    int64_t count;
    int64_t primitives;
};

TEST(GfxDeviceGLESPrimitiveCount, EachTopologyCountsItsPrimitives)
{
    // Incomplete primitives are dropped: 7 vertices make 7 / 3 = 2 triangles and 5 make 2 lines.
    // Strips lose their lead-in, so 5 make 3 triangles, but a count too short gives 0 and never a
    // negative number. Quads count as two triangles each: 6 vertices hold one whole quad, hence 2,
    // and 8 hold two, hence 4.
    const PrimitiveCase cases[] = {{kTriangles, 7, 2}, {kTriangleStrip, 5, 3}, {kTriangleStrip, 1, 0}, {kQuads, 6, 2},
        {kQuads, 8, 4}, {kLines, 5, 2}, {kLineStrip, 2, 1}, {kLineStrip, 0, 0}, {kPoints, 9, 9}, {6, 9, 0}, {-1, 9, 0}};
    for (const PrimitiveCase& c : cases)
        EXPECT_EQ(GfxDeviceGLES::CountDrawPrimitives(c.topology, c.count), c.primitives) << c.topology << " of " << c.count;
}

TEST_F(GLBufferDeviceTest, IndexedAndDirectDrawsFromBuffersReachThePixelsAndCountTheirStatistics)
{
    UseAttributeProgram();
    const ColoredTriangles triangles = MakeRedThenColoredTriangles(0, 255, 0);
    GfxBuffer* vertexBuffer = triangles.vertexBuffer;
    GfxBuffer* indexBuffer = triangles.indexBuffer;
    VertexDeclaration* declaration = triangles.declaration;
    const VertexStreamSource stream = triangles.stream;

    DrawBuffersRange direct;
    direct.m_Topology = kTriangles;
    // Vertex 3 is the first of the second triangle, so green shows that the offset was applied;
    // ignoring it would give red.
    direct.m_FirstVertex = 3;
    direct.m_VertexCount = 3;
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawBuffers(nullptr, &stream, 1, &direct, 1, declaration, 0b101); }), 0xFF00FF00u);

    DrawBuffersRange indexed;
    indexed.m_Topology = kTriangles;
    indexed.m_IndexCount = 3;
    indexed.m_VertexCount = 3;
    // The indices stay 0, 1, 2 and the base vertex is added to each, so vertices 3 to 5 are read
    // and the pixel is green. With the base back at 0 the same indices give red.
    indexed.m_BaseVertex = 3;
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawBuffers(indexBuffer, &stream, 1, &indexed, 1, declaration, 0b101); }), 0xFF00FF00u);
    indexed.m_BaseVertex = 0;
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawBuffers(indexBuffer, &stream, 1, &indexed, 1, declaration, 0b101); }), 0xFF0000FFu);

    // Three ranges in one call: one draw call, three batches; instance count 0 is one instance.
    m_Device->GetFrameStats().ResetFrame();
    m_Device->BeginFrameStats();
    DrawBuffersRange ranges[3] = {indexed, indexed, direct};
    // Four instances of one triangle count as 4 triangles and 12 vertices. With one triangle and 3
    // vertices for each of the other two ranges, the totals are 6 and 18.
    ranges[1].m_InstanceCount = 4;
    m_Device->DrawBuffers(indexBuffer, &stream, 1, ranges, 2, declaration, 0b101);
    m_Device->DrawBuffers(nullptr, &stream, 1, &ranges[2], 1, declaration, 0b101);
    const GfxDeviceStatCounters& counters = m_Device->GetFrameStats().GetCounters();
    EXPECT_EQ(counters.m_DrawCalls, 2);
    EXPECT_EQ(counters.m_Batches, 3);
    EXPECT_EQ(counters.m_Triangles, 1 + 4 + 1);
    EXPECT_EQ(counters.m_Vertices, 3 + 12 + 3);
    // Each buffer drawn from is stamped with the current frame, which is how a later write knows
    // that the GPU may still be reading it.
    EXPECT_EQ(GL(vertexBuffer).m_Buffer->GetUseFrame(), GetBufferManagerGLES().GetCurrentFrame());
    EXPECT_EQ(GL(indexBuffer).m_Buffer->GetUseFrame(), GetBufferManagerGLES().GetCurrentFrame());

    // Nothing to draw from: no GL call.
    GLCallCounter<&GLApiWrapper::glDrawArrays> draws(Api());
    // A draw without a declaration and an indexed draw without an index buffer are dropped
    // quietly.
    m_Device->DrawBuffers(nullptr, &stream, 1, &direct, 1, nullptr, 0b101);
    m_Device->DrawNullGeometryIndexed(kTriangles, nullptr, 3, 1, 0);
    EXPECT_EQ(draws.Count(), 0);
}

// The player's frame: its statistics reset comes first (this device presents deferred), the
// performance reports read the counts early in the frame, the render draws later. The reader gets
// the frame rendered last, which the reset kept, and the draws are counted without anyone else
// starting the collection.
TEST_F(GLBufferDeviceTest, ThePlayerLoopsResetKeepsEachRenderedFramesDrawCountsForTheNextFramesReader)
{
    UseAttributeProgram();
    const ColoredTriangles triangles = MakeRedThenColoredTriangles(0, 255, 0);
    DrawBuffersRange ranges[2];
    for (DrawBuffersRange& range : ranges)
    {
        range.m_Topology = kTriangles;
        range.m_IndexCount = 3;
        range.m_VertexCount = 3;
    }
    GfxDeviceFrameServices services;
    // The loop functions find the frame services and the device through these globals. Both are
    // put back at the end, since the services object is local to this test.
    SetFrameDeviceServices(&services);
    GfxDevice* const previous = GetGfxDevice();
    SetThreadGfxDevice(m_Device);
    ASSERT_EQ(services.GetPresentMode(), 0);

    // Draw calls per frame; each call draws two ranges, so twice as many batches.
    const int32_t calls[] = {2, 0, 3, 1};
    // Each entry is what a frame's reader sees, which is the frame before it: calls of 2, 0, 3, 1
    // read back as a leading {0, 0}, then {2, 4}, {0, 0}, {3, 6}, and {1, 2} once the extra reset
    // after the loop has saved the last frame.
    std::vector<std::pair<int32_t, int32_t>> read;
    for (int32_t frameCalls : calls)
    {
        PlayerLoopFrameStatsEarly();
        // Read after the early reset and before this frame's draws, the point in the frame where a
        // performance report would look.
        const GfxDeviceStatCounters& kept = m_Device->GetSavedFrameStats().GetCounters();
        read.emplace_back(kept.m_DrawCalls, kept.m_Batches);
        for (int32_t call = 0; call < frameCalls; ++call)
            m_Device->DrawBuffers(triangles.indexBuffer, &triangles.stream, 1, ranges, 2, triangles.declaration, 0b101);
        PlayerLoopFrameStatsLate();
    }
    PlayerLoopFrameStatsEarly();
    read.emplace_back(m_Device->GetSavedFrameStats().GetCounters().m_DrawCalls, m_Device->GetSavedFrameStats().GetCounters().m_Batches);
    EXPECT_EQ(read, (std::vector<std::pair<int32_t, int32_t>> {{0, 0}, {2, 4}, {0, 0}, {3, 6}, {1, 2}}));
    EXPECT_TRUE(m_Device->GetFrameStats().IsTiming()) << "the next frame is collected";

    SetThreadGfxDevice(previous);
    SetFrameDeviceServices(nullptr);
}

// The uniform buffer a draw reads is the one its preparation made current: a change while the GPU
// may still read it goes to a fresh buffer, and that buffer is in use once it has been drawn with.
TEST_F(GLBufferDeviceTest, ADrawMarksTheUniformBufferItReadsInUseAfterItsPreparationRenamedIt)
{
    UseAttributeProgram();
    const ColoredTriangles triangles = MakeRedThenColoredTriangles(0, 255, 0);
    DrawBuffersRange range;
    range.m_Topology = kTriangles;
    range.m_VertexCount = 3;
    // Reached through the device's const state because the test plays the part of the code that
    // sets shader constants.
    ConstantBufferManagerGLES& buffers = const_cast<DeviceStateGLES&>(m_Device->GetState()).m_ConstantBuffers;
    const int32_t slot = buffers.FindOrCreate(91, 64, nullptr);
    // Looking up the same name and size must give the same slot. This also ties the buffer to
    // binding point 3, which the query at the end reads back.
    ASSERT_EQ(slot, buffers.FindAndSetBindPoint(91, 3, 64));

    m_Device->DrawBuffers(nullptr, &triangles.stream, 1, &range, 1, triangles.declaration, 0b101);
    DataBufferGLES* first = buffers.GetRecord(slot).m_Buffer;
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->IsInFlight()) << "the first draw read it";

    const float changed[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // The first draw has the old buffer in flight, so the new values must not be written into it.
    // The buffer is exchanged while the second draw is prepared, and the draw has to mark the new
    // one as used, not the one that was current before.
    buffers.SetData(slot, 0, changed, sizeof(changed));
    m_Device->DrawBuffers(nullptr, &triangles.stream, 1, &range, 1, triangles.declaration, 0b101);
    DataBufferGLES* second = buffers.GetRecord(slot).m_Buffer;
    EXPECT_NE(first, second) << "the first is still read by the GPU";
    EXPECT_TRUE(second->IsInFlight()) << "the second draw read the renamed buffer";
    GLint bound = 0;
    // Asks GL which buffer sits at binding point 3, so renaming is shown to reach the binding and
    // not just the manager's record.
    Api().glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(GLint(second->GetName()), bound);
}

TEST_F(GLBufferDeviceTest, ADefaultStreamCoversTheVerticesADrawReadsPastItsBaseVertex)
{
    UseAttributeProgram();
    // Positions only: the colour comes from the default (white) stream. The mesh's second
    // triangle is drawn with base vertex 3, so the draw reads default elements 3 to 5.
    struct Position
    {
        float x, y;
    };
    const Position positions[6] = {{-1, -1}, {-1, 3}, {3, -1}, {-1, -1}, {-1, 3}, {3, -1}};
    const uint16_t indices[3] = {0, 1, 2};
    GfxBuffer* vertexBuffer = MakeBuffer(0x01, 0, sizeof(positions), positions);
    GfxBuffer* indexBuffer = MakeBuffer(0x02, 0, sizeof(indices), indices);
    VertexChannelLayout layout = {};
    layout.channels[0] = {0, 0, kFloat32, 2};
    // Names stream 1 while the draws pass a single stream, so the colour has to come from the
    // default stream.
    layout.channels[2] = {1, 0, kUNorm8, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    const VertexStreamSource stream = {vertexBuffer, sizeof(Position)};
    DrawBuffersRange range;
    range.m_Topology = kTriangles;
    range.m_IndexCount = 3;
    range.m_VertexCount = 3;
    range.m_BaseVertex = 3;
    GLint viewport[4] = {};
    Api().glGetIntegerv(GL_VIEWPORT, viewport);
    // The pixel half-way between the first and the third vertex mixes their colours.
    const int32_t x = viewport[2] - 1;
    for (bool baseVertexDraws : {true, false})
    {
        SCOPED_TRACE(baseVertexDraws ? "base-vertex draws" : "streams bound at the base vertex");
        // The default stream must reach element 5 in both modes: as base 3 plus index 2 in one
        // draw call, or with the streams bound from vertex 3 onwards.
        GetGpuCapabilities().gles.hasBaseVertex = baseVertexDraws;
        EXPECT_EQ(DrawAndRead([&] { m_Device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, 0b101); }, x, 0), 0xFFFFFFFFu);
        uint32_t stride = 0;
        const GfxBuffer* defaults = m_Device->GetDefaultVertexBuffer(kDefaultVertexBufferWhiteColor, 1, stride);
        ASSERT_NE(defaults, nullptr);
        // Asking for a single vertex hands back the buffer the draw already had made larger. It
        // must hold base vertex 3 plus 3 vertices, which is 6 elements.
        EXPECT_GE(defaults->m_Desc.m_Size, 6u * stride);
    }
}

TEST_F(GLBufferDeviceTest, WithoutBaseVertexDrawsTheStreamsAreBoundAgainOnlyWhenTheBaseVertexChanges)
{
    UseAttributeProgram();
    // Without base-vertex draws the device moves the attribute pointers forward by the base vertex
    // instead, so a new base costs a new bind of each channel.
    GetGpuCapabilities().gles.hasBaseVertex = false;
    const ColoredTriangles triangles = MakeRedThenColoredTriangles(0, 0, 255);
    GfxBuffer* indexBuffer = triangles.indexBuffer;
    VertexDeclaration* declaration = triangles.declaration;
    const VertexStreamSource stream = triangles.stream;
    DrawBuffersRange ranges[3];
    for (DrawBuffersRange& range : ranges)
    {
        range.m_Topology = kTriangles;
        range.m_IndexCount = 3;
        range.m_VertexCount = 3;
        range.m_BaseVertex = 3;
    }
    // The bases are now 3, 3, 0. The first two ranges can share one bind, while the third needs
    // its own.
    ranges[2].m_BaseVertex = 0;
    GLCallCounter<&GLApiWrapper::glVertexAttribPointer> pointers(Api());
    m_Device->DrawBuffers(indexBuffer, &stream, 1, ranges, 2, declaration, 0b101);
    EXPECT_EQ(pointers.Count(), 2) << "two channels, bound once for both ranges";
    // The ranges cover the same pixels in turn, so the last one decides the colour. Red shows that
    // the streams were moved back for base 0; a bind left at base 3 would give blue.
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawBuffers(indexBuffer, &stream, 1, ranges, 3, declaration, 0b101); }), 0xFF0000FFu);
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawBuffers(indexBuffer, &stream, 1, ranges, 1, declaration, 0b101); }), 0xFFFF0000u);
}

TEST_F(GLBufferDeviceTest, ARangeWhoseTopologyTheGeometryStageDoesNotTakeIsReportedOnceAndStillDrawn)
{
    UseAttributeProgram();
    const ColoredVertex vertices[3] = {{-1, -1, {255, 0, 0, 255}}, {-1, 3, {255, 0, 0, 255}}, {3, -1, {255, 0, 0, 255}}};
    GfxBuffer* vertexBuffer = MakeBuffer(0x01, 0, sizeof(vertices), vertices);
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(ColoredLayout());
    const VertexStreamSource stream = {vertexBuffer, sizeof(ColoredVertex)};
    // The bound program's record says it has a geometry stage that reads points; the GL program
    // in use stays the test's own.
    GpuProgramGLES geometryProgram;
    geometryProgram.m_HasGeometry = true;
    geometryProgram.m_GeometryInputPrimitive = kPoints;
    // The device's current program record is replaced directly, so the topology check sees a
    // geometry stage although the linked GL program has none.
    ProgramStateGLES& programState = const_cast<DeviceStateGLES&>(m_Device->GetState()).m_ProgramState;
    programState.m_Program = &geometryProgram;
    DrawBuffersRange range;
    range.m_Topology = kTriangles;
    range.m_VertexCount = 3;
    // The message is logged once per process, so an earlier test may have used it up already.
    ClearReportedMessages();
    LogCapture log;
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, 0b101); }), 0xFF0000FFu);
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, 0b101);
    EXPECT_EQ(log.CountContaining("The given primitive topology does not match with the topology expected by the geometry shader"), 1u);
    // Points are what the record's geometry stage reads, so this draw adds no report and the count
    // stays at 1.
    range.m_Topology = kPoints;
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, 0b101);
    EXPECT_EQ(log.CountContaining("topology does not match"), 1u);
    // The record is a local of this test and must not stay reachable from the device, which
    // outlives it until TearDown.
    programState.m_Program = nullptr;
}

TEST_F(GLBufferDeviceTest, ProceduralDrawsUseNoVertexStreams)
{
    UseCornerProgram();
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawNullGeometry(kTriangles, 3, 0); }), 0xFFFF0000u);
    // The numbers after the index buffer are the index count, the instance count and the first
    // index. Starting at 3 reads 0, 1, 2 and covers the view; starting at 0 reads 9, 9, 9, which
    // the shader turns into one corner.
    const uint16_t indices[6] = {9, 9, 9, 0, 1, 2};
    GfxBuffer* indexBuffer = MakeBuffer(0x02, 0, sizeof(indices), indices);
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawNullGeometryIndexed(kTriangles, indexBuffer, 3, 1, 3); }), 0xFFFF0000u);
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawNullGeometryIndexed(kTriangles, indexBuffer, 3, 1, 0); }), 0xFF000000u)
        << "the three first indices name one vertex: nothing is covered";
}

// [SECTION] Indirect draws

TEST_F(GLBufferDeviceTest, ABufferWithComputeAccessIsFoundByItsIdUntilDeletedAndASharedIdKeepsTheFirst)
{
    // The lookups below need compute buffers to have records, so a context without compute ends
    // the test here instead of failing further on with misleading messages.
    ASSERT_NE(GetGpuCapabilities().shaderCaps & kGLComputeFeatureBit, 0u);
    ComputeBufferID id = 0;
    GfxBuffer* first = MakeComputeBuffer(16, nullptr, id);
    ASSERT_NE(GL(first).m_ComputeRecord, nullptr);
    EXPECT_EQ(GL(first).m_ComputeRecord->m_Owner, &GL(first));
    // -1 stands for not bound; 0 is a valid slot and cannot be used for that.
    EXPECT_EQ(GL(first).m_ComputeRecord->m_CounterSlot, -1);
    EXPECT_EQ(GL(first).m_ComputeRecord->m_RandomWriteSlot, -1);
    EXPECT_EQ(m_Device->FindComputeBuffer(id), GL(first).m_ComputeRecord);
    EXPECT_EQ(m_Device->FindComputeBuffer(0), nullptr);
    EXPECT_EQ(GL(MakeBuffer(0x01, 0, 16)).m_ComputeRecord, nullptr) << "a plain vertex buffer has no record";

    // Built by hand and not with MakeComputeBuffer, because that always takes a fresh id. It is
    // not in m_Buffers either, so the test deletes it itself.
    GfxBufferDesc desc;
    desc.m_Size = 16;
    desc.m_Target = 0x04;
    desc.m_Flags = id;
    GfxBuffer* second = m_Device->CreateBuffer(desc, nullptr, 0);
    ASSERT_NE(GL(second).m_ComputeRecord, nullptr);
    EXPECT_EQ(m_Device->FindComputeBuffer(id), GL(first).m_ComputeRecord) << "the id stays with the first buffer";
    m_Device->DeleteBuffer(second);
    EXPECT_EQ(m_Device->FindComputeBuffer(id), GL(first).m_ComputeRecord) << "the second buffer's deletion leaves the first's entry";

    // Deleted while a random-write slot names it: the slot is emptied, another slot stays.
    DeviceStateGLES& state = const_cast<DeviceStateGLES&>(m_Device->GetState());
    // The binding is faked on both sides, the slot in the record and the id in the device's table,
    // to check that deletion clears the matching entry alone.
    GL(first).m_ComputeRecord->m_RandomWriteSlot = 3;
    state.m_RandomWriteBuffers[3] = int32_t(id);
    state.m_RandomWriteBuffers[4] = int32_t(id + 1);
    m_Device->DeleteBuffer(first);
    m_Buffers.erase(std::find(m_Buffers.begin(), m_Buffers.end(), first));
    EXPECT_EQ(m_Device->FindComputeBuffer(id), nullptr);
    EXPECT_EQ(state.m_RandomWriteBuffers[3], 0);
    EXPECT_EQ(state.m_RandomWriteBuffers[4], int32_t(id + 1));
    // Takes the made-up id out again so that no later step looks it up.
    state.m_RandomWriteBuffers[4] = 0;

    // Set at two indices, then deleted: neither index names its id, which the next buffer may get.
    ComputeBufferID twiceId = 0;
    GfxBuffer* twice = MakeComputeBuffer(16, nullptr, twiceId);
    // The record has room for one slot number, but the buffer now stands at two indices. Deletion
    // therefore cannot go by that number alone and has to clear each entry that holds the id.
    m_Device->SetRandomWriteTargetBuffer(1, twiceId);
    m_Device->SetRandomWriteTargetBuffer(2, twiceId);
    m_Device->DeleteBuffer(twice);
    m_Buffers.erase(std::find(m_Buffers.begin(), m_Buffers.end(), twice));
    EXPECT_EQ(state.m_RandomWriteBuffers[1], 0);
    EXPECT_EQ(state.m_RandomWriteBuffers[2], 0);
    m_Device->ClearRandomWriteTargets();
}

TEST_F(GLBufferDeviceTest, IndirectDrawsTakeTheirArgumentsFromTheBufferOfTheirId)
{
    UseAttributeProgram();
    const ColoredTriangles triangles = MakeRedThenColoredTriangles(0, 255, 0);
    GfxBuffer* vertexBuffer = triangles.vertexBuffer;
    GfxBuffer* indexBuffer = triangles.indexBuffer;
    VertexDeclaration* declaration = triangles.declaration;
    const VertexStreamSource stream = triangles.stream;
    // Draw-arrays records {count, instances, first, base instance} at 0 and 16, a draw-elements
    // record {count, instances, first index, base vertex, base instance} at 32.
    const uint32_t arguments[13] = {3, 1, 0, 0, 3, 1, 3, 0, 3, 1, 0, 3, 0};
    ComputeBufferID id = 0;
    GfxBuffer* argumentBuffer = MakeComputeBuffer(sizeof(arguments), arguments, id);

    // Draws from the vertex buffer with the record at the given byte offset. Offset 0 starts at
    // vertex 0 and gives red, offset 16 starts at vertex 3 and gives green.
    auto drawArrays = [&](uint32_t offset) { m_Device->DrawBuffersIndirect(nullptr, &stream, 1, kTriangles, id, offset, declaration, 0b101); };
    EXPECT_EQ(DrawAndRead([&] { drawArrays(0); }), 0xFF0000FFu);
    EXPECT_EQ(DrawAndRead([&] { drawArrays(16); }), 0xFF00FF00u);
    EXPECT_EQ(DrawAndRead([&] {
        m_Device->DrawBuffersIndirect(indexBuffer, &stream, 1, kTriangles, id, 32, declaration, 0b101);
    }), 0xFF00FF00u) << "the record's base vertex applies";
    // Arguments a kernel wrote wait for the command barrier, which only the indirect draw's own
    // barriers hold: the mask is the draw mask again after it.
    ComputeBufferGLES* record = m_Device->FindComputeBuffer(id);
    // Pretends that a kernel wrote the buffer after the last barrier by giving the write a serial
    // one above the current command. The next indirect draw must then issue one barrier before GL
    // reads the arguments.
    record->m_LastWrite = m_Device->GetState().m_CommandSerial + 1;
    {
        GLCallCounter<&GLApiWrapper::glMemoryBarrier> barriers(Api());
        EXPECT_EQ(DrawAndRead([&] { drawArrays(0); }), 0xFF0000FFu);
        EXPECT_EQ(barriers.Count(), 1);
    }
    EXPECT_EQ(m_Device->GetState().m_PendingBarriers & 0x40u, 0u);
    EXPECT_GT(m_Device->GetState().m_BarrierSerials[5], 0u);
    EXPECT_EQ(m_Device->GetState().m_BarrierMask, 0x3C2Fu);
    const uint32_t frame = GetBufferManagerGLES().GetCurrentFrame();
    EXPECT_EQ(GL(argumentBuffer).m_Buffer->GetUseFrame(), frame) << "the GPU reads the arguments";
    EXPECT_EQ(GL(indexBuffer).m_Buffer->GetUseFrame(), frame);
    EXPECT_EQ(GL(vertexBuffer).m_Buffer->GetUseFrame(), frame);

    // Nothing to draw from: an unknown id, an id of 0, a record past the end or unaligned; no
    // declaration sets the mask but draws nothing.
    m_Device->GetFrameStats().ResetFrame();
    m_Device->BeginFrameStats();
    LogCapture log;
    GLCallCounter<&GLApiWrapper::glDrawArraysIndirect> arrays(Api());
    GLCallCounter<&GLApiWrapper::glDrawElementsIndirect> elements(Api());
    // The argument buffer holds 13 * 4 = 52 bytes. A draw-arrays record at 40 would end at 56 and
    // a draw-elements record at 36 also at 56, both past the end, while offset 2 is not a multiple
    // of 4.
    EXPECT_EQ(DrawAndRead([&] {
        m_Device->DrawBuffersIndirect(nullptr, &stream, 1, kTriangles, id + 1000, 0, declaration, 0b101);
        m_Device->DrawBuffersIndirect(nullptr, &stream, 1, kTriangles, 0, 0, declaration, 0b101);
        drawArrays(40);
        drawArrays(2);
        m_Device->DrawBuffersIndirect(indexBuffer, &stream, 1, kTriangles, id, 36, declaration, 0b101);
        m_Device->DrawBuffersIndirect(nullptr, &stream, 1, kTriangles, id, 0, nullptr, 0b101);
    }), 0xFF000000u);
    EXPECT_EQ(arrays.Count(), 0);
    EXPECT_EQ(elements.Count(), 0);
    // The three bad offsets are reported. The unknown id, the id 0 and the missing declaration are
    // passed over without this message.
    EXPECT_EQ(log.CountContaining("indirect draw arguments"), 3u);
    EXPECT_EQ(m_Device->GetFrameStats().GetCounters().m_DrawCalls, 0) << "indirect draws count no statistics";
}

TEST_F(GLBufferDeviceTest, IndirectProceduralDrawsTakeTheirArgumentsFromTheBufferOfTheirId)
{
    UseCornerProgram();
    const uint16_t indices[6] = {9, 9, 9, 0, 1, 2};
    GfxBuffer* indexBuffer = MakeBuffer(0x02, 0, sizeof(indices), indices);
    // Draw-arrays {3, 1, 0, 0}; draw-elements {3, 1, first index 3, 0, 0} and the same from index 0.
    const uint32_t arguments[14] = {3, 1, 0, 0, 3, 1, 3, 0, 0, 3, 1, 0, 0, 0};
    ComputeBufferID id = 0;
    GfxBuffer* argumentBuffer = MakeComputeBuffer(sizeof(arguments), arguments, id);
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawNullGeometryIndirect(kTriangles, id, 0); }), 0xFFFF0000u);
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawNullGeometryIndexedIndirect(kTriangles, indexBuffer, id, 16); }), 0xFFFF0000u);
    // The record at 36 is 20 bytes long and ends exactly at the buffer's 56 bytes, so it is
    // accepted: the black pixel comes from its repeated index and not from a refused draw.
    EXPECT_EQ(DrawAndRead([&] { m_Device->DrawNullGeometryIndexedIndirect(kTriangles, indexBuffer, id, 36); }), 0xFF000000u)
        << "the three first indices name one vertex: nothing is covered";
    EXPECT_EQ(GL(argumentBuffer).m_Buffer->GetUseFrame(), GetBufferManagerGLES().GetCurrentFrame());

    LogCapture log;
    GLCallCounter<&GLApiWrapper::glDrawArraysIndirect> arrays(Api());
    GLCallCounter<&GLApiWrapper::glDrawElementsIndirect> elements(Api());
    m_Device->DrawNullGeometryIndirect(kTriangles, id + 1000, 0);
    // 48 + 16 is 64, past the 56 bytes, and the indexed record at 40 would end at 60. These two
    // are the reported ones; the unknown id and the missing index buffer draw nothing and log
    // nothing about arguments.
    m_Device->DrawNullGeometryIndirect(kTriangles, id, 48);
    m_Device->DrawNullGeometryIndexedIndirect(kTriangles, nullptr, id, 16);
    m_Device->DrawNullGeometryIndexedIndirect(kTriangles, indexBuffer, id, 40);
    EXPECT_EQ(arrays.Count(), 0);
    EXPECT_EQ(elements.Count(), 0);
    EXPECT_EQ(log.CountContaining("indirect draw arguments"), 2u);
}

// [SECTION] The dynamic vertex buffer

TEST_F(GLBufferDeviceTest, TransientChunksArePackedIntoPowerOfTwoBuffersAndDrawn)
{
    UseAttributeProgram();
    TransientGeometryBuffer* transient = m_Device->CreateDynamicVBO();
    std::unique_ptr<TransientGeometryBuffer> owner(transient);
    // The device returns the interface; the packing mode and the buffer counts can be seen through
    // the pooled type alone.
    auto* pooled = dynamic_cast<PooledTransientGeometryBuffer*>(transient);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->GetMode(), PooledTransientGeometryBuffer::kModePacked) << "core contexts map ranges for updates";
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(ColoredLayout());

    // One full round: ask for room for 3 vertices and perhaps 3 indices, fill the memory, then
    // release the chunk with the counts really used. The pointers in the chunk are valid until the
    // release, and drawing comes after it.
    auto writeTriangle = [&](TransientGeometryChunk& chunk, uint8_t red, uint8_t green, bool indexed) {
        ASSERT_TRUE(transient->GetChunk(sizeof(ColoredVertex), 3, indexed ? 3 : 0, kTriangles, chunk));
        ColoredVertex* out = static_cast<ColoredVertex*>(chunk.m_Vertices);
        const float corners[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
        for (int i = 0; i < 3; ++i)
            out[i] = {corners[i][0], corners[i][1], {red, green, 0, 255}};
        if (indexed)
            for (uint16_t i = 0; i < 3; ++i)
                chunk.m_Indices[i] = i;
        transient->ReleaseChunk(chunk, 3, indexed ? 3 : 0);
    };
    TransientGeometryChunk first, second;
    writeTriangle(first, 255, 0, true);
    writeTriangle(second, 0, 255, false);
    ASSERT_EQ(pooled->GetVertexBufferCount(), 1u);
    ASSERT_EQ(pooled->GetIndexBufferCount(), 1u);
    // One small chunk already brings a whole buffer, 0x100000 bytes for vertices and 0x10000 for
    // indices, which the following chunks then share.
    EXPECT_EQ(GL(pooled->GetVertexBuffer(0)).GetSize(), 0x100000u);
    EXPECT_EQ(GL(pooled->GetIndexBuffer(0)).GetSize(), 0x10000u);
    TransientGeometryChunkRecord* secondRecord = transient->GetChunkRecord(second, false);
    ASSERT_NE(secondRecord, nullptr);
    // The first chunk took 3 vertices of 12 bytes, so the second starts at byte 36.
    EXPECT_EQ(secondRecord->m_VertexByteOffset, int32_t(3 * sizeof(ColoredVertex))) << "appended after the first chunk";
    EXPECT_EQ(DrawAndRead([&] { transient->DrawChunk(first, 0b101, 0b101, declaration, nullptr, 0); }), 0xFF0000FFu);
    EXPECT_EQ(DrawAndRead([&] { transient->DrawChunk(second, 0b101, 0b101, declaration, nullptr, 0); }), 0xFF00FF00u);
    // Drawn, so in flight: the next frame's first chunk starts fresh storage instead of waiting.
    GetGpuCapabilities().gles.hasFenceSync = false;
    // The name is noted before the frame advances. The GfxBuffer object stays the same across
    // frames, so a changed GL name is what shows the fresh storage.
    const uint32_t usedName = GL(pooled->GetVertexBuffer(0)).GetGLName();
    transient->AdvanceFrame(AdvanceMainThreadFrame());
    TransientGeometryChunk next;
    writeTriangle(next, 255, 255, false);
    EXPECT_NE(GL(pooled->GetVertexBuffer(0)).GetGLName(), usedName);
    EXPECT_EQ(pooled->GetVertexBufferCount(), 1u) << "the next frame reuses the buffer";
    EXPECT_EQ(DrawAndRead([&] { transient->DrawChunk(next, 0b101, 0b101, declaration, nullptr, 0); }), 0xFF00FFFFu);
    // A chunk that does not fit what is left moves on to a new buffer of the next power of two;
    // the chunks already written keep the buffer they were written to.
    TransientGeometryChunk large;
    // 0x180000 bytes are 131072 vertices of 12 bytes. That is more than one 0x100000 buffer can
    // hold, so the size is rounded up to 0x200000 and a second buffer is made.
    ASSERT_TRUE(transient->GetChunk(sizeof(ColoredVertex), 0x180000 / sizeof(ColoredVertex), 0, kTriangles, large));
    transient->ReleaseChunk(large, 0, 0);
    ASSERT_EQ(pooled->GetVertexBufferCount(), 2u);
    EXPECT_EQ(GL(pooled->GetVertexBuffer(1)).GetSize(), 0x200000u);
    // Yellow again: making the second buffer must not move or overwrite the chunk that is still in
    // the first.
    EXPECT_EQ(DrawAndRead([&] { transient->DrawChunk(next, 0b101, 0b101, declaration, nullptr, 0); }), 0xFF00FFFFu);
    owner.reset();
}

// A renderer may open a second chunk before it releases the first. GL maps a buffer once at a
// time, so the second chunk's memory must come from another buffer than the open first one.
TEST_F(GLBufferDeviceTest, TwoOpenTransientChunksAreBothGrantedAndDrawn)
{
    UseAttributeProgram();
    std::unique_ptr<TransientGeometryBuffer> transient(m_Device->CreateDynamicVBO());
    auto* pooled = dynamic_cast<PooledTransientGeometryBuffer*>(transient.get());
    ASSERT_NE(pooled, nullptr);
    ASSERT_EQ(pooled->GetMode(), PooledTransientGeometryBuffer::kModePacked);
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(ColoredLayout());
    const float corners[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
    LogCapture log;
    TransientGeometryChunk chunks[2];
    const uint8_t colours[2][3] = {{255, 0, 0}, {0, 0, 255}};
    // Both chunks are opened before either is written, so two mappings exist side by side.
    for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(transient->GetChunk(sizeof(ColoredVertex), 3, 3, kTriangles, chunks[c])) << "chunk " << c;
    // The chunks are released in the opposite order to their opening, so neither release may
    // depend on being the last one opened.
    for (int c = 1; c >= 0; --c)
    {
        ColoredVertex* out = static_cast<ColoredVertex*>(chunks[c].m_Vertices);
        for (int i = 0; i < 3; ++i)
        {
            out[i] = {corners[i][0], corners[i][1], {colours[c][0], colours[c][1], colours[c][2], 255}};
            chunks[c].m_Indices[i] = uint16_t(i);
        }
        transient->ReleaseChunk(chunks[c], 3, 3);
    }
    // A chunk placed in the buffer that is already open would be refused by BeginBufferWrite with
    // a message, so no message means that the two got separate buffers.
    EXPECT_EQ(log.CountContaining("BeginBufferWrite"), 0u);
    EXPECT_EQ(DrawAndRead([&] { transient->DrawChunk(chunks[0], 0b101, 0b101, declaration, nullptr, 0); }), 0xFF0000FFu);
    EXPECT_EQ(DrawAndRead([&] { transient->DrawChunk(chunks[1], 0b101, 0b101, declaration, nullptr, 0); }), 0xFFFF0000u);

    // Once both are closed, the next chunk packs in behind them again.
    TransientGeometryChunk next;
    // Counted after both releases. The next small chunk must fit behind the earlier ones, so the
    // number stays the same.
    const size_t buffers = pooled->GetVertexBufferCount();
    ASSERT_TRUE(transient->GetChunk(sizeof(ColoredVertex), 3, 0, kTriangles, next));
    transient->ReleaseChunk(next, 0, 0);
    EXPECT_EQ(pooled->GetVertexBufferCount(), buffers);
}

TEST_F(GLBufferDeviceTest, WithoutRangeMappingForUpdatesEachChunkHasItsOwnDynamicBuffers)
{
    UseAttributeProgram();
    // Set before the dynamic buffer is created, since the mode is picked at creation.
    GetGpuCapabilities().gles.hasMapBufferRangeForUpdates = false;
    std::unique_ptr<TransientGeometryBuffer> transient(m_Device->CreateDynamicVBO());
    auto* pooled = dynamic_cast<PooledTransientGeometryBuffer*>(transient.get());
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->GetMode(), PooledTransientGeometryBuffer::kModePerAllocation);
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(ColoredLayout());
    TransientGeometryChunk chunks[2];
    for (int c = 0; c < 2; ++c)
    {
        ASSERT_TRUE(transient->GetChunk(sizeof(ColoredVertex), 3, 0, kTriangles, chunks[c]));
        ColoredVertex* out = static_cast<ColoredVertex*>(chunks[c].m_Vertices);
        const float corners[3][2] = {{-1, -1}, {-1, 3}, {3, -1}};
        for (int i = 0; i < 3; ++i)
            out[i] = {corners[i][0], corners[i][1], {uint8_t(c == 0 ? 255 : 0), 0, uint8_t(c == 1 ? 255 : 0), 255}};
        transient->ReleaseChunk(chunks[c], 3, 0);
    }
    const TransientGeometryChunkRecord* records[2] = {transient->GetChunkRecord(chunks[0], false), transient->GetChunkRecord(chunks[1], false)};
    ASSERT_TRUE(records[0] != nullptr && records[1] != nullptr);
    EXPECT_NE(records[0]->m_VertexBuffer, records[1]->m_VertexBuffer);
    // Offset 0 again, where the packed mode would have put the second chunk at byte 36 behind the
    // first.
    EXPECT_EQ(records[1]->m_VertexByteOffset, 0);
    EXPECT_EQ(DrawAndRead([&] { transient->DrawChunk(chunks[0], 0b101, 0b101, declaration, nullptr, 0); }), 0xFF0000FFu);
    EXPECT_EQ(DrawAndRead([&] { transient->DrawChunk(chunks[1], 0b101, 0b101, declaration, nullptr, 0); }), 0xFFFF0000u);
}
// [SECTION] Face culling

// Two procedural triangles: the left one clockwise as clip space runs (x right, y up), the front
// face of the device's convention; the right one counter-clockwise. Each cull mode, and back
// culling under a mirroring world matrix, keeps its own halves.
TEST_F(GLBufferDeviceTest, CullModesKeepTheClockwiseTriangleAsTheFrontFace)
{
    // The assertion wrapper ends the test when the program does not build. Without it each case
    // below would fail on its pixels and hide the real cause.
    ASSERT_NO_FATAL_FAILURE(UseProgramFrom(R"(#version 330 core
const vec2 kCorners[6] = vec2[6](vec2(-1.0, -1.0), vec2(-0.5, 1.0), vec2(0.0, -1.0),
                                 vec2(0.0, -1.0), vec2(1.0, -1.0), vec2(0.5, 1.0));
void main() { gl_Position = vec4(kCorners[gl_VertexID % 6], 0.0, 1.0); }
)",
        kGLBufferTestBlueFragmentShader));
    GLApiWrapper& api = Api();
    GLint viewport[4] = {};
    api.glGetIntegerv(GL_VIEWPORT, viewport);
    // Half the height is clip y = 0, where each triangle still spans a quarter of the view's width
    // around its tip's x position.
    const int32_t middle = viewport[3] / 2;
    const uint32_t blue = 0xFFFF0000u, black = 0xFF000000u;
    const struct
    {
        const char* name;
        int32_t cullMode;
        bool mirrored;
        // The pixels expected in the two halves: blue where the triangle was kept, black where it
        // was culled and the clear colour remains.
        uint32_t left, right;
    } cases[] = {
        {"Cull Off", 0, false, blue, blue},
        {"Cull Front", 1, false, black, blue},
        {"Cull Back", 2, false, blue, black},
        {"Cull Back, mirrored", 2, true, black, blue},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxRasterState raster;
        raster.cullMode = c.cullMode;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        // A mirroring matrix turns the winding round, so the device has to swap which side counts
        // as the front. The vertices here do not pass through a matrix, so the swap shows
        // directly: back culling now keeps the right triangle.
        m_Device->SetOddNegativeScale(c.mirrored);
        const auto draw = [&] { m_Device->DrawNullGeometry(kTriangles, 6, 0); };
        // A quarter of the width is clip x = -0.5 and three quarters is 0.5, the x positions of
        // the two tips, so each sample lies well inside its triangle.
        EXPECT_EQ(DrawAndRead(draw, viewport[2] / 4, middle), c.left);
        EXPECT_EQ(DrawAndRead(draw, viewport[2] * 3 / 4, middle), c.right);
    }
    m_Device->SetOddNegativeScale(false);
}
} // namespace
