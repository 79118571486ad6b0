// Applying a program's values on a real context: unchanged values up to 64 words send nothing the
// second time, matrices go every time, integers are truncated, vec3 arrays are packed, and block
// values land in the uniform buffer cache's shadow copy with only their own bytes.
#include "Runtime/GfxDevice/opengles/Programs/GLSLParameterApply.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/Buffers/ConstantBufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLProgramTestFixture.h"

namespace
{
// The tests build value streams with GLSLValueStreamWriter, hand them to the program made in
// SetUp, and read the outcome back from GL, from the program's value cache or from the shadow copy
// of its uniform block. A record in a stream names its parameter by position in the program's
// reflected lists, so names go through Global or InBlock first. Counters on GL entry points tell a
// skipped call from one that sent an equal value again, which reading back can't show. The
// shader's main reads each uniform declared here, because a linker may drop one that nothing reads
// and its lookup would then fail.
const char* kApplyProgram = R"(#ifdef VERTEX
#version 330
in vec4 in_POSITION0;
void main() { gl_Position = in_POSITION0; }
#endif
#ifdef FRAGMENT
#version 330
uniform float f;
uniform int i;
uniform uint u;
uniform vec3 v3[2];
uniform vec4 v4;
uniform vec4 big[17];
uniform ivec2 iv;
uniform mat4 m4;
uniform mat3 m3;
uniform vec4 hlslcc_mtx4x4mv[4];
layout(std140) uniform Block { vec4 bv; vec3 bv3; float bf; vec4 barr[2]; int bi; int biarr[2]; };
out vec4 color;
void main()
{
    color = vec4(f) + vec4(float(i)) + vec4(float(u)) + vec4(v3[0] + v3[1], 0.0) + v4 + big[16] + vec4(iv, 0.0, 0.0)
        + m4[3] + vec4(m3[2], 0.0) + hlslcc_mtx4x4mv[3] + bv + vec4(bv3, bf) + barr[1] + vec4(float(bi)) + vec4(float(biarr[1]));
}
#endif
)";

class GLSLParameterApplyTest : public GLSLDeviceTest<kGLContextLevelCore45, 17>
{
protected:
    void SetUp() override
    {
        GLSLDeviceTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the build below would run on a device that may not exist.
        if (HasFatalFailure())
            return;
        m_Program = Build("Test/Apply", kApplyProgram);
        ASSERT_TRUE(m_Program.program->IsSupported());
        // The two getters are looked up through SDL, which needs the context the base SetUp made.
        m_GetUniformfv = reinterpret_cast<decltype(m_GetUniformfv)>(SDL_GL_GetProcAddress("glGetUniformfv"));
        m_GetUniformuiv = reinterpret_cast<decltype(m_GetUniformuiv)>(SDL_GL_GetProcAddress("glGetUniformuiv"));
        ASSERT_NE(nullptr, m_GetUniformfv);
        ASSERT_NE(nullptr, m_GetUniformuiv);
    }

    const GpuProgramParameters& Params() { return m_Program.Params(); }
    // The names here are those of the reflected parameters, which can differ from GL's: the matrix
    // declared as hlslcc_mtx4x4mv is "mv" here, while Location takes the name as GL knows it.
    int32_t Global(const char* name) { return PositionOf(Params().m_ValueParams, name); }
    // The program declares one uniform block, so its members are looked up in constant buffer 0.
    // The result is a position in that buffer's list, not a byte offset, and is negative when the
    // name is missing.
    int32_t InBlock(const char* name) { return PositionOf(Params().m_ConstantBuffers[0].m_ValueParams, name); }
    GLint Location(const char* name) { return Api().glGetUniformLocation(m_Program.program->m_GLProgram, name); }
    std::vector<float> Floats(const char* name, size_t count)
    {
        // GL writes the whole uniform whatever count the caller wants, up to 16 floats for a mat4,
        // so the buffer starts at that size and is cut afterwards. For an array, a name such as
        // "v3[1]" reads that one element.
        std::vector<float> values(16, 0.0f);
        m_GetUniformfv(m_Program.program->m_GLProgram, Location(name), values.data());
        values.resize(count);
        return values;
    }
    GLint Int(const char* name)
    {
        // There is room for one integer, so this suits scalar uniforms; the ivec2 is read into an
        // array of its own by its test.
        GLint value = 0;
        Api().glGetUniformiv(m_Program.program->m_GLProgram, Location(name), &value);
        return value;
    }
    void Apply(const GLSLValueStreamWriter& stream) { m_Program.program->ApplyGpuProgram(Params(), stream.Data(), stream.Size()); }
    /// The stream of global records written by `write`, an empty block section and no textures.
    template <typename Write>
    GLSLValueStreamWriter Stream(Write write)
    {
        // The sections have a fixed order: global records, EndList, block records, EndList, then
        // EndStream with the textures. Leaving out the first EndList would put block records among
        // the globals.
        GLSLValueStreamWriter stream;
        write(stream);
        stream.EndList();
        stream.EndList();
        stream.EndStream();
        return stream;
    }
    const ConstantBufferGLES& BlockRecord()
    {
        // The buffer cache finds a record by the block's name together with its size.
        return Buffers().GetRecord(Buffers().Find(Params().m_ConstantBuffers[0].m_NameID, uint32_t(Params().m_ConstantBuffers[0].m_Size)));
    }

