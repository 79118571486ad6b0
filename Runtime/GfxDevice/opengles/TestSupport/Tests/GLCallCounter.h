#pragma once
// Test helper: counts the calls that reach the driver through one member of the entry-point table.
// It puts a forwarding function into that member for its lifetime and restores the member after.
//
//     GLCallCounter<&GLApiWrapper::glBindBuffer> binds(api);
//     api.BindBuffer(kGLArrayBuffer, buffer);
//     api.BindBuffer(kGLArrayBuffer, buffer);
//     EXPECT_EQ(binds.Count(), 1);
//
// Counters of the same member share one count. Test thread.
#include <cstdint>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

template <auto Member>
class GLCallCounter;

template <typename Return, typename... Arguments, Return(APIENTRYP GLApiWrapper::*Member)(Arguments...)>
class GLCallCounter<Member>
{
public:
    using Function = Return(APIENTRYP)(Arguments...);

    explicit GLCallCounter(GLApiWrapper& api) : m_Api(api)
    {
        // A second counter of the same member shares the first one's forwarding and count.
        m_Nested = api.*Member == &GLCallCounter::Forward;
        if (m_Nested)
            return;
        s_Count = 0;
        s_Original = api.*Member;
        api.*Member = s_Original != nullptr ? &GLCallCounter::Forward : nullptr;
    }
    ~GLCallCounter()
    {
        if (!m_Nested)
            m_Api.*Member = s_Original;
    }
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    /// Calls made through the member since construction (or the last Reset).
    int64_t Count() const { return s_Count; }
    void Reset() { s_Count = 0; }

private:
    static Return APIENTRY Forward(Arguments... arguments)
    {
        ++s_Count;
        return s_Original(arguments...);
    }

    GLApiWrapper& m_Api;
    bool m_Nested = false;
    static inline Function s_Original = nullptr;
    static inline int64_t s_Count = 0;
};
