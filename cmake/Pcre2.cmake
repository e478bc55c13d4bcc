# km::pcre2: the 8-bit PCRE2 library (code that uses it defines PCRE2_CODE_UNIT_WIDTH 8
# before including <pcre2.h>).
#
# Native builds link the distribution's library, found with pkg-config (libpcre2-8).
# The Emscripten build links the static library that core/wasm/build.sh compiles from
# Debian's source of the same release (tools/deb-source.sh), Unicode on and no JIT,
# installed into KM_PCRE2_WASM_PREFIX (include/pcre2.h, lib/libpcre2-8.a).
include_guard(GLOBAL)

if(EMSCRIPTEN)
  get_filename_component(_km_pcre2_default "${CMAKE_CURRENT_LIST_DIR}/../build/deps/wasm/pcre2" ABSOLUTE)
  set(KM_PCRE2_WASM_PREFIX "${_km_pcre2_default}" CACHE PATH
      "PCRE2 compiled for WebAssembly (include/pcre2.h, lib/libpcre2-8.a)")
  set(_km_pcre2_lib "${KM_PCRE2_WASM_PREFIX}/lib/libpcre2-8.a")
  set(_km_pcre2_include "${KM_PCRE2_WASM_PREFIX}/include")
  if(NOT EXISTS "${_km_pcre2_lib}" OR NOT EXISTS "${_km_pcre2_include}/pcre2.h")
    message(FATAL_ERROR
      "PCRE2 for WebAssembly is not in ${KM_PCRE2_WASM_PREFIX}: core/wasm/build.sh builds it "
      "before configuring the core.")
  endif()
  add_library(km::pcre2 STATIC IMPORTED GLOBAL)
  set_target_properties(km::pcre2 PROPERTIES
    IMPORTED_LOCATION "${_km_pcre2_lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_km_pcre2_include}"
    INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KM_PCRE2 REQUIRED IMPORTED_TARGET GLOBAL libpcre2-8)
  add_library(km::pcre2 ALIAS PkgConfig::KM_PCRE2)
endif()
