#pragma once
// The test main's listener over every test: the memory labels of per-frame job memory and of the
// shadow records ("TempJobAlloc" and "Shadow") must hold as many live bytes when a test ends as
// when it started. Culling, light and shadow code allocates both for one frame and frees them once
// their jobs are done; a test that leaves some behind names a block a real frame would lose every
// frame, so the test fails, naming the label and the bytes. The terrain and wind labels ("Terrain",
// "Wind") are watched the same way: whatever a test's assets and wind zones hold goes with them.
// So is the video label ("Video"): a test's decoders, streams and media records go with it.
namespace testing
{
class TestEventListener;
}

/// A new listener for the framework's listener list (which takes ownership).
testing::TestEventListener* CreateTestMemoryLabelWatch();
