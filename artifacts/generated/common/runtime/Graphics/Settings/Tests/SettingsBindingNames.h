#pragma once
// The settings families' bindings as the tests reach them: by registrar, managed class and member,
// and the full internal-call names a registrar binds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

inline std::vector<std::string> SettingsBindingFullNames(const char* managedClass, const std::vector<std::string>& members)
{
    std::vector<std::string> names;
    for (const std::string& member : members)
        names.push_back(std::string(managedClass) + "::" + member);
    return names;
}

/// The member's native function with its signature; a failure (and null) when none is registered.
template<class Function>
Function* SettingsBinding(void (*registrar)(), const char* managedClass, const std::string& member)
{
    auto* binding = FindRegisteredBindingAs<Function>(registrar, std::string(managedClass) + "::" + member);
    EXPECT_NE(binding, nullptr) << managedClass << "::" << member;
    return binding;
}
