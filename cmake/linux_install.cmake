# Installing on Linux and other POSIX systems, and the Debian package.
#   cmake --install build/default --prefix DIR
# puts the programs in DIR/bin, their manual pages in DIR/share/man/man1,
# the README with the docs in DIR/share/doc/voruvezirud, and the nightly
# send: its systemd units in DIR/lib/systemd/system, the script they run in
# DIR/lib/voruvezirud, their account and folders in DIR/lib/sysusers.d and
# DIR/lib/tmpfiles.d, and its settings in DIR/etc/voruvezirud;
#   cpack -G DEB        (in the build folder)
# makes voruvezirud_VERSION_ARCH.deb of the same files under /usr, but for
# the settings, in /etc/voruvezirud.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

install(TARGETS voruvezirud voruvezirud-export
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages and the changelog compressed, and the same bytes
# from the same sources: gzip -n leaves out the name and time.
find_program(GZIP gzip REQUIRED)
function(add_gzipped output input)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9 -n -c ${input} > ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

# The manual pages, from their scdoc sources in docs/. Without scdoc they
# are left out, and the package test fails. Names that readers copy
# (VORUVEZIRUD_FHIR_TOKEN, --ca-file, bundle-000001.json) must not break
# across lines: after scdoc's .TH line, groff is told neither to hyphenate
# (.nh) nor to break a line after a hyphen (.cflags 0 -).
find_program(SCDOC scdoc)
find_program(SED sed REQUIRED)
set(man_pages voruvezirud.1 voruvezirud-export.1)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
set(VORUVEZIRUD_MAN_PAGES)
if(SCDOC)
  foreach(page IN LISTS man_pages)
    set(source ${PROJECT_SOURCE_DIR}/docs/${page}.scd)
    set(roff ${PROJECT_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${roff}
      COMMAND ${SCDOC} < ${source} > ${roff}.scdoc
      COMMAND ${SED} -e "/^\\.TH /a .nh" -e "/^\\.TH /a .cflags 0 -"
              ${roff}.scdoc > ${roff}
      DEPENDS ${source}
      VERBATIM)
    add_gzipped(${roff}.gz ${roff})
    list(APPEND VORUVEZIRUD_MAN_PAGES ${roff}.gz)
  endforeach()
  install(FILES ${VORUVEZIRUD_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "scdoc not found: the manual pages are not built")
endif()

add_gzipped(${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(docs ALL DEPENDS ${VORUVEZIRUD_MAN_PAGES} ${PROJECT_BINARY_DIR}/changelog.gz)

install(FILES README.md packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Only what a user reads: the guides the README links for them, and its
# picture of the page; not the developers' guide, the page's design notes or
# their screenshots.
install(FILES docs/interviewing.md docs/exporting.md docs/fhir.md
              docs/sample-page.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The nightly send as a systemd service and timer, installed where systemd
# finds a package's units and left disabled: the administrator enables the
# timer once the send is set up. systemd reads them from PREFIX/lib, not
# from the multiarch library folder; the script that the service runs is
# the package's own, in PREFIX/lib/voruvezirud.
install(FILES packaging/nightly/voruvezirud-send.service
              packaging/nightly/voruvezirud-send.timer
        DESTINATION lib/systemd/system)
install(PROGRAMS packaging/nightly/send-nightly DESTINATION lib/voruvezirud)
# The send's settings, a conffile of the package: in /etc for a package
# under /usr, as Debian's are, and in PREFIX/etc elsewhere. The choice is
# made when installing, where CPack's prefix is known.
install(CODE "set(voruvezirud_send_conf \"${PROJECT_SOURCE_DIR}/packaging/nightly/send.conf\")")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(voruvezirud_etc /etc)
  else()
    set(voruvezirud_etc "${CMAKE_INSTALL_PREFIX}/etc")
  endif()
  file(INSTALL DESTINATION "${voruvezirud_etc}/voruvezirud" TYPE FILE
       FILES "${voruvezirud_send_conf}")
]])
# What the service needs: its account and group (systemd-sysusers) and its
# folders, the interviewers' shared report folder among them
# (systemd-tmpfiles), from PREFIX/lib as well.
install(FILES packaging/debian/voruvezirud.sysusers
        DESTINATION lib/sysusers.d RENAME voruvezirud.conf)
install(FILES packaging/debian/voruvezirud.tmpfiles
        DESTINATION lib/tmpfiles.d RENAME voruvezirud.conf)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME voruvezirud)
set(CPACK_PACKAGE_VENDOR "The voruvezirud developers")
set(CPACK_PACKAGE_CONTACT "The voruvezirud developers <voruvezirud@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console screening questionnaire for alcohol use disorder")
set(CPACK_PACKAGE_DESCRIPTION
    "An interviewer screens a client against the eleven DSM-5 criteria of
alcohol use disorder at the console; every assessment is appended to a
report file. voruvezirud-export reads the report file back, names damaged
reports, and writes the reports as a table, CSV, an HL7 FHIR R4 Bundle or
an HTML page.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries that the programs link, as dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The postinst makes the account and the folders at once, with
# systemd-sysusers and systemd-tmpfiles, of systemd or standing alone (a
# system without systemd has both only from these packages); it starts
# nothing. chattr and lsattr (e2fsprogs) lift the report file's append-only
# attribute, for a rotation as the guide says and for a purge.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "systemd | systemd-standalone-sysusers, systemd | systemd-standalone-tmpfiles, e2fsprogs")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
