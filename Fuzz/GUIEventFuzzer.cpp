// The immediate-mode GUI driven by outside bytes: a sequence of input events (types 0..21,
// positions, deltas, keys, characters, modifiers, displays -1..9) and, per event, a script of GUI
// operations that one behaviour's OnGUI and its windows' callbacks run (clips, matrices, windows
// with IDs and rectangles, modal windows, buttons, toggles, focus and names). Each event runs an
// event hand-over, then a repaint of display 0, natively on a recording draw list. Checked on every
// input: no crash, every draw inside the list, the clip stacks back to their root scope after each
// hand-over (empty outside OnGUI), and "EditorGui" back at its start once the module is torn down.
//
// Input: records of 12 bytes: type, display, x, y (int8 each, scaled), dx, dy, character,
// modifiers, then four operation bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindowState.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/IMGUI/State/GUIContent.h"
#include "Runtime/IMGUI/State/GUIControls.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ObjectGUIState.h"
#include "Runtime/Player/Input/InputEvent.h"

namespace
{
// A tail shorter than one record is ignored: 30 bytes of input make two events and the last 6
// bytes go unread.
constexpr size_t kGUIFuzzRecordSize = 12;

// Stands in for the device during a pass. Each draw, whatever its kind, takes one slot in the
// list, while projections, clip matrices and transforms are dropped, so recorded rectangles stay
// in whatever space the caller passed them.
struct GUIFuzzDrawList final : public GUIDeviceTarget
{
    bool GetActiveRenderTextureSize(int32_t&, int32_t&) override { return false; }
    // Answers for any index, so an event that names an odd display still gets a usable size.
    bool GetDisplayRenderingSize(int32_t, int32_t& width, int32_t& height) override
    {
        width = 640;
        height = 480;
        return true;
    }
    void LoadGUIProjection(int32_t, int32_t, const Matrix4x4f&) override {}
    void SetClipTextureMatrix(const Matrix4x4f&) override {}
    void SetDrawTextureTransform(const Matrix4x4f&, const Matrix4x4f&) override {}
    Rectf AlignRectToDevice(const Rectf& rect) override { return rect; }
    void AlignPointToDevice(float&, float&) override {}
    void DrawImage(const Rectf& rect, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) override { Record(rect); }
    void DrawWhiteRect(const Rectf& rect, uint32_t) override { Record(rect); }
    void DrawRoundedRect(const Rectf& rect, int32_t, uint32_t, const float[4], float, const int32_t[4], float) override { Record(rect); }
    // Text arrives without a rectangle, so a default one takes the slot and the draw still counts
    // towards the capacity.
    void DrawTextMesh(const TextMeshGenerator&, int32_t, float, float) override { Record(Rectf()); }

