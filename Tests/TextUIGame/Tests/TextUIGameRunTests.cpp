// The player on the text and UI game in a window of the test X server, on each device, with the
// user's input injected through the server's XTest: a click on the window's button, a click into
// its text field and the keys a, b, c, a drag of the window's title by (30, 20), then F12, on
// which the script saves the frame and quits. The script's OnGUI runs on the real managed runtime
// through the GUI module; what it saw comes back in its log lines (Managed/TextUIGameWindow.cs),
// and the saved frame shows the built-in skin's nine-slices where the moved window's rectangles
// put them, with the score's glyphs at FreeType's coverage. The script's TextGenerator layouts of
// the score, in the built-in font, in the installed family and wrapped by a width, equal the layout
// computed here from FreeType's metrics. The overlay canvas's quads show at their colours (the faded one at half
// white) and its text at FreeType's coverage. GL and Vulkan (validation layer on), direct and threaded, save the same bytes.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/TestXServer.h"
#include "Tests/GfxScene/Tests/GfxSceneRun.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/TestPaths.h"
#include "Tests/TextUIGame/TextUIGameLayout.h"

namespace
{
using Clock = std::chrono::steady_clock;

// X11 keysyms of the keys typed.
constexpr unsigned long kKeysymA = 0x61, kKeysymB = 0x62, kKeysymC = 0x63, kKeysymF12 = 0xffc9;
constexpr int kDragX = 30, kDragY = 20;

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The user's input as a list of steps, one tried per look at the running player: a step that
// waits answers false until what it waits for happened. Each action goes out once.
class InjectedInput
{
public:
    InjectedInput(TestXServer& server, std::string logPath) : m_Server(server), m_LogPath(std::move(logPath)) {}

    void WaitForLog(const std::string& line)
    {
        m_Steps.push_back([this, line](pid_t) { return ReadWindowedPlayerFile(m_LogPath).find(line) != std::string::npos; });
    }
    void FindWindow()
    {
        m_Steps.push_back([this](pid_t pid) { return (m_Window = m_Server.FindWindowOfProcess(pid)) != 0; });
    }
    /// A pause that lets the player run a few frames between two parts of a gesture.
    void Pause(int milliseconds)
    {
        m_Steps.push_back([this, milliseconds](pid_t) {
            if (m_PauseEnd == Clock::time_point())
                m_PauseEnd = Clock::now() + std::chrono::milliseconds(milliseconds);
            if (Clock::now() < m_PauseEnd)
                return false;
            m_PauseEnd = Clock::time_point();
            return true;
        });
    }
    void Move(float x, float y)
    {
        m_Steps.push_back([this, x, y](pid_t) { return Check(m_Server.MovePointer(m_Window, int(x), int(y)), "pointer move"); });
    }
    void Button(bool pressed)
    {
        m_Steps.push_back([this, pressed](pid_t) { return Check(m_Server.SetButton(1, pressed), "button"); });
    }
    void Click(float x, float y)
    {
        Move(x, y);
        Pause(60);
        Button(true);
        Pause(60);
        Button(false);
    }
    void Key(unsigned long keysym)
    {
        m_Steps.push_back([this, keysym](pid_t) { return Check(m_Server.TypeKey(keysym), "key " + std::to_string(keysym)); });
        Pause(60);
    }

    void operator()(pid_t pid)
    {
        if (m_Next < m_Steps.size() && m_Steps[m_Next](pid))
            ++m_Next;
    }
    /// How far the input got, for failure messages.
    size_t Done() const { return m_Next; }
    size_t Count() const { return m_Steps.size(); }

private:
    bool Check(bool done, const std::string& what)
    {
        EXPECT_TRUE(done) << "the X server took no " << what;
        return true;
    }

