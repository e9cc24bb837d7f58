using System;
using System.Globalization;
using MivraEngine;

namespace MivraDemo
{
    // Readies the meadow's terrain: the patches' errors and bounds from the
    // stored heights, and grass wherever the grass layer covers the ground.
    public class Meadow : MonoBehaviour
    {
        const int kDetailResolution = 128;
        const int kTextureSize = 16;

        float m_FixedDeltaTime;

        void Awake()
        {
            // One physics step a frame: how many steps a frame takes then no
            // longer depends on how many frames the level took to load.
            m_FixedDeltaTime = Time.fixedDeltaTime;
            Time.fixedDeltaTime = 1.0f / 60;
            TerrainData data = ((Terrain)GetComponent(typeof(Terrain))).terrainData;
            int side = data.heightmapWidth;
            data.SetHeights(0, 0, data.GetHeights(0, 0, side, side));

            DetailPrototype grass = new DetailPrototype();
            grass.prototypeTexture = GrassTexture();
            grass.renderMode = DetailRenderMode.GrassBillboard;
            grass.minWidth = 0.4f;
            grass.maxWidth = 0.7f;
            grass.minHeight = 0.25f;
            grass.maxHeight = 0.5f;
            grass.noiseSpread = 0.2f;
            grass.healthyColor = new Color(0.55f, 0.8f, 0.35f, 1);
            grass.dryColor = new Color(0.75f, 0.7f, 0.35f, 1);
            data.detailPrototypes = new DetailPrototype[] { grass };
            data.SetDetailResolution(kDetailResolution, 16);
            data.SetDetailLayer(0, 0, 0, GrassDensity(data));
        }

        void OnDestroy()
        {
            Time.fixedDeltaTime = m_FixedDeltaTime;
        }

        // How far the lowest point of a thing reaching down from at lies
        // above the terrain, to a tenth.
        public static string AboveGround(Vector3 at, float reach)
        {
            TerrainData data = Terrain.activeTerrain.terrainData;
            float ground = data.GetInterpolatedHeight(at.x / data.size.x, at.z / data.size.z);
            return (at.y - reach - ground).ToString("0.0", CultureInfo.InvariantCulture);
        }

        // Two blades a cell where the grass layer is thick, one where it thins.
        static int[,] GrassDensity(TerrainData data)
        {
            int resolution = data.alphamapResolution;
            float[,,] weights = data.GetAlphamaps(0, 0, resolution, resolution);
            int[,] density = new int[kDetailResolution, kDetailResolution];
            for (int y = 0; y < kDetailResolution; ++y)
                for (int x = 0; x < kDetailResolution; ++x)
                {
                    float grass = weights[y * resolution / kDetailResolution, x * resolution / kDetailResolution, 0];
                    density[y, x] = grass > 0.9f ? 2 : grass > 0.5f ? 1 : 0;
                }
            return density;
        }

        // Blades: opaque columns of a shade lightening towards their tips.
        static Texture2D GrassTexture()
        {
            Texture2D texture = new Texture2D(kTextureSize, kTextureSize);
            Color[] pixels = new Color[kTextureSize * kTextureSize];
            for (int y = 0; y < kTextureSize; ++y)
                for (int x = 0; x < kTextureSize; ++x)
                {
                    int column = x % 5;
                    bool blade = column == 1 || column == 2 && y < kTextureSize - 3;
                    float shade = 0.3f + 0.03f * y;
                    pixels[y * kTextureSize + x] = new Color(shade, shade + 0.25f, shade * 0.4f, blade ? 1 : 0);
                }
            texture.SetPixels(pixels);
            texture.Apply(false);
            return texture;
        }
    }

    // A figure on a character controller: walked by the arrow keys while it
    // is steered, always pulled down by gravity. Logs when it first stands.
    public class Walker : MonoBehaviour
    {
        public float speed = 4;
        public bool steered;
        bool m_Stood;

        void Update()
        {
            CharacterController controller = (CharacterController)GetComponent(typeof(CharacterController));
            Vector3 walk = Vector3.zero;
            if (steered)
            {
                float x = (Input.GetKey("right") ? 1 : 0) - (Input.GetKey("left") ? 1 : 0);
                float z = (Input.GetKey("up") ? 1 : 0) - (Input.GetKey("down") ? 1 : 0);
                walk = new Vector3(x * speed, 0, z * speed);
            }
            controller.SimpleMove(walk);
            if (controller.isGrounded && !m_Stood)
            {
                m_Stood = true;
                Console.WriteLine("Demo: the walker stands on the terrain, its feet " +
                                  Meadow.AboveGround(transform.position, controller.height / 2) + " above the ground");
            }
        }
    }

    // Keeps the camera at its offset from the target, looking at it.
    public class Follower : MonoBehaviour
    {
        public Vector3 offset = new Vector3(0, 4, -9);
        public Transform target;

        void LateUpdate()
        {
            if (target == null)
                return;
            transform.position = target.position + offset;
            transform.LookAt(target.position);
        }
    }

    // The player rolls the ball or, after the switch key, walks the walker;
    // the camera follows whichever it steers. At switchFrame (when not
    // negative) the demo switches by itself, so that every run shows both.
    public class RollOrWalk : MonoBehaviour
    {
        public GameObject ball;
        public GameObject walker;
        public GameObject follower;
        public string switchKey = "c";
        public int switchFrame = -1;
        bool m_Walking;

        void Start()
        {
            // The ball waits out the level's first frame, which may take an
            // extra physics step.
            ball.rigidbody.isKinematic = true;
            Steer(false);
        }

        void Update()
        {
            if (Director.levelFrame == 1)
                ball.rigidbody.isKinematic = false;
            if (Input.GetKeyDown(switchKey) || Director.levelFrame == switchFrame)
                Steer(!m_Walking);
        }

        void Steer(bool walking)
        {
            m_Walking = walking;
            ((BallRoller)ball.GetComponent(typeof(BallRoller))).enabled = !walking;
            ((Walker)walker.GetComponent(typeof(Walker))).steered = walking;
            ((Follower)follower.GetComponent(typeof(Follower))).target = walking ? walker.transform : ball.transform;
            Vector3 at = ball.transform.position;
            float radius = ((SphereCollider)ball.collider).radius * ball.transform.localScale.y;
            Console.WriteLine("Demo: " + (walking ? "you walk; the ball lies at " : "you roll the ball; it is at ") +
                              at.x.ToString("0", CultureInfo.InvariantCulture) + ", " +
                              at.z.ToString("0", CultureInfo.InvariantCulture) + ", " +
                              Meadow.AboveGround(at, radius) + " above the ground");
        }
    }
}
