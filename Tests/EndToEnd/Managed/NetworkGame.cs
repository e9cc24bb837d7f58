using System;
using MivraEngine;

namespace MivraTests
{
    // One peer of a loopback game: the server answers the client's greeting,
    // the client quits once the answer is in. "-port N" names the server's
    // port, "-proxyport N" a proxy on this machine that both ends go through.
    public class NetworkPeerChecks : MonoBehaviour
    {
        public string role = "";
        public GameObject ship;
        public static bool shipGone;
        public static GameObject serverShip;
        // Set when the ship arrives: its destruction may be handled in the
        // same network update, before any Update could see it.
        public static bool serverShipSeen;
        GameObject m_Copy;
        bool m_Done;
        bool m_Replied;
        int m_MovesLeft = -1;
        bool m_BodySeen;
        bool m_DancerSeen;
        Transform m_Cube;

        public static int Argument(string name)
        {
            string[] args = Environment.GetCommandLineArgs();
            int at = Array.IndexOf(args, name);
            return at >= 0 && at + 1 < args.Length ? int.Parse(args[at + 1]) : 0;
        }

        static int Port()
        {
            return Argument("-port");
        }

        void Start()
        {
            if (Argument("-proxyport") != 0)
            {
                Network.useProxy = true;
                Network.proxyIP = "127.0.0.1";
                Network.proxyPort = Argument("-proxyport");
            }
            if (role == "server")
            {
                Network.incomingPassword = "secret";
                Debug.Log("server start " + Network.InitializeServer(4, Port(), false));
            }
            else
                Debug.Log("client connect " + Network.Connect("127.0.0.1", Port(), "secret"));
        }

        void Update()
        {
            if (m_Cube == null)
                m_Cube = GameObject.Find("Cube").transform;
            // The server moves the cube it owns; the client waits to see where it ends.
            if (role == "server" && m_MovesLeft > 0)
            {
                --m_MovesLeft;
                m_Cube.position = new Vector3((20 - m_MovesLeft) * 0.25f, 1.0f, 0.0f);
            }
            // The client's ship must reach the server, and its destruction too.
            if (role == "server" && serverShipSeen && serverShip == null)
            {
                serverShipSeen = false;
                Debug.Log("server lost the ship");
                networkView.RPC("SawShipDestroyed", RPCMode.Others);
            }
            if (role == "client" && m_Replied && ship != null)
            {
                m_Copy = (GameObject)Network.Instantiate(ship, new Vector3(1.0f, 2.0f, 3.0f), Quaternion.identity, 0);
                Debug.Log("client instantiated " + m_Copy.name + " views " + ShipChecks.Views(m_Copy));
                ship = null;
            }
            if (role == "client" && !m_BodySeen && GameObject.Find("Body").rigidbody.velocity.x > 1.9f)
            {
                m_BodySeen = true;
                Debug.Log("client saw the body moving at " + GameObject.Find("Body").rigidbody.velocity.x);
            }
            AnimationState rise = GameObject.Find("Dancer").animation["rise"];
            if (role == "client" && !m_DancerSeen && rise.enabled && rise.time > 0.0f)
            {
                m_DancerSeen = true;
                Debug.Log("client saw the dancer rise");
            }
            if (role == "client" && m_Replied && !m_Done && m_Cube.position.x == 5.0f &&
                ScoreBoard.received != null && shipGone && m_BodySeen && m_DancerSeen)
            {
                Debug.Log("client saw the cube at " + m_Cube.position.x + "," + m_Cube.position.y);
                Debug.Log("client saw the score " + ScoreBoard.received);
                Debug.Log("client lost " + (ScoreBoard.Lost > 0 ? "some" : "no") + " score states");
                m_Done = true;
                Network.Disconnect();
                Application.Quit();
            }
        }

        void OnServerInitialized(NetworkPlayer player)
        {
            Debug.Log("OnServerInitialized " + player + " peerType " + Network.peerType);
            if (Network.useProxy)
                Debug.Log("server relayed through port " + player.port + " of " + player.ipAddress);
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            Debug.Log("OnPlayerConnected " + player + " connections " + Network.connections.Length);
            m_MovesLeft = 20;
            // A body and an animation that only the server sets going.
            GameObject.Find("Body").rigidbody.velocity = new Vector3(2.0f, 0.0f, 0.0f);
            GameObject.Find("Dancer").animation.Play("rise");
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            Debug.Log("OnPlayerDisconnected " + player);
            m_Done = true;
            Application.Quit();
        }

