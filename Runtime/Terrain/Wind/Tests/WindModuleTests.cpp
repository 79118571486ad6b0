/*
 * Checks that the wind module fills its registration slot, adds one entry to each of three
 * callback lists and reaches its script bindings through a replaceable hook. The lists and the
 * hook are shared by the whole process, so the second test takes the module out, measures, and
 * then puts back what it found.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Terrain/Wind/WindModule.h"

namespace
{
int s_WindBindingRegistrations = 0;

void CountWindBindingRegistration()
{
    ++s_WindBindingRegistrations;
}
} // namespace

TEST(WindModule, FillsItsModuleSlot)
{
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotWind), &RegisterWindModule);
}

TEST(WindModule, RegistersOneEntryInEachListAndTheBindingsThroughItsHook)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Remembers whether the module was registered already; the bindings list answers for all
    // three.
    const bool listed = callbacks.registerScriptBindings.Contains(&RegisterWindScriptBindings);
    callbacks.registerScriptBindings.Unregister(&RegisterWindScriptBindings);
    callbacks.initialize.Unregister(&InitializeWindModule);
    callbacks.cleanup.Unregister(&CleanupWindModule);
    // Counted with the module taken out, as other modules may have entries: the test expects one
    // more, not exactly one.
    const int counts[3] = {callbacks.registerScriptBindings.GetCount(), callbacks.initialize.GetCount(),
        callbacks.cleanup.GetCount()};

    RegisterWindModule();
    EXPECT_EQ(callbacks.registerScriptBindings.GetCount(), counts[0] + 1);
    EXPECT_EQ(callbacks.initialize.GetCount(), counts[1] + 1);
    EXPECT_EQ(callbacks.cleanup.GetCount(), counts[2] + 1);
    EXPECT_TRUE(callbacks.registerScriptBindings.Contains(&RegisterWindScriptBindings));

    // Without a hook the bindings entry does nothing; with one it runs it.
    const WindScriptBindingsHook saved = GetWindScriptBindingsHook();
    SetWindScriptBindingsHook(nullptr);
    s_WindBindingRegistrations = 0;
    RegisterWindScriptBindings();
    EXPECT_EQ(s_WindBindingRegistrations, 0);
    SetWindScriptBindingsHook(&CountWindBindingRegistration);
    RegisterWindScriptBindings();
    EXPECT_EQ(s_WindBindingRegistrations, 1);
    SetWindScriptBindingsHook(saved);

    // If the module was listed before, the entries just registered stand in for those removed
    // above.
    if (!listed)
    {
        callbacks.registerScriptBindings.Unregister(&RegisterWindScriptBindings);
        callbacks.initialize.Unregister(&InitializeWindModule);
        callbacks.cleanup.Unregister(&CleanupWindModule);
    }
}
