#pragma once
// The image-conversion module: its registration puts the four ImageConversion internal calls
// ("QueltEngine.ImageConversion::EncodeToPNG", "::EncodeToJPG", "::EncodeToEXR", "::LoadImage", in
// that order) into the modules' script-binding list, which runs after the core rows, and an empty
// initialisation and clean-up into theirs. The module fills its registration slot during static
// initialisation; module registration calls it once. Main thread.

/// Adds the module's three callbacks; a full list refuses its entry with the callback list's report.
void RegisterImageConversionModule();