    GLSLBuiltProgram m_Program;
    void(APIENTRYP m_GetUniformfv)(GLuint, GLint, GLfloat*) = nullptr;
    void(APIENTRYP m_GetUniformuiv)(GLuint, GLint, GLuint*) = nullptr;
};

std::vector<float> Identity4x4WithLastColumn(float x, float y, float z)
{
    // The values are in column order, so x, y and z land at indexes 12 to 14. With (7, 8, 9),
    // index 14 holds 9.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
} // namespace

// The same stream is applied twice under counters that are not reset, so the second set of
// expectations is a running total: an unchanged count means the second apply sent nothing through
// that entry point.
TEST_F(GLSLParameterApplyTest, UnchangedValuesGoOnceAndMatricesEveryTime)
{
    GLSLValueStreamWriter stream = Stream([&](GLSLValueStreamWriter& s) {
        s.Floats(Global("f"), 1, {0.25f});
        s.Floats(Global("v4"), 1, {1, 2, 3, 4});
        s.Floats(Global("iv"), 1, {5, -6, 0, 0});
        s.Floats(Global("m4"), 1, Identity4x4WithLastColumn(7, 8, 9));
        s.Floats(Global("mv"), 1, Identity4x4WithLastColumn(1, 2, 3));
        // 17 vectors of 4 floats make 68 words, just over the 64 that are compared, so this array
        // takes the uncompared path.
        s.Floats(Global("big"), 17, std::vector<float>(68, 0.5f));
    });
    GLCallCounter<&GLApiWrapper::glUniform1fv> floats(Api());
    GLCallCounter<&GLApiWrapper::glUniform4fv> vectors(Api());
    GLCallCounter<&GLApiWrapper::glUniform2iv> intVectors(Api());
    GLCallCounter<&GLApiWrapper::glUniformMatrix4fv> matrices(Api());
    Apply(stream);
    EXPECT_EQ(1, floats.Count());
    EXPECT_EQ(3, vectors.Count()) << "v4, the matrix declared as vectors and the 68-word array";
    EXPECT_EQ(1, intVectors.Count());
    EXPECT_EQ(1, matrices.Count());
    EXPECT_EQ((std::vector<float> {1, 2, 3, 4}), Floats("v4", 4));
    EXPECT_EQ(9.0f, Floats("m4", 16)[14]);
    // The matrix declared as an array of vectors keeps one column in each element, so element 3 is
    // the last column {1, 2, 3, 1}.
    EXPECT_EQ(3.0f, Floats("hlslcc_mtx4x4mv[3]", 4)[2]);

    Apply(stream);
    EXPECT_EQ(1, floats.Count());
    EXPECT_EQ(1, intVectors.Count());
    // The matrices go again; of the vectors only the array longer than the cache compares.
    EXPECT_EQ(2, matrices.Count());
    // 3 calls from the first apply plus 2 from the second, for the matrix kept as vectors and the
    // 68-word array. The unchanged v4 adds none.
    EXPECT_EQ(5, vectors.Count());
}

