# Adds each direct subfolder of DIR (relative to the calling CMakeLists.txt) that has a
# CMakeLists.txt. Targets may link libraries defined in folders added later.
function(qvsp_add_subdirectories DIR)
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/${DIR}/*)
    list(SORT children)
    foreach(name IN LISTS children)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${DIR}/${name}/CMakeLists.txt)
            add_subdirectory(${DIR}/${name})
        endif()
    endforeach()
endfunction()

# qvsp_add_library(NAME SOURCES ... [LIBS ...])
# A static library of one src/ folder; the folder above src/ is on the include path, so headers
# are included as "messaging/QVMessagingU.h".
function(qvsp_add_library NAME)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${NAME} PUBLIC ${ARG_LIBS})
endfunction()

# qvsp_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s])
# One GoogleTest executable, registered with CTest as one test. Label "tsan" also builds it in
# the ThreadSanitizer run; "gui" tests get the offscreen Qt platform.
function(qvsp_add_test NAME)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${NAME} ${ARG_SOURCES})
    target_link_libraries(${NAME} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    target_include_directories(${NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${NAME} COMMAND ${NAME})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(env ${ARG_ENV})
    if("gui" IN_LIST ARG_LABELS)
        list(APPEND env QT_QPA_PLATFORM=offscreen)
    endif()
    set_tests_properties(${NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
                                            ENVIRONMENT "${env}")
    if("tsan" IN_LIST ARG_LABELS)
        add_dependencies(tsan_tests ${NAME})
    endif()
endfunction()
