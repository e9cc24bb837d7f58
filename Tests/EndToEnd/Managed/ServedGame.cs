using System;
using System.IO;
using MivraEngine;

namespace MivraTests
{
    // A server and its well-behaved clients, played while a hostile peer
    // attacks the server. "-port N" names the server's port; "-name A" makes
    // a client, which plays for "-seconds S". A client network-
    // instantiates a ball that it moves, and asks the server a question
    // four times a second; once its time is up it waits for the answers,
    // says goodbye and leaves once the server has heard it. The server
    // answers, logs its memory every few seconds and quits once its
    // "-clients N" clients (two unless given) said goodbye.
    public class Served : MonoBehaviour
    {
        bool m_Serving;
        public GameObject ball;
        const float kAskEvery = 0.25f;
        const float kMemoryEvery = 5.0f;
        // Well past the slowest run on a loaded machine, and before the test kills the player.
        const float kGiveUpSeconds = 240.0f;
        string m_Name;
        float m_Seconds;
        float m_Until = -1.0f;
        float m_NextAsk;
        float m_NextMemory;
        int m_Asked;
        int m_Answered;
        int m_Goodbyes;
        int m_Clients = 2;
        float m_QuitAt = -1.0f;
        bool m_Leaving;
        Transform m_Ball;
        public static int ballsOfOthers;

        static string Argument(string name)
        {
            string[] args = Environment.GetCommandLineArgs();
            int at = Array.IndexOf(args, name);
            return at >= 0 && at + 1 < args.Length ? args[at + 1] : "";
        }

        void Start()
        {
            int port = int.Parse(Argument("-port"));
            m_Serving = Argument("-name") == "";
            if (m_Serving)
            {
                m_Name = "server";
                if (Argument("-clients") != "")
                    m_Clients = int.Parse(Argument("-clients"));
                Debug.Log("server start " + Network.InitializeServer(8, port, false));
                return;
            }
            m_Name = Argument("-name");
            m_Seconds = float.Parse(Argument("-seconds"));
            Debug.Log(m_Name + " connect " + Network.Connect("127.0.0.1", port));
        }

        void Update()
        {
            float now = Time.realtimeSinceStartup;
            if (m_Serving && now >= m_NextMemory)
            {
                m_NextMemory = now + kMemoryEvery;
                LogMemory();
            }
            if (m_Ball != null)
                m_Ball.position = new Vector3(Mathf.Sin(now), 0.0f, Mathf.Cos(now));
            if (m_Until >= 0.0f && now < m_Until && now >= m_NextAsk)
            {
                m_NextAsk = now + kAskEvery;
                networkView.RPC("Ask", RPCMode.Server, ++m_Asked);
            }
            if (m_Until >= 0.0f && now >= m_Until && m_Answered == m_Asked && !m_Leaving)
            {
                m_Leaving = true;
                Debug.Log(m_Name + " asked " + m_Asked + ", all answered; balls of others seen " + ballsOfOthers);
                networkView.RPC("Goodbye", RPCMode.Server, m_Name);
            }
            if (m_QuitAt >= 0.0f && now >= m_QuitAt)
            {
                LogMemory();
                Application.Quit();
            }
            if (now > kGiveUpSeconds)
            {
                Debug.Log(m_Name + " gave up: asked " + m_Asked + ", answered " + m_Answered);
                Application.Quit();
            }
        }

        static void LogMemory()
        {
            foreach (string line in File.ReadAllLines("/proc/self/status"))
            {
                if (line.StartsWith("VmRSS:"))
                    Debug.Log("server memory " + line.Substring(6).Trim());
            }
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            Debug.Log("server player " + player + " joins");
        }

        void OnConnectedToServer()
        {
            Debug.Log(m_Name + " joined as player " + Network.player);
            m_Ball = ((GameObject)Network.Instantiate(ball, Vector3.zero, Quaternion.identity, 0)).transform;
            m_Until = Time.realtimeSinceStartup + m_Seconds;
        }

        void OnDisconnectedFromServer(NetworkDisconnection reason)
        {
            if (!m_Leaving)
                Debug.Log(m_Name + " lost the server: " + reason);
        }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            Debug.Log(m_Name + " could not join: " + error);
            Application.Quit();
        }

        [RPC]
        void Ask(int question, NetworkMessageInfo info)
        {
            if (Network.isServer)
                networkView.RPC("Answer", info.sender, question);
        }

        [RPC]
        void Answer(int question)
        {
            if (question == m_Answered + 1)
                m_Answered = question;
        }

        [RPC]
        void Goodbye(string name, NetworkMessageInfo info)
        {
            Debug.Log("server heard goodbye from " + name);
            networkView.RPC("Farewell", info.sender);
            if (++m_Goodbyes == m_Clients)
                m_QuitAt = Time.realtimeSinceStartup + 1.0f;
        }

        // The client leaves once the server has heard it.
        [RPC]
        void Farewell()
        {
            Network.Disconnect();
            Application.Quit();
        }
    }

    // A client's ball, seen by the others as it moves.
    public class Ball : MonoBehaviour
    {
        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            if (!networkView.isMine && !Network.isServer)
                ++Served.ballsOfOthers;
        }
    }
}
