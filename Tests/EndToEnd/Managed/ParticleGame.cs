using MivraEngine;

namespace MivraTests
{
    // Steps the game at 50 frames a second, so the particles' ages are the
    // same on every run; draws and captures the sixtieth frame.
    public class ParticleShot : MonoBehaviour
    {
        int m_Frame;

        void Awake()
        {
            Time.captureFramerate = 50;
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 60)
            {
                ((Camera)GetComponent(typeof(Camera))).Render();
                Application.CaptureScreenshot("particles.png");
                Debug.Log("particles hits rain " + ParticleHits.Rain + " ground " + ParticleHits.Ground);
            }
            if (m_Frame == 62)
                Application.Quit();
        }
    }

    // Counts the particle collisions on both sides and checks who they were with.
    public class ParticleHits : MonoBehaviour
    {
        public static int Rain;
        public static int Ground;

        void OnParticleCollision(GameObject other)
        {
            if (gameObject.name == "Rain" && other.name == "Ground")
                ++Rain;
            if (gameObject.name == "Ground" && other.name == "Rain")
                ++Ground;
        }
    }
}
