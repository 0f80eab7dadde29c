/*
 * Picks the station text that explains why the link is down, one text per cause, except that the
 * two kinds of missing answer share one.
 */
#include "station/LinkProblemWords.h"

#include "res/StationTexts.h"

namespace nimbrel::station {

QString LinkProblemWords(mqtt::LinkProblem problem)
{
    using mqtt::LinkProblem;
    // There is no default branch, so a compiler that checks switches over enums can warn when a
    // newly added cause is not handled here.
    switch (problem) {
    case LinkProblem::NameNotFound:
        return station_text::WhyNameNotFound();
    case LinkProblem::NameLookupFailed:
        return station_text::WhyNameLookupFailed();
    case LinkProblem::Refused:
        return station_text::WhyRefused();
    case LinkProblem::Unreachable:
        return station_text::WhyUnreachable();
    case LinkProblem::NoAnswer:
    case LinkProblem::TlsNoAnswer:
        return station_text::WhyNoAnswer();
    case LinkProblem::KeepaliveLost:
        return station_text::WhyKeepaliveLost();
    case LinkProblem::ClosedByBroker:
        return station_text::WhyClosedByBroker();
    case LinkProblem::CertificateNotTrusted:
        return station_text::WhyCertificateNotTrusted();
    case LinkProblem::TlsFailed:
        return station_text::WhyTlsFailed();
    case LinkProblem::LoginRefused:
        return station_text::WhyLoginRefused();
    case LinkProblem::NotAuthorised:
        return station_text::WhyNotAuthorised();
    case LinkProblem::BrokerRefused:
        return station_text::WhyBrokerRefused();
    case LinkProblem::Other:
        break;
    }
    // Reached for Other and for a value outside the enum, so a caller has to be ready for an empty
    // string.
    return {};
}

} // namespace nimbrel::station
