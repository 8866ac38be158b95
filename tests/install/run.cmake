# Builds the Debian packages from the build tree, unpacks them into a scratch
# root, checks what each one holds and depends on, then builds a tiny outside
# project against the unpacked development files (CMake package and
# pkg-config) and runs the unpacked programs.
#
# Inputs: BUILD_DIR, CONSUMER_DIR, EXAMPLES_DIR, WORK_DIR, GENERATOR, SANITIZE, LIBDIR
# (the library folder below the prefix), VERSION, SOVERSION, QT_MAJOR, QT_VERSION,
# PROGRAMS (file names of the programs the build installs).
cmake_policy(VERSION 3.16)
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)
set(prefix ${root}/usr)

# Debian's names for the Qt the tree is built with, and the other major.
if(QT_MAJOR EQUAL 5)
  set(qt_core_package libqt5core5a)
  set(qt_serialport_package libqt5serialport5)
  set(qt_widgets_package libqt5widgets5)
  set(qt_gui_package libqt5gui5)
  set(qt_base_dev qtbase5-dev)
  set(qt_serialport_dev libqt5serialport5-dev)
  set(other_qt_major 6)
else()
  set(qt_core_package libqt6core6)
  set(qt_serialport_package libqt6serialport6)
  set(qt_widgets_package libqt6widgets6)
  set(qt_gui_package libqt6gui6)
  set(qt_base_dev qt6-base-dev)
  set(qt_serialport_dev qt6-serialport-dev)
  set(other_qt_major 5)
endif()

function(run_step)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "step failed (${result}): ${ARGV}")
  endif()
endfunction()

function(check condition_text)
  if(NOT ${ARGN})
    message(FATAL_ERROR "${condition_text}")
  endif()
endfunction()

function(refuse condition_text)
  if(${ARGN})
    message(FATAL_ERROR "${condition_text}")
  endif()
endfunction()

execute_process(COMMAND cpack -G DEB -B ${WORK_DIR}/debs
  WORKING_DIRECTORY ${BUILD_DIR} OUTPUT_VARIABLE cpack_out ERROR_VARIABLE cpack_out
  RESULT_VARIABLE result)
check("cpack failed:\n${cpack_out}" result EQUAL 0)

# Each package: its field Depends and the list of paths it holds.
set(runtime libparklink${SOVERSION})
set(widgets libparklink-widgets${SOVERSION})
set(packages ${runtime} libparklink-dev ${widgets} libparklink-widgets-dev)
if(PROGRAMS)
  list(APPEND packages parklink)
endif()
foreach(package ${packages})
  file(GLOB deb ${WORK_DIR}/debs/${package}_${VERSION}-*.deb)
  check("no package ${package} in ${WORK_DIR}/debs" deb)
  execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends_${package})
  execute_process(COMMAND dpkg-deb --fsys-tarfile ${deb} COMMAND tar -t
    OUTPUT_VARIABLE listing)
  string(STRIP "${listing}" listing)
  string(REPLACE "\n" ";" listing "${listing}")
  list(TRANSFORM listing REPLACE "^\\./" "/")
  set(files_${package} ${listing})
  run_step(dpkg -x ${deb} ${root})
endforeach()

function(expect_files package)
  foreach(path ${ARGN})
    list(FIND files_${package} ${path} index)
    check("${package} lacks ${path}" index GREATER -1)
  endforeach()
endfunction()
# expect_no_files(package pattern [EXCEPT pattern])
function(expect_no_files package pattern)
  cmake_parse_arguments(arg "" EXCEPT "" ${ARGN})
  set(found ${files_${package}})
  list(FILTER found INCLUDE REGEX "${pattern}")
  if(arg_EXCEPT)
    list(FILTER found EXCLUDE REGEX "${arg_EXCEPT}")
  endif()
  if(found)
    message(FATAL_ERROR "${package} holds ${found}")
  endif()
endfunction()

# The runtime package: the library under its soname and nothing to build with.
expect_files(${runtime} /usr/${LIBDIR}/libparklink.so.${SOVERSION}
  /usr/${LIBDIR}/libparklink.so.${VERSION})
expect_no_files(${runtime} "include/|\\.so$|cmake|pkgconfig|/bin/")
check("${runtime} must depend on Qt ${QT_VERSION}: ${depends_${runtime}}"
  depends_${runtime} MATCHES "${qt_core_package} \\(>= ${QT_VERSION}")
