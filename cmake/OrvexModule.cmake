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

# add_orvex_test(NAME SOURCES... [LIBS lib...] [GUI] [LABELS label...])
# One GoogleTest executable. Every test gets a fresh HOME and XDG_CONFIG_HOME so that no test reads
# or writes a user's settings; GUI tests run on the offscreen platform.
function(add_orvex_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    set(home ${CMAKE_BINARY_DIR}/test-home/${name})
    file(MAKE_DIRECTORY ${home}/config)
    set(env "HOME=${home}" "XDG_CONFIG_HOME=${home}/config"
            "ORVEX_TEST_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
    if(T_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
        list(APPEND T_LABELS gui)
    endif()
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "${env}" LABELS "${T_LABELS}"
        DISCOVERY_TIMEOUT 60)
endfunction()
