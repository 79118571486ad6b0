#pragma once
// The cloud game's JsonUtility lines, judged from the player's log: every text parsed on its own
// and compared with the values the script logged for its object, every outcome of a call with
// the text a game must see, every round trip the script judged passed.
#include <string>

/// The bytes of a base64 text (the standard alphabet, padding optional); empty when a character
/// is outside the alphabet.
std::string DecodeBase64(const std::string& text);

/// Adds a test failure for every JsonUtility line of `log` that is wrong or missing.
void ExpectCloudGameJsonLines(const std::string& log);
