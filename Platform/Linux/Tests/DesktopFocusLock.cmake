# The input-capture window waits for events sent to the window that has the focus of the shared X
# server; a player window opening beside it takes the focus and the capture waits for good, and a
# window read back by a screenshot shows whatever window opens over it (a fullscreen screen-manager
# window covers them all). These tests take turns on the desktop, with every other test that maps a
# window (on a server without a window manager the focus follows the pointer, which rests in the
# middle of the screen, where new windows open: a player whose window loses the focus pauses).
quelt_desktop_tests(PlatformTests
  InputBindingsTest.*
  PlayerProgramTest.*
  ScreenManagerLinuxTest.*
  EventPumpTest.*
  GameControllersTest.*
  GLContextsTest.*
  HardwareCursorTest.*
  InputScriptBindingsTest.*
  RendererChoiceTest.*
  ScreenSelectorHostTest.*
  WindowSystemTest.*)
