/*
 * Checks that an input manager's state can be written to bytes and read back into another manager,
 * and that odd bytes are refused or capped. Snapshots come from two places: a real manager through
 * WriteSnapshot, or a SnapshotSpelling whose parts a test alters before Spell joins them. Either
 * result goes to ReadSnapshot, and the target is then judged through its getters or by writing it
 * out again and comparing bytes. That second write is what shows that a refused read left no
 * trace.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/Tests/InputManagerTestSupport.h"
#include "Runtime/Player/InputManager/Tests/InputStateSnapshotTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
std::vector<uint8_t> WriteSnapshot(InputManager& input)
{
    return WriteInputSnapshot(input);
}

bool ReadSnapshot(InputManager& input, const std::vector<uint8_t>& snapshot)
{
    return ReadInputSnapshot(input, snapshot.data(), snapshot.size());
}

// A snapshot spelled part by part; each part may be replaced to make an odd one.
struct SnapshotSpelling
{
    std::vector<uint8_t> axes = {0, 0, 0, 0};  // no axes
    std::vector<std::vector<float>> rows;
    struct Bits
    {
        // 670 bits need 21 words: 20 full words hold 640 bits and the last one holds the remaining
        // 30.
        int32_t bitCount = 670;
        std::vector<uint32_t> words = std::vector<uint32_t>(21, 0);
        // Any other value is written as it stands, even a wrong one such as -4, so a test can
        // claim a size that the words don't have.
        int32_t byteCount = -2;  // -2: the words' size
    };
    // In order: keys held, keys pressed this frame, keys released this frame, as GetKey,
    // GetKeyDown and GetKeyUp read them back.
    Bits bits[3];
    // The values all differ, so a field read from the wrong place shows. The first pair comes back
    // as mouseDelta and the last as mousePosition.
    float mouse[6] = {1, 2, 3, 4, 5, 6};
    uint32_t reserved[2] = {7, 8};

    // Joins the parts in the order the reader expects, without checking them. Row and column
    // counts come from the vectors, while the bit and byte counts of a key set are the ones the
    // test chose.
    std::vector<uint8_t> Spell() const
    {
        StoredBytes bytes(false);
        bytes.Raw(reinterpret_cast<const char*>(axes.data()), axes.size());
        bytes.I32(static_cast<int32_t>(rows.size()));
        for (const std::vector<float>& row : rows)
        {
            bytes.I32(static_cast<int32_t>(row.size()));
            for (float value : row)
                bytes.Value(value);
        }
        for (const Bits& set : bits)
        {
            bytes.I32(set.bitCount);
            bytes.I32(set.byteCount == -2 ? static_cast<int32_t>(set.words.size() * 4) : set.byteCount);
            for (uint32_t word : set.words)
                bytes.Value(word);
        }
        for (float value : mouse)
            bytes.Value(value);
        bytes.Value(reserved[0]).Value(reserved[1]);
        return bytes.Bytes();
    }
};

// Makes a row whose values rise by one, so each column can be told apart: ColumnsFrom(10, 3) gives
// 10, 11, 12.
std::vector<float> ColumnsFrom(float first, size_t count)
{
    std::vector<float> row;
    for (size_t i = 0; i < count; ++i)
        row.push_back(first + static_cast<float>(i));
    return row;
}
}

TEST_F(InputManagerTest, ASnapshotCarriesTheStateToAnotherManager)
{
    InputManager& source = Input();
    source.GetAxes().resize(4);
    source.GetAxes()[3].SetName(core::string("Throttle"));
    source.GetAxes()[3].positiveButton = Key("joystick 2 button 7");
    // "right" goes down before EndFrame and up after it, while "mouse 1" goes down after it. The
    // held, pressed and released sets therefore all differ, and a reader that swapped two of them
    // would fail below.
    source.SetKeyState(Key("right"), true);
    source.EndFrame();
    source.SetKeyState(Key("mouse 1"), true);
    source.SetKeyState(Key("right"), false);
    source.SetKeyState(Key("joystick 16 button 19"), true);
    source.SetKeyState(Key("joystick 2 button 7"), true);
    // Column 27 and joystick 16 are the last column and the last row of the 17 by 28 table, so a
    // table cut one short would lose a value.
    source.SetJoystickAxisValue(2, 27, -0.25f);
    source.SetJoystickAxisValue(16, 0, 0.75f);
    source.mouseDelta = Vector2f(1.5f, -2.5f);
    source.mouseScrollDelta = Vector2f(0.0f, 3.0f);
    source.mousePosition = Vector2f(640.0f, 360.0f);
    source.snapshotReserved0 = 0xDEADBEEFu;
    source.snapshotReserved1 = 42;
    const std::vector<uint8_t> snapshot = WriteSnapshot(source);

    InputManager& node = *MakeInputManager();
    ASSERT_TRUE(ReadSnapshot(node, snapshot));
    // Writing the copy again must give the same bytes, which covers whatever the snapshot carries
    // and not just the fields checked one by one below.
    EXPECT_EQ(WriteSnapshot(node), snapshot);
    ASSERT_EQ(node.GetAxes().size(), 4u);
    EXPECT_EQ(node.GetAxes()[3].positiveButton, Key("joystick 2 button 7"));
    EXPECT_TRUE(node.GetKeyDown(Key("mouse 1")));
    EXPECT_TRUE(node.GetKeyUp(Key("right")));
    EXPECT_FALSE(node.GetKey(Key("right")));
    EXPECT_TRUE(node.GetKey(Key("joystick 16 button 19")));
    EXPECT_EQ(node.GetJoystickAxisValue(2, 27), -0.25f);
    EXPECT_EQ(node.GetJoystickAxisValue(16, 0), 0.75f);
    EXPECT_EQ(node.mouseDelta, Vector2f(1.5f, -2.5f));
    EXPECT_EQ(node.mouseScrollDelta, Vector2f(0.0f, 3.0f));
    EXPECT_EQ(node.mousePosition, Vector2f(640.0f, 360.0f));
    EXPECT_EQ(node.snapshotReserved0, 0xDEADBEEFu);
    EXPECT_EQ(node.snapshotReserved1, 42u);
    // The node's axes move from the keys it was given ("Throttle" kept "Fire2"'s sensitivity 1000).
    EXPECT_TRUE(node.GetButton(core::string("Throttle")));
    // The button is held, so the axis rises by 1000 * 0.0005 = 0.5 in this step, short of its
    // limit of 1.
    node.ProcessInput(0.0005f);
    EXPECT_FLOAT_EQ(node.GetAxis(core::string("Throttle")), 0.5f);
}

TEST_F(InputManagerTest, TheSnapshotLayoutIsTheAxesThenTheTableKeysAndMouse)
{
    Input().SetKeyState(Key("a"), true);  // code 97: word 3, bit 1
    Input().SetJoystickAxisValue(1, 2, 0.5f);
    const std::vector<uint8_t> axes = WriteStoredBytes<BinaryStreamWriteTransfer>(Input());
    const std::vector<uint8_t> snapshot = WriteSnapshot(Input());

    SnapshotSpelling expected;
    expected.axes = axes;
    expected.rows.assign(17, std::vector<float>(28, 0.0f));
    expected.rows[1][2] = 0.5f;
    // 97 = 3 * 32 + 1. A key pressed in this frame is both held and newly pressed, so the same bit
    // stands in the first two sets and not in the third.
    expected.bits[0].words[3] = 1u << 1;
    expected.bits[1].words[3] = 1u << 1;
    expected.mouse[0] = expected.mouse[1] = expected.mouse[2] = expected.mouse[3] = expected.mouse[4] =
        expected.mouse[5] = 0.0f;
    expected.reserved[0] = expected.reserved[1] = 0;
    EXPECT_EQ(snapshot, expected.Spell());
    // The terms are the row count, 17 rows with a column count and 28 floats each, three key sets
    // with two counts and 21 words each, six mouse floats and two reserved words: 2284 bytes after
    // the axes.
    EXPECT_EQ(snapshot.size(), axes.size() + 4 + 17 * (4 + 28 * 4) + 3 * (8 + 21 * 4) + 6 * 4 + 2 * 4);
}

TEST_F(InputManagerTest, ACutOrCorruptSnapshotIsRefusedAndChangesNothing)
{
    InputManager& source = *MakeInputManager();
    source.SetKeyState(Key("q"), true);
    source.SetJoystickAxisValue(3, 3, 0.5f);
    source.mousePosition = Vector2f(9.0f, 9.0f);
    const std::vector<uint8_t> snapshot = WriteSnapshot(source);

    // The target holds another key and pointer than the source, so even a partly applied snapshot
    // would change its bytes.
    Input().SetKeyState(Key("z"), true);
    Input().mousePosition = Vector2f(1.0f, 1.0f);
    const std::vector<uint8_t> before = WriteSnapshot(Input());
    // Tries each proper prefix, from no bytes at all to just one byte short, so the cut falls
    // inside every part of the layout.
    for (size_t length = 0; length < snapshot.size(); ++length)
    {
        SCOPED_TRACE(length);
        LogCapture capture;
        const std::vector<uint8_t> cut(snapshot.begin(), snapshot.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_FALSE(ReadSnapshot(Input(), cut));
        EXPECT_TRUE(capture.Contains("InputManager::ReadStateSnapshot: the input state snapshot is cut short or "
                                     "corrupt; the input state is left unchanged."));
        ASSERT_EQ(WriteSnapshot(Input()), before);
    }

    // Negative and impossible counts.
    struct Row
    {
        const char* what;
        void (*spoil)(SnapshotSpelling&);
    };
    // Each row spoils one thing in an otherwise readable spelling. For the negative row count, the
    // four 0xFF bytes follow the empty axis list, just where the reader looks for the row count;
    // the count of 0 that Spell adds then comes too late to matter.
    const Row rows[] = {
        {"a negative axis count", [](SnapshotSpelling& s) { s.axes = {0xFF, 0xFF, 0xFF, 0xFF}; }},
        {"more axes than bytes", [](SnapshotSpelling& s) { s.axes = {0x00, 0x00, 0x01, 0x00}; }},
        {"a negative row count", [](SnapshotSpelling& s) { s.rows.clear(); s.axes.insert(s.axes.end(), {0xFF, 0xFF, 0xFF, 0xFF}); }},
        {"a negative bit count", [](SnapshotSpelling& s) { s.bits[1].bitCount = -1; }},
        {"a negative byte count", [](SnapshotSpelling& s) { s.bits[2].byteCount = -4; }},
        {"more words than bytes", [](SnapshotSpelling& s) { s.bits[2].byteCount = 0x7FFFFFFF; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SnapshotSpelling spelling;
        spelling.rows.assign(2, ColumnsFrom(1.0f, 3));
        row.spoil(spelling);
        LogCapture capture;
        EXPECT_FALSE(ReadSnapshot(Input(), spelling.Spell()));
        EXPECT_EQ(WriteSnapshot(Input()), before);
    }
}

TEST_F(InputManagerTest, SnapshotCountsBeyondTheTablesAreCapped)
{
    SnapshotSpelling spelling;
    // 20 rows of 30 columns exceed the 17 by 28 table. The value is row * 100 + column, so 1627
    // can only be row 16, column 27.
    for (int32_t row = 0; row < 20; ++row)
        spelling.rows.push_back(ColumnsFrom(static_cast<float>(row * 100), 30));
    // 23 words hold 736 bits and the count claims 700, both more than the 670 key codes.
    spelling.bits[0].bitCount = 700;
    spelling.bits[0].words.assign(23, 0xFFFFFFFFu);
    // Here the count is the limit: all words are full, yet only codes 0 to 99 may be taken.
    spelling.bits[1].bitCount = 100;
    spelling.bits[1].words.assign(21, 0xFFFFFFFFu);
    // Here the words are the limit: two of them hold codes 0 to 63, though the count still says
    // 670.
    spelling.bits[2].words.assign(2, 0xFFFFFFFFu);  // fewer words than bits
    ASSERT_TRUE(ReadSnapshot(Input(), spelling.Spell()));

    const JoystickAxisTable& table = Input().GetJoystickAxisTable();
    EXPECT_EQ(table.GetRowCount(), 17);
    EXPECT_EQ(table.GetColumnCount(16), 28);
    EXPECT_EQ(Input().GetJoystickAxisValue(16, 27), 1627.0f);
    EXPECT_EQ(Input().GetJoystickAxisValue(5, 0), 500.0f);
    EXPECT_TRUE(Input().GetKey(669));
    EXPECT_TRUE(Input().GetKeyDown(99));
    EXPECT_FALSE(Input().GetKeyDown(100));
    EXPECT_TRUE(Input().GetKeyUp(63));
    EXPECT_FALSE(Input().GetKeyUp(64));
    EXPECT_TRUE(Input().GetAxes().empty());
    // What follows the surplus is read where it lies.
    EXPECT_EQ(Input().mouseDelta, Vector2f(1.0f, 2.0f));
    EXPECT_EQ(Input().mousePosition, Vector2f(5.0f, 6.0f));
    EXPECT_EQ(Input().snapshotReserved1, 8u);

    // The bits past the table in the last word are not kept either.
    const std::vector<uint8_t> rewritten = WriteSnapshot(Input());
    // Skips the axis count (no axes follow), the row count, the 17 full rows and the two counts of
    // the held set, which leads to that set's first word. The last word lies 20 words further on.
    const size_t heldWordsAt = 4 + 4 + 17 * (4 + 28 * 4) + 8;
    uint32_t lastWord = 0;
    std::memcpy(&lastWord, rewritten.data() + heldWordsAt + 20 * 4, 4);
    // Only codes 640 to 669 live in the last word, so 30 bits are set and the upper two are clear.
    EXPECT_EQ(lastWord, (1u << 30) - 1);
}

TEST_F(InputManagerTest, ASnapshotMayBringASmallerTable)
{
    SnapshotSpelling spelling;
    spelling.rows = {ColumnsFrom(0.0f, 3), ColumnsFrom(10.0f, 3)};
    ASSERT_TRUE(ReadSnapshot(Input(), spelling.Spell()));
    EXPECT_EQ(Input().GetJoystickAxisTable().GetRowCount(), 2);
    EXPECT_EQ(Input().GetJoystickAxisValue(1, 2), 12.0f);
    EXPECT_EQ(Input().GetJoystickAxisValue(1, 3), 0.0f);
    EXPECT_EQ(Input().GetJoystickAxisValue(2, 0), 0.0f);
    // The table now has two rows, so a write to row 5 is dropped and doesn't make it grow.
    Input().SetJoystickAxisValue(5, 0, 1.0f);
    EXPECT_EQ(Input().GetJoystickAxisValue(5, 0), 0.0f);
    Input().ProcessInput(0.1f);
    // Row 0 arrived with 2 in this column. ProcessInput combines the joysticks' rows into it, and
    // it now shows the 12 of row 1.
    EXPECT_EQ(Input().GetJoystickAxisValue(0, 2), 12.0f);

    // No rows at all: nothing to combine, every position reads 0.
    spelling.rows.clear();
    ASSERT_TRUE(ReadSnapshot(Input(), spelling.Spell()));
    Input().ProcessInput(0.1f);
    EXPECT_EQ(Input().GetJoystickAxisValue(0, 0), 0.0f);
}

TEST_F(InputManagerTest, ANodesAxesMoveOnFromTheirOwnValuesAcrossSnapshots)
{
    // The snapshot carries keys, not axis values: each frame the node reads the master's keys and
    // its "Horizontal" rises by sensitivity 3 per second from where it stood.
    InputManager& master = *MakeInputManager();
    master.SetKeyState(Key("right"), true);
    // Each step adds 3 * 0.1 = 0.3. The fourth would reach 1.2 and is held at 1.
    const float expected[] = {0.3f, 0.6f, 0.9f, 1.0f};
    for (float value : expected)
    {
        SCOPED_TRACE(value);
        ASSERT_TRUE(ReadSnapshot(Input(), WriteSnapshot(master)));
        Input().ProcessInput(0.1f);
        EXPECT_NEAR(Axis("Horizontal"), value, 1e-5f);
        master.EndFrame();
    }

    // Axes that the snapshot adds start from the construction defaults.
    master.GetAxes().emplace_back("Added");
    // Set only on the master, to show that an axis value doesn't travel.
    master.GetAxes().back().value = 0.5f;
    ASSERT_TRUE(ReadSnapshot(Input(), WriteSnapshot(master)));
    ASSERT_EQ(Input().GetAxes().size(), master.GetAxes().size());
    EXPECT_EQ(Input().GetAxes().back().value, 0.0f);
    EXPECT_NEAR(Axis("Horizontal"), 1.0f, 1e-5f);
}

TEST_F(InputManagerTest, ASnapshotHoldingKeyCodeZeroPressesNoUnsetButton)
{
    SnapshotSpelling spelling;
    // Keeps the manager's own axes, since the empty default list would remove the very buttons
    // asked for below.
    spelling.axes = WriteStoredBytes<BinaryStreamWriteTransfer>(Input());
    // Code 0 stands for "no key" and is what an unset button holds. If its bit counted, each axis
    // with an unset button would read as pressed.
    for (SnapshotSpelling::Bits& set : spelling.bits)
        set.words[0] = 1u;  // code 0 only
    ASSERT_TRUE(ReadSnapshot(Input(), spelling.Spell()));
    EXPECT_FALSE(Input().GetKey(kKeyNone));
    EXPECT_FALSE(Input().GetAnyKey());
    EXPECT_FALSE(Input().GetButton(core::string("Jump")));
    EXPECT_FALSE(Input().GetButtonUp(core::string("Fire1")));
    Input().ProcessInput(0.1f);
    EXPECT_EQ(Axis("Fire3"), 0.0f);
}
