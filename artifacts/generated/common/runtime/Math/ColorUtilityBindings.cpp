// The internal call of the managed ColorUtility: an HTML colour text (one of the colour names, or
// "#" and hexadecimal digits) parsed into four bytes, which are written whether or not it parsed.
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"

namespace
{
bool ColorUtility_DoTryParseHtmlColor(ScriptingStringPtr text, ColorRGBA32* color)
{
    ColorRGBA32 parsed;
    const bool ok = ParseHtmlColorString(ScriptingStringToUTF8(text), parsed);
    *color = parsed;
    return ok;
}
} // namespace

#include "ColorUtilityBindings.gen.h"
