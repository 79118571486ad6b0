#pragma once
// Test support: an object made for a test and noted in the fixture's list, which destroys what it
// holds when the test ends.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"

/// A new object of `type`, noted in `made`; a creation that fails fails the test and answers null.
inline Object* MakeNotedTestObject(const TypeRecord* type, std::vector<Object*>& made)
{
    Object* object = CreateObjectOfType(type);
    EXPECT_NE(object, nullptr);
    if (object != nullptr)
        made.push_back(object);
    return object;
}
