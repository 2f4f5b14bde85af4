# Our presets and CI make warnings errors in our own code; third-party headers come in as SYSTEM
# includes. A packager's plain build with other compilers or flags only shows them: a new
# compiler's false alarm must not stop a build nobody here has tried.
option(PLUVO_WARNINGS_AS_ERRORS "Treat warnings in Pluvo's own code as errors" OFF)
set(PLUVO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
# Clang checks which lock guards what (platform/thread_safety.h); other compilers cannot.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND PLUVO_WARNINGS -Wthread-safety)
endif()
if(PLUVO_WARNINGS_AS_ERRORS)
  list(APPEND PLUVO_WARNINGS -Werror)
endif()

# The hardening Debian builds its own packages with: the stack protector, fortified C library
# calls, format checks, read-only relocations bound at start. Taken from dpkg-buildflags where
# it is there (what it gives differs by release and architecture), else its usual set. Only
# the hardening: the optimisation level and debug information stay the preset's.
option(PLUVO_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" OFF)
if(PLUVO_HARDENING)
  find_program(PLUVO_DPKG_BUILDFLAGS dpkg-buildflags)
  set(hardening_defaults
    CPPFLAGS "-D_FORTIFY_SOURCE=2"
    CFLAGS "-fstack-protector-strong -Wformat -Werror=format-security"
    CXXFLAGS "-fstack-protector-strong -Wformat -Werror=format-security"
    LDFLAGS "-Wl,-z,relro -Wl,-z,now")
  foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    if(PLUVO_DPKG_BUILDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${PLUVO_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    else()
      list(FIND hardening_defaults ${kind} at)
      math(EXPR at "${at} + 1")
      list(GET hardening_defaults ${at} flags)
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(hardening_${kind} ${flags})
  endforeach()
  # Debian 13's dpkg-buildflags adds these two where the compiler has them (on amd64: both),
  # and Debian 12's hardening-check asks for them; its dpkg-buildflags does not give them yet.
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "PLUVO_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known} AND NOT flag IN_LIST hardening_CXXFLAGS)
      list(APPEND hardening_CFLAGS ${flag})
      list(APPEND hardening_CXXFLAGS ${flag})
    endif()
  endforeach()
  message(STATUS "Hardening: ${hardening_CPPFLAGS} ${hardening_CXXFLAGS} ${hardening_LDFLAGS}")
  add_compile_options(${hardening_CPPFLAGS} "$<$<COMPILE_LANGUAGE:C>:${hardening_CFLAGS}>"
                      "$<$<COMPILE_LANGUAGE:CXX>:${hardening_CXXFLAGS}>")
  add_link_options(${hardening_LDFLAGS})
endif()

function(pluvo_warnings target)
  target_compile_options(${target} PRIVATE ${PLUVO_WARNINGS})
endfunction()

# pluvo_sources(<out> <folder> [subfolders...]): the .cpp files of the folder and of each named
# subfolder of it.
function(pluvo_sources out folder)
  set(globs ${folder}/*.cpp)
  foreach(sub IN LISTS ARGN)
    list(APPEND globs ${folder}/${sub}/*.cpp)
  endforeach()
  file(GLOB found CONFIGURE_DEPENDS ${globs})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# pluvo_module(<name> [SUBDIRS ...] DEPS ...): a library pluvo_<name> from src/<name>/*.cpp and
# the .cpp files of each named subfolder (src/<name>/<subdir>/*.cpp).
# A folder without sources yet becomes an interface library so dependents still link.
function(pluvo_module name)
  cmake_parse_arguments(M "" "" "SUBDIRS;DEPS" ${ARGN})
  pluvo_sources(sources ${PROJECT_SOURCE_DIR}/src/${name} ${M_SUBDIRS})
  if(sources)
    add_library(pluvo_${name} STATIC ${sources})
    target_include_directories(pluvo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(pluvo_${name} PUBLIC ${M_DEPS})
    pluvo_warnings(pluvo_${name})
  else()
    add_library(pluvo_${name} INTERFACE)
    target_include_directories(pluvo_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(pluvo_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# pluvo_test(<name> [FOLDER <folder>] [SUBDIRS ...] DEPS ...): one GoogleTest program test_<name>
# from tests/<folder>/*.cpp (the folder is <name> unless given) and
# tests/<folder>/<subdir>/*.cpp for each named subfolder.
function(pluvo_test name)
  cmake_parse_arguments(T "" "FOLDER" "SUBDIRS;DEPS" ${ARGN})
  if(NOT T_FOLDER)
    set(T_FOLDER ${name})
  endif()
  pluvo_sources(sources ${PROJECT_SOURCE_DIR}/tests/${T_FOLDER} ${T_SUBDIRS})
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} pluvo_test_support GTest::gtest GTest::gmock)
  pluvo_warnings(test_${name})
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "PLUVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
