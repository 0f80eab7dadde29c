# The hospital gateway's part of the install (component "gateway", the
# package nimbrel-gateway):
#
#   bin/nimbrel-gateway                              the program
#   lib/systemd/system/nimbrel-gateway.service       a system service with a user of its own
#   share/doc/nimbrel-gateway/                       copyright, changelog, README, the gateway's
#                                                    and the ward protocol's documents,
#                                                    examples/gateway.conf
set(gateway_docdir ${CMAKE_INSTALL_DATADIR}/doc/nimbrel-gateway)

install(TARGETS nimbrel-gateway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gateway)
configure_file(nimbrel-gateway.service.in nimbrel-gateway.service.prefix @ONLY)
nimbrel_install_for_prefix(${CMAKE_CURRENT_BINARY_DIR}/nimbrel-gateway.service.prefix
  lib/systemd/system/nimbrel-gateway.service gateway)
install(FILES gateway.conf.example DESTINATION ${gateway_docdir}/examples RENAME gateway.conf COMPONENT gateway)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${gateway_docdir} COMPONENT gateway)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/hospital-gateway.md
  ${CMAKE_SOURCE_DIR}/docs/ward-protocol.md DESTINATION ${gateway_docdir} COMPONENT gateway)