    TestXServer& m_Server;
    std::string m_LogPath;
    unsigned long m_Window = 0;
    Clock::time_point m_PauseEnd;
    std::vector<std::function<bool(pid_t)>> m_Steps;
    size_t m_Next = 0;
};

constexpr const char* kTextUIGameScreenshot = "TextUIGame.png";
constexpr uint8_t kTextUIGameFieldFill[3] = {20, 20, 22};

// The saved frame outside the text, drawn here from the layout and the built-in game skin's
// textures (Tests/ShaderFixtures/BuiltinGameSkin.cpp: each one colour with a ring of another,
// drawn as a nine-slice whose border is the ring, point filtered, so a pixel shows the ring when
// it lies within the border of its rectangle's edge). The camera clears to black; everything
// inside the window is cut to it. Rectangles in the window's pixels.
struct TextUIGameBox
{
    const char* what;
    TextUIGameRect rect;
    int border;
    uint8_t ring[3];
    uint8_t fill[3];
};

const TextUIGameBox kTextUIGameBoxes[] = {
    // The focused window: "window on".
    {"window", {0.0f, 0.0f, kTextUIGameWindow.width, kTextUIGameWindow.height}, 4, {60, 80, 140}, {65, 65, 76}},
    // Not hovered: "button".
    {"button", kTextUIGameButton, 3, {30, 30, 34}, {85, 85, 95}},
    // With the keyboard: "textfield on".
    {"text field", kTextUIGameField, 2, {90, 120, 200}, {kTextUIGameFieldFill[0], kTextUIGameFieldFill[1], kTextUIGameFieldFill[2]}},
};

// Where text (and the caret) is drawn, left out of the comparison: the title strip, and each
// control's rectangle inside its style's padding (button 6, 6, 3, 3; label 2; text field 3). The
// label has no background; its text past the window's edge is checked on its own.
const TextUIGameRect kTextUIGameTextAreas[] = {
    {0.0f, 0.0f, kTextUIGameWindow.width, 22.0f},
    {kTextUIGameButton.x + 6.0f, kTextUIGameButton.y + 3.0f, kTextUIGameButton.width - 12.0f, kTextUIGameButton.height - 6.0f},
    {kTextUIGameLabel.x + 2.0f, kTextUIGameLabel.y + 2.0f, kTextUIGameLabel.width - 4.0f, kTextUIGameLabel.height - 4.0f},
    {kTextUIGameField.x + 3.0f, kTextUIGameField.y + 3.0f, kTextUIGameField.width - 6.0f, kTextUIGameField.height - 6.0f},
};

// The score's glyphs (or `text`'s) as FreeType renders them from the installed face the built-in
// font embeds (or another installed `file`), at its size (72 dpi, no hinting, as the built-in font asks): each one's bitmap, bearings and
// rounded advance, and the face's unrounded ascent and line spacing at that size.
struct TextUIGameGlyph
{
    std::vector<uint8_t> bitmap;
    int columns = 0, rows = 0, left = 0, top = 0;
    double advance = 0.0;
};

struct TextUIGameScoreGlyphs
{
    std::vector<TextUIGameGlyph> glyphs;
    double ascent = 0.0, lineSpacing = 0.0;
};

bool RenderTextUIGameScore(TextUIGameScoreGlyphs& score, std::string& error, const char* file = kTextUIGameFontFile,
    const char* text = kTextUIGameScore)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const std::string path = TestFontPath(file);
    bool done = FT_Init_FreeType(&library) == 0 && !path.empty() && FT_New_Face(library, path.c_str(), 0, &face) == 0
        && FT_Set_Char_Size(face, 0, FT_F26Dot6(kTextUIGameFontSize) * 64, 72, 72) == 0;
    if (!done)
        error = "FreeType did not open " + path;
    for (const char* c = text; done && *c != '\0'; ++c)
    {
        if (FT_Load_Char(face, FT_ULong(uint8_t(*c)), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
        {
            error = std::string("FreeType did not render '") + *c + "'";
            done = false;
            break;
        }
        const FT_GlyphSlot slot = face->glyph;
        TextUIGameGlyph glyph;
        glyph.columns = int(slot->bitmap.width);
        glyph.rows = int(slot->bitmap.rows);
        for (int row = 0; row < glyph.rows; ++row)
            for (int column = 0; column < glyph.columns; ++column)
                glyph.bitmap.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + column]);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.advance = std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5);
        score.glyphs.push_back(std::move(glyph));
    }
    if (done)
    {
        score.ascent = double(face->ascender) * kTextUIGameFontSize / face->units_per_EM;
        score.lineSpacing = double(face->height) * kTextUIGameFontSize / face->units_per_EM;
    }
    if (face != nullptr)
        FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_FreeType(library);
    return done;
}

double RoundHalfUp(double value)
{
    return std::floor(value + 0.5);
}

// A text's coverage and the box its glyphs cover, rows from the top.
struct TextUIGameTextBox
{
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    /// With a pixel around the glyphs.
    bool Holds(int x, int y) const { return x >= x0 - 1 && x <= x1 + 1 && y >= y0 - 1 && y <= y1 + 1; }
};

