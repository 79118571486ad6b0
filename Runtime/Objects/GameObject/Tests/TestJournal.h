#pragma once
// Test support: the one journal that recording test objects write their calls into, in order.
// Apart from the recording classes, so that runners which build the catalogue classes those stand
// in for can still link the stand-in components that share it.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

/// One recorded call: who (instance ID), what, and its argument.
struct JournalEntry
{
    int32_t instanceID;
    std::string what;
    int64_t value;

    bool operator==(const JournalEntry& other) const
    {
        return instanceID == other.instanceID && what == other.what && value == other.value;
    }
};
std::ostream& operator<<(std::ostream& stream, const JournalEntry& entry);

/// The calls of every recording object, in order.
std::vector<JournalEntry>& GetTestJournal();
