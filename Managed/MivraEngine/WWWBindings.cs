using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Text;

namespace MivraEngine
{
    public partial class WWW : IDisposable
    {
        // Set by the constructors: only a request made here is released by
        // the finalizer.
        bool m_Owned;

        // A GET; yield it from a coroutine to wait for the download.
        public WWW(string url)
        {
            InitWWW(url, null, null);
            m_Owned = true;
        }

        // A POST of the bytes.
        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, null);
            m_Owned = true;
        }

        // A POST with extra request headers.
        public WWW(string url, byte[] postData, Hashtable headers)
        {
            string[] pairs = new string[headers != null ? headers.Count * 2 : 0];
            int i = 0;
            if (headers != null)
            {
                foreach (DictionaryEntry entry in headers)
                {
                    pairs[i++] = entry.Key.ToString();
                    pairs[i++] = entry.Value.ToString();
                }
            }
            InitWWW(url, postData, pairs);
            m_Owned = true;
        }

        // An asset bundle from the download cache: downloaded only when the
        // cache lacks the URL at this version.
        // Sets m_Owned itself.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern WWW(string url, int version);

        ~WWW()
        {
            if (m_Owned)
                DestroyWWW(false);
        }

        // Cancels the download and frees it.
        public void Dispose()
        {
            DestroyWWW(true);
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWWW(string url, byte[] postData, string[] iHeaders);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void DestroyWWW(bool cancel);

        // Blocks; only a file:// URL gives content.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetURL(string url);

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string url { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Null when the download went well.
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string responseHeadersString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Empty until the download is done.
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int size { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The downloaded bytes as UTF-8 text.
        public string text
        {
            get
            {
                byte[] data = bytes;
                return data != null ? Encoding.UTF8.GetString(data) : "";
            }
        }

        // A new texture of the downloaded image each time; the error image
        // when the data is none.
        public extern Texture2D texture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A new movie texture on each read, playing from the download as it arrives.
        public extern MovieTexture movie { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A new clip on each read, streaming the Ogg Vorbis download as it arrives.
        public extern AudioClip audioClip { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // A new clip of the whole downloaded Ogg Vorbis on each read; null
        // before the download is done and when the data is no sound.
        public extern AudioClip oggVorbis { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Replaces the texture's size and pixels with the downloaded image.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadImageIntoTexture(Texture2D tex);

        // The bundle of a downloaded archive; the same one each time.
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadMivraWeb();

        public extern ThreadPriority threadPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // The download cache.
    public sealed class Caching
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanCache();

        // The name is one folder of the cache, nothing else.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanNamedCache(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool DeleteFromCache(string url);

        // -1 when the URL is not in the cache.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetVersionFromCache(string url);

        public static extern CacheIndex[] index { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int spaceAvailable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int spaceUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // At most 150 days.
        public static extern int expirationDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
