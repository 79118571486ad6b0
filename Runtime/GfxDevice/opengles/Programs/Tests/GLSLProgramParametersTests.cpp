// Reflecting linked programs into their parameter tables: the tables found on real programs equal
// the ones written here from the naming rules (blocks on binding points 0..n, samplers on units
// 0..n, "hlslcc_mtx", "hlslcc_zcmp", "[0]" and "_counter"), and binding points that would leave the
// device's binding tables refuse the program.
#include "Runtime/GfxDevice/opengles/Programs/GLSLProgramParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLProgramTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"

namespace
{
// Links small GLSL programs on a real device and compares the parameter tables reflected from them
// with expected rows. Graphics tests go through the fixture's Build and read the tables from the
// result; compute tests link with MakeComputeProgram and call FillGLSLProgramParameters
// themselves. Locations and sampler units are the driver's choice, so they are asked of the linked
// program and not written as numbers. Tests that need binding points or block counts the program
// does not have swap an entry of the Api() function table for a fake with static state, and put
// the real entry back afterwards.
class GLSLProgramParametersTest : public GLSLDeviceTest<kGLContextLevelCore45, 17>
{
protected:
    // GL hands out locations at link time, so the name must be the full GLSL one, prefix included;
    // GL answers -1 for a name that is no active uniform.
    GLint Location(const GLSLBuiltProgram& built, const char* name)
    {
        return Api().glGetUniformLocation(built.program->m_GLProgram, name);
    }
    GLint UnitOf(const GLSLBuiltProgram& built, const char* name)
    {
        // GL leaves the output untouched when a query fails, so -1 keeps a failed lookup from
        // passing as unit 0.
        GLint unit = -1;
        // A sampler uniform's integer value is its texture unit, and this query reads it from the
        // program without making that program current.
        Api().glGetUniformiv(built.program->m_GLProgram, Location(built, name), &unit);
        return unit;
    }
    // A compute program of the text, linked through the wrapper; 0 on failure.
    uint32_t MakeComputeProgram(const char* text)
    {
        uint32_t shader = Api().CreateShader(kGLComputeShader, text);
        if (!Api().CheckShader(shader))
            return 0;
        uint32_t program = Api().CreateComputeProgram(shader);
        // The linked program keeps its own executable, so the shader object is no longer needed
        // from here on.
        Api().DeleteShader(shader);
        if (!Api().CheckProgram(program))
            return 0;
        // Leaves the program current, which plain glUniform calls depend on.
        Api().UseProgram(program, false);
        return program;
    }

    // One row of an expected table. An index of 0 or more is a byte offset inside a block. A
    // vector counts as one row, so a vec4 is 1 by 4. An array size of 0 means the uniform is no
    // array, while an array of one element has size 1.
    struct ExpectedValue
    {
        const char* name;
        int32_t index; // -1: the uniform's GL location under `glName`
        const char* glName;
        int32_t arraySize;
        int32_t type;
        int32_t rows;
        int32_t columns;
        uint8_t flags;
    };
    // Finds the entry by name, so the order of the table does not matter here; callers check the
    // table's size separately to catch entries nobody expected.
    void ExpectValue(const GLSLBuiltProgram& built, const dynamic_array<ValueParameter>& table, const ExpectedValue& e)
    {
        SCOPED_TRACE(e.name);
        const ValueParameter* entry = FindValue(table, e.name);
        // In a void helper a failed ASSERT returns from the helper alone: the null entry is not
        // read, and the caller's loop goes on to the next row.
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(e.index >= 0 ? e.index : Location(built, e.glName), entry->m_Index);
        EXPECT_EQ(e.arraySize, entry->m_ArraySize);
        EXPECT_EQ(e.type, entry->m_Type);
        EXPECT_EQ(e.rows, entry->m_RowCount);
        EXPECT_EQ(e.columns, entry->m_ColCount);
        EXPECT_EQ(e.flags, entry->m_Flags);
    }
};

// Replaces the binding GL reports for every resource of one interface.
struct FakeResourceBinding
{
    // GL entry points are plain function pointers with no user argument, so the fake's settings
    // have to be static. All three must be set before Get is installed.
    static inline GLenum s_Interface = 0;
    static inline GLint s_Binding = 0;
    static inline decltype(GLApiWrapper::glGetProgramResourceiv) s_Original = nullptr;

