using System;
using MivraEngine;

namespace MivraTests
{
    // Three peers of one game: the server buffers calls, client A adds its
    // own and takes back those on the board, and client B, let in only once A
    // is done (the server's password is the name of the client it waits
    // for), hears what is left and whispers to A through the server.
    // "-port N" names the server's port, "-name A" or "-name B" the client.
    public class CallChecks : MonoBehaviour
    {
        public string role = "";
        public static string s_Name;
        string m_Name;
        float m_RetryAt = -1.0f;
        int m_Disconnected;
        int m_QuitIn = -1;

        static string Argument(string name)
        {
            string[] args = Environment.GetCommandLineArgs();
            int at = Array.IndexOf(args, name);
            return at >= 0 && at + 1 < args.Length ? args[at + 1] : "";
        }

        static NetworkView Board()
        {
            return GameObject.Find("Board").networkView;
        }

        void Start()
        {
            m_Name = role == "server" ? "server" : Argument("-name");
            s_Name = m_Name;
            if (role == "server")
            {
                Network.incomingPassword = "A";
                Debug.Log("server start " + Network.InitializeServer(4, int.Parse(Argument("-port")), false));
                return;
            }
            Connect();
        }

        void Connect()
        {
            Debug.Log(m_Name + " connect " + Network.Connect("127.0.0.1", int.Parse(Argument("-port")), m_Name));
        }

        void Update()
        {
            if (m_RetryAt >= 0.0f && Time.realtimeSinceStartup > m_RetryAt)
            {
                m_RetryAt = -1.0f;
                Connect();
            }
            if (m_QuitIn > 0 && --m_QuitIn == 0)
                Application.Quit();
        }

        void OnServerInitialized(NetworkPlayer player)
        {
            Debug.Log("server before All");
            networkView.RPC("Note", RPCMode.All, "all from server");
            Debug.Log("server after All");
            networkView.RPC("Note", RPCMode.OthersBuffered, "server note");
            Board().RPC("Pin", RPCMode.OthersBuffered, "server pin");
            // Calls that do not fit the declaration are refused with their reasons.
            networkView.RPC("Note", RPCMode.Others, 5);
            networkView.RPC("Note", RPCMode.Others);
            networkView.RPC("Missing", RPCMode.Others);
        }

        void OnConnectedToServer()
        {
            Debug.Log(m_Name + " OnConnectedToServer as player " + Network.player);
            if (m_Name == "A")
            {
                networkView.RPC("Note", RPCMode.OthersBuffered, "A note");
                Board().RPC("Pin", RPCMode.OthersBuffered, "A pin");
                Network.RemoveRPCs(Board().viewID);
                networkView.RPC("Ready", RPCMode.Server);
            }
            else
                networkView.RPC("Whisper", new NetworkPlayer(1), "from B");
        }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            // B knocks until the server lets it in.
            Debug.Log(m_Name + " OnFailedToConnect " + error);
            m_RetryAt = Time.realtimeSinceStartup + 0.3f;
        }

        // A client the server let go before the end has nothing left to wait for.
        void OnDisconnectedFromServer(NetworkDisconnection reason)
        {
            if (m_QuitIn >= 0)
                return;
            Debug.Log(m_Name + " lost the server early");
            Application.Quit();
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            Debug.Log("server OnPlayerDisconnected " + player);
            if (++m_Disconnected == 2)
                m_QuitIn = 5;
        }

        [RPC]
        void Note(string text, NetworkMessageInfo info)
        {
            Debug.Log(m_Name + " Note " + text);
        }

        [RPC]
        void Ready()
        {
            Debug.Log("server heard A is ready");
            Network.incomingPassword = "B";
        }

        [RPC]
        void Whisper(string text, NetworkMessageInfo info)
        {
            Debug.Log(m_Name + " Whisper " + text);
            networkView.RPC("WhisperBack", new NetworkPlayer(2), "from A");
            m_QuitIn = 10;
        }

        [RPC]
        void WhisperBack(string text)
        {
            Debug.Log(m_Name + " WhisperBack " + text);
            m_QuitIn = 10;
        }
    }

    public class BoardChecks : MonoBehaviour
    {
        [RPC]
        void Pin(string text)
        {
            Debug.Log(CallChecks.s_Name + " Pin " + text);
        }
    }
}
