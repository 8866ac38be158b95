# Debian packages, one per install component:
#   libparklink<soversion>  runtime: the shared library
#   libparklink-dev         development: headers, CMake package, pkg-config file
#   libparklink-widgets<soversion>  widgets_runtime: the serial-port picker
#   libparklink-widgets-dev widgets_development: its header, its CMake
#                           component and pkg-config file
#   parklink                programs: the hosts, the simulator and whatever
#                           else tools/ installs
# dpkg-shlibdeps works out the dependencies on Debian's Qt packages from the
# symbols the binaries use.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parklink)
set(CPACK_PACKAGE_VENDOR parklink)
set(CPACK_PACKAGE_CONTACT "parklink developers <parklink@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Smart-parking device protocol, tasks and transports for Qt ${PARKLINK_QT_MAJOR}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development widgets_runtime widgets_development)
if(PARKLINK_BUILD_TOOLS)
  list(APPEND CPACK_COMPONENTS_ALL programs)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian's development packages of the Qt the tree is built with.
if(PARKLINK_QT_MAJOR EQUAL 5)
  set(PARKLINK_QT_BASE_DEV qtbase5-dev)
  set(PARKLINK_QT_SERIALPORT_DEV libqt5serialport5-dev)
  set(PARKLINK_QT_SQLITE libqt5sql5-sqlite)
else()
  set(PARKLINK_QT_BASE_DEV qt6-base-dev)
  set(PARKLINK_QT_SERIALPORT_DEV qt6-serialport-dev)
  set(PARKLINK_QT_SQLITE libqt6sql6-sqlite)
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The programs link the library built here, which no installed package
# provides yet: dpkg-shlibdeps finds it in the build tree, and the exact
# dependency on the runtime package comes from the component dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src ${PROJECT_BINARY_DIR}/src/widgets)

set(PARKLINK_RUNTIME_PACKAGE libparklink${PARKLINK_SOVERSION})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${PARKLINK_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file in the library's package, so that packages built against
# it depend on it; within one soname newer releases keep the ABI.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "parklink library: frames, transports, tasks and decoders for smart-parking devices")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libparklink-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
# What the installed CMake package and pkg-config file look for.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${PARKLINK_QT_BASE_DEV} (>= ${PARKLINK_QT_VERSION}), ${PARKLINK_QT_SERIALPORT_DEV} (>= ${PARKLINK_QT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "parklink library: headers, CMake package and pkg-config file")

# The widgets apart, so that the library and its development files never
# bring in QtWidgets.
set(CPACK_DEBIAN_WIDGETS_RUNTIME_PACKAGE_NAME libparklink-widgets${PARKLINK_SOVERSION})
set(CPACK_DEBIAN_WIDGETS_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_WIDGETS_RUNTIME_DESCRIPTION
  "parklink widgets: the serial-port picker for hosts with a window")

set(CPACK_DEBIAN_WIDGETS_DEVELOPMENT_PACKAGE_NAME libparklink-widgets-dev)
set(CPACK_DEBIAN_WIDGETS_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The CMake component lives beside the core library's CMake package.
set(CPACK_COMPONENT_WIDGETS_DEVELOPMENT_DEPENDS widgets_runtime development)
set(CPACK_DEBIAN_WIDGETS_DEVELOPMENT_PACKAGE_DEPENDS "${PARKLINK_QT_BASE_DEV} (>= ${PARKLINK_QT_VERSION})")
set(CPACK_COMPONENT_WIDGETS_DEVELOPMENT_DESCRIPTION
  "parklink widgets: header, CMake component and pkg-config file")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME parklink)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAMS_DEPENDS runtime)
# The command line lists ports and the desktop tool picks them with the widgets.
if(TARGET parklink-cli OR TARGET parklink-gui)
  list(APPEND CPACK_COMPONENT_PROGRAMS_DEPENDS widgets_runtime)
endif()
# The gateway keeps its outbox in SQLite through a Qt plugin, which the
# library scan does not see.
if(TARGET parklink-gateway)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS ${PARKLINK_QT_SQLITE})
endif()
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "parklink programs: command-line host, desktop tool, MQTT gateway and device simulator")

include(CPack)
