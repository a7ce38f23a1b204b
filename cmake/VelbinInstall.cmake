# Installation (cmake --install) and the Debian package (make package).
# libVelCore is private to the program: it lives in lib/velbin, which the
# program reaches through a relative run path, so an unpacked package runs
# from any root. The cloud emulator is not installed.
include(GNUInstallDirs)

set(velbin_app_id "com.velbin.Velbin")
set(velbin_desktop_dir "${PROJECT_SOURCE_DIR}/Resources/Desktop")
set(velbin_package_dir "${PROJECT_SOURCE_DIR}/Resources/Package")
set(velbin_private_libdir "${CMAKE_INSTALL_LIBDIR}/velbin")

set_target_properties(velbin PROPERTIES INSTALL_RPATH "$ORIGIN/../${velbin_private_libdir}")
install(TARGETS velbin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS VelCore LIBRARY DESTINATION ${velbin_private_libdir} NAMELINK_SKIP
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(VELBIN_EXEC velbin)
configure_file("${velbin_desktop_dir}/${velbin_app_id}.desktop.in" "${PROJECT_BINARY_DIR}/install/${velbin_app_id}.desktop"
               @ONLY)
configure_file("${velbin_desktop_dir}/${velbin_app_id}.metainfo.xml"
               "${PROJECT_BINARY_DIR}/install/${velbin_app_id}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/install/${velbin_app_id}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${PROJECT_BINARY_DIR}/install/${velbin_app_id}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon set of the app-icon setting, under the names the desktop entry uses.
set(velbin_icons_dir "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${PROJECT_SOURCE_DIR}/Resources/Assets/app-icon-image.svg" DESTINATION ${velbin_icons_dir}
        RENAME "${velbin_app_id}.svg")
install(FILES "${PROJECT_SOURCE_DIR}/Resources/Assets/cat-app-icon-image.svg" DESTINATION ${velbin_icons_dir}
        RENAME "${velbin_app_id}.Cat.svg")
install(FILES "${PROJECT_SOURCE_DIR}/Resources/Assets/dog-app-icon-image.svg" DESTINATION ${velbin_icons_dir}
        RENAME "${velbin_app_id}.Dog.svg")

# The manual page and the package's changelog, compressed as Debian wants them
# (no name or time stamp in the header, so the package is reproducible).
foreach(doc velbin.1 changelog)
  set(velbin_doc_gz "${PROJECT_BINARY_DIR}/install/${doc}.gz")
  execute_process(COMMAND gzip -n -9 -c "${velbin_package_dir}/${doc}" OUTPUT_FILE "${velbin_doc_gz}"
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${velbin_package_dir}/${doc}")
endforeach()
install(FILES "${PROJECT_BINARY_DIR}/install/velbin.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${PROJECT_BINARY_DIR}/install/changelog.gz" "${velbin_package_dir}/copyright"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velbin)

# Versioned dependencies on the libraries the program links come from
# dpkg-shlibdeps; what it only loads at run time is named here.
file(STRINGS "${PROJECT_SOURCE_DIR}/scripts/runtime-loaded-packages" velbin_loaded_packages REGEX "^[^#]")
list(JOIN velbin_loaded_packages ", " velbin_package_depends)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/scripts/runtime-loaded-packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velbin)
set(CPACK_PACKAGE_VENDOR "The Velbin team")
set(CPACK_PACKAGE_CONTACT "The Velbin team <team@velbin.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Day planner and task manager with a virtual pet")
set(CPACK_PACKAGE_DESCRIPTION [[
Velbin keeps your tasks in projects, areas and sections and lets you plan
them on a day or week grid beside the events of your calendars (local
iCalendar folders and Google calendars). Finished tasks earn coins to spend
on a virtual pet and its accessories.

Everything is kept in a local SQLite store; with cloud sync on, it is
mirrored to your account with its text fields encrypted under your recovery
code.]])
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velbin.app")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${velbin_package_depends}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libVelCore is in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/VelCore")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
# Packing installs what the build made through the install script and never
# builds (CPack's own project install would build every target first; make
# package builds the program alone before it packs).
set(CPACK_INSTALL_CMAKE_PROJECTS "")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/install/cpack-install.cmake" CONTENT [[
# CPack installs into its staging folder (DESTDIR) under the package's prefix, stripped.
set(CMAKE_INSTALL_PREFIX "@CPACK_PACKAGING_INSTALL_PREFIX@")
set(CMAKE_INSTALL_DO_STRIP 1)
include("@PROJECT_BINARY_DIR@/cmake_install.cmake")
]] @ONLY)
set(CPACK_INSTALL_SCRIPTS "${PROJECT_BINARY_DIR}/install/cpack-install.cmake")

# The reminder agent: sends reminders while the program is closed. Started at
# login by the system-wide XDG autostart entry (a conffile, as every file in
# /etc), and by the program when it starts.
set_target_properties(velbin-reminders PROPERTIES INSTALL_RPATH "$ORIGIN/../${velbin_private_libdir}")
install(TARGETS velbin-reminders RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(VELBIN_REMINDERS_EXEC velbin-reminders)
configure_file("${velbin_desktop_dir}/${velbin_app_id}.Reminders.desktop.in"
               "${PROJECT_BINARY_DIR}/install/${velbin_app_id}.Reminders.desktop" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/install/${velbin_app_id}.Reminders.desktop" DESTINATION /etc/xdg/autostart)
file(WRITE "${PROJECT_BINARY_DIR}/install/conffiles" "/etc/xdg/autostart/${velbin_app_id}.Reminders.desktop\n")
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/install/conffiles")
# Its manual page, compressed as Debian wants it.
set(velbin_reminders_man "${PROJECT_SOURCE_DIR}/Resources/Package/velbin-reminders.1")
execute_process(COMMAND gzip -9n -c "${velbin_reminders_man}" OUTPUT_FILE "${PROJECT_BINARY_DIR}/install/velbin-reminders.1.gz"
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${velbin_reminders_man}")
install(FILES "${PROJECT_BINARY_DIR}/install/velbin-reminders.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
