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

        // The scripting side of the particle classes on a system far out of view.
        void Start()
        {
            GameObject scripted = GameObject.Find("Scripted");
            ParticleEmitter emitter = scripted.particleEmitter;
            Particle particle = new Particle();
            particle.position = new Vector3(1, 2, 3);
            particle.size = 0.5f;
            particle.rotation = 45;
            particle.angularVelocity = 90;
            particle.energy = 2;
            particle.startEnergy = 1;
            particle.color = new Color(0.5f, 0.25f, 1, 0.1f);
            emitter.particles = new Particle[] { particle };
            Particle back = emitter.particles[0];
            Debug.Log("particles round trip " + back.rotation.ToString("F3") + " " + back.angularVelocity.ToString("F3") +
                      " start " + back.startEnergy + " colour " + (back.color.r * 255).ToString("F1") + " " +
                      (back.color.g * 255).ToString("F1") + " " + (back.color.a * 255).ToString("F1"));
            emitter.Emit(-1);
            emitter.Emit(0);
            Debug.Log("particles after empty emits " + emitter.particleCount);
            Particle[] many = new Particle[16300];
            for (int i = 0; i < many.Length; ++i)
                many[i].energy = 1;
            emitter.particles = many;
            emitter.Emit(5);
            emitter.Emit(Vector3.zero, Vector3.zero, 1, 1, Color.white);
            Debug.Log("particles at the limit " + emitter.particleCount);
            emitter.ClearParticles();
            Debug.Log("particles cleared " + emitter.particleCount);

            ParticleAnimator animator = (ParticleAnimator)scripted.GetComponent("ParticleAnimator");
            Color[] keys = animator.colorAnimation;
            Debug.Log("particles colour keys " + keys.Length + " " + (keys[1].a * 255).ToString("F1"));
            try
            {
                animator.colorAnimation = new Color[4];
            }
            catch (MivraException e)
            {
                Debug.Log("particles refused keys:" + e.Message);
            }

            ParticleRenderer renderer = (ParticleRenderer)scripted.GetComponent("ParticleRenderer");
            renderer.uvTiles = new Rect[] { new Rect(0, 0, 0.5f, 0.5f), new Rect(0.5f, 0, 0.5f, 0.5f) };
            Debug.Log("particles tiles " + renderer.uvTiles.Length + " " + renderer.uvTiles[1].x + " mode " + renderer.particleRenderMode);
            try
            {
                renderer.uvTiles = null;
            }
            catch (System.NullReferenceException)
            {
                Debug.Log("particles refused null tiles");
            }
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