check("${runtime} must depend on Qt SerialPort: ${depends_${runtime}}"
  depends_${runtime} MATCHES "${qt_serialport_package}")
# Headless hosts (the gateway among them) load no widgets.
refuse("${runtime} must not depend on Qt Widgets: ${depends_${runtime}}"
  depends_${runtime} MATCHES "${qt_widgets_package}|${qt_gui_package}")

# The development package: headers under include/parklink only, the link
# for -lparklink, the CMake package and the pkg-config file.
expect_files(libparklink-dev /usr/include/parklink/parklink.h
  /usr/${LIBDIR}/libparklink.so
  /usr/${LIBDIR}/cmake/parklink/parklinkConfig.cmake
  /usr/${LIBDIR}/cmake/parklink/parklinkConfigVersion.cmake
  /usr/${LIBDIR}/pkgconfig/parklink.pc)
expect_no_files(libparklink-dev "^/usr/include/.|\\.so\\.|/bin/" EXCEPT "^/usr/include/parklink/")
check("libparklink-dev must pin the library: ${depends_libparklink-dev}"
  depends_libparklink-dev MATCHES "${runtime} \\(= ${VERSION}-")
check("libparklink-dev must bring Qt's development files: ${depends_libparklink-dev}"
  depends_libparklink-dev MATCHES "${qt_base_dev} \\(>= ${QT_VERSION}\\)"
  AND depends_libparklink-dev MATCHES "${qt_serialport_dev}")
refuse("libparklink-dev must not bring the widgets: ${depends_libparklink-dev}"
  depends_libparklink-dev MATCHES "widgets")
expect_no_files(libparklink-dev "widgets|Widgets")

# The widgets' packages: the picker library under its soname, then its
# header, link, CMake component and pkg-config file.
expect_files(${widgets} /usr/${LIBDIR}/libparklink-widgets.so.${SOVERSION}
  /usr/${LIBDIR}/libparklink-widgets.so.${VERSION})
expect_no_files(${widgets} "include/|\\.so$|cmake|pkgconfig|/bin/")
check("${widgets} must depend on Qt Widgets: ${depends_${widgets}}"
  depends_${widgets} MATCHES "${qt_widgets_package}")
expect_files(libparklink-widgets-dev /usr/include/parklink/widgets/ktcombobox.h
  /usr/${LIBDIR}/libparklink-widgets.so
  /usr/${LIBDIR}/cmake/parklink/parklinkWidgetsTargets.cmake
  /usr/${LIBDIR}/pkgconfig/parklink-widgets.pc)
expect_no_files(libparklink-widgets-dev "^/usr/include/.|\\.so\\.|/bin/" EXCEPT "^/usr/include/parklink/(widgets/.*)?$")
check("libparklink-widgets-dev must pin the widgets and the library's development files: ${depends_libparklink-widgets-dev}"
  depends_libparklink-widgets-dev MATCHES "${widgets} \\(= ${VERSION}-"
  AND depends_libparklink-widgets-dev MATCHES "libparklink-dev \\(= ${VERSION}-")

