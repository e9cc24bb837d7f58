using System;
using System.Collections;
using System.Collections.Generic;
using MivraEngine;

namespace MivraDemo
{
    // Runs the demo: every few frames a coroutine pings the beacons, and the
    // game quits after its last frame.
    public class Director : MonoBehaviour
    {
        public int frames = 30;
        public int pingEvery = 10;
        // The beacons sign in as they wake.
        public static readonly List<Beacon> beacons = new List<Beacon>();
        int m_Frame;

        void Start()
        {
            Console.WriteLine("Demo: the director starts, " + frames + " frames to go");
            StartCoroutine(PingBeacons());
        }

        IEnumerator PingBeacons()
        {
            for (int ping = 1; ; ++ping)
            {
                for (int frame = 0; frame < pingEvery; ++frame)
                    yield return null;
                foreach (Beacon beacon in beacons)
                    beacon.SendMessage("Ping", ping);
            }
        }

        void Update()
        {
            if (++m_Frame == frames)
                Application.Quit();
        }

        void OnApplicationQuit()
        {
            Console.WriteLine("Demo: quitting after " + m_Frame + " frames");
        }
    }

    // Answers the director's pings.
    public class Beacon : MonoBehaviour
    {
        public string label = "beacon";

        void Awake()
        {
            Director.beacons.Add(this);
        }

        void Ping(int number)
        {
            Console.WriteLine("Demo: " + label + " answers ping " + number);
        }
    }
}
