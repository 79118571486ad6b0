#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/ModuleRegistration.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
std::vector<std::string> s_ModuleSteps;
std::vector<int> s_ModuleSlotCalls;

// The module slots are process-wide: every test puts back what it found.
class ModuleRegistrationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_ModuleSteps.clear();
        s_ModuleSlotCalls.clear();
        for (int slot = 0; slot < kModuleSlotCount; ++slot)
        {
            m_Saved[slot] = GetModuleRegistrationHook(static_cast<ModuleRegistrationSlot>(slot));
            SetModuleRegistrationHook(static_cast<ModuleRegistrationSlot>(slot), nullptr);
        }
    }
    void TearDown() override
    {
        for (int slot = 0; slot < kModuleSlotCount; ++slot)
            SetModuleRegistrationHook(static_cast<ModuleRegistrationSlot>(slot), m_Saved[slot]);
    }

    ModuleRegistrationHook m_Saved[kModuleSlotCount] = {};
};

template<int Slot>
void RecordModuleSlot()
{
    s_ModuleSlotCalls.push_back(Slot);
}

template<int... Slots>
constexpr std::array<ModuleRegistrationHook, sizeof...(Slots)> MakeSlotRecorders(std::integer_sequence<int, Slots...>)
{
    return {&RecordModuleSlot<Slots>...};
}

void InitializationRegisteredByModule(void*)
{
    s_ModuleSteps.push_back("runtime init");
}

void ModuleThatRegistersAnInitialization()
{
    s_ModuleSteps.push_back("module");
    RegisterRuntimeInitializeAndCleanup::Register(&InitializationRegisteredByModule, nullptr, 0, nullptr);
}

ModuleCallbacks* s_ObjectSeenAfterRegistration = nullptr;

void AfterRegisterModulesHook(ModuleCallbacks& callbacks)
{
    s_ModuleSteps.push_back(callbacks.modulesRegistered != 0 ? "hook after flag" : "hook");
    s_ObjectSeenAfterRegistration = &callbacks;
}
} // namespace

TEST_F(ModuleRegistrationTest, RegisterAllModulesCallsFilledSlotsInTableOrderAndSkipsEmptyOnes)
{
    constexpr auto recorders = MakeSlotRecorders(std::make_integer_sequence<int, kModuleSlotCount>());
    // Filled last to first, every slot but multiples of three, so neither filling order nor a
    // hole decides the calls.
    std::vector<int> expected;
    for (int slot = kModuleSlotCount - 1; slot >= 0; --slot)
    {
        if (slot % 3 != 0)
            SetModuleRegistrationHook(static_cast<ModuleRegistrationSlot>(slot), recorders[slot]);
    }
    for (int slot = 0; slot < kModuleSlotCount; ++slot)
    {
        if (slot % 3 != 0)
            expected.push_back(slot);
    }

    RegisterAllModules();

    EXPECT_EQ(s_ModuleSlotCalls, expected);
}

TEST_F(ModuleRegistrationTest, ASlotOutsideTheTableIsReportedAndReadsAsEmpty)
{
    LogCapture capture;
    SetModuleRegistrationHook(kModuleSlotCount, &RecordModuleSlot<0>);
    SetModuleRegistrationHook(static_cast<ModuleRegistrationSlot>(-1), &RecordModuleSlot<0>);
    EXPECT_EQ(capture.Entries().size(), 2u);
    EXPECT_EQ(GetModuleRegistrationHook(kModuleSlotCount), nullptr);
    EXPECT_EQ(GetModuleRegistrationHook(static_cast<ModuleRegistrationSlot>(-1)), nullptr);
    RegisterAllModules();
    EXPECT_TRUE(s_ModuleSlotCalls.empty());
}

TEST_F(ModuleRegistrationTest, RegisterModulesCalledThreeTimesRegistersTheModulesOnce)
{
    SetModuleRegistrationHook(kModuleSlotVideo, &ModuleThatRegistersAnInitialization);
    ModuleCallbacks callbacks;
    callbacks.afterRegisterModules.Register(&AfterRegisterModulesHook);

    callbacks.RegisterModules();
    callbacks.RegisterModules();
    callbacks.RegisterModules();

    // The initialisation the module registered runs before the hooks, and the flag is set last.
    EXPECT_EQ(s_ModuleSteps, (std::vector<std::string> {"module", "runtime init", "hook"}));
    EXPECT_EQ(s_ObjectSeenAfterRegistration, &callbacks);
    EXPECT_NE(callbacks.modulesRegistered, 0);
}

TEST(ModuleCallbacks, TheProcessWideObjectIsCreatedOnceAndStartsWithEmptyLists)
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    EXPECT_EQ(&GetModuleCallbacks(), &callbacks);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&callbacks) % 16, 0u);
    EXPECT_EQ(callbacks.afterRegisterModules.GetCount(), 0);
}
