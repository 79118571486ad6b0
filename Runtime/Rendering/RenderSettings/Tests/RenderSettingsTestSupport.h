#pragma once
// Test support of the render settings: the class hooks set up, a tracing device whose built-in
// vectors the settings write, the colour space the test chooses, settings objects destroyed with
// the test, and levels written with the serialized-file writer and loaded back through the
// stored-object manager as a scene's managers load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Serialization/CacheIO/Tests/ScratchFileFixture.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

/// The colour space the settings see: 0 gamma, 1 linear, -1 no player settings.
inline int g_RenderSettingsTestColorSpace = 0;

class RenderSettingsTest : public ScratchFileTest
{
protected:
    void SetUp() override
    {
        ScratchFileTest::SetUp();
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        RenderSettings::InitializeClass();
        CreateStoredObjectManager();
        m_PreviousDevice = GetMainGfxDevice();
        SetGfxDevice(&m_Device);
        SetColorSpace(0);
        SetActiveColorSpaceHook([] { return g_RenderSettingsTestColorSpace; });
        m_PreviousKeywords = GetGlobalShaderState().GetKeywords();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        DestroyStoredObjectManager();
        GetGlobalShaderState().GetKeywords() = m_PreviousKeywords;
        SetActiveColorSpaceHook(nullptr);
        SetGfxDevice(m_PreviousDevice);
        RenderSettings::CleanupClass();
        ScratchFileTest::TearDown();
    }

    void SetColorSpace(int colorSpace) { g_RenderSettingsTestColorSpace = colorSpace; }

    /// A new object of the class, reset and applied as creation does, destroyed with the test.
    template<class Class>
    Class* Make()
    {
        Object* object = CreateObjectOfType(Class::GetClassTypeRecord());
        EXPECT_NE(object, nullptr);
        if (object == nullptr)
            return nullptr;
        ResetAndApplyObject(*object);
        m_Objects.push_back(object);
        return static_cast<Class*>(object);
    }
    /// A test that destroys an object itself forgets it first.
    void Forget(Object* object)
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            if (m_Objects[i] == object)
                m_Objects.erase(m_Objects.begin() + long(i));
        }
    }

    /// The built-in vector `name` of the test's device.
    Vector4f BuiltinVector(const char* name)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return index >= 0 ? m_Device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f(-1, -1, -1, -1);
    }

    /// Writes the fixture as a new file of the scratch folder and loads its object of path ID 1
    /// (a file already loaded would answer the object it gave before).
    RenderSettings* LoadLevel(const char* fileName, const SerializedFileFixture& fixture)
    {
        const std::string path = WriteScratchFile(std::string(fileName) + "-" + std::to_string(++m_FileCount),
            WriteSerializedFile(fixture));
        StoredObjectManager* manager = GetStoredObjectManager();
        const int32_t instanceID = manager->GetInstanceIDForPathAndLocalID(core::string(path.c_str()), 1);
        Object* object = manager->LoadObject(instanceID);
        if (object != nullptr)
            m_Objects.push_back(object);
        EXPECT_NE(dynamic_cast<RenderSettings*>(object), nullptr) << fileName;
        return dynamic_cast<RenderSettings*>(object);
    }

    TracingGfxDevice m_Device;
    std::vector<Object*> m_Objects;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    ShaderKeywordBits m_PreviousKeywords;
    int m_FileCount = 0;
};

inline void ExpectColorNear(const ColorRGBAf& actual, const ColorRGBAf& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

inline void ExpectVectorNear(const Vector4f& actual, const Vector4f& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}
