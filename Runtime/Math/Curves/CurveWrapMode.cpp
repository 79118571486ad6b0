/*
 * Two stateless switches translate wrap codes between the script and stored numberings; the four
 * stored modes survive a round trip through both.
 */
#include "Runtime/Math/Curves/CurveWrapMode.h"

int32_t ScriptWrapModeToCurveWrap(int32_t scriptCode)
{
    switch (scriptCode)
    {
    case 2: return static_cast<int32_t>(CurveWrapMode::Repeat);
    case 4: return static_cast<int32_t>(CurveWrapMode::PingPong);
    case 0: return static_cast<int32_t>(CurveWrapMode::Default);
    // Not reversible for every input: script code 1 is stored as Clamp and reads back as 8.
    default: return static_cast<int32_t>(CurveWrapMode::Clamp);
    }
}

int32_t CurveWrapToScriptWrapMode(int32_t curveCode)
{
    switch (static_cast<CurveWrapMode>(curveCode))
    {
    case CurveWrapMode::Repeat: return 2;
    case CurveWrapMode::PingPong: return 4;
    case CurveWrapMode::Default: return 0;
    // Clamp takes this branch, as does a stored code outside the enum.
    default: return 8;
    }
}