// The glyphs of one line written into `coverage` (the frame's size, rows from the top, -1 where no
// glyph lies): the pen starts at `pen`, the baseline at `baseline` (GL's pixels, rows from the
// bottom), each glyph at its bearings from the pen.
void PlaceTextUIGameLine(const TextUIGameScoreGlyphs& line, double pen, double baseline, uint32_t width, uint32_t height,
    std::vector<int>& coverage, TextUIGameTextBox& box)
{
    for (const TextUIGameGlyph& glyph : line.glyphs)
    {
        for (int v = 0; v < glyph.rows; ++v)
            for (int u = 0; u < glyph.columns; ++u)
            {
                const int x = int(pen) + glyph.left + u, rowFromBottom = int(baseline) + glyph.top - 1 - v;
                const int y = int(height) - 1 - rowFromBottom;
                if (x < 0 || x >= int(width) || y < 0 || y >= int(height))
                    continue;
                const uint8_t value = glyph.bitmap[size_t(v) * size_t(glyph.columns) + size_t(u)];
                coverage[size_t(y) * width + size_t(x)] = value;
                if (value > 0)
                {
                    box.x0 = std::min(box.x0, x);
                    box.x1 = std::max(box.x1, x);
                    box.y0 = std::min(box.y0, y);
                    box.y1 = std::max(box.y1, y);
                }
            }
        pen += glyph.advance;
    }
}

// The score's coverage placed by the pixel-correct GUIText's layout: its point is the viewport
// position in pixels plus the offset, rounded; the upper-right anchor shifts the line left by its
// rounded width (the advances, each rounded); the baseline lies the face's rounded ascent below the
// point. The canvas's text, the same line from a TextGenerator pivoted at its upper left, starts
// its pen at the canvas text's corner, the baseline the rounded ascent below it.
bool ComposeTextUIGameTexts(uint32_t width, uint32_t height, std::vector<int>& coverage, std::vector<TextUIGameTextBox>& boxes,
    std::string& error)
{
    coverage.assign(size_t(width) * height, -1);
    TextUIGameScoreGlyphs score;
    if (!RenderTextUIGameScore(score, error))
        return false;
    double lineWidth = 0.0;
    for (const TextUIGameGlyph& glyph : score.glyphs)
        lineWidth += glyph.advance;
    const double px = RoundHalfUp(kTextUIGameScorePosition[0] * width + kTextUIGameScorePixelOffset[0]);
    const double py = RoundHalfUp(kTextUIGameScorePosition[1] * height + kTextUIGameScorePixelOffset[1]);
    boxes.assign(2, TextUIGameTextBox());
    PlaceTextUIGameLine(score, px - RoundHalfUp(lineWidth), py - RoundHalfUp(score.ascent), width, height, coverage, boxes[0]);
    PlaceTextUIGameLine(score, kTextUIGameCanvasText[0], kTextUIGameCanvasText[1] - RoundHalfUp(score.ascent), width, height,
        coverage, boxes[1]);
    return true;
}

// The numbers after `prefix` on its log line, read as floats (commas and spaces between them).
std::vector<float> TextUIGameLoggedNumbers(const std::string& log, const std::string& prefix)
{
    std::vector<float> numbers;
    const size_t at = log.find(prefix);
    if (at == std::string::npos)
        return numbers;
    std::string line = log.substr(at + prefix.size(), log.find('\n', at) - at - prefix.size());
    std::replace(line.begin(), line.end(), ',', ' ');
    const char* cursor = line.c_str();
    char* end = nullptr;
    for (float value = std::strtof(cursor, &end); end != cursor; value = std::strtof(cursor, &end))
    {
        numbers.push_back(value);
        cursor = end;
    }
    return numbers;
}

// What the script's TextGenerator laid out for the score in the font of `file`, logged under `tag`
// (one line from the upper left of its box,
// pivoted at the top left, y up) against the layout computed here from FreeType's advances and
// bearings: the pen starts at 0 and moves by each rounded advance; the line's top is y = 0 and
// its baseline the rounded ascent below; a glyph's quad is its bitmap at its bearings, grown by
// the font's padding of one pixel on each side; a space is a flat quad on the baseline,
// its advance wide, and the closing quad a point there at the line's end; each character's cursor
// is its pen on the line's top; the one line's height is the font's line spacing, truncated.
void ExpectTextUIGameGeneratedScore(const std::string& log, const std::string& tag, const char* file)
{
    SCOPED_TRACE(tag);
    TextUIGameScoreGlyphs score;
    std::string error;
    ASSERT_TRUE(RenderTextUIGameScore(score, error, file)) << error;
    constexpr double kPadding = 1.0;
    const double baseline = -RoundHalfUp(score.ascent);
    std::vector<double> vertices, characters;
    double pen = 0.0;
    for (size_t i = 0; i < score.glyphs.size(); ++i)
    {
        const TextUIGameGlyph& glyph = score.glyphs[i];
        double left = pen, right = pen + glyph.advance, top = baseline, bottom = baseline;
        if (kTextUIGameScore[i] != ' ')
        {
            left = pen + glyph.left - kPadding;
            right = pen + glyph.left + glyph.columns + kPadding;
            top = baseline + glyph.top + kPadding;
            bottom = baseline + glyph.top - glyph.rows - kPadding;
        }
        vertices.insert(vertices.end(), {left, top, right, top, right, bottom, left, bottom});
        characters.insert(characters.end(), {pen, 0.0, glyph.advance});
        pen += glyph.advance;
    }
    vertices.insert(vertices.end(), {pen, baseline, pen, baseline, pen, baseline, pen, baseline});
    characters.insert(characters.end(), {pen, 0.0, 0.0});
    const std::vector<double> lines = {0.0, std::floor(score.lineSpacing), 0.0};

    const struct
    {
        const char* prefix;
        const std::vector<double>& expected;
    } lists[] = {
        {"vertices", vertices},
        {"characters", characters},
        {"lines", lines},
    };
    for (const auto& list : lists)
    {
        const std::vector<float> logged = TextUIGameLoggedNumbers(log, "TextUIGame|" + tag + " " + list.prefix);
        ASSERT_EQ(logged.size(), list.expected.size()) << list.prefix;
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_NEAR(logged[i], list.expected[i], 1e-4) << list.prefix << ", number " << i;
    }
}