# Every installed header of the library is reached from the umbrella header
# (the widgets are a library of their own, not reached from it), and every
# header includes the others as <parklink/...> so that include/ alone is the
# include path.
file(READ ${prefix}/include/parklink/parklink.h umbrella)
file(GLOB_RECURSE headers RELATIVE ${prefix}/include/parklink ${prefix}/include/parklink/*.h)
list(REMOVE_ITEM headers parklink.h)
foreach(header ${headers})
  string(FIND "${umbrella}" "#include <parklink/${header}>" at)
  if(header MATCHES "^widgets/")
    check("parklink.h includes the widget header ${header}" at EQUAL -1)
  else()
    check("parklink.h does not include ${header}" at GREATER -1)
  endif()
  file(STRINGS ${prefix}/include/parklink/${header} quoted REGEX "^#include \"")
  if(quoted)
    message(FATAL_ERROR "${header} includes by a bare path: ${quoted}")
  endif()
endforeach()

# The programs' package: every program the build installs, bound to this
# very library release, and free of build-tree search paths.
foreach(program ${PROGRAMS})
  expect_files(parklink /usr/bin/${program})
  execute_process(COMMAND readelf -d ${prefix}/bin/${program} OUTPUT_VARIABLE dynamic)
  if(dynamic MATCHES "RPATH|RUNPATH")
    message(FATAL_ERROR "${program} carries a search path:\n${dynamic}")
  endif()
  # The headless programs load no widgets.
  if(program MATCHES "^parklink-(gateway|sim)$" AND dynamic MATCHES "libQt${QT_MAJOR}Widgets|libparklink-widgets")
    message(FATAL_ERROR "${program} needs Qt Widgets:\n${dynamic}")
  endif()
endforeach()
if("parklink-gateway" IN_LIST PROGRAMS)
  expect_files(parklink /usr/lib/systemd/system/parklink-gateway.service)
endif()
if(PROGRAMS)
  expect_files(parklink /usr/${LIBDIR}/wireshark/plugins/parklink.lua)
  check("parklink must pin the library: ${depends_parklink}"
    depends_parklink MATCHES "${runtime} \\(= ${VERSION}-")
endif()

# An outside project built against the unpacked development files.
set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=address,undefined -fno-sanitize-recover=all")
endif()
run_step(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${flags}" -DEXPECTED_QT_MAJOR=${QT_MAJOR})
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
set(ENV{LD_LIBRARY_PATH} ${prefix}/${LIBDIR})
run_step(${WORK_DIR}/build/consumer)
set(ENV{QT_QPA_PLATFORM} offscreen)
run_step(${WORK_DIR}/build/widgets_consumer)
# A host of the library alone loads no widgets.
execute_process(COMMAND readelf -d ${WORK_DIR}/build/consumer ${prefix}/${LIBDIR}/libparklink.so.${VERSION}
  OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "libQt${QT_MAJOR}(Widgets|Gui)")
  message(FATAL_ERROR "the library or a host of it needs Qt Widgets:\n${dynamic}")
endif()

# The package names the Qt it was built with (the consumer above checks
# parklink_QT_MAJOR), and a project that uses the other Qt is refused with
# a word why instead of linking two Qt libraries into one program.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR}/otherqt -B ${WORK_DIR}/otherqt -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DOTHER_QT_MAJOR=${other_qt_major}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
refuse("a Qt ${other_qt_major} project found the Qt ${QT_MAJOR} parklink:\n${out}" result EQUAL 0)
check("a Qt ${other_qt_major} project was refused without a word why:\n${out}"
  out MATCHES "built with Qt ${QT_MAJOR}, but this project uses Qt ${other_qt_major}")

# The examples, the same way; the example tests run them afterwards.
run_step(${CMAKE_COMMAND} -S ${EXAMPLES_DIR} -B ${WORK_DIR}/examples -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${flags}")
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/examples)

# pkg-config names the unpacked headers' root and the library, nothing
# else; the library alone needs no widgets.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
file(REAL_PATH ${prefix} real_prefix)
foreach(module parklink parklink-widgets)
  execute_process(COMMAND pkg-config --cflags-only-I --define-prefix ${module}
    OUTPUT_VARIABLE cflags RESULT_VARIABLE result)
  execute_process(COMMAND pkg-config --libs-only-l --define-prefix ${module}
    OUTPUT_VARIABLE libs)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  list(FILTER cflags EXCLUDE REGEX "^-I/usr/include/")  # Qt's own
  check("pkg-config ${module} gave: ${cflags}" result EQUAL 0
    AND cflags STREQUAL "-I${real_prefix}/include")
  check("pkg-config ${module} gave: ${libs}" libs MATCHES "-l${module}( |\n|$)")
  execute_process(COMMAND pkg-config --variable=qt_major ${module} OUTPUT_VARIABLE major
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  check("pkg-config ${module} names Qt ${major}, not ${QT_MAJOR}" major STREQUAL QT_MAJOR)
  set(libs_${module} "${libs}")
endforeach()
refuse("pkg-config parklink brings Qt Widgets: ${libs_parklink}" libs_parklink MATCHES "Widgets|Gui")

# The unpacked command-line host runs on the unpacked libraries.
if("parklink" IN_LIST PROGRAMS)
  execute_process(COMMAND ${prefix}/bin/parklink --help
    OUTPUT_VARIABLE help RESULT_VARIABLE result)
  check("parklink --help failed (${result}):\n${help}" result EQUAL 0 AND help MATCHES "Usage|parklink ")
endif()
