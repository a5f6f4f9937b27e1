# make install (cmake --install; PREFIX and DESTDIR honoured) and make deb.
# Installing builds nothing: the Makefile builds the program first (and with
# it the compressed manual pages and changelog).

# The package version, from the version text that the program prints:
# "/16 0.8beta13" is the beta 13 of 0.8, "0.8~beta13" in Debian's terms, so
# that the 0.8 release sorts after it. The manual pages' footers say the same
# ("Kelvane 0.8~beta13"); a test compares them.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/context/run_options.h kv_version_line
     REGEX "kVersion = \"")
if(NOT kv_version_line MATCHES "kVersion = \"/[0-9]+ ([0-9.]+)([a-z]*)([0-9]*)\"")
  message(FATAL_ERROR "No version text in src/context/run_options.h: ${kv_version_line}")
endif()
if(CMAKE_MATCH_2)
  set(KV_PACKAGE_VERSION "${CMAKE_MATCH_1}~${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
else()
  set(KV_PACKAGE_VERSION "${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
endif()

# Debian wants manual pages and the changelog compressed: gzip -n keeps the
# bytes the same from one build to the next.
set(kv_gz_dir ${CMAKE_BINARY_DIR}/gz)
set(kv_gz_files)
foreach(source docs/kelvane.1 docs/kelvane.cfg.5 cmake/debian/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${kv_gz_dir}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kv_gz_dir}
    COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/${source} > ${kv_gz_dir}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND kv_gz_files ${kv_gz_dir}/${name}.gz)
endforeach()
add_custom_target(kv_gz ALL DEPENDS ${kv_gz_files})
add_dependencies(kelvane kv_gz)

set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(GNUInstallDirs)
set(KV_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvane)
install(TARGETS kelvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped program (cmake --install --strip, and the package) loses the
# sections that only the build needs, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelvane\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${kv_gz_dir}/kelvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kv_gz_dir}/kelvane.cfg.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES docs/reliability.md docs/performance.md docs/setup.md cmake/debian/copyright
              ${kv_gz_dir}/changelog.gz
        DESTINATION ${KV_DOCDIR})
install(FILES examples/node/kelvane.cfg examples/node/HUBAREAS.LST DESTINATION ${KV_DOCDIR}/examples)
install(DIRECTORY examples/node/inbound examples/systemd examples/cron examples/binkd
                  examples/logrotate
        DESTINATION ${KV_DOCDIR}/examples USE_SOURCE_PERMISSIONS)
# The log rotation of the sample node goes where logrotate reads it when the
# program goes to /usr (the package, make install PREFIX=/usr); below
# another prefix it stays an example, since logrotate would not see it.
# (file(INSTALL) puts DESTDIR in front of the directory itself.)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(INSTALL \"${CMAKE_SOURCE_DIR}/examples/logrotate/kelvane\"
         DESTINATION \"/etc/logrotate.d\" FILE_PERMISSIONS OWNER_READ OWNER_WRITE
         GROUP_READ WORLD_READ)
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${KV_PACKAGE_VERSION})
# The project has no mail host of its own: .invalid is a name that can never
# be one (RFC 2606), which lintian accepts, unlike localhost.
set(CPACK_PACKAGE_CONTACT "Kelvane developers <kelvane@kelvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet file-echo processor (TIC files, FileFix, announcements)")
set(CPACK_PACKAGE_DESCRIPTION
"Kelvane processes the file echoes of a FidoNet-technology node. It reads
the TIC files that the mailer (binkd, say) left in the inbound, checks them,
stores the files in their areas and files.bbs, forwards them with new TICs
to the other links of each area, and announces new files in message areas.
Links manage their subscriptions by netmail (FileFix).

It also hatches new files, packs queued files into archives for links that
want them and runs a daily maintenance. Everything is set in one text file,
kelvane.cfg. The package holds the sample configuration of a node with
examples of binkd, crashmail, cron, systemd and logrotate files for it.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
