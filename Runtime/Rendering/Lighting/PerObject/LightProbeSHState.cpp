/*
 * Turns SH coefficients into seven shader vectors and sends them only when they change. Update
 * compares with the last coefficients sent and, on a difference, stores the new ones and goes
 * through the flushing writer, so pending items are drawn before the vectors change. Init has to
 * run before Update, which dereferences the batcher bound there.
 */
#include "Runtime/Rendering/Lighting/PerObject/LightProbeSHState.h"

#include <cstring>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/RenderLoops/RenderBatcher.h"

void WriteSHBuiltins(BuiltinShaderParamValues& builtins, const SphericalHarmonicsL2& sh)
{
    Vector4f constants[SphericalHarmonicsL2::kShaderConstantCount];
    sh.GetShaderConstants(constants);
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
        builtins.GetWritableVectorParam(kBuiltinVecSHAr + i) = constants[i];
}

void RecordSHBuiltinsNoFlush(RenderBatcher& batcher, const SphericalHarmonicsL2& sh)
{
    Vector4f constants[SphericalHarmonicsL2::kShaderConstantCount];
    sh.GetShaderConstants(constants);
    BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams();
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
    {
        if (builtins != nullptr)
            builtins->GetWritableVectorParam(kBuiltinVecSHAr + i) = constants[i];
        if (!batcher.IsImmediateMode())
            batcher.RecordVector(MakeBuiltinPropertyId(kBuiltinPropertyVector, kBuiltinVecSHAr + i), constants[i]);
    }
}

void RecordSHBuiltins(RenderBatcher& batcher, const SphericalHarmonicsL2& sh)
{
    if (!batcher.IsImmediateMode())
        batcher.Flush();
    RecordSHBuiltinsNoFlush(batcher, sh);
}

void LightProbeSHState::Init(RenderBatcher& batcher)
{
    m_Batcher = &batcher;
    m_Last.SetZero();
    m_Scratch.SetZero();
    // Keeps the device in step with the zeroed m_Last, because Update will skip a first object
    // whose coefficients are all zero.
    if (BuiltinShaderParamValues* builtins = batcher.GetBuiltinParams())
        WriteSHBuiltins(*builtins, m_Last);
}

bool LightProbeSHState::Update(const SphericalHarmonicsL2& sh)
{
    // Comparing bytes means a 0.0 that becomes -0.0 is sent again, while a NaN with unchanged bits
    // is not, though as a float it would never compare equal.
    if (std::memcmp(&sh, &m_Last, sizeof(SphericalHarmonicsL2)) == 0)
        return false;
    std::memcpy(&m_Last, &sh, sizeof(SphericalHarmonicsL2));
    RecordSHBuiltins(*m_Batcher, sh);
    return true;
}
