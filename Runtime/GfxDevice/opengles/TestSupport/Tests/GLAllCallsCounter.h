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

#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"

class GLAllCallsCounter
{
public:
    explicit GLAllCallsCounter(GLApiWrapper& api) : m_Api(api) {}

    int64_t Count() const
    {
        int64_t total = 0;
#define QUELT_GL_ENTRY(name, returnType, parameters) total += m_##name.Count();
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) total += m_##name.Count();
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
        return total;
    }

    void Reset()
    {
#define QUELT_GL_ENTRY(name, returnType, parameters) m_##name.Reset();
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) m_##name.Reset();
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
    }

private:
    // The counters are plain members built on m_Api. As one std::optional type per entry point they
    // had cost each file that counts all calls 4 to 8 s of compile time on one core: the draw-cost
    // scene took 10.1 s instead of 3.2, the OpenGL test batch that holds the binary cache tests 27
    // to 31 s instead of 20 to 22 (17.8 instead of 13.9 under the sanitizers).
    GLApiWrapper& m_Api;
#define QUELT_GL_ENTRY(name, returnType, parameters) GLCallCounter<&GLApiWrapper::name> m_##name{m_Api};
#define QUELT_GL_ALTERNATIVE(name, returnType, parameters) GLCallCounter<&GLApiWrapper::name> m_##name{m_Api};
#include "Runtime/GfxDevice/opengles/Wrapper/GLEntryPoints.def"
#undef QUELT_GL_ENTRY
#undef QUELT_GL_ALTERNATIVE
};
