// The BootConfigData bindings on a store of their own: a null key reaches the store as a null
// text and changes nothing, for Append and Set alike, and a call without a store does nothing.
#include <gtest/gtest.h>

#include <string>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/BootConfig/BootConfigData.h"

namespace
{
using StoreCall = void(BootConfigData*, ScriptingStringPtr, ScriptingStringPtr);

TEST(BootConfigBindings, ANullKeyChangesNothingAndNoStoreIsLeftAlone)
{
    for (const char* method : {"Append", "Set"})
    {
        SCOPED_TRACE(method);
        StoreCall* call = FindRegisteredBindingAs<StoreCall>(&RegisterBootConfigBindings, std::string("QueltEngine.BootConfigData::") + method);
        ASSERT_NE(call, nullptr);
        BootConfigData store;
        store.Append("kept", "value");
        call(&store, nullptr, nullptr);
        EXPECT_EQ(store.GetKeyCount(), 1u);
        EXPECT_EQ(store.GetValueCount("kept"), 1u);
        call(nullptr, nullptr, nullptr);
    }
}
} // namespace
