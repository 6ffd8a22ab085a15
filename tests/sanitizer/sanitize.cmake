# The checking build (YORV_SANITIZE): assertions on whatever the build type, AddressSanitizer with its leak
# check, and UndefinedBehaviorSanitizer, which stops the program at the first report instead of going on.
# Reports land in <build>/sanitizer-reports; a run is clean only when that folder stays empty.
add_compile_options(-UNDEBUG -D_GLIBCXX_ASSERTIONS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# Line tables are enough for the reports' stacks; full debug information made every test program about 300 MB.
add_compile_options(-g1)
# GCC's shared runtimes keep one report setting each, and UndefinedBehaviorSanitizer then writes to stderr
# whatever log_path says; linked into each program, both runtimes share it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-static-libasan -static-libubsan)
endif()
# The sanitizers' instrumentation makes GCC's flow analysis see uninitialised reads that are not there.
add_compile_options(-Wno-maybe-uninitialized)

set(YORV_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
file(MAKE_DIRECTORY ${YORV_SANITIZER_REPORTS})
set(leak_suppressions ${CMAKE_CURRENT_LIST_DIR}/leaks.supp)
file(READ ${leak_suppressions} YORV_LEAK_SUPPRESSIONS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${leak_suppressions})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp.in ${CMAKE_BINARY_DIR}/sanitizer_defaults.cpp
               @ONLY)
# Every program of the build carries the defaults, tests and the programs they start alike.
add_library(yorv_sanitizer_defaults OBJECT ${CMAKE_BINARY_DIR}/sanitizer_defaults.cpp)
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:yorv_sanitizer_defaults>")
