// The web request family in the player: every wrapper raises its destroyed text once its native
// object is gone, a sent request refuses every change with its row's text, the handlers refuse
// what they cannot hold, and a file URL the check writes comes back through a buffer handler.
using System;
using System.IO;
using System.Reflection;
using System.Threading;
using QueltEngine.Networking;

public class QueltWebRequestChecks : CheckGroup
{
    public override string Name { get { return "QueltWebRequest"; } }

    static void Raises<TException>(Action action, string message, string what) where TException : Exception
    {
        Check.Throws<TException>(action, message, what);
    }

    // An internal call scripts reach only through a constructor, called on a destroyed handler.
    static void SetPreallocatedBuffer(DownloadHandlerScript handler, byte[] buffer)
    {
        MethodInfo method = typeof(DownloadHandlerScript).GetMethod("InternalSetPreallocatedBuffer",
            BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public);
        try
        {
            method.Invoke(handler, new object[] { buffer });
        }
        catch (TargetInvocationException invocation)
        {
            throw invocation.InnerException;
        }
    }

    static void DestroyedWrappers()
    {
        QueltWebRequest request = new QueltWebRequest("http://127.0.0.1/");
        request.Dispose();
        request.Dispose();
        const string requestGone = "QueltWebRequest has already been destroyed";
        Raises<NullReferenceException>(() => { string url = request.url; }, requestGone, "url of a destroyed request");
        Raises<NullReferenceException>(() => request.SendWebRequest(), requestGone, "sending a destroyed request");
        Raises<NullReferenceException>(() => { bool done = request.isDone; }, requestGone, "isDone of a destroyed request");

        UploadHandlerRaw upload = new UploadHandlerRaw(new byte[] { 1, 2, 3 });
        upload.Dispose();
        upload.Dispose();
        Raises<NullReferenceException>(() => { byte[] data = upload.data; }, "UploadHandlerRaw has already been destroyed",
            "data of a destroyed upload handler");
        Raises<NullReferenceException>(() => upload.contentType = "a/b", "UploadHandlerRaw has already been destroyed",
            "content type of a destroyed upload handler");

        DownloadHandlerBuffer buffer = new DownloadHandlerBuffer();
        buffer.Dispose();
        Raises<NullReferenceException>(() => { bool done = buffer.isDone; }, "DownloadHandler has already been destroyed",
            "isDone of a destroyed handler");
        Raises<NullReferenceException>(() => { byte[] data = buffer.data; }, "DownloadHandlerBuffer has already been destroyed",
            "data of a destroyed buffer handler");

        DownloadHandlerScript script = new DownloadHandlerScript();
        script.Dispose();
        Raises<NullReferenceException>(() => SetPreallocatedBuffer(script, new byte[4]), "DownloadHandlerScript has already been destroyed",
            "the array of a destroyed script handler");

        DownloadHandlerAssetBundle bundle = new DownloadHandlerAssetBundle("http://127.0.0.1/b", 0);
        bundle.Dispose();
        Raises<NullReferenceException>(() => { object loaded = bundle.assetBundle; }, "DownloadHandlerAssetBundle has already been destroyed",
            "the bundle of a destroyed bundle handler");

        string path = Path.Combine(Environment.CurrentDirectory, "web-check-destroyed.bin");
        DownloadHandlerFile file = new DownloadHandlerFile(path);
        file.removeFileOnAbort = true;
        Check.True(file.removeFileOnAbort, "the flag is kept");
        file.Dispose();
        Raises<NullReferenceException>(() => { bool remove = file.removeFileOnAbort; }, "DownloadHandlerVFS has already been destroyed",
            "the flag of a destroyed file handler");

        // A request whose handlers' wrappers were destroyed still holds the handlers.
        QueltWebRequest holder = new QueltWebRequest("http://127.0.0.1/");
        UploadHandlerRaw heldUpload = new UploadHandlerRaw(new byte[] { 7 });
        DownloadHandlerBuffer heldDownload = new DownloadHandlerBuffer();
        holder.uploadHandler = heldUpload;
        holder.downloadHandler = heldDownload;
        Check.True(ReferenceEquals(holder.uploadHandler, heldUpload) && ReferenceEquals(holder.downloadHandler, heldDownload),
            "the request hands back its handlers' wrappers");
        heldUpload.Dispose();
        heldDownload.Dispose();
        Raises<NullReferenceException>(() => { object held = holder.uploadHandler; }, "UploadHandler has already been destroyed",
            "an upload handler without its wrapper");
        Raises<NullReferenceException>(() => { object held = holder.downloadHandler; }, "DownloadHandler has already been destroyed",
            "a download handler without its wrapper");
        holder.uploadHandler = null;
        holder.downloadHandler = null;
        Check.True(holder.uploadHandler == null && holder.downloadHandler == null, "the handlers are let go");
        holder.Dispose();
    }

