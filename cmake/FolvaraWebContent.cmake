# The web application of the web views: resources/WebContent (Vue, bundled by Vite, both npm
# packages pinned by package-lock.json) built into <build>/WebContent, which the program serves
# under "app-http". npm runs only when the lock changes, Vite only when a source changes; the
# built application needs no network.
find_program(FOLVARA_NPM npm REQUIRED)

set(webcontent_source "${CMAKE_SOURCE_DIR}/resources/WebContent")
set(webcontent_work "${CMAKE_BINARY_DIR}/webcontent-build")
set(webcontent_out "${CMAKE_BINARY_DIR}/WebContent")
set(webcontent_npm_stamp "${webcontent_work}/node_modules/.package-lock.json")

add_custom_command(OUTPUT "${webcontent_npm_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${webcontent_work}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${webcontent_source}/package.json"
            "${webcontent_source}/package-lock.json" "${webcontent_work}"
    COMMAND "${FOLVARA_NPM}" ci --prefer-offline --no-audit --no-fund --ignore-scripts
            --cache "${webcontent_work}/npm-cache"
    COMMAND "${CMAKE_COMMAND}" -E touch "${webcontent_npm_stamp}"
    WORKING_DIRECTORY "${webcontent_work}"
    DEPENDS "${webcontent_source}/package.json" "${webcontent_source}/package-lock.json"
    COMMENT "Installing the web application's packages"
    VERBATIM)

file(GLOB_RECURSE webcontent_sources CONFIGURE_DEPENDS
    "${webcontent_source}/src/*" "${webcontent_source}/public/*")
list(APPEND webcontent_sources "${webcontent_source}/index.html"
    "${webcontent_source}/vite.config.js")

add_custom_command(OUTPUT "${webcontent_out}/index.html"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${webcontent_work}/src" "${webcontent_work}/public"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${webcontent_source}/src" "${webcontent_work}/src"
    COMMAND "${CMAKE_COMMAND}" -E copy "${webcontent_source}/index.html"
            "${webcontent_source}/vite.config.js" "${webcontent_work}"
    COMMAND "${webcontent_work}/node_modules/.bin/vite" build --logLevel warn
            --outDir "${webcontent_out}" --emptyOutDir
    WORKING_DIRECTORY "${webcontent_work}"
    DEPENDS "${webcontent_npm_stamp}" ${webcontent_sources}
    COMMENT "Building the web application"
    VERBATIM)

add_custom_target(folvara_webcontent ALL DEPENDS "${webcontent_out}/index.html")
add_dependencies(folvara_core folvara_webcontent)
# On the one file that reads it, so that the rest of the library keeps its flags.
set_source_files_properties("${CMAKE_SOURCE_DIR}/src/Web/Webview/web-app-profile.cpp"
    TARGET_DIRECTORY folvara_core
    PROPERTIES COMPILE_DEFINITIONS "FOLVARA_BUILT_WEBCONTENT_DIR=\"${webcontent_out}\"")