TEST_F(GLSLParameterApplyTest, AValueSentWithoutComparingStillBecomesWhatTheCacheHolds)
{
    // The first two elements of the 17-vector array are compared (8 words); the whole array is
    // too long for the cache and goes uncompared. After the whole array changed them, the short
    // value of before differs from what GL holds and must go again.
    const std::vector<float> first = {1, 1, 1, 1, 2, 2, 2, 2};
    const GLSLValueStreamWriter shortValue = Stream([&](GLSLValueStreamWriter& s) { s.Floats(Global("big"), 2, first); });
    const GLSLValueStreamWriter wholeArray =
        Stream([&](GLSLValueStreamWriter& s) { s.Floats(Global("big"), 17, std::vector<float>(68, 9.0f)); });
    GLCallCounter<&GLApiWrapper::glUniform4fv> vectors(Api());
    Apply(shortValue);
    Apply(wholeArray);
    EXPECT_EQ((std::vector<float> {9, 9, 9, 9}), Floats("big[0]", 4));
    Apply(shortValue);
    // Short, whole and short again make 3 calls. If the whole array had gone out without touching
    // the cached words, the third apply would have found its 8 words unchanged and left the 9s in
    // GL.
    EXPECT_EQ(3, vectors.Count());
    EXPECT_EQ((std::vector<float> {1, 1, 1, 1}), Floats("big[0]", 4));
    EXPECT_EQ((std::vector<float> {2, 2, 2, 2}), Floats("big[1]", 4));
    Apply(shortValue);
    EXPECT_EQ(3, vectors.Count()) << "the short value compares again once it is what GL holds";
}

TEST_F(GLSLParameterApplyTest, IntegersAreTruncatedWhileTheCacheKeepsTheIncomingFloats)
{
    GLSLValueStreamWriter first = Stream([&](GLSLValueStreamWriter& s) {
        s.Floats(Global("i"), 1, {2.9f});
        s.Floats(Global("u"), 1, {7.9f});
        // A record for an ivec2 still carries four floats; the two 99s are padding and are not
        // read. Truncation goes toward zero, so -2.9 becomes -2 and not -3.
        s.Floats(Global("iv"), 1, {-2.9f, 3.5f, 99.0f, 99.0f});
    });
    Apply(first);
    EXPECT_EQ(2, Int("i"));
    GLuint u = 0;
    m_GetUniformuiv(m_Program.program->m_GLProgram, Location("u"), &u);
    EXPECT_EQ(7u, u);
    GLint iv[2] = {};
    Api().glGetUniformiv(m_Program.program->m_GLProgram, Location("iv"), iv);
    EXPECT_EQ(-2, iv[0]);
    EXPECT_EQ(3, iv[1]);
    const GpuProgramValueCache& cache = m_Program.program->m_ValueCache;
    // The offset table is indexed by the parameter's position and leads to its first cached word.
    // Comparing bits shows that the cache holds the float 2.9 as it came in, not the integer 2
    // that was sent.
    EXPECT_EQ(std::bit_cast<uint32_t>(2.9f), std::bit_cast<uint32_t>(cache.GetValues()[cache.GetOffsets()[size_t(Global("i"))]]));

    // 2.1 truncates to the same integer, but the incoming words differ: the call is made.
    GLCallCounter<&GLApiWrapper::glUniform1iv> ints(Api());
    Apply(Stream([&](GLSLValueStreamWriter& s) { s.Floats(Global("i"), 1, {2.1f}); }));
    EXPECT_EQ(1, ints.Count());
    EXPECT_EQ(2, Int("i"));
}