    static void Refusals()
    {
        Raises<ArgumentException>(() => new UploadHandlerRaw(new byte[0]), "Cannot create a data handler without payload data",
            "an empty payload");
        UploadHandlerRaw empty = new UploadHandlerRaw(null);
        Check.Equal(0, empty.data.Length, "a handler without payload has no data");
        empty.Dispose();

        QueltWebRequest request = new QueltWebRequest("http://127.0.0.1/");
        Check.Equal(-1.0f, request.downloadProgress, "the download progress of an unsent request");
        Check.Equal(-1.0f, request.uploadProgress, "the upload progress of an unsent request");
        Check.Equal(32, request.redirectLimit, "the default redirect limit");
        Raises<ArgumentException>(() => request.redirectLimit = 129, "Cannot set a redirect limit higher than 128 redirects",
            "a redirect limit above 128");
        request.redirectLimit = -1;
        Check.Equal(-1, request.redirectLimit, "an unlimited redirect limit");
        request.timeout = -5;
        Check.Equal(0, request.timeout, "a negative timeout is 0");
        Raises<InvalidOperationException>(() => request.SetRequestHeader("Host", "example"), "Cannot override system-specified headers",
            "a system header");
        Raises<InvalidOperationException>(() => request.SetRequestHeader("a b", "c"), "Header name contains invalid characters",
            "a header name with a blank");
        request.SetRequestHeader("X-Check", "one");
        Check.Equal("one", request.GetRequestHeader("x-check"), "a header read back in any letter case");
        request.method = "purge";
        Check.Equal("PURGE", request.method, "a custom method in capitals");
        Check.True(request.error == null && request.errorCode == 0, "an unsent request has no error");
        request.Dispose();

        string path = Path.Combine(Environment.CurrentDirectory, "web-check-held.bin");
        DownloadHandlerFile holder = new DownloadHandlerFile(path);
        Raises<ArgumentException>(() => new DownloadHandlerFile(path), "Failed to create file " + path, "a file another handler holds");
        holder.Dispose();
    }

    // A file written here, fetched with a file URL into a buffer handler; then every change of the
    // sent request is refused with its row's text.
    static void FileRequest()
    {
        string path = Path.Combine(Environment.CurrentDirectory, "web-check-body.txt");
        File.WriteAllText(path, "fetched by the web request checks");
        QueltWebRequest request = QueltWebRequest.Get("file://" + path);
        QueltWebRequestAsyncOperation operation = request.SendWebRequest();
        Check.True(ReferenceEquals(operation.webRequest, request), "the operation names its request");
        Check.True(!request.isModifiable, "a sent request is not modifiable");
        Raises<InvalidOperationException>(() => request.SendWebRequest(),
            "QueltWebRequest has already been sent; cannot begin sending the request again", "sending twice");
        Raises<InvalidOperationException>(() => request.url = "file:///other",
            "QueltWebRequest has already been sent and its URL cannot be altered", "the URL after sending");
        Raises<InvalidOperationException>(() => request.method = "POST",
            "QueltWebRequest has already been sent and its request method can no longer be altered", "the method after sending");
        Raises<InvalidOperationException>(() => request.method = "PURGE",
            "QueltWebRequest has already been sent and its request method can no longer be altered", "a custom method after sending");
        Raises<InvalidOperationException>(() => request.useHttpContinue = false,
            "QueltWebRequest has already been sent and its 100-Continue setting cannot be altered", "100-continue after sending");
        Raises<InvalidOperationException>(() => request.redirectLimit = 3,
            "QueltWebRequest has already been sent and its redirect limit cannot be altered", "the redirect limit after sending");
        Raises<InvalidOperationException>(() => request.chunkedTransfer = false,
            "QueltWebRequest has already been sent and its chunked transfer encoding setting cannot be altered",
            "chunked transfer after sending");
        Raises<InvalidOperationException>(() => request.SetRequestHeader("X-Late", "1"),
            "QueltWebRequest has already been sent and its request headers cannot be altered", "a header after sending");
        Raises<InvalidOperationException>(() => request.uploadHandler = null,
            "QueltWebRequest has already been sent; cannot modify the upload handler", "the upload handler after sending");
        Raises<InvalidOperationException>(() => request.downloadHandler = null,
            "QueltWebRequest has already been sent; cannot modify the download handler", "the download handler after sending");
        Raises<InvalidOperationException>(() => request.timeout = 5,
            "QueltWebRequest has already been sent; cannot modify the timeout", "the timeout after sending");

        // The steps run on the background worker; a file body needs no frame to finish.
        for (int waited = 0; !request.isDone && waited < 10000; waited += 5)
            Thread.Sleep(5);
        Check.True(request.isDone, "the file request finished");
        Check.True(!request.isNetworkError && !request.isHttpError && request.error == null, "the file request succeeded");
        Check.Equal(200L, request.responseCode, "a present file answers 200");
        Check.Equal("fetched by the web request checks", request.downloadHandler.text, "the file's bytes");
        Check.Equal(1.0f, request.downloadProgress, "the download progress of a finished request");
        request.Dispose();

        QueltWebRequest missing = QueltWebRequest.Get("file://" + path + ".missing");
        missing.SendWebRequest();
        for (int waited = 0; !missing.isDone && waited < 10000; waited += 5)
            Thread.Sleep(5);
        Check.True(missing.isHttpError, "a missing file is an HTTP error");
        Check.Equal(404L, missing.responseCode, "a missing file answers 404");
        missing.Dispose();
    }

    public override void Run()
    {
        DestroyedWrappers();
        Refusals();
        FileRequest();
    }
}
