/*
 * Collects raw input as it arrives, feeds it to the virtual axes once per frame and answers
 * queries by axis name or key code. SetKeyState turns presses and releases into three bit sets:
 * held, went down, went up. ProcessInput then lets each axis read those sets, the mouse fields and
 * the joystick table, so raw state has to be written before it runs. EndFrame drops what belongs
 * to one frame only and so must come after the frame's last query. Several axes may share a name,
 * which is why name queries walk the whole list and merge what they find.
 */
#include "Runtime/Player/InputManager/InputManager.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "Runtime/Core/Logging/Assert.h"
#include "Runtime/Memory/Hashing/Fnv1a.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Input/JoystickNameRegistry.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

namespace
{
constexpr int32_t kInputManagerVersion = 2;
// Settings of this version or older predate the "Submit" and "Cancel" axes.
constexpr int32_t kInputManagerWithoutSubmitCancelVersion = 1;

// Runs as the class's initialize callback. The manager's constructor already looks up keys by name
// to build the default axes.
void InitializeInputManagerClass()
{
    BuildKeyNameMap();
}

void CleanupInputManagerClass()
{
    FreeKeyNameMap();
}

// The returned reference lasts only until the next append, which may reallocate the vector.
InputAxis& AppendAxis(InputManager::Axes& axes, const char* name)
{
    axes.emplace_back(name);
    return axes.back();
}

void AppendButtonAxis(InputManager::Axes& axes, const char* name, const char* positive, const char* altPositive)
{
    AppendAxis(axes, name).MakeButtonAxis(KeyCodeFromName(positive), KeyCodeFromName(altPositive));
}
}

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(InputManager, 13, &InitializeInputManagerClass, nullptr,
    &CleanupInputManagerClass)

bool KeyCodeBits::Test(KeyCode code) const
{
    // The validity test comes first because it keeps the word index inside the array. Code 40, for
    // example, is bit 8 of word 1; an invalid code reads as not set.
    return IsValidKeyCode(code) && ((words[code / 32] >> (code % 32)) & 1u) != 0;
}

void KeyCodeBits::Set(KeyCode code)
{
    if (IsValidKeyCode(code))
        words[code / 32] |= 1u << (code % 32);
}

void KeyCodeBits::Reset(KeyCode code)
{
    if (IsValidKeyCode(code))
        words[code / 32] &= ~(1u << (code % 32));
}

bool KeyCodeBits::Any() const
{
    for (uint32_t word : words)
    {
        if (word != 0)
            return true;
    }
    return false;
}

void KeyCodeBits::Clear()
{
    for (uint32_t& word : words)
        word = 0;
}

InputManager::InputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    MakeDefaultAxes();
}

InputManager::~InputManager() = default;

void InputManager::Reset()
{
    // The list must be emptied first, since MakeDefaultAxes only appends and would otherwise
    // double the axes. Key bits and joystick values are not touched here.
    m_Axes.clear();
    compositionString.clear();
    MakeDefaultAxes();
}

void InputManager::CheckConsistency()
{
    ResetInputState();
}

// Horizontal, Vertical, the Fire axes and Jump appear twice, once for keyboard or mouse and once
// for a joystick; queries by name merge the pair. With the three axes added at the end, an empty
// list grows to 18.
void InputManager::MakeDefaultAxes()
{
    AppendAxis(m_Axes, "Horizontal")
        .MakeAnalogKeyAxis(KeyCodeFromName("right"), KeyCodeFromName("left"), KeyCodeFromName("d"),
            KeyCodeFromName("a"));
    AppendAxis(m_Axes, "Vertical")
        .MakeAnalogKeyAxis(KeyCodeFromName("up"), KeyCodeFromName("down"), KeyCodeFromName("w"),
            KeyCodeFromName("s"));
    AppendButtonAxis(m_Axes, "Fire1", "left ctrl", "mouse 0");
    AppendButtonAxis(m_Axes, "Fire2", "left alt", "mouse 1");
    AppendButtonAxis(m_Axes, "Fire3", "left shift", "mouse 2");
    AppendButtonAxis(m_Axes, "Jump", "space", "");
    AppendAxis(m_Axes, "Mouse X").MakeMouseAxis(0);
    AppendAxis(m_Axes, "Mouse Y").MakeMouseAxis(1);
    AppendAxis(m_Axes, "Mouse ScrollWheel").MakeMouseAxis(2);
    AppendAxis(m_Axes, "Horizontal").MakeJoystickAxis(0);
    InputAxis& joystickVertical = AppendAxis(m_Axes, "Vertical");
    joystickVertical.MakeJoystickAxis(1);
    // Set after the preset, which itself writes invert as false.
    joystickVertical.invert = true;
    AppendButtonAxis(m_Axes, "Fire1", "joystick button 0", "");
    AppendButtonAxis(m_Axes, "Fire2", "joystick button 1", "");
    AppendButtonAxis(m_Axes, "Fire3", "joystick button 2", "");
    AppendButtonAxis(m_Axes, "Jump", "joystick button 3", "");
    AddSubmitCancelAxes();
}

