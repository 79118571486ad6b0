// The installed layout engine of the CSSLayout.Native bindings.
#include "artifacts/generated/common/runtime/Graphics/CSSLayoutEngine.h"

namespace
{
const CSSLayoutEngine* s_CSSLayoutEngine = nullptr;
}

void SetCSSLayoutEngine(const CSSLayoutEngine* engine)
{
    s_CSSLayoutEngine = engine;
}

const CSSLayoutEngine* GetCSSLayoutEngine()
{
    return s_CSSLayoutEngine;
}
