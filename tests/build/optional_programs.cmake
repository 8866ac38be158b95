# Configures the source tree into scratch folders the way a machine without
# the optional libraries does, and with programs switched off, and checks
# which programs, benchmarks and suites the build would make.
#
# Inputs: SOURCE_DIR, WORK_DIR, GENERATOR, QT_MAJOR (the Qt the tree is built with).
cmake_policy(VERSION 3.16)

# configure(name OPTIONS... EXPECT_MESSAGES... BUILT... NOT_BUILT...):
# the configure step must pass and print each message, the build must
# offer every BUILT target and none of the NOT_BUILT ones.
function(configure name)
  cmake_parse_arguments(arg "" "" "OPTIONS;EXPECT_MESSAGES;BUILT;NOT_BUILT" ${ARGN})
  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR}
      -DPARKLINK_BUILD_BENCH=ON ${arg_OPTIONS}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: configure failed:\n${out}")
  endif()
  foreach(text ${arg_EXPECT_MESSAGES})
    string(FIND "${out}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: configure did not say \"${text}\":\n${out}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir} --target help OUTPUT_VARIABLE targets)
  foreach(target ${arg_BUILT})
    if(NOT targets MATCHES "(^|\n)${target}:")
      message(FATAL_ERROR "${name}: no target ${target}")
    endif()
  endforeach()
  foreach(target ${arg_NOT_BUILT})
    if(targets MATCHES "(^|\n)${target}:")
      message(FATAL_ERROR "${name}: target ${target} is built")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${dir})
endfunction()

# No Qt Charts and no libmosquitto (pkg-config finds nothing): the desktop
# tool and the gateway are left out with a word why, with the suites and
# the benchmark that run them; the rest is built.
configure(missing-libraries
  OPTIONS -DPARKLINK_QT_MAJOR=${QT_MAJOR} -DCMAKE_DISABLE_FIND_PACKAGE_Qt${QT_MAJOR}Charts=ON -DPKG_CONFIG_EXECUTABLE=/bin/false
  EXPECT_MESSAGES "parklink-gui is not built" "parklink-gateway is not built"
  BUILT parklink parklink-widgets parklink-cli parklink-sim tst_cli tst_combobox bench_noisylink
  NOT_BUILT parklink-gui parklinkgui parklink-gateway tst_gui tst_gateway bench_gateway)

# Every program switched off: the libraries and their suites only.
configure(no-programs
  OPTIONS -DPARKLINK_QT_MAJOR=${QT_MAJOR} -DPARKLINK_BUILD_CLI=OFF -DPARKLINK_BUILD_GUI=OFF -DPARKLINK_BUILD_GATEWAY=OFF -DPARKLINK_BUILD_SIM=OFF
  BUILT parklink parklink-widgets parklinkhost tst_host tst_protocolparser
  NOT_BUILT parklink-cli parklink-gui parklink-gateway parklink-sim tst_cli tst_json tst_gateway tst_gui)
