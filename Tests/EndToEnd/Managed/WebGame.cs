using System;
using System.Collections;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization;
using MivraEngine;
using Object = MivraEngine.Object;

namespace MivraTests
{
    // Downloads from the test's server (its address in MIVRA_TEST_SERVER),
    // reads a local file and looks at the download cache, logging
    // "web check <name> ok" or what went wrong; quits when done.
    public class WebChecks : MonoBehaviour
    {
        // Eight samples of a mono 8000 Hz wave stored with the game.
        public AudioClip storedClip;
        string m_Server;

        static void Check(string name, bool passed, string detail)
        {
            Console.WriteLine("web check " + name + (passed ? " ok" : " FAILED: " + detail));
        }

        // A request made the way the constructors make it, with a raw
        // header array.
        static WWW Post(string url, byte[] data, string[] headers)
        {
            WWW www = (WWW)FormatterServices.GetUninitializedObject(typeof(WWW));
            typeof(WWW).GetMethod("InitWWW", BindingFlags.NonPublic | BindingFlags.Instance)
                .Invoke(www, new object[] { url, data, headers });
            return www;
        }

        void Start()
        {
            m_Server = Environment.GetEnvironmentVariable("MIVRA_TEST_SERVER");
            string version = Environment.GetEnvironmentVariable("MIVRA_CACHE_VERSION");
            if (Environment.GetEnvironmentVariable("MIVRA_CACHE_EARLY") == "1")
                StartCoroutine(RunEarlyReads(int.Parse(version)));
            else
                StartCoroutine(version != null ? RunCached(int.Parse(version)) : Run());
        }

        // Set while the streamed level loads: its OnLevelWasLoaded reads a
        // request of this URL.
        string m_EarlyURL;
        int m_EarlyVersion;
        WWW m_ReadInStep;
        WWW m_LetGoInStep;

        // Cached bundles read before their requests are done, on runs of
        // their own: the game never waits for a download, and inside a
        // level's main-thread step not even for the cache.
        IEnumerator RunEarlyReads(int version)
        {
            Console.WriteLine("cache space at start " + Caching.spaceUsed);
            string url = m_Server + "cached.mivra3d";
            bool inCache = Caching.GetVersionFromCache(url) == version;
            WWW early = new WWW(url, version);
            Check("early cached bytes are refused", early.bytes == null, "");
            AssetBundle bundle = early.assetBundle;
            if (inCache)
                Check("an early read of a cached entry waits for the cache only", bundle != null && early.isDone,
                      early.error);
            else
                Check("an early read of a cache miss is null at once", bundle == null && !early.isDone, early.error);
            yield return early;
            bundle = early.assetBundle;
            Check("the early request's bundle once done", bundle != null && Text(bundle.Load("greeting")) ==
                  "downloaded greeting", early.error);

            // Its server sends a little and then nothing.
            WWW stalled = new WWW(Environment.GetEnvironmentVariable("MIVRA_STALLING_SERVER") + "stalled.mivra3d", version);
            while (!stalled.isDone && stalled.progress == 0)
                yield return null;
            Check("an early read of a stalled download is null at once", stalled.assetBundle == null &&
                  !stalled.isDone, stalled.error);
            stalled.Dispose();
            int frame = Time.frameCount;
            yield return null;
            Check("frames go on after the stalled read", Time.frameCount > frame, "");

            bundle.Unload(true);
            WWW level = new WWW(m_Server + "streamed.mivra3d");
            yield return level;
            Check("the streamed level's archive", level.assetBundle != null, level.error);
            DontDestroyOnLoad(gameObject);
            StreamedMarker.quits = false;
            m_EarlyURL = url;
            m_EarlyVersion = version;
            Application.LoadLevel("StreamLevel");
            // Its cache load is queued behind the level's: the read's wait
            // runs the level's main-thread step, whose OnLevelWasLoaded lets
            // this request go.
            m_LetGoInStep = new WWW(m_Server + "awaited.mivra3d", version);
            AssetBundle awaited = m_LetGoInStep.assetBundle;
            Check("a request let go while its bundle is awaited", awaited == null && m_ReadInStep != null, "");
            while (m_ReadInStep == null)
                yield return null;
            yield return m_ReadInStep;
            // The request dropped in the step closed the files its load opened.
            Check("a request read in the step loads once the step is over", m_ReadInStep.assetBundle != null,
                  m_ReadInStep.error);
            Console.WriteLine("cache space at end " + Caching.spaceUsed);
            Console.WriteLine("early done");
            Application.Quit();
        }

