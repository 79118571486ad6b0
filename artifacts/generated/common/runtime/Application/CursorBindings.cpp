// The internal calls of the managed Cursor class: the cursor image scripts set, and the screen
// manager's cursor visibility and lock. Main thread.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "Runtime/Math/Vector2.h"

namespace
{
// A null texture (or one whose native object is gone) returns to the default cursor.
void Cursor_INTERNAL_CALL_SetCursor(ScriptingObjectPtr texture, const Vector2f* hotspot, int32_t cursorMode)
{
    GetScriptPlatformServices().SetCursor(NativeOrNull<Object>(texture), *hotspot, cursorMode);
}

bool Cursor_get_visible()
{
    return GetScriptPlatformServices().GetCursorVisible();
}

void Cursor_set_visible(bool visible)
{
    GetScriptPlatformServices().SetCursorVisible(visible);
}

int32_t Cursor_get_lockState()
{
    return GetScriptPlatformServices().GetCursorLockMode();
}

void Cursor_set_lockState(int32_t mode)
{
    GetScriptPlatformServices().SetCursorLockMode(mode);
}
} // namespace

#include "CursorBindings.gen.h"
