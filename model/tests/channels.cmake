# tests of the model's channels area: the scannable channel base and the free-place catalogues
quendo_add_test(model_channels_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/channels_scannable_test.cpp ${CMAKE_CURRENT_LIST_DIR}/channels_places_test.cpp
  LIBS quendo_model)
target_include_directories(model_channels_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
