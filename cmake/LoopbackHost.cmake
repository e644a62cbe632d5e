# Whether a URL's host is this machine: "localhost", "[::1]" or an IPv4 address in 127.0.0.0/8 whose four
# parts are each 0 to 255.
function(quoril_is_loopback_host host result)
  set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
  if(host MATCHES "^(127\\.${octet}\\.${octet}\\.${octet}|localhost|\\[::1\\])$")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