    static void APIENTRY Get(GLuint program, GLenum programInterface, GLuint index, GLsizei propCount, const GLenum* props,
        GLsizei count, GLsizei* length, GLint* params)
    {
        // The real query runs first, so the length and all other answers stay genuine.
        s_Original(program, programInterface, index, propCount, props, count, length, params);
        // Overwrites the answer only when the binding is the single property asked for; a query
        // for several properties at once passes through unchanged.
        if (programInterface == s_Interface && propCount == 1 && props[0] == GL_BUFFER_BINDING)
            params[0] = s_Binding;
    }
};

// Adds to the uniform block count GL reports.
struct FakeBlockCount
{
    static inline GLint s_Extra = 0;
    static inline decltype(GLApiWrapper::glGetProgramiv) s_Original = nullptr;

    static void APIENTRY Get(GLuint program, GLenum name, GLint* value)
    {
        // The real count is written first and then raised: a program with 0 blocks and an extra of
        // 65 reports 65.
        s_Original(program, name, value);
        if (name == GL_ACTIVE_UNIFORM_BLOCKS)
            *value += s_Extra;
    }
};

// Data sits at binding 1 so that binding 0 stays empty. The three counters share one counter
// buffer at binding 0, four bytes apart. main uses each resource, because the linker may drop
// those that are not used.
const char* kComputeWithCounters = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 1) buffer Data { uint values[]; };
layout(binding = 0, offset = 0) uniform atomic_uint Lonely_counter;
layout(binding = 0, offset = 4) uniform atomic_uint Data_counter;
layout(binding = 0, offset = 8) uniform atomic_uint unsuffixed;
layout(rgba8, binding = 3) uniform writeonly image2D picture;
layout(r32ui, binding = 2) uniform writeonly uimageBuffer words;
void main()
{
    values[0] = atomicCounterIncrement(Data_counter) + atomicCounterIncrement(Lonely_counter)
        + atomicCounterIncrement(unsuffixed);
    imageStore(picture, ivec2(0), vec4(1.0));
    imageStore(words, 0, uvec4(1u));
}
)";
} // namespace

