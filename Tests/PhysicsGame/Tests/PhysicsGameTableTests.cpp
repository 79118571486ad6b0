// The physics game's table: the game's scene written and read back is the same scene to the bit,
// and a table that is cut short, misnumbered or holds a value the scene cannot take is refused
// with a message naming its line.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include <cstdlib>
#include <filesystem>

#include "Tests/PhysicsGame/PhysicsGameTable.h"

namespace
{
// Compares the bytes, not the values, which is what a round trip to the bit needs: 0 and -0 count
// as different here although == takes them as equal, and a NaN matches a copy of itself.
bool SameVector(const Vector3f& a, const Vector3f& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Uses ==, so unlike SameVector it lets 0 and -0 pass as the same friction or bounciness; any
// other difference in value, however small, is still caught because there is no tolerance.
bool SameMaterial(const PhysicsGameMaterial& a, const PhysicsGameMaterial& b)
{
    return a.friction == b.friction && a.bounciness == b.bounciness && a.frictionCombine == b.frictionCombine &&
           a.bounceCombine == b.bounceCombine;
}

// Binary mode keeps line endings as they are on disk, so the text the edits work on is the text
// the writer produced. A file that does not open gives an empty string, not an error.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    // Truncating drops what the previous case wrote, so a shorter table leaves no old tail behind.
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before the reader opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The text with the first line that starts with `start` replaced (or dropped when `with` is empty).
std::string Replace(const std::string& text, const std::string& start, const std::string& with)
{
    // Looking for the start behind a line break keeps it from matching in the middle of a line,
    // but also means the very first line of the text can't be found. The +1 moves from the break
    // to the line's first character; with no match the text comes back unchanged.
    const size_t at = text.rfind("\n" + start, std::string::npos) == std::string::npos ? std::string::npos : text.find("\n" + start) + 1;
    if (at == std::string::npos)
        return text;
    // The matched line has to end in a line break, which is cut out with it. With the lines "a",
    // "car 1" and "b" and the start "car ", the line begins at 2 and its break is at 7, so
    // dropping it joins characters 0-1 to those from 8 on: "a", "b".
    const size_t end = text.find('\n', at);
    return text.substr(0, at) + (with.empty() ? "" : with + "\n") + text.substr(end + 1);
}

// The text with field `index` (0: the kind) of the first line that starts with `start` set to
// `value`, or with only its first `index` fields left when `value` is null.
std::string SetField(const std::string& text, const std::string& start, size_t index, const char* value)
{
    // Unlike in Replace, this is the position of the line break before the line, so the line
    // itself starts at at + 1 and the search for its end must start there too.
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos)
        return text;
    const size_t end = text.find('\n', at + 1);
    std::vector<std::string> fields;
    std::istringstream line(text.substr(at + 1, end - at - 1));
    // Splits at single spaces, so a name with spaces in it spreads over several fields; joining
    // them with single spaces below puts it together again.
    for (std::string field; std::getline(line, field, ' ');)
        fields.push_back(field);
    // An index past the last field changes nothing in either branch: min keeps resize from adding
    // empty fields, and the other branch is skipped.
    if (value == nullptr)
        fields.resize(std::min(index, fields.size()));
    else if (index < fields.size())
        fields[index] = value;
    std::string joined;
    for (const std::string& field : fields)
        joined += (joined.empty() ? "" : " ") + field;
    // The tail starts at the line's own break, so the edited line stays separate from the next.
    // Setting field 1 of a line "wheel 3 ..." to "2" gives "wheel 2 ..." with the rest of the text
    // untouched.
    return text.substr(0, at + 1) + joined + text.substr(end);
}

// Gives each test its own temporary folder with a freshly written, valid table, so a test may
// overwrite the file without affecting another.
class PhysicsGameTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string folder = (std::filesystem::temp_directory_path() / "PhysicsGameTable-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs the string's writable buffer. m_Folder is
        // set only after it succeeds, which is how TearDown knows whether there is a folder to
        // remove.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_Folder = folder;
        m_Path = m_Folder + "/PhysicsGame.table";
        std::string error;
        ASSERT_TRUE(WritePhysicsGameTable(m_Path, &error)) << error;
        m_Text = ReadText(m_Path);
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp has failed. The error code overload reports a failed
        // removal here instead of throwing, so leftovers in the temporary folder don't fail the
        // test.
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }

    std::string m_Folder;
    std::string m_Path;
    // The valid table's text, read once in SetUp and not changed afterwards; the bad tables are
    // edited from it.
    std::string m_Text;
};

