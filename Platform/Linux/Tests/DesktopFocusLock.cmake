# Read by ctest after the runner's discovered tests. The input-capture window waits for events
# sent to the window that has the focus of the shared X server; a player window opening beside
# it takes the focus and the capture waits for good. These tests take turns on the desktop.
set_tests_properties(
  InputBindingsTest.CapturingTheRightMouseButtonAsJumpsAlternateSavesTheFourKeys
  InputBindingsTest.InKeyModeEscapeIsAKeyAndInJoystickModeItCancels
  InputBindingsTest.AJoystickCaptureTakesOnlyAFirmAxisMotion
  InputBindingsTest.ClosingTheCaptureWindowCancels
  PlayerProgramTest.AFullscreenOptionIsKeptOverTheStoredPreferences
  PlayerProgramTest.AWindowedRunOpensTheGamesWindowOfTheAskedSizeWhichAScreenshotShows
  PlayerProgramTest.TheScriptedGameRunsOnTheOpenGLCoreDeviceUntilItsScriptQuitsInEveryThreadingMode
  PlayerProgramTest.TheScriptedGameRunsOnTheVulkanDeviceAndAPluginHearsItComeAndGo
  PlayerProgramTest.AVulkanWindowResizedByTheWindowSystemShowsTheFrameOfARunStartedAtTheNewSize
  PROPERTIES RESOURCE_LOCK QueltDesktopFocus)
