// The per-stage source split, the array-name test and the program factory's answers per type.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramSourceSplit.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/ShaderSubProgram.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Memory/Containers/String.h"

TEST(GpuProgramSourceSplitTest, SectionsOfOneStageAreJoinedAndTheRestKept)
{
    struct Row
    {
        const char* what;
        const char* stage;
        const char* source;
        const char* section;
        const char* rest;
    };
    // A section is the text between the stage name and its closing #endif, and the rest loses just
    // the directives and that text. In "one section" the newline before #ifdef and the one after
    // #endif both stay, which gives "a\n\nb".
    const Row rows[] = {
        {"no section", "VERTEX", "common text", "", "common text"},
        {"a longer name is another stage", "VERTEX", "#ifdef VERTEXLIGHT\nx\n#endif\n", "", "#ifdef VERTEXLIGHT\nx\n#endif\n"},
        {"one section", "VERTEX", "a\n#ifdef VERTEX\nv\n#endif\nb", "\nv\n", "a\n\nb"},
        {"a nested block stays whole", "VERTEX", "#ifdef VERTEX\n#if A\nx\n#endif\ny\n#endif\nz",
            "\n#if A\nx\n#endif\ny\n", "\nz"},
        {"two sections in order", "VERTEX", "p\n#ifdef VERTEX\n1\n#endif\nq\n#ifdef VERTEX\n2\n#endif\nr", "\n1\n\n2\n",
            "p\n\nq\n\nr"},
        {"another stage's section goes to the rest", "FRAGMENT", "#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\tf\n#endif",
            "\tf\n", "#ifdef VERTEX\nv\n#endif\n"},
        {"no closing #endif: not extracted", "VERTEX", "a\n#ifdef VERTEX\nv\n", "", "a\n#ifdef VERTEX\nv\n"},
        {"the name at the very end", "VERTEX", "x #ifdef VERTEX", "", "x #ifdef VERTEX"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Both outputs start with old text, so a split that appended to them instead of replacing
        // them would fail on each row.
        core::string out("stale");
        core::string rest("stale");
        const core::string source(row.source);
        core::string& returned = SplitGpuProgramSource(out, row.stage, source, rest);
        EXPECT_EQ(&returned, &out);
        EXPECT_STREQ(out.c_str(), row.section);
        EXPECT_STREQ(rest.c_str(), row.rest);
    }
}

// A megabyte of nested openings, then as many closings: each directive is read once. A split that
// searched again from every directive would not finish in the test run.
TEST(GpuProgramSourceSplitTest, AMegabyteOfNestedBlocksSplitsWhole)
{
    // Each level costs 4 bytes for "#if\n" and 7 for "#endif\n": 95000 x 11 is 1,045,000 bytes,
    // above the million asserted below.
    constexpr size_t kDepth = 95000;
    std::string body = "\n";
    for (size_t i = 0; i < kDepth; ++i)
        body += "#if\n";
    for (size_t i = 0; i < kDepth; ++i)
        body += "#endif\n";
    // The #endif appended here closes the stage's own #ifdef. The 95000 before it belong to the
    // nested #if lines, so the split has to count depth and not stop at the first closing.
    const std::string text = "#ifdef VERTEX" + body + "#endif\ntail";
    ASSERT_GT(text.size(), size_t(1000000));
    core::string source;
    source.append(text.c_str(), text.size());
    core::string out;
    core::string rest;
    SplitGpuProgramSource(out, "VERTEX", source, rest);
    EXPECT_EQ(out.size(), body.size());
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of a megabyte
    // each.
    EXPECT_TRUE(std::string_view(out.c_str(), out.size()) == body);
    EXPECT_STREQ(rest.c_str(), "\ntail");

    // Openings of another stage and unmatched closings around a section.
    std::string noise;
    // VERTEXX merely begins with the stage name, so these blocks must pass through to the rest
    // unchanged.
    for (size_t i = 0; i < kDepth; ++i)
        noise += "#ifdef VERTEXX\n#endif\n";
    const std::string mixed = noise + "#ifdef VERTEX\nv\n#endif\n" + noise;
    // The outputs still hold the first split's text here, and the checks below expect them to be
    // replaced.
    source.clear();
    source.append(mixed.c_str(), mixed.size());
    SplitGpuProgramSource(out, "VERTEX", source, rest);
    EXPECT_STREQ(out.c_str(), "\nv\n");
    // Both runs of noise survive whole; the one extra byte is the newline that followed the
    // extracted section's #endif.
    EXPECT_EQ(rest.size(), 2 * noise.size() + 1);
}

TEST(GpuProgramSourceSplitTest, ArrayNamesAreTheSizedOnesAndThoseEndingInTheFirstIndex)
{
    struct Row
    {
        const char* name;
        int32_t arraySize;
        bool isArray;
        bool endsWithIndex;
    };
    // A "[0]" ending makes a name an array even at size 1, but it needs a name in front of it:
    // "[0]" alone is neither an array nor indexed. Other indices such as "[1]" do not count, and a
    // size above 1 is enough without a suffix.
    const Row rows[] = {
        {"_Colors[0]", 1, true, true},
        {"abcde[0]", 1, true, true},
        {"[0]", 1, false, false},
        {"_Color", 4, true, false},
        {"_Color", 1, false, false},
        {"_Color[1]", 1, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Starts as the opposite of the expected answer, so the function has to write the flag in
        // the false case too.
        bool endsWithIndex = !row.endsWithIndex;
        EXPECT_EQ(IsArrayParameterName(row.name, std::char_traits<char>::length(row.name), row.arraySize, &endsWithIndex), row.isArray);
        EXPECT_EQ(endsWithIndex, row.endsWithIndex);
    }
}

namespace
{
// Counts creations that reached a hook. SetUp and each table row set it back to 0, since it
// outlives a single test.
int g_ProgramHookCalls = 0;

// Stands in for both the GL and the Vulkan creation. It marks the program with the requested type,
// so a test can tell that the type arrived unchanged; the null check is needed because a failed
// program allocation yields null.
GpuProgram* MakeHookedProgram(int32_t type, const void*, size_t, GpuProgramParameters*, const char*, void*)
{
    ++g_ProgramHookCalls;
    GpuProgram* program = new GpuProgram();
    if (program != nullptr)
        program->SetKind(type);
    return program;
}

// Replaces process-wide state for one test: the capabilities list just types 4 and 5, and both
// creation hooks lead to the counting function above.
class GpuProgramFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GpuCapabilities& caps = GetGpuCapabilities();
        m_SavedCaps = caps;
        caps.supportedGpuProgramTypes[0] = 4;
        caps.supportedGpuProgramTypes[1] = 5;
        caps.supportedGpuProgramTypeCount = 2;
        SetGLGpuProgramCreation(&MakeHookedProgram);
        SetVulkanGpuProgramCreation(&MakeHookedProgram);
        g_ProgramHookCalls = 0;
    }
    // Undoes what SetUp and Use changed. The devices are locals of the tests, so a pointer left
    // registered would outlive its device.
    void TearDown() override
    {
        GetGpuCapabilities() = m_SavedCaps;
        SetGLGpuProgramCreation(nullptr);
        SetVulkanGpuProgramCreation(nullptr);
        SetThreadGfxDevice(nullptr);
        SetExecutingGfxDevice(nullptr);
    }
    // Sets the thread's and the executing device together, so the code under test sees the same
    // one whichever it asks for.
    static void Use(GfxDevice* device)
    {
        SetThreadGfxDevice(device);
        SetExecutingGfxDevice(device);
    }
    GpuCapabilities m_SavedCaps;
};

constexpr const char* kUnrecognisedProgramType =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Quelt version.";
} // namespace

