/*
 * Checks how the input manager's axes pass to and from their stored form: the exact bytes, the
 * type tree, stream reads, type-checked reads of data with another version or fewer fields, and
 * the remap pass. Expected results come from a table of the default axes and from byte streams
 * built by hand. For the type-checked reads, small structs imitate stored settings;
 * ReadStoredManager stores one under a file-wide layout setting, resets that setting and reads the
 * result into a real manager.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/InputManager/Tests/InputManagerTestSupport.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
// One expected default axis. Buttons are spelled by name, the empty name meaning no button, and go
// positive before negative, the reverse of the stored order. Fields that are the same in all the
// default axes, such as joyNum, have no column here; ExpectDefaultAxis compares them with
// constants.
struct DefaultAxisRow
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int32_t axis;
};

// The default axes, in list order.
const DefaultAxisRow kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
    {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0},
    {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0},
};

void ExpectDefaultAxis(const InputAxis& axis, const DefaultAxisRow& row)
{
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(axis.m_Name.c_str(), row.name);
    // The expected hash comes from an axis constructed with the same name, so the check does not
    // depend on the hash function itself.
    EXPECT_EQ(axis.nameHash, InputAxis(row.name).nameHash);
    EXPECT_TRUE(axis.descriptiveName.empty());
    EXPECT_TRUE(axis.descriptiveNegativeName.empty());
    EXPECT_EQ(axis.type, row.type);
    // Compared as names, so a failure prints the key and not a bare code.
    EXPECT_STREQ(KeyCodeName(axis.positiveButton), row.positive);
    EXPECT_STREQ(KeyCodeName(axis.negativeButton), row.negative);
    EXPECT_STREQ(KeyCodeName(axis.altPositiveButton), row.altPositive);
    EXPECT_STREQ(KeyCodeName(axis.altNegativeButton), row.altNegative);
    EXPECT_EQ(axis.gravity, row.gravity);
    EXPECT_EQ(axis.dead, row.dead);
    EXPECT_EQ(axis.sensitivity, row.sensitivity);
    EXPECT_EQ(axis.snap, row.snap);
    EXPECT_EQ(axis.invert, row.invert);
    EXPECT_EQ(axis.axis, row.axis);
    EXPECT_EQ(axis.joyNum, 0);
    EXPECT_EQ(axis.value, 0.0f);
    EXPECT_EQ(axis.rawValue, 0.0f);
}

// The stored bytes of one axis, field by field.
StoredBytes& StoredAxis(StoredBytes& bytes, const char* name, const char* negative, const char* positive,
    float gravity, float dead, float sensitivity, bool snap, bool invert, int32_t type, int32_t axis, int32_t joyNum)
{
    // The seven strings are the name, two descriptive names, negative, positive, alternative
    // negative and alternative positive button. The descriptive names and both alternatives are
    // stored empty whatever the axis, and the parameters take the negative button before the
    // positive one; swapping them would still compile.
    bytes.Text(name).Text("").Text("").Text(negative).Text(positive).Text("").Text("");
    bytes.Value(gravity).Value(dead).Value(sensitivity);
    // The two flags take one byte each, and the padding brings the type that follows back to a
    // multiple of 4.
    bytes.U8(snap ? 1 : 0).U8(invert ? 1 : 0).Pad();
    return bytes.I32(type).I32(axis).I32(joyNum);
}

// Which optional fields the stored axes below have: one layout for every element of a list.
struct StoredAxisLayout
{
    bool withDead = true;
    bool withPositive = true;
};
// A global because Transfer receives nothing but the transfer function, so an element has no other
// way to learn the layout. It must keep one value during a whole store, since the elements of a
// list share one layout.
StoredAxisLayout g_StoredAxisLayout;

// A stored axis of an older layout: "dead" and "positiveButton" may be left out.
struct StoredTestAxis
{
    std::string name = "Axis";
    std::string positive;
    float dead = 0.5f;

    // The type name that the real axis has in its type tree.
    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The transfer works on a temporary, so this struct is good for storing: a name read
        // through it would be lost with the temporary.
        core::string storedName(name.c_str());
        transfer.Transfer(storedName, "m_Name");
        // The fields present keep the order of the real axis, with positiveButton before dead.
        if (g_StoredAxisLayout.withPositive)
        {
            core::string storedPositive(positive.c_str());
            transfer.Transfer(storedPositive, "positiveButton");
        }
        if (g_StoredAxisLayout.withDead)
            transfer.Transfer(dead, "dead");
    }
};

// The stored manager of a given version.
struct StoredTestManager
{
    int32_t version = 2;
    std::vector<StoredTestAxis> axes;

    static const char* GetTypeString() { return "InputManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version set here is what separates old settings from current ones on reading: below
        // 2, the manager adds its submit and cancel axes.
        transfer.SetVersion(version);
        transfer.Transfer(axes, "m_Axes");
    }
};

// "type name vN" of every node in pre-order, indented by depth.
void DescribeLayout(TypeTreeIterator node, int depth, std::vector<std::string>& lines)
{
    // The loop walks the siblings and the recursion their children, so a node's line comes before
    // those of its subtree. Each level adds one leading space, which the layout test uses to pick
    // out the fields of an axis.
    for (; !node.IsNull(); node = node.Next())
    {
        lines.push_back(std::string(static_cast<size_t>(depth), ' ') + node.Type() + " " + node.Name() + " v" +
            std::to_string(node.GetNode().m_Version));
        DescribeLayout(node.FirstChild(), depth + 1, lines);
    }
}

StoredReadResult ReadStoredManager(StoredTestManager& stored, InputManager& input, StoredAxisLayout layout = {})
{
    // The layout matters just while StoreObject runs. It is reset before the read, so a later test
    // that stores without naming a layout gets the full one.
    g_StoredAxisLayout = layout;
    StoredObject object = StoreObject(stored);
    g_StoredAxisLayout = StoredAxisLayout();
    return ReadTypeChecked(object.tree, object.bytes, input, 0, nullptr, "InputManager");
}
}

TEST_F(InputManagerTest, ConstructionBuildsTheDefaultAxes)
{
    // An ASSERT, because the loop below indexes the list by the size of the table.
    ASSERT_EQ(Input().GetAxes().size(), std::size(kDefaultAxes));
    for (size_t i = 0; i < std::size(kDefaultAxes); ++i)
        ExpectDefaultAxis(Input().GetAxes()[i], kDefaultAxes[i]);

    // AddSubmitCancelAxes appends to whatever the list holds.
    Input().GetAxes().resize(2);
    // Two axes are left, so the three added ones land at indices 2 to 4 and must equal rows 15 to
    // 17 of the table: "Submit", "Submit", "Cancel".
    Input().AddSubmitCancelAxes();
    ASSERT_EQ(Input().GetAxes().size(), 5u);
    for (size_t i = 0; i < 3; ++i)
        ExpectDefaultAxis(Input().GetAxes()[2 + i], kDefaultAxes[15 + i]);
}

// The presets are applied one after another to the same axis, so each check shows either what a
// preset set or what it left from the step before.
TEST(InputAxis, ConstructionDefaultsAndPresets)
{
    const InputAxis fresh;
    EXPECT_TRUE(fresh.m_Name.empty());
    EXPECT_EQ(fresh.nameHash, 0x811C9DC5u);  // the hash of the empty name
    EXPECT_EQ(fresh.dead, 0.001f);
    EXPECT_EQ(fresh.sensitivity, 0.1f);
    EXPECT_EQ(fresh.gravity, 0.0f);
    EXPECT_EQ(fresh.type, 0);
    EXPECT_FALSE(fresh.snap);

    // A preset leaves the fields it does not name.
    InputAxis axis("Test");
    axis.dead = 0.25f;
    axis.invert = true;
    // The dead zone of 0.25 and the inversion set above must survive this preset.
    axis.MakeButtonAxis(5, 6);
    EXPECT_EQ(axis.dead, 0.25f);
    EXPECT_TRUE(axis.invert);
    // The mouse preset clears the dead zone, while the gravity of 1000 is still the button
    // preset's: a new axis starts with 0.
    axis.MakeMouseAxis(2);
    EXPECT_EQ(axis.dead, 0.0f);
    EXPECT_EQ(axis.gravity, 1000.0f);
    EXPECT_TRUE(axis.invert);
    // This preset does reset the inversion, but button 5 from the first preset stays.
    axis.MakeJoystickAxis(4);
    EXPECT_FALSE(axis.invert);
    EXPECT_EQ(axis.positiveButton, 5);
    EXPECT_EQ(axis.axis, 4);
}

// The rows spell out the naming rule. The base name is the descriptive name or, when that is
// empty, the axis name. The negative side uses its own descriptive name if there is one, else the
// base name with " (-)". The positive side gets " (+)" when the axis has a negative button, unless
// both descriptive names are given: "Right" and "Left" stand alone, but "Right" without a
// counterpart becomes "Right (+)".
TEST(InputAxis, DisplayNamesOfBothDirections)
{
    struct Row
    {
        const char* name;
        const char* descriptive;
        const char* descriptiveNegative;
        KeyCode negativeButton;
        const char* positiveName;
        const char* negativeName;
    };
    const Row rows[] = {
        {"Horizontal", "", "", 276, "Horizontal (+)", "Horizontal (-)"},
        {"Horizontal", "Right", "Left", 276, "Right", "Left"},
        {"Horizontal", "Right", "", 276, "Right (+)", "Right (-)"},
        {"Horizontal", "", "Left", 276, "Horizontal (+)", "Left"},
        {"Jump", "", "", kKeyNone, "Jump", "Jump (-)"},
        {"Jump", "Leap", "", kKeyNone, "Leap", "Leap (-)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.name << "/" << row.descriptive << "/" << row.descriptiveNegative);
        InputAxis axis(row.name);
        axis.descriptiveName = row.descriptive;
        axis.descriptiveNegativeName = row.descriptiveNegative;
        // The button decides about " (+)" alone: "Jump" has no negative button and is still "Jump
        // (-)" on the negative side.
        axis.negativeButton = row.negativeButton;
        EXPECT_STREQ(InputManager::MakeAxisDisplayNames(axis, false).c_str(), row.positiveName);
        EXPECT_STREQ(InputManager::MakeAxisDisplayNames(axis, true).c_str(), row.negativeName);
    }
}

TEST_F(InputManagerTest, TheStoredFormOfTheAxesIsTheirFieldsInOrder)
{
    Input().GetAxes().resize(3);  // "Horizontal", "Vertical", "Fire1"
    InputAxis& fire = Input().GetAxes()[2];
    // Values other than the defaults, so that a joyNum or invert left out of the stored form would
    // show in the bytes.
    fire.joyNum = 3;
    fire.invert = true;
    fire.value = 0.75f;  // run-time only

    StoredBytes expected(false);
    expected.I32(3);
    StoredAxis(expected, "Horizontal", "left", "right", 3, 0.001f, 3, true, false, 0, 0, 0);
    // The alternative buttons of "Horizontal" are "a" and "d": not spelled by StoredAxis.
    std::vector<uint8_t> bytes = WriteStoredBytes<BinaryStreamWriteTransfer>(Input());
    const std::vector<uint8_t> fireBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(fire);

    StoredBytes fireExpected(false);
    // The name is spelled out as its length 5, its letters and three zero bytes, which checks the
    // padding to 8 without relying on Text.
    fireExpected.I32(5).Raw("Fire1", 5).Raw({0, 0, 0});
    // The six other strings in stored order: two empty descriptive names, no negative button,
    // "left ctrl" as positive, no alternative negative, "mouse 0" as alternative positive.
    fireExpected.Text("").Text("").Text("").Text("left ctrl").Text("").Text("mouse 0");
    // The flags are 0 for snap and 1 for invert, and the last word is the joyNum of 3. Nothing
    // follows it, so the value of 0.75 set above must not be written.
    fireExpected.Value(1000.0f).Value(0.001f).Value(1000.0f).U8(0).U8(1).Raw({0, 0}).I32(0).I32(0).I32(3);
    EXPECT_EQ(fireBytes, fireExpected.Bytes());

    // The manager: the count, then each axis; the list ends on a multiple of 4.
    ASSERT_GE(bytes.size(), 4u);
    int32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(bytes.size() % 4, 0u);
    ASSERT_GE(bytes.size(), fireBytes.size());
    // "Fire1" is the last axis, so the manager's bytes must end with exactly the bytes the axis
    // gives when written alone. The size check before it keeps the start of the compared range
    // inside the vector.
    EXPECT_TRUE(std::equal(fireBytes.begin(), fireBytes.end(), bytes.end() - static_cast<ptrdiff_t>(fireBytes.size())));
}

// Pins the names, types, order and versions in the type tree. Renaming or reordering a stored
// field fails here, and data already stored under the old names would no longer match.
TEST_F(InputManagerTest, TheStoredLayoutNamesEveryFieldAndType)
{
    TypeTree tree;
    TypeTreeBuildTransfer build;
    build.Init(&tree, 0, &Input(), static_cast<int32_t>(sizeof(InputManager)));
    build.TransferRoot(Input(), "InputManager");

    std::vector<std::string> lines;
    DescribeLayout(tree.Root(), 0, lines);
    const std::vector<std::string> expected = {
        "InputManager Base v2",
        " vector m_Axes v1",
        "  Array Array v1",
        "   int size v1",
        "   InputAxis data v3",
        "    string m_Name v1",
        "     Array Array v1",
        "      int size v1",
        "      char data v1",
    };
    ASSERT_GE(lines.size(), expected.size());
    // The top of the tree is compared down to the first string of an axis; the remaining fields
    // are compared below without their inner nodes.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(expected.size())), expected);

    // The axis's own fields, in order, with their types.
    std::vector<std::string> fields;
    for (const std::string& line : lines)
    {
        // The fields of an axis sit at depth 4, under the manager, the vector, its Array and the
        // element. A fifth space means a deeper node, such as the characters of a string, and is
        // skipped. Cutting from 4 to the last " v" turns "    float dead v1" into "float dead".
        if (line.size() > 4 && line.compare(0, 4, "    ") == 0 && line[4] != ' ')
            fields.push_back(line.substr(4, line.rfind(" v") - 4));
    }
    const std::vector<std::string> expectedFields = {"string m_Name", "string descriptiveName",
        "string descriptiveNegativeName", "string negativeButton", "string positiveButton", "string altNegativeButton",
        "string altPositiveButton", "float gravity", "float dead", "float sensitivity", "bool snap", "bool invert",
        "int type", "int axis", "int joyNum"};
    EXPECT_EQ(fields, expectedFields);
}

TEST_F(InputManagerTest, StreamReadsResizeTheListAndTurnNamesIntoCodes)
{
    StoredBytes stored(false);
    stored.I32(2);
    // Nearly every field differs from what "Horizontal", the axis at this index before the read,
    // holds, so a skipped field would show.
    StoredAxis(stored, "Throttle", "", "Space", 2, 0.3f, 4, true, true, 2, 5, 7);
    StoredAxis(stored, "Brake", "joystick 3 button 1", "b", 0, 0, 0, false, false, 0, 0, 0);

    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), Input());
    EXPECT_FALSE(result.outOfRange);
    // The read must stop exactly at the end of the data: a field too many or too few would move
    // this position.
    EXPECT_EQ(result.endPosition, stored.Bytes().size());
    ASSERT_EQ(Input().GetAxes().size(), 2u);
    const InputAxis& throttle = Input().GetAxes()[0];
    EXPECT_STREQ(throttle.m_Name.c_str(), "Throttle");
    // The hash is not part of the stored bytes, so the read has to compute it from the new name.
    EXPECT_EQ(throttle.nameHash, InputAxis("Throttle").nameHash);
    EXPECT_EQ(throttle.positiveButton, kKeyNone);  // "Space" is no key name
    EXPECT_EQ(throttle.gravity, 2.0f);
    EXPECT_EQ(throttle.dead, 0.3f);
    EXPECT_EQ(throttle.sensitivity, 4.0f);
    EXPECT_TRUE(throttle.snap);
    EXPECT_TRUE(throttle.invert);
    EXPECT_EQ(throttle.type, 2);
    EXPECT_EQ(throttle.axis, 5);
    EXPECT_EQ(throttle.joyNum, 7);
    const InputAxis& brake = Input().GetAxes()[1];
    // 391, the code for button 1 of joystick 3.
    EXPECT_EQ(brake.negativeButton, 330 + 20 * 3 + 1);
    EXPECT_EQ(brake.positiveButton, Key("b"));
    EXPECT_EQ(Input().GetAxis(core::string("Brake")), 0.0f);

    // Writing it back stores the empty name for the button that was not a key.
    StoredBytes rewritten(false);
    rewritten.I32(2);
    StoredAxis(rewritten, "Throttle", "", "", 2, 0.3f, 4, true, true, 2, 5, 7);
    StoredAxis(rewritten, "Brake", "joystick 3 button 1", "b", 0, 0, 0, false, false, 0, 0, 0);
    // Equal bytes after a read and a write show that no stored field is lost on the way, apart
    // from the unknown key name.
    EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(Input()), rewritten.Bytes());
}

TEST_F(InputManagerTest, CorruptStoredAxesLeaveTheDefaultAxes)
{
    StoredBytes stored(false);
    stored.I32(1000000);  // more axes than the bytes can hold
    LogCapture capture;
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(stored.Bytes(), Input());
    EXPECT_TRUE(result.outOfRange);
    // The count is refused before the list is touched: it is neither emptied nor grown, and all 18
    // default axes remain.
    ASSERT_EQ(Input().GetAxes().size(), std::size(kDefaultAxes));
    ExpectDefaultAxis(Input().GetAxes()[0], kDefaultAxes[0]);
}

TEST_F(InputManagerTest, TypeCheckedReadsKeepWhatTheStoredDataLacks)
{
    // Version-1 settings gain "Submit", "Submit" and "Cancel"; version 2 gives exactly its axes.
    struct Row
    {
        int32_t version;
        size_t storedAxes;
        size_t resultAxes;
    };
    // Versions below 2 gain three axes behind the stored ones, so 15 become 18 and 2 become 5.
    // Version 2 keeps its count even when that is 0, so an empty list is not refilled with
    // defaults.
    const Row rows[] = {{1, 15, 18}, {0, 2, 5}, {2, 15, 15}, {2, 20, 20}, {2, 0, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "version " << row.version << ", " << row.storedAxes << " axes");
        // Each row reads into a new manager, because a read builds on the axes already there. It
        // also leaves the fixture's own manager with its default axes for the part below.
        InputManager& input = *MakeInputManager();
        StoredTestManager stored;
        stored.version = row.version;
        stored.axes.resize(row.storedAxes);
        const StoredReadResult result = ReadStoredManager(stored, input);
        EXPECT_FALSE(result.outOfRange);
        ASSERT_EQ(input.GetAxes().size(), row.resultAxes);
        // The added axes follow the stored ones: with 2 stored, index 2 is compared with row 15 of
        // the table.
        for (size_t i = row.storedAxes; i < row.resultAxes; ++i)
            ExpectDefaultAxis(input.GetAxes()[i], kDefaultAxes[15 + i - row.storedAxes]);
    }

    // Fields the data lacks keep the axis's value: the default table's for the first axes, the
    // construction defaults for added ones.
    StoredTestManager lacking;
    // Two more than the 18 default axes, so indices 18 and 19 have no earlier axis to take values
    // from.
    lacking.axes.resize(20);
    // With both optional fields left out, the name is all that is stored of an axis. The dead
    // value of 0.5 in StoredTestAxis therefore must not appear in the results.
    EXPECT_FALSE(ReadStoredManager(lacking, Input(), {false, false}).outOfRange);
    ASSERT_EQ(Input().GetAxes().size(), 20u);
    const InputAxis& first = Input().GetAxes()[0];
    EXPECT_STREQ(first.m_Name.c_str(), "Axis");
    // The hash follows the name that was read, although the other fields keep their old values.
    EXPECT_EQ(first.nameHash, InputAxis("Axis").nameHash);
    EXPECT_EQ(first.dead, 0.001f);
    EXPECT_EQ(first.positiveButton, Key("right"));
    EXPECT_EQ(first.negativeButton, Key("left"));
    EXPECT_EQ(first.sensitivity, 3.0f);
    EXPECT_EQ(Input().GetAxes()[6].dead, 0.0f);   // was "Mouse X"
    EXPECT_EQ(Input().GetAxes()[9].dead, 0.19f);  // was the joystick "Horizontal"
    // Index 19 was added by the read, so its values are those of a newly constructed axis.
    EXPECT_EQ(Input().GetAxes()[19].dead, 0.001f);
    EXPECT_EQ(Input().GetAxes()[19].positiveButton, kKeyNone);
    EXPECT_EQ(Input().GetAxes()[19].sensitivity, 0.1f);

    // A stored button is converted, whatever the axis held: a name that is no key gives none.
    InputManager& other = *MakeInputManager();
    StoredTestManager named;
    // The first three default axes have "right", "up" and "left ctrl" as positive buttons. All
    // three are stored here, the third as an empty name, and all must be replaced.
    named.axes.resize(3);
    named.axes[0].positive = "q";
    named.axes[1].positive = "Space";
    EXPECT_FALSE(ReadStoredManager(named, other).outOfRange);
    ASSERT_EQ(other.GetAxes().size(), 3u);
    EXPECT_EQ(other.GetAxes()[0].positiveButton, Key("q"));
    EXPECT_EQ(other.GetAxes()[1].positiveButton, kKeyNone);
    EXPECT_EQ(other.GetAxes()[2].positiveButton, kKeyNone);
    // This time the dead zone is stored, so its 0.5 replaces the default 0.001.
    EXPECT_EQ(other.GetAxes()[2].dead, 0.5f);
    EXPECT_EQ(other.GetAxes()[2].altPositiveButton, Key("mouse 0"));  // "Fire1" kept its unstored field
}

TEST_F(InputManagerTest, TheRemapPassOnlyRefreshesTheNameHashes)
{
    InputAxis& first = Input().GetAxes()[0];
    // Assigning the name directly leaves nameHash at the old value, and GetAxis finds axes by that
    // hash.
    first.m_Name = "Renamed";  // behind the hash's back
    EXPECT_EQ(Input().GetAxis(core::string("Renamed")), 0.0f);
    // With a value other than 0, the next lookup tells an axis that is not found from one that is
    // found at rest.
    first.value = 0.5f;
    EXPECT_EQ(Input().GetAxis(core::string("Renamed")), 0.0f);

    PPtrRemapTransfer transfer;
    transfer.Init(kNoTransferOptions, true);
    Input().TransferReferenceRemap(transfer);
    // The lookup succeeds now because the remap pass computed the hash again from m_Name.
    EXPECT_EQ(Input().GetAxis(core::string("Renamed")), 0.5f);
    // The pass must leave the rest alone: the button is still set and the list has its 18 axes.
    EXPECT_EQ(first.positiveButton, Key("right"));
    EXPECT_EQ(Input().GetAxes().size(), std::size(kDefaultAxes));
}
