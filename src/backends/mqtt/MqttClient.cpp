/*
 * Hands the owner's calls to a shared session whose own thread does the network work. The session
 * gets this object as its owner and posts signals back until Stop detaches it. Stop also drops the
 * session, so later calls do nothing or return false.
 */
#include "backends/mqtt/MqttClient.h"

#include "backends/mqtt/MqttSession.h"
#include "res/Texts.h"

#include <chrono>

namespace nimbrel::mqtt {

MqttClient::MqttClient(MqttOptions options, QObject* parent)
    : QObject(parent), m_session(std::make_shared<MqttSession>(std::move(options), this))
{}

MqttClient::~MqttClient() { Stop(); }

bool MqttClient::Start()
{
    QString problem;
    if (m_session && m_session->Launch(&problem))
        return true;
    emit notice(problem);
    return false;
}

void MqttClient::SetMessageSink(MessageSink sink)
{
    if (m_session)
        m_session->SetMessageSink(std::move(sink));
}

bool MqttClient::IsConnected() const { return m_session && m_session->IsConnected(); }

bool MqttClient::Publish(const MqttMessage& message) { return m_session && m_session->Publish(message); }

void MqttClient::Subscribe(const QByteArray& filter, int qos)
{
    if (m_session)
        m_session->Subscribe(filter, qos);
}

void MqttClient::Stop(const std::optional<MqttMessage>& farewell, int waitMs)
{
    if (!m_session)
        return;
    // A farewell with a wait of 1000 ms gives 1700 ms in all; without one waitMs is ignored and
    // the bound is 700 ms.
    const int boundMs = (farewell ? waitMs : 0) + kStopMarginMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    const bool ended = m_session->StopAndWait(farewell, waitMs, deadline);
    // After this a thread left behind can no longer post to an object that may be about to be
    // destroyed.
    m_session->Detach();
    if (!ended)
        emit notice(text::WardCloseLeftBehind().arg(m_session->Where()));
    m_session.reset(); // a thread left behind holds the session until it ends
}

} // namespace nimbrel::mqtt
