/*
 * Keeps one program-wide renderer pointer and answers with a failing fallback while it is null, so
 * callers need no null check.
 */
#include "kit/text_renderer.h"

namespace kp {
namespace {

class NoTextRenderer final : public ITextRenderer {
 public:
  bool DrawText(const TTextTarget&, std::string_view, const TRectLTRB&, uint32_t, uint32_t,
                const TFont&) override {
    return false;
  }
  bool MeasureText(std::string_view, TRectLTRB&, uint32_t, const TFont&) override { return false; }
};

NoTextRenderer g_noRenderer;
ITextRenderer* g_renderer = nullptr;

}  // namespace

ITextRenderer* InstallTextRenderer(ITextRenderer* renderer) {
  // Null is returned as null, not as g_noRenderer, so handing it back restores the default.
  ITextRenderer* previous = g_renderer;
  g_renderer = renderer;
  return previous;
}

ITextRenderer& TextRenderer() { return g_renderer ? *g_renderer : g_noRenderer; }

}  // namespace kp
