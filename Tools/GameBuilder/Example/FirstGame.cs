using MivraEngine;

namespace FirstGame
{
    // Says what the falling box lands on.
    public class CollisionLogger : MonoBehaviour
    {
        void OnCollisionEnter(Collision collision)
        {
            Debug.Log("the box hit " + collision.gameObject.name);
        }
    }

    // Says whether the box's sound plays.
    public class SoundCheck : MonoBehaviour
    {
        void Start()
        {
            Debug.Log("the sound plays: " + audio.isPlaying);
        }
    }

    // A button drawn in every level: its game object is kept across level
    // loads. The game moves on by itself too: a screenshot of each level,
    // then it quits.
    public class Menu : MonoBehaviour
    {
        int m_Frame;

        void Awake()
        {
            DontDestroyOnLoad(gameObject);
            // Each frame is 1/50 s of game time, however fast it is drawn.
            Time.captureFramerate = 50;
        }

        void OnGUI()
        {
            if (GUI.Button(new Rect(20, 20, 160, 40), "Next level"))
                Application.LoadLevel("Hall");
        }

        void OnLevelWasLoaded(int level)
        {
            Debug.Log("in level " + level + " '" + Application.loadedLevelName + "'");
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 60)
                Application.CaptureScreenshot("yard.png");
            if (m_Frame == 70)
                Application.LoadLevel("Hall");
            if (m_Frame == 80)
                Application.CaptureScreenshot("hall.png");
            if (m_Frame == 90)
                Application.Quit();
        }
    }
}
