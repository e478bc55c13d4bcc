# The content security policy of config/app.json as one header value. Used by
# AppConfig.cmake for the shell's header; web/csp.ts builds the same text for
# the entry page's meta element, and both are checked against the cases in
# cmake/tests/content_security_policy_cases.json.
#
# The directives and their sources come from the "csp" object in file order,
# except that connect-src starts with what the configuration's addresses need:
#   every game endpoint ("endpoints", in name order): a ws:// or http://
#     address gives its ws and http origins, a wss:// or https:// address its
#     wss and https origins (the socket, and the same server over HTTP);
#   the update endpoint ("update.endpoint"): its origin;
# followed by the fixed sources listed under "csp"."connect-src". Each source
# appears once, where it first occurs. Without a connect-src in "csp" the
# derived one comes last (when there is anything to derive).

# km_url_origin(<url> <out-scheme> <out-rest>): an absolute URL's scheme and
# "//host[:port]" in lower case, the port left out when it is the scheme's
# default (80 for ws and http, 443 for wss and https). Both are empty when the
# text is not an absolute URL with a host.
function(km_url_origin url out_scheme out_rest)
  set(scheme "")
  set(rest "")
  if(url MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)")
    string(TOLOWER "${CMAKE_MATCH_1}" _scheme)
    # Any user name and password before "@" are not part of the origin.
    string(REGEX REPLACE "^.*@" "" _authority "${CMAKE_MATCH_2}")
    string(TOLOWER "${_authority}" _authority)
    if(_authority MATCHES "^(\\[[0-9a-f:.]+\\]|[^:[]+)(:([0-9]*))?$")
      set(_host "${CMAKE_MATCH_1}")
      set(_port "${CMAKE_MATCH_3}")
      string(REGEX REPLACE "^0+([0-9])" "\\1" _port "${_port}")
      if((_scheme MATCHES "^(ws|http)$" AND _port STREQUAL "80") OR
         (_scheme MATCHES "^(wss|https)$" AND _port STREQUAL "443"))
        set(_port "")
      endif()
      set(scheme "${_scheme}")
      set(rest "//${_host}")
      if(NOT _port STREQUAL "")
        string(APPEND rest ":${_port}")
      endif()
    endif()
  endif()
  set(${out_scheme} "${scheme}" PARENT_SCOPE)
  set(${out_rest} "${rest}" PARENT_SCOPE)
endfunction()

# km_endpoint_sources(<url> <out-list> <out-error>): the connect-src sources of
# one game endpoint, or an error text.
function(km_endpoint_sources url out_list out_error)
  km_url_origin("${url}" _scheme _rest)
  set(_sources "")
  set(_error "")
  if(_scheme MATCHES "^(ws|http)$")
    set(_sources "ws:${_rest}" "http:${_rest}")
  elseif(_scheme MATCHES "^(wss|https)$")
    set(_sources "wss:${_rest}" "https:${_rest}")
  else()
    set(_error "the game endpoint \"${url}\" is not a ws://, wss://, http:// or https:// address with a host")
  endif()
  set(${out_list} "${_sources}" PARENT_SCOPE)
  set(${out_error} "${_error}" PARENT_SCOPE)
endfunction()

# km_update_sources(<url> <out-list> <out-error>): the connect-src source of
# the update endpoint (none when it is empty), or an error text.
function(km_update_sources url out_list out_error)
  set(_sources "")
  set(_error "")
  if(NOT url STREQUAL "")
    km_url_origin("${url}" _scheme _rest)
    if(_scheme MATCHES "^(http|https)$")
      set(_sources "${_scheme}:${_rest}")
    else()
      set(_error "the update endpoint \"${url}\" is not an http:// or https:// address with a host")
    endif()
  endif()
  set(${out_list} "${_sources}" PARENT_SCOPE)
  set(${out_error} "${_error}" PARENT_SCOPE)
endfunction()

