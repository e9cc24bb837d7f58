using System;
using System.Globalization;
using MivraEngine;

namespace MivraDemo
{
    // Two players in the courtyard. "-server [PORT]" serves the game on the
    // port (defaultPort when none is given), "-connect HOST:PORT" joins it;
    // without either the demo plays alone. The courtyard's ball is the
    // server's, its network view keeping the visitor's copy in step; the
    // visitor network-instantiates a ball of its own, pushed towards the
    // pickup the server network-instantiates when the visitor joins. The
    // first ball to reach the pickup takes it: the server destroys it on both
    // sides. Each player greets the other with a chat line, an RPC. Once the
    // visitor has heard the server and seen the pickup go, it stops its ball
    // and leaves; the server's game ends with its visitor.
    public class TwoPlayers : MonoBehaviour
    {
        public GameObject visitorBall;
        public GameObject pickup;
        public int defaultPort = 25000;
        public Vector3 visitorStart;
        public Vector3 visitorPush;
        public Vector3 pickupPlace;
        public string serverChat = "";
        public string visitorChat = "";
        // The other player's ball and the pickup, once they are here.
        public static Transform otherBall;
        public static GameObject pickupSeen;
        public static bool pickupCame;
        const float kReach = 1.0f;
        const float kWaitSeconds = 60;
        // Time for the stopped ball's last state to arrive before leaving.
        const float kLeaveSeconds = 1;
        bool m_Serving;
        bool m_Joining;
        Transform m_MyBall;
        GameObject m_Pickup;
        bool m_PickupGone;
        bool m_ChatHeard;
        float m_LeaveAt = -1;
        bool m_Quitting;
        Vector3? m_MyBallBefore;
        Vector3? m_OtherBallBefore;

        void Awake()
        {
            otherBall = null;
            pickupSeen = null;
            pickupCame = false;
            string[] arguments = Environment.GetCommandLineArgs();
            int server = Array.IndexOf(arguments, "-server");
            int connect = Array.IndexOf(arguments, "-connect");
            if (server >= 0)
                Serve(server + 1 < arguments.Length && !arguments[server + 1].StartsWith("-") ? arguments[server + 1] : "");
            else if (connect >= 0)
                Join(connect + 1 < arguments.Length ? arguments[connect + 1] : "");
        }

        void Serve(string portText)
        {
            int port = defaultPort;
            if (portText != "" && (!int.TryParse(portText, out port) || port <= 0 || port > 65535))
            {
                Debug.LogError("Demo: \"" + portText + "\" is no port; the demo plays alone");
                return;
            }
            NetworkConnectionError error = Network.InitializeServer(1, port, false);
            if (error != NetworkConnectionError.NoError)
            {
                Debug.LogError("Demo: cannot serve on port " + port + ": " + error);
                return;
            }
            m_Serving = true;
            Director.twoPlayers = true;
            m_MyBall = GameObject.Find("Ball").transform;
            Console.WriteLine("Demo: serving two players on port " + port);
        }

        void Join(string address)
        {
            int colon = address.LastIndexOf(':');
            int port = 0;
            if (colon <= 0 || !int.TryParse(address.Substring(colon + 1), out port) || port <= 0 || port > 65535)
            {
                Debug.LogError("Demo: \"" + address + "\" is no HOST:PORT; the demo plays alone");
                return;
            }
            string host = address.Substring(0, colon);
            NetworkConnectionError error = Network.Connect(host, port);
            if (error != NetworkConnectionError.NoError)
            {
                Debug.LogError("Demo: cannot join " + address + ": " + error);
                return;
            }
            m_Joining = true;
            Director.twoPlayers = true;
            // The courtyard's ball is the server's: here it only follows its state.
            GameObject ball = GameObject.Find("Ball");
            ((BallRoller)ball.GetComponent(typeof(BallRoller))).enabled = false;
            ball.rigidbody.isKinematic = true;
            otherBall = ball.transform;
            Console.WriteLine("Demo: joining " + address);
        }

        static string Place(Vector3 at)
        {
            CultureInfo invariant = CultureInfo.InvariantCulture;
            return at.x.ToString("0.00", invariant) + ", " + at.y.ToString("0.00", invariant) + ", " +
                   at.z.ToString("0.00", invariant);
        }

        public static void Report(string text, Vector3 at)
        {
            Console.WriteLine("Demo: " + text + " " + Place(at));
        }

        void Update()
        {
            if (pickupCame && pickupSeen == null && !m_PickupGone)
            {
                m_PickupGone = true;
                Console.WriteLine("Demo: the pickup is gone");
            }
            if (m_Serving)
                WatchThePickup();
            else if (m_Joining)
                LeaveWhenDone();
            // Nobody waits for ever in batch mode.
            if (Time.realtimeSinceStartup > kWaitSeconds && (m_Joining || m_Serving && Network.connections.Length == 0))
            {
                Console.WriteLine("Demo: " + (m_Serving ? "nobody joined" : "the game did not end") + " within " +
                                  kWaitSeconds + " seconds");
                Quit();
            }
        }