// The score laid out again in the built-in font, wrapped by a width of 60: "4" is the first glyph
// whose advance passes the width, so its word moves to a second line that starts at x = 0; that
// line lies the face's rounded line spacing below the first (a dynamic font's descent is 0, so the
// ascent and the leading cancel), while each line's height is the spacing truncated. The cursors
// of the first line stay where the unwrapped layout puts them.
void ExpectTextUIGameWrappedScore(const std::string& log)
{
    constexpr double kWrapWidth = 60.0;
    TextUIGameScoreGlyphs score;
    std::string error;
    ASSERT_TRUE(RenderTextUIGameScore(score, error)) << error;
    ASSERT_EQ(score.glyphs.size(), 9u);
    const size_t wrapped = 7;
    double pen = 0.0;
    for (size_t i = 0; i < wrapped; ++i)
        pen += score.glyphs[i].advance;
    // The width the script asks for must wrap there and nowhere before.
    ASSERT_LE(pen - score.glyphs[6].advance, kWrapWidth);
    ASSERT_GT(pen + score.glyphs[wrapped].advance, kWrapWidth);
    const double secondTop = -RoundHalfUp(score.lineSpacing);
    std::vector<double> characters;
    pen = 0.0;
    double top = 0.0;
    for (size_t i = 0; i < score.glyphs.size(); ++i)
    {
        if (i == wrapped)
        {
            pen = 0.0;
            top = secondTop;
        }
        characters.insert(characters.end(), {pen, top, score.glyphs[i].advance});
        pen += score.glyphs[i].advance;
    }
    characters.insert(characters.end(), {pen, top, 0.0});
    const std::vector<double> lines = {0.0, std::floor(score.lineSpacing), 0.0, double(wrapped), std::floor(score.lineSpacing), secondTop};
    EXPECT_EQ(log.find("TextUIGame|wrapped failed"), std::string::npos);
    const struct
    {
        const char* prefix;
        const std::vector<double>& expected;
    } lists[] = {
        {"TextUIGame|wrapped characters", characters},
        {"TextUIGame|wrapped lines", lines},
    };
    for (const auto& list : lists)
    {
        const std::vector<float> logged = TextUIGameLoggedNumbers(log, list.prefix);
        ASSERT_EQ(logged.size(), list.expected.size()) << list.prefix;
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_NEAR(logged[i], list.expected[i], 1e-4) << list.prefix << ", number " << i;
    }
}

// The script's TextMesh "<b>Text mesh</b>\nlight" in the installed family at size 16, anchored
// upper left, character size 1, at (0, 0, -20): its renderer's bounds are the laid-out text's
// rectangle in the font's units (0.1 a pixel): from the first line's top down to the second
// baseline (the top's unrounded ascent, then the face's line spacing; a dynamic font's descent is
// 0) and as wide as the wider line's rounded advances, the bold line's from the family's bold file.
void ExpectTextUIGameTextMeshBounds(const std::string& log)
{
    constexpr double kPixelScale = 0.1, kDepth = -20.0;
    const struct
    {
        const char* text;
        const char* file;
    } lines[] = {{"Text mesh", "DejaVuSans-Bold.ttf"}, {"light", "DejaVuSans-ExtraLight.ttf"}};
    double widest = 0.0, ascent = 0.0, lineSpacing = 0.0;
    for (const auto& line : lines)
    {
        TextUIGameScoreGlyphs glyphs;
        std::string error;
        ASSERT_TRUE(RenderTextUIGameScore(glyphs, error, line.file, line.text)) << error;
        double width = 0.0;
        for (const TextUIGameGlyph& glyph : glyphs.glyphs)
            width += glyph.advance;
        widest = std::max(widest, width);
        ascent = glyphs.ascent;
        lineSpacing = glyphs.lineSpacing;
    }
    const std::vector<double> expected = {0.0, -(ascent + lineSpacing) * kPixelScale, kDepth, widest * kPixelScale, 0.0, kDepth};
    const std::vector<float> logged = TextUIGameLoggedNumbers(log, "TextUIGame|text mesh bounds");
    ASSERT_EQ(logged.size(), expected.size()) << "the text mesh's bounds (min, max)";
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_NEAR(logged[i], expected[i], 1e-4) << "the text mesh's bounds, number " << i;
}

