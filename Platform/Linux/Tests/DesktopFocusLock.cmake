# The input-capture window waits for events sent to the window that has the focus of the shared X
# server; a player window opening beside it takes the focus and the capture waits for good, and a
# window read back by a screenshot shows whatever window opens over it (a fullscreen screen-manager
# window covers them all). These tests take turns on the desktop.
quelt_desktop_tests(PlatformTests
  InputBindingsTest.CapturingTheRightMouseButtonAsJumpsAlternateSavesTheFourKeys
  InputBindingsTest.InKeyModeEscapeIsAKeyAndInJoystickModeItCancels
  InputBindingsTest.AJoystickCaptureTakesOnlyAFirmAxisMotion
  InputBindingsTest.ClosingTheCaptureWindowCancels
  PlayerProgramTest.*
  ScreenManagerLinuxTest.*)
