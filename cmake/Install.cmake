# Installation: `cmake --install <build> --prefix P` puts
#   the programs in P/bin, the screen-saver service library in
#   P/lib/zephyrholms, the data (packages, clock skins, help) in
#   P/share/zephyrholms, the desktop entries in P/share/applications, the
#   icons in P/share/icons/hicolor and the services host's autostart entry in
#   the autostart folder of the prefix's configuration (P/etc/xdg/autostart;
#   /etc/xdg/autostart for the prefix /usr).
# An installed program finds its data and its sibling programs beside its own
# file (framework/core/data_seed.h); nothing is configured for the prefix, so
# the suite may be installed anywhere and moved afterwards.
include(GNUInstallDirs)

install(TARGETS zephyrholms tessel caromix orbello VrnZephyrholmsConfig RUNTIME DESTINATION bin)
if(TARGET VrnServices)
  install(TARGETS VrnServices RUNTIME DESTINATION bin)
endif()
if(TARGET VrnZPH)
  install(TARGETS VrnZPH LIBRARY DESTINATION lib/zephyrholms RUNTIME DESTINATION lib/zephyrholms)
endif()
# The data folder of the build is also the data subdirectory's build folder:
# only the packages, their list, the skins and the help page are data.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION share/zephyrholms
        FILES_MATCHING PATTERN "*.pak" PATTERN "packages.lst" PATTERN "*.htm" PATTERN "Time_*"
        PATTERN "CMakeFiles" EXCLUDE PATTERN "work" EXCLUDE)
foreach(size 48 128 256)
  install(DIRECTORY ${ZEPH_ICON_DIR}/${size}x${size}/ DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The desktop entries name the programs by their installed path, which is
# known only when installing (--prefix).
set(desktop_src ${PROJECT_SOURCE_DIR}/data/desktop)
set(entries zephyrholms zephyrholms-tessel zephyrholms-caromix zephyrholms-orbello zephyrholms-options)
install(CODE "
  set(ZEPH_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  foreach(e ${entries})
    configure_file(\"${desktop_src}/\${e}.desktop.in\" \"${CMAKE_BINARY_DIR}/desktop/\${e}.desktop\" @ONLY)
  endforeach()
")
foreach(e ${entries})
  install(FILES ${CMAKE_BINARY_DIR}/desktop/${e}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
if(TARGET VrnServices)
  install(CODE "
    set(ZEPH_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
    configure_file(\"${desktop_src}/VrnServices.desktop.in\" \"${CMAKE_BINARY_DIR}/desktop/VrnServices.desktop\" @ONLY)
  ")
  install(FILES ${CMAKE_BINARY_DIR}/desktop/VrnServices.desktop DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart)
endif()