TEST_F(PhysicsGameTableTest, TheGamesSceneReadsBackToTheBit)
{
    PhysicsGameScene read;
    std::string error;
    ASSERT_TRUE(ReadPhysicsGameTable(m_Path, read, error)) << error;
    const PhysicsGameScene& scene = GetPhysicsGameScene();
    EXPECT_TRUE(SameVector(read.gravity, scene.gravity));
    EXPECT_EQ(read.fixedTimestep, scene.fixedTimestep);
    EXPECT_EQ(read.steps, scene.steps);
    EXPECT_EQ(read.floorCells, scene.floorCells);
    EXPECT_EQ(read.floorCellSize, scene.floorCellSize);
    EXPECT_TRUE(SameMaterial(read.floorMaterial, scene.floorMaterial));
    // The counts are asserted, not just expected, because the loops index both scenes by the same
    // number.
    ASSERT_EQ(read.bodies.size(), scene.bodies.size());
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        SCOPED_TRACE(scene.bodies[i].name);
        const PhysicsGameBody& a = read.bodies[i];
        const PhysicsGameBody& b = scene.bodies[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.role, b.role);
        EXPECT_EQ(a.shape, b.shape);
        EXPECT_TRUE(SameVector(a.size, b.size));
        EXPECT_TRUE(SameVector(a.position, b.position));
        // Compared by bytes like the vectors, so a quaternion read back with all its signs flipped
        // fails although it stands for the same rotation.
        EXPECT_EQ(std::memcmp(&a.rotation, &b.rotation, sizeof(a.rotation)), 0);
        EXPECT_EQ(a.mass, b.mass);
        EXPECT_TRUE(SameVector(a.velocity, b.velocity));
        EXPECT_TRUE(SameMaterial(a.material, b.material));
    }
    ASSERT_EQ(read.joints.size(), scene.joints.size());
    for (size_t j = 0; j < scene.joints.size(); ++j)
    {
        const PhysicsGameJoint& a = read.joints[j];
        const PhysicsGameJoint& b = scene.joints[j];
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.body, b.body);
        EXPECT_TRUE(SameVector(a.anchor, b.anchor) && SameVector(a.axis, b.axis));
        EXPECT_EQ(a.limit, b.limit);
        EXPECT_EQ(a.targetAngle, b.targetAngle);
        EXPECT_EQ(a.driveSpring, b.driveSpring);
        EXPECT_EQ(a.driveDamper, b.driveDamper);
    }
    EXPECT_EQ(read.trigger.name, scene.trigger.name);
    EXPECT_TRUE(SameVector(read.trigger.position, scene.trigger.position) && SameVector(read.trigger.size, scene.trigger.size));
    ASSERT_EQ(read.stairs.size(), scene.stairs.size());
    for (size_t i = 0; i < scene.stairs.size(); ++i)
        EXPECT_TRUE(SameVector(read.stairs[i].position, scene.stairs[i].position) && SameVector(read.stairs[i].size, scene.stairs[i].size));
    const PhysicsGameController& walker = read.controller;
    EXPECT_EQ(walker.name, scene.controller.name);
    EXPECT_TRUE(SameVector(walker.position, scene.controller.position) && SameVector(walker.direction, scene.controller.direction));
    EXPECT_EQ(walker.height, scene.controller.height);
    EXPECT_EQ(walker.radius, scene.controller.radius);
    EXPECT_EQ(walker.stepOffset, scene.controller.stepOffset);
    EXPECT_EQ(walker.speed, scene.controller.speed);
    const PhysicsGameCar& car = read.car;
    EXPECT_EQ(car.name, scene.car.name);
    EXPECT_TRUE(SameVector(car.position, scene.car.position));
    EXPECT_EQ(car.yaw, scene.car.yaw);
    EXPECT_EQ(car.mass, scene.car.mass);
    EXPECT_TRUE(SameVector(car.chassisSize, scene.car.chassisSize) && SameVector(car.chassisOffset, scene.car.chassisOffset));
    EXPECT_TRUE(SameVector(car.centerOfMass, scene.car.centerOfMass));
    EXPECT_EQ(car.wheelRadius, scene.car.wheelRadius);
    EXPECT_EQ(car.spring, scene.car.spring);
    EXPECT_EQ(car.damper, scene.car.damper);
    EXPECT_EQ(car.motorTorque, scene.car.motorTorque);
    EXPECT_EQ(car.torqueFromStep, scene.car.torqueFromStep);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameVector(car.wheels[i], scene.car.wheels[i])) << i;
}

