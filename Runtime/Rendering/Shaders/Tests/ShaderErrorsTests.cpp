// Shader compile messages: one entry per distinct message, errors first, and the report's text,
// location and log modes.
#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Shaders/ShaderErrors.h"

TEST(ShaderErrors, ADuplicateIsKeptOnceAndErrorsComeBeforeWarnings)
{
    ShaderErrors errors;
    errors.Add("Invalid channel binding (9 to 3)", 0, true);
    errors.Add("Invalid channel binding (9 to 3)", 0, true);
    errors.Add("Invalid channel binding (9 to 3)", 0, false);
    EXPECT_EQ(errors.GetErrors().size(), 2u);
    EXPECT_TRUE(errors.HasErrors());
    EXPECT_FALSE(errors.GetErrors().begin()->warning);

    // The same text on another line, platform or file is another entry; details are not compared.
    ShaderError withDetails;
    withDetails.message = "Invalid channel binding (9 to 3)";
    withDetails.details = "more";
    withDetails.warning = true;
    errors.Add(withDetails);
    EXPECT_EQ(errors.GetErrors().size(), 2u);
    withDetails.platform = 15;
    withDetails.secondary = true;
    errors.Add(withDetails);
    EXPECT_EQ(errors.GetErrors().size(), 3u);
    errors.RemoveFlagged();
    EXPECT_EQ(errors.GetErrors().size(), 2u);

    ShaderErrors warningsOnly;
    warningsOnly.Add("w", 3, true);
    EXPECT_FALSE(warningsOnly.HasErrors());
}

TEST(ShaderErrors, TheReportNamesTheShaderAndTheLocationTheEntryKnows)
{
    ShaderErrors errors;
    errors.Add("no location", 0, false);
    errors.Add("a line", 12, true);
    ShaderError inFile;
    inFile.message = "in a file";
    inFile.file = "Shader.cginc";
    inFile.line = 7;
    inFile.details = "the detail";
    errors.Add(inFile);

    LogCapture capture;
    errors.Report("Test/Color", "Assets/Color.shader", 42);
    const std::vector<CapturedLogEntry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 3u);
    // Errors first (the one without a file before the one with), then the warning.
    EXPECT_EQ(entries[0].message, "Shader error in 'Test/Color': no location");
    EXPECT_EQ(entries[0].file, "Assets/Color.shader");
    EXPECT_EQ(entries[0].mode, kShaderCompileErrorLogMode);
    EXPECT_EQ(entries[0].instanceID, 42);
    EXPECT_EQ(entries[1].message, "Shader error in 'Test/Color': in a file at Shader.cginc(7)\n\nthe detail");
    EXPECT_EQ(entries[1].file, "Shader.cginc");
    EXPECT_EQ(entries[1].line, 7);
    EXPECT_EQ(entries[2].message, "Shader warning in 'Test/Color': a line at line 12");
    EXPECT_EQ(entries[2].file, "Assets/Color.shader");
    EXPECT_EQ(entries[2].mode, kShaderCompileWarningLogMode);
}