        void OnLevelWasLoaded(int level)
        {
            if (m_EarlyURL == null)
                return;
            // Their cache loads are queued behind the level's, which waits
            // for this step to end.
            WWW dropped = new WWW(m_EarlyURL, m_EarlyVersion);
            dropped.Dispose();
            m_ReadInStep = new WWW(m_EarlyURL, m_EarlyVersion);
            Check("an early read in OnLevelWasLoaded is null at once", m_ReadInStep.assetBundle == null &&
                  !m_ReadInStep.isDone, m_ReadInStep.error);
            m_LetGoInStep.Dispose();
        }

        // A bundle through the download cache, on runs of their own.
        IEnumerator RunCached(int version)
        {
            string url = m_Server + "cached.mivra3d";
            WWW cached = new WWW(url, version);
            Check("cached bytes are refused", cached.bytes == null, "");
            yield return cached;
            AssetBundle bundle = cached.assetBundle;
            Check("a cached bundle at version " + version, cached.error == null && bundle != null &&
                  Text(bundle.Load("greeting")) == "downloaded greeting", cached.error);
            Check("the cache holds the version", Caching.GetVersionFromCache(url) == version,
                  "" + Caching.GetVersionFromCache(url));
            WWW twice = new WWW(url, version);
            yield return twice;
            Check("the same cached files twice", twice.assetBundle == null && twice.error ==
                  "Cannot load cached AssetBundle. A file of the same name is already loaded from another AssetBundle.",
                  twice.error);
            if (bundle != null)
                bundle.Unload(true);
            // Disposed before its bundle was taken: the bundle is unloaded, so
            // the next request loads the same files.
            WWW dropped = new WWW(url, version);
            dropped.Dispose();
            Check("a disposed cached request", dropped.error == "WWW request was cancelled", dropped.error);
            WWW again = new WWW(url, version);
            again.threadPriority = ThreadPriority.High;
            yield return again;
            Check("an unloaded cached bundle loads again", again.assetBundle != null &&
                  again.threadPriority == ThreadPriority.High, again.error);
            // Its file would stand in for a level of the game: downloaded once,
            // then refused.
            if (Environment.GetEnvironmentVariable("MIVRA_CACHE_BAD_NAMES") == "1")
            {
                WWW foreign = new WWW(m_Server + "foreign.mivra3d", version);
                yield return foreign;
                Check("a cached archive with a foreign file name", foreign.assetBundle == null &&
                      foreign.error == "Cannot load cached AssetBundle.", foreign.error);
            }
            // The test holds a file of the cache folder locked.
            if (Environment.GetEnvironmentVariable("MIVRA_CACHE_LOCKED") == "1")
                Check("CleanCache refuses while a file is locked", !Caching.CleanCache() &&
                      Caching.GetVersionFromCache(url) == version, "");
            Console.WriteLine("cached done");
            Application.Quit();
        }

