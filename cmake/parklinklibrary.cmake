# Installs one of the project's shared libraries the way a host program
# finds it: the library under its soname in the runtime component; its
# headers (below include/parklink, keeping their folders), the link for
# -l<name>, its CMake export and its pkg-config file in the development
# component.
#
#   parklink_install_library(TARGET target
#     RUNTIME component DEVELOPMENT component
#     EXPORT export-name PC pc-template
#     HEADERS header... (relative to SOURCE_DIR) SOURCE_DIR dir)
include(GNUInstallDirs)

set(PARKLINK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/parklink)
# The .pc files find their prefix from where they lie, so the tree can move.
file(RELATIVE_PATH PARKLINK_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})

function(parklink_install_library)
  cmake_parse_arguments(lib "" "TARGET;RUNTIME;DEVELOPMENT;EXPORT;PC;SOURCE_DIR" "HEADERS" ${ARGN})
  # While the major version is 0 every minor release may change the ABI, so
  # the soname carries major.minor (libparklink.so.0.1); patch releases keep it.
  set_target_properties(${lib_TARGET} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PARKLINK_SOVERSION})

  foreach(header ${lib_HEADERS})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR}/src ${lib_SOURCE_DIR}/${header})
    get_filename_component(dir ${path} DIRECTORY)
    install(FILES ${lib_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/parklink/${dir}
      COMPONENT ${lib_DEVELOPMENT})
  endforeach()

  install(TARGETS ${lib_TARGET} EXPORT ${lib_EXPORT}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT ${lib_RUNTIME} NAMELINK_COMPONENT ${lib_DEVELOPMENT}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${lib_DEVELOPMENT}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${lib_RUNTIME}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT ${lib_EXPORT} NAMESPACE parklink:: DESTINATION ${PARKLINK_CMAKE_DIR}
    COMPONENT ${lib_DEVELOPMENT})

  get_filename_component(pc_name ${lib_PC} NAME_WE)
  configure_file(${lib_PC} ${CMAKE_CURRENT_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc_name}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${lib_DEVELOPMENT})
endfunction()
