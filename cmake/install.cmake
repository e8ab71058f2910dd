# cmake --install BUILD_DIR [--prefix DIR], and Debian packages with
# `cpack -G DEB` in a build folder: one component, and one package, per
# program, so that each package depends on what its program links.
#
#   converter  tarnpak             bin/tarnpak, its man page and completion, the docs
#   inspector  tarnpak-inspect     bin/tarnpak-inspect, its man page and completion (libpng)
#   samplegen  tarnpak-samplegen   bin/tarnpak-samplegen and its man page (libjpeg)
#
# What is installed needs nothing from the source or the build tree.
include(GNUInstallDirs)

set(TARNPAK_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# tarnpak_install_program(TARGET COMPONENT): the program, its man page from
# docs/man and, where tools/completion has one, its bash completion.
function(tarnpak_install_program target component)
  if(NOT TARGET ${target})
    return()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(WIN32)
    return()
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${target}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${component})
  if(EXISTS ${PROJECT_SOURCE_DIR}/tools/completion/${target})
    install(FILES ${PROJECT_SOURCE_DIR}/tools/completion/${target} DESTINATION ${TARNPAK_COMPLETION_DIR}
            COMPONENT ${component})
  endif()
  set_property(GLOBAL APPEND PROPERTY TARNPAK_COMPONENTS ${component})
endfunction()

tarnpak_install_program(tarnpak converter)
tarnpak_install_program(tarnpak-inspect inspector)
tarnpak_install_program(tarnpak-samplegen samplegen)

file(GLOB tarnpak_docs ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${tarnpak_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT converter)

# The Debian packages. dpkg-shlibdeps (Debian's dpkg-dev) works out each
# package's Depends from the libraries its program links.
get_property(TARNPAK_COMPONENTS GLOBAL PROPERTY TARNPAK_COMPONENTS)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnpak)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts the game's data tree into two Palm databases")
set(CPACK_PACKAGE_CONTACT "tarnpak developers <tarnpak@example.invalid>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL ${TARNPAK_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_CONVERTER_PACKAGE_NAME tarnpak)
set(CPACK_DEBIAN_INSPECTOR_PACKAGE_NAME tarnpak-inspect)
set(CPACK_DEBIAN_SAMPLEGEN_PACKAGE_NAME tarnpak-samplegen)
set(CPACK_COMPONENT_CONVERTER_DESCRIPTION
    "converts the game's data tree into two Palm databases\n tarnpak reads the compiled scripts (snx) and pictures (c18) of the game's data\n tree and writes snx.pdb and c18.pdb for its Palm OS edition.")
set(CPACK_COMPONENT_INSPECTOR_DESCRIPTION
    "looks inside the databases that tarnpak writes\n Header fields, script listings, pooled strings, pictures as PNG, a structural\n check, dumps, differences and a browsable HTML report.")
set(CPACK_COMPONENT_SAMPLEGEN_DESCRIPTION
    "writes a game-like data tree for tarnpak\n Scripts and pictures shaped like the game's, the same bytes for the same seed,\n so that tarnpak can be tried and tested without the game's data.")
include(CPack)
