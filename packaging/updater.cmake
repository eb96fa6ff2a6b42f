# Self-update settings of the build, and the tool that makes the development channel.
#
# A release passes its own channel and key:
#   -DQUILLORA_UPDATER_ENDPOINTS="https://a.example/raw/master/latest.json;https://b.example/releases/latest/download/latest.json"
#   -DQUILLORA_UPDATER_PUBKEY=<Base64 of the minisign public key file>
# Without a key the build makes a development key pair in build/dev-update (never committed)
# and builds its public key in; the development service offers packages signed with it.
set(QUILLORA_UPDATER_ENDPOINTS
    "http://127.0.0.1:5504/update/raw/master/latest.json;http://127.0.0.1:5504/update/releases/latest/download/latest.json"
    CACHE STRING "Addresses of the update manifest latest.json, tried in order")
set(QUILLORA_UPDATER_PUBKEY "" CACHE STRING
    "Base64 of the minisign public key that verifies update packages; empty: a development key made in the build folder")
set(QUILLORA_DEV_UPDATE_DIR ${CMAKE_BINARY_DIR}/dev-update)

add_executable(quillora-update-sign tools/update_sign/main.cpp tools/update_sign/signer.cpp)
target_link_libraries(quillora-update-sign PRIVATE PkgConfig::SODIUM)
set_target_properties(quillora-update-sign PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(_updater_args)
foreach(endpoint IN LISTS QUILLORA_UPDATER_ENDPOINTS)
  list(APPEND _updater_args --endpoint ${endpoint})
endforeach()
if(NOT QUILLORA_UPDATER_PUBKEY STREQUAL "")
  list(APPEND _updater_args --pubkey ${QUILLORA_UPDATER_PUBKEY})
endif()
set(QUILLORA_UPDATER_HEADER ${CMAKE_BINARY_DIR}/generated/app/updater_defaults.hpp)
add_custom_command(
  OUTPUT ${QUILLORA_UPDATER_HEADER}
  COMMAND quillora-update-sign key-header ${QUILLORA_UPDATER_HEADER} ${QUILLORA_DEV_UPDATE_DIR} ${_updater_args}
  DEPENDS quillora-update-sign
  COMMENT "Writing the update endpoints and key"
  VERBATIM)
