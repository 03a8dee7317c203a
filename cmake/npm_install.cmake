# Installs a folder's npm packages once per clone. `npm ci` runs only when
# node_modules is missing or was installed from another lock file or by
# another major version of node: after an install that succeeded, the lock
# file's hash and node's major version are written to
# node_modules/.voltaryne-installed, and every later check (each build folder,
# scripts/setup.sh) that finds them there leaves node_modules as it is.
#
#   cmake -DNPM=npm -DPACKAGE_DIR=<folder> -P cmake/npm_install.cmake
#
# A second build configured beside the first (the sanitizer build, say)
# reuses the packages instead of deleting and installing them again, which
# would also make every other build folder rebuild the page.

# npm_install_lock(DIR): holds the folder's install lock until the calling
# script ends, so that two builds of one clone never install at the same time.
macro(npm_install_lock dir)
  file(LOCK "${dir}/.voltaryne-npm.lock" GUARD PROCESS TIMEOUT 3600)
endmacro()

# npm_install(DIR NPM): installs DIR's packages unless they are installed from
# its lock file already; sets NPM_INSTALL_MARKER to what the marker holds.
function(npm_install dir npm)
  file(SHA256 "${dir}/package-lock.json" lock_hash)
  execute_process(COMMAND node --version OUTPUT_VARIABLE node_version OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^v[0-9]+" node_major "${node_version}")
  set(wanted "${lock_hash} node ${node_major}")
  set(marker "${dir}/node_modules/.voltaryne-installed")
  set(installed "")
  if(EXISTS "${marker}")
    file(READ "${marker}" installed)
  endif()
  if(NOT installed STREQUAL wanted)
    message(STATUS "npm ci in ${dir}")
    execute_process(COMMAND "${npm}" ci --no-audit --no-fund
      WORKING_DIRECTORY "${dir}" COMMAND_ERROR_IS_FATAL ANY)
    file(WRITE "${marker}" "${wanted}")
  endif()
  set(NPM_INSTALL_MARKER "${wanted}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT NPM OR NOT PACKAGE_DIR)
    message(FATAL_ERROR "usage: cmake -DNPM=npm -DPACKAGE_DIR=<folder> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  npm_install_lock("${PACKAGE_DIR}")
  npm_install("${PACKAGE_DIR}" "${NPM}")
endif()
