# Read by ctest after the GL runner's discovered tests. The Vulkan scene runs open windows on the
# shared X server, which would take the focus from an input-capture window; they take turns on the
# desktop with the other windowed tests (Platform/Linux/Tests/DesktopFocusLock.cmake).
set_tests_properties(
  GfxSceneVulkanTest.ClearTriangleFramesEqualTheReferenceInEverySwapChainSetUp
  GfxSceneVulkanTest.TheThreadingAndGraphicsJobsConfigurationsGiveByteIdenticalFrames
  GfxSceneVulkanTest.TheImmediateSceneAgreesWithTheGLFrameInEveryConfiguration
  GfxSceneBuiltinValues.TheVulkanDeviceDrawsTheTimeValuesAndTheGlobalColour
  GfxSceneRenderTextures.OnVulkanEveryKindIsCreatedBoundAndClearedWithoutValidationMessages
  PROPERTIES RESOURCE_LOCK QueltDesktopFocus)
