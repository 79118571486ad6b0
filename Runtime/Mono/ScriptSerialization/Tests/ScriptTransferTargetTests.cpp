// Where a command finds its field: inline structs inside objects and inside other inline structs,
// whose offsets count the object header once per level, and the shared cursor that nested
// commands are taken from so that the outer loop runs them only once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"

TEST(ScriptTransferTarget, AStructInsideAStructFieldLiesAtTheThreeOffsetsLessOneHeaderPerInlineLevel)
{
    alignas(16) uint8_t storage[256] = {};
    ScriptTransferTarget object;
    object.base = reinterpret_cast<ScriptingObjectPtr>(storage);

    SerializationCommand outer;
    outer.isValueType = 1;
    outer.fieldOffset = 40;
    SerializationCommand inner;
    inner.isValueType = 1;
    inner.fieldOffset = 24;

    const ScriptTransferTarget outerTarget = GetNestedFieldTarget(outer, object);
    EXPECT_EQ(outerTarget.isObject, 0);
    EXPECT_EQ(outerTarget.valueOffset, 40);
    const ScriptTransferTarget innerTarget = GetNestedFieldTarget(inner, outerTarget);
    EXPECT_EQ(innerTarget.valueOffset, 40 + 24 - 16);
    // A field at offset 20 of the innermost struct.
    EXPECT_EQ(GetScriptFieldAddress(innerTarget, 20), storage + 40 + 24 + 20 - 32);
    EXPECT_EQ(GetScriptFieldAddress(object, 20), storage + 20);
    EXPECT_EQ(GetScriptFieldAddress(ScriptTransferTarget{}, 20), nullptr);
}

namespace
{
std::vector<std::string>* g_RunOrder = nullptr;

void RecordCommand(const SerializationCommand& command, ScriptTransferContext&)
{
    g_RunOrder->push_back(command.fieldName);
}

void RecordNestedCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    g_RunOrder->push_back(command.fieldName);
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    // Twice, as a collection of two elements runs them.
    RunNestedCommands(nested, context.target, context);
    RunNestedCommands(nested, context.target, context);
}
} // namespace

TEST(ScriptTransferTarget, NestedCommandsRunOnlyThroughTheCommandThatOwnsThem)
{
    std::vector<std::string> order;
    g_RunOrder = &order;
    auto make = [](const char* name, SerializationCommandFunction function, int32_t nested) {
        SerializationCommand command;
        command.fieldName = name;
        command.function = function;
        command.nestedCount = nested;
        return command;
    };
    const SerializationCommand commands[] = {make("outer", &RecordNestedCommand, 4), make("a", &RecordCommand, 0),
        make("inner", &RecordNestedCommand, 1), make("b", &RecordCommand, 0), make("c", &RecordCommand, 0),
        make("plain", &RecordCommand, 0)};
    RunSerializationCommandList(commands, std::size(commands), nullptr, nullptr, nullptr);
    const std::vector<std::string> once = {"a", "inner", "b", "b", "c"};
    std::vector<std::string> expected = {"outer"};
    expected.insert(expected.end(), once.begin(), once.end());
    expected.insert(expected.end(), once.begin(), once.end());
    expected.push_back("plain");
    EXPECT_EQ(order, expected);

    // A count past the list's end (never built so) stops at the end.
    order.clear();
    const SerializationCommand truncated[] = {make("outer", &RecordNestedCommand, 9), make("a", &RecordCommand, 0)};
    RunSerializationCommandList(truncated, std::size(truncated), nullptr, nullptr, nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "a", "a"}));
    g_RunOrder = nullptr;
}
