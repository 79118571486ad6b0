namespace QueltEngine.Playables
{
    /// <summary>What the director does when its time passes the asset's duration.</summary>
    public enum DirectorWrapMode
    {
        /// <summary>Stays at the duration.</summary>
        Clamp = 0,
        /// <summary>Starts again from 0.</summary>
        Loop = 1,
        /// <summary>Stops, back at the initial time and state.</summary>
        Finish = 2,
    }
}
