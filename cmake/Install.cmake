# What `cmake --install` puts where, and the Debian package CPack builds from it.
# The engine folder (PELLAX_INSTALL_ENGINE_DIR) is set before the programs are built: the
# default engine lookup reaches it from the programs' own folder.

# The package is built with the prefix /usr (scripts/package), which puts the configuration
# under /etc; the units name the installed paths.
set(PELLAX_INSTALL_FULL_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(PELLAX_INSTALL_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/pellax)
set(pellax_units ${CMAKE_BINARY_DIR}/dist/systemd)
configure_file(dist/systemd/pellax@.service.in ${pellax_units}/pellax@.service @ONLY)
configure_file(dist/systemd/pellax.service.in ${pellax_units}/pellax.service @ONLY)

install(TARGETS pellax varnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The demo engine; a real engine library dropped into the same folder is found by its name.
install(TARGETS sample LIBRARY DESTINATION ${PELLAX_INSTALL_ENGINE_DIR})
install(FILES ${pellax_units}/pellax@.service DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
install(FILES ${pellax_units}/pellax.service DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
install(FILES dist/pellax.conf.example DESTINATION ${PELLAX_INSTALL_CONFIG_DIR} RENAME example.conf)
install(FILES dist/man/pellax.1 dist/man/varnel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/varnel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pellax)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellax)
set(CPACK_PACKAGE_VENDOR "Norrad")
set(CPACK_PACKAGE_CONTACT "Norrad <support@norrad.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Unattended print spool agent and its connection token encoder")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.norrad.example")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies are the Debian packages of the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The example configuration is the operator's to edit: an upgrade asks before replacing it.
file(WRITE ${CMAKE_BINARY_DIR}/dist/conffiles "${PELLAX_INSTALL_CONFIG_DIR}/example.conf\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/dist/conffiles)
include(CPack)
