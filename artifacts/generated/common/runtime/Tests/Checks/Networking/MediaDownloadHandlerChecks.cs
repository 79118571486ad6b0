// The texture, audio clip and movie texture download handlers and the WWW bridge in the player:
// each raises its destroyed text once its native handler is gone, the texture is refused before
// the body is done, and a handler with no body gives an empty array and no asset.
using System;
using System.Reflection;
using QueltEngine;
using QueltEngine.Networking;

public class MediaDownloadHandlerChecks : CheckGroup
{
    public override string Name { get { return "MediaDownloadHandler"; } }

    // The bridge's calls are the WWW module's own; scripts reach them only through WWW.
    static object CallBridge(string name, object[] arguments)
    {
        Type bridge = typeof(WWW).Assembly.GetType("QueltEngine.Networking.WebRequestWWW");
        MethodInfo method = bridge.GetMethod(name, BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public);
        try
        {
            return method.Invoke(null, arguments);
        }
        catch (TargetInvocationException invocation)
        {
            throw invocation.InnerException;
        }
    }

    static void Texture()
    {
        DownloadHandlerTexture handler = new DownloadHandlerTexture(false);
        Check.Throws<InvalidOperationException>(() => { Texture2D texture = handler.texture; },
            "Texture has not yet finished downloading", "the texture before the body is done");
        Check.Equal(0, handler.data.Length, "the data of a handler without a body");
        handler.Dispose();
        const string gone = "DownloadHandlerTexture has already been destroyed";
        Check.Throws<NullReferenceException>(() => { Texture2D texture = handler.texture; }, gone, "the texture of a destroyed handler");
        Check.Throws<NullReferenceException>(() => { byte[] data = handler.data; }, gone, "the data of a destroyed handler");
    }

    static void AudioClipAndMovie()
    {
        DownloadHandlerAudioClip clipHandler = new DownloadHandlerAudioClip("file:///checks/never.wav", 0);
        Check.Equal(0, clipHandler.data.Length, "the data of a clip handler without a body");
        // The audio module makes the clip at once; it reads the body as it arrives.
        AudioClip waiting = clipHandler.audioClip;
        Check.True(waiting != null, "a clip over a body still to come");
        Check.True(clipHandler.audioClip == waiting, "the handler keeps its one clip");
        clipHandler.Dispose();
        const string clipGone = "DownloadHandlerAudioClip has already been destroyed";
        Check.Throws<NullReferenceException>(() => { AudioClip clip = clipHandler.audioClip; }, clipGone, "the clip of a destroyed handler");
        Check.Throws<NullReferenceException>(() => { byte[] data = clipHandler.data; }, clipGone, "the data of a destroyed clip handler");

        DownloadHandlerMovieTexture movieHandler = new DownloadHandlerMovieTexture();
        Check.Equal(0, movieHandler.data.Length, "the data of a movie handler without a body");
        Texture waitingMovie = movieHandler.movieTexture;
        Check.True(waitingMovie != null, "a movie texture over a body still to come");
        Check.True(movieHandler.movieTexture == waitingMovie, "the handler keeps its one movie texture");
        movieHandler.Dispose();
        const string movieGone = "DownloadHandlerMovieTexture has already been destroyed";
        Check.Throws<NullReferenceException>(() => { Texture movie = movieHandler.movieTexture; }, movieGone,
            "the movie of a destroyed handler");
        Check.Throws<NullReferenceException>(() => { byte[] data = movieHandler.data; }, movieGone,
            "the data of a destroyed movie handler");
    }

    static void Bridge()
    {
        DownloadHandlerBuffer buffer = new DownloadHandlerBuffer();
        object firstClip = CallBridge("InternalCreateAudioClipUsingDH", new object[] { buffer, "file:///checks/never.wav", false, false, 0 });
        object secondClip = CallBridge("InternalCreateAudioClipUsingDH", new object[] { buffer, "file:///checks/never.wav", false, false, 0 });
        Check.True(firstClip != null && secondClip != null && firstClip != secondClip, "a new clip from each call");
        Check.True(CallBridge("InternalCreateAudioClipUsingDH", new object[] { buffer, "file:///checks/never", false, false, 0 }) == null,
            "no clip when neither the type nor the address names a format");
        Check.True(CallBridge("InternalCreateMovieTextureUsingDH", new object[] { buffer }) != null, "a movie from the call");
        buffer.Dispose();
        const string gone = "DownloadHandler has already been destroyed";
        Check.Throws<NullReferenceException>(
            () => CallBridge("InternalCreateAudioClipUsingDH", new object[] { buffer, "file:///checks/never.wav", false, false, 0 }),
            gone, "a clip over a destroyed handler");
        Check.Throws<NullReferenceException>(() => CallBridge("InternalCreateMovieTextureUsingDH", new object[] { buffer }), gone,
            "a movie over a destroyed handler");
        Check.Throws<NullReferenceException>(() => CallBridge("InternalCreateMovieTextureUsingDH", new object[] { null }), gone,
            "a movie over no handler");
    }

    public override void Run()
    {
        Texture();
        AudioClipAndMovie();
        Bridge();
    }
}
