# The installable package: a folder with the setup program, setup.ini,
# setup.dat (a zip of the viewer, its tips, its tour slides and the licence)
# and license.txt. Built on demand: cmake --build <dir> --target pixmira_package
find_program(PIXMIRA_ZIP_PROGRAM zip PATHS /usr/bin)
set(PIXMIRA_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/Pixmira)
add_custom_target(pixmira_package
  COMMAND ${CMAKE_COMMAND}
          -DVIEWER=$<TARGET_FILE:Pixmira> -DSETUP=$<TARGET_FILE:setup>
          -DSOURCE=${CMAKE_CURRENT_LIST_DIR} -DOUT=${PIXMIRA_PACKAGE_DIR} -DZIP=${PIXMIRA_ZIP_PROGRAM}
          -P ${CMAKE_CURRENT_LIST_DIR}/MakePackage.cmake
  DEPENDS Pixmira setup ${CMAKE_CURRENT_LIST_DIR}/MakePackage.cmake ${CMAKE_CURRENT_LIST_DIR}/license.txt
  COMMENT "Making the installable package in ${PIXMIRA_PACKAGE_DIR}"
  VERBATIM)

# The tips and tour slides are placed beside the viewer by their own target,
# which may be defined after this file is read.
function(pixmira_package_data)
  if(TARGET pixmira_data)
    add_dependencies(pixmira_package pixmira_data)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pixmira_package_data)
