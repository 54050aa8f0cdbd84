// zeph_ino: compiles a readable description text into a ".ino" item.
//
//   zeph_ino in.ini -o out.ino
//
// The text form is described in tools/ino_text.h; errors name the file and
// line ("in.ini:12: expected \"[section]\" or \"key=value\"").
#include <string>

#include "tools/ino_compiler.h"
#include "tools/tool_main.h"

using namespace ztools;

int main(int argc, char** argv) {
  const std::string tool = "zeph_ino";
  Args a(argc, argv);
  std::string in, out;
  while (!a.Empty()) {
    std::string opt = a.Next();
    if (opt == "-o") {
      if (!a.Value(opt, out)) return 2;
    } else if (!opt.empty() && opt[0] == '-') {
      return Fail(tool, "unknown option " + opt);
    } else {
      in = opt;
    }
  }
  if (in.empty() || out.empty()) return Fail(tool, "usage: zeph_ino in.ini -o out.ino");
  Bytes ino;
  std::string error;
  if (!CompileInoFile(in, ino, &error) || !WriteFileBytes(out, ino, &error)) return Fail(tool, error);
  return 0;
}
