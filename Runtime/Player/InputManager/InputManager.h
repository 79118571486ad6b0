#pragma once
// The player's input state, in one global manager (class 13, GlobalManagerTable slot 1): which
// keys, mouse buttons and joystick buttons are held, went down or went up this frame, the mouse
// position, movement and wheel, every joystick axis, the text typed this frame and the input
// method's composition, and the named virtual axes that scripts query. Its one stored field is
// the axis list ("m_Axes", class version 2).
//
// Nothing here talks to a device. The platform layer and the XR modules write raw state as they
// drain their events (SetKeyState, SetJoystickAxisValue, the public fields); once per frame the
// player loop runs ProcessInput while the world plays and EndFrame at the end of the frame;
// scripts read through the queries. A cluster's master node sends WriteStateSnapshot's bytes
// and the other nodes apply them with ReadStateSnapshot.
//
// Main thread only, no lock.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/BaseLevels/GameManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Player/InputManager/InputAxis.h"
#include "Runtime/Player/InputManager/JoystickAxisTable.h"
#include "Runtime/Player/InputManager/KeyCode.h"

class BlockCacheReader;
class BlockCacheWriter;

/// One bit per key code (code k is bit k % 32 of word k / 32).
struct KeyCodeBits
{
    static constexpr int32_t kBitCount = kKeyCodeCount;
    static constexpr int32_t kWordCount = (kBitCount + 31) / 32;

    bool Test(KeyCode code) const;
    void Set(KeyCode code);
    void Reset(KeyCode code);
    bool Any() const;
    void Clear();

    uint32_t words[kWordCount] = {};
};

class InputManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)

public:
    using Axes = std::vector<InputAxis, stl_allocator<InputAxis, kMemDefault>>;

    /// Empty key state, 17 x 28 zero joystick axes, then the default axes.
    InputManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~InputManager() override;

    /// Destroys every axis, clears the composition text and builds the default axes again.
    void Reset() override;
    /// ResetInputState: whatever was held when the settings were loaded is let go.
    void CheckConsistency() override;

    /// "m_Axes" (class version 2). Reading data of version 1 or lower adds the "Submit" and
    /// "Cancel" axes at the end.
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Axes.

    /// Appends the 15 default axes ("Horizontal" ... "Jump"), then AddSubmitCancelAxes.
    void MakeDefaultAxes();
    /// Appends "Submit", "Submit" and "Cancel" at the end of the list, whatever it holds.
    void AddSubmitCancelAxes();
    /// The name an input-configuration screen shows for one direction of the axis.
    static core::string MakeAxisDisplayNames(const InputAxis& axis, bool negative);
    const Axes& GetAxes() const { return m_Axes; }
    Axes& GetAxes() { return m_Axes; }

    // Writers: the platform layer, the XR modules, cluster input.

    /// Records a press or a release. A press of a held key is no new press, a release of a key
    /// not held no new release. Codes outside 1..669 are ignored (0 is no key).
    void SetKeyState(KeyCode code, bool down);
    /// Stores a joystick axis value; ignored outside the table (row 0..16, column 0..27 for a
    /// full table).
    void SetJoystickAxisValue(int32_t row, int32_t column, float value);
    /// Marks every registered joystick of that name connected or not (the global registry).
    void SetJoystickConnected(const core::string& name, bool connected);
    /// Replaces the list with the registered joysticks' names in registration order (empty for
    /// disconnected ones), from the global registry.
    void GetJoystickNames(dynamic_array<core::string>& names) const;

    // Per frame (player loop).

    /// Combines the joystick rows into row 0, then updates every axis in list order with
    /// `deltaTime`, the current clock's scaled frame time. The loop calls it only while the
    /// world plays.
    void ProcessInput(float deltaTime);
    /// Clears the frame's presses, releases, mouse movement and wheel, and the typed text.
    void EndFrame();
    /// Clears every axis value, every key bit, every joystick value and the mouse movement and
    /// wheel; the pointer position and the texts stay.
    void ResetInputState();

    // Queries (scripts through the input bindings). A name no axis has gives 0 or false.

    /// The value of largest magnitude among the axes of that name (the earlier wins a tie).
    float GetAxis(const core::string& name) const;
    /// The same over the raw values (rawValue of key axes, value of the others).
    float GetAxisRaw(const core::string& name) const;
    /// Any button of any axis of that name is held or went down this frame.
    bool GetButton(const core::string& name) const;
    /// Any button of a key axis of that name went down this frame.
    bool GetButtonDown(const core::string& name) const;
    /// Any button of a key axis of that name went up this frame.
    bool GetButtonUp(const core::string& name) const;
    /// Held, or pressed this frame (a press and release within the frame still counts as held).
    bool GetKey(KeyCode code) const;
    bool GetKeyDown(KeyCode code) const;
    bool GetKeyUp(KeyCode code) const;
    /// Any code held or pressed this frame (mouse and joystick buttons included).
    bool GetAnyKey() const;
    bool GetAnyKeyDown() const;
    /// The stored joystick axis value, or 0 outside the table.
    float GetJoystickAxisValue(int32_t row, int32_t column) const;
    const JoystickAxisTable& GetJoystickAxisTable() const { return joystickAxisTable; }

    /// KeyCodeFromName.
    static KeyCode GetKeyByName(const core::string& name);
    /// The code of "joystick button %d" (joystick 0) or "joystick %d button %d"; 0 when no key
    /// has that name (button 20, joystick 17 ...).
    static KeyCode GetJoystickButtonKeyCode(int32_t joystick, int32_t button);

    // State exchange (cluster input).

    /// Appends the snapshot of the input state: the axes, the joystick table, the three key
    /// bit sets, the mouse and the two snapshot words, little-endian, aligned to 4 from the
    /// start of the stream.
    void WriteStateSnapshot(BlockCacheWriter& writer);
    /// Replaces the state with a snapshot read from `reader`. A count beyond a table's size
    /// is capped (the surplus is read past); a stream that breaks off or holds a corrupt count
    /// is refused and leaves the manager unchanged. True when the snapshot was taken.
    bool ReadStateSnapshot(BlockCacheReader& reader);

