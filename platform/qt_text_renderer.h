// Text on the kit's drawing surfaces, drawn with Qt.
//
// The renderer paints with a QPainter on a QImage that wraps the surface's
// own pixels. Install one (InstallTextRenderer or ScopedTextRenderer) once a
// QGuiApplication exists; without one it draws nothing and reports failure.
#pragma once

#include <QFont>
#include <QString>

class QFontMetrics;

#include "kit/text_renderer.h"

namespace kp {

// A path shortened to fit width: the last "/" segment stays whole and the
// folders before it lose their end to "..."; a path whose last segment alone
// does not fit loses its middle.
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

class QtTextRenderer final : public ITextRenderer {
 public:
  bool DrawText(const TTextTarget& target, std::string_view text, const TRectLTRB& rect,
                uint32_t format, uint32_t colour, const TFont& font) override;
  bool MeasureText(std::string_view text, TRectLTRB& rect, uint32_t format,
                   const TFont& font) override;

  // The Qt font for a font description: family, pixel height (a negative
  // height is the em size, a positive one the cell height), style.
  static QFont ToQFont(const TFont& font);
  // The Qt alignment and text flags of a layout format.
  static int ToQtFlags(uint32_t format);
};

}  // namespace kp
