// The camera a script changes, drawn by the player: the sample scene's camera with a field of view
// of 45, the middle quarter of the 640 x 480 window as its rect and a culling mask without the
// Lantern's new layer. Its capture is compared with the scene harness's reference of the sample
// game's exported table changed the same way (the field of view, a viewport record of the pixel
// rect, the Lantern's geometry dropped): within 1 per channel outside the edge mask, which also
// covers every pixel outside the camera's rect; on OpenGL and on Vulkan, whose runs print no
// validation message.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/GraphicsBindingDrawingRun.h"
#include "artifacts/generated/common/runtime/Tests/GraphicsDrawingShotCompare.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/TestPaths.h"

namespace
{
constexpr const char* kCameraViewTable = "SampleGameScene/SampleGameScene.table";
constexpr const char* kCameraViewViewport = "viewport 160 120 320 240";

std::vector<std::string> CameraViewFields(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> fields;
    for (std::string field; stream >> field;)
        fields.push_back(field);
    return fields;
}

// The exported table as the script's camera sees it, written with its texture files into `folder`.
// False (with the reason) when the table does not have the records the change needs.
bool WriteCameraViewTable(const std::string& folder, std::string& path, std::string& error)
{
    const std::string source = TestProgramPath(kCameraViewTable);
    std::ifstream in(source);
    if (!in)
    {
        error = "cannot read " + source;
        return false;
    }
    std::vector<std::string> lines;
    std::string lanternNode;
    for (std::string line; std::getline(in, line);)
    {
        const std::vector<std::string> fields = CameraViewFields(line);
        if (fields.size() > 2 && fields[0] == "node" && fields[2] == "Lantern")
            lanternNode = fields[1];
        lines.push_back(line);
    }
    if (lanternNode.empty())
    {
        error = "the table has no Lantern node";
        return false;
    }
    std::ostringstream out;
    bool changedCamera = false;
    for (const std::string& line : lines)
    {
        const std::vector<std::string> fields = CameraViewFields(line);
        if (fields.empty())
            continue;
        const std::set<std::string> drawnKinds = {"mesh", "vertex", "triangle", "material"};
        if (drawnKinds.count(fields[0]) != 0 && fields.size() > 1 && fields[1] == lanternNode)
            continue;
        if (fields[0] == "camera" && fields.size() == 9)
        {
            out << "camera 45";
            for (size_t i = 2; i < fields.size(); ++i)
                out << " " << fields[i];
            out << "\n";
            changedCamera = true;
            continue;
        }
        if (fields[0] == "texture" && fields.size() >= 5)
        {
            std::error_code failure;
            std::filesystem::copy_file(std::filesystem::path(source).parent_path() / fields[4], folder + "/" + fields[4],
                std::filesystem::copy_options::overwrite_existing, failure);
            if (failure)
            {
                error = "cannot copy the texture file " + fields[4] + ": " + failure.message();
                return false;
            }
        }
        out << line << "\n";
    }
    if (!changedCamera)
    {
        error = "the table has no camera record";
        return false;
    }
    out << kCameraViewViewport << "\n";
    path = folder + "/CameraView.table";
    std::ofstream(path) << out.str();
    return true;
}

class CameraViewDrawing : public GraphicsBindingDrawingRunTest
{
};

TEST_F(CameraViewDrawing, TheChangedCameraDrawsTheSampleSceneAsTheHarnessReferenceOnEachDevice)
{
    char pattern[] = "/tmp/QueltCameraViewXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::string table;
    std::string error;
    ASSERT_TRUE(WriteCameraViewTable(folder, table, error)) << error;

    struct CameraViewDevice
    {
        const char* name;
        GraphicsDrawingDevice device;
    };
    for (const CameraViewDevice device : {CameraViewDevice{"glcore", kGraphicsDrawingOnOpenGL},
             CameraViewDevice{"vulkan", kGraphicsDrawingOnVulkan}})
    {
        SCOPED_TRACE(device.name);
        const GfxSceneRun reference =
            RunGfxScene("sample-game", std::string("--device ") + device.name + " --size 640x480 --table " + table);
        ASSERT_EQ(reference.status, 0) << reference.Report();
        if (device.device == kGraphicsDrawingOnVulkan)
        {
            EXPECT_NE(reference.log.find("QueltGfxScene: status 0, 0 validation messages"), std::string::npos)
                << reference.Report();
        }
        // The reference names pixels of the ground and the player inside the rect, none of the Lantern.
        const std::vector<GfxSceneCheckPixel> checks = ReadGfxSceneCheckPixels(reference.folder + "/checks.txt");
        std::set<std::string> nodes;
        for (const GfxSceneCheckPixel& check : checks)
        {
            nodes.insert(check.node);
            EXPECT_TRUE(check.x >= 160 && check.x < 480 && check.y >= 120 && check.y < 360) << check.node;
        }
        EXPECT_EQ(nodes, (std::set<std::string>{"Ground", "Player"})) << reference.Report();

        const GraphicsDrawingRun run = RunDrawingChecks(std::string("camera-view-") + device.name, device.device);
        ExpectEveryDrawingCheckPassed(run);
        // Most of the rect is compared: the mask holds the outside and the edges, not the inside.
        ExpectScreenshotMatchesGfxSceneFrame(run, "CameraView.png", 640u, 480u, reference, checks, 640u * 480u - 320u * 240u / 2u);
        if (!HasFailure())
            RemoveGfxSceneRun(reference);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
} // namespace
