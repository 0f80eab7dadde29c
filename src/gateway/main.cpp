// nimbrel-gateway: the ward, read from its broker, charted in the hospital's
// record (IHE PCD-01) and alarmed to its alarm manager (IHE PCD-04), HL7 v2.6
// over MLLP. A headless service: its configuration is gateway.conf.
#include "config/GatewayConfig.h"
#include "gateway/GatewayApp.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    nimbrel::TerminationSignals::InstallHandlers();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("nimbrel-gateway %s\n", NIMBREL_VERSION);
            return 0;
        }
        std::printf("Usage: nimbrel-gateway [--version]\n"
                    "Reads gateway.conf (NIMBREL_GATEWAY_CONF, else $XDG_CONFIG_HOME/nimbrel/gateway.conf).\n");
        return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
    QCoreApplication app(argc, argv);
    const QString path = nimbrel::config::GatewayConfigPath();
    const nimbrel::config::GatewayConfigRead read = nimbrel::config::ReadGatewayConfig(path);
    if (!read.config) {
        std::fprintf(stderr, "%s\n", read.error.toLocal8Bit().constData());
        return 1;
    }
    nimbrel::gateway::GatewayApp gateway(*read.config);
    if (!gateway.Start())
        return 1;
    nimbrel::TerminationSignals termination([](int) { QCoreApplication::quit(); });
    const int status = QCoreApplication::exec();
    gateway.Stop();
    return status;
}
