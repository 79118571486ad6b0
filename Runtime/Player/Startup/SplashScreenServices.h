#pragma once
// What the player's main loop needs of the splash sequence, which the rendering core draws and
// which sits above the player: begin it, draw it once per turn, and hear when it is ready for the
// first scene and when it has finished. The rendering layer installs its object before start-up;
// until then there is no splash sequence: it is ready for the scene at once and already finished,
// so the first scene activates on the loop's first turn. Main thread.

class SplashScreenServices
{
public:
    constexpr SplashScreenServices() = default;
    constexpr virtual ~SplashScreenServices() = default;

    /// Starts the splash sequence.
    virtual void Begin() {}
    /// Draws one frame of it; `beforeSceneReady` while it is not yet ready for the scene.
    virtual void Draw(bool beforeSceneReady) { (void)beforeSceneReady; }
    /// Whether the sequence is past its begun state, that is ready for the first scene.
    virtual bool IsReadyForScene() const { return true; }
    /// Tells the sequence that the first scene is loaded and activated.
    virtual void NotifySceneReady() {}
    /// Whether the sequence has finished showing.
    virtual bool IsFinished() const { return true; }
};

/// Installs the splash services (kept, not copied); null restores the absent sequence.
void SetSplashScreenServices(SplashScreenServices* services);
/// The installed services, or the absent sequence.
SplashScreenServices& GetSplashScreenServices();
