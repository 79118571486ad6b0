namespace QueltEngine.Playables
{
    /// <summary>The clock that advances the director's graph.</summary>
    public enum DirectorUpdateMode
    {
        DSPClock = 0,
        GameTime = 1,
        UnscaledGameTime = 2,
        /// <summary>Only the script's Evaluate calls move it.</summary>
        Manual = 3,
    }
}
