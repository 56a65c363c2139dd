# rx_component(NAME [DEPS ...]): every .cpp of the current folder (recursively)
# becomes the object library rx_NAME, compiled with the core's flags. DEPS names
# the other components whose objects a program needs alongside this one.
function(rx_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(sources)
    add_library(rx_${name} OBJECT ${sources})
    target_compile_options(rx_${name} PRIVATE ${RX_CORE_FLAGS} ${RX_WARNINGS})
    target_compile_definitions(rx_${name} PUBLIC RASTELLOX_BUILDING)
    target_include_directories(rx_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    set(scope PUBLIC)
  else()
    # A folder with no sources yet still takes part in the dependency graph.
    add_library(rx_${name} INTERFACE)
    target_include_directories(rx_${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    set(scope INTERFACE)
  endif()
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(rx_${name} ${scope} rx_${dep})
  endforeach()
  set_property(GLOBAL PROPERTY RX_DEPS_${name} ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY RX_ALL_COMPONENTS ${name})
endfunction()

# The component names NAMES... plus everything they depend on, in link order.
function(rx_component_closure out)
  set(result "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending item)
    if(NOT item IN_LIST result)
      list(APPEND result ${item})
      get_property(deps GLOBAL PROPERTY RX_DEPS_${item})
      list(APPEND pending ${deps})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Links the objects of the named components (and their dependencies) straight
# into TARGET, so that tests can reach internal, non-exported functions.
function(rx_link_components target)
  rx_component_closure(all ${ARGN})
  foreach(c IN LISTS all)
    target_link_libraries(${target} PRIVATE rx_${c})
  endforeach()
endfunction()

# rx_vectorised(TARGET): the kernels of TARGET are plain loops left to the
# vectoriser, which -O2's cost model does not let loose on loops that need an
# epilogue; they are built with -O3 outside Debug.
function(rx_vectorised target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O3>)
endfunction()
