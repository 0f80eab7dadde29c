#pragma once
// A clustered MQTT broker for the ward's tests: aedes nodes (tools/cluster,
// installed by `npm ci` in scripts/setup.sh) sharing one Redis for their
// sessions, retained messages, wills and the messages passed between nodes.
// Redis and every node on free loopback ports, in a folder of the test's,
// each ended by its process id.
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace nimbrel::testing {

class TestCluster {
public:
    TestCluster(QString folder, int nodes);
    ~TestCluster();
    TestCluster(const TestCluster&) = delete;
    TestCluster& operator=(const TestCluster&) = delete;

    // Redis, then every node; returns once each accepts connections (bounded).
    bool Start(QString* error);
    // One node again after a kill, on its own port.
    bool StartNode(int node, QString* error);
    void KillNode(int node); // SIGKILL, by pid: the node dies without a word to the others
    void Stop();

    int Port(int node) const { return m_ports.at(static_cast<std::size_t>(node)); }
    // "127.0.0.1:PORT" of the nodes, in this order, comma-separated, as ward.conf takes them.
    QString Addresses(const std::vector<int>& nodes) const;

private:
    QString m_folder;
    int m_redisPort = 0;
    std::unique_ptr<QProcess> m_redis;
    std::vector<int> m_ports;
    std::vector<std::unique_ptr<QProcess>> m_nodes;
};

} // namespace nimbrel::testing