TEST_F(GpuProgramFactoryTest, EachTypeIsMadeOnlyByItsOwnDeviceAndUnknownTypesAreReported)
{
    struct Row
    {
        GfxDeviceRenderer renderer;
        int32_t type;
        bool created;
        bool warned;
        int32_t unsupported;
    };
    // Three outcomes are told apart. A type that fits the device is created through the hook; a
    // known type the device cannot use gives null silently and counts as unsupported; an unknown
    // type (0, 26, -3) gives null with one warning and does not count as unsupported.
    const Row rows[] = {
        {kGfxRendererOpenGLCore, 4, true, false, 0},
        {kGfxRendererOpenGLES3x, 5, true, false, 0},
        {kGfxRendererOpenGLCore, 6, false, false, 1}, // a GLSL type the context does not list
        {kGfxRendererOpenGLCore, 25, false, false, 1},
        {kGfxRendererVulkan, 25, true, false, 0},
        {kGfxRendererVulkan, 4, false, false, 1},
        {kGfxRendererOpenGLCore, 1, false, false, 1},
        {kGfxRendererOpenGLCore, 9, false, false, 1},
        {kGfxRendererVulkan, 24, false, false, 1},
        {kGfxRendererOpenGLCore, 0, false, true, 0},
        {kGfxRendererVulkan, 26, false, true, 0},
        {kGfxRendererOpenGLCore, -3, false, true, 0},
        {kGfxRendererNull, 4, false, false, 0}, // every type usable on the null device
        {kGfxRendererNull, 26, false, true, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.renderer) + " type " + std::to_string(row.type));
        TracingGfxDevice device(row.renderer);
        Use(&device);
        // Reset per row, so the expected count is 1 or 0 and not a running total.
        g_ProgramHookCalls = 0;
        LogCapture log;
        GpuProgramParameters params;
        GpuProgram* program = CreateGpuProgramFromSource(row.type, "data", &params, "Test/Shader", 4, nullptr);
        EXPECT_EQ(program != nullptr, row.created);
        EXPECT_EQ(g_ProgramHookCalls, row.created ? 1 : 0);
        if (program != nullptr)
        {
            EXPECT_EQ(program->GetKind(), row.type);
        }
        delete program;
        EXPECT_EQ(log.Contains(kUnrecognisedProgramType), row.warned);
        EXPECT_EQ(log.Entries().size(), row.warned ? 1u : 0u);
        EXPECT_EQ(IsGpuProgramTypeUnsupported(row.type), row.unsupported);
        // The device is a local of this loop body and is destroyed at its end, so it has to be
        // unregistered first.
        Use(nullptr);
    }
}

