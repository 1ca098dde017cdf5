# Source collection by folder, so that adding a file never needs a CMake edit.
#
# Widget code lives in src/Platform/AppKit and in a "Views" folder inside an area's folder
# (src/Cocoa/Views, src/Lists/Views, ...); it goes into folvara_ui. Everything else under src/
# except Platform, ShareExtension and the programs' main.cpp files is folvara_core, which must
# build without QtWidgets, so an area's models, transformers and helpers stay testable headless.
set(FOLVARA_UI_FOLDERS Platform/AppKit)
# Widget controllers whose place other areas name by path, beside the headless code of their
# area (the dashboard's figures, the history's gathering).
set(FOLVARA_UI_FILES
    Web/Vue/Dashboard/qk-dashboard-vue
    Web/Vue/Dashboard/qk-dashboard-vue-web
    Web/Vue/History/qk-history-web-view-controller)

function(folvara_collect_sources out_var root)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
        "${root}/*.cpp" "${root}/*.h" "${root}/*.c" "${root}/*.qrc")
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Splits the files of `files` into widget (ui) and non-widget (other) lists.
function(folvara_split_ui files ui_var other_var)
    set(ui "")
    set(other "")
    foreach(f IN LISTS ${files})
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/src" "${f}")
        set(is_ui FALSE)
        foreach(folder IN LISTS FOLVARA_UI_FOLDERS)
            if(rel MATCHES "^${folder}/")
                set(is_ui TRUE)
            endif()
        endforeach()
        if(rel MATCHES "/Views/")
            set(is_ui TRUE)
        endif()
        string(REGEX REPLACE "\\.(h|cpp)$" "" stem "${rel}")
        if(stem IN_LIST FOLVARA_UI_FILES)
            set(is_ui TRUE)
        endif()
        if(is_ui)
            list(APPEND ui "${f}")
        else()
            list(APPEND other "${f}")
        endif()
    endforeach()
    set(${ui_var} ${ui} PARENT_SCOPE)
    set(${other_var} ${other} PARENT_SCOPE)
endfunction()
