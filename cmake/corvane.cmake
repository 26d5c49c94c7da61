# Helpers shared by the subsystem directories.
#
# corvane_library(name dir deps...): a static library from every .cpp of <dir>
# (nothing when the directory does not exist yet) but main.cpp, which is the
# program's own, compiled warning-free and linked to the libraries of the
# subsystems it builds on.
set(CORVANE_LIBRARIES "")
function(corvane_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${dir}/main.cpp)
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
  set(deps "")
  foreach(d ${ARGN})
    if(TARGET ${d})
      list(APPEND deps ${d})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC ${deps})
  set(CORVANE_LIBRARIES ${CORVANE_LIBRARIES} ${name} PARENT_SCOPE)
endfunction()