TEST_F(GpuProgramFactoryTest, DevicesWithoutAnInstalledCreationMakeNothing)
{
    // Removes the hook that SetUp installed; the type asked for below is one the capabilities
    // list, so the missing hook is what leaves the result null.
    SetGLGpuProgramCreation(nullptr);
    TracingGfxDevice device(kGfxRendererOpenGLCore);
    Use(&device);
    GpuProgramCreationRecord record;
    EXPECT_EQ(device.CreateGpuProgram(4, "data", 4, record), nullptr);
    EXPECT_EQ(device.GetTrace().CountCalls(61), 1);
}

TEST_F(GpuProgramFactoryTest, TheNullDeviceMakesPlainProgramsAndFreesSubProgramsWhole)
{
    NullGfxDevice device;
    GpuProgramCreationRecord record;
    // The null device takes even type 26, which the factory refuses, and leaves the kind at its
    // default of -1.
    GpuProgram* program = device.CreateGpuProgram(26, nullptr, 0, record);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetKind(), -1);
    GpuProgramParameters* params = CreateGpuProgramParameters(record);
    EXPECT_EQ(record.m_CreatedParameters, params);
    record.m_CreatedParameters = nullptr; // the sub-program takes them
    device.DestroySubProgram(new ShaderSubProgram(program, params));
    // Destroying a null sub-program is accepted.
    device.DestroySubProgram(nullptr);

    // Releasing a sub-program destroys its device program once and forgets it.
    struct CountedProgram : GpuProgram
    {
        // Keeps a reference to the test's counter, so the count can still be read after the
        // program is gone.
        explicit CountedProgram(int& destroyed) : m_Destroyed(destroyed) {}
        ~CountedProgram() override { ++m_Destroyed; }
        int& m_Destroyed;
    };
    int destroyed = 0;
    // The tables come from plain new because ReleaseDeviceParts frees them with plain delete.
    ShaderSubProgram* subProgram = new ShaderSubProgram(new CountedProgram(destroyed), new GpuProgramParameters());
    subProgram->ReleaseDeviceParts(&device);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(subProgram->GetGpuProgram(), nullptr);
    EXPECT_EQ(subProgram->GetParameters(), nullptr);
    // Both pointers are null by now, so this second call must leave the counter at 1.
    subProgram->ReleaseDeviceParts(&device);
    EXPECT_EQ(destroyed, 1);
    delete subProgram;
}

TEST(GpuProgramTest, ANewProgramHasTheDocumentedDefaults)
{
    GpuProgram program;
    EXPECT_EQ(program.m_Kind, -1);
    EXPECT_TRUE(program.IsSupported());
    EXPECT_FALSE(program.m_DeviceFlag);
    EXPECT_EQ(program.m_DeviceValue, 1);
    for (int32_t slot : program.m_DeviceSlots)
        EXPECT_EQ(slot, -1);
    for (int32_t texCoord : program.m_ChannelRemap)
        EXPECT_EQ(texCoord, -1);
    // The constructor argument true makes a program that reports itself as unsupported.
    GpuProgram failed(true);
    EXPECT_FALSE(failed.IsSupported());
}

namespace
{
// A program class far larger than any heap: its allocation must fail.
struct OversizedProgram : GpuProgram
{
    // Writes a member on purpose: if the constructor ran on a null block, this store would go to
    // an invalid address and crash the test.
    OversizedProgram() { m_DeviceValue = 7; }
    // 2 to the power 44 bytes is 16 TiB. The size exists just as an allocation request, since no
    // object of this type is ever built.
    char m_Payload[size_t(1) << 44];
};
} // namespace

// A failed program allocation gives null to the caller; no constructor runs on the missing block.
TEST(GpuProgramTest, AProgramThatCannotBeAllocatedIsNull)
{
    LogCapture log;
    OversizedProgram* program = new OversizedProgram();
    EXPECT_EQ(program, nullptr);
    EXPECT_FALSE(log.Entries().empty()) << "the allocator reports the failure";
    delete program;
}
