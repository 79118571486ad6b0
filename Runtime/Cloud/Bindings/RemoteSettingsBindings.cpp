// The internal calls of RemoteSettings: thin conversions over the analytics service's store. A
// player without the service (its engine initialisation did not make one) answers like an empty
// store: the caller's default, false, 0 and an empty array, and a forced update does nothing.
#include <cstdint>
#include <cstring>

#include "Runtime/Cloud/Bindings/RemoteSettingsBindings.h"
#include "Runtime/Cloud/Bindings/ConnectScriptClasses.h"
#include "Runtime/Cloud/Service/AnalyticsCore.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
RemoteSettings* Store()
{
    AnalyticsCore* core = GetAnalyticsCore();
    return core != nullptr ? &core->GetRemoteSettings() : nullptr;
}

// A managed text up to its first NUL: the store's keys stop there too, so "a\0b" finds "a".
core::string TextOf(ScriptingStringPtr text)
{
    core::string utf8 = ScriptingStringToUTF8(text);
    const size_t nul = std::strlen(utf8.c_str());
    if (nul < utf8.size())
        utf8.resize(nul);
    return utf8;
}

void RemoteSettings_ForceUpdate()
{
    if (AnalyticsCore* core = GetAnalyticsCore())
        core->ForceConfigUpdate();
}

int32_t RemoteSettings_GetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    RemoteSettings* store = Store();
    return store != nullptr ? store->GetInt(TextOf(key), defaultValue) : defaultValue;
}

float RemoteSettings_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    RemoteSettings* store = Store();
    return store != nullptr ? store->GetFloat(TextOf(key), defaultValue) : defaultValue;
}

// Answered as a new managed string either way: a null default comes back as the empty text.
ScriptingStringPtr RemoteSettings_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    const core::string fallback = TextOf(defaultValue);
    RemoteSettings* store = Store();
    const core::string value = store != nullptr ? store->GetString(TextOf(key), fallback) : fallback;
    return ScriptingStringFromUTF8Length(value.c_str(), static_cast<uint32_t>(value.size()));
}

bool RemoteSettings_GetBool(ScriptingStringPtr key, bool defaultValue)
{
    RemoteSettings* store = Store();
    return store != nullptr ? store->GetBool(TextOf(key), defaultValue) : defaultValue;
}

bool RemoteSettings_HasKey(ScriptingStringPtr key)
{
    RemoteSettings* store = Store();
    return store != nullptr && store->HasKey(TextOf(key));
}

int32_t RemoteSettings_GetCount()
{
    RemoteSettings* store = Store();
    return store != nullptr ? static_cast<int32_t>(store->GetCount()) : 0;
}

ScriptingArrayPtr RemoteSettings_GetKeys()
{
    dynamic_array<core::string> keys(kMemTempAlloc);
    if (RemoteSettings* store = Store())
        store->GetKeys(keys);
    const uint32_t count = static_cast<uint32_t>(keys.size());
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().string, sizeof(void*), count);
    for (uint32_t i = 0; i < count; ++i)
        SetScriptingArrayElementString(array, static_cast<int>(i),
            ScriptingStringFromUTF8Length(keys[i].c_str(), static_cast<uint32_t>(keys[i].size())));
    return array;
}
} // namespace

#include "RemoteSettingsBindings.gen.h"

void CallRemoteSettingsOnUpdate()
{
    const ScriptingMethodPtr method = GetConnectScriptClasses().remoteSettingsUpdated;
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitForMethod(method);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
}
