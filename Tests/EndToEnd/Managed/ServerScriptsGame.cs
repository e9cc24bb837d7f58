using System;
using MivraEngine;

namespace MivraTests
{
    // A server whose scripts the engine must stand: an RPC of a string and a
    // byte array that runs at once on the server itself (the tests run the
    // player with a collection before every managed allocation), and a view
    // whose serializer ends the game as the first player's state is sent.
    // "-port N" names the server's port.
    public class ServerScripts : MonoBehaviour
    {
        void Start()
        {
            string[] args = Environment.GetCommandLineArgs();
            int port = int.Parse(args[Array.IndexOf(args, "-port") + 1]);
            Debug.Log("server start " + Network.InitializeServer(4, port, false));
            // Each array fills much of the small nursery the test sets, so
            // collections come while the call's arguments are being made.
            byte[][] arrays = new byte[6][];
            for (int i = 0; i < arrays.Length; ++i)
            {
                arrays[i] = new byte[7000];
                for (int j = 0; j < arrays[i].Length; ++j)
                    arrays[i][j] = (byte)(i + j);
            }
            networkView.RPC("Blob", RPCMode.All, "a string made first", arrays[0], "then another", arrays[1],
                            "and a third", arrays[2], arrays[3], arrays[4], arrays[5], "and a last");
        }

        void Update()
        {
            if (Time.realtimeSinceStartup > 240.0f)
            {
                Debug.Log("server timed out");
                Application.Quit();
            }
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            Debug.Log("server player " + player + " joins");
        }

        [RPC]
        void Blob(string first, byte[] a, string second, byte[] b, string third, byte[] c, byte[] d, byte[] e,
                  byte[] f, string last)
        {
            string sums = "";
            foreach (byte[] array in new byte[][] {a, b, c, d, e, f})
            {
                int sum = 0;
                foreach (byte value in array)
                    sum += value;
                sums += array.Length + ":" + sum + " ";
            }
            Debug.Log("server Blob " + first + "/" + second + "/" + third + "/" + last + "/" + sums);
        }
    }

    public class DisconnectingSerializer : MonoBehaviour
    {
        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            if (!stream.isWriting)
                return;
            int value = 1;
            stream.Serialize(ref value);
            Debug.Log("server serializer disconnects");
            Network.Disconnect();
            Application.Quit();
        }
    }
}