// Makes one edit per case to the valid text, so the refusal can be put down to that edit, and
// checks the reason given as well as the refusal.
TEST_F(PhysicsGameTableTest, ABadTableIsRefusedNamingItsLine)
{
    struct Case
    {
        const char* name;
        std::function<std::string(const std::string&)> edit;
        // A part of the expected error, not the whole of it, so the line number in front needn't
        // be known here.
        const char* message;
    };
    // Body fields: 1 index, 2 role, 3 shape, 4-6 size, 7-9 position, 10-13 rotation, 14 mass,
    // 15-17 velocity, 18-21 material, then the name.
    const auto body = [](size_t index, const char* value) {
        // Captures by copy because the returned function runs later, in the loop, when body's
        // parameters are gone. Copying the pointer is enough: the values passed are string
        // literals or null.
        return [=](const std::string& t) { return SetField(t, "body 0 ", index, value); };
    };
    // Some messages cover a range too: wheel 4 and 256 cells are whole numbers, yet are refused
    // with "is not a whole number". A null value cuts the line: body(22, nullptr) keeps fields 0
    // to 21, which is all but the name. A rotation component of 2 can't belong to a unit
    // quaternion whatever the other three are. The joint axis case nests two edits, the outer one
    // working on the line the inner one has already changed.
    const Case cases[] = {
        {"no car", [](const std::string& t) { return Replace(t, "car ", ""); }, "without its \"car\" record"},
        {"no wheel 3", [](const std::string& t) { return Replace(t, "wheel 3 ", ""); }, "without the car's wheel 3"},
        {"wheel twice", [](const std::string& t) { return SetField(t, "wheel 3 ", 1, "2"); }, "wheel 2 twice"},
        {"wheel 4", [](const std::string& t) { return SetField(t, "wheel 3 ", 1, "4"); }, "wheel is not a whole number"},
        {"second settings", [](const std::string& t) { return t + "settings 0 -9.81 0 0.02 300\n"; }, "a second \"settings\" record"},
        {"unknown record", [](const std::string& t) { return t + "spring 1 2 3\n"; }, "unknown record \"spring\""},
        {"body out of order", body(1, "1"), "out of order"},
        {"unknown shape", body(3, "cone"), "unknown shape \"cone\""},
        {"unknown role", body(2, "drawn"), "unknown role \"drawn\""},
        {"cut short", body(7, nullptr), "takes 21 fields and a name"},
        {"no name", body(22, nullptr), "takes 21 fields and a name"},
        {"not a number", body(7, "-8x"), "position is not a finite number: \"-8x\""},
        {"NaN", body(8, "nan"), "not a finite number: \"nan\""},
        {"infinite", body(15, "inf"), "velocity is not a finite number"},
        {"zero mass", body(14, "0"), "mass must be above 0"},
        {"zero size", body(5, "0"), "size must be above 0"},
        {"rotation", body(10, "2"), "not a unit quaternion"},
        {"too many cells", [](const std::string& t) { return SetField(t, "floor ", 1, "256"); }, "cells is not a whole number"},
        {"bounciness", [](const std::string& t) { return SetField(t, "floor ", 4, "1.5"); }, "bounciness 1.5 is outside"},
        {"combine 4", [](const std::string& t) { return SetField(t, "floor ", 5, "4"); }, "friction combine is not"},
        {"joint body", [](const std::string& t) { return SetField(t, "joint ", 2, "99"); }, "is not a body before it"},
        {"joint axis", [](const std::string& t) { return SetField(SetField(t, "joint ", 8, "0"), "joint ", 6, "0"); },
            "axis is not a direction"},
        {"trigger size", [](const std::string& t) { return SetField(t, "trigger ", 5, "0"); }, "trigger size must be above 0"},
        {"car mass", [](const std::string& t) { return SetField(t, "car ", 5, "-1"); }, "car mass must be above 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string edited = c.edit(m_Text);
        // Replace and SetField return the text as it was when they find no line or field, so a
        // change to the table's layout shows up here and not as a puzzling successful read.
        ASSERT_NE(edited, m_Text) << "the case changed nothing";
        WriteText(m_Path, edited);
        PhysicsGameScene scene;
        std::string error;
        EXPECT_FALSE(ReadPhysicsGameTable(m_Path, scene, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // rfind from position 0 can match only at the very start, so this is a prefix test. It
        // holds for missing records as well: the error for a table without its car must also begin
        // with a line.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
    PhysicsGameScene scene;
    std::string error;
    // A file that can't be opened has no line to name, so this case stands outside the loop and
    // its prefix check.
    EXPECT_FALSE(ReadPhysicsGameTable(m_Path + ".missing", scene, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}
} // namespace
