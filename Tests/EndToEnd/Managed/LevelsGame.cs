using System;
using System.Collections;
using System.Collections.Generic;
using MivraEngine;

namespace MivraTests
{
    // Kept across loads: switches to level 1 by name, frees unused assets,
    // adds level 2 and quits, logging what each step shows. It holds two
    // assets in variables, one of them also kept across loads.
    public class LevelDriver : MonoBehaviour
    {
        AsyncOperation m_Load;
        TextAsset m_Note;
        TextAsset m_Other;
        bool m_BlockingLoad;
        int m_UpdatesSinceBlockingLoad;

        void Awake()
        {
            DontDestroyOnLoad(this);
            Console.WriteLine("level " + Application.loadedLevel + " '" + Application.loadedLevelName + "' in Awake");
        }

        IEnumerator Start()
        {
            Console.WriteLine("level " + Application.loadedLevel + " '" + Application.loadedLevelName + "' of " +
                              Application.levelCount);
            m_Note = FindAsset("note");
            m_Other = FindAsset("other");
            DontDestroyOnLoad(m_Note);
            Console.WriteLine("level assets at start: " + AssetTexts());
            Console.WriteLine("level unknown by name: " + (Application.LoadLevelAsync("Nowhere") == null));
            Console.WriteLine("level streamable by name: " + Application.CanStreamedLevelBeLoaded("SECOND") + " " +
                              Application.CanStreamedLevelBeLoaded("Nowhere"));
            Console.WriteLine("level unknown by index: " + (Application.LoadLevelAsync(99) == null));
            m_Load = Application.LoadLevelAsync("SECOND");
            Console.WriteLine("level queued: progress " + m_Load.progress + " done " + m_Load.isDone + " loading " +
                              Application.isLoadingLevel);
            yield return m_Load;
            Console.WriteLine("level resumed: progress " + m_Load.progress + " done " + m_Load.isDone + " level " +
                              Application.loadedLevel + " '" + Application.loadedLevelName + "' loading " +
                              Application.isLoadingLevel);
            Console.WriteLine("level reporters: " + Reporters());
            Console.WriteLine("level created after the switch: " + Created());
            Console.WriteLine("level assets after the switch: " + AssetTexts() + " note '" + m_Note.text + "' other '" +
                              m_Other.text + "'");
            m_Other = null;
            AsyncOperation unload = Resources.UnloadUnusedAssets();
            yield return unload;
            // The dropped asset may stay: the runtime scans the native stack
            // conservatively.
            Console.WriteLine("level note after the pass: " + (FindAsset("note") != null) + " done " + unload.isDone);
            Console.WriteLine("level created after the pass: " + Created());
            // The freed asset loads again from its file.
            Console.WriteLine("level resources: '" + ((TextAsset)Resources.Load("Notes/FIRST")).text + "' " +
                              (Resources.Load("Notes/Upper") == null) + " " + Resources.LoadAll("notes").Length +
                              " " + Resources.LoadAll("", typeof(TextAsset)).Length + " " +
                              Resources.LoadAll("notes", typeof(Transform)).Length);
            AsyncOperation additive = Application.LoadLevelAdditiveAsync(2);
            // The other coroutine yields the load first, in this frame, so
            // this one is told whether or not the load is quick.
            StartCoroutine(WaitAsFirst(additive));
            yield return additive;
            while (!additive.isDone)
                yield return null;
            Console.WriteLine("level additive: level " + Application.loadedLevel + " done " + additive.isDone +
                              " reporters: " + Reporters());
            // A load that must complete at once, asked for after the fixed
            // steps, switches at the start of the next frame.
            yield return new WaitForFixedUpdate();
            m_BlockingLoad = true;
            Application.LoadLevel("Second");
            yield return null;
            yield return null;
            Application.Quit();
        }

        // Yields the operation before the level's coroutine does.
        IEnumerator WaitAsFirst(AsyncOperation operation)
        {
            yield return operation;
            Console.WriteLine("first waiter goes on");
        }

        void Update()
        {
            if (m_BlockingLoad)
                ++m_UpdatesSinceBlockingLoad;
        }

        void OnLevelWasLoaded(int level)
        {
            if (m_BlockingLoad)
                Console.WriteLine("level kept OnLevelWasLoaded " + level + " after " + m_UpdatesSinceBlockingLoad +
                                  " updates");
            else
                Console.WriteLine("level kept OnLevelWasLoaded " + level + ": progress " + m_Load.progress +
                                  " done " + m_Load.isDone);
        }

        // Nothing refers to the settings' script but the script manager.
        static bool Created()
        {
            LevelSettings made = (LevelSettings)ScriptableObject.CreateInstance("LevelSettings");
            return made != null && made.count == 3;
        }

        static List<TextAsset> Assets()
        {
            List<TextAsset> assets = new List<TextAsset>();
            foreach (MivraEngine.Object found in Resources.FindObjectsOfTypeAll(typeof(TextAsset)))
            {
                TextAsset asset = (TextAsset)found;
                if (asset.text.StartsWith("asset "))
                    assets.Add(asset);
            }
            return assets;
        }

        static TextAsset FindAsset(string name)
        {
            foreach (TextAsset asset in Assets())
            {
                if (asset.text == "asset " + name)
                    return asset;
            }
            return null;
        }

        static string AssetTexts()
        {
            List<string> texts = new List<string>();
            foreach (TextAsset asset in Assets())
                texts.Add(asset.text.Substring(6));
            texts.Sort(StringComparer.Ordinal);
            return string.Join(",", texts.ToArray());
        }

        static string Reporters()
        {
            List<string> labels = new List<string>();
            foreach (MivraEngine.Object found in FindObjectsOfType(typeof(LevelReporter)))
                labels.Add(((LevelReporter)found).label);
            labels.Sort(StringComparer.Ordinal);
            return string.Join(",", labels.ToArray());
        }
    }

    // Made by name only.
    public class LevelSettings : ScriptableObject
    {
        public int count = 3;
    }

    // Logs its life in the levels.
    public class LevelReporter : MonoBehaviour
    {
        public string label;

        void Start()
        {
            Console.WriteLine("reporter Start " + label + " in level " + Application.loadedLevel);
        }

        void OnLevelWasLoaded(int level)
        {
            Console.WriteLine("level OnLevelWasLoaded " + label + " " + level);
        }

        void OnDisable()
        {
            Console.WriteLine("level OnDisable " + label);
        }
    }
}
