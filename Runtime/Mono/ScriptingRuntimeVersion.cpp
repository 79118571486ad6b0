/*
 * Turns a boot option into one process-wide number naming the runtime flavour; readers that come
 * before the parse get legacy.
 */
#include "Runtime/Mono/ScriptingRuntimeVersion.h"

#include <atomic>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"

namespace
{
constinit std::atomic<int32_t> s_ScriptingRuntimeVersion{kScriptingRuntimeLegacy};
} // namespace

void SetScriptingRuntimeVersion(int32_t version)
{
    // Relaxed order is enough for the number itself, but it makes no other data written beforehand
    // visible to readers.
    s_ScriptingRuntimeVersion.store(version, std::memory_order_relaxed);
}

int32_t GetScriptingRuntimeVersion()
{
    return s_ScriptingRuntimeVersion.load(std::memory_order_relaxed);
}

const char* GetScriptingFrameworkVersionText()
{
    return GetScriptingRuntimeVersion() == kScriptingRuntimeLatest ? "4.5" : "2.0";
}

void ParseScriptingRuntimeVersion()
{
    const char* value = BootConfigData::GetValue("scripting-runtime-version", 0);
    // Without the option the stored value stays as it was; it is not reset to legacy.
    if (value == nullptr)
        return;
    // For example, "LATEST" stores 1, and the framework text becomes "4.5".
    if (StrICmp(value, "legacy") == 0)
        SetScriptingRuntimeVersion(kScriptingRuntimeLegacy);
    else if (StrICmp(value, "latest") == 0)
        SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    else
        PrintConsole("Invalid argument '%s' specified for boot config option 'scripting-runtime-version'\n", value);
}
