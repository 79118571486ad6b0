#include "Runtime/Player/Loop/FrameHooks.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<DelayedCallsUpdateHook> s_DelayedCallsUpdateHook;
constinit SeamSlot<PreloadingUpdateHook> s_PreloadingUpdateHook;
constinit SeamSlot<VSyncCountHook> s_VSyncCountHook;
constinit SeamSlot<UsesOnMouseEventsHook> s_UsesOnMouseEventsHook;
constinit SeamSlot<WebStreamsUpdateHook> s_WebStreamsUpdateHook;
constinit SeamSlot<SubstanceUpdateHook> s_SubstanceUpdateHook;
constinit SeamSlot<CoreScriptCallHook> s_CoreScriptCallHook;
} // namespace

// The installer and reader of each slot above.
#define QUELT_DEFINE_FRAME_HOOK(Name) \
    void Set##Name##Hook(Name##Hook hook) \
    { \
        s_##Name##Hook.Set(hook); \
    } \
    Name##Hook Get##Name##Hook() \
    { \
        return s_##Name##Hook.Get(); \
    }

QUELT_DEFINE_FRAME_HOOK(DelayedCallsUpdate)
QUELT_DEFINE_FRAME_HOOK(PreloadingUpdate)
QUELT_DEFINE_FRAME_HOOK(VSyncCount)
QUELT_DEFINE_FRAME_HOOK(UsesOnMouseEvents)
QUELT_DEFINE_FRAME_HOOK(WebStreamsUpdate)
QUELT_DEFINE_FRAME_HOOK(SubstanceUpdate)
QUELT_DEFINE_FRAME_HOOK(CoreScriptCall)

#undef QUELT_DEFINE_FRAME_HOOK
