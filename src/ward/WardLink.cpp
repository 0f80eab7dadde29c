/*
 * Builds the ward link from the configuration and ties it to the broker client and the panel.
 * Start reads the file, makes the client, publisher and link as one set of parts, connects the
 * client's signals and lets the panel report its handlers. It returns null when the configuration
 * is absent or refused or the client does not start. The destructor detaches the panel before it
 * stops the client with a farewell.
 */
#include "ward/WardLink.h"

#include "backends/mqtt/MqttClient.h"
#include "config/WardConfig.h"
#include "monitor/nimbrelView.h"
#include "platform/QtPanelTimers.h"
#include "protocol/WardProtocol.h"
#include "ward/BedsideLink.h"

#include <QFileInfo>
#include <QPointer>

#include <cstdio>

namespace nimbrel::ward {

namespace {
constexpr int kFarewellWaitMs = 1000;

void PrintNotice(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

class WardLinkParts {
public:
    // In the initialisers `view` is the parameter, so the link gets the panel itself and not the
    // QPointer member.
    WardLinkParts(CnimbrelView& view, const config::WardConfig& config, std::int64_t session)
        : view(&view), client(Options(config, session)), publisher(client),
          link(view, publisher, {config.ward, config.bed, session}, std::make_unique<QtPanelTimers>(),
               BedsideLink::SystemClocks())
    {}

    static mqtt::MqttOptions Options(const config::WardConfig& config, std::int64_t session)
    {
        mqtt::MqttOptions o;
        o.broker = config.broker;
        o.clientId = protocol::BedClientId(config.ward, config.bed);
        o.persistentSession = true;
        o.keepaliveS = protocol::kKeepaliveS;
        // Carries the same session as the link's own messages, so the will can be matched to this
        // run.
        o.will = BedsideLink::Will({config.ward, config.bed, session});
        return o;
    }

    // The order of these members matters: the publisher refers to the client and the link to the
    // publisher, so each is built after what it uses and destroyed before it.
    QPointer<CnimbrelView> view;
    mqtt::MqttClient client;
    ClientPublisher publisher;
    BedsideLink link;
};

std::unique_ptr<WardLink> WardLink::Start(CnimbrelView& view)
{
    const QString path = config::WardConfigPath();
    // Only a missing default file is passed over quietly; with the variable set, the read goes
    // ahead and its error is printed.
    if (qEnvironmentVariableIsEmpty("NIMBREL_WARD_CONF") && !QFileInfo::exists(path))
        return nullptr;
    const config::WardConfigRead read = config::ReadWardConfig(path, config::WardRole::Bedside);
    if (!read.config) {
        PrintNotice(read.error);
        return nullptr;
    }
    auto parts = std::make_unique<WardLinkParts>(view, *read.config, BedsideLink::SystemClocks().utcMs());
    WardLinkParts* p = parts.get();
    std::unique_ptr<WardLink> ward(new WardLink(std::move(parts)));
    // Connected before the client starts, so no early signal is missed.
    connect(&p->client, &mqtt::MqttClient::notice, ward.get(), &PrintNotice);
    connect(&p->client, &mqtt::MqttClient::connected, ward.get(), [p] { p->link.OnConnected(); });
    connect(&p->client, &mqtt::MqttClient::disconnected, ward.get(), [p] { p->link.OnDisconnected(); });
    p->link.SetNoticeSink(&PrintNotice);
    if (!p->client.Start())
        return nullptr;
    // Comes last, so a failed start leaves no observer holding a pointer to parts that are gone.
    view.SetHandlerObserver([p](PanelHandler handler) { p->link.OnHandled(handler); });
    return ward;
}

WardLink::WardLink(std::unique_ptr<WardLinkParts> parts) : m_parts(std::move(parts)) {}

WardLink::~WardLink()
{
    // The observer holds a raw pointer into m_parts and must go first; the QPointer is null if the
    // panel was destroyed earlier.
    if (m_parts->view)
        m_parts->view->SetHandlerObserver({});
    m_parts->client.Stop(m_parts->link.Farewell(), kFarewellWaitMs);
}

} // namespace nimbrel::ward
