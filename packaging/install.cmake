# What `cmake --install` puts in place (prefix configurable with --prefix or
# CMAKE_INSTALL_PREFIX): the desktop program, its .desktop file named after the program's
# identifier, and its icon in the hicolor theme. Also the development update channel: the
# build's own program, signed with the development key, offered by the development service.
include(GNUInstallDirs)

set(QUILLORA_APP_ID "com.brelwin.tauri")
# The class the desktop program's window carries (WM_CLASS), so that desktops match the window to
# the launcher.
set(QUILLORA_WM_CLASS "Quillora")

if(TARGET quillora)
  install(TARGETS quillora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The launcher names the installed program by its full path, so it is written at install
  # time, when the prefix (which --prefix may change) is known.
  set(QUILLORA_INSTALLED_PROGRAM "@QUILLORA_INSTALLED_PROGRAM@")  # kept for the second pass
  configure_file(${CMAKE_SOURCE_DIR}/packaging/quillora.desktop.in
                 ${CMAKE_BINARY_DIR}/packaging/${QUILLORA_APP_ID}.desktop.in @ONLY)
  install(CODE "
    set(QUILLORA_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillora\")
    set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    message(STATUS \"Installing: \${_dir}/${QUILLORA_APP_ID}.desktop\")
    configure_file(\"${CMAKE_BINARY_DIR}/packaging/${QUILLORA_APP_ID}.desktop.in\"
                   \"\${_dir}/${QUILLORA_APP_ID}.desktop\" @ONLY)
  ")
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/quillora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${QUILLORA_APP_ID}.svg)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/quillora-48.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME ${QUILLORA_APP_ID}.png)
  set(_dev_package quillora)
else()
  set(_dev_package quillora-browser)
endif()

# The development channel offers the next patch version, so that the whole update path can be
# tried against a development build.
math(EXPR _next_patch "${PROJECT_VERSION_PATCH} + 1")
set(QUILLORA_DEV_UPDATE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${_next_patch}")
add_custom_command(
  OUTPUT ${QUILLORA_DEV_UPDATE_DIR}/channel.stamp
  COMMAND quillora-update-sign dev-channel ${QUILLORA_DEV_UPDATE_DIR} $<TARGET_FILE:${_dev_package}>
          ${QUILLORA_DEV_UPDATE_VERSION}
  COMMAND ${CMAKE_COMMAND} -E touch ${QUILLORA_DEV_UPDATE_DIR}/channel.stamp
  DEPENDS ${_dev_package} quillora-update-sign
  COMMENT "Signing the development update channel's package"
  VERBATIM)
add_custom_target(dev_update_channel ALL DEPENDS ${QUILLORA_DEV_UPDATE_DIR}/channel.stamp)

if(QUILLORA_BUILD_TESTS AND TARGET quillora)
  enable_testing()
  add_test(NAME InstallIntoAPrefix COMMAND ${CMAKE_SOURCE_DIR}/packaging/install-test ${CMAKE_BINARY_DIR})
endif()