// Submit takes two axes because one axis has only two positive buttons and four keys are wanted.
void InputManager::AddSubmitCancelAxes()
{
    AppendButtonAxis(m_Axes, "Submit", "return", "joystick button 0");
    AppendButtonAxis(m_Axes, "Submit", "enter", "space");
    AppendButtonAxis(m_Axes, "Cancel", "escape", "joystick button 1");
}

// An undescribed "Horizontal" with a negative button gives "Horizontal (+)" and "Horizontal (-)";
// without that button its positive side is plain "Horizontal". Only negativeButton decides this,
// not altNegativeButton. With both descriptive names set, each is shown without a suffix.
core::string InputManager::MakeAxisDisplayNames(const InputAxis& axis, bool negative)
{
    const core::string& base = axis.descriptiveName.empty() ? axis.m_Name : axis.descriptiveName;
    if (negative)
        return axis.descriptiveNegativeName.empty() ? base + " (-)" : axis.descriptiveNegativeName;
    if (axis.negativeButton == kKeyNone)
        return base;
    if (axis.descriptiveName.empty())
        return axis.m_Name + " (+)";
    if (axis.descriptiveNegativeName.empty())
        return axis.descriptiveName + " (+)";
    return axis.descriptiveName;
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kInputManagerVersion);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // No references to visit: the remap pass only brings the name hashes up to date.
        for (InputAxis& axis : m_Axes)
            axis.RefreshNameHash();
        return;
    }
    // Only noted here and acted on after the list has been read, so that the added axes land at
    // its end. The type-checked read is the one kind that asks for the stored version.
    bool addSubmitCancel = false;
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
        addSubmitCancel = transfer.IsVersionAtMost(kInputManagerWithoutSubmitCancelVersion);
    transfer.Transfer(m_Axes, "m_Axes");
    if constexpr (TransferFunction::kIsReading)
    {
        // Settings that broke off part-way cannot be trusted for the axes they did give: the
        // manager keeps the default axes (the reader has reported the corruption).
        if (TransferReadWasCorrupt(transfer))
        {
            // Reset already builds Submit and Cancel, so returning here also keeps old settings
            // from getting them twice.
            Reset();
            return;
        }
    }
    if (addSubmitCancel)
        AddSubmitCancelAxes();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(InputManager)

void InputManager::SetKeyState(KeyCode code, bool down)
{
    // 0 is no key: were it ever held, every axis with an unset button would count as pressed.
    if (!IsValidKeyCode(code) || code == kKeyNone)
        return;
    if (down)
    {
        // Must be tested before the held bit is set, or no press would ever look new. A press and
        // release within one frame leaves the down and up bits set and the held bit clear.
        if (!keysHeld.Test(code))
            keysDown.Set(code);
        keysHeld.Set(code);
    }
    else
    {
        if (keysHeld.Test(code))
            keysUp.Set(code);
        keysHeld.Reset(code);
    }
}

void InputManager::SetJoystickAxisValue(int32_t row, int32_t column, float value)
{
    joystickAxisTable.Set(row, column, value);
}

float InputManager::GetJoystickAxisValue(int32_t row, int32_t column) const
{
    return joystickAxisTable.Get(row, column);
}

void InputManager::SetJoystickConnected(const core::string& name, bool connected)
{
    SetRegisteredJoystickConnected(name.c_str(), connected);
}

void InputManager::GetJoystickNames(dynamic_array<core::string>& names) const
{
    GetRegisteredJoystickNames(names);
}

void InputManager::ProcessInput(float deltaTime)
{
    // Has to precede the updates: axes with joyNum 0 read the combined row and would otherwise see
    // the previous frame's values.
    joystickAxisTable.CombineRows();
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

// keysHeld stays, so a key kept down goes on counting as held in the next frame without being
// reported as a new press.
void InputManager::EndFrame()
{
    keysDown.Clear();
    keysUp.Clear();
    mouseDelta = Vector2f(0.0f, 0.0f);
    mouseScrollDelta = Vector2f(0.0f, 0.0f);
    inputString.clear();
    inputString.shrink_to_fit();
}

// Axis values are cleared along with the keys, since a key axis would otherwise glide back by its
// gravity, or stay put if that is 0. Keys let go here report no release, and their later real
// release reports none either, because they are no longer held.
void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    keysHeld.Clear();
    keysDown.Clear();
    keysUp.Clear();
    joystickAxisTable.ClearValues();
    mouseDelta = Vector2f(0.0f, 0.0f);
    mouseScrollDelta = Vector2f(0.0f, 0.0f);
}

