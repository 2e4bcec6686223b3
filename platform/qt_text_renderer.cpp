/*
 * Draws and measures text with Qt directly on a caller's pixel buffer. Both operations turn the
 * font description into a QFont and the layout format into Qt flags through the same two helpers,
 * so that measured and drawn text agree. Drawing also shortens single lines that ask for an
 * ellipsis; measuring takes the full text. Both return false without a GUI application.
 */
#include "platform/qt_text_renderer.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>

#include "platform/desktop.h"

namespace kp {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Right and bottom are exclusive here while QRect's own are inclusive, so the rectangle is built
// from width and height.
QRect ToQRect(const TRectLTRB& r) { return QRect(r.l, r.t, r.r - r.l, r.b - r.t); }

// A single line that does not fit loses its end (or its middle, for paths)
// to an ellipsis.
QString Elide(const QString& text, uint32_t format, const QFontMetrics& metrics, int width) {
  // Text that may have several lines is never shortened, even when an ellipsis flag is set.
  if (!(format & kDtSingleLine)) return text;
  if (format & kDtPathEllipsis) return ElidePath(text, metrics, width);
  if (format & kDtEndEllipsis) return metrics.elidedText(text, Qt::ElideRight, width);
  return text;
}

}  // namespace

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash >= 0) {
    // The tail keeps its slash. For "/ab/cd/x.png" the loop tries "/ab/cd.../x.png", then
    // "/ab/c.../x.png", and so on down to ".../x.png".
    const QString tail = path.mid(slash);
    const QString ellipsis = QStringLiteral("...");
    // The longest start of the folders that fits before "..." and the name.
    for (qsizetype keep = slash; keep >= 0; --keep) {
      // Never split a surrogate pair.
      if (keep > 0 && path.at(keep - 1).isHighSurrogate()) continue;
      const QString candidate = path.left(keep) + ellipsis + tail;
      if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
  }
  return metrics.elidedText(path, Qt::ElideMiddle, width);
}

QFont QtTextRenderer::ToQFont(const TFont& font) {
  QFont f;
  if (!font.Name.empty()) f.setFamilies({ToQString(font.Name)});
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  if (font.Height < 0) {
    // A height of 0 matches neither branch and leaves Qt's default size.
    f.setPixelSize(-font.Height);
  } else if (font.Height > 0) {
    // A cell height: scale the em size so that ascent plus descent fits.
    f.setPixelSize(font.Height);
    // Measured at the requested size first, then scaled by the ratio: height 20 with a measured
    // cell of 25 gives 20 * 20 / 25 = 16 pixels.
    const int cell = QFontMetrics(f).height();
    if (cell > 0)
      f.setPixelSize(
          std::max(1, static_cast<int>(std::lround(font.Height * double(font.Height) / cell))));
  }
  return f;
}

int QtTextRenderer::ToQtFlags(uint32_t format) {
  int flags = 0;
  if (format & kDtCenter)
    flags |= Qt::AlignHCenter;
  else if (format & kDtRight)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  // Vertical placement applies to single lines only.
  if ((format & kDtSingleLine) && (format & kDtVCenter))
    flags |= Qt::AlignVCenter;
  else if ((format & kDtSingleLine) && (format & kDtBottom))
    flags |= Qt::AlignBottom;
  else
    flags |= Qt::AlignTop;
  if (format & kDtSingleLine) flags |= Qt::TextSingleLine;
  if (format & kDtWordBreak) flags |= Qt::TextWordWrap;
  if (format & kDtExpandTabs) flags |= Qt::TextExpandTabs;
  // Unless the format forbids it, "&" marks the next character as a mnemonic instead of being
  // drawn.
  if (!(format & kDtNoPrefix)) flags |= Qt::TextShowMnemonic;
  if (format & kDtNoClip) flags |= Qt::TextDontClip;
  return flags;
}

bool QtTextRenderer::DrawText(const TTextTarget& target, std::string_view text,
                              const TRectLTRB& rect, uint32_t format, uint32_t colour,
                              const TFont& font) {
  if (!HaveGuiApplication() || !target.Bits || target.Width <= 0 || target.Height <= 0)
    return false;
  // The image wraps the caller's pixels without copying, so painting lands in the target at once.
  // Rows must follow each other without padding, four bytes per pixel, top row first.
  QImage image(reinterpret_cast<uchar*>(target.Bits), target.Width, target.Height,
               static_cast<qsizetype>(target.Width) * 4, QImage::Format_ARGB32);
  QPainter painter(&image);
  if (!painter.isActive()) return false;
  const QFont qfont = ToQFont(font);
  const QRect r = ToQRect(rect);
  painter.setFont(qfont);
  // The colour's top byte is ignored: text is drawn opaque.
  painter.setPen(QColor::fromRgb(colour | 0xFF000000u));
  if (!(format & kDtNoClip)) painter.setClipRect(r);
  painter.drawText(r, ToQtFlags(format),
                   Elide(ToQString(text), format, QFontMetrics(qfont), r.width()));
  return painter.end();
}

bool QtTextRenderer::MeasureText(std::string_view text, TRectLTRB& rect, uint32_t format,
                                 const TFont& font) {
  if (!HaveGuiApplication()) return false;
  const QFontMetrics metrics(ToQFont(font));
  // Alignment would only move the bounds inside the oversized layout box, and just their size is
  // used.
  const int flags =
      ToQtFlags(format) & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom);
  const bool wrap = (format & kDtWordBreak) && !(format & kDtSingleLine);
  // Without wrapping, the layout width is so large that the rectangle's own width plays no part.
  const int width = wrap ? std::max(1, rect.r - rect.l) : 1 << 20;
  const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1 << 20), flags, ToQString(text));
  // Empty text still measures one line high.
  const int32_t w = bounds.width(), h = text.empty() ? metrics.height() : bounds.height();
  // Wrapped text never narrows the rectangle: from 10 to 110 with text 60 wide, the right edge
  // stays 110, but a 130-wide word moves it to 140. Unwrapped, the 60-wide text sets it to 70.
  rect.r = wrap ? std::max(rect.r, rect.l + w) : rect.l + w;
  rect.b = rect.t + h;
  return true;
}

}  // namespace kp
