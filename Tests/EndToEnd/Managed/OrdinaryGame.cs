using System;
using MivraEngine;

namespace MivraTests
{
    // Watches the ordinary scripts play for a few frames, logs "check <name>
    // ok" or what went wrong, and quits.
    public class OrdinaryChecks : MonoBehaviour
    {
        const int kFrames = 30;
        int m_Frame;
        float m_GemStartAngle;
        Vector3 m_CameraStart;

        static void Check(string name, bool passed, string detail)
        {
            Console.WriteLine("check " + name + (passed ? " ok" : " FAILED: " + detail));
        }

        void Start()
        {
            m_GemStartAngle = GameObject.Find("Gem").transform.eulerAngles.y;
            m_CameraStart = GameObject.Find("Camera").transform.position;
            GameObject player = GameObject.Find("Player");
            Check("GetComponent<T> on a game object", player.GetComponent<PlayerController>() != null, "");
            Check("GetComponentInChildren finds the own component",
                  player.GetComponentInChildren<PlayerController>() == player.GetComponent<PlayerController>(), "");
            Check("GetComponentsInChildren of a childless object", player.GetComponentsInChildren<Pickup>().Length == 0, "");
            Check("key codes", (int)KeyCode.Space == 32 && (int)KeyCode.Mouse0 == 323 && (int)KeyCode.Joystick1Button0 == 350 &&
                  (int)KeyCode.Joystick9Button19 == 529, "");
            Color32 packed = new Color(1, 0.5f, 2, float.NaN);
            Color unpacked = new Color32(255, 0, 51, 255);
            Check("colours to and from bytes", packed.r == 255 && packed.g == 128 && packed.b == 255 && packed.a == 0 &&
                  unpacked == new Color(1, 0, 0.2f, 1), packed.r + " " + packed.g + " " + packed.b + " " + packed.a);
            LayerMask mask = 5;
            int bits = mask;
            Check("layer masks to and from int", bits == 5, bits.ToString());
            Transform sentry = GameObject.Find("Sentry").transform;
            sentry.Rotate(Vector3.up, 90, Space.World);
            Check("a turn about an axis in degrees", Vector3.Distance(sentry.forward, Vector3.right) < 0.001f,
                  sentry.forward.ToString());
            sentry.Translate(Vector3.forward, Space.Self);
            Check("a move in the transform's own space", Vector3.Distance(sentry.position, new Vector3(1, 0, -3)) < 0.001f,
                  sentry.position.ToString());
            sentry.Rotate(0, -90, 0);
        }

        void Update()
        {
            if (++m_Frame < kFrames)
                return;
            Check("the near pickup was collected", GameObject.Find("Coin") == null, "");
            Transform gem = GameObject.Find("Gem").transform;
            Check("the far pickup spins", Mathf.Abs(gem.eulerAngles.y - m_GemStartAngle) > 1, gem.eulerAngles.ToString());
            Check("the far pickup orbits the origin", Mathf.Abs(gem.position.magnitude - 5) < 0.01f && gem.position.z != 0,
                  gem.position.ToString());
            Transform view = GameObject.Find("Camera").transform;
            Transform player = GameObject.Find("Player").transform;
            Vector3 toPlayer = (player.position - view.position).normalized;
            Check("the camera looks at the player", Vector3.Dot(view.forward, toPlayer) > 0.999f, view.forward.ToString());
            Check("the camera moves towards its place", view.position != m_CameraStart, view.position.ToString());
            Console.WriteLine("ordinary game done");
            Application.Quit();
        }
    }
}
