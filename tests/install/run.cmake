# Install into a scratch prefix, then configure, build and run a tiny
# outside project that finds the package and uses the public headers.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run_step)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "step failed (${result}): ${ARGV}")
  endif()
endfunction()

run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=address,undefined -fno-sanitize-recover=all")
endif()
run_step(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} "-DCMAKE_CXX_FLAGS=${flags}")
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_step(${WORK_DIR}/build/consumer)

# The pkg-config file must name the installed headers and library.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs --define-prefix parklink
  OUTPUT_VARIABLE pc RESULT_VARIABLE result)
file(REAL_PATH ${prefix} real_prefix)
if(NOT result EQUAL 0 OR NOT pc MATCHES "-lparklink" OR NOT pc MATCHES "${real_prefix}/include/parklink")
  message(FATAL_ERROR "pkg-config parklink gave: ${pc}")
endif()