bool TextUIGameHolds(const TextUIGameRect& rect, int x, int y)
{
    return float(x) + 0.5f > rect.x && float(x) + 0.5f < rect.x + rect.width && float(y) + 0.5f > rect.y
        && float(y) + 0.5f < rect.y + rect.height;
}

// The canvas's quads, drawn by the UI shader over the black the camera cleared: the faded one
// white at the group's alpha 0.5, the two that batch white and cyan.
struct TextUIGameCanvasQuad
{
    const float* corner;
    uint8_t rgb[3];
};
const TextUIGameCanvasQuad kTextUIGameCanvasQuads[] = {
    {kTextUIGameCanvasFaded, {128, 128, 128}},
    {kTextUIGameCanvasLeft, {255, 255, 255}},
    {kTextUIGameCanvasRight, {0, 255, 255}},
};

// The expected colour of the frame's pixel (x, y, rows from the top of a frame `height` tall) with
// the window at (left, top); false where text may be.
bool ExpectedTextUIGamePixel(int x, int y, int height, int left, int top, uint8_t rgb[3])
{
    rgb[0] = rgb[1] = rgb[2] = 0;
    const int wx = x - left, wy = y - top;
    if (!TextUIGameHolds(kTextUIGameBoxes[0].rect, wx, wy))
    {
        for (const TextUIGameCanvasQuad& quad : kTextUIGameCanvasQuads)
            if (TextUIGameHolds({quad.corner[0], float(height) - quad.corner[1] - kTextUIGameCanvasQuad, kTextUIGameCanvasQuad,
                    kTextUIGameCanvasQuad}, x, y))
                std::copy(quad.rgb, quad.rgb + 3, rgb);
        return true;
    }
    // With a band of one pixel around each, where a glyph's smoothed edge may reach.
    for (const TextUIGameRect& text : kTextUIGameTextAreas)
        if (TextUIGameHolds({text.x - 1.0f, text.y - 1.0f, text.width + 2.0f, text.height + 2.0f}, wx, wy))
            return false;
    for (const TextUIGameBox& box : kTextUIGameBoxes)
    {
        if (!TextUIGameHolds(box.rect, wx, wy))
            continue;
        const TextUIGameRect inner = {box.rect.x + float(box.border), box.rect.y + float(box.border), box.rect.width - 2.0f * float(box.border),
            box.rect.height - 2.0f * float(box.border)};
        const uint8_t* colour = TextUIGameHolds(inner, wx, wy) ? box.fill : box.ring;
        std::copy(colour, colour + 3, rgb);
    }
    return true;
}

// The frame as the scene harness's text-ui-frame scene draws it (its --table, one part a line, GUI
// pixels with rows from the top): the window where the drag left it with its controls, the
// canvas's quads as they show over black, and the two lines of the score, each from its upper left:
// the GUIText's the point of its layout moved left by the line's rounded width, the canvas's its
// text's corner.
bool WriteTextUIGameFrameTable(const std::string& path, uint32_t width, uint32_t height, std::string& error)
{
    TextUIGameScoreGlyphs score;
    if (!RenderTextUIGameScore(score, error))
        return false;
    double lineWidth = 0.0;
    for (const TextUIGameGlyph& glyph : score.glyphs)
        lineWidth += glyph.advance;
    const double px = RoundHalfUp(kTextUIGameScorePosition[0] * width + kTextUIGameScorePixelOffset[0]);
    const double py = RoundHalfUp(kTextUIGameScorePosition[1] * height + kTextUIGameScorePixelOffset[1]);
    std::ofstream table(path);
    const auto rect = [&table](const TextUIGameRect& r) -> std::ofstream& {
        table << r.x << " " << r.y << " " << r.width << " " << r.height << " ";
        return table;
    };
    for (const TextUIGameCanvasQuad& quad : kTextUIGameCanvasQuads)
    {
        table << "quad ";
        rect({quad.corner[0], float(height) - quad.corner[1] - kTextUIGameCanvasQuad, kTextUIGameCanvasQuad, kTextUIGameCanvasQuad})
            << int(quad.rgb[0]) << " " << int(quad.rgb[1]) << " " << int(quad.rgb[2]) << "\n";
    }
    table << "line " << px - RoundHalfUp(lineWidth) << " " << double(height) - py << " " << kTextUIGameScore << "\n";
    table << "line " << kTextUIGameCanvasText[0] << " " << float(height) - kTextUIGameCanvasText[1] << " " << kTextUIGameScore << "\n";
    table << "window ";
    rect({kTextUIGameWindow.x + kDragX, kTextUIGameWindow.y + kDragY, kTextUIGameWindow.width, kTextUIGameWindow.height}) << kTextUIGameTitleText << "\n";
    table << "button ";
    rect(kTextUIGameButton) << kTextUIGameButtonText << "\n";
    table << "label ";
    rect(kTextUIGameLabel) << kTextUIGameLabelText << "\n";
    table << "textfield ";
    rect(kTextUIGameField) << "3 abc\n";
    table.close();
    if (!table)
        error = "cannot write " + path;
    return bool(table);
}

class TextUIGameRunTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltTextUIGame")); }
    // A failed run's frames and logs stay for a look.
    void TearDown() override { m_Frames.Close(HasFailure()); }

    // One run of the player, named `name`, with the user's input and every check of what it did;
    // `shot` is the saved frame (empty when the run failed).
    void RunWithInput(const std::string& name, const std::vector<std::string>& deviceArguments, bool vulkan, ComparedImage& shot);
    // The saved frame against the scene harness's raw GL reference of the same frame, within 2 a
    // channel outside the band the harness marks at the glyphs' smoothed edges.
    void ExpectFrameMatchesTheScenesReference(const ComparedImage& shot);

    PlayerFrameFolder m_Frames;
};

void TextUIGameRunTest::RunWithInput(const std::string& name, const std::vector<std::string>& deviceArguments, bool vulkan, ComparedImage& shot)
{
    SCOPED_TRACE(name);
    TestXServer server(m_Frames.Display().c_str());
    ASSERT_TRUE(server.IsOpen());
    ASSERT_TRUE(server.CanInjectInput()) << "the test X server has no XTest extension";

    InjectedInput input(server, m_Frames.RunFolder(name) + "/Player.log");
    input.WaitForLog("TextUIGame|ready");
    input.FindWindow();
    const TextUIGameRect& window = kTextUIGameWindow;
    input.Click(window.x + kTextUIGameButton.CentreX(), window.y + kTextUIGameButton.CentreY());
    input.WaitForLog("TextUIGame|clicked");
    input.Click(window.x + kTextUIGameField.CentreX(), window.y + kTextUIGameField.CentreY());
    for (unsigned long key : {kKeysymA, kKeysymB, kKeysymC})
        input.Key(key);
    input.WaitForLog("TextUIGame|field abc caret 3");
    // The drag goes in steps, frames apart, as a hand's would.
    const float titleX = window.x + kTextUIGameTitle.CentreX(), titleY = window.y + kTextUIGameTitle.CentreY();
    input.Move(titleX, titleY);
    input.Pause(60);
    input.Button(true);
    for (int step = 1; step <= 3; ++step)
    {
        input.Pause(60);
        input.Move(titleX + kDragX * step / 3.0f, titleY + kDragY * step / 3.0f);
    }
    input.Pause(60);
    input.Button(false);
    char moved[96];
    std::snprintf(moved, sizeof(moved), "TextUIGame|window %g %g %g %g", window.x + kDragX, window.y + kDragY, window.width, window.height);
    input.WaitForLog(moved);
    input.Key(kKeysymF12);

    WindowedPlayerOptions options;
    options.deviceArguments = deviceArguments;
    options.vulkan = vulkan;
    options.seconds = 90.0;
    options.whileRunning = std::ref(input);
    const PlayerFrameRun run = m_Frames.RunPlayer(name, TestProgramPath("TextUIGame/QueltPlayer_Data"), options);

    ASSERT_EQ(run.status, 0) << "the input got to step " << input.Done() << " of " << input.Count() << "\n" << run.Report();
    EXPECT_EQ(CountOf(run.log, "TextUIGame|clicked"), 1u) << run.Report();
    EXPECT_NE(run.log.find("TextUIGame|field abc caret 3"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find(moved), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("TextUIGame|quit"), std::string::npos) << run.Report();
    for (const char* failure : {"Exception", "Callback registration failed", "GUI Error", "DrawGUITexture: texture is null"})
        EXPECT_EQ(run.log.find(failure), std::string::npos) << failure << "\n" << run.Report();

    // The built-in font embeds DejaVuSans.ttf; of the installed family's files the scan takes the
    // extra-light one for its plain style.
    for (const auto& [tag, file] : {std::pair<const char*, const char*>{"generator", kTextUIGameFontFile}, {"installed", "DejaVuSans-ExtraLight.ttf"}})
    {
        EXPECT_EQ(run.log.find(std::string("TextUIGame|") + tag + " failed"), std::string::npos);
        ExpectTextUIGameGeneratedScore(run.log, tag, file);
    }
    ExpectTextUIGameWrappedScore(run.log);
    ExpectTextUIGameTextMeshBounds(run.log);
    ASSERT_TRUE(run.ReadScreenshot(kTextUIGameScreenshot, 640, 480, shot));
    // Every pixel outside the window's text areas against the frame drawn here; inside the boxes
    // (grown by a pixel) where FreeType's own layout of the score and of the canvas's text lies, its
    // coverage.
    std::vector<int> coverage;
    std::vector<TextUIGameTextBox> textBoxes;
    std::string textError;
    ASSERT_TRUE(ComposeTextUIGameTexts(shot.width, shot.height, coverage, textBoxes, textError)) << textError;
    for (const TextUIGameTextBox& box : textBoxes)
        ASSERT_GE(box.x1, 0) << "FreeType rendered no glyph of the score";
    int textDiffering = 0;
    std::string textDifferences;
    const int left = int(window.x) + kDragX, top = int(window.y) + kDragY;
    int differing = 0, compared = 0;
    std::string firstDifferences;
    for (int y = 0; y < int(shot.height); ++y)
        for (int x = 0; x < int(shot.width); ++x)
        {
            uint8_t expected[3];
            if (!ExpectedTextUIGamePixel(x, y, int(shot.height), left, top, expected))
                continue;
            // The glyphs, and a pixel around them, against FreeType's coverage.
            if (std::any_of(textBoxes.begin(), textBoxes.end(), [x, y](const TextUIGameTextBox& box) { return box.Holds(x, y); }))
            {
                const uint8_t* pixel = shot.Pixel(uint32_t(x), uint32_t(y));
                const int value = std::max(coverage[size_t(y) * shot.width + size_t(x)], 0);
                bool near = true;
                for (int channel = 0; channel < 3; ++channel)
                    near = near && std::abs(int(pixel[channel]) - value) <= 1;
                if (!near && ++textDiffering <= 5)
                    textDifferences += " (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(pixel[0]) + " "
                        + std::to_string(pixel[1]) + " " + std::to_string(pixel[2]) + ", coverage " + std::to_string(value) + ";";
                continue;
            }
            ++compared;
            const uint8_t* pixel = shot.Pixel(uint32_t(x), uint32_t(y));
            if (std::abs(int(pixel[0]) - expected[0]) <= 1 && std::abs(int(pixel[1]) - expected[1]) <= 1
                && std::abs(int(pixel[2]) - expected[2]) <= 1)
                continue;
            if (++differing <= 5)
                firstDifferences += " (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(pixel[0]) + " "
                    + std::to_string(pixel[1]) + " " + std::to_string(pixel[2]) + ", expected " + std::to_string(expected[0]) + " "
                    + std::to_string(expected[1]) + " " + std::to_string(expected[2]) + ";";
        }
    EXPECT_GT(compared, 640 * 480 / 2);
    // White over black: each pixel of the score is FreeType's coverage there, within 1. A blurred
    // atlas (the quality level's forced anisotropy on the font's texture) spreads it a pixel wide.
    // The canvas's text takes the same atlas through the UI shader.
    EXPECT_EQ(textDiffering, 0) << "of the score's and the canvas text's pixels, against FreeType's coverage:" << textDifferences;
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels outside the text:" << firstDifferences;
    // The label has no background: its text shows on the window's fill up to the window's right
    // ring, and past the window's edge the clip leaves the black the camera cleared.
    const int windowRight = int(window.x + window.width) + kDragX;
    const int labelTop = int(window.y + kTextUIGameLabel.y) + kDragY;
    const auto countLabelPixels = [&](int x0, int x1, bool (*counts)(const uint8_t*)) {
        int count = 0;
        for (int y = labelTop; y < labelTop + int(kTextUIGameLabel.height); ++y)
            for (int x = x0; x < x1; ++x)
                count += counts(shot.Pixel(uint32_t(x), uint32_t(y)));
        return count;
    };
    const auto bright = [](const uint8_t* p) { return p[0] > 100 && p[1] > 100 && p[2] > 100; };
    const int textInside = countLabelPixels(int(window.x + kTextUIGameLabel.x) + kDragX, windowRight - 4, bright);
    // The text runs on over the window's right ring (4 pixels, darker than the text) to the edge.
    const int textOnTheRing = countLabelPixels(windowRight - 4, windowRight, bright);
    const int pastTheEdge = countLabelPixels(windowRight, int(window.x + kTextUIGameLabel.x + kTextUIGameLabel.width) + kDragX,
        [](const uint8_t* p) { return p[0] != 0 || p[1] != 0 || p[2] != 0; });
    EXPECT_GT(textInside, 0) << "the label's text inside the window";
    // The caret after "abc": one black column of the line's height where the style's own
    // GetCursorPixelPosition put it, on the focused field's fill (the pixel after it).
    float caretX = 0.0f, caretY = 0.0f, caretHeight = 0.0f;
    const size_t caretLine = run.log.find("TextUIGame|caret ");
    ASSERT_NE(caretLine, std::string::npos) << run.Report();
    ASSERT_EQ(std::sscanf(run.log.c_str() + caretLine, "TextUIGame|caret %f %f height %f", &caretX, &caretY, &caretHeight), 3);
    EXPECT_GT(caretHeight, 4.0f);
    const int caretColumn = int(std::floor(window.x + caretX)) + kDragX;
    const int caretMiddle = int(std::floor(window.y + caretY + caretHeight * 0.5f)) + kDragY;
    const uint8_t* caretPixel = shot.Pixel(uint32_t(caretColumn), uint32_t(caretMiddle));
    const uint8_t* afterCaret = shot.Pixel(uint32_t(caretColumn + 4), uint32_t(caretMiddle));
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_LE(int(caretPixel[channel]), 1) << "the caret at (" << caretColumn << ", " << caretMiddle << "), channel " << channel;
        EXPECT_NEAR(int(afterCaret[channel]), int(kTextUIGameFieldFill[channel]), 1) << "after the caret, channel " << channel;
    }
    EXPECT_GT(textOnTheRing, 0) << "the label's text up to the window's right edge";
    EXPECT_EQ(pastTheEdge, 0) << "the label past the window's right edge";
}

