# The project's version, kept once in project(), carried into each
# executable's version resource and into plantdb's --version.

# Named in LICENSE too; the release zip carries both.
set(KESTOVA_COPYRIGHT "Copyright (C) 2026 The Kestova developers, MIT License")

# version.h gives KESTOVA_VERSION_TEXT to the C++ sources that print it.
set(KESTOVA_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${KESTOVA_GENERATED_DIR}/version.h @ONLY)

# Adds a VERSIONINFO resource to TARGET, whose file is FILE_NAME. The
# strings are kept short: each character is two bytes in every executable.
function(kestova_add_version_resource target description file_name)
  set(version_description "${description}")
  set(version_file_name "${file_name}")
  set(rc ${KESTOVA_GENERATED_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
