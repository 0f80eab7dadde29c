#pragma once
// Why a connect failed or a connection was lost, in the words a ward's IT
// staff can act on. The client tells its owner (a notice line for stderr,
// the kind itself for a station's screen); a kind retrying cannot mend is
// said once and retried slowly.
#include <QString>

namespace nimbrel::mqtt {

enum class LinkProblem {
    NameNotFound,          // the broker's name has no address
    NameLookupFailed,      // the resolver could not answer (no DNS server reached, ...)
    Refused,               // nothing listens at the address
    Unreachable,           // no route to the broker's network
    NoAnswer,              // the TCP connect or the MQTT handshake got no answer in time
    TlsNoAnswer,           // the TLS handshake got no answer in time
    KeepaliveLost,         // a live connection went silent: the broker stopped answering
    ClosedByBroker,        // the broker (or something between) closed the connection
    CertificateNotTrusted, // the broker's certificate is not signed by `ca`, or not for its name
    TlsFailed,             // any other TLS failure, e.g. the broker refused our certificate
    LoginRefused,          // the broker refused the user name or password
    NotAuthorised,         // the broker refused this client
    BrokerRefused,         // the broker refused for another reason (protocol, client id, busy)
    Other,
};

// What the library reported, gathered on the network thread.
struct LinkFailure {
    int rc = 0;               // the library's result (a MOSQ_ERR_ value)
    int osError = 0;          // errno with MOSQ_ERR_ERRNO; the resolver's code with MOSQ_ERR_EAI
    int connack = 0;          // the broker's refusal code, 0 when it did not refuse
    bool handshaking = false; // before the broker's answer to CONNECT
    bool tls = false;
    QString tlsError; // the library's last TLS error line, if any
};

struct LinkDiagnosis {
    LinkProblem problem = LinkProblem::Other;
    QString words; // for a notice: the cause, and a detail where it helps
};

LinkDiagnosis Diagnose(const LinkFailure& failure);

// True for causes that come from the configuration or the broker's accounts,
// which trying again a second later cannot mend.
bool IsLasting(LinkProblem problem);

} // namespace nimbrel::mqtt
