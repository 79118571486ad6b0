#pragma once
// Test helpers: property names by text and the raw vectors of a property sheet, for the tests of
// texture properties here and of the texture-object setters above the device layer.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

inline int32_t SheetTestNameID(const std::string& name)
{
    int32_t id = -1;
    InternPropertyName(id, name.c_str());
    return id;
}

/// The stored (raw) vector of `name`; a failure and (-99, ...) when the sheet lacks it.
inline Vector4f ReadSheetTestVector(const ShaderParameterSheet& sheet, const std::string& name)
{
    const int32_t index = sheet.Find(kShaderParamVector, SheetTestNameID(name));
    EXPECT_GE(index, 0) << name;
    return index < 0 ? Vector4f(-99, -99, -99, -99) : Vector4f(reinterpret_cast<const float*>(sheet.GetValueData(index)));
}

/// Every component of the stored vector equals `expected` exactly.
inline void ExpectSheetTestVector(const ShaderParameterSheet& sheet, const std::string& name, const Vector4f& expected)
{
    const Vector4f value = ReadSheetTestVector(sheet, name);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(value[i], expected[i]) << name << " component " << i;
}
