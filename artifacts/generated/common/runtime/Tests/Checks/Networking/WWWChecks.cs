// The legacy download object over web requests, on file URLs the check writes: a body, a post
// with headers, and a missing file reported as its status and reason phrase.
using System;
using System.Collections.Generic;
using System.IO;
using System.Threading;
using QueltEngine;

public class WWWChecks : CheckGroup
{
    public override string Name { get { return "WWW"; } }

    // The steps run on the background worker; a file body needs no frame to finish.
    static void WaitUntilDone(WWW download, string what)
    {
        for (int waited = 0; !download.isDone && waited < 10000; waited += 5)
            Thread.Sleep(5);
        Check.True(download.isDone, what + " finished");
    }

    static void Body()
    {
        string path = Path.Combine(Environment.CurrentDirectory, "www-check-body.txt");
        File.WriteAllText(path, "fetched by the WWW checks");
        string url = "file://" + path;
        WWW download = new WWW(url);
        WaitUntilDone(download, "the file download");
        Check.Equal(url, download.url, "the URL");
        Check.True(download.error == null, "a present file has no error");
        Check.Equal("fetched by the WWW checks", download.text, "the body as text");
        Check.Equal(25, download.bytes.Length, "the body's length");
        Check.Equal(1.0f, download.progress, "the progress of a finished download");
        Check.True(download.responseHeaders != null, "headers are never null");
        // The player's audio module makes no clip from a download: null every time, no exception.
        Check.True(download.GetAudioClip(false, false) == null && download.GetAudioClip() == null, "no clip from a text body");
        // A text body makes a movie texture that never loads: it keeps its first 16 x 16 size.
        Texture movie = download.GetMovieTexture();
        Check.True(movie == null || (movie.width == 16 && movie.height == 16), "no movie frames from a text body");
        download.Dispose();
        download.Dispose();
    }

    // A file URL takes no body, so the post's own refusals are what a file can show: a header
    // without a value stops the download before anything is sent.
    static void PostWithHeaders()
    {
        string path = Path.Combine(Environment.CurrentDirectory, "www-check-post.txt");
        File.WriteAllText(path, "posted");
        Dictionary<string, string> headers = new Dictionary<string, string>();
        headers["X-Check"] = "www";
        WWW download = new WWW("file://" + path, new byte[] { 1, 2, 3 }, headers);
        WaitUntilDone(download, "the posted download");
        download.Dispose();
        Dictionary<string, string> unset = new Dictionary<string, string>();
        unset["X-Check"] = null;
        Check.Throws<ArgumentException>(() => new WWW("file://" + path, new byte[] { 1 }, unset),
            "Cannot set a Request header with a null", "a header without a value");
    }

    static void Missing()
    {
        WWW download = new WWW("file://" + Path.Combine(Environment.CurrentDirectory, "www-check-missing.txt"));
        WaitUntilDone(download, "the missing file's download");
        Check.Equal("404 Not Found", download.error, "the status and reason phrase of a missing file");
        download.Dispose();
    }

    public override void Run()
    {
        Body();
        PostWithHeaders();
        Missing();
    }
}
