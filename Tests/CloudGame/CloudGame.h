#pragma once
// The cloud game: its scene "Main", the first of three build scenes, whose script quits after ten
// seconds of real time, and connect settings (class 310) with the test switches a run against a
// local server needs and, when asked, crash and performance reporting on, beside player settings
// that name the cloud project, the company, the product and the version.
#include <string>

struct CloudGameOptions
{
    std::string configUrl;
    std::string eventUrl;
    bool testMode = true;
    int initMode = 0;
    std::string projectId;
    std::string company = "Quelt Samples";
    std::string product = "Cloud Game";
    std::string version = "1.0";
    /// Crash reporting is on, posting to this event URL, when it is not empty.
    std::string crashUrl;
    /// Performance reporting is on.
    bool performance = false;
    /// The game object also runs the JsonUtility cases, which log each text and outcome.
    bool json = false;
    /// The scene's shared assets also hold two procedural materials, "Rock" and "Refused" (whose
    /// archive the kit refuses), which a script logs and puts on quads.
    bool procedural = false;
};

/// The procedural materials' graph: the kit's three-output test graph at this side and seed, the
/// one the procedural-material scene of the frame harness computes.
inline constexpr int kCloudGameProceduralSideLog2 = 8;
inline constexpr int kCloudGameProceduralSeed = 7;

/// Writes the game's data folder; false with the reason in `error` (when given).
bool WriteCloudGame(const std::string& dataFolder, const CloudGameOptions& options, std::string* error);
