#pragma once
// Where the text and UI game's script puts its window and controls (GUI pixels, top-left origin),
// for the test that aims its injected pointer at them. Managed/TextUIGameWindow.cs holds the same
// numbers.
struct TextUIGameRect
{
    float x, y, width, height;
    float CentreX() const { return x + width * 0.5f; }
    float CentreY() const { return y + height * 0.5f; }
};

inline constexpr TextUIGameRect kTextUIGameWindow = {100.0f, 80.0f, 300.0f, 200.0f};
/// Inside the window.
inline constexpr TextUIGameRect kTextUIGameButton = {20.0f, 40.0f, 120.0f, 30.0f};
inline constexpr TextUIGameRect kTextUIGameField = {20.0f, 100.0f, 200.0f, 26.0f};
/// Its text runs past the window's right edge.
inline constexpr TextUIGameRect kTextUIGameLabel = {220.0f, 40.0f, 220.0f, 30.0f};
/// The window's title and the controls' texts.
inline constexpr const char* kTextUIGameTitleText = "Text and UI";
inline constexpr const char* kTextUIGameButtonText = "Press";
inline constexpr const char* kTextUIGameLabelText = "Clipped label text";
/// The GUIText: its viewport position (x, y up) and pixel offset, anchored at its upper right.
inline constexpr const char* kTextUIGameScore = "Score: 42";
inline constexpr float kTextUIGameScorePosition[2] = {1.0f, 1.0f};
inline constexpr float kTextUIGameScorePixelOffset[2] = {-12.0f, -10.0f};
/// The built-in font's face and size.
inline constexpr const char* kTextUIGameFontFile = "DejaVuSans.ttf";
inline constexpr int kTextUIGameFontSize = 16;
/// The strip of the window that drags it.
inline constexpr TextUIGameRect kTextUIGameTitle = {0.0f, 0.0f, 300.0f, 20.0f};
/// The overlay canvas (scale 1): its quads' lower left corners in the screen's pixels (y up), each
/// kTextUIGameCanvasQuad square, and the upper left corner of its text, the score laid out again by
/// a TextGenerator in the built-in font.
inline constexpr float kTextUIGameCanvasQuad = 60.0f;
inline constexpr float kTextUIGameCanvasFaded[2] = {20.0f, 20.0f};
inline constexpr float kTextUIGameCanvasLeft[2] = {100.0f, 20.0f};
inline constexpr float kTextUIGameCanvasRight[2] = {180.0f, 20.0f};
inline constexpr float kTextUIGameCanvasText[2] = {300.0f, 120.0f};
