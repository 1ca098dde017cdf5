# The recognition scripts: resources/Scripts/src/<folder>/main.js bundled by esbuild (an npm
# dev dependency pinned by package-lock.json) into one ES2016 script each, gzip-compressed
# into the resource ":/Scripts/<name>.bin" of folvara_core. The entry module's exports become
# the script's global functions. function-bundle.js has the engine compile the bundled code as
# a function's body, where it caches property lookups.
find_program(FOLVARA_NPM npm REQUIRED)
find_program(FOLVARA_NODE node REQUIRED)
find_program(FOLVARA_GZIP gzip REQUIRED)

set(scripts_source "${CMAKE_SOURCE_DIR}/resources/Scripts")
set(scripts_build "${CMAKE_BINARY_DIR}/scripts")
set(scripts_stamp "${scripts_build}/node_modules/.package-lock.json")

# npm's cache lives in the build folder, so a build never writes into the home folder and a
# rebuild installs from it without the registry.
add_custom_command(OUTPUT "${scripts_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${scripts_build}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${scripts_source}/package.json"
            "${scripts_source}/package-lock.json" "${scripts_build}"
    COMMAND "${FOLVARA_NPM}" ci --prefer-offline --no-audit --no-fund --ignore-scripts
            --cache "${scripts_build}/npm-cache"
    COMMAND "${CMAKE_COMMAND}" -E touch "${scripts_stamp}"
    WORKING_DIRECTORY "${scripts_build}"
    DEPENDS "${scripts_source}/package.json" "${scripts_source}/package-lock.json"
    COMMENT "Installing the script bundler"
    VERBATIM)

file(GLOB_RECURSE scripts_modules CONFIGURE_DEPENDS "${scripts_source}/src/*.js")

# folder → resource name, global functions.
set(folvara_script_features dump02 hostParseFeatures hostParseFound)
set(folvara_script_einvoice dump01 hostAsyncPdfFromXmlBin hostAsyncPdfFromJson
    hostAsyncParseZugferdPdfBin)
set(folvara_script_fake dump03 hostSyncCreateFakeContent)

set(scripts_resources)
foreach(folder features einvoice fake)
    set(entry ${folvara_script_${folder}})
    list(POP_FRONT entry name)
    set(footer "")
    foreach(function IN LISTS entry)
        string(APPEND footer "var ${function} = folvaraScript.${function};")
    endforeach()
    set(bundle "${scripts_build}/${name}.js")
    add_custom_command(OUTPUT "${scripts_build}/${name}.bin"
        COMMAND "${scripts_build}/node_modules/.bin/esbuild" "${scripts_source}/src/${folder}/main.js"
                --bundle --format=iife --global-name=folvaraScript --target=es2016
                --charset=utf8 --legal-comments=inline --log-level=warning
                "--outfile=${bundle}.iife"
        COMMAND "${FOLVARA_NODE}" "${scripts_source}/function-bundle.js" "${bundle}.iife"
                folvaraScript "${footer}" "${bundle}"
        COMMAND "${FOLVARA_GZIP}" -9 -n -f -k "${bundle}"
        COMMAND "${CMAKE_COMMAND}" -E rename "${bundle}.gz" "${scripts_build}/${name}.bin"
        DEPENDS "${scripts_stamp}" ${scripts_modules} "${scripts_source}/function-bundle.js"
        COMMENT "Bundling the ${folder} script"
        VERBATIM)
    list(APPEND scripts_resources "${scripts_build}/${name}.bin")
endforeach()

qt_add_resources(folvara_core folvara_scripts
    PREFIX "/Scripts"
    BASE "${scripts_build}"
    FILES ${scripts_resources})
