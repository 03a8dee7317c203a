# The npm packages are installed, and the page built, once per clone: two
# build folders (and scripts/setup.sh) share them, and npm runs again only
# when what it reads changed. A stand-in npm logs its calls.
#
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P npm_install_test.cmake

set(frontend "${WORK_DIR}/frontend")
set(log "${WORK_DIR}/npm.log")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${frontend}/src" "${frontend}/public")
foreach(input package-lock.json package.json index.html vite.config.ts tsconfig.json tailwind.config.js postcss.config.js src/main.tsx public/icon.svg)
  file(WRITE "${frontend}/${input}" "${input} 1\n")
endforeach()
file(WRITE "${log}" "")

# ci empties node_modules and fails when asked to; run build writes the page
# into its --outDir.
file(WRITE "${WORK_DIR}/npm" [=[#!/bin/sh
echo "$1" >> "$NPM_LOG"
case "$1" in
  ci)
    rm -rf node_modules && mkdir node_modules && touch node_modules/.package-lock.json
    [ ! -e "$NPM_FAIL" ] ;;
  run)
    while [ $# -gt 0 ]; do [ "$1" = --outDir ] && out="$2"; shift; done
    mkdir -p "$out" && echo page > "$out/index.html" ;;
esac
]=])
file(CHMOD "${WORK_DIR}/npm" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{NPM_LOG} "${log}")
set(ENV{NPM_FAIL} "${WORK_DIR}/fail")

# step(NAME SCRIPT STAMP EXPECTED_CALLS [FAILS]): runs one script as a build
# (or setup.sh) would and checks which npm commands it ran.
function(step name script stamp expected)
  file(WRITE "${log}" "")
  execute_process(COMMAND ${CMAKE_COMMAND} -DNPM=${WORK_DIR}/npm -DPACKAGE_DIR=${frontend} -DFRONTEND_DIR=${frontend}
                          -DSTAMP=${stamp} -P ${SOURCE_DIR}/cmake/${script}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  file(STRINGS "${log}" calls)
  if(NOT "${calls}" STREQUAL "${expected}")
    message(FATAL_ERROR "${name}: npm ran [${calls}], expected [${expected}]\n${errors}")
  endif()
  if(ARGN AND result EQUAL 0)
    message(FATAL_ERROR "${name}: a failed install was reported as success")
  elseif(NOT ARGN AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: failed\n${errors}")
  endif()
endfunction()

function(expect_same_stamps name)
  file(READ "${WORK_DIR}/build/dist.stamp" first)
  file(READ "${WORK_DIR}/build-asan/dist.stamp" second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "${name}: the two build folders stamp different pages")
  endif()
endfunction()

step("first build folder" frontend_page.cmake "${WORK_DIR}/build/dist.stamp" "ci;run")
step("second build folder" frontend_page.cmake "${WORK_DIR}/build-asan/dist.stamp" "")
expect_same_stamps("second build folder")
step("setup.sh after the builds" npm_install.cmake "" "")

file(READ "${WORK_DIR}/build/dist.stamp" before)
file(TOUCH "${frontend}/src/main.tsx")
step("a source touched, not changed" frontend_page.cmake "${WORK_DIR}/build/dist.stamp" "")
file(WRITE "${frontend}/src/main.tsx" "main.tsx 2\n")
step("a source changed" frontend_page.cmake "${WORK_DIR}/build/dist.stamp" "run")
file(READ "${WORK_DIR}/build/dist.stamp" after)
if(before STREQUAL after)
  message(FATAL_ERROR "a source changed: the build folder's stamp stayed as it was")
endif()
step("the other folder after the change" frontend_page.cmake "${WORK_DIR}/build-asan/dist.stamp" "")
expect_same_stamps("the other folder after the change")

file(WRITE "${frontend}/package-lock.json" "package-lock.json 2\n")
file(WRITE "${WORK_DIR}/fail" "")
step("the lock file changed, npm ci fails" frontend_page.cmake "${WORK_DIR}/build/dist.stamp" "ci" FAILS)
file(REMOVE "${WORK_DIR}/fail")
step("after a failed install" npm_install.cmake "" "ci")
step("the page after the new packages" frontend_page.cmake "${WORK_DIR}/build-asan/dist.stamp" "run")
step("and in the first folder" frontend_page.cmake "${WORK_DIR}/build/dist.stamp" "")
expect_same_stamps("after the new packages")
file(REMOVE_RECURSE "${WORK_DIR}")
