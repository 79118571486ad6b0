/*
 * Flattens a class's serialization command list into indented names, and rebuilds the builtin
 * transfer tables when a BuiltTransferTables object is created and again when it is destroyed.
 */
#include "Runtime/Mono/ScriptSerialization/Tests/ScriptFieldTestSupport.h"

#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"

BuiltTransferTables::BuiltTransferTables()
{
    ClearBuiltinTypeTransferTables();
    BuildBuiltinTypeTransferTables();
}

BuiltTransferTables::~BuiltTransferTables()
{
    // Rebuilding, not just clearing, leaves the tables filled for whatever runs after this scope.
    ClearBuiltinTypeTransferTables();
    BuildBuiltinTypeTransferTables();
}

std::vector<std::string> ScriptCommandFieldNames(ScriptingClassPtr klass, SerializationCommandKey key)
{
    SerializationCommandList list;
    BuildSerializationCommandList(key, klass, list);
    std::vector<std::string> names;
    std::vector<int32_t> open;
    for (const SerializationCommand& command : list.commands)
    {
        while (!open.empty() && open.back() == 0)
            open.pop_back();
        while (!open.empty() && open.front() == 0)
            open.erase(open.begin());
        // Depth is taken before the counts drop, so a group's last command is still indented: A
        // with nestedCount 2, then x, y, B gives "A", "  x", "  y", "B".
        std::string name(open.size() * 2, ' ');
        // A nested count covers every command below it, however deep.
        for (int32_t& left : open)
            --left;
        if (command.isBeforeSerialize)
            name += "<before>";
        else if (command.isAfterDeserialize)
            name += "<after>";
        else
            name += command.fieldName;
        names.push_back(name);
        // Pushed last so that a command never counts itself.
        if (command.nestedCount > 0)
            open.push_back(command.nestedCount);
    }
    return names;
}
