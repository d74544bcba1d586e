# Makes the package folder OUT from the built VIEWER and SETUP programs, the
# tips and tour slides beside the viewer (whatever of them exists) and the
# licence in SOURCE. Run by the pixmira_package target.
if(NOT ZIP)
  message(FATAL_ERROR "zip is needed to make setup.dat (apt-get install zip)")
endif()
get_filename_component(EXE_DIR ${VIEWER} DIRECTORY)
set(STAGE ${OUT}.stage)
file(REMOVE_RECURSE ${OUT} ${STAGE})
file(MAKE_DIRECTORY ${OUT} ${STAGE})

# The archive's members and setup.ini's FILES entries, in the same order.
# Each FILES value carries one character more than it means ("~").
set(FILES_SECTION "")
set(INDEX 0)
set(SPACE 0)
macro(add_member path group description)
  file(SIZE ${STAGE}/${path} _size)
  math(EXPR SPACE "${SPACE} + ${_size}")
  string(REPLACE "/" "\\" _name "${path}")
  string(APPEND FILES_SECTION "Name${INDEX}=${_name}~\nGroup${INDEX}=${group}~\n")
  if(NOT "${description}" STREQUAL "")
    string(APPEND FILES_SECTION "Descritpion${INDEX}=${description}~\nShortCut${INDEX}=Yes~\n")
  endif()
  math(EXPR INDEX "${INDEX} + 1")
endmacro()

file(COPY ${VIEWER} DESTINATION ${STAGE}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
get_filename_component(VIEWER_NAME ${VIEWER} NAME)
add_member(${VIEWER_NAME} Program Pixmira)
file(COPY ${SOURCE}/license.txt DESTINATION ${STAGE}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
add_member(license.txt Program "")
if(EXISTS ${EXE_DIR}/tips.txt)
  file(COPY ${EXE_DIR}/tips.txt DESTINATION ${STAGE} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  add_member(tips.txt Program "")
else()
  message(STATUS "No tips.txt beside ${VIEWER}: the package has no tips")
endif()
set(ICON_LINE "")
if(EXISTS ${EXE_DIR}/Pixmira.png)
  file(COPY ${EXE_DIR}/Pixmira.png DESTINATION ${STAGE} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  add_member(Pixmira.png Program "")
  set(ICON_LINE "Icon=Pixmira.png\n")
else()
  message(STATUS "No Pixmira.png beside ${VIEWER}: the desktop entries have no icon")
endif()
file(GLOB SLIDES ${EXE_DIR}/tour/*.bmp)
list(SORT SLIDES)
foreach(SLIDE ${SLIDES})
  file(COPY ${SLIDE} DESTINATION ${STAGE}/tour FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  get_filename_component(SLIDE_NAME ${SLIDE} NAME)
  add_member(tour/${SLIDE_NAME} Tour "")
endforeach()
if(NOT SLIDES)
  message(STATUS "No tour slides beside ${VIEWER}: the package has no tour")
endif()

execute_process(COMMAND ${ZIP} -q -X -D -r ${OUT}/setup.dat .
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE RC)
if(NOT RC EQUAL 0)
  message(FATAL_ERROR "zip failed (${RC})")
endif()

file(WRITE ${OUT}/setup.ini
"[MAIN]
AppName=Pixmira
InstPath=<program files>/Pixmira
FolderName=Pixmira
DiskSpace=${SPACE}
RunOnStart=0
OnDesktop=1
OnQuickLaunch=0
OnStartMenu=0
${ICON_LINE}Categories=Graphics;Viewer;

[GROUPS]
Name0=Program
Dir0=<application path>
Name1=Tour
Dir1=<application path>/tour

[FILES]
${FILES_SECTION}")
file(COPY ${SETUP} DESTINATION ${OUT}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY ${SOURCE}/license.txt DESTINATION ${OUT} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE ${STAGE})
message(STATUS "Package: ${OUT} (${INDEX} files in setup.dat)")
