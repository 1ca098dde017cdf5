# What the desktop knows of the programs, installed with `cmake --install` (and so by
# distribution packages): the programs with their libraries and web application (component
# "runtime"), the mail filter script beside them, and the desktop entries with the icon in the
# icon theme's sizes (component "desktop"). A start from the build folder registers the entries
# for the user instead (App/desktop-registration.h).
include(GNUInstallDirs)
find_package(Qt6 6.4 REQUIRED COMPONENTS Svg)

set(folvara_desktop_source "${CMAKE_SOURCE_DIR}/resources/Desktop")
set(folvara_icon_sizes 16 22 24 32 48 64 128 256 512)
set(folvara_icon_out "${CMAKE_BINARY_DIR}/icons/hicolor")

add_executable(folvara-desktop-icons "${CMAKE_SOURCE_DIR}/tools/desktop-icons/desktop-icons.cpp")
target_link_libraries(folvara-desktop-icons PRIVATE Qt6::Gui Qt6::Svg)
set(folvara_icon_files "")
foreach(size IN LISTS folvara_icon_sizes)
    list(APPEND folvara_icon_files "${folvara_icon_out}/${size}x${size}/apps/folvara.png")
endforeach()
add_custom_command(OUTPUT ${folvara_icon_files}
    COMMAND folvara-desktop-icons "${folvara_desktop_source}/folvara.svg" "${folvara_icon_out}"
            ${folvara_icon_sizes}
    DEPENDS folvara-desktop-icons "${folvara_desktop_source}/folvara.svg"
    COMMENT "Rendering the icon in the icon theme's sizes"
    VERBATIM)
add_custom_target(folvara_desktop_icons ALL DEPENDS ${folvara_icon_files})

# The programs find their libraries beside them once installed.
set_target_properties(folvara folvara-share PROPERTIES
    INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS folvara folvara-share RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    COMPONENT runtime)
install(TARGETS folvara_platform folvara_core LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    COMPONENT runtime)
if(TARGET folvara_ui)
    install(TARGETS folvara_ui LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime)
endif()
set_target_properties(folvara_core PROPERTIES INSTALL_RPATH "$ORIGIN")
if(TARGET folvara_ui)
    set_target_properties(folvara_ui PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(DIRECTORY "${CMAKE_BINARY_DIR}/WebContent/"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/folvara/WebContent" COMPONENT runtime)
install(PROGRAMS "${folvara_desktop_source}/folvara-mail-filter"
    DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime)

install(FILES "${folvara_desktop_source}/folvara.desktop"
    "${folvara_desktop_source}/folvara-share.desktop"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT desktop)
install(FILES "${folvara_desktop_source}/folvara.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" COMPONENT desktop)
install(DIRECTORY "${folvara_icon_out}/"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor" COMPONENT desktop)
