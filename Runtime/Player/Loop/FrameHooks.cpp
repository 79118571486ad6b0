#include "Runtime/Player/Loop/FrameHooks.h"

#include "Runtime/Core/Services/SeamSlot.h"

#define QUELT_DEFINE_FRAME_HOOK(Name) \
    namespace \
    { \
    constinit SeamSlot<Name##Hook> s_##Name##Hook; \
    } \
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
