#include <gtest/gtest.h>

#include "Runtime/Cloud/Bindings/RemoteSettingsBindings.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

namespace
{
// The managed class declares these externs by name: a name the registrar spells or orders
// differently leaves a script's call unbound.
TEST(RemoteSettingsBindingsTest, TheRegistrarBindsTheEightCallsOnceInOrder)
{
    EXPECT_TRUE(RegistersExactlyOnceInOrder(&RegisterRemoteSettingsBindings, "QueltEngine.RemoteSettings",
        {"ForceUpdate", "GetInt", "GetFloat", "GetString", "GetBool", "HasKey", "GetCount", "GetKeys"}));
}
} // namespace
