/*
 * Turns the raw codes of one failed connection into a kind of problem and a sentence to show.
 * Diagnose() goes from the most telling evidence to the least: the broker's own refusal, then the
 * TLS library's text, then the client library's code, which may lead on to a lookup or system
 * error.
 */
#include "backends/mqtt/LinkProblem.h"

#include "res/Texts.h"

#include <mosquitto.h>

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace nimbrel::mqtt {

namespace {
// MQTT 3.1.1 CONNACK return codes.
constexpr int kConnackBadLogin = 4;
constexpr int kConnackNotAuthorised = 5;

LinkDiagnosis Said(LinkProblem problem, const QString& words) { return {problem, words}; }

// Codes other than 4 and 5, such as 3 for an unavailable server, share one kind and carry the
// library's wording.
LinkDiagnosis FromConnack(int connack)
{
    if (connack == kConnackBadLogin)
        return Said(LinkProblem::LoginRefused, text::LinkLoginRefused());
    if (connack == kConnackNotAuthorised)
        return Said(LinkProblem::NotAuthorised, text::LinkNotAuthorised());
    return Said(LinkProblem::BrokerRefused,
                text::LinkBrokerRefused().arg(QString::fromUtf8(mosquitto_connack_string(connack))));
}

LinkDiagnosis FromLookup(int code)
{
    if (code == EAI_NONAME || code == EAI_NODATA || code == EAI_ADDRFAMILY)
        return Said(LinkProblem::NameNotFound, text::LinkNameNotFound());
    // EAI_SYSTEM only says that the cause is in errno, so its text comes from there.
    const QString detail =
        code == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromLocal8Bit(gai_strerror(code));
    return Said(LinkProblem::NameLookupFailed, text::LinkNameLookupFailed().arg(detail));
}

LinkDiagnosis FromErrno(int error, bool handshaking, bool tls)
{
    switch (error) {
    case ECONNREFUSED:
        return Said(LinkProblem::Refused, text::LinkRefused());
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
        return Said(LinkProblem::Unreachable, text::LinkUnreachable());
    case ETIMEDOUT:
        // The same timeout means different things: during a TLS handshake it is TlsNoAnswer,
        // otherwise NoAnswer.
        return Said(tls && handshaking ? LinkProblem::TlsNoAnswer : LinkProblem::NoAnswer,
                    tls && handshaking ? text::LinkTlsNoAnswer() : text::LinkNoAnswer());
    case ECONNRESET:
    case EPIPE:
        return Said(LinkProblem::ClosedByBroker, text::LinkClosed());
    default:
        return Said(LinkProblem::Other, QString::fromLocal8Bit(std::strerror(error)));
    }
}

LinkDiagnosis FromTls(const QString& error)
{
    // The failed check is recognised by the wording of the error text, so this depends on the TLS
    // library keeping that phrase.
    if (error.contains(QLatin1String("certificate verify failed")))
        return Said(LinkProblem::CertificateNotTrusted, text::LinkCertificateNotTrusted());
    return Said(LinkProblem::TlsFailed, text::LinkTlsFailed().arg(error.isEmpty() ? QStringLiteral("-") : error));
}
} // namespace

LinkDiagnosis Diagnose(const LinkFailure& f)
{
    // Zero is the code for an accepted connection, so only higher values are refusals.
    if (f.connack > 0)
        return FromConnack(f.connack);
    // The text counts only with these four codes. A lost connection with "certificate verify
    // failed" becomes CertificateNotTrusted, not ClosedByBroker, while a keepalive timeout ignores
    // the text.
    if (!f.tlsError.isEmpty() && (f.rc == MOSQ_ERR_TLS || f.rc == MOSQ_ERR_TLS_HANDSHAKE ||
                                  f.rc == MOSQ_ERR_CONN_LOST || f.rc == MOSQ_ERR_ERRNO))
        return FromTls(f.tlsError);
    switch (f.rc) {
    case MOSQ_ERR_EAI:
        // What osError holds depends on rc: a getaddrinfo code here, an errno value in the next
        // case.
        return FromLookup(f.osError);
    case MOSQ_ERR_ERRNO:
        return FromErrno(f.osError, f.handshaking, f.tls);
    case MOSQ_ERR_KEEPALIVE:
    case MOSQ_ERR_TIMEOUT:
        // Before the broker's answer the library's keepalive timer is the
        // handshake's deadline too: silence there is a connect that timed out.
        if (f.handshaking)
            return Said(f.tls ? LinkProblem::TlsNoAnswer : LinkProblem::NoAnswer,
                        f.tls ? text::LinkTlsNoAnswer() : text::LinkNoAnswer());
        return Said(LinkProblem::KeepaliveLost, text::LinkKeepaliveLost());
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return Said(LinkProblem::ClosedByBroker, text::LinkClosed());
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return FromTls(f.tlsError);
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_MALFORMED_PACKET:
        return Said(LinkProblem::Other, text::LinkNotMqtt());
    default:
        return Said(LinkProblem::Other, QString::fromUtf8(mosquitto_strerror(f.rc)));
    }
}

// True for the three problems that trying again does not cure by itself; the rest, a refused
// connection or an unknown name among them, count as passing.
bool IsLasting(LinkProblem problem)
{
    return problem == LinkProblem::CertificateNotTrusted || problem == LinkProblem::LoginRefused ||
           problem == LinkProblem::NotAuthorised;
}

} // namespace nimbrel::mqtt
