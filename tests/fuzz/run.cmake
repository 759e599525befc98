# Builds the fuzz targets with clang (configuring the build the first
# time) and runs one of them for a bounded time on its seed corpus.
#   cmake -DSOURCE=<tests/fuzz> -DBUILD=<build dir> -DCLANG=<clang++>
#         -DTARGET=<hive_reader_fuzz|ini_editor_fuzz> -DSECONDS=<n> -P run.cmake
# New inputs the run finds go to a scratch folder in the build, never into
# the committed corpus.
foreach(var SOURCE BUILD CLANG TARGET SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run.cmake needs -D${var}=...")
  endif()
endforeach()

set(launcher)
find_program(CCACHE ccache)
if(CCACHE)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE} -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE})
endif()
get_filename_component(clang_dir ${CLANG} DIRECTORY)
get_filename_component(clang_name ${CLANG} NAME)
string(REPLACE "clang++" "clang" clang_c ${clang_name})
# One configuration and build at a time: both targets' cases may start
# together.
file(MAKE_DIRECTORY ${BUILD})
file(LOCK ${BUILD}/build.lock)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DCMAKE_CXX_COMPILER=${CLANG}
          -DCMAKE_C_COMPILER=${clang_dir}/${clang_c} ${launcher}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "configuring the fuzz build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j2 RESULT_VARIABLE failed)
file(LOCK ${BUILD}/build.lock RELEASE)
if(failed)
  message(FATAL_ERROR "building the fuzz targets failed")
endif()

set(found ${BUILD}/found/${TARGET})
file(MAKE_DIRECTORY ${found})
execute_process(
  COMMAND ${BUILD}/${TARGET} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${BUILD}/found/${TARGET}- ${found}
          ${SOURCE}/corpus/${TARGET}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${TARGET} found a failing input (saved under ${BUILD}/found)")
endif()
