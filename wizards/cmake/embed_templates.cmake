# Script mode: writes OUTPUT, a C++ source holding every file of FILES as a
# template resource named by its upper-case file name.
#   cmake -DOUTPUT=<file.cpp> -DFILES=<a;b;...> -P embed_templates.cmake
set(arrays "")
set(rows "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  string(TOUPPER "${name}" resource)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
  string(APPEND arrays "const unsigned char kData${index}[] = {\n  ${bytes}0};\n")
  string(APPEND rows "  {\"${resource}\", kData${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from the wizard's template folder; do not edit.
#include \"wizard_host/custom_app_wiz.h\"

namespace {
${arrays}}  // namespace

extern const QvnTemplateResource kQvnTemplates[] = {
${rows}};
extern const std::size_t kQvnTemplateCount = ${index};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
