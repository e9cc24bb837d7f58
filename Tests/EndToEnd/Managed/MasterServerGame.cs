using System;
using MivraEngine;

namespace MivraTests
{
    // One end of a game found through a master server: the host serves with
    // NAT punch-through and registers; the client lists the hosts, tests its
    // connection and joins the host by its GUID through the facilitator.
    // "-masterport", "-facilitatorport", "-testerport" and "-port" name the ports.
    public class MasterServerChecks : MonoBehaviour
    {
        const string kGameType = "MivraLoopbackGame";
        public string role = "";
        float m_NextRequest;
        bool m_Joining;
        bool m_TestLogged;
        int m_QuitIn = -1;

        static int Argument(string name)
        {
            string[] args = Environment.GetCommandLineArgs();
            int at = Array.IndexOf(args, name);
            return at >= 0 && at + 1 < args.Length ? int.Parse(args[at + 1]) : 0;
        }

        void Start()
        {
            MasterServer.ipAddress = "127.0.0.1";
            MasterServer.port = Argument("-masterport");
            Network.natFacilitatorIP = "127.0.0.1";
            Network.natFacilitatorPort = Argument("-facilitatorport");
            Debug.Log(role + " master server at " + MasterServer.ipAddress + ":" + MasterServer.port +
                      ", facilitator at " + Network.natFacilitatorIP);
            if (role == "host")
            {
                Debug.Log("host start " + Network.InitializeServer(4, Argument("-port"), true));
                Debug.Log("host guid " + Network.player.guid);
                MasterServer.RegisterHost(kGameType, "Loopback game", "two players and a master server");
                return;
            }
            Network.connectionTesterIP = "127.0.0.1";
            Network.connectionTesterPort = Argument("-testerport");
            Debug.Log("client tester at " + Network.connectionTesterIP + ":" + Network.connectionTesterPort);
            Network.proxyPort = 70000;
            Debug.Log("client proxy port " + Network.proxyPort);
            Network.TestConnectionNAT();
        }

        void Update()
        {
            if (m_QuitIn > 0 && --m_QuitIn == 0)
                Application.Quit();
            if (role == "client" && !m_TestLogged && Network.TestConnection() != ConnectionTesterStatus.Undetermined)
            {
                m_TestLogged = true;
                Debug.Log("client connection test " + Network.TestConnection());
            }
            if (role == "client" && !m_Joining && Time.realtimeSinceStartup > m_NextRequest)
            {
                MasterServer.RequestHostList(kGameType);
                m_NextRequest = Time.realtimeSinceStartup + 0.5f;
            }
        }

        void OnMasterServerEvent(MasterServerEvent masterServerEvent)
        {
            Debug.Log(role + " OnMasterServerEvent " + masterServerEvent);
            if (role != "client" || masterServerEvent != MasterServerEvent.HostReceived || m_Joining)
                return;
            HostData[] hosts = MasterServer.PollHostList();
            foreach (HostData host in hosts)
                Debug.Log("client host nat " + host.useNat + " type " + host.gameType + " name " + host.gameName +
                          " players " + host.connectedPlayers + " of " + host.playerLimit + " ip " +
                          string.Join(",", host.ip) + " port " + host.port + " password " + host.passwordProtected +
                          " comment " + host.comment + " guid " + host.guid);
            m_Joining = true;
            Debug.Log("client connect " + Network.Connect(hosts[0].guid));
        }

        void OnFailedToConnectToMasterServer(NetworkConnectionError error)
        {
            Debug.Log(role + " OnFailedToConnectToMasterServer " + error);
        }

        void OnFailedToConnect(NetworkConnectionError error)
        {
            Debug.Log(role + " OnFailedToConnect " + error);
            Application.Quit();
        }

        void OnPlayerConnected(NetworkPlayer player)
        {
            Debug.Log("host OnPlayerConnected " + player);
        }

        void OnConnectedToServer()
        {
            Debug.Log("client OnConnectedToServer as player " + Network.player);
            Network.Disconnect();
            m_QuitIn = 5;
        }

        void OnPlayerDisconnected(NetworkPlayer player)
        {
            Debug.Log("host OnPlayerDisconnected " + player);
            MasterServer.UnregisterHost();
            Debug.Log("host unregistered");
            m_QuitIn = 5;
        }
    }
}