    void Record(const Rectf& rect)
    {
        // The list is allocated once: a draw past it is a fault of the fuzzed code's bookkeeping.
        QUELT_FUZZ_CHECK(count < kCapacity, "more draws than one pass can make");
        draws[count++] = rect;
    }
    // Bounds a single pass, not a whole input: the count goes back to zero before each event and
    // again before each repaint.
    static constexpr size_t kCapacity = 4096;
    Rectf draws[kCapacity];
    size_t count = 0;
};

// State of one input, shared by OnGUI and the window callbacks. The controls and the toggle carry
// over from record to record, so an early event can influence a later one; only the operation
// script is replaced each time.
struct GUIFuzzRun
{
    // Borrowed from the fuzzer's input buffer, never owned or freed here.
    const uint8_t* operations = nullptr;
    size_t operationCount = 0;
    GUIStyle style;
    GUIContent content;
    ObjectGUIState controls;
    BehaviourListNode node{nullptr};
    bool toggle = false;
};
// The callbacks below capture nothing, so they reach the run through this pointer. It must be set
// before the manager handles an event, and it is cleared before the run's storage ends.
GUIFuzzRun* s_Run = nullptr;

// Reads the byte as signed and spreads it over -512 to 508 in steps of 4: 0x7F gives 508, 0xFF
// gives -4.
float GUIFuzzCoordinate(uint8_t byte)
{
    return static_cast<float>(static_cast<int8_t>(byte)) * 4.0f;
}

// Interprets the record's operation bytes. OnGUI and each window callback run the same script from
// its start, so a window declared here can lead to the script running again inside it.
void RunGUIFuzzOperations(GUIState& state, bool insideWindow)
{
    GUIFuzzRun& run = *s_Run;
    int32_t pushed = 0;
    for (size_t i = 0; i < run.operationCount; ++i)
    {
        const uint8_t op = run.operations[i];
        // The multiplication wraps at 8 bits to scatter positions. Operation 5 gives 185, read as
        // -71, so the rectangle is at (-284, -142) with width 15 and height 1. Positions may be
        // negative; sizes never are, but may be zero.
        const float a = GUIFuzzCoordinate(static_cast<uint8_t>(op * 37u));
        const Rectf rect(a, a * 0.5f, static_cast<float>(op & 0x3F) * 3.0f, static_cast<float>(op >> 2));
        switch (op % 12)
        {
            case 0:
            {
                Vector2f scroll(a, -a);
                state.GetClipState().Push(state.GetEvent(), rect, scroll, Vector2f(0.0f, 0.0f), (op & 0x10) != 0);
                ++pushed;
                break;
            }
            case 1:
                // Nothing ties this to an earlier push: a script that starts with byte 1 pops
                // before it has pushed a clip of its own.
                state.GetClipState().Pop(state.GetEvent());
                --pushed;
                break;
            case 2:
            {
                Matrix4x4f matrix;
                matrix.SetIdentity();
                matrix.Set(0, 0, static_cast<float>(op & 3));
                // A z scale of 0 makes the matrix singular, which exercises code that needs an
                // inverse: operation 2 gives 0, operation 14 gives 1.
                matrix.Set(2, 2, static_cast<float>((op >> 3) & 1));
                state.GetClipState().SetMatrix(state.GetEvent(), matrix);
                break;
            }
            case 3:
            case 4:
                // Twelve is even, so case 3 always comes with an odd byte and case 4 with an even
                // one. Inside a window callback only ordinary windows are therefore declared;
                // modal ones come from OnGUI alone.
                if (!insideWindow || (op & 1) != 0)
                {
                    GUIWindowDeclaration declaration;
                    // Only five IDs exist, so scripts often declare the same window twice or
                    // return to one from an earlier event.
                    declaration.id = op % 5;
                    declaration.rect = rect;
                    // Merely a non-null token, not a managed object. The installed window callback
                    // ignores its arguments and must keep doing so.
                    declaration.func = reinterpret_cast<MonoObject*>(&run);
                    // Title and style point into the run, which outlives this local declaration
                    // and lasts until the manager is gone.
                    declaration.title = &run.content;
                    declaration.nativeStyle = &run.style;
                    declaration.isModal = op % 12 == 4;
                    GUIWindowState::DoWindow(state, declaration);
                }
                break;
            case 5:
                DoGUIButton(state, rect, run.content, run.style);
                break;
            case 6:
                run.toggle = DoGUIToggle(state, rect, state.GetControlID(op, 1, rect), run.toggle, run.content, run.style);
                break;
            case 7:
                state.SetNextControlName(core::string((op & 1) != 0 ? "a" : "b"));
                break;
            case 8:
                state.FocusNamedControl(core::string((op & 2) != 0 ? "a" : "b"));
                break;
            case 9:
                GUIWindowState::DragWindow(state, rect);
                break;
            case 10:
                if (GUIWindowState* windows = state.GetWindowState())
                {
                    if ((op & 1) != 0)
                        windows->BringWindowToFront(op % 5);
                    else
                        windows->BringWindowToBack(op % 5);
                    // The ID need not belong to a declared window: operation 10 addresses window 0
                    // whether or not a script has made one.
                    windows->MoveWindow(op % 5, rect);
                }
                break;
            default:
                state.m_KeyboardControl = state.GetControlID(op, op & 3);
                break;
        }
    }
    // Scripts may leave clips behind: the end of the OnGUI reports and repairs it.
    (void)pushed;
}

void InvokeGUIFuzzOnGUI(void*, MonoObject**)
{
    RunGUIFuzzOperations(*GetCurrentGUIState(), false);
}

// The entries ignore their node, because the run has just one behaviour, and are matched to the
// table by position.
const GUIBehaviourAccess kGUIFuzzAccess{
    [](BehaviourListNode&) { return -1; },
    [](BehaviourListNode&) { return true; },
    [](BehaviourListNode&) { return 0; },
    [](BehaviourListNode&, int32_t display, int32_t layout, int32_t skinMode) {
        // Goes through the real per-behaviour pass, so its set-up and clean-up surround the
        // script. The controls must be the same object that the last entry returns.
        return RunGUIPassForBehaviour(display, s_Run->controls, layout, skinMode, 0, &InvokeGUIFuzzOnGUI, nullptr);
    },
    [](BehaviourListNode&) { return &s_Run->controls; },
};

// Looks at every display, not just the event's, so a clip left on another display's state is found
// too.
void CheckGUIFuzzClipStacks()
{
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        QUELT_FUZZ_CHECK(GetGUIState(d)->GetClipState().GetCount() == 0, "a clip stack outlived its hand-over");
    QUELT_FUZZ_CHECK(GetDisplayIndexStackDepth() == 0, "a display index outlived its hand-over");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Taken before the manager exists, and compared only after the inner block has closed, so that
    // the run's own members are destroyed by then.
    const int64_t editorGuiAtStart = GetMemoryLabelLiveBytes(kMemEditorGui);
    {
        static GUIFuzzDrawList* drawList = new GUIFuzzDrawList;
        drawList->count = 0;
        SetGUIDeviceTarget(drawList);
        GUIManagedCalls calls;
        calls.callWindowDelegate = [](MonoObject*, int32_t, int32_t, MonoObject*, bool, float, float, MonoObject*, MonoObject**) {
            RunGUIFuzzOperations(*GetCurrentGUIState(), true);
        };
        const GUIManagedCalls previous = SetGUIManagedCalls(calls);
        SetGUIBehaviourAccess(&kGUIFuzzAccess);
        CreateGUIManager();
        GUIFuzzRun run;
        s_Run = &run;
        run.content.text.AssignUTF8("fuzz");
        run.style.m_Clipping = 1;
        // Links a node that lives inside the local run, so it has to be unlinked before the run
        // goes out of scope.
        GetGUIManager()->RegisterOnGUIBehaviour(run.node);

        for (size_t offset = 0; offset + kGUIFuzzRecordSize <= size; offset += kGUIFuzzRecordSize)
        {
            const uint8_t* record = data + offset;
            // Maps 0 to -1 and 10 to 9, so the index can be negative.
            InputEvent event(static_cast<int32_t>(record[1] % 11) - 1);
            event.type = static_cast<InputEventType>(record[0] % 22);
            event.mousePosition = Vector2f(GUIFuzzCoordinate(record[2]), GUIFuzzCoordinate(record[3]));
            event.delta = Vector2f(GUIFuzzCoordinate(record[4]), GUIFuzzCoordinate(record[5]));
            event.character = record[6];
            event.modifiers = record[7];
            run.operations = record + 8;
            run.operationCount = 4;
            drawList->count = 0;
            GetGUIManager()->DoGUI(event, true);
            CheckGUIFuzzClipStacks();
            drawList->count = 0;
            // Runs the same four operations again with the state the event left behind, on display
            // 0 even if the event named another.
            GetGUIManager()->RepaintDisplay(0);
            CheckGUIFuzzClipStacks();
        }
        // Teardown order matters: the node leaves the list while the manager still exists, and the
        // access table and s_Run stay valid until the manager is destroyed.
        run.node.Unlink();
        DestroyGUIManager();
        SetGUIBehaviourAccess(nullptr);
        SetGUIManagedCalls(previous);
        SetGUIDeviceTarget(nullptr);
        s_Run = nullptr;
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemEditorGui) == editorGuiAtStart, "\"EditorGui\" memory outlived the module");
    return 0;
}
