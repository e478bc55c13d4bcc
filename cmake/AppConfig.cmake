# Reads config/app.json (the one build-time configuration of the product) and
# generates kestrel/app_config.h for the native code.
set(KM_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/../config/app.json")
get_filename_component(KM_CONFIG_FILE "${KM_CONFIG_FILE}" ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KM_CONFIG_FILE}")
file(READ "${KM_CONFIG_FILE}" _km_json)

macro(km_config_get var)
  string(JSON ${var} GET "${_km_json}" ${ARGN})
endmacro()

km_config_get(KM_PRODUCT_NAME productName)
km_config_get(KM_EXECUTABLE_NAME executableName)
km_config_get(KM_VERSION version)
km_config_get(KM_IDENTIFIER identifier)
km_config_get(KM_DEV_URL devUrl)
km_config_get(KM_STORAGE_PREFIX storagePrefix)
km_config_get(KM_WINDOW_LABEL window label)
km_config_get(KM_WINDOW_URL window url)
km_config_get(KM_WINDOW_WIDTH window width)
km_config_get(KM_WINDOW_HEIGHT window height)
km_config_get(KM_WINDOW_MIN_WIDTH window minWidth)
km_config_get(KM_WINDOW_MIN_HEIGHT window minHeight)
km_config_get(KM_ENDPOINT_DIRECT endpoints direct)
km_config_get(KM_ENDPOINT_DEVELOPMENT endpoints development)
km_config_get(KM_TELNET_HOST telnet host)
km_config_get(KM_TELNET_PORT telnet port)
km_config_get(KM_ENGINE_TELNET_PORT engine telnetPort)
km_config_get(KM_ENGINE_API_PORT engine apiPort)
km_config_get(KM_UPDATE_ENDPOINT update endpoint)
km_config_get(KM_UPDATE_PUBLIC_KEY update publicKey)
km_config_get(KM_MEDIA_BASE mediaBase)

# Builds for tests point the update service at a local server and a key pair
# of their own; a release build leaves both empty and takes config/app.json's.
set(KM_UPDATE_ENDPOINT_OVERRIDE "" CACHE STRING "Update manifest address instead of config/app.json's (tests)")
set(KM_UPDATE_PUBLIC_KEY_OVERRIDE "" CACHE STRING "Update public key instead of config/app.json's (tests)")
if(NOT KM_UPDATE_ENDPOINT_OVERRIDE STREQUAL "")
  set(KM_UPDATE_ENDPOINT "${KM_UPDATE_ENDPOINT_OVERRIDE}")
endif()
if(NOT KM_UPDATE_PUBLIC_KEY_OVERRIDE STREQUAL "")
  set(KM_UPDATE_PUBLIC_KEY "${KM_UPDATE_PUBLIC_KEY_OVERRIDE}")
endif()

# The content security policy as one header value; connect-src is derived
# from the endpoints above (cmake/ContentSecurityPolicy.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/ContentSecurityPolicy.cmake")
km_content_security_policy("${_km_json}" KM_CSP _km_csp_error)
if(_km_csp_error)
  message(FATAL_ERROR "${KM_CONFIG_FILE}: ${_km_csp_error}")
endif()

set(KM_GENERATED_INCLUDE_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/app_config.h.in"
               "${KM_GENERATED_INCLUDE_DIR}/kestrel/app_config.h" @ONLY)
