// The physics-scene scene: the independent reference of the physics game's frame, drawn from the
// table the build exported beside the game and a poses file the test writes from it (every body,
// the car and the walker where the table starts them) by raw GL and by the harness's own Vulkan path: each agrees with the harness's CPU
// rasterization outside the edge mask, the two devices agree with each other, and the named check
// pixels show the colour of their kind of body. A poses file that leaves a body out, repeats one,
// holds no number or a rotation of another length than 1 is refused with its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/PhysicsGame/PhysicsGame.h"
#include "Tests/TestPaths.h"

namespace
{
// The fixture turns the game's exported table into a poses file, and RunGfxScene draws that file
// and hands back a status, a log and a folder with the frame, the reference, the edge mask and the
// check pixels. The first test runs GL, keeps its frame and mask, then runs Vulkan and compares
// the two, so the device order matters. The second test spoils one line of the poses at a time and
// looks for the refusal in the log. Both the fixture and the harness read the table at this one
// path, so names and poses come from the same export.
constexpr const char* kPhysicsSceneTable = "PhysicsGame/PhysicsGame.table";

// Gives each test a temporary folder of its own, which holds the poses files and whatever must
// outlive a single run's folder.
class GfxScenePhysicsSceneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the six X's in place, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/QueltPhysicsSceneXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // With an error_code the removal does not throw, so a folder that cannot be deleted does
        // not fail the test.
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // The table's starting poses, one record a line, with `change` applied to the lines first: a
    // body's and the controller's position and rotation and the car's position and yaw as the
    // table's records give them (see Tests/PhysicsGame/PhysicsGameTable.h).
    std::string WritePoses(const std::string& name, const std::function<void(std::vector<std::string>&)>& change = nullptr)
    {
        // Bodies and the car keep the table's order, and the controller goes last wherever the
        // table has it. The refusal rows rely on this: they address the first boxes by index and
        // drop the controller with pop_back.
        std::vector<std::string> lines;
        std::string controller;
        std::ifstream table(TestProgramPath(kPhysicsSceneTable));
        for (std::string record; std::getline(table, record);)
        {
            std::istringstream fields(record);
            std::string kind;
            fields >> kind;
            // The kind is already taken off, so values[0] is the record's second word.
            std::vector<std::string> values;
            for (std::string value; fields >> value;)
                values.push_back(value);
            // Names hold spaces and were split with the other fields: "Stack 0 Box 3" arrives as
            // four values and is joined again with single spaces.
            const auto rest = [&](size_t from) {
                std::string text;
                for (size_t i = from; i < values.size(); ++i)
                    text += (i > from ? " " : "") + values[i];
                return text;
            };
            // 21 fields and at least one word of name make 22; a shorter record adds no line.
            // Position (6 to 8) and rotation (9 to 12) are copied as text, so no digit is lost to
            // reformatting.
            if (kind == "body" && values.size() >= 22)
                lines.push_back("pose|" + rest(21) + "|" + values[6] + "|" + values[7] + "|" + values[8] + "|" + values[9] + "|" +
                                values[10] + "|" + values[11] + "|" + values[12]);
            else if (kind == "car" && values.size() >= 20)
            {
                // The car faces along its yaw about y.
                const double half = 0.5 * std::strtod(values[3].c_str(), nullptr) * 3.14159265358979323846 / 180.0;
                lines.push_back("pose|" + rest(19) + "|" + values[0] + "|" + values[1] + "|" + values[2] + "|0|" +
                                std::to_string(std::sin(half)) + "|0|" + std::to_string(std::cos(half)));
            }
            else if (kind == "controller" && values.size() >= 11)
                controller = "controller|" + values[0] + "|" + values[1] + "|" + values[2];
        }
        EXPECT_GE(lines.size(), 2u) << "the table holds no bodies";
        EXPECT_FALSE(controller.empty()) << "the table holds no controller";
        lines.push_back(controller);
        // Runs after the controller is appended, so a change can remove, repeat or precede any
        // record. An empty function leaves the starting poses as they are.
        if (change)
            change(lines);
        const std::string path = m_Folder + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "w");
        // One record a line with no header: lines[n] is line n + 1 of the file, the number the
        // refusal messages are matched by.
        for (const std::string& text : lines)
            std::fprintf(file, "%s\n", text.c_str());
        std::fclose(file);
        return path;
    }

    GfxSceneRun Run(const std::string& device, const std::string& poses) const
    {
        // The size is fixed here for both devices, because their frames are later compared pixel
        // by pixel.
        return RunGfxScene("physics-scene", device + " --size 640x480 --table " + TestProgramPath(kPhysicsSceneTable) + " --poses " + poses);
    }

    std::string m_Folder;
};