        IEnumerator Run()
        {
            WWW get = new WWW(m_Server + "hello");
            yield return get;
            Check("GET", get.isDone && get.error == null && get.text == "hello body" && get.size == 10 &&
                  get.responseHeadersString.Contains("X-Test: yes"), get.error + " '" + get.text + "'");

            Hashtable headers = new Hashtable();
            headers["X-One"] = "1";
            WWW post = new WWW(m_Server + "echo", new byte[] { 112, 111, 115, 116 }, headers);
            yield return post;
            Check("POST with a header", post.text == "post|X-One: 1", post.text);

            WWW odd = Post(m_Server + "echo", new byte[] { 49 }, new string[] { "X-A", "1", "X-B" });
            WWW twice = Post(m_Server + "echo", new byte[] { 50 }, new string[] { "X-A", "1", "X-A", "2" });
            yield return odd;
            yield return twice;
            Check("a last unpaired header is dropped", odd.text == "1|X-A: 1", odd.text);
            Check("a later header replaces an earlier one", twice.text == "2|X-A: 2", twice.text);

            WWW getWithHeaders = Post(m_Server + "hello", null, new string[] { "X-A", "1" });
            yield return getWithHeaders;
            Check("a GET with headers fails", getWithHeaders.error ==
                  "Error when creating request. GET request with custom headers is not supported.", getWithHeaders.error);

            // Nothing listens on port 1.
            WWW missing = new WWW("http://127.0.0.1:1/missing");
            yield return missing;
            Check("a failed download has an error and no bytes", missing.error != null && missing.bytes.Length == 0,
                  missing.error);

            string file = Path.Combine(Path.GetTempPath(), "mivra-web-" + Guid.NewGuid().ToString("N"));
            File.WriteAllText(file, "local text");
            Check("GetURL of a file", WWW.GetURL("file://" + file) == "local text", WWW.GetURL("file://" + file));
            WWW local = new WWW("file://" + file);
            Check("bytes of a file need no wait", local.text == "local text", local.text);
            File.Delete(file);
            Check("GetURL of http gives nothing at once", WWW.GetURL(m_Server + "hello") == "", "");

            WWW slow = new WWW(m_Server + "slow");
            yield return null;
            Check("bytes while downloading are empty", !slow.isDone && slow.bytes.Length == 0, "" + slow.isDone);
            slow.Dispose();
            Check("a disposed request reads as cancelled", slow.error == "WWW request was cancelled", slow.error);
            Check("a disposed request raises", ScriptRaises.Raised(() => { bool done = slow.isDone; }) ==
                  "NullReferenceException: 'WWW class has already been disposed.'", ScriptRaises.Raised(() => { bool done = slow.isDone; }));
            slow.Dispose();

            WWW image = new WWW(m_Server + "image.png");
            yield return image;
            Texture2D picture = image.texture;
            Check("texture of a PNG, a new one each time", picture != null && image.texture != picture, "");
            WWW garbage = new WWW(m_Server + "garbage.png");
            yield return garbage;
            Check("texture of garbage and of a failed download", garbage.texture != null && missing.texture != null, "");
            garbage.LoadImageIntoTexture(picture);
            Check("LoadImageIntoTexture of null raises", ScriptRaises.Raised(() => image.LoadImageIntoTexture(null)) ==
                  "NullReferenceException: ''", ScriptRaises.Raised(() => image.LoadImageIntoTexture(null)));

            Check("a stored clip", storedClip != null && storedClip.channels == 1 && storedClip.frequency == 8000 &&
                  storedClip.samples == 8 && storedClip.length == 0.001f && storedClip.isReadyToPlay, Describe(storedClip));
            // A stereo 22050 Hz tone of 11025 frames.
            WWW sound = new WWW(m_Server + "tone.ogg");
            AudioClip streamed = sound.audioClip;
            yield return sound;
            Check("audioClip streams the download once it can", streamed != null && streamed.isReadyToPlay &&
                  IsTone(streamed), Describe(streamed));
            AudioClip whole = sound.oggVorbis;
            Check("oggVorbis of an Ogg Vorbis download, a new clip each time", whole != null && whole != sound.oggVorbis &&
                  whole.name == "tone.ogg" && whole.isReadyToPlay && IsTone(whole), Describe(whole));
            Check("oggVorbis of garbage is null", garbage.oggVorbis == null, "");
            AudioClip noise = garbage.audioClip;
            Check("audioClip of garbage is never ready", noise != null && !noise.isReadyToPlay && noise.samples == 0 &&
                  noise.length == 0.0f, Describe(noise));

            WWW broken = new WWW(m_Server + "broken.mivra3d");
            yield return broken;
            Check("an archive with a bad file gives no bundle", broken.assetBundle == null, "");
            // Its good file was taken back: the same file loads below.
            WWW archive = new WWW(m_Server + "bundle.mivra3d");
            yield return archive;
            AssetBundle downloaded = archive.assetBundle;
            Check("assetBundle of a downloaded archive", downloaded != null && archive.assetBundle == downloaded &&
                  Text(downloaded.Load("Greeting")) == "downloaded greeting" && Text(downloaded.mainAsset) == "downloaded greeting",
                  downloaded != null ? Text(downloaded.Load("Greeting")) : "null");
            // The archive's file stays loaded: the bundle and its text.
            const string bundleFile = "CustomAssetBundle-Notes";
            Check("AssetUtility reads a loaded file", AssetUtility.GetObjectCountAtPath(bundleFile) == 2 &&
                  AssetUtility.LoadWithPathAndFileID(bundleFile, 2) == null && AssetUtility.LoadWithPathAndFileID(bundleFile, -1) == null &&
                  AssetUtility.LoadWithPathAndFileID(bundleFile, 0) is AssetBundle, "" + AssetUtility.GetObjectCountAtPath(bundleFile));
            WWW again = new WWW(m_Server + "bundle.mivra3d");
            yield return again;
            Check("the same files twice are refused", again.assetBundle == null, "");
            TextAsset greeting = (TextAsset)downloaded.Load("greeting");
            downloaded.Unload(true);
            Check("Unload(true) frees the loaded objects", greeting == null && downloaded == null, "");
            WWW third = new WWW(m_Server + "bundle.mivra3d");
            yield return third;
            Check("an unloaded bundle's archive loads again", third.assetBundle != null, "");
            // Its text is not in memory: read on the loading thread.
            AssetBundleRequest later = third.assetBundle.LoadAsync("Greeting", typeof(TextAsset));
            yield return later;
            Check("LoadAsync of an asset not in memory", later.isDone && Text(later.asset) == "downloaded greeting",
                  Text(later.asset));
            Check("a plain download is no bundle", get.assetBundle == null, "");

            CheckCaching();

            Check("an unknown level is not streamed", !Application.CanStreamedLevelBeLoaded("StreamLevel"), "");
            WWW level = new WWW(m_Server + "streamed.mivra3d");
            yield return level;
            AssetBundle levelArchive = level.assetBundle;
            Check("a streamed-level archive gives an empty bundle", levelArchive != null && levelArchive.mainAsset == null &&
                  levelArchive.LoadAll().Length == 0, "");
            Check("its level can be loaded by name", Application.CanStreamedLevelBeLoaded("StreamLevel"), "");
            Console.WriteLine("web done");
            // The streamed level's script quits.
            Application.LoadLevel("StreamLevel");
        }

