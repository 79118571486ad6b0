#pragma once
// Test helper: counts every call that reaches the driver through any member of the wrapper's
// entry-point table while it lives (one GLCallCounter per member).
//
//     GLAllCallsCounter calls(api);
//     device.DrawBuffers(...);
//     EXPECT_EQ(calls.Count(), 1);   // the draw alone
//
// Test thread.
#include <cstdint>
#include <optional>

#include "Runtime/GfxDevice/opengles/Tests/GLCallCounter.h"

class GLAllCallsCounter
{
public:
    explicit GLAllCallsCounter(GLApiWrapper& api)
    {
#define QUELT_GL_ENTRY(name, returnType, parameters) m_##name.emplace(api);
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) m_##name.emplace(api);
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
    }

    int64_t Count() const
    {
        int64_t total = 0;
#define QUELT_GL_ENTRY(name, returnType, parameters) total += m_##name->Count();
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) total += m_##name->Count();
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
        return total;
    }

    void Reset()
    {
#define QUELT_GL_ENTRY(name, returnType, parameters) m_##name->Reset();
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) m_##name->Reset();
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
    }

private:
#define QUELT_GL_ENTRY(name, returnType, parameters) std::optional<GLCallCounter<&GLApiWrapper::name>> m_##name;
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) std::optional<GLCallCounter<&GLApiWrapper::name>> m_##name;
#include "Runtime/GfxDevice/opengles/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
};
