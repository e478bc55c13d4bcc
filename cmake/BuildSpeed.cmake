# Build speed: precompiled headers for the heavy library headers (nlohmann-json,
# GoogleTest, Boost.Asio/Beast): most of a translation unit's compile time here went into
# parsing them again for every source file. KM_PCH=OFF builds without them (to check
# that every source includes what it uses).
option(KM_PCH "Precompile the heavy library headers" ON)

set(KM_PCH_STANDARD <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <vector>)

# km_precompile(<target> <header>...): precompiles the standard set plus the headers given.
function(km_precompile target)
  if(NOT KM_PCH OR NOT TARGET ${target})
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${KM_PCH_STANDARD} ${ARGN})
endfunction()

# km_test_flags(<target>): test programs are compiled with light optimisation and line
# tables only. That halves their compile time; the code under test keeps the build
# type's flags, and a failing test still gives file and line in a backtrace.
function(km_test_flags target)
  if(TARGET ${target} AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_BUILD_TYPE MATCHES "RelWithDebInfo|Release")
    target_compile_options(${target} PRIVATE -O1 -g1)
  endif()
  # Tests call intents for their setup without looking at every result.
  if(TARGET ${target} AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wno-unused-result)
  endif()
endfunction()
