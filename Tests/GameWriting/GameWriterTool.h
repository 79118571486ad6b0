#pragma once
// The main of a build tool that writes a game beside the player:
//
//     TOOL [DATA_FOLDER] [--export-table FILE]
//
// It starts the engine core as the player does and registers every class, writes the game into
// DATA_FOLDER and, asked for, the game's plain table the references rebuild it from, and shuts the
// core down again. Exit status 0 when everything asked for was written, 1 otherwise (a usage line
// on stderr for unknown or missing arguments).
//
//     int main(int argc, char** argv) { return RunGameWriterTool(argc, argv, "QueltNavigationGameWriter",
//         &WriteNavigationGame, &WriteNavigationGameTable); }
#include <string>

/// Writes the game or its table at the path; false with the reason in the string (when given).
using GameWriterStep = bool (*)(const std::string& path, std::string* error);

int RunGameWriterTool(int argc, char** argv, const char* toolName, GameWriterStep writeGame, GameWriterStep writeTable);
