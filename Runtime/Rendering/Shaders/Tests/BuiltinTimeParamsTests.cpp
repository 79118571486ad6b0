// The built-in time values: their formulas and clamps, and the seams that write them.
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Rendering/Shaders/BuiltinTimeParams.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

namespace
{
// Goes from name to property id to table index. The name must be that of a built-in vector, since
// the kind of the id is not checked here.
const Vector4f& TimeVector(const BuiltinShaderParamValues& store, const char* name)
{
    return store.GetVectorParam(GetBuiltinPropertyIndex(PropertyNameToId(name)));
}

void ExpectVector(const Vector4f& actual, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
    EXPECT_FLOAT_EQ(actual.w, w);
}

TEST(BuiltinTimeParams, TimeTenWithDeltasOutsideTheClamp)
{
    BuiltinShaderParamValues store;
    store.ClearDirty();
    // The arguments are the time, the frame delta and a second delta; one delta lies below the
    // clamp range of 0.005 to 0.2 and the other above it.
    WriteBuiltinTimeParams(store, 10.0f, 0.001f, 0.5f);
    EXPECT_TRUE(store.IsDirty());
    // The components are the time divided by 20, then the time times 1, 2 and 3.
    ExpectVector(TimeVector(store, "_Time"), 0.5f, 10.0f, 20.0f, 30.0f);
    // 0.001 is raised to 0.005 and 0.5 lowered to 0.2; each is followed by its reciprocal, 200 and
    // 5, taken after the clamp.
    ExpectVector(TimeVector(store, "quelt_DeltaTime"), 0.005f, 200.0f, 0.2f, 5.0f);
    // The angles are the time divided by 8, 4, 2 and 1.
    ExpectVector(TimeVector(store, "_SinTime"), sinf(1.25f), sinf(2.5f), sinf(5.0f), sinf(10.0f));
    ExpectVector(TimeVector(store, "_CosTime"), cosf(1.25f), cosf(2.5f), cosf(5.0f), cosf(10.0f));
    const float pi = 3.1415927f;
    // The time times 1 to 4, each wrapped into the range from 0 up to pi.
    ExpectVector(TimeVector(store, "_PiTime"), fmodf(10.0f, pi), fmodf(20.0f, pi), fmodf(30.0f, pi), fmodf(40.0f, pi));
}

TEST(BuiltinTimeParams, DeltasInsideTheClampStayAsTheyAre)
{
    BuiltinShaderParamValues store;
    WriteBuiltinTimeParams(store, 0.0f, 0.01f, 0.1f);
    ExpectVector(TimeVector(store, "quelt_DeltaTime"), 0.01f, 100.0f, 0.1f, 10.0f);
    ExpectVector(TimeVector(store, "_Time"), 0.0f, 0.0f, 0.0f, 0.0f);
}

// The engine's graphics initialisation and the loop's time slot reach the current device's store.
TEST(BuiltinTimeParams, TheStartUpAndFrameSeamsWriteTheDeviceStore)
{
    NullGfxDevice device;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDevice(&device);
    BuiltinShaderParamValues& store = device.GetBuiltinParamValues();
    GetEngineGraphicsServices().UpdateBuiltinTimeParams(10.0f);
    EXPECT_FLOAT_EQ(TimeVector(store, "_Time").y, 10.0f);

    // Zero lies below the clamp's lower bound, so the checks that follow can pass only if the
    // frame update really writes the entry.
    store.m_Vectors[GetBuiltinPropertyIndex(PropertyNameToId("quelt_DeltaTime"))] = Vector4f(0, 0, 0, 0);
    GetFrameRenderingServices().UpdateBuiltinTimeParams();
    // The frame's actual delta is not known here, so only the clamp range is checked.
    EXPECT_GE(TimeVector(store, "quelt_DeltaTime").x, 0.005f);
    EXPECT_LE(TimeVector(store, "quelt_DeltaTime").x, 0.2f);
    // The device is a local object, so it must stop being the current one before it goes out of
    // scope.
    SetGfxDevice(previous);
}
} // namespace

namespace
{
// The engine's shader-lookup step sets the global maximum LOD once per shader-system life.
TEST(ShaderGlobals, TheMaximumLODIsSetOncePerLife)
{
    // Starts a new life, whatever earlier tests in the process have initialised.
    ResetShaderGlobalsOnce();
    GetEngineGraphicsServices().InitializeShaderLookup();
    EXPECT_EQ(GetGlobalMaximumLOD(), 2147483647);
    // A value other than the default, which a repeated initialisation would overwrite.
    SetGlobalMaximumLOD(300);
    GetEngineGraphicsServices().InitializeShaderLookup();
    EXPECT_EQ(GetGlobalMaximumLOD(), 300) << "a second call in the same life changes nothing";
    ResetShaderGlobalsOnce();
    InitShaderGlobalsOnce();
    // After the reset the initialisation runs again and replaces 300 with the largest 32-bit
    // signed value.
    EXPECT_EQ(GetGlobalMaximumLOD(), 2147483647);
}
} // namespace
