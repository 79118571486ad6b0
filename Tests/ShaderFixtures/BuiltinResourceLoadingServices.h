#pragma once
// What a harness or a benchmark loads the built-in resources on: the file system, the read thread
// and the stored-object manager, each made only where missing so that a program that has them
// keeps them, and the release of the built-in objects again. Test programs and benchmarks only;
// main thread.

class BuiltinResourceLoadingServices
{
public:
    void Make();
    /// Destroys only what Make made, newest first.
    void Destroy();

private:
    bool m_MadeFileSystem = false;
    bool m_MadeReadManager = false;
    bool m_MadeObjectManager = false;
};

/// The error shader, then the built-in objects, and the built-in table emptied: emptied but still
/// marked ready, the table would answer the next session's look-ups from nothing and report the
/// built-in shaders missing. Before the device goes.
void ReleaseBuiltinResourceObjects();