        void OnConnectedToServer()
        {
            Debug.Log("OnConnectedToServer as player " + Network.player + " peerType " + Network.peerType);
            networkView.RPC("Hello", RPCMode.Server, "mivra", 41, new Vector3(1.5f, 2.0f, -3.0f));
            // A level that takes longer to load than a silent connection lives;
            // what the server sends meanwhile waits in the kit.
            if (Network.useProxy)
                return;
            Network.isMessageQueueRunning = false;
            Application.LoadLevelAdditive(1);
        }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            Debug.Log("OnFailedToConnect " + error);
            m_Done = true;
            Application.Quit();
        }

        // A client the server let go before the end has nothing left to wait for.
        void OnDisconnectedFromServer(NetworkDisconnection reason)
        {
            Debug.Log("OnDisconnectedFromServer " + reason);
            if (m_Done)
                return;
            Debug.Log("client lost the server early");
            m_Done = true;
            Application.Quit();
        }

        [RPC]
        void Hello(string text, int number, Vector3 where, NetworkMessageInfo info)
        {
            Debug.Log("server got Hello " + text + " " + number + " at " + where.x + "," + where.y + "," + where.z +
                      " from player " + info.sender + " view " + info.networkView.viewID);
            networkView.RPC("Reply", info.sender, "welcome " + text, number + 1);
        }

        [RPC]
        void SawShip(string views)
        {
            Debug.Log("client heard the server saw views " + views);
            Network.Destroy(m_Copy);
        }

        [RPC]
        void SawShipDestroyed()
        {
            Debug.Log("client heard the server lost the ship");
            shipGone = true;
        }

        [RPC]
        void Reply(string text, int number, NetworkMessageInfo info)
        {
            Debug.Log("client got Reply " + text + " " + number + " from player " + info.sender);
            // A slow modem holds every message back for at least 150 ms.
            Debug.Log("client got the reply " + (Network.time - info.timestamp >= 0.12 ? "late" : "soon"));
            m_Replied = true;
        }
    }

    // Loads for seven seconds, then lets the network messages in again.
    public class SlowLevel : MonoBehaviour
    {
        void Awake()
        {
            System.Threading.Thread.Sleep(7000);
            Debug.Log("client loaded the slow level, peerType " + Network.peerType);
            Network.isMessageQueueRunning = true;
        }
    }

    // The root of a network-instantiated prefab with two child views.
    public class ShipChecks : MonoBehaviour
    {
        public static string Views(GameObject root)
        {
            string text = root.networkView.viewID.ToString();
            for (int i = 0; i < root.transform.childCount; ++i)
                text += " | " + root.transform.GetChild(i).networkView.viewID;
            return text;
        }

        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            string peer = Network.isServer ? "server" : "client";
            Debug.Log(peer + " OnNetworkInstantiate " + name + " at " + transform.position.x + "," +
                      transform.position.y + "," + transform.position.z + " views " + Views(gameObject) +
                      " from player " + info.sender);
            if (!Network.isServer)
                return;
            NetworkPeerChecks.serverShip = gameObject;
            NetworkPeerChecks.serverShipSeen = true;
            GameObject.Find("Peer").networkView.RPC("SawShip", RPCMode.Others, Views(gameObject));
        }

    }

    // A script-observed view: the server's values reach the client through a
    // BitStream. Each state is numbered, and with "-flood 1" the server pads
    // it with more than a slow modem carries, so that the client misses some.
    public class ScoreBoard : MonoBehaviour
    {
        public static string received;
        static int s_Sent;
        static int s_First = -1;
        static int s_Last;
        static int s_Received;

        public static int Lost
        {
            get { return s_First < 0 ? 0 : s_Last - s_First + 1 - s_Received; }
        }

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            int score = 7;
            float ratio = 0.25f;
            string label = "seven";
            NetworkViewID id = networkView.viewID;
            bool flag = true;
            stream.Serialize(ref score);
            stream.Serialize(ref ratio);
            stream.Serialize(ref label);
            stream.Serialize(ref id);
            stream.Serialize(ref flag);
            if (stream.isReading)
                received = score + " " + ratio + " " + label + " " + id + " " + flag + " from player " + info.sender;
            int sequence = ++s_Sent;
            int padding = NetworkPeerChecks.Argument("-flood") != 0 ? 1500 : 0;
            stream.Serialize(ref sequence);
            stream.Serialize(ref padding);
            for (int i = 0; i < Math.Min(padding, 4000); ++i)
            {
                float value = i * 0.37f;
                stream.Serialize(ref value);
            }
            if (!stream.isReading)
                return;
            if (s_First < 0)
                s_First = sequence;
            s_Last = Math.Max(s_Last, sequence);
            ++s_Received;
        }
    }
}
