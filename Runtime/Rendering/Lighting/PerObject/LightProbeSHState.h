#pragma once
// The light-probe lighting of the objects a loop draws: 27 spherical-harmonic coefficients sent as
// the seven shader vectors "quelt_SHAr" .. "quelt_SHC". The state keeps the last coefficients sent
// and re-sends only on an exact change (bytes), so objects that sample the same probes (or none)
// keep batching. One loop (or render job) and its thread.
#include "Runtime/Math/SphericalHarmonicsL2.h"

class RenderBatcher;
struct BuiltinShaderParamValues;

class LightProbeSHState
{
public:
    /// Binds the batcher, zeroes the last and the scratch coefficients and writes zero SH to the
    /// device only.
    void Init(RenderBatcher& batcher);
    /// Sends `sh` unless its bytes equal the last coefficients sent; true when it did.
    bool Update(const SphericalHarmonicsL2& sh);
    const SphericalHarmonicsL2& GetLast() const { return m_Last; }
    /// 27 floats the caller may fill before Update (a sample's coefficients), to keep them off its stack.
    SphericalHarmonicsL2& GetScratch() { return m_Scratch; }

private:
    SphericalHarmonicsL2 m_Last;
    SphericalHarmonicsL2 m_Scratch;
    RenderBatcher* m_Batcher = nullptr;
};

/// The seven vectors of `sh` into the device's block only.
void WriteSHBuiltins(BuiltinShaderParamValues& builtins, const SphericalHarmonicsL2& sh);
/// Flushes, then writes and queues the seven vectors in order SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC.
void RecordSHBuiltins(RenderBatcher& batcher, const SphericalHarmonicsL2& sh);
/// The same without the flush, for a caller that draws its pending items with the new values on
/// purpose (the sky, which draws alone).
void RecordSHBuiltinsNoFlush(RenderBatcher& batcher, const SphericalHarmonicsL2& sh);
