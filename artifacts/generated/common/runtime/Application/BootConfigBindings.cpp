// The internal calls of the managed BootConfigData: the store is the native pointer the managed
// object holds, and a null managed string reaches the store as a null text (a null key changes
// nothing, a null value leaves a key without values), never as an empty one.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"

namespace
{
// The UTF-8 form of a managed string for the call's duration, or null for a null string.
struct BootConfigText
{
    explicit BootConfigText(ScriptingStringPtr string) : isNull(string == nullptr), text(ScriptingStringToUTF8(string)) {}
    const char* Get() const { return isNull ? nullptr : text.c_str(); }

    bool isNull;
    core::string text;
};

void BootConfigData_Append(BootConfigData* store, ScriptingStringPtr key, ScriptingStringPtr value)
{
    if (store == nullptr)
        return;
    const BootConfigText keyText(key);
    const BootConfigText valueText(value);
    store->Append(keyText.Get(), valueText.Get());
}

void BootConfigData_Set(BootConfigData* store, ScriptingStringPtr key, ScriptingStringPtr value)
{
    if (store == nullptr)
        return;
    const BootConfigText keyText(key);
    const BootConfigText valueText(value);
    store->Set(keyText.Get(), valueText.Get());
}
} // namespace

#include "BootConfigBindings.gen.h"
