/*
 * Prints a recorded call as {instanceID what value} and holds the one journal, created empty on
 * first use.
 */
#include "Runtime/Objects/GameObject/Tests/TestJournal.h"

#include <ostream>

std::ostream& operator<<(std::ostream& stream, const JournalEntry& entry)
{
    return stream << "{" << entry.instanceID << " " << entry.what << " " << entry.value << "}";
}

std::vector<JournalEntry>& GetTestJournal()
{
    static std::vector<JournalEntry> s_Journal;
    return s_Journal;
}
