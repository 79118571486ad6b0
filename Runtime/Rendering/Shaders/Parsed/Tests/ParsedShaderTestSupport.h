#pragma once
// Test helpers of the parsed-shader tests: the program tests' recording device (llvmpipe
// capabilities, one accepted program type) installed as the main device, and passes and
// sub-shaders made by hand: grab passes (supported wherever non-power-of-two textures are) and
// normal passes without programs (never supported, with the "no vertex shader" message), each
// with an optional "LIGHTMODE" value.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderProgramTestDevice.h"

class ParsedShaderTestBase : public ShaderProgramDeviceTest
{
protected:
    /// A pass of `kind` named `name` with "LIGHTMODE" = `lightMode` (none for null), tags read.
    static ShaderPass* MakeParsedTestPass(int32_t kind, const char* lightMode, const char* name = "P")
    {
        ShaderPass* pass = new ShaderPass(kind);
        pass->GetName() = name;
        if (lightMode != nullptr)
            pass->GetTags()[kShaderTagLightMode] = GetShaderTagID(lightMode);
        pass->ReadTags();
        return pass;
    }
    static ShaderPass* GrabPass(const char* lightMode, const char* name = "P")
    {
        return MakeParsedTestPass(kShaderPassGrab, lightMode, name);
    }
    static ShaderPass* ProgramlessPass(const char* lightMode, const char* name = "P")
    {
        return MakeParsedTestPass(kShaderPassNormal, lightMode, name);
    }

    /// A sub-shader taking over `passes`, with `tags` (name, value texts) and `lod`.
    static SubShader* MakeParsedTestSubShader(std::initializer_list<ShaderPass*> passes,
        std::initializer_list<std::pair<const char*, const char*>> tags = {}, int32_t lod = 0)
    {
        SubShader* subShader = CreateSubShader();
        for (ShaderPass* pass : passes)
            subShader->AppendPass(pass);
        ShaderTagMap tagMap;
        for (const auto& tag : tags)
            tagMap[GetShaderTagID(tag.first)] = GetShaderTagID(tag.second);
        subShader->SetTags(tagMap);
        subShader->SetLOD(lod);
        return subShader;
    }

};
