// The handedness sign: only the w of "quelt_WorldTransformParams" changes, to -1 for a mirrored
// object and back to 1 for the next one.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Lighting/PerObject/WorldTransformSign.h"

TEST(WorldTransformSign, AMirroredObjectGetsMinusOneInWAndTheNextOneOneAgain)
{
    BuiltinShaderParamValues builtins;
    builtins.GetWritableVectorParam(kBuiltinVecWorldTransformParams) = Vector4f(2, 3, 4, 5);
    builtins.ClearDirty();
    SetWorldTransformSign(builtins, true);
    const Vector4f& params = builtins.GetVectorParam(kBuiltinVecWorldTransformParams);
    EXPECT_EQ(params.w, -1.0f);
    EXPECT_EQ(params.x, 2.0f);
    EXPECT_EQ(params.z, 4.0f);
    EXPECT_TRUE(builtins.IsDirty());
    SetWorldTransformSign(builtins, false);
    EXPECT_EQ(builtins.GetVectorParam(kBuiltinVecWorldTransformParams).w, 1.0f);
}
