// The movie texture's calls on a movie of the game's resources: readiness and duration of a movie
// held in the asset, the loop flag, play, pause and stop, and a movie without sound.
using System;
using QueltEngine;

public class MovieTextureChecks : CheckGroup
{
    public override string Name { get { return "MovieTexture"; } }

    public override void Run()
    {
        MovieTexture movie = Resources.Load<MovieTexture>("moviechecks/movie");
        Check.True(movie != null, "the movie loads from the resources");
        Check.True(movie.isReadyToPlay, "a movie held in the asset is ready");
        Check.Equal(0.4f, movie.duration, "the duration of its DURATION comment");
        Check.True(movie.audioClip == null, "a movie without sound names no clip");

        Check.Equal(false, movie.loop, "stored not looping");
        movie.loop = true;
        Check.Equal(true, movie.loop, "the loop set");
        movie.loop = false;
        Check.Equal(false, movie.loop, "the loop cleared");

        Check.Equal(false, movie.isPlaying, "not playing before Play");
        movie.Play();
        Check.Equal(true, movie.isPlaying, "playing after Play");
        movie.Pause();
        Check.Equal(false, movie.isPlaying, "not playing after Pause");
        movie.Play();
        Check.Equal(true, movie.isPlaying, "playing again after a pause");
        movie.Stop();
        Check.Equal(false, movie.isPlaying, "not playing after Stop");
        Check.True(movie.isReadyToPlay, "still ready after Stop");
    }
}
