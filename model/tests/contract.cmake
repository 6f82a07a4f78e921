# the object model's contract: identities and the shape of the interfaces
quendo_add_test(model_contract_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/contract_test.cpp
  LIBS quendo_model)
