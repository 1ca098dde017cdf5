# MuPDF exists only as static archives (they carry some 40 MB of fonts). They are linked into
# the one shared library folvara_platform, privately: their symbols stay local to it and their
# headers are included only by the .cpp files of src/Platform/PDF.
find_library(FOLVARA_MUPDF_ARCHIVE NAMES libmupdf.a REQUIRED)
find_library(FOLVARA_MUPDF_THIRD_ARCHIVE NAMES libmupdf-third.a REQUIRED)

add_library(folvara_mupdf INTERFACE)
target_link_libraries(folvara_mupdf INTERFACE
    "${FOLVARA_MUPDF_ARCHIVE}" "${FOLVARA_MUPDF_THIRD_ARCHIVE}"
    harfbuzz freetype jpeg openjp2 jbig2dec mujs gumbo ZLIB::ZLIB m)
target_link_options(folvara_mupdf INTERFACE "LINKER:--exclude-libs,libmupdf.a:libmupdf-third.a")
