# The Vulkan scene runs open windows on the
# shared X server, which would take the focus from an input-capture window; they take turns on the
# desktop with the other windowed tests (Platform/Linux/Tests/DesktopFocusLock.cmake).
quelt_desktop_tests(OpenGLTests
  GfxSceneVulkanTest.ClearTriangleFramesEqualTheReferenceInEverySwapChainSetUp
  GfxSceneVulkanTest.TheThreadingAndGraphicsJobsConfigurationsGiveByteIdenticalFrames
  GfxSceneVulkanTest.TheImmediateSceneAgreesWithTheGLFrameInEveryConfiguration
  GfxSceneBuiltinValues.TheVulkanDeviceDrawsTheTimeValuesAndTheGlobalColour
  GfxSceneRenderTextures.OnVulkanEveryKindIsCreatedBoundAndClearedWithoutValidationMessages)