        // A ball takes the pickup when it passed within reach of it since the
        // last frame: the other ball's state comes a few times a second, and
        // between two states it may have rolled far.
        void WatchThePickup()
        {
            if (m_Pickup == null)
                return;
            Vector3 at = m_Pickup.transform.position;
            bool mine = Passes(m_MyBall, ref m_MyBallBefore, at);
            bool others = Passes(otherBall, ref m_OtherBallBefore, at);
            if (!mine && !others)
                return;
            Report((mine ? "my" : "the other player's") + " ball takes the pickup at", at);
            Network.Destroy(m_Pickup);
            m_Pickup = null;
            // The round is over: the ball stops, so its last state reaches the visitor before it leaves.
            m_MyBall.rigidbody.isKinematic = true;
        }

        static bool Passes(Transform ball, ref Vector3? before, Vector3 at)
        {
            if (ball == null)
                return false;
            Vector3 from = before ?? ball.position;
            Vector3 to = ball.position;
            before = to;
            Vector3 path = to - from;
            float along = path.sqrMagnitude > 0 ? Mathf.Clamp01(Vector3.Dot(at - from, path) / path.sqrMagnitude) : 0;
            return Vector3.Distance(from + path * along, at) < kReach;
        }

        // The visitor leaves once it heard the server and saw the pickup go,
        // its ball stopped for a moment first so that its last state arrives.
        void LeaveWhenDone()
        {
            if (m_LeaveAt < 0)
            {
                if (!m_ChatHeard || !m_PickupGone || m_MyBall == null)
                    return;
                m_MyBall.rigidbody.isKinematic = true;
                m_LeaveAt = Time.realtimeSinceStartup + kLeaveSeconds;
            }
            if (Time.realtimeSinceStartup < m_LeaveAt)
                return;
            Report("leaving; my ball is at", m_MyBall.position);
            if (otherBall != null)
                Report("the other player's ball is at", otherBall.position);
            Quit();
        }

        void Quit()
        {
            m_Quitting = true;
            if (Network.peerType != NetworkPeerType.Disconnected)
                Network.Disconnect();
            Application.Quit();
        }

        void OnServerInitialized()
        {
            Console.WriteLine("Demo: the server is up");
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            Console.WriteLine("Demo: player " + player + " joins");
            networkView.RPC("Chat", player, serverChat);
            m_Pickup = (GameObject)Network.Instantiate(pickup, pickupPlace, Quaternion.identity, 0);
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            Report("player " + player + " leaves; my ball is at", m_MyBall.position);
            if (otherBall != null)
                Report("the other player's ball was last at", otherBall.position);
            Quit();
        }

        void OnConnectedToServer()
        {
            Console.WriteLine("Demo: joined as player " + Network.player);
            networkView.RPC("Chat", RPCMode.Server, visitorChat);
            GameObject ball = (GameObject)Network.Instantiate(visitorBall, visitorStart, Quaternion.identity, 0);
            ball.rigidbody.AddForce(visitorPush, ForceMode.VelocityChange);
            m_MyBall = ball.transform;
        }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            Console.WriteLine("Demo: cannot join: " + error);
            Application.Quit();
        }

        void OnDisconnectedFromServer(NetworkDisconnection reason)
        {
            if (m_Quitting)
                return;
            Console.WriteLine("Demo: disconnected: " + reason);
            Application.Quit();
        }

        const int kLongestChat = 200;

        // The other player's line goes to the log on one line of its own, cut
        // to a length, whatever it sent.
        [RPC]
        void Chat(string line, NetworkMessageInfo info)
        {
            char[] shown = (line.Length > kLongestChat ? line.Substring(0, kLongestChat) : line).ToCharArray();
            for (int i = 0; i < shown.Length; ++i)
                if (char.IsControl(shown[i]))
                    shown[i] = ' ';
            Console.WriteLine("Demo: player " + info.sender + " says \"" + new string(shown) + "\"");
            m_ChatHeard = true;
        }
    }

    // A player's ball that came over the network: the other player's copy
    // only follows its owner's state.
    public class NetworkBall : MonoBehaviour
    {
        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            if (networkView.isMine)
                return;
            ((BallRoller)GetComponent(typeof(BallRoller))).enabled = false;
            rigidbody.isKinematic = true;
            TwoPlayers.otherBall = transform;
            TwoPlayers.Report("the other player's ball arrives at", transform.position);
        }
    }

    // The pickup, made by the server on both sides.
    public class Pickup : MonoBehaviour
    {
        void OnNetworkInstantiate(NetworkMessageInfo info)
        {
            TwoPlayers.pickupSeen = gameObject;
            TwoPlayers.pickupCame = true;
            TwoPlayers.Report("a pickup appears at", transform.position);
        }
    }
}
