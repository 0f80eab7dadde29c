# The ward station's part of the install (component "station", the package
# nimbrel-station):
#
#   bin/nimbrel-station                                   the program
#   share/nimbrel-station/{alarm,technical,low}.wav           its sounds, found relative to the program
#   share/applications/<station id>.desktop               the desktop entry
#   share/metainfo/<station id>.metainfo.xml              AppStream metadata
#   share/icons/hicolor/<N>x<N>/apps/nimbrel-station.png  the icon, and scalable/ as SVG
#   share/man/man1/nimbrel-station.1.gz                   the manual page
#   lib/systemd/user/nimbrel-station.service              a user service for the nurses' desk
#   bin/nimbrel-ward-setup                                makes a ward's CA, certificates, logins, ACL and files
#   share/doc/nimbrel-station/                            copyright, changelog, README, the ward protocol,
#                                                         examples/: the kiosk's autostart entry, the broker's
#                                                         conf.d file and ACL, a station.conf
set(station_docdir ${CMAKE_INSTALL_DATADIR}/doc/nimbrel-station)

install(TARGETS nimbrel-station RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT station)
install(PROGRAMS nimbrel-ward-setup DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT station)
install(FILES ${CMAKE_SOURCE_DIR}/docs/mosquitto.conf DESTINATION ${station_docdir}/examples RENAME nimbrel-ward.conf
  COMPONENT station)
install(FILES ${CMAKE_SOURCE_DIR}/docs/mosquitto.acl DESTINATION ${station_docdir}/examples RENAME nimbrel.acl
  COMPONENT station)
install(FILES examples/station.conf DESTINATION ${station_docdir}/examples COMPONENT station)
install(FILES ${CMAKE_SOURCE_DIR}/src/res/alarm.wav ${CMAKE_SOURCE_DIR}/src/res/technical.wav
  ${CMAKE_SOURCE_DIR}/src/res/low.wav
  DESTINATION ${CMAKE_INSTALL_DATADIR}/nimbrel-station COMPONENT station)

configure_file(nimbrel-station.desktop.in nimbrel-station.desktop.prefix @ONLY)
nimbrel_install_for_prefix(${CMAKE_CURRENT_BINARY_DIR}/nimbrel-station.desktop.prefix
  ${CMAKE_INSTALL_DATADIR}/applications/${NIMBREL_STATION_APP_ID}.desktop station)
configure_file(nimbrel-station.service.in nimbrel-station.service.prefix @ONLY)
nimbrel_install_for_prefix(${CMAKE_CURRENT_BINARY_DIR}/nimbrel-station.service.prefix
  ${NIMBREL_USER_UNIT_DIR}/nimbrel-station.service station)
configure_file(nimbrel-station-autostart.desktop.in nimbrel-station-autostart.desktop.prefix @ONLY)
nimbrel_install_for_prefix(${CMAKE_CURRENT_BINARY_DIR}/nimbrel-station-autostart.desktop.prefix
  ${station_docdir}/examples/nimbrel-station-autostart.desktop station)

configure_file(nimbrel-station.metainfo.xml.in ${NIMBREL_STATION_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${NIMBREL_STATION_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT station)

# The same drawing as the bedside's icon, under the station's own name, so
# that each package carries the icon its entry names.
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/nimbrel.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME nimbrel-station.png COMPONENT station)
endforeach()
install(FILES icons/nimbrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME nimbrel-station.svg COMPONENT station)

set(station_man_gz ${CMAKE_CURRENT_BINARY_DIR}/nimbrel-station.1.gz)
add_custom_command(OUTPUT ${station_man_gz}
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/nimbrel-station.1 > ${station_man_gz}
  DEPENDS nimbrel-station.1 VERBATIM)
add_custom_target(nimbrel-station-install-files ALL DEPENDS ${station_man_gz})
install(FILES ${station_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT station)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${station_docdir} COMPONENT station)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/ward-protocol.md
  DESTINATION ${station_docdir} COMPONENT station)
