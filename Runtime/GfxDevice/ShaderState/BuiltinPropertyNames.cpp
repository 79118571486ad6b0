// Gives the property-name registry (below this layer) the built-in parameter tables, so that a
// built-in name interned anywhere gets its reserved id.
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
constexpr BuiltinPropertyNameServices kBuiltinPropertyNameServices = {
    &BuildBuiltinShaderParamTables,
    &CleanupBuiltinShaderParamTables,
    &FindBuiltinVectorParam,
    &FindBuiltinMatrixParam,
    &FindBuiltinTexParam,
    &GetBuiltinVectorParamName,
    &GetBuiltinMatrixParamName,
    &GetBuiltinTexParamName,
};

const bool g_BuiltinPropertyNamesInstalled = []() {
    SetBuiltinPropertyNameServices(&kBuiltinPropertyNameServices);
    return true;
}();
} // namespace
