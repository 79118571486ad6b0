// The client's operation table held against the device layer's slot table and against the class
// that implements it: every slot has its row, rows that keep the base body are exactly the slots
// the client does not override, and every command a row appends exists in the stream format.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/threaded/Client/ClientOperationTable.h"
#include "Runtime/GfxDevice/threaded/Commands/GfxCommandId.h"
#include "Runtime/GfxDevice/threaded/Recording/RecordingGfxDevice.h"

namespace
{
// One row per entry of GfxDeviceSlots.def, built at compile time. It is what the tests below hold
// kClientOperations against, so the expectation follows the slot list and the class declarations
// instead of a second hand-written list.
struct ImplementedSlot
{
    int32_t number;
    const char* name;
    bool isDestructor;
    bool declaredByClient;
};

// Given the slot's exact signature, an inherited member converts to the client's member pointer
// only through the base-to-derived conversion, so the base overload is the exact match.
template<class Signature>
constexpr bool DeclaredByClient(Signature RecordingGfxDevice::*)
{
    return true;
}
// Chosen for a slot the client only inherits: `&RecordingGfxDevice::name` then has the type of a
// GfxDevice member pointer, which fits here without conversion. For an overridden slot this
// overload is not viable, as a derived member pointer does not convert implicitly to a base one.
template<class Signature>
constexpr bool DeclaredByClient(Signature GfxDevice::*)
{
    return false;
}

// The slot list's `base` column is pasted onto this prefix and onto the DECLARED prefix below, so
// a new kind of base body needs a macro in both groups before the table compiles.
#define QUELT_CLIENT_CHECK_KIND_DTOR true
#define QUELT_CLIENT_CHECK_KIND_PURE false
#define QUELT_CLIENT_CHECK_KIND_NOOP false
#define QUELT_CLIENT_CHECK_KIND_ZERO false
#define QUELT_CLIENT_CHECK_KIND_TRUE false
#define QUELT_CLIENT_CHECK_KIND_BODY false
// C++ does not allow the address of a destructor to be taken, so these slots get a constant
// instead of the overload check.
#define QUELT_CLIENT_CHECK_DECLARED_DTOR(name, result, parameters) true
// `result parameters` together spell a function type. Giving it explicitly also selects the right
// member where a name has several overloads, as a bare `&RecordingGfxDevice::name` would be
// ambiguous.
#define QUELT_CLIENT_CHECK_DECLARED_PURE(name, result, parameters) DeclaredByClient<result parameters>(&RecordingGfxDevice::name)
#define QUELT_CLIENT_CHECK_DECLARED_NOOP QUELT_CLIENT_CHECK_DECLARED_PURE
#define QUELT_CLIENT_CHECK_DECLARED_ZERO QUELT_CLIENT_CHECK_DECLARED_PURE
#define QUELT_CLIENT_CHECK_DECLARED_TRUE QUELT_CLIENT_CHECK_DECLARED_PURE
#define QUELT_CLIENT_CHECK_DECLARED_BODY QUELT_CLIENT_CHECK_DECLARED_PURE

const ImplementedSlot kSlotsTheClientImplements[] = {
#define QUELT_GFX_SLOT(number, name, base, result, parameters, arguments) \
    {number, #name, QUELT_CLIENT_CHECK_KIND_##base, QUELT_CLIENT_CHECK_DECLARED_##base(name, result, parameters)},
#include "Runtime/GfxDevice/Interface/GfxDeviceSlots.def"
};

TEST(ClientOperationTable, HasOneRowPerDeviceSlotInSlotOrderWithTheSlotsName)
{
    // Fatal on a mismatch, because the loop indexes both tables up to kClientOperationCount.
    ASSERT_EQ(int32_t(std::size(kSlotsTheClientImplements)), kClientOperationCount);
    for (int32_t index = 0; index < kClientOperationCount; ++index)
    {
        SCOPED_TRACE(kSlotsTheClientImplements[index].name);
        EXPECT_EQ(kClientOperations[index].slot, kSlotsTheClientImplements[index].number);
        EXPECT_STREQ(kClientOperations[index].name, kSlotsTheClientImplements[index].name);
    }
}

TEST(ClientOperationTable, BaseRowsAreExactlyTheSlotsTheClientDoesNotOverride)
{
    for (int32_t index = 0; index < kClientOperationCount; ++index)
    {
        const ImplementedSlot& slot = kSlotsTheClientImplements[index];
        const ClientOperation& row = kClientOperations[index];
        SCOPED_TRACE(slot.name);
        EXPECT_EQ(row.recordsWhen == ClientRecordsWhen::Destructor, slot.isDestructor);
        // For a destructor declaredByClient is a fixed true, so comparing it would prove nothing.
        if (slot.isDestructor)
            continue;
        // Checked in both directions: an override added to the client fails while its row still
        // says Base, and so does a Base row's opposite, a recording row whose override was
        // removed.
        EXPECT_EQ(row.recordsWhen == ClientRecordsWhen::Base, !slot.declaredByClient);
        if (row.recordsWhen == ClientRecordsWhen::Base)
        {
            EXPECT_EQ(row.command, 0) << "a slot left to the base body appends nothing";
            EXPECT_EQ(row.side, ClientSide::Forward);
            EXPECT_EQ(row.publishes, ClientPublishes::None);
        }
    }
}

TEST(ClientOperationTable, EveryCommandExistsInTheStreamFormat)
{
    for (const ClientOperation& row : kClientOperations)
    {
        // Zero means that the row appends no command, so there is no id to look up.
        if (row.command == 0)
            continue;
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(GfxCommandHasEntry(row.command)) << row.command;
        EXPECT_GE(row.command, kGfxCommandFirst);
        EXPECT_LE(row.command, kGfxCommandLast);
    }
}

TEST(ClientOperationTable, RowsThatRecordHaveACommandAndRowsThatNeverRecordHaveNone)
{
    for (const ClientOperation& row : kClientOperations)
    {
        SCOPED_TRACE(row.name);
        // There is no default case, so a new ClientRecordsWhen value needs its own case here to be
        // checked.
        switch (row.recordsWhen)
        {
            case ClientRecordsWhen::Serialize:
            case ClientRecordsWhen::Threaded:
            case ClientRecordsWhen::Either:
            case ClientRecordsWhen::Always:
            case ClientRecordsWhen::Destructor:
                EXPECT_NE(row.command, 0);
                break;
            case ClientRecordsWhen::Base:
            case ClientRecordsWhen::Never:
                EXPECT_EQ(row.command, 0);
                break;
        }
        // Together with the switch this limits such rows to Base or Never: a Mirror row marked
        // Always would need a command that is both non-zero and zero. Base rows must be Forward,
        // which leaves Never.
        if (row.side == ClientSide::Mirror || row.side == ClientSide::PassThrough)
        {
            EXPECT_EQ(row.command, 0) << "an answer from a copy or from the real device records nothing";
        }
    }
}

// Two ids are shared: the present pair records the one present command, and the destructor pair
// the one quit command. Every other command belongs to one slot alone.
TEST(ClientOperationTable, CommandIdsBelongToOneSlotButThePresentAndDestructorPairs)
{
    // Slots are collected in table order, so the comparison with {0, 1} below depends on the order
    // of the rows as well as on their numbers.
    std::map<int32_t, std::vector<int32_t>> slotsOfCommand;
    for (const ClientOperation& row : kClientOperations)
        if (row.command != 0)
            slotsOfCommand[row.command].push_back(row.slot);
    for (const auto& [command, slots] : slotsOfCommand)
    {
        SCOPED_TRACE(command);
        if (slots.size() > 1)
        {
            const bool destructors = slots == std::vector<int32_t>{0, 1};
            // The present pair is recognised by its command and count, so a third slot recording
            // that command fails.
            const bool presents = command == kGfxCommandPresentFrame && slots.size() == 2;
            EXPECT_TRUE(destructors || presents) << "shared by slot " << slots[0] << " and " << slots[1];
        }
    }
    // The loop above only permits sharing; these two lines require it. For an id that no row
    // records, operator[] yields an empty list, which fails the comparison.
    EXPECT_EQ(slotsOfCommand[kClientOperations[0].command], (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(slotsOfCommand[kGfxCommandPresentFrame].size(), 2u);
}
} // namespace
#undef QUELT_CLIENT_CHECK_KIND_DTOR
#undef QUELT_CLIENT_CHECK_KIND_PURE
#undef QUELT_CLIENT_CHECK_KIND_NOOP
#undef QUELT_CLIENT_CHECK_KIND_ZERO
#undef QUELT_CLIENT_CHECK_KIND_TRUE
#undef QUELT_CLIENT_CHECK_KIND_BODY
#undef QUELT_CLIENT_CHECK_DECLARED_DTOR
#undef QUELT_CLIENT_CHECK_DECLARED_PURE
#undef QUELT_CLIENT_CHECK_DECLARED_NOOP
#undef QUELT_CLIENT_CHECK_DECLARED_ZERO
#undef QUELT_CLIENT_CHECK_DECLARED_TRUE
#undef QUELT_CLIENT_CHECK_DECLARED_BODY
