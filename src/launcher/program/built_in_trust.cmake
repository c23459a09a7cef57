# The launcher's built-in trust: checks the public keys and the minimum
# serial as the build was given them, and writes the source that holds them
# (built_in_trust.cc.in).
#
#   brindel_write_built_in_trust(<keys> <minimum serial> <output file>)
#
# <keys> is a list (";"-separated) of public keys as brindel-publish keygen
# prints them; empty items are skipped. A key or serial that is not
# well-formed stops the configuration with a message naming it. Run as a
# script (cmake -DKEYS=... -DMINIMUM_SERIAL=... -DOUTPUT=... -P this file), it
# does the same once.

# Cached, so that the function finds it when called from another folder.
set(BRINDEL_BUILT_IN_TRUST_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/built_in_trust.cc.in
    CACHE INTERNAL "The template of the built-in trust's source")

function(brindel_write_built_in_trust keys minimum_serial output)
  set(key_count 0)
  set(key_list "")
  foreach(key IN LISTS keys)
    if(key STREQUAL "")
      continue()
    endif()
    # "ed25519:", 43 base64 digits whose last leaves its two spare bits zero,
    # and one "=" (CMake's expressions have no counted repeats).
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 52 OR NOT key MATCHES "^ed25519:[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
      message(FATAL_ERROR "BRINDEL_PUBLIC_KEYS: \"${key}\" is not a public key as "
                          "brindel-publish keygen prints it (ed25519:<44 characters of base64>)")
    endif()
    math(EXPR key_count "${key_count} + 1")
    string(APPEND key_list "\n    \"${key}\",")
  endforeach()

  string(LENGTH "${minimum_serial}" length)
  if(NOT minimum_serial MATCHES "^(0|[1-9][0-9]*)$" OR length GREATER 20 OR
     (length EQUAL 20 AND minimum_serial STRGREATER "18446744073709551615"))
    message(FATAL_ERROR "BRINDEL_MINIMUM_SERIAL: \"${minimum_serial}\" is not a whole number "
                        "from 0 to 18446744073709551615")
  endif()

  set(BRINDEL_KEY_COUNT ${key_count})
  set(BRINDEL_KEY_LIST "${key_list}")
  set(BRINDEL_MINIMUM_SERIAL_VALUE ${minimum_serial})
  configure_file(${BRINDEL_BUILT_IN_TRUST_TEMPLATE} ${output} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  brindel_write_built_in_trust("${KEYS}" "${MINIMUM_SERIAL}" "${OUTPUT}")
endif()
