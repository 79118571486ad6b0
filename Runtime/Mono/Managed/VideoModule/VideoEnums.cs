// The video module's settings as scripts name them; each travels to the player as its number.
namespace QueltEngine.Video
{
    public enum VideoRenderMode
    {
        CameraFarPlane = 0,
        CameraNearPlane = 1,
        RenderTexture = 2,
        MaterialOverride = 3,
        APIOnly = 4
    }

    public enum VideoAspectRatio
    {
        NoScaling = 0,
        FitVertically = 1,
        FitHorizontally = 2,
        FitInside = 3,
        FitOutside = 4,
        Stretch = 5
    }

    public enum VideoTimeSource
    {
        AudioDSPTimeSource = 0,
        GameTimeSource = 1
    }

    public enum VideoTimeReference
    {
        Freerun = 0,
        InternalTime = 1,
        ExternalTime = 2
    }

    public enum VideoSource
    {
        VideoClip = 0,
        Url = 1
    }

    public enum VideoAudioOutputMode
    {
        None = 0,
        AudioSource = 1,
        Direct = 2
    }
}