TEST_F(GLSLProgramParametersTest, TheLitVariantReflectsIntoTheTablesItsNamesDescribe)
{
    GLSLBuiltProgram built = Build("Test/Lit", GetGLSLTestVariant("Test/Lit", kGLContextLevelCore45).text);
    ASSERT_TRUE(built.program->IsSupported());
    const GpuProgramParameters& params = built.Params();

    // The block: binding point 0, std140 offsets, sorted scalars first.
    ASSERT_EQ(1u, params.m_ConstantBuffers.size());
    const ConstantBuffer& block = params.m_ConstantBuffers[0];
    EXPECT_EQ(NameID("PerMaterial"), block.m_NameID);
    // In std140 the vec4 fills bytes 0 to 15, the vec3 bytes 16 to 27, and the float fits behind
    // it at 28, which makes 32.
    EXPECT_EQ(32, block.m_Size);
    EXPECT_EQ(0, block.m_BindIndex);
    EXPECT_EQ(kConstantBufferOrdinary, block.m_Kind);
    const ExpectedValue blockValues[] = {
        {"_Tint", 0, nullptr, 0, kShaderParamDataFloat, 1, 4, 0},
        {"_LightDir", 16, nullptr, 0, kShaderParamDataFloat, 1, 3, 0},
        {"_Intensity", 28, nullptr, 0, kShaderParamDataFloat, 1, 1, 0},
    };
    ASSERT_EQ(3u, block.m_ValueParams.size());
    for (const ExpectedValue& e : blockValues)
        ExpectValue(built, block.m_ValueParams, e);
    // _Intensity is the scalar; _Tint and _LightDir are the two vectors.
    EXPECT_EQ(1, block.m_ScalarCount);
    EXPECT_EQ(2, block.m_VectorCount);
    // Starts at -1 so that the 0 expected below must have come from GL.
    GLint binding = -1;
    Api().glGetActiveUniformBlockiv(built.program->m_GLProgram, 0, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(0, binding);

    // The default block; the world matrix is the device's alone and lands only in its slot.
    const ExpectedValue values[] = {
        {"_MainTex_ST", -1, "_MainTex_ST", 0, kShaderParamDataFloat, 1, 4, 0},
        {"_Mode", -1, "_Mode", 0, kShaderParamDataInt, 1, 1, 0},
        {"quelt_MatrixVP", -1, "hlslcc_mtx4x4quelt_MatrixVP", 0, kShaderParamDataFloat, 4, 4,
            kValueParamMatrix | kValueParamMatrixAsVectors},
    };
    EXPECT_EQ(3u, params.m_ValueParams.size());
    for (const ExpectedValue& e : values)
        ExpectValue(built, params.m_ValueParams, e);
    EXPECT_EQ(nullptr, FindValue(params.m_ValueParams, "quelt_ObjectToWorld"));
    EXPECT_EQ(Location(built, "hlslcc_mtx4x4quelt_ObjectToWorld"), params.m_BuiltinMatrices[0].m_Index);
    EXPECT_TRUE(params.m_BuiltinMatrices[0].m_IsVectorArray);
    // Unlike the world matrix, this one is found in two places: the value table above and its
    // built-in slot.
    EXPECT_EQ(Location(built, "hlslcc_mtx4x4quelt_MatrixVP"), params.m_BuiltinMatrices[5].m_Index);

    ASSERT_EQ(1u, params.m_TextureParams.size());
    EXPECT_EQ(NameID("_MainTex"), params.m_TextureParams[0].m_NameID);
    EXPECT_EQ(0, params.m_TextureParams[0].m_Index);
    EXPECT_EQ(-1, params.m_TextureParams[0].m_SamplerIndex);
    EXPECT_EQ(2, params.m_TextureParams[0].m_Dimension);
    EXPECT_EQ(0, UnitOf(built, "_MainTex"));

    // Every ordinary name the program reads is in the shader's name set.
    for (const char* name : {"_Tint", "_MainTex_ST", "_Mode", "_MainTex"})
    {
        const dynamic_array<int32_t>& names = m_Names.GetNames();
        // binary_search requires ascending order, so this also relies on the name set being kept
        // sorted.
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), NameID(name))) << name;
    }
    // Program set-up made the block's zero-filled buffer.
    const int32_t record = Buffers().Find(NameID("PerMaterial"), 32);
    // The record is used as an index on the next line, so a failed search has to stop the test
    // here.
    ASSERT_GE(record, 0);
    EXPECT_EQ(0, Buffers().GetRecord(record).m_Shadow[0]);
}

