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
# known only when installing (--prefix): each is made from its template
# straight into the destination (and listed in the install manifest), so
# that installing writes nothing into the build folder. The autostart entry
# goes to /etc/xdg/autostart for the prefix /usr, else to
# PREFIX/etc/xdg/autostart (which no session reads: ./zeph install copies it
# into the installing user's autostart folder, cmake/user_autostart.sh).
set(desktop_src ${PROJECT_SOURCE_DIR}/data/desktop)
set(entries zephyrholms zephyrholms-tessel zephyrholms-caromix zephyrholms-orbello zephyrholms-options)
if(TARGET VrnServices)
  list(APPEND entries VrnServices)
endif()
install(CODE "
  set(ZEPH_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(autostart /etc/xdg/autostart)
  else()
    set(autostart \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
  endif()
  foreach(e ${entries})
    if(e STREQUAL \"VrnServices\")
      set(out \"\$ENV{DESTDIR}\${autostart}/\${e}.desktop\")
    else()
      set(out \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/\${e}.desktop\")
    endif()
    message(STATUS \"Installing: \${out}\")
    configure_file(\"${desktop_src}/\${e}.desktop.in\" \"\${out}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${out}\")
  endforeach()
")