# The members of a JSON object in the order of the text. CMake's JSON reader
# lists them sorted, so the order is recovered from each key's position after
# the object's own key (the members are plain names that occur once there).
function(_km_json_members_in_file_order json key out_list)
  set(_keyed "")
  string(JSON _length ERROR_VARIABLE _missing LENGTH "${json}" ${key})
  if(NOT _missing AND _length GREATER 0)
    string(FIND "${json}" "\"${key}\"" _at)
    string(SUBSTRING "${json}" ${_at} -1 _text)
    math(EXPR _last "${_length} - 1")
    foreach(i RANGE ${_last})
      string(JSON _member MEMBER "${json}" ${key} ${i})
      string(FIND "${_text}" "\"${_member}\"" _position)
      string(LENGTH "000000${_position}" _plen)
      math(EXPR _pstart "${_plen} - 6")
      string(SUBSTRING "000000${_position}" ${_pstart} 6 _padded)
      list(APPEND _keyed "${_padded}|${_member}")
    endforeach()
  endif()
  list(SORT _keyed)
  list(TRANSFORM _keyed REPLACE "^[0-9]+\\|" "")
  set(${out_list} "${_keyed}" PARENT_SCOPE)
endfunction()

# km_content_security_policy(<json> <out-policy> <out-error>): the header value
# for a configuration's JSON text, or an error text.
function(km_content_security_policy json out_policy out_error)
  set(${out_policy} "" PARENT_SCOPE)

  # What the addresses need, in order; then the listed fixed sources.
  set(_derived "")
  string(JSON _endpoints ERROR_VARIABLE _missing GET "${json}" endpoints)
  if(NOT _missing)
    string(JSON _count LENGTH "${json}" endpoints)
    set(_names "")
    if(_count GREATER 0)
      math(EXPR _last "${_count} - 1")
      foreach(i RANGE ${_last})
        string(JSON _name MEMBER "${json}" endpoints ${i})
        list(APPEND _names "${_name}")
      endforeach()
    endif()
    list(SORT _names)
    foreach(_name IN LISTS _names)
      string(JSON _url GET "${json}" endpoints ${_name})
      km_endpoint_sources("${_url}" _sources _error)
      if(_error)
        set(${out_error} "${_error}" PARENT_SCOPE)
        return()
      endif()
      list(APPEND _derived ${_sources})
    endforeach()
  endif()
  string(JSON _update ERROR_VARIABLE _missing GET "${json}" update endpoint)
  if(NOT _missing)
    km_update_sources("${_update}" _sources _error)
    if(_error)
      set(${out_error} "${_error}" PARENT_SCOPE)
      return()
    endif()
    list(APPEND _derived ${_sources})
  endif()

  _km_json_members_in_file_order("${json}" csp _directives)
  if(_derived AND NOT "connect-src" IN_LIST _directives)
    list(APPEND _directives "connect-src")
  endif()
  set(_policy "")
  foreach(_directive IN LISTS _directives)
    set(_sources "")
    if(_directive STREQUAL "connect-src")
      set(_sources ${_derived})
    endif()
    string(JSON _n ERROR_VARIABLE _missing LENGTH "${json}" csp ${_directive})
    if(NOT _missing AND _n GREATER 0)
      math(EXPR _last "${_n} - 1")
      foreach(j RANGE ${_last})
        string(JSON _source GET "${json}" csp ${_directive} ${j})
        list(APPEND _sources "${_source}")
      endforeach()
    endif()
    list(REMOVE_DUPLICATES _sources)
    list(JOIN _sources " " _text)
    if(NOT _policy STREQUAL "")
      string(APPEND _policy "; ")
    endif()
    string(STRIP "${_directive} ${_text}" _part)
    string(APPEND _policy "${_part}")
  endforeach()
  set(${out_policy} "${_policy}" PARENT_SCOPE)
  set(${out_error} "" PARENT_SCOPE)
endfunction()
