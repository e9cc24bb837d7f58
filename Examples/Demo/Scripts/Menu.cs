using System;
using System.Globalization;
using MivraEngine;

namespace MivraDemo
{
    // On the music's object, kept across levels: shows the score and, after
    // P, the pause menu. Up and down move the keyboard focus over Resume, the
    // music volume and Quit; left and right move the focused slider; Return
    // presses the focused button. The mouse works on them too. While the menu
    // is open the game stands still.
    public class Menu : MonoBehaviour
    {
        public float volumeStep = 0.1f;
        const int kResume = 0, kVolume = 1, kQuit = 2, kControls = 3;
        static readonly int s_SliderHint = "MusicSlider".GetHashCode();
        static readonly int s_FocusHint = "MenuFocus".GetHashCode();
        bool m_Open;
        int m_Focus;

        void Awake()
        {
            DontDestroyOnLoad(gameObject);
        }

        void Update()
        {
            if (Input.GetKeyDown("p"))
            {
                SetOpen(!m_Open);
                return;
            }
            if (!m_Open)
                return;
            if (Input.GetKeyDown("down"))
                m_Focus = (m_Focus + 1) % kControls;
            else if (Input.GetKeyDown("up"))
                m_Focus = (m_Focus + kControls - 1) % kControls;
            else if (m_Focus == kVolume && Input.GetKeyDown("left"))
                SetVolume(audio.volume - volumeStep);
            else if (m_Focus == kVolume && Input.GetKeyDown("right"))
                SetVolume(audio.volume + volumeStep);
            else if (Input.GetKeyDown("return"))
                Press(m_Focus);
        }

        void SetOpen(bool open)
        {
            m_Open = open;
            m_Focus = kResume;
            Director.paused = open;
            Time.timeScale = open ? 0 : 1;
            Console.WriteLine(open ? "GUI: paused" : "GUI: resumed");
        }

        void SetVolume(float volume)
        {
            // In tenths, so that key steps land on round values.
            audio.volume = (float)Math.Round(Mathf.Clamp01(volume) * 10) / 10;
            Console.WriteLine("GUI: music volume " + audio.volume.ToString("0.0", CultureInfo.InvariantCulture));
        }

        void Press(int control)
        {
            if (control == kResume)
                SetOpen(false);
            else if (control == kQuit)
            {
                Console.WriteLine("GUI: quit from the menu");
                Application.Quit();
            }
        }

        void OnGUI()
        {
            GUI.Label(new Rect(10, 10, 200, 24), "Score: " + Impacts.score);
            if (!m_Open)
                return;
            GUI.Box(new Rect(220, 140, 200, 190), "Paused");
            if (Button(kResume, new Rect(240, 175, 160, 30), "Resume"))
                Press(kResume);
            GUI.Label(new Rect(240, 215, 160, 20), "Music volume " + Math.Round(audio.volume * 100) + "%");
            float volume = Slider(new Rect(240, 240, 160, 20), audio.volume);
            if (volume != audio.volume)
                SetVolume(volume);
            if (Button(kQuit, new Rect(240, 280, 160, 30), "Quit"))
                Press(kQuit);
        }

        // A button that takes the keyboard focus when clicked and is tinted while it has it.
        bool Button(int control, Rect position, string text)
        {
            TakeFocusOnClick(control, position);
            GUI.color = m_Focus == control ? new Color(1, 0.85f, 0.3f) : Color.white;
            bool pressed = GUI.Button(position, text);
            GUI.color = Color.white;
            return pressed;
        }

        // Each control also holds a keyboard-focus ID, and the focused one has the keyboard.
        void TakeFocusOnClick(int control, Rect position)
        {
            int id = GUIUtility.GetControlID(s_FocusHint, FocusType.Keyboard);
            Event e = Event.current;
            if (e.type == EventType.MouseDown && position.Contains(e.mousePosition))
                m_Focus = control;
            if (m_Focus == control)
                GUIUtility.keyboardControl = id;
        }

        // A horizontal slider from 0 to 1: click or drag along it.
        float Slider(Rect position, float value)
        {
            TakeFocusOnClick(kVolume, position);
            int id = GUIUtility.GetControlID(s_SliderHint, FocusType.Native);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (!position.Contains(e.mousePosition))
                    break;
                GUIUtility.hotControl = id;
                e.Use();
                return ValueAt(position, e.mousePosition.x);
            case EventType.MouseDrag:
                if (GUIUtility.hotControl != id)
                    break;
                e.Use();
                return ValueAt(position, e.mousePosition.x);
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                }
                break;
            case EventType.Repaint:
                GUI.color = m_Focus == kVolume ? new Color(1, 0.85f, 0.3f) : Color.white;
                GUI.Box(new Rect(position.x, position.y + 7, position.width, 6), "");
                GUI.Box(new Rect(position.x + value * (position.width - 12), position.y, 12, position.height), "");
                GUI.color = Color.white;
                break;
            }
            return value;
        }

        static float ValueAt(Rect position, float x)
        {
            return Mathf.Clamp01((x - position.x - 6) / (position.width - 12));
        }
    }

    // The title, kept across levels, reads the level's name.
    public class Title : MonoBehaviour
    {
        public string[] levelNames;

        void Awake()
        {
            DontDestroyOnLoad(gameObject);
            Show(0);
        }

        void OnLevelWasLoaded(int level)
        {
            Show(level);
        }

        void Show(int level)
        {
            if (level >= levelNames.Length)
                return;
            GUIText title = (GUIText)GetComponent(typeof(GUIText));
            title.text = levelNames[level];
            Console.WriteLine("GUI: the title reads \"" + title.text + "\" in " +
                              string.Join(",", title.font.fontNames) + ", width " +
                              Math.Round(title.GetScreenRect().width));
        }
    }

    // Paints the logo, kept across levels: a gold disc with a dark ring and a
    // bar across, on a clear ground.
    public class Logo : MonoBehaviour
    {
        const int kSize = 64;

        void Awake()
        {
            DontDestroyOnLoad(gameObject);
            Texture2D texture = new Texture2D(kSize, kSize);
            Color[] pixels = new Color[kSize * kSize];
            Color gold = new Color(1.0f, 0.78f, 0.25f), dark = new Color(0.25f, 0.15f, 0.1f), clear = new Color(0, 0, 0, 0);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                {
                    float dx = x + 0.5f - kSize / 2, dy = y + 0.5f - kSize / 2;
                    float radius = Mathf.Sqrt(dx * dx + dy * dy);
                    bool bar = Math.Abs(dx - dy) < 5 && radius < 22;
                    pixels[y * kSize + x] = radius > 30 ? clear : radius > 26 || bar ? dark : gold;
                }
            texture.SetPixels(pixels);
            texture.Apply();
            ((GUITexture)GetComponent(typeof(GUITexture))).texture = texture;
        }
    }
}