// The colour a check pixel's node is drawn in: by its kind of body.
const uint8_t* PhysicsSceneKindColor(const std::string& node, const uint8_t* shown)
{
    // rfind from position 0 can only match at the start, so this is a prefix test.
    const auto starts = [&](const char* prefix) { return node.rfind(prefix, 0) == 0; };
    if (starts("Stack ") || node == "Sliding Box" || node == "Pendulum" || node == "Driven Plate")
        return kPhysicsGameBoxColor;
    if (starts("Sphere ") || node == "Probe" || node == "Bouncing Ball")
        return kPhysicsGameSphereColor;
    if (starts("Capsule "))
        return kPhysicsGameCapsuleColor;
    if (starts("Stair "))
        return kPhysicsGameStairColor;
    if (node == "Walker")
        return kPhysicsGameWalkerColor;
    if (node == "Chassis")
        return kPhysicsGameCarColor;
    if (starts("Wheel "))
        return kPhysicsGameWheelColor;
    // The floor has two colours, so the red channel shown picks which to expect. A pixel of
    // neither colour gets the dark one and then fails the caller's comparison.
    if (node == "Floor")
        return shown[0] == kPhysicsGameCheckerLight[0] ? kPhysicsGameCheckerLight : kPhysicsGameCheckerDark;
    // A node of no listed kind stops the calling test, so a new kind of checked body needs a
    // branch here.
    return nullptr;
}
} // namespace

TEST_F(GfxScenePhysicsSceneTest, BothDevicesDrawTheGameAsTheRasterizationDoesWithEachKindInItsColour)
{
    const std::string poses = WritePoses("start.poses");
    ComparedImage glFrame;
    std::string glEdges;
    for (const char* device : {"--device glcore", "--device vulkan --window 640x480"})
    {
        SCOPED_TRACE(device);
        const GfxSceneRun run = Run(device, poses);
        ASSERT_EQ(run.status, 0) << run.Report();
        if (std::string(device).find("vulkan") != std::string::npos)
        {
            EXPECT_NE(run.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos) << run.Report();
        }
        ImageCompareOptions outsideEdges;
        outsideEdges.tolerance = 1;
        outsideEdges.maskPath = run.folder + "/edges.png";
        const ImageCompareResult rasterized = CompareImageFiles(run.FramePath(), run.ReferencePath(), outsideEdges);
        EXPECT_EQ(rasterized.status, kImagesMatch) << rasterized.message;

        ComparedImage frame;
        ASSERT_TRUE(run.ReadFrame(frame));
        const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(run.folder + "/checks.txt");
        std::vector<std::string> names;
        for (const GfxSceneCheckPixel& check : checks)
        {
            SCOPED_TRACE(check.node);
            names.push_back(check.node);
            // The bounds are asserted before the pixel is looked up, since a check outside the
            // frame has no pixel to read.
            ASSERT_LT(check.x, frame.width);
            ASSERT_LT(check.y, frame.height);
            const uint8_t* pixel = frame.Pixel(check.x, check.y);
            const uint8_t* colour = PhysicsSceneKindColor(check.node, pixel);
            ASSERT_NE(colour, nullptr) << "a check of no drawn kind";
            for (int channel = 0; channel < 3; ++channel)
            {
                // The harness's own colour must equal the game's constant exactly; the drawn pixel
                // may be 1 off, so 200 passes for 201 but not for 202. Alpha is not compared.
                EXPECT_EQ(check.rgba[channel], int(colour[channel])) << channel;
                EXPECT_NEAR(int(pixel[channel]), int(colour[channel]), 1) << channel;
            }
        }
        // Every kind shows somewhere, both checker colours among them.
        for (const char* node : {"Stack 0 Box 3", "Sphere ", "Capsule ", "Stair ", "Walker", "Chassis", "Wheel ", "Probe", "Sliding Box"})
        {
            const auto named = [&](const std::string& name) { return name.rfind(node, 0) == 0; };
            EXPECT_NE(std::find_if(names.begin(), names.end(), named), names.end()) << node;
        }
        // Counted rather than searched for, because both floor checks carry the same name.
        EXPECT_EQ(std::count(names.begin(), names.end(), "Floor"), 2);

        // An empty glFrame marks the first pass. The frame and mask are kept before the run is
        // removed, and the comparison across devices waits for the next pass.
        if (glFrame.rgba.empty())
        {
            glFrame = frame;
            glEdges = m_Folder + "/edges.png";
            std::error_code failure;
            std::filesystem::copy_file(run.folder + "/edges.png", glEdges, failure);
            ASSERT_FALSE(failure) << failure.message();
            RemoveGfxSceneRun(run);
            continue;
        }
        std::string error;
        const std::string glPath = m_Folder + "/gl.png";
        // The comparison takes file paths, so the GL frame held in memory is written out again.
        ASSERT_TRUE(WritePngImage(glPath, glFrame, error)) << error;
        // Across devices the GL run's mask is used, still with a tolerance of 1.
        outsideEdges.maskPath = glEdges;
        const ImageCompareResult across = CompareImageFiles(run.FramePath(), glPath, outsideEdges);
        EXPECT_EQ(across.status, kImagesMatch) << across.message;
        RemoveGfxSceneRun(run);
    }
}