        static bool IsTone(AudioClip clip)
        {
            return clip.channels == 2 && clip.frequency == 22050 && clip.samples == 11025 && clip.length == 0.5f;
        }

        static string Describe(AudioClip clip)
        {
            return clip == null ? "null" : clip.channels + " channels, " + clip.frequency + " Hz, " + clip.samples +
                   " samples, " + clip.length + " s";
        }

        static string Text(Object asset)
        {
            TextAsset text = asset as TextAsset;
            return text != null ? text.text : "null";
        }

        static string Names(CacheIndex[] index)
        {
            string names = "";
            foreach (CacheIndex entry in index)
                names += (names == "" ? "" : ",") + entry.name;
            return names;
        }

        void CheckCaching()
        {
            CacheIndex[] index = Caching.index;
            Check("the index lists the live folders, not the expired one", Names(index) == "Live", Names(index));
            // The size counts the folder's index too.
            Check("a folder's size and expiry", index.Length == 1 && index[0].bytesUsed == 16 && index[0].expires == 2000000000,
                  index.Length == 1 ? index[0].bytesUsed + " " + index[0].expires : "");
            foreach (string name in new string[] { "..", "../Live", "Live/..", "/", "" })
                Check("CleanNamedCache refuses '" + name + "'", !Caching.CleanNamedCache(name), "");
            Check("CleanNamedCache of a live folder", Caching.CleanNamedCache("Live") && Names(Caching.index) == "",
                  Names(Caching.index));
            Check("an unknown URL has no version", Caching.GetVersionFromCache(m_Server + "hello") == -1, "");
            Caching.expirationDelay = 20000000;
            Check("the expiration delay is capped", Caching.expirationDelay == 12960000, "" + Caching.expirationDelay);
            Check("the space", Caching.spaceUsed == 0 && Caching.spaceAvailable > 0 && Caching.enabled, "");
        }
    }

