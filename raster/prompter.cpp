/*
 * Routes messages and questions to the sink that the host services currently hold, and supplies
 * two sinks that need no user. The free helpers keep no state and ask Messages() on each call, so
 * a swapped sink takes effect at once. One sink writes single lines to a stream; the other records
 * prompts and hands out queued answers. Both can fall back on DefaultAnswer. A scope object swaps
 * the sink in and out.
 */
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

void WarningBox(std::string_view text, WindowHandle owner, std::string_view caption) {
  Messages().WarningBox(text, owner, caption);
}
void ShowWarning(std::string_view text) { Messages().WarningBox(text, 0, {}); }
void ShowInfo(std::string_view text) { Messages().ShowInformation(text); }
int AskYesNoCancel(std::string_view text) {
  return Messages().AskConfirm(text, kButtonYes | kButtonNo | kButtonCancel);
}
int AskConfirm(std::string_view text, int buttons) { return Messages().AskConfirm(text, buttons); }

std::string WarningCaption() { return FormatText(TextId::WarningCaption, {ProductName}); }

// The order of the tests decides: Yes, No and Cancel together give No, while OK and Cancel give
// Cancel.
int DefaultAnswer(int buttons) {
  if (buttons & kButtonNo) return kResultNo;
  if (buttons & kButtonCancel) return kResultCancel;
  return kResultOk;
}

// ---- NonInteractivePrompter ----------------------------------------------------------

void NonInteractivePrompter::Print(std::string_view kind, std::string_view text) {
  // The boxes' line breaks are carriage returns; one message stays one line
  // on the stream, and no byte of the text can move the terminal around.
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would turn into question marks.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n')
      line += " | ";
    else if (u < 0x20 || u == 0x7F)
      line += '?';
    else
      line += c;
  }
  std::FILE* out = out_ ? out_ : stderr;
  // The kind is a view that need not end in a zero byte, hence the explicit length. Zero bytes in
  // the text have become '?', so %s prints the whole line.
  std::fprintf(out, "%s %.*s: %s\n", ProductName, static_cast<int>(kind.size()), kind.data(),
               line.c_str());
  std::fflush(out);
}

void NonInteractivePrompter::ShowWarning(std::string_view text) { Print("warning", text); }
void NonInteractivePrompter::WarningBox(std::string_view text, WindowHandle,
                                        std::string_view) {
  Print("warning", text);
}
void NonInteractivePrompter::ShowInformation(std::string_view text) { Print("info", text); }
int NonInteractivePrompter::AskConfirm(std::string_view text, int buttons) {
  Print("question", text);
  return DefaultAnswer(buttons);
}

// ---- ScriptedPrompter ---------------------------------------------------------------------

void ScriptedPrompter::WarningBox(std::string_view text, WindowHandle owner,
                                  std::string_view caption) {
  prompts.push_back({pkWarning, std::string(text),
                     caption.empty() ? WarningCaption() : std::string(caption), owner, kButtonOk,
                     kResultOk});
}

void ScriptedPrompter::ShowInformation(std::string_view text) {
  prompts.push_back({pkInfo, std::string(text), {}, 0, kButtonOk, kResultOk});
}

int ScriptedPrompter::AskConfirm(std::string_view text, int buttons) {
  int answer;
  if (answers_.empty()) {
    ++unanswered;
    answer = DefaultAnswer(buttons);
  } else {
    // Queued answers are returned as given, with no check against buttons.
    answer = answers_.front();
    answers_.pop_front();
  }
  prompts.push_back({pkQuestion, std::string(text), {}, 0, buttons, answer});
  return answer;
}

std::vector<std::string> ScriptedPrompter::Texts(TKind kind) const {
  std::vector<std::string> out;
  for (const TPrompt& p : prompts)
    if (p.kind == kind) out.push_back(p.text);
  return out;
}

// ---- ScopedPrompter ----------------------------------------------------------------------------

ScopedPrompter::ScopedPrompter(IMessageSink& prompter) {
  HostServices services = CurrentHost();
  previous_ = services.messages;
  services.messages = &prompter;
  InstallHost(services);
}

ScopedPrompter::~ScopedPrompter() {
  // The host is read afresh, so other services installed meanwhile stay. Nested scopes must end in
  // reverse order, or the wrong sink returns.
  HostServices services = CurrentHost();
  services.messages = previous_;
  InstallHost(services);
}

}  // namespace kp
