# The project's version, kept once in project(), carried into each
# executable's version resource and into plantdb's --version.

# The licence is named here and in LICENSE, and the zip carries both.
set(KESTOVA_COPYRIGHT "Copyright (C) 2026 The Kestova developers, MIT License")

# KESTOVA_VERSION_TEXT for the C++ sources that print the version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
set(KESTOVA_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# Adds a VERSIONINFO resource to TARGET, whose file is FILE_NAME.
function(kestova_add_version_resource target description file_name)
  set(version_description "${description}")
  set(version_file_name "${file_name}")
  set(rc ${PROJECT_BINARY_DIR}/generated/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