    // A bundle stored with the game: lookups by name and type, the main
    // asset, the asynchronous load and the unload.
    public class BundleChecks : MonoBehaviour
    {
        public AssetBundle bundle;

        static void Check(string name, bool passed, string detail)
        {
            Console.WriteLine("bundle check " + name + (passed ? " ok" : " FAILED: " + detail));
        }

        static string Text(Object asset)
        {
            TextAsset text = asset as TextAsset;
            return text != null ? text.text : "null";
        }

        IEnumerator Start()
        {
            // The scene's reference is resolved on the loading thread, where
            // the bundle may not be in memory yet: look it up once it is.
            if (bundle == null)
                bundle = (AssetBundle)Resources.FindObjectsOfTypeAll(typeof(AssetBundle))[0];
            Check("Load by a mixed-case name takes the first entry", Text(bundle.Load("Notes/FIRST")) == "first note",
                  Text(bundle.Load("Notes/FIRST")));
            Check("Load of a type the name lacks", bundle.Load("notes/first", typeof(Transform)) == null, "");
            Check("Load of a component of a game object",
                  bundle.Load("prop", typeof(Transform)) is Transform, "" + bundle.Load("prop", typeof(Transform)));
            Check("Contains without regard to case", bundle.Contains("PROP") && !bundle.Contains("nothing"), "");
            Check("the main asset", Text(bundle.mainAsset) == "second note", Text(bundle.mainAsset));
            Object[] all = bundle.LoadAll();
            // One result per entry: the prop's game object, not its transform too.
            Check("LoadAll", all.Length == 3, "" + all.Length);
            Check("LoadAll of a type", bundle.LoadAll(typeof(TextAsset)).Length == 2, "");
            Object[] transforms = bundle.LoadAll(typeof(Transform));
            Check("LoadAll of a component type", transforms.Length == 1 && transforms[0] is Transform,
                  "" + transforms.Length);
            Check("a null type raises", ScriptRaises.Raised(() => bundle.Load("prop", null)) == "NullReferenceException: ''",
                  ScriptRaises.Raised(() => bundle.Load("prop", null)));
            AssetBundleRequest missing = bundle.LoadAsync("nothing", typeof(Object));
            Check("LoadAsync of a missing name is done", missing.isDone && missing.progress == 1 && missing.asset == null, "");
            AssetBundleRequest main = bundle.LoadAsync("", typeof(TextAsset));
            yield return main;
            Check("LoadAsync of the main asset", main.isDone && main.progress == 1, "");
            AssetBundleRequest prop = bundle.LoadAsync("prop", typeof(GameObject));
            yield return prop;
            Check("LoadAsync by name", prop.asset is GameObject, "" + prop.asset);
            Check("AssetUtility makes no manager", AssetUtility.CreateEngineObject("TimeManager") == null &&
                  AssetUtility.CreateEngineObject("Nothing") == null && AssetUtility.CreateEngineObject("TextAsset") is TextAsset, "");
            AssetUtility.SaveAsset(null);
            Check("AssetUtility opens no other file", AssetUtility.GetObjectCountAtPath("/etc/passwd") == 0 &&
                  AssetUtility.LoadWithPathAndFileID("level9", 0) == null, "");
            Check("Resources.LoadAssetAtPath", Resources.LoadAssetAtPath("Assets/x", typeof(Object)) == null, "");

            TextAsset kept = (TextAsset)bundle.Load("notes/first");
            // A bundle of the game's own files has no archive or cached files to close.
            bundle.Unload(false);
            Check("Unload of a bundle without files of its own changes nothing",
                  kept != null && kept.text == "first note" && bundle != null, "");
            Console.WriteLine("bundle done");
        }
    }

    // The script of the level downloaded as an archive.
    public class StreamedMarker : MonoBehaviour
    {
        // Off when the script that loads the level goes on after it.
        public static bool quits = true;

        void Start()
        {
            Console.WriteLine("streamed level started");
            if (quits)
                Application.Quit();
        }
    }
}
