using System;
using MivraEngine;

namespace MivraTests
{
    // Checks the lens flare calls, logging "flare check <name> ok" or what
    // it found, and captures the window once the flare has faded in.
    public class FlareShot : MonoBehaviour
    {
        bool m_Shot;
        int m_FramesAfterShot;

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("flare check " + name + (ok ? " ok" : " FAILED: " + found));
        }

        void Start()
        {
            LensFlare lens = (LensFlare)GameObject.Find("Flare").GetComponent(typeof(LensFlare));
            Flare flare = lens.flare;
            Check("flare asset", flare != null && flare.name == "Square", flare);
            Check("brightness", lens.brightness == 0.5f, lens.brightness);
            Color color = new Color();
            color.r = 0.25f;
            color.g = 0.5f;
            color.b = 0.75f;
            color.a = 1;
            lens.color = color;
            Check("colour", lens.color.g == 0.5f && lens.color.b == 0.75f, lens.color.g);
            lens.flare = null;
            Check("flare cleared", lens.flare == null, lens.flare);
            lens.flare = flare;
            // Drawn at full brightness from now on.
            lens.brightness = 1;
            Check("brightness set", lens.brightness == 1, lens.brightness);
        }

        void Update()
        {
            if (!m_Shot && Time.time > 0.7f)
            {
                Application.CaptureScreenshot("flare.png");
                m_Shot = true;
                Console.WriteLine("flare checks done");
            }
            else if (m_Shot && ++m_FramesAfterShot == 2)
                Application.Quit();
        }
    }
}
