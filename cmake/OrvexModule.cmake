# Helpers shared by the engine, the tests and the benchmarks.

# orvex_module(NAME [DEPS module...] [LIBS lib...] [EXCLUDE regex])
# Builds src/engine/NAME/*.cpp as the static library orvex_NAME. The dependency direction of the
# engine is spelled out here once, so an include that points the wrong way fails to link.
function(orvex_module name)
    cmake_parse_arguments(M "" "EXCLUDE" "DEPS;LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    if(M_EXCLUDE)
        list(FILTER srcs EXCLUDE REGEX "${M_EXCLUDE}")
    endif()
    set(deps)
    foreach(d IN LISTS M_DEPS)
        list(APPEND deps orvex_${d})
    endforeach()
    if(srcs)
        add_library(orvex_${name} STATIC ${srcs})
        target_include_directories(orvex_${name} PUBLIC ${ORVEX_SRC_DIR})
        target_link_libraries(orvex_${name} PUBLIC ${deps} ${M_LIBS})
    else()
        add_library(orvex_${name} INTERFACE)
        target_include_directories(orvex_${name} INTERFACE ${ORVEX_SRC_DIR})
        target_link_libraries(orvex_${name} INTERFACE ${deps} ${M_LIBS})
    endif()
endfunction()

# add_orvex_test(NAME SOURCES... [LIBS lib...] [GUI] [LABELS label] [RESOURCE_LOCK name])
# One GoogleTest executable. Every test program runs with a fresh HOME and XDG_CONFIG_HOME (see
# tests/support/test_env.cpp) so that no test reads or writes a user's settings; GUI tests run on
# the offscreen platform. One label per program (ctest's discovered tests lose list properties).
# Tests that share RESOURCE_LOCK never run at the same time. ORVEX_SOURCE_DIR names the source
# tree for tests that read checked-in files (__FILE__ is relative when ccache rewrites paths).
function(add_orvex_test name)
    cmake_parse_arguments(T "GUI" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE orvex_test_env ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE ORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set(props)
    if(T_GUI)
        list(APPEND props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
        if(NOT T_LABELS)
            set(T_LABELS gui)
        endif()
    endif()
    if(T_RESOURCE_LOCK)
        list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    list(GET T_LABELS 0 label)
    gtest_discover_tests(${name} PROPERTIES ${props} LABELS "${label}" DISCOVERY_TIMEOUT 60)
endfunction()