void TextUIGameRunTest::ExpectFrameMatchesTheScenesReference(const ComparedImage& shot)
{
    const std::string tablePath = m_Frames.Path() + "/frame-table.txt";
    std::string error;
    ASSERT_TRUE(WriteTextUIGameFrameTable(tablePath, shot.width, shot.height, error)) << error;
    const GfxSceneRun scene = RunGfxScene("text-ui-frame", "--device glcore --size 640x480 --table " + tablePath);
    ASSERT_EQ(scene.status, 0) << scene.Report();
    ComparedImage reference, edges;
    ASSERT_TRUE(ReadPngImage(scene.ReferencePath(), reference, error)) << error;
    ASSERT_TRUE(ReadPngImage(scene.folder + "/edges.png", edges, error)) << error;
    ASSERT_EQ(reference.width, shot.width);
    ASSERT_EQ(reference.height, shot.height);
    ASSERT_EQ(edges.rgba.size(), shot.rgba.size());
    int compared = 0, differing = 0;
    std::string first;
    for (uint32_t y = 0; y < shot.height; ++y)
        for (uint32_t x = 0; x < shot.width; ++x)
        {
            if (edges.Pixel(x, y)[0] != 0)
                continue;
            ++compared;
            const uint8_t* a = shot.Pixel(x, y);
            const uint8_t* b = reference.Pixel(x, y);
            if (std::abs(int(a[0]) - int(b[0])) <= 2 && std::abs(int(a[1]) - int(b[1])) <= 2 && std::abs(int(a[2]) - int(b[2])) <= 2)
                continue;
            if (++differing <= 5)
                first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " "
                    + std::to_string(a[2]) + ", the scene's " + std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + ";";
        }
    EXPECT_GT(compared, int(shot.width * shot.height) * 9 / 10);
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels against the scene's reference " << scene.ReferencePath() << ":" << first;
    if (!HasFailure())
        RemoveGfxSceneRun(scene);
}

// Each run checks everything on its own; the frames of the four are the same bytes.
TEST_F(TextUIGameRunTest, TheWindowsButtonFieldAndTitleAnswerTheInjectedClicksKeysAndDragOnEveryDeviceAndThreading)
{
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        bool vulkan;
    } runs[] = {
        {"glcore-direct", {"-force-glcore", "-force-gfx-direct"}, false},
        {"glcore-mt", {"-force-glcore", "-force-gfx-mt"}, false},
        {"vulkan-direct", {"-force-vulkan", "-force-gfx-direct"}, true},
        {"vulkan-mt", {"-force-vulkan", "-force-gfx-mt"}, true},
    };
    ComparedImage first;
    for (const auto& run : runs)
    {
        ComparedImage shot;
        RunWithInput(run.name, run.arguments, run.vulkan, shot);
        ASSERT_FALSE(shot.rgba.empty()) << run.name;
        if (first.rgba.empty())
            first = shot;
        else
            EXPECT_TRUE(shot.rgba == first.rgba) << "the frame of " << run.name << " differs from the frame of " << runs[0].name;
    }
    ExpectFrameMatchesTheScenesReference(first);
}
} // namespace
