// The test renderer's class, in a file of its own so that every test file using the fixture links
// it, the thread-sanitizer build's concurrency tests among them.
#include "Runtime/Rendering/Renderers/Tests/RendererTestSupport.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_OBJECT_CLASS(SceneTestRenderer, 1991201, false)
