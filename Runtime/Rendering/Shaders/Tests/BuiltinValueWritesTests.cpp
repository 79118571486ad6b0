// Writes of built-in shader values by property id: ids inside the device's tables land there and
// mark them changed; ids past the tables (scripts pass any integer) are dropped with one warning
// per id and touch no neighbour; ids of another kind and threads without a device write nothing.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/BuiltinValueWrites.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// Makes a tracing device current for each test and puts the previous one back afterwards. Each
// test starts with an unchanged value store and no warning marked as reported, so what it observes
// comes from its own writes.
class BuiltinValueWrites : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousDevice = GetMainGfxDevice();
        SetGfxDevice(&m_Device);
        // Warnings are given once per message, so one reported by an earlier test would otherwise
        // stay silent here.
        ClearReportedMessages();
        Values().ClearDirty();
    }
    void TearDown() override { SetGfxDevice(m_PreviousDevice); }
    BuiltinShaderParamValues& Values() { return m_Device.GetBuiltinParamValues(); }

    TracingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};

// Element i holds first + i, so the sixteen values differ and one element can stand for its
// position.
Matrix4x4f BuiltinWriteTestMatrix(float first)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = first + float(i);
    return matrix;
}

// Compares the whole text, so a warning about another id or the other table is not counted.
int CountBuiltinWriteWarnings(const LogCapture& capture, const std::string& text)
{
    int count = 0;
    for (const std::string& message : capture.Messages())
        count += message == text ? 1 : 0;
    return count;
}
} // namespace

TEST_F(BuiltinValueWrites, IdsInsideTheTablesWriteTheEntryAndMarkTheTableChanged)
{
    // The last valid index, 113 of 114 vectors, tests the upper bound from the inside.
    EXPECT_TRUE(WriteBuiltinVectorValue(MakeBuiltinPropertyId(kBuiltinPropertyVector, kBuiltinVectorParamCount - 1),
        Vector4f(1, 2, 3, 4)));
    EXPECT_EQ(Values().GetVectorParam(kBuiltinVectorParamCount - 1).z, 3.0f);
    EXPECT_TRUE(Values().IsDirty());

    // Cleared again, so that the second dirty check proves the matrix write and not the vector
    // write before it.
    Values().ClearDirty();
    EXPECT_TRUE(WriteBuiltinMatrixValue(MakeBuiltinPropertyId(kBuiltinPropertyMatrix, kBuiltinMatrixParamCount - 1),
        BuiltinWriteTestMatrix(5.0f)));
    // The last element of a matrix starting at 5 is 5 + 15 = 20.
    EXPECT_EQ(Values().GetMatrixParam(kBuiltinMatrixParamCount - 1).GetPtr()[15], 20.0f);
    EXPECT_TRUE(Values().IsDirty());
}

TEST_F(BuiltinValueWrites, IdsPastTheTablesAreDroppedWithOneWarningEachAndTouchNothing)
{
    // A full copy of the store, compared with the live one after all the refused writes.
    const BuiltinShaderParamValues before = Values();
    struct Case
    {
        int32_t index;
        bool matrix;
        const char* warning;
    };
    // Each table is tried with the first index past its end and with one far beyond it. The counts
    // in the texts are literal, so a change of table size must be made here too.
    const Case cases[] = {
        {kBuiltinVectorParamCount, false, "names no built-in vector (the device has 114)"},
        {0x3FFFFFFF, false, "names no built-in vector (the device has 114)"},
        {kBuiltinMatrixParamCount, true, "names no built-in matrix (the device has 22)"},
        {0x20000000, true, "names no built-in matrix (the device has 22)"},
    };
    for (const Case& c : cases)
    {
        const int32_t id = MakeBuiltinPropertyId(c.matrix ? kBuiltinPropertyMatrix : kBuiltinPropertyVector, c.index);
        // The message carries the complete id, kind included, and not the bare index. Each case
        // therefore has its own text and gets its own single warning.
        const std::string warning = "Shader property id " + std::to_string(id) + " " + c.warning;
        // A new capture for each case keeps the count and the first entry free of the earlier
        // cases' messages.
        LogCapture capture;
        // All three attempts must be refused, but only the first may warn.
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            const bool written = c.matrix ? WriteBuiltinMatrixValue(id, BuiltinWriteTestMatrix(7.0f))
                                          : WriteBuiltinVectorValue(id, Vector4f(7, 7, 7, 7));
            EXPECT_FALSE(written) << c.index;
        }
        EXPECT_EQ(CountBuiltinWriteWarnings(capture, warning), 1) << warning;
        // Stops the test before Entries()[0] would read from an empty list.
        ASSERT_FALSE(capture.Entries().empty());
        EXPECT_EQ(capture.Entries()[0].type, kLogTypeWarning);
    }
    EXPECT_FALSE(Values().IsDirty());
    // One component per entry is enough: a refused value written into some entry would leave 7 in
    // its x or its first matrix element.
    for (int i = 0; i < kBuiltinVectorParamCount; ++i)
        EXPECT_EQ(Values().GetVectorParam(i).x, before.GetVectorParam(i).x) << i;
    for (int i = 0; i < kBuiltinMatrixParamCount; ++i)
        EXPECT_EQ(Values().GetMatrixParam(i).GetPtr()[0], before.GetMatrixParam(i).GetPtr()[0]) << i;
}

