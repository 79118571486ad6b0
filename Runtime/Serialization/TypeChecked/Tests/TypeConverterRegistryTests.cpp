#include <gtest/gtest.h>

#include <string>

#include "Runtime/Serialization/TypeChecked/TypeConverterRegistry.h"

namespace
{
bool FirstTestConverter(void*, TypeCheckedReadTransfer&)
{
    return true;
}
bool SecondTestConverter(void*, TypeCheckedReadTransfer&)
{
    return false;
}
} // namespace

TEST(TypeConverterRegistry, PairsAreOrderedComparedByBytesAndReplacedWhenRegisteredAgain)
{
    RegisterTypeConverter("TestStored", "TestExpected", &FirstTestConverter);
    RegisterTypeConverter("TestStored", "TestExpected", &SecondTestConverter);
    const std::string stored = "TestStored", expected = "TestExpected";
    EXPECT_EQ(FindTypeConverter(stored.c_str(), expected.c_str()), &SecondTestConverter);
    EXPECT_EQ(FindTypeConverter("TestExpected", "TestStored"), nullptr);
    EXPECT_EQ(FindTypeConverter("TestStored", "TestOther"), nullptr);
    EXPECT_EQ(FindTypeConverter(nullptr, "TestExpected"), nullptr);
}
