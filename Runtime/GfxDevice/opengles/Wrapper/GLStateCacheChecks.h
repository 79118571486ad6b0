#pragma once
// Diagnostic checks of the wrapper's cache against what GL reports. Each passes when the GL value
// equals the recorded one or the recorded one is unknown (all ones), and every check passes at
// once while the cache is not in force. They change no cached value (the sampler check restores
// the active unit it moves); nothing in the device relies on them.
//
//     GLStateCacheChecks checks(*gGL);
//     assert(checks.CheckProgramCache());
//
// Thread of the device's GL context.
#include <cstdint>

class GLApiWrapper;

class GLStateCacheChecks
{
public:
    explicit GLStateCacheChecks(GLApiWrapper& gl) : m_GL(gl) {}

    /// Not flagged for deletion; name 0 passes without a query.
    bool IsShaderAlive(uint32_t shader) const;
    bool IsProgramAlive(uint32_t program) const;
    /// A recorded handle of another context counts as undetermined.
    bool CheckFramebufferCache() const;
    bool CheckProgramCache() const;
    /// Only with sampler objects; stops at the first unit that differs.
    bool CheckSamplerCache() const;
    /// The single bindings, then every binding point the capabilities count.
    bool CheckBufferCache() const;
    /// Culling off must be recorded as 0; front and back as 1 and 2.
    bool CheckCullCache() const;
    bool CheckActiveTextureCache() const;
    /// Reads the enabled capabilities; always passes.
    bool CheckEnabledCaps() const;

private:
    GLApiWrapper& m_GL;
};
