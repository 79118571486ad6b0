/*
 * Keeps the installed hooks in one slot that starts out holding a stateless built-in object, and
 * hands them out by reference.
 */
#include "Runtime/Video/Decoding/VideoDecodeThreadHooks.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
class BuiltinVideoDecodeThreadHooks final : public VideoDecodeThreadHooks
{
public:
    constexpr BuiltinVideoDecodeThreadHooks() = default;
    int GetDecodeThreadCount() override { return 4; }
    void OnDecodeThreadStarted(const char* /*threadName*/) override {}
    void OnDecodeThreadEnding() override {}
};

constinit BuiltinVideoDecodeThreadHooks s_BuiltinHooks;
// Constant initialization lets static constructors in other files already ask for the hooks,
// whatever order they run in.
constinit SeamSlot<VideoDecodeThreadHooks*> s_Hooks(&s_BuiltinHooks);
}

VideoDecodeThreadHooks& GetVideoDecodeThreadHooks()
{
    return *s_Hooks.Get();
}

void SetVideoDecodeThreadHooks(VideoDecodeThreadHooks* hooks)
{
    s_Hooks.Set(hooks);
}

void ClearVideoDecodeThreadHooks()
{
    s_Hooks.Set(nullptr);
}
