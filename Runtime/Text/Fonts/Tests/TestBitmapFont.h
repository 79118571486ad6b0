#pragma once
// A bitmap font for the tests of what draws text: size 16, ascent 15, descent -5, line spacing 20
// and pixel scale 1, with the letters 'a' to 'z' each 10 wide and 20 high.
#include "Runtime/Math/Rect.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"

inline void FillTestBitmapFont(Font& font)
{
    font.SetFontSize(16);
    font.SetLineSpacing(20.0f);
    FontImpl& impl = font.GetImpl();
    impl.m_Ascent = 15.0f;
    impl.m_Descent = -5.0f;
    impl.m_PixelScale = 1.0f;
    for (uint32_t c = 'a'; c <= 'z'; ++c)
        impl.AddCharacterRecord(Rectf(0, 0, 0.1f, 0.1f), Rectf(0, 15, 10, -20), c, false, 0, 0, 10.0f, 1.0f);
}
