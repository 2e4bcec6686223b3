/*
 * Builds the texts a document shows from the string tables: some go straight to LeaveMessage as
 * failure reports, others are returned to the caller as titles or warnings.
 */
#include "document/document_texts.h"

#include <exception>

#include "document/command_report.h"
#include "raster/host.h"
#include "raster/texts.h"

namespace kp {

void ReportOutOfMemory(const TPaper*) { LeaveMessage(Text(TextId::OutOfMemoryWarning)); }

void ReportExecException(const TPaper*) {
  LeaveMessage(Text(TextId::ExecExceptionWarning));
  const std::exception_ptr current = std::current_exception();
  // Outside a handler there is no current exception, and rethrowing a null exception_ptr is
  // undefined behaviour.
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    LeaveMessage(e.what());
  } catch (...) {
  }
}

std::string MakeDocumentTitle(const std::string& fileName, uint8_t documentKind,
                              bool isProtected, bool fullPath) {
  std::string name = fileName;
  if (!fullPath) {
    // For "a/b" the slash is at 1, so two characters go and "b" stays.
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);
  }
  std::string suffix;
  if (documentKind == 1) suffix += std::string(Text(TextId::TitleNetwork)) + " ";
  if (isProtected) suffix += Text(TextId::TitleProtected);
  if (suffix.empty()) return name;
  return name + "( " + suffix + " )";
}

std::string CommandMemoryWarning(std::string_view command) {
  return FormatText(TextId::CommandMemoryWarning, {command});
}

}  // namespace kp
