#pragma once
// The GLSL program tests' fixture: a GL device on the fixture's master context (so that programs
// bind through the device state and reach its uniform buffer cache), programs built from variant
// texts as the factory builds them, and a writer of value streams in the layout the device reads.
//
//     class GLSLProgramCreationTest : public GLSLDeviceTest<kGLContextLevelCore45, 17> {};
//     GLSLBuiltProgram built = Build("Test/Lit", text);
//     EXPECT_TRUE(built.program->IsSupported());
//
// Main thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

/// A program with the creation record that received its tables and channel mask.
struct GLSLBuiltProgram
{
    std::unique_ptr<GpuProgramGLES> program;
    std::unique_ptr<GpuProgramCreationRecord> record;

    GpuProgramParameters& Params() const { return *record->m_CreatedParameters; }
    uint32_t ChannelMask() const { return uint32_t(record->m_Output); }
};

template <int32_t ContextLevel, int32_t Renderer>
class GLSLDeviceTest : public GLContextTest
{
protected:
    int32_t GetContextLevel() const override { return ContextLevel; }
    bool InitializesWrapper() const override { return false; }

    void SetUp() override
    {
        GLContextTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Device = CreateGfxDeviceGLES(Renderer);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
    }
    void TearDown() override
    {
        m_Built.clear();
        if (m_Device != nullptr)
        {
            // The buffers go with the context they were made in.
            GetDeviceStateGLES()->m_ConstantBuffers.Clear();
            DestroyBufferManagerGLES();
            EXPECT_EQ(GLenum(GL_NO_ERROR), Api().glGetError());
            delete m_Device;
            m_Device = nullptr;
        }
        GLContextTest::TearDown();
    }

    GLApiWrapper& Api() { return m_Device->GetApi(); }
    /// After ExpectGLErrors: the pending error codes of the device's context drained.
    void DrainGLErrors()
    {
        while (Api().glGetError() != GL_NO_ERROR)
        {
        }
    }
    ConstantBufferManagerGLES& Buffers() { return GetDeviceStateGLES()->m_ConstantBuffers; }

    /// Builds a program from `text` under the display name `name` (null: no name).
    GLSLBuiltProgram Build(const char* name, const std::string& text)
    {
        GLSLBuiltProgram built;
        built.program = std::make_unique<GpuProgramGLES>();
        built.record = std::make_unique<GpuProgramCreationRecord>();
        built.record->m_ShaderName = name;
        built.record->m_Names = &m_Names;
        CreateGLSLGpuProgram(*built.program, 7, text.data(), text.size(), *built.record);
        return built;
    }

    static int32_t NameID(const char* name)
    {
        int32_t id = kNonInitializedPropertyId;
        InternPropertyName(id, name);
        return id;
    }
    static const ValueParameter* FindValue(const dynamic_array<ValueParameter>& table, const char* name)
    {
        const int32_t id = NameID(name);
        for (const ValueParameter& entry : table)
            if (entry.m_NameID == id)
                return &entry;
        return nullptr;
    }
    static int32_t PositionOf(const dynamic_array<ValueParameter>& table, const char* name)
    {
        const ValueParameter* entry = FindValue(table, name);
        return entry != nullptr ? int32_t(entry - table.begin()) : -1;
    }

    GfxDeviceGLES* m_Device = nullptr;
    PropertyNameSet m_Names;
    std::vector<GLSLBuiltProgram> m_Built;
};

/// Writes a value stream section by section: value records, then the end record per value list,
/// then the texture, buffer and last sections.
class GLSLValueStreamWriter
{
public:
    void Value(int32_t position, uint16_t count, const void* data, size_t bytes)
    {
        Put(int16_t(position));
        Put(count);
        const uint8_t* at = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), at, at + bytes);
    }
    void Floats(int32_t position, uint16_t count, const std::vector<float>& values)
    {
        Value(position, count, values.data(), values.size() * sizeof(float));
    }
    void EndList()
    {
        Put(int16_t(-1));
        Put(uint16_t(0));
    }
    /// The texture records, no buffers, nothing in the last section.
    void EndStream(const std::vector<GfxTextureBinding>& textures = {})
    {
        Put(uint32_t(textures.size()));
        for (const GfxTextureBinding& texture : textures)
            Put(texture);
        Put(int32_t(-1));
        Put(uint32_t(0));
    }
    const uint8_t* Data() const { return m_Bytes.data(); }
    size_t Size() const { return m_Bytes.size(); }

private:
    template <typename T>
    void Put(T value)
    {
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + sizeof(T));
    }
    std::vector<uint8_t> m_Bytes;
};
