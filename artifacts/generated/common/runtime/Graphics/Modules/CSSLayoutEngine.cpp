// The installed layout engine of the CSSLayout.Native bindings.
#include "artifacts/generated/common/runtime/Graphics/Modules/CSSLayoutEngine.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
constinit SeamSlot<const CSSLayoutEngine*> s_CSSLayoutEngine;
}

void SetCSSLayoutEngine(const CSSLayoutEngine* engine)
{
    s_CSSLayoutEngine.Set(engine);
}

const CSSLayoutEngine* GetCSSLayoutEngine()
{
    return s_CSSLayoutEngine.Get();
}