TEST_F(GLSLProgramParametersTest, UniformNamesFollowTheCrossCompilersRules)
{
    // Covers one naming or type rule per uniform: plain, array, array of one, matrices held as
    // vec4 arrays, malformed matrix names, integer and bool types, native matrices, and the
    // sampler kinds.
    const char* declarations = R"(
uniform vec4 plain;
uniform vec4 arr[8];
uniform vec4 one[1];
uniform vec4 hlslcc_mtx4x4m44[4];
uniform vec4 hlslcc_mtx4x4m44arr[8];
uniform vec4 hlslcc_mtx3x4m34[4];
uniform vec4 hlslcc_mtx0x4zero[4];
uniform vec4 hlslcc_mtx4xZletter[4];
uniform ivec2 iv;
uniform uvec3 uv;
uniform bool flag;
uniform mat3 m3;
uniform mat2x3 m23;
uniform sampler2D t0;
uniform sampler2DShadow hlslcc_zcmpShadowed;
uniform samplerBuffer tb;
uniform samplerCube cube;
)";
    // Reads each uniform so that the linker keeps it active. Arrays are read at their last element
    // because GL may report an array only as far as it is used: arr[7] keeps the size at 8, where
    // arr[0] alone could give 1.
    const char* sum = "plain + arr[7] + one[0] + hlslcc_mtx4x4m44[3] + hlslcc_mtx4x4m44arr[7] + hlslcc_mtx3x4m34[3]"
                      " + hlslcc_mtx0x4zero[3] + hlslcc_mtx4xZletter[3] + vec4(iv, uv.x, flag ? 1.0 : 0.0)"
                      " + vec4(m3[2], 0.0) + vec4(m23[1], 0.0) + texture(t0, vec2(0.5))"
                      " + vec4(texture(hlslcc_zcmpShadowed, vec3(0.5))) + texelFetch(tb, 0) + texture(cube, vec3(1.0))";
    // Both stages share one text and are told apart by the VERTEX and FRAGMENT macros, each with
    // its own #version line.
    const std::string text = std::string("#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                                         "#ifdef FRAGMENT\n#version 330\n") + declarations +
                             "out vec4 color;\nvoid main() { color = " + sum + "; }\n#endif\n";
    // Has to exist before Build, since the matrix messages checked below are logged while the
    // program is built.
    LogCapture log;
    GLSLBuiltProgram built = Build("Test/Names", text);
    ASSERT_TRUE(built.program->IsSupported());
    const GpuProgramParameters& params = built.Params();

    // Eight vec4s under a 4x4 prefix make 2 matrices, while four make a single one, listed with
    // array size 0. Flags 3 marks a matrix held as vectors and 1 a native GLSL matrix. GLSL names
    // mat2x3 by columns first, so it has 3 rows and 2 columns.
    const ExpectedValue expected[] = {
        {"plain", -1, "plain", 0, kShaderParamDataFloat, 1, 4, 0},
        {"arr", -1, "arr", 8, kShaderParamDataFloat, 1, 4, 0},
        {"one", -1, "one", 1, kShaderParamDataFloat, 1, 4, 0},
        {"m44", -1, "hlslcc_mtx4x4m44", 0, kShaderParamDataFloat, 4, 4, 3},
        {"m44arr", -1, "hlslcc_mtx4x4m44arr", 2, kShaderParamDataFloat, 4, 4, 3},
        // Characters 10 and 12 are rows and columns: 3 rows of 4 columns (GL_FLOAT_MAT4x3).
        {"m34", -1, "hlslcc_mtx3x4m34", 0, kShaderParamDataFloat, 3, 4, 3},
        // Digits outside 2 to 4 (0 would divide) and letters give no matrix: the vectors stay.
        {"hlslcc_mtx0x4zero", -1, "hlslcc_mtx0x4zero", 4, kShaderParamDataFloat, 1, 4, 0},
        {"hlslcc_mtx4xZletter", -1, "hlslcc_mtx4xZletter", 4, kShaderParamDataFloat, 1, 4, 0},
        {"iv", -1, "iv", 0, kShaderParamDataInt, 1, 2, 0},
        {"uv", -1, "uv", 0, kShaderParamDataUInt, 1, 3, 0},
        {"flag", -1, "flag", 0, kShaderParamDataBool, 1, 1, 0},
        {"m3", -1, "m3", 0, kShaderParamDataFloat, 3, 3, 1},
        {"m23", -1, "m23", 0, kShaderParamDataFloat, 3, 2, 1},
    };
    // Samplers go to other tables, so one slipping in among the values would break this count.
    EXPECT_EQ(sizeof(expected) / sizeof(expected[0]), params.m_ValueParams.size());
    for (const ExpectedValue& e : expected)
        ExpectValue(built, params.m_ValueParams, e);
    // The message carries the name as GL reports an array, with "[0]" at its end.
    EXPECT_TRUE(log.Contains("GLSL: matrix parameter 'hlslcc_mtx0x4zero[0]' has no 2 to 4 rows and columns"));
    EXPECT_TRUE(log.Contains("GLSL: matrix parameter 'hlslcc_mtx4xZletter[0]' has no 2 to 4 rows and columns"));

    // Samplers take units 0, 1, 2, 3 in GL's uniform order, each set in the program; the shadow
    // sampler goes by its texture's name and the sampler buffer is a texture-buffer entry.
    struct ExpectedTexture
    {
        const char* name;
        const char* glName;
        int32_t dimension;
    };
    const ExpectedTexture textures[] = {{"t0", "t0", 2}, {"Shadowed", "hlslcc_zcmpShadowed", 2}, {"cube", "cube", 4}};
    ASSERT_EQ(3u, params.m_TextureParams.size());
    std::vector<int32_t> units;
    for (const ExpectedTexture& t : textures)
    {
        SCOPED_TRACE(t.name);
        const auto found = std::find_if(params.m_TextureParams.begin(), params.m_TextureParams.end(),
            [&](const TextureParameter& p) { return p.m_NameID == NameID(t.name); });
        // Guards the reads through the iterator below, which must not happen at end().
        ASSERT_NE(params.m_TextureParams.end(), found);
        EXPECT_EQ(t.dimension, found->m_Dimension);
        // The unit in the table and the unit stored in the program must agree, or a texture would
        // be bound where the shader does not look.
        EXPECT_EQ(UnitOf(built, t.glName), found->m_Index);
        units.push_back(found->m_Index);
    }
    ASSERT_EQ(1u, params.m_BufferParams.size());
    EXPECT_EQ(NameID("tb"), params.m_BufferParams[0].m_NameID);
    // The top bit marks a texture buffer and the low bits hold its unit: unit 2 gives 0x80000002.
    EXPECT_EQ(int32_t(0x80000000u | uint32_t(UnitOf(built, "tb"))), params.m_BufferParams[0].m_Index);
    units.push_back(UnitOf(built, "tb"));
    // Which sampler gets which unit depends on the driver's uniform order, so the units are sorted
    // and checked as a set: 0 to 3, with no gap and no duplicate.
    std::sort(units.begin(), units.end());
    EXPECT_EQ((std::vector<int32_t> {0, 1, 2, 3}), units);
}