TEST_F(GfxScenePhysicsSceneTest, ABadPosesFileIsRefusedWithItsLine)
{
    const struct
    {
        const char* name;
        // The edits assume the table's first four bodies are Stack 0 Box 0 to 3: erasing index 3
        // must yield "no pose of Stack 0 Box 3". Reordering the game's bodies means changing these
        // rows too.
        std::function<void(std::vector<std::string>&)> change;
        const char* message;
    } rows[] = {
        {"missing", [](std::vector<std::string>& lines) { lines.erase(lines.begin() + 3); }, "no pose of Stack 0 Box 3"},
        {"repeated", [](std::vector<std::string>& lines) { lines.push_back(lines[0]); }, "a second pose of Stack 0 Box 0"},
        {"no-number", [](std::vector<std::string>& lines) { lines[1] = "pose|Stack 0 Box 1|0|x|0|0|0|0|1"; }, "poses line 2:"},
        {"infinite", [](std::vector<std::string>& lines) { lines[1] = "pose|Stack 0 Box 1|0|inf|0|0|0|0|1"; }, "poses line 2:"},
        {"short", [](std::vector<std::string>& lines) { lines[2] = "pose|Stack 0 Box 2|0|0"; }, "poses line 3:"},
        {"long-rotation", [](std::vector<std::string>& lines) { lines[0] = "pose|Stack 0 Box 0|0|0|0|0|0|0|2"; },
            "poses line 1: the rotation of Stack 0 Box 0 is not of unit length"},
        {"other-record", [](std::vector<std::string>& lines) { lines.insert(lines.begin(), "wheel|300|0|1|0|0"); }, "poses line 1:"},
        {"no-controller", [](std::vector<std::string>& lines) { lines.pop_back(); }, "no controller position"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // One device is enough here, as the rows test how the poses are read and not how they are
        // drawn.
        const GfxSceneRun run = Run("--device glcore", WritePoses(std::string(row.name) + ".poses", row.change));
        EXPECT_NE(run.status, 0) << run.Report();
        // The status alone would also accept a failure for another reason, so the log must hold
        // this row's message.
        EXPECT_NE(run.log.find(row.message), std::string::npos) << run.Report();
        RemoveGfxSceneRun(run);
    }
}
