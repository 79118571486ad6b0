namespace QueltEngine.Playables
{
    public enum PlayState
    {
        Paused = 0,
        Playing = 1,
    }
}
