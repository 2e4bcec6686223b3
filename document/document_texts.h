// The document's reports and the texts it builds from the string tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

class TPaper;

// The failure reports of the document commands (and the filters): an
// out-of-memory failure, and any other exception, left as messages of the
// command being run (document/command_report.h). ReportExecException leaves
// its warning and, when called while an exception is being handled, a
// second one with that exception's text. The document is not used.
void ReportOutOfMemory(const TPaper* paper = nullptr);
void ReportExecException(const TPaper* paper = nullptr);

// The title of a document: the file name (without its folder unless
// fullPath), followed by "( suffix )" when the suffix is not empty; the
// suffix is the TitleNetwork text and a blank for a network document (kind
// 1), then the TitleProtected text for a protected record.
std::string MakeDocumentTitle(const std::string& fileName, uint8_t documentKind,
                              bool isProtected, bool fullPath);

// The geometry commands' out-of-memory warning for a command's name
// (CommandMemoryWarning in the texts).
std::string CommandMemoryWarning(std::string_view command);

}  // namespace kp