private:
    // Axes of that name call `visit` in list order.
    template<class Visitor>
    void ForEachAxisNamed(const core::string& name, Visitor&& visit) const;
    // Whether a button of a key axis of that name is in the set.
    bool AnyKeyAxisButtonIn(const core::string& name, const KeyCodeBits& bits) const;

    Axes m_Axes;
    KeyCodeBits keysHeld;
    KeyCodeBits keysDown;
    KeyCodeBits keysUp;

public:
    // Written directly by their owners (platform layer, XR modules, the pause and quit handling,
    // the GUI and the input bindings).

    /// Mouse movement accumulated for this frame.
    Vector2f mouseDelta;
    /// Wheel movement for this frame.
    Vector2f mouseScrollDelta;
    /// The pointer position in pixels.
    Vector2f mousePosition;

private:
    JoystickAxisTable joystickAxisTable;

public:
    /// Characters typed this frame.
    core::string inputString;
    /// The text an input method is composing.
    core::string compositionString;
    Vector2f compositionCursorPos;
    /// Set by the GUI while a text field has keyboard focus.
    bool textFieldInput = false;
    /// While it and textFieldInput are both true the platform layer records no key changes.
    bool eatKeyPressOnTextFieldFocus = true;
    int32_t imeCompositionMode = 0;
    bool imeIsSelected = false;
    /// Carried by the state snapshot only, unchanged.
    uint32_t snapshotReserved0 = 0;
    uint32_t snapshotReserved1 = 0;
    /// Always written together: both true on a quit request, both false on a cancelled quit.
    bool quitRequestedSecondary = false;
    bool quitRequested = false;
    bool simulateMouseWithTouches = true;
};

/// The manager of GlobalManagerTable slot 1; it must exist. Main thread.
InputManager& GetInputManager();
/// The same slot, or null before the settings are loaded (the event pump, the XR modules).
InputManager* GetInputManagerPtr();
