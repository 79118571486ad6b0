/*
 * Draws the software cursor against a fake platform and device and checks what was asked of them.
 * The fixture registers the input manager in the global table and a set of recording services;
 * DrawSoftwareCursor then takes the pointer from the one and the image, visibility and drawing
 * calls from the other. The fakes read and write file-level globals, so each test or row resets
 * them before drawing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/InputManager/SoftwareCursor.h"
#include "Runtime/Player/InputManager/Tests/InputManagerTestSupport.h"

namespace
{
// What the fake platform and device were asked, in order.
struct CursorDeviceRecord
{
    std::vector<std::string> calls;
    Rectf rectangle;
    ColorRGBA32 color;
    const void* texture = nullptr;
    int32_t display = -1;
};
CursorDeviceRecord g_CursorRecord;
SoftwareCursorImage g_CursorImage;
bool g_CursorVisible = true;
// Only its address matters: it serves as a texture pointer that isn't null and can be recognised
// in the record.
const int g_CursorTexture = 0;

// The two queries leave no entry in the record, so an empty call list means that the device was
// not touched, even if the image or visibility was asked for.
SoftwareCursorServices MakeRecordingCursorServices()
{
    SoftwareCursorServices services;
    services.m_GetCursorImage = [] { return g_CursorImage; };
    services.m_IsCursorVisible = [] { return g_CursorVisible; };
    services.m_SaveDeviceMatrices = [] { g_CursorRecord.calls.push_back("save"); };
    services.m_RestoreDeviceMatrices = [] { g_CursorRecord.calls.push_back("restore"); };
    services.m_SetupDisplayPixelCoordinates = [](int32_t display) {
        g_CursorRecord.calls.push_back("pixels");
        g_CursorRecord.display = display;
    };
    services.m_DrawTextureSimple = [](const Rectf& rectangle, const void* texture, const ColorRGBA32& color) {
        g_CursorRecord.calls.push_back("draw");
        g_CursorRecord.rectangle = rectangle;
        g_CursorRecord.texture = texture;
        g_CursorRecord.color = color;
    };
    return services;
}

class SoftwareCursorTest : public InputManagerTest
{
protected:
    // The table's types are filled in before the manager is stored in it, and the globals are
    // reset because they keep their values from test to test.
    void SetUp() override
    {
        InputManagerTest::SetUp();
        FillGlobalManagerTableTypes();
        ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerInputManager, &Input()));
        g_CursorRecord = CursorDeviceRecord();
        // The image is 32 wide and 24 high with its hot spot at (3, 4); the positions expected
        // below are worked out from these.
        g_CursorImage = SoftwareCursorImage{&g_CursorTexture, 32, 24, 3.0f, 4.0f};
        g_CursorVisible = true;
        SetSoftwareCursorServices(&m_Services);
    }
    void TearDown() override
    {
        // Both registrations are plain pointers to things the fixture owns, so they are withdrawn
        // before the manager and the services go away.
        SetSoftwareCursorServices(nullptr);
        SetGlobalManagerByIndex(kGlobalManagerInputManager, nullptr);
        InputManagerTest::TearDown();
    }

    // A member and not a local of SetUp, since it must live as long as it is registered.
    SoftwareCursorServices m_Services = MakeRecordingCursorServices();
};
}

TEST_F(SoftwareCursorTest, TheCursorIsDrawnAtThePointerLessItsHotSpot)
{
    Input().mousePosition = Vector2f(100.7f, 50.2f);
    DrawSoftwareCursor(2);
    // The order counts: the matrices are saved before the pixel coordinates replace them and
    // restored after the draw, so later drawing is not disturbed.
    EXPECT_EQ(g_CursorRecord.calls, (std::vector<std::string>{"save", "pixels", "draw", "restore"}));
    EXPECT_EQ(g_CursorRecord.display, 2);
    EXPECT_EQ(g_CursorRecord.texture, &g_CursorTexture);
    // x = trunc(100.7 - 3), y = trunc(50.2 + 4); drawn downward.
    EXPECT_EQ(g_CursorRecord.rectangle.x, 97.0f);
    EXPECT_EQ(g_CursorRecord.rectangle.y, 54.0f);
    EXPECT_EQ(g_CursorRecord.rectangle.width, 32.0f);
    // The negative height makes the rectangle run from y = 54 down to 30.
    EXPECT_EQ(g_CursorRecord.rectangle.height, -24.0f);
    EXPECT_EQ(g_CursorRecord.color.r, 0x80);
    EXPECT_EQ(g_CursorRecord.color.g, 0x80);
    EXPECT_EQ(g_CursorRecord.color.b, 0x80);
    EXPECT_EQ(g_CursorRecord.color.a, 0x80);
}

TEST_F(SoftwareCursorTest, NothingIsDrawnWithoutACursorServicesOrAnInputManager)
{
    struct Row
    {
        const char* what;
        void (*prepare)(SoftwareCursorServices&);
    };
    const Row rows[] = {
        {"no cursor texture", [](SoftwareCursorServices&) { g_CursorImage.texture = nullptr; }},
        {"a hidden cursor", [](SoftwareCursorServices&) { g_CursorVisible = false; }},
        {"services without a draw call", [](SoftwareCursorServices& s) { s.m_DrawTextureSimple = nullptr; }},
        {"no input manager", [](SoftwareCursorServices&) {
             SetGlobalManagerByIndex(kGlobalManagerInputManager, nullptr);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        SoftwareCursorServices services = MakeRecordingCursorServices();
        SetSoftwareCursorServices(&services);
        g_CursorRecord = CursorDeviceRecord();
        // Runs after the registration, so the row that clears the draw call relies on the
        // registered pointer being kept rather than a copy of the struct.
        row.prepare(services);
        DrawSoftwareCursor(0);
        EXPECT_TRUE(g_CursorRecord.calls.empty());
        // Undoes whatever the row changed, so that the next one draws nothing for its own reason
        // alone.
        g_CursorImage.texture = &g_CursorTexture;
        g_CursorVisible = true;
        SetGlobalManagerByIndex(kGlobalManagerInputManager, &Input());
    }
    // The last row's services ended with the loop, so the pointer to them is dropped before the
    // next draw.
    SetSoftwareCursorServices(nullptr);
    EXPECT_EQ(GetSoftwareCursorServices(), nullptr);
    DrawSoftwareCursor(0);
    EXPECT_TRUE(g_CursorRecord.calls.empty());
}

TEST_F(SoftwareCursorTest, PointerPositionsOfAnySizeTruncateWithinTheIntegers)
{
    // A cluster node takes the pointer from another machine's snapshot: any float may arrive.
    constexpr float kMax = static_cast<float>(std::numeric_limits<int32_t>::max());
    constexpr float kMin = static_cast<float>(std::numeric_limits<int32_t>::min());
    struct Row
    {
        float pointer;
        float x;  // less the hot spot's 3, truncated toward 0
        float y;  // plus the hot spot's 4, truncated toward 0
    };
    // For -1.5, x is -4.5 and becomes -4, where rounding down would give -5. Converting a float
    // beyond the integer's range is undefined in C++, so huge and infinite values must be clamped
    // first, and NaN has to become 0.
    const Row rows[] = {
        {-1.5f, -4.0f, 2.0f},
        {-10.25f, -13.0f, -6.0f},
        {1e30f, kMax, kMax},
        {-1e30f, kMin, kMin},
        {std::numeric_limits<float>::infinity(), kMax, kMax},
        {-std::numeric_limits<float>::infinity(), kMin, kMin},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.pointer);
        g_CursorRecord = CursorDeviceRecord();
        Input().mousePosition = Vector2f(row.pointer, row.pointer);
        DrawSoftwareCursor(0);
        EXPECT_EQ(g_CursorRecord.rectangle.x, row.x);
        EXPECT_EQ(g_CursorRecord.rectangle.y, row.y);
    }
}
