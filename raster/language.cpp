/*
 * Keeps one process-wide language in an atomic, which the setter writes and the charset choice
 * reads through the getter.
 */
#include "raster/language.h"

#include <atomic>

namespace kp {

namespace {
std::atomic<TLanguage> g_language{TLanguage::Japanese};
}  // namespace

TLanguage ProcessLanguage() { return g_language.load(std::memory_order_relaxed); }

void SetProcessLanguage(TLanguage language) {
  // Any value other than Chinese is stored as Japanese.
  g_language.store(language == TLanguage::Chinese ? TLanguage::Chinese : TLanguage::Japanese,
                   std::memory_order_relaxed);
}

int InterfaceCharset() {
  constexpr int kDefaultCharset = 1, kShiftJisCharset = 128;
  return ProcessLanguage() == TLanguage::Chinese ? kDefaultCharset : kShiftJisCharset;
}

}  // namespace kp