TEST_F(GLSLParameterApplyTest, Vec3ArraysArePackedAndMat3IsTheUpperLeftOfTheStreamsMatrix)
{
    GLSLValueStreamWriter stream = Stream([&](GLSLValueStreamWriter& s) {
        // Each vec3 takes four words in the stream, with the 99s as padding, while glUniform3fv
        // reads its elements back to back. Sending the words unpacked would make the second
        // element {99, 5, 6}.
        s.Floats(Global("v3"), 2, {1, 2, 3, 99, 5, 6, 7, 99});
        s.Floats(Global("m3"), 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    });
    GLCallCounter<&GLApiWrapper::glUniform3fv> vec3s(Api());
    Apply(stream);
    EXPECT_EQ(1, vec3s.Count());
    EXPECT_EQ((std::vector<float> {1, 2, 3}), Floats("v3[0]", 3));
    EXPECT_EQ((std::vector<float> {5, 6, 7}), Floats("v3[1]", 3)) << "the stream's padding does not reach GL";
    // The first three floats of each of the first three columns are kept: 4, 8 and 12 are dropped,
    // and so is the last column, 13 to 16.
    EXPECT_EQ((std::vector<float> {1, 2, 3, 5, 6, 7, 9, 10, 11}), Floats("m3", 9));
}

TEST_F(GLSLParameterApplyTest, BlockValuesWriteOnlyTheirOwnBytesIntoTheShadowCopy)
{
    const int32_t bv3 = InBlock("bv3"), bf = InBlock("bf"), barr = InBlock("barr"), bi = InBlock("bi");
    ASSERT_TRUE(bv3 >= 0 && bf >= 0 && barr >= 0 && bi >= 0);
    GLSLValueStreamWriter stream;
    // Closing the empty global section first makes the records that follow count as block members.
    stream.EndList();
    // The float goes in before the vec3 whose slot it shares. In the other order, a vec3 written
    // as 16 bytes would leave its 77 there and the float's own record would then hide it.
    stream.Floats(bf, 1, {0.5f});
    stream.Floats(bv3, 1, {1, 2, 3, 77});
    stream.Floats(barr, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    stream.Floats(bi, 1, {-3.7f});
    stream.EndList();
    stream.EndStream();
    Apply(stream);

    const ConstantBufferGLES& record = BlockRecord();
    EXPECT_EQ(0, record.m_BindPoint) << "applying gives the block's buffer its binding point";
    EXPECT_TRUE(record.m_Dirty);
    // By std140 rules bv fills bytes 0 to 15, bv3 takes 16 to 27 and bf sits at 28. The copy runs
    // on into barr, but just the first four floats are compared here.
    float shadow[8];
    std::memcpy(shadow, record.m_Shadow + 16, sizeof(shadow));
    // The vec3 leaves the float after it (the fourth word of its slot) as the float's record wrote it.
    EXPECT_EQ((std::vector<float> {1, 2, 3, 0.5f}), std::vector<float>(shadow, shadow + 4));
    // barr starts at byte 32 and its two vec4 elements fill the 32 bytes up to bi at byte 64.
    std::memcpy(shadow, record.m_Shadow + 32, sizeof(shadow));
    EXPECT_EQ((std::vector<float> {1, 2, 3, 4, 5, 6, 7, 8}), std::vector<float>(shadow, shadow + 8));
    int32_t integer = 0;
    std::memcpy(&integer, record.m_Shadow + 64, 4);
    // Integer members are stored in the block as integers, and -3.7 is truncated toward zero to
    // -3.
    EXPECT_EQ(-3, integer);
}

namespace
{
// Leaves a pattern in the stack below the caller's frame, where the next call's scratch will sit.
__attribute__((noinline)) void DirtyTheStackBelow()
{
    // volatile keeps the stores from being dropped as dead, and noinline gives the array a frame
    // of its own that is free again once the function returns.
    volatile uint8_t bytes[16384];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        bytes[i] = 0xAB;
}
} // namespace

// A block's integer array keeps each element in its own 16-byte slot: the rest of each slot is
// zero, whatever the stack held before.
TEST_F(GLSLParameterApplyTest, ABlockIntegerArraysSlotsHoldTheirElementAndZeros)
{
    const int32_t biarr = InBlock("biarr");
    ASSERT_GE(biarr, 0);
    GLSLValueStreamWriter stream;
    stream.EndList();
    // In the stream the integers follow each other one word apiece; spreading them to 16-byte
    // slots is the work of applying.
    stream.Floats(biarr, 2, {1.9f, -2.2f});
    stream.EndList();
    stream.EndStream();
    // This runs directly before Apply, so that stack memory left unwritten by the apply code would
    // show up as 0xAB bytes in the slots.
    DirtyTheStackBelow();
    Apply(stream);
    int32_t words[8];
    // bi ends at byte 68 and std140 aligns an array to 16 bytes, so biarr starts at 80. Eight
    // words cover its two slots.
    std::memcpy(words, BlockRecord().m_Shadow + 80, sizeof(words));
    EXPECT_EQ((std::vector<int32_t> {1, 0, 0, 0, -2, 0, 0, 0}), std::vector<int32_t>(words, words + 8));
}

TEST_F(GLSLParameterApplyTest, AfterAContextLossTheBlocksGoToFreshBuffersFromTheirShadowCopies)
{
    const int32_t bf = InBlock("bf");
    ASSERT_GE(bf, 0);
    GLSLValueStreamWriter stream;
    stream.EndList();
    stream.Floats(bf, 1, {0.5f});
    stream.EndList();
    stream.EndStream();
    Apply(stream);
    Buffers().UpdateAndBind();
    const ConstantBufferGLES& record = BlockRecord();
    ASSERT_NE(nullptr, record.m_Buffer);
    // The name has to be kept now, since the reload clears m_Buffer while the GL object itself
    // still exists in this context.
    const uint32_t lostName = record.m_Buffer->GetName();

    m_Device->ReloadResources();
    // The buffer's GL object went with the context: it is never written or bound again.
    EXPECT_EQ(nullptr, record.m_Buffer);
    EXPECT_TRUE(record.m_Dirty);
    Apply(stream);
    Buffers().UpdateAndBind();
    ASSERT_NE(nullptr, record.m_Buffer);
    // The old object is not deleted until the end of the test, so GL cannot hand out its name
    // again and a new buffer must show a different one.
    EXPECT_NE(lostName, record.m_Buffer->GetName());
    float uploaded = 0.0f;
    // For a block member, m_Index is its byte offset inside the buffer, which lets the test map
    // just the 4 bytes of bf.
    const uint32_t offset = uint32_t(Params().m_ConstantBuffers[0].m_ValueParams[size_t(bf)].m_Index);
    const void* mapped = Api().MapBufferRange(record.m_Buffer->GetName(), 2, offset, 4, GL_MAP_READ_BIT);
    ASSERT_NE(nullptr, mapped);
    std::memcpy(&uploaded, mapped, 4);
    Api().UnmapBuffer(record.m_Buffer->GetName(), 2);
    EXPECT_EQ(0.5f, uploaded) << "the shadow copy outlives the context";
    // The test's context did not really go: what the device let go of is deleted here.
    Api().glDeleteBuffers(1, &lostName);
}

TEST_F(GLSLParameterApplyTest, AStreamOfEndRecordsOnlyMakesTheProgramCurrent)
{
    // With no program current beforehand, finding this one current afterwards must be the doing of
    // Apply.
    Api().UseProgram(0, false);
    GLSLValueStreamWriter stream = Stream([](GLSLValueStreamWriter&) {});
    GLCallCounter<&GLApiWrapper::glUniform1fv> floats(Api());
    GLCallCounter<&GLApiWrapper::glUniform4fv> vectors(Api());
    Apply(stream);
    EXPECT_EQ(m_Program.program->m_GLProgram, Api().m_Program);
    // The wrapper's own record and GL's state are both checked, because later calls may be skipped
    // on the strength of that record.
    EXPECT_EQ(GLint(m_Program.program->m_GLProgram), Api().GetInteger(GL_CURRENT_PROGRAM));
    EXPECT_EQ(0, floats.Count() + vectors.Count());
}

// Properties applied to the program in use reach only the uniforms the sheet names; an empty
// sheet, or no GLSL program bound, sends nothing and leaves the program current as it was.
TEST_F(GLSLParameterApplyTest, PropertiesAppliedToTheCurrentProgramChangeOnlyWhatTheSheetHolds)
{
    int32_t f = -1, v4 = -1;
    InternPropertyName(f, "f");
    InternPropertyName(v4, "v4");
    GLSLValueStreamWriter stream = Stream([&](GLSLValueStreamWriter& s) {
        s.Floats(Global("f"), 1, {0.75f});
        s.Floats(Global("v4"), 1, {1, 2, 3, 4});
    });
    ShaderStagePrograms stages;
    // Program, parameters and values belong together by stage index, so the three are filled at
    // the same index 1. The values point into `stream`, which must stay alive through the call
    // below.
    stages.programs[1] = m_Program.program.get();
    stages.parameters[1] = &Params();
    PreparedShaderValues values;
    values.values[1] = stream.Data();
    values.sizes[1] = uint32_t(stream.Size());
    m_Device->SetShadersThreadable(stages, values);
    ASSERT_EQ(0.75f, Floats("f", 1)[0]);

    ShaderParameterSheet sheet;
    sheet.SetVector(v4, Vector4f(5, 6, 7, 8));
    m_Device->ApplyPropertiesToCurrentProgram(sheet);
    EXPECT_EQ((std::vector<float> {5, 6, 7, 8}), Floats("v4", 4));
    EXPECT_EQ(0.75f, Floats("f", 1)[0]);

    GLCallCounter<&GLApiWrapper::glUseProgram> uses(Api());
    GLCallCounter<&GLApiWrapper::glUniform4fv> vectors(Api());
    Api().UseProgram(0, false);
    // UseProgram(0) may itself call glUseProgram, so the count starts over after it and what
    // follows is measured alone.
    uses.Reset();
    m_Device->ApplyPropertiesToCurrentProgram(ShaderParameterSheet());
    EXPECT_EQ(0, uses.Count());

    ShaderStagePrograms none;
    m_Device->SetShadersThreadable(none, PreparedShaderValues {});
    sheet.SetFloat(f, 0.25f);
    m_Device->ApplyPropertiesToCurrentProgram(sheet);
    EXPECT_EQ(0, uses.Count() + vectors.Count());
    // Uniform values belong to the program object, so f can be read by the program's name while
    // another program, or none, is current.
    EXPECT_EQ(0.75f, Floats("f", 1)[0]);
}

TEST_F(GLSLParameterApplyTest, AStreamCutShortStopsAtTheCut)
{
    GLSLValueStreamWriter stream = Stream([&](GLSLValueStreamWriter& s) {
        s.Floats(Global("f"), 1, {0.75f});
        s.Floats(Global("v4"), 1, {1, 2, 3, 4});
    });
    // Cut inside the second record's data: the first is sent, nothing past the end is read.
    m_Program.program->ApplyGpuProgram(Params(), stream.Data(), 4 + 4 + 4 + 8);
    // The 20 bytes hold the whole record of f but end before the four floats of v4 are complete.
    // v4 then keeps the zeros that linking gave it, and no part of it is sent.
    EXPECT_EQ(0.75f, Floats("f", 1)[0]);
    EXPECT_EQ((std::vector<float> {0, 0, 0, 0}), Floats("v4", 4));
}

TEST_F(GLSLParameterApplyTest, TheStreamsTexturesAreBoundOnTheirUnitsThroughTheDevice)
{
    // The map has to exist before the upload, which registers the texture under its ID, and it is
    // destroyed after the texture is deleted.
    CreateTextureIdMap();
    constexpr TextureID kTexture = 100;
    const std::vector<uint8_t> texels(4 * 4 * 4, 0x80);
    m_Device->UploadTexture2D(kTexture, 2, texels.data(), texels.size(), 4, 4, kFormatR8G8B8A8_UNorm, 1, 0, 0);
    const TextureGLES* record = FindTextureGLES(kTexture);
    ASSERT_NE(nullptr, record);

    GLSLValueStreamWriter stream;
    stream.EndList();
    stream.EndList();
    // Both value sections are empty, so the stream carries just one binding, which puts the
    // texture on unit 2.
    stream.EndStream({GfxTextureBinding {2, -1, kTexture}});
    // Textures are bound through the executing device, which is therefore set around the apply and
    // cleared again right after.
    SetExecutingGfxDevice(m_Device);
    Apply(stream);
    SetExecutingGfxDevice(nullptr);
    EXPECT_EQ(record->glName, m_Device->GetState().m_TextureUnits[2].name);
    // GL reports the 2D binding of the active unit, so unit 2 is selected first. This call goes
    // past the device's state tracking, which is why InvalidateState follows.
    Api().glActiveTexture(GL_TEXTURE2);
    EXPECT_EQ(GLint(record->glName), Api().GetInteger(GL_TEXTURE_BINDING_2D));
    m_Device->InvalidateState();

    m_Device->DeleteTexture(kTexture);
    DestroyTextureIdMap();
}
