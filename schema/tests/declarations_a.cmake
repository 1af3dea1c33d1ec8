# Declarations of branches, staff, customers, suppliers, cash, label
# layouts, short lists, products, categories, receipt layouts and expense
# categories. The test program is the current build; the helper programs are
# the three older server builds, which the test runs one after the other on
# one file. They link the schema library without WHOLE_ARCHIVE, so that
# their layout object is the only definition of the layout; the tables they
# use pull their units in, and the test gives stand-ins to tables those
# refer to and nobody registered.
if(ZORVANTA_BUILD_TESTS)
  set(_decl_a_steps)
  foreach(layout 601 602 603)
    add_executable(schema_decl_a_step_${layout}
      layout_step_a.cpp
      declarations_a_support.cpp
      $<TARGET_OBJECTS:zorvanta_layout_${layout}>)
    zorvanta_target_options(schema_decl_a_step_${layout})
    target_link_libraries(schema_decl_a_step_${layout} PRIVATE zorvanta_schema)
    list(APPEND _decl_a_steps STEP_${layout}="$<TARGET_FILE:schema_decl_a_step_${layout}>")
  endforeach()
  zorvanta_tests(schema_decl_a_tests
    SOURCES
      declarations_a_test.cpp
      declarations_a_support.cpp
    DEPS "$<LINK_LIBRARY:WHOLE_ARCHIVE,zorvanta_schema>" zorvanta_testing)
  target_compile_definitions(schema_decl_a_tests PRIVATE ${_decl_a_steps})
  add_dependencies(schema_decl_a_tests schema_decl_a_step_601 schema_decl_a_step_602 schema_decl_a_step_603)
endif()
