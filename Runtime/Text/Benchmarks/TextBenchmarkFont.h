#pragma once
// What the text benchmarks share: the installed DejaVuSans.ttf's bytes, and a dynamic font
// embedding them with a texture of its own, applied as a file's object (its atlas fresh). Engine
// core started, classes registered; main thread.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Tests/TestPaths.h"

inline const std::vector<char>& BenchFontBytes()
{
    static const std::vector<char> bytes = [] {
        std::ifstream file(TestFontPath("DejaVuSans.ttf"), std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

struct BenchFont
{
    Font* font = nullptr;
    Texture2D* texture = nullptr;

    BenchFont()
    {
        font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        font->SetFontSize(16);
        font->SetTexture(texture->GetInstanceID());
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        for (char byte : BenchFontBytes())
            impl.m_FontData.push_back(byte);
        impl.m_FontNames.push_back(core::string("Embedded"));
        font->ApplyLoadedState(1);
    }
    ~BenchFont()
    {
        DestroyObjectInstance(font);
        DestroyObjectInstance(texture);
    }
};
