# cmake -P: the configure-time loopback check over hosts that are and are not this machine.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/LoopbackHost.cmake")

set(failures 0)
foreach(host IN ITEMS "127.0.0.1" "127.255.255.254" "127.1.2.3" "localhost" "[::1]")
  quoril_is_loopback_host("${host}" loopback)
  if(NOT loopback)
    message(SEND_ERROR "a loopback host was refused: ${host}")
  endif()
endforeach()
foreach(host IN ITEMS "127.999.0.1" "127.0.0.256" "127.00.0.1" "127.0.0" "127.0.0.1.5" "128.0.0.1" "localhost.evil.example"
                      "[::2]" "example.com")
  quoril_is_loopback_host("${host}" loopback)
  if(loopback)
    message(SEND_ERROR "not a loopback host, yet accepted: ${host}")
  endif()
endforeach()
