# Fails when the configure step found a library linking a layer above its own.
file(READ ${REPORT} faults)
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "Layer order broken:\n${faults}")
endif()
message(STATUS "Layer order holds")