TEST_F(GLSLProgramParametersTest, StorageBlocksCarryTheCounterNamedAfterThem)
{
    // Without this bit the reflection skips counters and storage blocks, and the tables below
    // would be empty.
    ASSERT_NE(0u, GetGpuCapabilities().shaderCaps & kGLComputeFeatureBit);
    const uint32_t program = MakeComputeProgram(kComputeWithCounters);
    ASSERT_NE(0u, program);
    GpuProgramParameters params;
    EXPECT_TRUE(FillGLSLProgramParameters(Api(), program, params, nullptr));

    // Three counters live in the one buffer, yet its binding is listed once.
    EXPECT_EQ((std::vector<int32_t> {0}), std::vector<int32_t>(params.m_AtomicCounterBindings.begin(), params.m_AtomicCounterBindings.end()));
    struct ExpectedBuffer
    {
        int32_t nameID;
        int32_t index;
        int32_t counterIndex;
        int32_t counterOffset;
    };
    // Binding 0 has no block: the table's gap goes out without a name. Data is at binding 1 with
    // its counter; the lonely counter has no block of its name; the unsuffixed counter gives nothing.
    const ExpectedBuffer expected[] = {
        {-1, 0, -1, -1},
        {NameID("Data"), 1, 0, 4},
        {NameID("Lonely"), -1, 0, 0},
    };
    // Entries are compared by position: binding points 0 and 1 come first, each at its own index,
    // and the counter without a block follows them.
    ASSERT_EQ(3u, params.m_BufferParams.size());
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].nameID, params.m_BufferParams[i].m_NameID);
        EXPECT_EQ(expected[i].index, params.m_BufferParams[i].m_Index);
        EXPECT_EQ(expected[i].counterIndex, params.m_BufferParams[i].m_CounterIndex);
        EXPECT_EQ(expected[i].counterOffset, params.m_BufferParams[i].m_CounterOffset);
    }
    uint32_t name = program;
    // Images keep the units the program declares; a buffer image is marked by bit 30.
    ASSERT_EQ(2u, params.m_ImageBindings.size());
    for (const ImageBinding& image : params.m_ImageBindings)
    {
        // Images are told apart by name, so their order in the table is left open.
        if (image.m_NameID == NameID("picture"))
            EXPECT_EQ(3, image.m_ImageUnit);
        else
        {
            EXPECT_EQ(NameID("words"), image.m_NameID);
            EXPECT_EQ(2 | kImageBindingBufferBit, image.m_ImageUnit);
        }
    }
    Api().DeleteProgram(name);
}

TEST_F(GLSLProgramParametersTest, WithoutComputeCountersAndStorageBlocksAreLeftAlone)
{
    // The program is linked while the compute bit is still set; the bit is cleared afterwards so
    // that the reflection alone runs without it.
    const uint32_t program = MakeComputeProgram(kComputeWithCounters);
    ASSERT_NE(0u, program);
    GetGpuCapabilities().shaderCaps &= ~kGLComputeFeatureBit;
    GpuProgramParameters params;
    // The 7 is a marker: clearing the list would lose it, and refilling it would bring in the
    // program's real binding, 0.
    params.m_AtomicCounterBindings.push_back(7);
    EXPECT_TRUE(FillGLSLProgramParameters(Api(), program, params, nullptr));
    EXPECT_EQ(0u, params.m_BufferParams.size());
    ASSERT_EQ(1u, params.m_AtomicCounterBindings.size());
    EXPECT_EQ(7, params.m_AtomicCounterBindings[0]);
    uint32_t name = program;
    Api().DeleteProgram(name);
}