TEST_F(BuiltinValueWrites, IdsOfAnotherKindAndThreadsWithoutADeviceWriteNothing)
{
    const int32_t ordinary = PropertyNameToId("_BuiltinWritesOrdinaryName");
    LogCapture capture;
    EXPECT_FALSE(WriteBuiltinVectorValue(ordinary, Vector4f(1, 1, 1, 1)));
    EXPECT_FALSE(WriteBuiltinVectorValue(-1, Vector4f(1, 1, 1, 1)));
    // Index 0 exists in both tables, so only the wrong kind can be the reason for refusing these
    // writes.
    EXPECT_FALSE(WriteBuiltinVectorValue(MakeBuiltinPropertyId(kBuiltinPropertyMatrix, 0), Vector4f(1, 1, 1, 1)));
    EXPECT_FALSE(WriteBuiltinMatrixValue(MakeBuiltinPropertyId(kBuiltinPropertyVector, 0), BuiltinWriteTestMatrix(1)));
    EXPECT_FALSE(WriteBuiltinMatrixValue(MakeBuiltinPropertyId(kBuiltinPropertyTexture, 0), BuiltinWriteTestMatrix(1)));
    // A wrong kind is refused silently, unlike an index past the table.
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_FALSE(Values().IsDirty());

    // The id used next is valid, so only the missing device can make the write fail. The device is
    // then set again before the store is checked.
    SetGfxDevice(nullptr);
    EXPECT_FALSE(WriteBuiltinVectorValue(MakeBuiltinPropertyId(kBuiltinPropertyVector, 0), Vector4f(1, 1, 1, 1)));
    SetGfxDevice(&m_Device);
    EXPECT_FALSE(Values().IsDirty());
}

TEST_F(BuiltinValueWrites, TheGlobalSettersSendOnlyTheirOwnKindToTheDeviceAndTheRestToTheSheet)
{
    ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    // A matrix id given to the vector setter is an ordinary name there, and the reverse.
    const int32_t matrixID = MakeBuiltinPropertyId(kBuiltinPropertyMatrix, 2);
    const int32_t vectorID = MakeBuiltinPropertyId(kBuiltinPropertyVector, 3);
    Shader::SetGlobalVector(matrixID, Vector4f(4, 3, 2, 1));
    Shader::SetGlobalMatrix(vectorID, BuiltinWriteTestMatrix(2.0f));
    // Find gives a negative result when the sheet has no such entry. The value is filed under the
    // setter's kind, not under the kind the id carries.
    EXPECT_GE(sheet.Find(kShaderParamVector, matrixID), 0);
    EXPECT_GE(sheet.Find(kShaderParamMatrix, vectorID), 0);
    EXPECT_EQ(Shader::GetGlobalVector(matrixID).x, 4.0f);
    EXPECT_FALSE(Values().IsDirty());

    // Past the table: dropped with the warning, read back as the neutral values.
    const int32_t pastVectors = MakeBuiltinPropertyId(kBuiltinPropertyVector, kBuiltinVectorParamCount + 1);
    // Opened only now, so it holds just the messages of the write past the table.
    LogCapture capture;
    Shader::SetGlobalVector(pastVectors, Vector4f(9, 9, 9, 9));
    EXPECT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(Shader::GetGlobalVector(pastVectors).x, 0.0f);
    // An id of the right kind with a bad index is not diverted to the sheet, as the mismatched ids
    // above were.
    EXPECT_LT(sheet.Find(kShaderParamVector, pastVectors), 0);
}

TEST_F(BuiltinValueWrites, TextureEntriesPastTheTableAreNeitherWrittenNorRead)
{
    // One index past the end and one below zero cover both bounds. The texture id 77 is a marker
    // that the loop below looks for in every valid entry.
    Values().SetTexParam(kBuiltinTexParamCount, 77, 2);
    Values().SetTexParam(-1, 77, 2);
    EXPECT_FALSE(Values().IsDirty());
    for (int i = 0; i < kBuiltinTexParamCount; ++i)
        EXPECT_NE(Values().GetTexParam(i).m_TextureID, 77u) << i;
    const ShaderTextureLookup past =
        LookupShaderTexture(MakeBuiltinPropertyId(kBuiltinPropertyTexture, kBuiltinTexParamCount), 2, nullptr, nullptr, &Values());
    // Requires only that the value does not come from the built-in table, and leaves open which
    // other source answers.
    EXPECT_NE(past.source, kShaderValueFromBuiltin);
}
