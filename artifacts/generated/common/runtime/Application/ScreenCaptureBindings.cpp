// The internal call of the managed ScreenCapture class: the request goes to the screen-capture
// module's service object (a do-nothing stand-in while the module is not initialised). Main thread.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
void ScreenCapture_CaptureScreenshot(ScriptingStringPtr filename, int32_t superSize)
{
    const core::string path = ScriptingStringToUTF8(filename);
    GetScreenCaptureModuleInterface().RequestScreenshot(path.c_str(), superSize);
}
} // namespace

#include "ScreenCaptureBindings.gen.h"
