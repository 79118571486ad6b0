# The scene runs on the Vulkan device open windows on the shared X server: a window opening over
# another's takes its focus from an input-capture window and its pixels from a window frame being
# read back. They take turns on the desktop with the other windowed tests
# (Platform/Linux/Tests/DesktopFocusLock.cmake); every test of the GL runner named for Vulkan is one
# (the physics scene, which draws on both devices, is named for neither),
# and so are the sample frame's player windows (in the sample game's runner), whose contents are
# read back.
quelt_desktop_tests(OpenGLTests
  *Vulkan*
  GfxSceneTargets.TheRenderTextureAndTheBackBufferReadBackTheClearAndTheTriangleOnEveryDevice
  GfxScenePhysicsSceneTest.BothDevicesDraw*)
quelt_desktop_tests(SampleGameTests SampleFrameTests.*)
# The pipeline frame's player windows, whose pixels the screenshot reads.
quelt_desktop_tests(SampleGameTests SamplePipelineFrameTests.*)
# The GL runner's windowed scene tests were one entry of 322 s on two cores, past ctest's limit of
# the time on a busy machine: two entries, which still take the desktop in turn.
quelt_desktop_shards(OpenGLTests 2)
