/*
 * Turns each row of the included table into a constant ClientOperation, so that the rows and their
 * number are known at compile time. The enums supply the words a row may use in its columns.
 */
#pragma once
// The recording client's operation table as data: one row per device slot, from
// ClientOperationTable.def.
#include <cstdint>

enum class ClientRecordsWhen : uint8_t
{
    Base,
    Destructor,
    Never,
    Serialize,
    Threaded,
    Either,
    Always,
};

enum class ClientSide : uint8_t
{
    Forward,
    Own,
    Mirror,
    PassThrough,
    OwnedDirect,
    Synchronous,
};

enum class ClientPublishes : uint8_t
{
    None,
    Publishes,
    PublishesOnMiss,
    PublishesWithBlock,
    PublishesWaits,
    MayWait,
    Waits,
    Lock,
};

struct ClientOperation
{
    int32_t slot;
    const char* name;
    ClientRecordsWhen recordsWhen;
    /// 0 when the slot appends no command.
    int32_t command;
    ClientSide side;
    ClientPublishes publishes;
};

// The macro puts the enum's name before each word, so a row writes just Never or Own, and a
// misspelt word does not compile.
inline constexpr ClientOperation kClientOperations[] = {
#define QUELT_CLIENT_OPERATION(slot, name, recordsWhen, command, side, publishes) \
    {slot, #name, ClientRecordsWhen::recordsWhen, command, ClientSide::side, ClientPublishes::publishes},
#include "Runtime/GfxDevice/threaded/Client/ClientOperationTable.def"
};

// Taken from the array's size, so it follows the rows by itself.
inline constexpr int32_t kClientOperationCount = int32_t(sizeof(kClientOperations) / sizeof(kClientOperations[0]));
