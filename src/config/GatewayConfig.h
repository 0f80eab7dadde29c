#pragma once
// The gateway's configuration, gateway.conf: the ward's broker keys of
// ward.conf in a group [gateway] (a password in a file others may read is
// refused, as everywhere), the gateway's own keys beside them, and one group
// per receiver of HL7:
//
//   [gateway]
//   broker = ward-broker.example       as in station.conf; a read-only login
//   ward = 4west
//   username = gateway-4west
//   password = ...
//   name = NIMBREL-4WEST               MSH-3 and the gateway's topic (letters, digits, - and _)
//   facility = NORTH                   MSH-4 and PV1-3.4
//   point_of_care = 4WEST              PV1-3.1 (the ward's name by default)
//   queue = /var/lib/nimbrel-gateway/queue.sqlite   the on-disk queue (by default in the service's
//                                      $STATE_DIRECTORY, else beside this file)
//   patients = patients.conf           beds and patients where there is no ADT feed
//   adt = 0.0.0.0:2575                 the ADT listener (MLLP), and who may speak to it:
//   adt_allow = 10.1.2.3, 10.1.2.4     the ADT feed's addresses (required with adt)
//   chart_interval_s = 60   continue_s = 30   heartbeat_s = 60
//   retry_s = 1   retry_max_s = 60   ack_timeout_s = 10
//   queue_alarm_messages = 100   queue_alarm_age_s = 300
//
//   [endpoint.emr]
//   host = emr.hospital.example
//   port = 2575
//   send = pcd-01                      pcd-01, pcd-04 or both, separated by commas
//   application = EMR   facility = HOSP   MSH-5 and MSH-6
//   ca = hospital-ca.crt               TLS, with the CA that signed the receiver's certificate
//   cert = gateway.crt   key = gateway.key   a client certificate, where the receiver asks for one
#include "config/WardConfig.h"

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace nimbrel::config {

struct GatewayEndpoint {
    QString name;
    QString host;
    int port = 0;
    bool pcd01 = false;
    bool pcd04 = false;
    QString application;
    QString facility;
    QString caFile; // TLS when set
    QString certFile;
    QString keyFile;
};

struct GatewayConfig {
    WardConfig ward;
    QString name;
    QString facility;
    QString pointOfCare;
    QString queuePath;
    QString patientsFile;
    std::optional<QHostAddress> adtAddress;
    int adtPort = 0;
    QList<QHostAddress> adtAllow;
    int chartIntervalS = 60;
    int continueS = 30;
    int heartbeatS = 60;
    int retryS = 1;
    int retryMaxS = 60;
    int ackTimeoutS = 10;
    int queueAlarmMessages = 100;
    int queueAlarmAgeS = 300;
    std::vector<GatewayEndpoint> endpoints;
};

struct GatewayConfigRead {
    std::optional<GatewayConfig> config;
    QString error; // one line, ready for stderr; never holds a secret
};

// NIMBREL_GATEWAY_CONF when set, else $XDG_CONFIG_HOME/nimbrel/gateway.conf.
QString GatewayConfigPath();

GatewayConfigRead ReadGatewayConfig(const QString& path);

} // namespace nimbrel::config