TEST_F(GLSLProgramParametersTest, BindingPointsBeyondTheDevicesTablesRefuseTheProgram)
{
    const uint32_t program = MakeComputeProgram(kComputeWithCounters);
    ASSERT_NE(0u, program);
    struct LimitCase
    {
        const char* name;
        GLenum interface; // 0: the uniform block count
        GLint value;
        const char* message;
    };
    // Each value is the first one past its limit. Bindings count from 0, so 24 bindings end at 23
    // and 8 end at 7; the block case is a count, so 64 would still fit and 65 does not.
    const LimitCase cases[] = {
        {"storage binding 24", GL_SHADER_STORAGE_BLOCK, 24, "GLSL: storage block 'Data' at binding 24; the device has 24"},
        {"atomic-counter binding 8", GL_ATOMIC_COUNTER_BUFFER, 8, "GLSL: an atomic counter buffer at binding 8; the device has 8"},
        {"65 uniform blocks", 0, 65, "GLSL: the program has 65 uniform blocks; the device has 64"},
    };
    for (const LimitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both real entries are saved before either is replaced. The previous pass has put them
        // back by now; saving a fake as its own original would make Get call itself without end.
        FakeResourceBinding::s_Original = Api().glGetProgramResourceiv;
        FakeBlockCount::s_Original = Api().glGetProgramiv;
        if (c.interface != 0)
        {
            FakeResourceBinding::s_Interface = c.interface;
            FakeResourceBinding::s_Binding = c.value;
            Api().glGetProgramResourceiv = &FakeResourceBinding::Get;
        }
        else
        {
            FakeBlockCount::s_Extra = c.value; // the program has no block of its own
            Api().glGetProgramiv = &FakeBlockCount::Get;
        }
        // Created anew for each case, so a message from an earlier case cannot satisfy this one.
        LogCapture log;
        GpuProgramParameters params;
        // EXPECT rather than ASSERT matters here: a failed ASSERT would leave the test before the
        // next two lines restore the real entry points.
        EXPECT_FALSE(FillGLSLProgramParameters(Api(), program, params, nullptr));
        // Restores both entries whichever was replaced; for the other one this changes nothing.
        Api().glGetProgramResourceiv = FakeResourceBinding::s_Original;
        Api().glGetProgramiv = FakeBlockCount::s_Original;
        // On failure this prints the first captured message, or nothing when none was logged.
        EXPECT_TRUE(log.Contains(c.message)) << (log.Messages().empty() ? "" : log.Messages()[0]);
    }
    uint32_t name = program;
    Api().DeleteProgram(name);
}

TEST_F(GLSLProgramParametersTest, ARefusedProgramIsNotedAndUnsupported)
{
    // A storage block in the fragment stage at a binding GL allows but the device's table has not.
    FakeResourceBinding::s_Original = Api().glGetProgramResourceiv;
    FakeResourceBinding::s_Interface = GL_SHADER_STORAGE_BLOCK;
    // The shader declares binding 2, so it compiles and links as usual; only the reflection sees
    // 30, beyond the last valid binding, 23.
    FakeResourceBinding::s_Binding = 30;
    Api().glGetProgramResourceiv = &FakeResourceBinding::Get;
    const std::string text = "#ifdef VERTEX\n#version 430\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 430\nlayout(std430, binding = 2) buffer Out { vec4 o[]; };\n"
                             "out vec4 color;\nvoid main() { color = o[0]; }\n#endif\n";
    ConsoleCapture console;
    LogCapture log;
    // The fake must be in place during this call, because Build reflects the program as part of
    // making it.
    GLSLBuiltProgram built = Build("Test/Storage", text);
    // Put back before the checks, so that no outcome below leaves the fake installed.
    Api().glGetProgramResourceiv = FakeResourceBinding::s_Original;
    EXPECT_FALSE(built.program->IsSupported());
    EXPECT_TRUE(log.Contains("GLSL: storage block 'Out' at binding 30"));
    // The two captures see different things: the log names the block and its binding, while the
    // console gets the note naming the shader.
    EXPECT_NE(std::string::npos, console.Text().find("Note: Creation of internal variant of shader 'Test/Storage' failed.\n"));
}
