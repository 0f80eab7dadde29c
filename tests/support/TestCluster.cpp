/*
 * Runs one Redis server and a number of Node.js processes, each told the Redis port on its command
 * line, so Redis has to be up first. Ports and processes sit in two vectors under the same node
 * index, which lets a single node be killed and started again.
 */
#include "support/TestCluster.h"

#include "support/TestBroker.h"

#include <QFile>
#include <QStringList>

#include <csignal>

namespace nimbrel::testing {

// A port of 0 means not chosen yet; no process runs before Start.
TestCluster::TestCluster(QString folder, int nodes)
    : m_folder(std::move(folder)), m_ports(static_cast<std::size_t>(nodes), 0), m_nodes(static_cast<std::size_t>(nodes))
{}

TestCluster::~TestCluster() { Stop(); }

bool TestCluster::Start(QString* error)
{
    // Checked first, so that a missing install is reported as such and not as a node that fails to
    // start.
    if (!QFile::exists(QStringLiteral(NIMBREL_CLUSTER_DIR "/node_modules/aedes"))) {
        *error = QStringLiteral("aedes is not installed: run scripts/setup.sh (npm ci in " NIMBREL_CLUSTER_DIR ")");
        return false;
    }
    if ((m_redisPort = FreeLoopbackPort()) == 0) {
        *error = QStringLiteral("no free loopback port");
        return false;
    }
    // Nothing written to disk: the cluster's state lives as long as the test.
    m_redis = StartServer(QStringLiteral("redis-server"),
                          {"--port", QString::number(m_redisPort), "--bind", "127.0.0.1", "--save", "", "--appendonly",
                           "no", "--dir", m_folder},
                          m_redisPort, error);
    if (!m_redis)
        return false;
    // The first failure ends the loop; processes already started run on until Stop.
    for (int n = 0; n < static_cast<int>(m_nodes.size()); ++n)
        if (!StartNode(n, error))
            return false;
    return true;
}

bool TestCluster::StartNode(int node, QString* error)
{
    // A reference into the vector, so the chosen port is kept and a restarted node returns at its
    // old address. at() throws on a bad index.
    int& port = m_ports.at(static_cast<std::size_t>(node));
    if (port == 0 && (port = FreeLoopbackPort()) == 0) {
        *error = QStringLiteral("no free loopback port");
        return false;
    }
    m_nodes.at(static_cast<std::size_t>(node)) =
        StartServer(QStringLiteral("node"),
                    {QStringLiteral(NIMBREL_CLUSTER_DIR "/node.js"), QString::number(port),
                     QString::number(m_redisPort), QStringLiteral("node-%1").arg(node)},
                    port, error);
    return m_nodes.at(static_cast<std::size_t>(node)) != nullptr;
}

void TestCluster::KillNode(int node)
{
    QProcess* p = m_nodes.at(static_cast<std::size_t>(node)).get();
    if (!p || p->state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
    // Once this returns, StartNode can reuse the port.
    p->waitForFinished(5000);
}

void TestCluster::Stop()
{
    // Nodes end before Redis, so none is left running without it.
    for (auto& node : m_nodes)
        EndServer(node.get());
    EndServer(m_redis.get());
}

QString TestCluster::Addresses(const std::vector<int>& nodes) const
{
    QStringList out;
    for (int n : nodes)
        out << QStringLiteral("127.0.0.1:%1").arg(Port(n));
    return out.join(QStringLiteral(", "));
}

} // namespace nimbrel::testing