template<class Visitor>
void InputManager::ForEachAxisNamed(const core::string& name, Visitor&& visit) const
{
    // Hashed once for the whole walk, so most axes are rejected by a single integer comparison.
    // The walk does not stop at the first match.
    const uint32_t hash = Fnv1a32(name.data(), name.size());
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.HasName(name.data(), name.size(), hash))
            visit(axis);
    }
}

// Magnitudes are compared but the signed value is returned: 0.4 from the keys and -0.7 from a
// stick give -0.7. The strict comparison lets the earlier axis keep a tie, so 1 followed by -1
// gives 1.
float InputManager::GetAxis(const core::string& name) const
{
    float result = 0.0f;
    ForEachAxisNamed(name, [&](const InputAxis& axis) {
        if (std::fabs(axis.value) > std::fabs(result))
            result = axis.value;
    });
    return result;
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    float result = 0.0f;
    ForEachAxisNamed(name, [&](const InputAxis& axis) {
        // For mouse and joystick axes this is the processed value, so sensitivity and dead zone
        // still show in the result.
        const float raw = axis.GetReportedRawValue();
        if (std::fabs(raw) > std::fabs(result))
            result = raw;
    });
    return result;
}

namespace
{
// Negative buttons count as well, so holding left makes GetButton("Horizontal") true. Unset slots
// test code 0, which SetKeyState never records.
template<class Predicate>
bool AnyAxisButton(const InputAxis& axis, Predicate&& test)
{
    return test(axis.positiveButton) || test(axis.negativeButton) || test(axis.altPositiveButton) ||
        test(axis.altNegativeButton);
}
}

// Looks at the buttons of an axis whatever its type, whereas the down and up queries skip axes
// that are not key axes.
bool InputManager::GetButton(const core::string& name) const
{
    bool result = false;
    ForEachAxisNamed(name, [&](const InputAxis& axis) {
        result = result || AnyAxisButton(axis, [&](KeyCode code) { return GetKey(code); });
    });
    return result;
}

bool InputManager::AnyKeyAxisButtonIn(const core::string& name, const KeyCodeBits& bits) const
{
    bool result = false;
    ForEachAxisNamed(name, [&](const InputAxis& axis) {
        if (axis.type == kInputAxisKeyOrMouseButton)
            result = result || AnyAxisButton(axis, [&](KeyCode code) { return bits.Test(code); });
    });
    return result;
}

bool InputManager::GetButtonDown(const core::string& name) const
{
    return AnyKeyAxisButtonIn(name, keysDown);
}

bool InputManager::GetButtonUp(const core::string& name) const
{
    return AnyKeyAxisButtonIn(name, keysUp);
}

bool InputManager::GetKey(KeyCode code) const
{
    return keysHeld.Test(code) || keysDown.Test(code);
}

bool InputManager::GetKeyDown(KeyCode code) const
{
    return keysDown.Test(code);
}

bool InputManager::GetKeyUp(KeyCode code) const
{
    return keysUp.Test(code);
}

bool InputManager::GetAnyKey() const
{
    return keysHeld.Any() || keysDown.Any();
}

bool InputManager::GetAnyKeyDown() const
{
    return keysDown.Any();
}

KeyCode InputManager::GetKeyByName(const core::string& name)
{
    return KeyCodeFromName(name);
}

KeyCode InputManager::GetJoystickButtonKeyCode(int32_t joystick, int32_t button)
{
    // Large enough for any pair of numbers: two integers of 11 characters and the fixed text come
    // to 39 characters plus the terminator.
    char name[100];
    if (joystick == 0)
        std::snprintf(name, sizeof(name), "joystick button %d", button);
    else
        std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    return KeyCodeFromName(name);
}

// For callers that run once the settings are loaded; code that may run earlier should take
// GetInputManagerPtr and test for null.
InputManager& GetInputManager()
{
    InputManager* manager = GetInputManagerPtr();
    QUELT_ASSERT(manager != nullptr, "the input manager is used before the settings are loaded");
    return *manager;
}

InputManager* GetInputManagerPtr()
{
    // The cast is unchecked and relies on this slot holding an InputManager or null.
    return static_cast<InputManager*>(GetGlobalManagerByIndex(kGlobalManagerInputManager));
}
