// The input manager's two readers of outside bytes: the state snapshot that a cluster's master
// node sends (ReadStateSnapshot) and the stored axis list of the settings (the binary read).
// Before each read the manager holds state of its own. Checked on every input:
// - a snapshot that is refused leaves the manager exactly as it was;
// - an accepted snapshot leaves a joystick table of at most 17 rows of at most 28 columns and
//   key bits only in 1..669, every query and a frame of processing run on it, and what the
//   manager then writes reads again, into another manager, to the same bytes;
// - stored axes that the reader accepts write back to bytes that read to the same axes; refused
//   ones leave the default axes.
//
// Input: byte 0 picks the reader (bit 0: 0 the snapshot, 1 the stored axes); the rest is the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/Tests/InputStateSnapshotTestSupport.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"

namespace
{
struct FuzzState
{
    InputManager* read = nullptr;
    InputManager* again = nullptr;
    InputManager* defaults = nullptr;
};

FuzzState& State()
{
    static FuzzState* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        BuildKeyNameMap();
        FuzzState* made = new FuzzState;
        const TypeRecord* type = InputManager::GetClassTypeRecord();
        made->read = static_cast<InputManager*>(CreateObjectOfType(type));
        made->again = static_cast<InputManager*>(CreateObjectOfType(type));
        made->defaults = static_cast<InputManager*>(CreateObjectOfType(type));
        QUELT_FUZZ_CHECK(made->read != nullptr && made->again != nullptr && made->defaults != nullptr,
            "no InputManager could be made");
        return made;
    }();
    return *state;
}

std::vector<uint8_t> WriteAxes(InputManager& input)
{
    return WriteFuzzRoot(input, "InputManager");
}

bool ReadAxes(InputManager& input, const uint8_t* data, size_t size)
{
    return ReadFuzzRoot(input, "InputManager", data, size);
}

// State of the manager's own before a read: keys, joystick values, mouse, the default axes.
void GiveOwnState(InputManager& input)
{
    input.Reset();
    input.ResetInputState();
    input.SetKeyState(KeyCodeFromName("space"), true);
    input.SetKeyState(KeyCodeFromName("joystick 16 button 19"), true);
    input.SetJoystickAxisValue(16, 27, 0.5f);
    input.mousePosition = Vector2f(10.0f, 20.0f);
    input.snapshotReserved0 = 1;
}

// Every query and a frame run on whatever the snapshot gave, within the tables.
void CheckAcceptedSnapshot(InputManager& input)
{
    const JoystickAxisTable& table = input.GetJoystickAxisTable();
    QUELT_FUZZ_CHECK(table.GetRowCount() >= 0 && table.GetRowCount() <= JoystickAxisTable::kMaxRows,
        "the joystick table grew past its rows");
    for (int32_t row = 0; row < table.GetRowCount(); ++row)
    {
        QUELT_FUZZ_CHECK(table.GetColumnCount(row) >= 0 && table.GetColumnCount(row) <= JoystickAxisTable::kMaxColumns,
            "a joystick row grew past its columns");
    }
    for (KeyCode code = 0; code < kKeyCodeCount; ++code)
        (void)input.GetKey(code);
    QUELT_FUZZ_CHECK(!input.GetKey(kKeyCodeCount) && !input.GetKeyDown(-1), "a key outside the table is held");
    QUELT_FUZZ_CHECK(!input.GetKey(kKeyNone) && !input.GetKeyUp(kKeyNone), "key code 0 is held");
    for (const InputAxis& axis : input.GetAxes())
    {
        (void)input.GetAxis(axis.m_Name);
        (void)input.GetButtonDown(axis.m_Name);
        QUELT_FUZZ_CHECK(IsValidKeyCode(axis.positiveButton) && IsValidKeyCode(axis.negativeButton) &&
                             IsValidKeyCode(axis.altPositiveButton) && IsValidKeyCode(axis.altNegativeButton),
            "a snapshot axis holds a button outside the table");
    }
    input.ProcessInput(0.016f);
    (void)input.GetAnyKey();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzState& state = State();
    if (size == 0)
        return 0;
    const bool storedAxes = (data[0] & 1) != 0;
    const uint8_t* bytes = data + 1;
    const size_t byteCount = size - 1;

    GiveOwnState(*state.read);
    if (!storedAxes)
    {
        const std::vector<uint8_t> before = WriteInputSnapshot(*state.read);
        if (!ReadInputSnapshot(*state.read, bytes, byteCount))
        {
            QUELT_FUZZ_CHECK(WriteInputSnapshot(*state.read) == before, "a refused snapshot changed the manager");
            return 0;
        }
        CheckAcceptedSnapshot(*state.read);
        const std::vector<uint8_t> written = WriteInputSnapshot(*state.read);
        GiveOwnState(*state.again);
        QUELT_FUZZ_CHECK(ReadInputSnapshot(*state.again, written.data(), written.size()), "a written snapshot was refused");
        QUELT_FUZZ_CHECK(WriteInputSnapshot(*state.again) == written, "a written snapshot read back as another");
        return 0;
    }

    if (!ReadAxes(*state.read, bytes, byteCount))
    {
        QUELT_FUZZ_CHECK(WriteAxes(*state.read) == WriteAxes(*state.defaults), "refused axes left other axes");
        return 0;
    }
    const std::vector<uint8_t> written = WriteAxes(*state.read);
    QUELT_FUZZ_CHECK(ReadAxes(*state.again, written.data(), written.size()), "written axes were refused");
    QUELT_FUZZ_CHECK(WriteAxes(*state.again) == written, "written axes read back as others");
    state.read->ProcessInput(0.016f);
    return 0;
}
